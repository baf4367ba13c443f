#include "pane_surface.h"

#include "movira.h"
#include "paint_tick.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QChildEvent>
#include <QMutexLocker>
#include <QRegion>
#include <QWindow>

#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include <tmmintrin.h>
#define PANE_SHUFFLE_SCALER 1
#endif
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

PanePictureBuffer::~PanePictureBuffer()
{
    sws_freeContext(m_scaler);
    release(m_back);
    release(m_spare);
    release(m_ready);
    release(m_queued);
    release(m_front);
    release(m_composite);
}

void PanePictureBuffer::setTargetSize(QSize size)
{
    m_targetWidth.store(std::max(0, size.width()), std::memory_order_relaxed);
    m_targetHeight.store(std::max(0, size.height()), std::memory_order_relaxed);
}

void PanePictureBuffer::release(Picture &p)
{
    pane_x11::waitForPut(p.putTicket);
    p.putTicket = 0;
    pane_x11::destroySegment(&p.shm);
    p.pixels.clear();
    p.pixels.shrink_to_fit();
    p.first = nullptr;
    p.stride = 0;
    p.rows = 0;
    p.image = QImage();
}

// Vector stores write whole blocks of pixels and libswscale may too, so a row may run past
// its last pixel: each row ends in 64 bytes or more of padding and spare rows follow the
// picture (a canvas one pixel wider and taller than the picture fits in them).
bool PanePictureBuffer::fit(Picture &p, QSize size)
{
    if (p.image.size() == size && !p.image.isNull() && p.sharedAsked == m_shared)
        return true;
    release(p);
    p.sharedAsked = m_shared;
    const size_t stride = ((size_t(size.width()) * 4 + 63) & ~size_t(63)) + 64;
    const size_t rows = size_t(size.height()) + 2;
    const size_t bytes = stride * rows + 64;
    if (stride > size_t(INT_MAX) || bytes > size_t(INT_MAX))
        return false;
    uint8_t *memory = nullptr;
    if (m_shared && pane_x11::createSegment(bytes, &p.shm)) {
        memory = p.shm.memory;
    } else {
        p.pixels.assign(bytes, 0);
        memory = p.pixels.data();
    }
    // the first row on a 64-byte boundary, for the vector stores
    const size_t skew = (64 - reinterpret_cast<uintptr_t>(memory) % 64) % 64;
    p.first = memory + skew;
    p.stride = int(stride);
    p.rows = int(rows);
    p.image = QImage(p.first, size.width(), size.height(), int(stride), QImage::Format_RGB32);
    return true;
}

void PanePictureBuffer::swapPictures(Picture &a, Picture &b)
{
    // the images point into their own memory, which moves with them
    std::swap(a.pixels, b.pixels);
    std::swap(a.shm, b.shm);
    std::swap(a.first, b.first);
    std::swap(a.stride, b.stride);
    std::swap(a.rows, b.rows);
    std::swap(a.image, b.image);
    std::swap(a.source, b.source);
    std::swap(a.stamp, b.stamp);
    std::swap(a.putTicket, b.putTicket);
    std::swap(a.sharedAsked, b.sharedAsked);
}

QImage PanePictureBuffer::canvas(QSize size, bool onFront)
{
    m_canvas = nullptr;
    if (size.isEmpty())
        return QImage();
    Picture *p = &m_front;
    if (onFront) {
        if (!m_front.first || size.width() * 4 > m_front.stride || size.height() > m_front.rows
            || size.width() > m_front.image.width() + 1 || size.height() > m_front.image.height() + 1)
            return QImage();
    } else {
        p = &m_composite;
        pane_x11::waitForPut(p->putTicket);
        p->putTicket = 0;
        if (!fit(*p, size))
            return QImage();
    }
    m_canvas = p;
    m_canvasSize = size;
    return QImage(p->first, size.width(), size.height(), p->stride, QImage::Format_RGB32);
}

void PanePictureBuffer::putCanvas(uint32_t window, int depth)
{
    if (!m_canvas)
        return;
    const unsigned ticket = pane_x11::put(window, depth, m_canvas->shm.id ? &m_canvas->shm : nullptr, m_canvas->first,
                                          m_canvas->stride, m_canvasSize.width(), m_canvasSize.height());
    // the newer put's answer comes after the older one's
    pane_x11::forgetPut(m_canvas->putTicket);
    m_canvas->putTicket = ticket;
    m_canvas = nullptr;
}

namespace {

// One 2 x 2 box halving of a plane: out is (w / 2) x (h / 2) samples. pairStep 1: each
// byte is a sample; 2: w counts U V pairs, each of U and V averaged with its own kind.
void halvePlane(const uint8_t *src, int srcStride, int w, int h, uint8_t *dst, int dstStride, int pairStep)
{
    const int outW = w / 2, outH = h / 2;
    const int outBytes = pairStep == 1 ? outW : outW * 2;
    for (int r = 0; r < outH; ++r) {
        const uint8_t *a = src + size_t(2 * r) * size_t(srcStride);
        const uint8_t *b = a + srcStride;
        uint8_t *o = dst + size_t(r) * size_t(dstStride);
        int x = 0;   // in output bytes
#if defined(__SSE2__)
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        if (pairStep == 1) {
            // 16 output bytes from 32 input bytes of each row
            const __m128i two = _mm_set1_epi16(2);
            auto pairs = [&](__m128i v) { return _mm_add_epi16(_mm_and_si128(v, lowBytes), _mm_srli_epi16(v, 8)); };
            for (; x + 16 <= outBytes; x += 16) {
                const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 2 * x));
                const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 2 * x + 16));
                const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * x));
                const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * x + 16));
                const __m128i s0 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pairs(a0), pairs(b0)), two), 2);
                const __m128i s1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pairs(a1), pairs(b1)), two), 2);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + x), _mm_packus_epi16(s0, s1));
            }
        } else {
            // U V U V: U are the low bytes of the 16-bit lanes, V the high ones; neighbouring
            // lanes are summed
            const __m128i ones = _mm_set1_epi16(1);
            const __m128i two = _mm_set1_epi32(2);
            for (; x + 8 <= outBytes; x += 8) {
                const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 2 * x));
                const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * x));
                const __m128i u = _mm_add_epi16(_mm_and_si128(av, lowBytes), _mm_and_si128(bv, lowBytes));
                const __m128i v = _mm_add_epi16(_mm_srli_epi16(av, 8), _mm_srli_epi16(bv, 8));
                const __m128i qu = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(u, ones), two), 2);
                const __m128i qv = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(v, ones), two), 2);
                const __m128i uv = _mm_or_si128(qu, _mm_slli_epi32(qv, 16));   // 16-bit lanes: U, V, U, V
                _mm_storel_epi64(reinterpret_cast<__m128i *>(o + x), _mm_packus_epi16(uv, uv));
            }
        }
#endif
        for (; x < outBytes; ++x) {
            const int i = pairStep == 1 ? 2 * x : (x / 2) * 4 + (x & 1);
            o[x] = uint8_t((a[i] + a[i + pairStep] + b[i] + b[i + pairStep] + 2) >> 2);
        }
    }
}

} // namespace

bool PanePictureBuffer::PlaneScaler::prepare(int srcW, int srcH, int dstW, int dstH)
{
    if (sw == srcW && sh == srcH && dw == dstW && dh == dstH)
        return usable;
    sw = srcW;
    sh = srcH;
    dw = dstW;
    dh = dstH;
    usable = false;
#if defined(PANE_SHUFFLE_SCALER)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (!ssse3 || srcW < 2 || srcH < 2 || dstW < 1 || dstH < 1)
        return false;
    // the two source samples of an output sample at the same place as the GL sampler takes
    // them (pixel centres), and the second one's weight of 64
    auto tap = [](int out, int outSize, int inSize, int *first, int *weight) {
        const double at = std::max(0.0, (out + 0.5) * inSize / outSize - 0.5);
        int i = int(at), f = int(std::lround((at - i) * 64));
        if (f >= 64) {
            ++i;
            f = 0;
        }
        if (i >= inSize - 1) {
            i = inSize - 2;
            f = 64;
        }
        *first = i;
        *weight = f;
    };
    const int groups = (dstW + 7) / 8;
    quads.assign(size_t((groups + 3) / 4), Quad{});
    for (int g = 0; g < int(quads.size()) * 4; ++g) {
        // groups past the last output repeat its taps; their outputs land in the padding
        const int first = std::min(g * 8, dstW - 1);
        int base, unused;
        tap(first, dstW, srcW, &base, &unused);
        Quad &q = quads[size_t(g / 4)];
        q.base[g % 4] = base;
        const int reg = g % 2, at0 = (g % 4) / 2 * 16;
        for (int j = 0; j < 8; ++j) {
            int i, f;
            tap(std::min(g * 8 + j, dstW - 1), dstW, srcW, &i, &f);
            const int left = i - base;
            if (left < 0 || left + 1 > 15)
                return false;   // beyond the 16 bytes a group reads
            q.shuffle[reg][at0 + 2 * j] = uint8_t(left);
            q.shuffle[reg][at0 + 2 * j + 1] = uint8_t(left + 1);
            q.weight[reg][at0 + 2 * j] = int8_t(64 - f);
            q.weight[reg][at0 + 2 * j + 1] = int8_t(f);
        }
    }
    rowFrom.resize(size_t(dstH));
    rowWeight.resize(size_t(dstH));
    for (int y = 0; y < dstH; ++y) {
        int i, f;
        tap(y, dstH, srcH, &i, &f);
        rowFrom[size_t(y)] = i;
        rowWeight[size_t(y)] = uint8_t(f);
    }
    row.assign(size_t(srcW) + 64, 0);   // a group reads 16 bytes from its base
    usable = true;
#endif
    return usable;
}

#if defined(PANE_SHUFFLE_SCALER)
namespace {
// two 16-byte halves into one register: a in the low lane, b in the high one
__attribute__((target("avx2"))) inline __m256i lanes(const void *a, const void *b)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i *>(a))),
                                   _mm_loadu_si128(static_cast<const __m128i *>(b)), 1);
}
const bool g_avx2 = __builtin_cpu_supports("avx2");
} // namespace

// The decoder's threads wrote the picture on other cores, so reading it waits on theirs:
// the source row after b, which the next output row reads, is fetched meanwhile.
void PanePictureBuffer::PlaneScaler::prefetchNextRow(const uint8_t *src, int srcStride, int y, const uint8_t *b) const
{
    if (y + 1 >= dh)
        return;
    const uint8_t *next = src + size_t(rowFrom[size_t(y) + 1] + 1) * size_t(srcStride);
    if (next == b)
        return;
    for (int at = 0; at < sw; at += 64)
        _mm_prefetch(reinterpret_cast<const char *>(next + at), _MM_HINT_T0);
}

// The rows around output row y blended into `to` (sw + 64 bytes; or the one source row it
// takes as it is), 32 bytes at a time; to.
__attribute__((target("avx2"))) const uint8_t *PanePictureBuffer::PlaneScaler::blendRowAvx2(const uint8_t *src,
                                                                                               int srcStride, int y,
                                                                                               uint8_t *to)
{
    const __m256i round = _mm256_set1_epi16(32);
    const uint8_t *a = src + size_t(rowFrom[size_t(y)]) * size_t(srcStride);
    const uint8_t *b = a + srcStride;
    const int f = rowWeight[size_t(y)];
    prefetchNextRow(src, srcStride, y, b);
    if (f == 0 || f == 64) {
        std::memcpy(to, f == 0 ? a : b, size_t(sw));
        return to;
    }
    const __m256i w = _mm256_set1_epi16(int16_t((f << 8) | (64 - f)));
    int x = 0;
    for (; x + 32 <= sw; x += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + x));
        const __m256i l = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), w);
        const __m256i h = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + x),
                            _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(l, round), 6),
                                                _mm256_srli_epi16(_mm256_add_epi16(h, round), 6)));
    }
    for (; x < sw; ++x)
        to[x] = uint8_t((a[x] * (64 - f) + b[x] * f + 32) >> 6);
    return to;
}

namespace {
// A quad's 32 outputs from the blended row as 16-bit values: sums[0] holds outputs 0-7 and
// 16-23, sums[1] 8-15 and 24-31 (a template: the quad's type is the scaler's own).
template <typename Quad>
__attribute__((target("avx2"))) inline void gatherSumsAvx2(const Quad &q, const uint8_t *blended, __m256i sums[2])
{
    const __m256i round = _mm256_set1_epi16(32);
    for (int reg = 0; reg < 2; ++reg) {
        const __m256i source = lanes(blended + q.base[reg], blended + q.base[reg + 2]);
        const __m256i pairs =
            _mm256_shuffle_epi8(source, _mm256_load_si256(reinterpret_cast<const __m256i *>(q.shuffle[reg])));
        const __m256i s = _mm256_maddubs_epi16(pairs, _mm256_load_si256(reinterpret_cast<const __m256i *>(q.weight[reg])));
        sums[reg] = _mm256_srli_epi16(_mm256_add_epi16(s, round), 6);
    }
}

// the same 32 outputs as bytes, in order
template <typename Quad>
__attribute__((target("avx2"))) inline __m256i gatherQuadAvx2(const Quad &q, const uint8_t *blended)
{
    __m256i sums[2];
    gatherSumsAvx2(q, blended, sums);
    return _mm256_packus_epi16(sums[0], sums[1]);
}
} // namespace


__attribute__((target("ssse3"))) void PanePictureBuffer::PlaneScaler::gatherSsse3(const uint8_t *blended, uint8_t *out)
{
    const __m128i round = _mm_set1_epi16(32);
    for (size_t k = 0; k < quads.size(); ++k) {
        const Quad &q = quads[k];
        for (int half = 0; half < 2; ++half) {   // groups 0 and 1, then 2 and 3
            __m128i sums[2];
            for (int reg = 0; reg < 2; ++reg) {
                const int at = half * 16;
                const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i *>(blended + q.base[half * 2 + reg]));
                const __m128i pairs =
                    _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i *>(q.shuffle[reg] + at)));
                const __m128i s =
                    _mm_maddubs_epi16(pairs, _mm_load_si128(reinterpret_cast<const __m128i *>(q.weight[reg] + at)));
                sums[reg] = _mm_srli_epi16(_mm_add_epi16(s, round), 6);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k * 32 + size_t(half) * 16), _mm_packus_epi16(sums[0], sums[1]));
        }
    }
}
#endif

#if defined(PANE_SHUFFLE_SCALER)
__attribute__((target("ssse3")))
#endif
void PanePictureBuffer::PlaneScaler::scaleRow(const uint8_t *src, int srcStride, int y, uint8_t *out)
{
#if defined(PANE_SHUFFLE_SCALER)
    const __m128i round = _mm_set1_epi16(32);
    const uint8_t *a = src + size_t(rowFrom[size_t(y)]) * size_t(srcStride);
    const uint8_t *b = a + srcStride;
    const int f = rowWeight[size_t(y)];
    // the row between its two source rows, or one of them as it is; the caller's rows are
    // read only within their width
    const uint8_t *blended = row.data();
    int x = 0;
    prefetchNextRow(src, srcStride, y, b);
    if (f == 0 || f == 64) {
        const uint8_t *from = f == 0 ? a : b;
        std::memcpy(row.data(), from, size_t(sw));
        x = sw;
    } else {
        uint8_t *to = row.data();
        const __m128i w = _mm_set1_epi16(int16_t((f << 8) | (64 - f)));
        for (; x + 16 <= sw; x += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
            const __m128i l = _mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), w);
            const __m128i h = _mm_maddubs_epi16(_mm_unpackhi_epi8(va, vb), w);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x),
                             _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(l, round), 6),
                                              _mm_srli_epi16(_mm_add_epi16(h, round), 6)));
        }
        for (; x < sw; ++x)
            to[x] = uint8_t((a[x] * (64 - f) + b[x] * f + 32) >> 6);
    }
    // each output sample from its two samples of the row, 8 at a time
    gatherSsse3(blended, out);
#else
    (void)src;
    (void)srcStride;
    (void)y;
    (void)out;
#endif
}

namespace {

// Full-range BT.601, as the GL pane's shader converts: R = Y + 1.402 V', G = Y - 0.3441 U'
// - 0.7141 V', B = Y + 1.772 U' (U' = U - 128). In fixed point: Y x 64 plus the chroma
// terms, each (C' x 128) x (coefficient x 2^14) / 2^15, rounded.
constexpr int kRv = 22970, kGu = 5638, kGv = 11700, kBu = 29033;

inline int mulRound(int a, int b) { return (a * b + 16384) >> 15; }
inline uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

inline void convertPixel(int y, int u, int v, uint8_t *out)
{
    const int yc = y * 64, uc = (u - 128) * 128, vc = (v - 128) * 128;
    out[0] = clampByte((yc + mulRound(uc, kBu) + 32) >> 6);
    out[1] = clampByte((yc - mulRound(uc, kGu) - mulRound(vc, kGv) + 32) >> 6);
    out[2] = clampByte((yc + mulRound(vc, kRv) + 32) >> 6);
    out[3] = 0xff;
}

#if defined(PANE_SHUFFLE_SCALER)
// The AVX2 form of convertRow's loop, 32 pixels at a time; returns the pixels done.
// Byte unpacks work within 128-bit lanes: the chroma terms are widened in order and
// doubled per lane, so they meet the luma lanes' pixels (0-7 and 16-23, 8-15 and 24-31),
// and the pixels are put back in order before the stores.
__attribute__((target("avx2"))) inline __m256i channelAvx2(__m256i y0, __m256i y1, __m256i terms, bool subtract)
{
    const __m256i lo = _mm256_unpacklo_epi16(terms, terms), hi = _mm256_unpackhi_epi16(terms, terms);
    const __m256i a = subtract ? _mm256_sub_epi16(y0, lo) : _mm256_add_epi16(y0, lo);
    const __m256i b = subtract ? _mm256_sub_epi16(y1, hi) : _mm256_add_epi16(y1, hi);
    return _mm256_packus_epi16(_mm256_srai_epi16(a, 6), _mm256_srai_epi16(b, 6));
}

// 32 pixels from x on (x even, so its chroma pair starts with it) into to
__attribute__((target("avx2"))) inline void convertBlockAvx2(const uint8_t *y, const uint8_t *u, const uint8_t *v, int x,
                                                            uint8_t *to, bool stream)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i round = _mm256_set1_epi16(32);
    const __m256i alpha = _mm256_set1_epi8(char(0xff));
    const __m256i rv = _mm256_set1_epi16(kRv), gu = _mm256_set1_epi16(kGu), gv = _mm256_set1_epi16(kGv),
                  bu = _mm256_set1_epi16(kBu);
    const __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(y + x));
    const __m256i uu = _mm256_slli_epi16(
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(u + x / 2))), c128), 7);
    const __m256i vv = _mm256_slli_epi16(
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x / 2))), c128), 7);
    const __m256i r16 = _mm256_mulhrs_epi16(vv, rv);
    const __m256i g16 = _mm256_add_epi16(_mm256_mulhrs_epi16(uu, gu), _mm256_mulhrs_epi16(vv, gv));
    const __m256i b16 = _mm256_mulhrs_epi16(uu, bu);
    const __m256i y0 = _mm256_add_epi16(_mm256_slli_epi16(_mm256_unpacklo_epi8(yy, zero), 6), round);
    const __m256i y1 = _mm256_add_epi16(_mm256_slli_epi16(_mm256_unpackhi_epi8(yy, zero), 6), round);
    const __m256i r = channelAvx2(y0, y1, r16, false), g = channelAvx2(y0, y1, g16, true),
                  b = channelAvx2(y0, y1, b16, false);
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i raLo = _mm256_unpacklo_epi8(r, alpha), raHi = _mm256_unpackhi_epi8(r, alpha);
    // lanes: p0 pixels 0-3 | 16-19, p1 4-7 | 20-23, p2 8-11 | 24-27, p3 12-15 | 28-31
    const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo), p1 = _mm256_unpackhi_epi16(bgLo, raLo);
    const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi), p3 = _mm256_unpackhi_epi16(bgHi, raHi);
    const __m256i q[4] = {_mm256_permute2x128_si256(p0, p1, 0x20), _mm256_permute2x128_si256(p2, p3, 0x20),
                          _mm256_permute2x128_si256(p0, p1, 0x31), _mm256_permute2x128_si256(p2, p3, 0x31)};
    __m256i *o = reinterpret_cast<__m256i *>(to);
    if (stream) {
        for (int i = 0; i < 4; ++i)
            _mm256_stream_si256(o + i, q[i]);
    } else {
        for (int i = 0; i < 4; ++i)
            _mm256_storeu_si256(o + i, q[i]);
    }
}

__attribute__((target("avx2"))) int convertRowAvx2(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width,
                                                   uint8_t *out, bool stream)
{
    int x = 0;
    for (; x + 32 <= width; x += 32)
        convertBlockAvx2(y, u, v, x, out + size_t(x) * 4, stream);
    if (x < width && width >= 32) {
        // the rest from the block that ends at the row's end, put aside and copied, so no
        // pixel is stored twice (a store over a streamed one is not ordered after it)
        const int from = (width - 32) & ~1;
        alignas(32) uint8_t block[32 * 4];
        convertBlockAvx2(y, u, v, from, block, false);
        const int to = std::min(width, from + 32);
        std::memcpy(out + size_t(x) * 4, block + size_t(x - from) * 4, size_t(to - x) * 4);
        x = to;
    }
    return x;
}
const bool g_convertAvx2 = __builtin_cpu_supports("avx2");

// The same colours from chroma terms rounded once per chroma sample: (64 Y + t + 32) >> 6
// is Y + ((t + 32) >> 6), 64 Y being a multiple of 64, so each channel is the luma byte
// plus the term's positive part and minus its negative part, both with unsigned
// saturation (one of them is 0): the clamp to 0-255 as before, bit for bit. A row's terms
// are made once per chroma row and serve its two luma rows.
//
// Per 32-pixel block: R+, R-, G+, G-, B+, B-, 32 bytes each, byte i for pixel kOrder(i):
// the block's luma is permuted by dwords (0, 2, 4, 6 | 1, 3, 5, 7) so that in-lane unpacks
// give the four stores in pixel order.
constexpr int kTermBytes = 6 * 32;

// One block's terms from its 16 U and 16 V samples, 16-bit, in the order kOrder takes them
// in pairs (samples 0, 1, 4, 5, 8, 9, 12, 13 | 2, 3, 6, 7, 10, 11, 14, 15): the byte
// doubling unpacks then give each pixel its sample.
__attribute__((target("avx2"))) inline void blockTermsAvx2(__m256i u16, __m256i v16, uint8_t *terms)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i round = _mm256_set1_epi16(32);
    const __m256i uu = _mm256_slli_epi16(_mm256_sub_epi16(u16, c128), 7);
    const __m256i vv = _mm256_slli_epi16(_mm256_sub_epi16(v16, c128), 7);
    const __m256i t[3] = {
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhrs_epi16(vv, _mm256_set1_epi16(kRv)), round), 6),
        _mm256_srai_epi16(_mm256_sub_epi16(round, _mm256_add_epi16(_mm256_mulhrs_epi16(uu, _mm256_set1_epi16(kGu)),
                                                                   _mm256_mulhrs_epi16(vv, _mm256_set1_epi16(kGv)))),
                          6),
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhrs_epi16(uu, _mm256_set1_epi16(kBu)), round), 6)};
    __m256i *to = reinterpret_cast<__m256i *>(terms);
    for (int c = 0; c < 3; ++c) {
        // per lane: the positive parts of its 8 samples, then the negative ones
        const __m256i parts = _mm256_packus_epi16(t[c], _mm256_sub_epi16(zero, t[c]));
        _mm256_storeu_si256(to + 2 * c, _mm256_unpacklo_epi8(parts, parts));
        _mm256_storeu_si256(to + 2 * c + 1, _mm256_unpackhi_epi8(parts, parts));
    }
}

// 16 samples in order (0-7 | 8-15) into the pairs' order blockTermsAvx2 takes
__attribute__((target("avx2"))) inline __m256i termOrder(__m256i samples)
{
    return _mm256_permutevar8x32_epi32(samples, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// 32 pixels from their luma in order and their block's terms into to
__attribute__((target("avx2"))) inline void pixelsFromTermsAvx2(__m256i luma, const uint8_t *terms, uint8_t *to, bool stream)
{
    const __m256i y = _mm256_permutevar8x32_epi32(luma, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m256i *t = reinterpret_cast<const __m256i *>(terms);
    const __m256i r = _mm256_subs_epu8(_mm256_adds_epu8(y, _mm256_loadu_si256(t)), _mm256_loadu_si256(t + 1));
    const __m256i g = _mm256_subs_epu8(_mm256_adds_epu8(y, _mm256_loadu_si256(t + 2)), _mm256_loadu_si256(t + 3));
    const __m256i b = _mm256_subs_epu8(_mm256_adds_epu8(y, _mm256_loadu_si256(t + 4)), _mm256_loadu_si256(t + 5));
    const __m256i alpha = _mm256_set1_epi8(char(0xff));
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i raLo = _mm256_unpacklo_epi8(r, alpha), raHi = _mm256_unpackhi_epi8(r, alpha);
    const __m256i q[4] = {_mm256_unpacklo_epi16(bgLo, raLo), _mm256_unpackhi_epi16(bgLo, raLo),
                          _mm256_unpacklo_epi16(bgHi, raHi), _mm256_unpackhi_epi16(bgHi, raHi)};
    __m256i *o = reinterpret_cast<__m256i *>(to);
    if (stream) {
        for (int i = 0; i < 4; ++i)
            _mm256_stream_si256(o + i, q[i]);
    } else {
        for (int i = 0; i < 4; ++i)
            _mm256_storeu_si256(o + i, q[i]);
    }
}
#endif

// One row of 4:2:0 to 32-bit pixels (B, G, R, 0xff in memory): u and v hold a sample for
// every two pixels. Rows are read only within their width; stream: stores that bypass the
// cache, for memory another process reads next (out 16-byte aligned).
#if defined(PANE_SHUFFLE_SCALER)
__attribute__((target("ssse3")))
#endif
void convertRow(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, uint8_t *out, bool stream)
{
    int x = 0;
#if defined(PANE_SHUFFLE_SCALER)
    if (g_convertAvx2)
        x = convertRowAvx2(y, u, v, width, out, stream);
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i round = _mm_set1_epi16(32);
    const __m128i alpha = _mm_set1_epi8(char(0xff));
    const __m128i rv = _mm_set1_epi16(kRv), gu = _mm_set1_epi16(kGu), gv = _mm_set1_epi16(kGv),
                  bu = _mm_set1_epi16(kBu);
    for (; x + 16 <= width; x += 16) {
        const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + x));
        const __m128i uu = _mm_slli_epi16(
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(u + x / 2)), zero), c128), 7);
        const __m128i vv = _mm_slli_epi16(
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(v + x / 2)), zero), c128), 7);
        // the chroma terms of the 8 samples, each then taken for its two pixels
        const __m128i r8 = _mm_mulhrs_epi16(vv, rv);
        const __m128i g8 = _mm_add_epi16(_mm_mulhrs_epi16(uu, gu), _mm_mulhrs_epi16(vv, gv));
        const __m128i b8 = _mm_mulhrs_epi16(uu, bu);
        const __m128i y0 = _mm_slli_epi16(_mm_unpacklo_epi8(yy, zero), 6);
        const __m128i y1 = _mm_slli_epi16(_mm_unpackhi_epi8(yy, zero), 6);
        auto channel = [&](__m128i terms, bool subtract) {
            const __m128i lo = _mm_unpacklo_epi16(terms, terms), hi = _mm_unpackhi_epi16(terms, terms);
            const __m128i a = subtract ? _mm_sub_epi16(y0, lo) : _mm_add_epi16(y0, lo);
            const __m128i b = subtract ? _mm_sub_epi16(y1, hi) : _mm_add_epi16(y1, hi);
            return _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(a, round), 6), _mm_srai_epi16(_mm_add_epi16(b, round), 6));
        };
        const __m128i r = channel(r8, false), g = channel(g8, true), b = channel(b8, false);
        const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
        const __m128i raLo = _mm_unpacklo_epi8(r, alpha), raHi = _mm_unpackhi_epi8(r, alpha);
        const __m128i p[4] = {_mm_unpacklo_epi16(bgLo, raLo), _mm_unpackhi_epi16(bgLo, raLo),
                              _mm_unpacklo_epi16(bgHi, raHi), _mm_unpackhi_epi16(bgHi, raHi)};
        __m128i *o = reinterpret_cast<__m128i *>(out + size_t(x) * 4);
        if (stream) {
            for (int i = 0; i < 4; ++i)
                _mm_stream_si128(o + i, p[i]);
        } else {
            for (int i = 0; i < 4; ++i)
                _mm_storeu_si128(o + i, p[i]);
        }
    }
#else
    (void)stream;
#endif
    for (; x < width; ++x)
        convertPixel(y[x], u[x / 2], v[x / 2], out + size_t(x) * 4);
}

} // namespace

#if defined(PANE_SHUFFLE_SCALER)
// Output row y as pixels: scaled luma straight into the conversion with the chroma row's
// terms, 32 pixels at a time, the row's last pixels through a block of its own.
__attribute__((target("avx2"))) void PanePictureBuffer::PlaneScaler::scaleConvertRowAvx2(const uint8_t *src, int srcStride, int y,
                                                                                           const uint8_t *terms, uint8_t *out,
                                                                                           int width, bool stream)
{
    const uint8_t *blended = blendRowAvx2(src, srcStride, y, row.data());
    const int full = width / 32;
    for (int k = 0; k < full; ++k)
        pixelsFromTermsAvx2(gatherQuadAvx2(quads[size_t(k)], blended), terms + size_t(k) * kTermBytes, out + size_t(k) * 128,
                            stream);
    if (full * 32 < width) {
        alignas(32) uint8_t block[128];
        pixelsFromTermsAvx2(gatherQuadAvx2(quads[size_t(full)], blended), terms + size_t(full) * kTermBytes, block, false);
        std::memcpy(out + size_t(full) * 128, block, size_t(width - full * 32) * 4);
    }
}

// A chroma row's terms for `blocks` blocks of 32 pixels: its U and V rows blended (V into
// spare, sw + 64 bytes), gathered and turned into terms without leaving the registers.
__attribute__((target("avx2"))) void PanePictureBuffer::PlaneScaler::chromaTermsRowAvx2(const uint8_t *u, int uStride,
                                                                                          const uint8_t *v, int vStride,
                                                                                          int y, uint8_t *spare,
                                                                                          int blocks, uint8_t *terms)
{
    const uint8_t *bu = blendRowAvx2(u, uStride, y, row.data());
    const uint8_t *bv = blendRowAvx2(v, vStride, y, spare);
    for (int k = 0; 2 * k < blocks; ++k) {
        __m256i su[2], sv[2];
        gatherSumsAvx2(quads[size_t(k)], bu, su);
        gatherSumsAvx2(quads[size_t(k)], bv, sv);
        // a quad's 32 samples serve two blocks: samples 0-15, then 16-31
        blockTermsAvx2(termOrder(_mm256_permute2x128_si256(su[0], su[1], 0x20)),
                       termOrder(_mm256_permute2x128_si256(sv[0], sv[1], 0x20)), terms + size_t(2 * k) * kTermBytes);
        if (2 * k + 1 < blocks)
            blockTermsAvx2(termOrder(_mm256_permute2x128_si256(su[0], su[1], 0x31)),
                           termOrder(_mm256_permute2x128_si256(sv[0], sv[1], 0x31)),
                           terms + size_t(2 * k + 1) * kTermBytes);
    }
}
#endif

void PanePictureBuffer::Planes::ensure(int width, int height, bool interleaved)
{
    if (w == width && h == height && nv12 == interleaved && !mem.empty())
        return;
    w = width;
    h = height;
    nv12 = interleaved;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    // vector code reads and writes whole blocks: rows padded, a spare row after each plane
    const int widths[3] = {width, interleaved ? cw * 2 : cw, interleaved ? 0 : cw};
    const int rows[3] = {height + 1, ch + 1, interleaved ? 0 : ch + 1};
    size_t bytes = 64;
    for (int i = 0; i < 3; ++i) {
        stride[i] = widths[i] > 0 ? ((widths[i] + 63) & ~63) + 64 : 0;
        bytes += size_t(stride[i]) * size_t(rows[i]);
    }
    mem.assign(bytes, 0);
    uint8_t *at = mem.data() + (64 - reinterpret_cast<uintptr_t>(mem.data()) % 64) % 64;
    for (int i = 0; i < 3; ++i) {
        plane[i] = stride[i] > 0 ? at : nullptr;
        at += size_t(stride[i]) * size_t(rows[i]);
    }
}

PanePictureBuffer::Handed PanePictureBuffer::scale(const FRAME_INFO *frame, int planar, int stamp, bool queue)
{
    const int tw = m_targetWidth.load(std::memory_order_relaxed);
    const int th = m_targetHeight.load(std::memory_order_relaxed);
    if (!frame || tw <= 0 || th <= 0)
        return Handed::Failed;
    const int w = frame->nWidth, h = frame->nHeight;
    const int l0 = frame->nLinesize[0], l1 = frame->nLinesize[1], l2 = frame->nLinesize[2];
    const bool threePlanes = planar == 1;
    if (w <= 0 || h <= 0 || !frame->pData[0] || !frame->pData[1] || (threePlanes && !frame->pData[2]) || l0 < w
        || (threePlanes ? (l1 < (w + 1) / 2 || l2 < (w + 1) / 2) : l1 < w))
        return Handed::Failed;

    // A picture two or more times the pane's size is first halved with a 2 x 2 box while it
    // stays at least that size: it reads each source byte once, in order, where the
    // scaler's horizontal pass gathers scattered samples from a picture no longer in the
    // cache (most of the scaling time).
    const uint8_t *planes[4] = {frame->pData[0], frame->pData[1], threePlanes ? frame->pData[2] : nullptr, nullptr};
    int strides[4] = {l0, l1, threePlanes ? l2 : 0, 0};
    int cw = w, ch = h;
    for (int stage = 0; stage < 3 && cw % 4 == 0 && ch % 4 == 0 && cw / 2 >= tw && ch / 2 >= th; ++stage) {
        Planes &out = m_halves[stage & 1];
        out.ensure(cw / 2, ch / 2, !threePlanes);
        halvePlane(planes[0], strides[0], cw, ch, out.plane[0], out.stride[0], 1);
        if (threePlanes) {
            halvePlane(planes[1], strides[1], cw / 2, ch / 2, out.plane[1], out.stride[1], 1);
            halvePlane(planes[2], strides[2], cw / 2, ch / 2, out.plane[2], out.stride[2], 1);
        } else {
            halvePlane(planes[1], strides[1], cw / 2, ch / 2, out.plane[1], out.stride[1], 2);
        }
        for (int i = 0; i < 3; ++i) {
            planes[i] = out.plane[i];
            strides[i] = out.stride[i];
        }
        cw /= 2;
        ch /= 2;
    }

    // The server may still read the back picture's memory from its last put (it serves
    // every pane's puts in turn): the spare one is written instead, its put older still, so
    // the decoder does not wait on the server.
    if (!pane_x11::putDone(m_back.putTicket)) {
        swapPictures(m_back, m_spare);
        pane_x11::waitForPut(m_back.putTicket);
    }
    m_back.putTicket = 0;
    if (!fit(m_back, QSize(tw, th)))
        return Handed::Failed;
    uint8_t *const out = m_back.first;
    const size_t outStride = size_t(m_back.stride);
    const bool stream = m_back.shm.id != 0;   // read next by the server, not by this process

    const bool sameSize = cw == tw && ch == th;
    if (threePlanes && !sameSize && m_planeScalers[0].prepare(cw, ch, tw, th)
        && m_planeScalers[1].prepare((cw + 1) / 2, (ch + 1) / 2, (tw + 1) / 2, (th + 1) / 2)) {
        // Two-tap filtering, as the GL pane's linear texture sampling draws a larger picture
        // (libswscale downscales with more taps gathered one sample at a time), fused with
        // the conversion: row by row, each scaled row still in the cache when it is
        // converted, and the picture written once.
        const size_t lumaBytes = ((size_t(tw) + 32 + 63) & ~size_t(63));
        const size_t chromaBytes = ((size_t(tw + 1) / 2 + 32 + 63) & ~size_t(63));
        if (m_rows.size() < lumaBytes + 2 * chromaBytes)
            m_rows.assign(lumaBytes + 2 * chromaBytes, 0);
        uint8_t *rowY = m_rows.data(), *rowU = rowY + lumaBytes, *rowV = rowU + chromaBytes;
        int chromaRow = -1;
#if defined(PANE_SHUFFLE_SCALER)
        if (g_convertAvx2) {
            // each luma row scaled straight into the conversion, the chroma row's terms made
            // once for its two luma rows
            const int blocks = (tw + 31) / 32;
            const size_t termBytes = size_t(blocks) * kTermBytes;
            if (m_terms.size() < termBytes)
                m_terms.assign(termBytes, 0);
            const size_t spareBytes = size_t(m_planeScalers[1].sw) + 64;
            if (m_blendedV.size() < spareBytes)
                m_blendedV.assign(spareBytes, 0);
            for (int y = 0; y < th; ++y) {
                if (y / 2 != chromaRow) {
                    chromaRow = y / 2;
                    m_planeScalers[1].chromaTermsRowAvx2(planes[1], strides[1], planes[2], strides[2], chromaRow,
                                                         m_blendedV.data(), blocks, m_terms.data());
                }
                m_planeScalers[0].scaleConvertRowAvx2(planes[0], strides[0], y, m_terms.data(), out + size_t(y) * outStride,
                                                      tw, stream);
            }
        }
#endif
        for (int y = chromaRow >= 0 ? th : 0; y < th; ++y) {
            m_planeScalers[0].scaleRow(planes[0], strides[0], y, rowY);
            if (y / 2 != chromaRow) {
                chromaRow = y / 2;
                m_planeScalers[1].scaleRow(planes[1], strides[1], chromaRow, rowU);
                m_planeScalers[1].scaleRow(planes[2], strides[2], chromaRow, rowV);
            }
            convertRow(rowY, rowU, rowV, tw, out + size_t(y) * outStride, stream);
        }
    } else {
        if (!sameSize || !threePlanes) {
            // Two-tap filtering, as the GL pane's linear texture sampling draws a larger picture.
            const AVPixelFormat format = threePlanes ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
            SwsContext *scaler = sws_getCachedContext(m_scaler, cw, ch, format, tw, th, AV_PIX_FMT_YUV420P,
                                                      SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler)
                return Handed::Failed;
            m_scaler = scaler;
            m_small.ensure(tw, th, false);
            uint8_t *const small[4] = {m_small.plane[0], m_small.plane[1], m_small.plane[2], nullptr};
            const int smallStrides[4] = {m_small.stride[0], m_small.stride[1], m_small.stride[2], 0};
            if (sws_scale(scaler, planes, strides, 0, ch, small, smallStrides) <= 0)
                return Handed::Failed;
            for (int i = 0; i < 3; ++i) {
                planes[i] = m_small.plane[i];
                strides[i] = m_small.stride[i];
            }
        }
        // planes of the target size: converted as they are (the caller's rows read only
        // within their width)
        for (int y = 0; y < th; ++y)
            convertRow(planes[0] + size_t(y) * size_t(strides[0]), planes[1] + size_t(y / 2) * size_t(strides[1]),
                       planes[2] + size_t(y / 2) * size_t(strides[2]), tw, out + size_t(y) * outStride, stream);
    }
#if defined(__SSE2__)
    if (stream)
        _mm_sfence();   // the streamed stores are seen before the picture is handed over
#endif
    m_back.source = QSize(w, h);
    m_back.stamp = stamp;

    QMutexLocker lock(&m_lock);
    if (!m_readyNew) {
        swapPictures(m_back, m_ready);
        m_readyNew = true;
        return Handed::Next;
    }
    if (m_queuedNew) {
        // the oldest waiting gives way, so a late paint still shows the newest two
        swapPictures(m_ready, m_queued);
        swapPictures(m_back, m_queued);
        return Handed::Replaced;
    }
    if (queue) {
        swapPictures(m_back, m_queued);
        m_queuedNew = true;
        return Handed::Queued;
    }
    swapPictures(m_back, m_ready);
    return Handed::Replaced;
}

int PanePictureBuffer::takeNext()
{
    QMutexLocker lock(&m_lock);
    if (!m_readyNew)
        return 0;
    swapPictures(m_ready, m_front);
    m_readyNew = m_queuedNew;
    if (m_queuedNew)
        swapPictures(m_queued, m_ready);
    m_queuedNew = false;
    return m_readyNew ? 2 : 1;
}

void PanePictureBuffer::clear()
{
    QMutexLocker lock(&m_lock);
    m_readyNew = false;
    m_queuedNew = false;
    release(m_front);
    m_front.source = QSize();
    m_canvas = nullptr;
}

PaneSurface::PaneSurface(QWidget *pane, PaintFunction paint)
    : QWidget(pane), m_paint(std::move(paint))
{
    setObjectName(QStringLiteral("paneSurface"));
    // A window of its own is flushed alone; its parent is not made native (that would
    // compose the pane through GL again).
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // clicks, the wheel, menus and drops go on to the pane, which handles them
    setFocusPolicy(Qt::NoFocus);
}

PaneSurface::~PaneSurface()
{
    PaintTick::forget(this);
}

void PaneSurface::paintEvent(QPaintEvent *event)
{
    if (m_paint)
        m_paint(event);
}

void PaneSurface::raisePaneChildren()
{
    m_childrenQueued = false;
    QWidget *pane = parentWidget();
    if (!pane)
        return;
    lower();
    const QObjectList kids = pane->children();   // a copy: raise() reorders the list
    for (QObject *o : kids) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w == this || w->isWindow())
            continue;
        // also on a child that is native already: shown later, one without the flag makes
        // the pane, the grid and the page native windows (and their siblings with them)
        w->setAttribute(Qt::WA_DontCreateNativeAncestors);
        if (!w->testAttribute(Qt::WA_NativeWindow))
            w->setAttribute(Qt::WA_NativeWindow);
        w->raise();   // in the list's order: the stacking among the children is kept
    }
}

void PaneSurface::paneChildEvent(QChildEvent *event)
{
    // a widget made later (a message box, a banner) joins once it is built
    if (event->added() && event->child()->isWidgetType() && event->child() != this && !m_childrenQueued) {
        m_childrenQueued = true;
        QMetaObject::invokeMethod(this, "raisePaneChildren", Qt::QueuedConnection);
    }
}

void PaneSurface::placePaneChildWindows()
{
    // The pane has no window of its own: Qt places its children's windows when their own
    // geometry changes, never when only the pane moves (a layout whose pane keeps its
    // size). Left where they were, they lay over other panes with this pane's picture,
    // and the place the pane moved to kept the last picture drawn there.
    // Only shown children: Qt places a hidden child's window when it shows it. The window of
    // a hidden child keeps the size it had when it was last shown, and a window moved with
    // that size gave it back to the child (the window system's word on a native child's
    // size wins): a logo resized while its pane was hidden kept its old, smaller window and
    // showed a corner of the picture.
    QWidget *pane = parentWidget();
    if (!pane)
        return;
    for (QObject *o : pane->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        QWindow *window = w && !w->isWindow() && w->isVisible() ? w->windowHandle() : nullptr;
        QWidget *native = window ? w->nativeParentWidget() : nullptr;
        if (native)
            window->setGeometry(QRect(w->mapTo(native, QPoint(0, 0)), w->size()));
    }
}

void PaneSurface::checkWindow(PanePictureBuffer *picture)
{
    const auto window = uint32_t(internalWinId());
    if (window == m_window)
        return;
    m_window = window;
    int depth = 0;
    const bool direct = window && pane_x11::available() && pane_x11::windowTakesRgb32(window, &depth);
    m_depth = depth;
    m_direct = direct;
    if (picture)
        picture->setShared(direct);
}

void PaneSurface::redrawUnderChildren()
{
    // the window system shows no translucency: Qt draws what lies beneath them itself
    QWidget *pane = parentWidget();
    if (!pane)
        return;
    QRegion covered;
    for (QObject *o : pane->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && w != this && !w->isWindow() && w->isVisible())
            covered += w->geometry();
    }
    covered &= geometry();
    if (!covered.isEmpty())
        update(covered.translated(-pos()));
}
