#include "pane_surface.h"

#include "movira.h"
#include "paint_tick.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QMutexLocker>

#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define PANE_SHUFFLE_SCALER 1
#endif
#include <cmath>
#include <cstring>
#include <utility>

PanePictureBuffer::~PanePictureBuffer()
{
    sws_freeContext(m_scaler);
    sws_freeContext(m_converter);
}

void PanePictureBuffer::setTargetSize(QSize size)
{
    m_targetWidth.store(std::max(0, size.width()), std::memory_order_relaxed);
    m_targetHeight.store(std::max(0, size.height()), std::memory_order_relaxed);
}

// libswscale writes whole blocks of pixels, so a row may run past its last pixel: each
// row ends in 64 bytes or more of padding and one spare row follows the picture.
void PanePictureBuffer::fit(Picture &p, QSize size)
{
    if (p.image.size() == size)
        return;
    const size_t stride = ((size_t(size.width()) * 4 + 63) & ~size_t(63)) + 64;
    const size_t bytes = stride * (size_t(size.height()) + 1) + 64;
    if (stride > size_t(INT_MAX) || bytes > size_t(INT_MAX)) {
        p.pixels.clear();
        p.first = nullptr;
        p.image = QImage();
        return;
    }
    p.pixels.assign(bytes, 0);
    // the first row on a 64-byte boundary, for the scaler's vector stores
    const size_t skew = (64 - reinterpret_cast<uintptr_t>(p.pixels.data()) % 64) % 64;
    p.first = p.pixels.data() + skew;
    p.image = QImage(p.first, size.width(), size.height(), int(stride), QImage::Format_RGB32);
}

void PanePictureBuffer::swapPictures(Picture &a, Picture &b)
{
    // the images point into their own pixel vectors, which move with them
    std::swap(a.pixels, b.pixels);
    std::swap(a.first, b.first);
    std::swap(a.image, b.image);
    std::swap(a.source, b.source);
    std::swap(a.stamp, b.stamp);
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
    blocks.assign(size_t((dstW + 15) / 16), Block{});
    for (size_t b = 0; b < blocks.size(); ++b) {
        Block &k = blocks[b];
        int base, unused;
        tap(int(b) * 16, dstW, srcW, &base, &unused);
        k.base = base;
        for (int j = 0; j < 16; ++j) {
            int i, f;
            tap(std::min(int(b) * 16 + j, dstW - 1), dstW, srcW, &i, &f);
            const int left = i - base, right = left + 1;
            if (right > 31)
                return false;   // beyond the two registers a block reads
            const int half = j / 8, at = (j % 8) * 2;
            k.lo[half][at] = uint8_t(left < 16 ? left : 0x80);
            k.hi[half][at] = uint8_t(left >= 16 ? left - 16 : 0x80);
            k.lo[half][at + 1] = uint8_t(right < 16 ? right : 0x80);
            k.hi[half][at + 1] = uint8_t(right >= 16 ? right - 16 : 0x80);
            k.weight[half][at] = int8_t(64 - f);
            k.weight[half][at + 1] = int8_t(f);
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
    row.assign(size_t(srcW) + 64, 0);   // a block reads 32 bytes from its base
    usable = true;
#endif
    return usable;
}

#if defined(PANE_SHUFFLE_SCALER)
__attribute__((target("ssse3")))
#endif
void PanePictureBuffer::PlaneScaler::scale(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride)
{
#if defined(PANE_SHUFFLE_SCALER)
    const __m128i round = _mm_set1_epi16(32);
    uint8_t *blended = row.data();
    for (int y = 0; y < dh; ++y) {
        const uint8_t *a = src + size_t(rowFrom[size_t(y)]) * size_t(srcStride);
        const uint8_t *b = a + srcStride;
        const int f = rowWeight[size_t(y)];
        // the row between its two source rows; the caller's rows are read only within their width
        int x = 0;
        if (f == 0) {
            std::memcpy(blended, a, size_t(sw));
            x = sw;
        } else if (f == 64) {
            std::memcpy(blended, b, size_t(sw));
            x = sw;
        } else {
            const __m128i w = _mm_set1_epi16(int16_t((f << 8) | (64 - f)));
            for (; x + 16 <= sw; x += 16) {
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
                const __m128i l = _mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), w);
                const __m128i h = _mm_maddubs_epi16(_mm_unpackhi_epi8(va, vb), w);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(blended + x),
                                 _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(l, round), 6),
                                                  _mm_srli_epi16(_mm_add_epi16(h, round), 6)));
            }
        }
        for (; x < sw; ++x)
            blended[x] = uint8_t((a[x] * (64 - f) + b[x] * f + 32) >> 6);
        // each output sample from its two samples of the row, 16 at a time
        uint8_t *out = dst + size_t(y) * size_t(dstStride);
        for (size_t k = 0; k < blocks.size(); ++k) {
            const Block &bk = blocks[k];
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(blended + bk.base));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(blended + bk.base + 16));
            __m128i sums[2];
            for (int half = 0; half < 2; ++half) {
                const __m128i pairs =
                    _mm_or_si128(_mm_shuffle_epi8(r0, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bk.lo[half]))),
                                 _mm_shuffle_epi8(r1, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bk.hi[half]))));
                const __m128i s = _mm_maddubs_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bk.weight[half])));
                sums[half] = _mm_srli_epi16(_mm_add_epi16(s, round), 6);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k * 16), _mm_packus_epi16(sums[0], sums[1]));
        }
    }
#else
    (void)src;
    (void)srcStride;
    (void)dst;
    (void)dstStride;
#endif
}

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

    const AVPixelFormat format = threePlanes ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    // the converter's vector code reads rows in blocks past their last pixel: it reads only
    // our padded planes, never the caller's packed ones
    const bool halved = planes[0] != frame->pData[0];
    if (threePlanes && (cw != tw || ch != th || !halved) && m_planeScalers[0].prepare(cw, ch, tw, th)
        && m_planeScalers[1].prepare((cw + 1) / 2, (ch + 1) / 2, tw / 2, th / 2)) {
        // Two-tap filtering, as the GL pane's linear texture sampling draws a larger picture;
        // libswscale downscales with more taps gathered one sample at a time (most of a large
        // pane's scaling time).
        m_small.ensure(tw, th, false);
        for (int i = 0; i < 3; ++i) {
            m_planeScalers[i > 0].scale(planes[i], strides[i], m_small.plane[i], m_small.stride[i]);
            planes[i] = m_small.plane[i];
            strides[i] = m_small.stride[i];
        }
    } else if (cw != tw || ch != th || !threePlanes || !halved) {
        // Two-tap filtering, as the GL pane's linear texture sampling draws a larger picture.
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
    // the scaler's unscaled YUV to RGB path, far cheaper than converting while scaling
    if (m_converterKey[0] != tw || m_converterKey[1] != th || !m_converter) {
        sws_freeContext(m_converter);
        m_converter = sws_getContext(tw, th, AV_PIX_FMT_YUV420P, tw, th, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                     nullptr);
        if (!m_converter) {
            m_converterKey[0] = m_converterKey[1] = 0;
            return Handed::Failed;
        }
        // full-range BT.601, the conversion of the GL pane's shader
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(m_converter, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        m_converterKey[0] = tw;
        m_converterKey[1] = th;
    }

    fit(m_back, QSize(tw, th));
    if (m_back.image.isNull())
        return Handed::Failed;
    // written through the buffer itself: the image is only a view, and a view a paint
    // still shared would be copied (without padding) by a write through it
    uint8_t *const out[4] = {m_back.first, nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(m_back.image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(m_converter, planes, strides, 0, th, out, outStrides) <= 0)
        return Handed::Failed;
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
    m_front.image = QImage();
    m_front.pixels.clear();
    m_front.first = nullptr;
    m_front.source = QSize();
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
