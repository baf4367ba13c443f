#include "pattern_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 5x7 glyphs, one byte per row, bit 4 = leftmost column.
struct Glyph {
    char c;
    uint8_t rows[7];
};

const Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const uint8_t *glyph(char c)
{
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    for (const Glyph &g : kFont)
        if (g.c == c)
            return g.rows;
    static const uint8_t unknown[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
    return unknown;
}

constexpr uint8_t kWhite = 235;
constexpr uint8_t kBlack = 16;

} // namespace

PatternEncoder::PatternEncoder() = default;

PatternEncoder::~PatternEncoder()
{
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

int PatternEncoder::blockSize(int width)
{
    return std::max(4, width / 48);
}

bool PatternEncoder::open(const Options &o, QString *error)
{
    m_options = o;
    m_options.width &= ~1;
    m_options.height &= ~1;
    const char *encoder = m_options.h265 ? "libx265" : "libx264";
    const AVCodec *codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) {
        *error = QString("%1 is not available").arg(encoder);
        return false;
    }
    m_ctx = avcodec_alloc_context3(codec);
    m_ctx->width = m_options.width;
    m_ctx->height = m_options.height;
    m_ctx->time_base = AVRational{1, std::max(1, m_options.fps)};
    m_ctx->framerate = AVRational{std::max(1, m_options.fps), 1};
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    m_ctx->gop_size = std::max(1, m_options.fps) * std::max(1, m_options.keyFrameSeconds);
    m_ctx->max_b_frames = 0;
    m_ctx->bit_rate = m_options.bitRate;
    m_ctx->thread_count = std::max(1, m_options.threads);
    av_opt_set(m_ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(m_ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(m_ctx->priv_data, "forced-idr", "1", 0);
    if (m_options.h265) {
        // parameter sets in the stream before every key frame, as with libx264
        const QByteArray params = QString("log-level=none:scenecut=0:repeat-headers=1:pools=%1:"
                                          "frame-threads=1").arg(m_ctx->thread_count).toLatin1();
        av_opt_set(m_ctx->priv_data, "x265-params", params.constData(), 0);
    } else {
        av_opt_set(m_ctx->priv_data, "x264-params", "log=-1:scenecut=0", 0);
    }
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
        *error = m_options.h265 ? "the H.265 encoder cannot be opened"
                                : "the H.264 encoder cannot be opened";
        avcodec_free_context(&m_ctx);
        return false;
    }
    m_frame = av_frame_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = m_options.width;
    m_frame->height = m_options.height;
    av_frame_get_buffer(m_frame, 32);
    m_packet = av_packet_alloc();
    m_gradient.resize(m_options.width * 2);
    for (int x = 0; x < m_gradient.size(); ++x)
        m_gradient[x] = char(40 + (x * 160 / std::max(1, m_options.width)) % 160);
    paintChroma(Framing());
    return true;
}

double PatternEncoder::zoomScale(int zoom)
{
    return std::pow(1.25, std::clamp(zoom, -3, 8));
}

QRect PatternEncoder::markerRect(int width, int height, const Framing &f)
{
    const double s = zoomScale(f.zoom), unit = stepPixels(width), half = height / 6.0;
    const double cx = width / 2.0, cy = height / 2.0;
    const double left = cx + (-half - f.pan * unit) * s, right = cx + (half - f.pan * unit) * s;
    const double top = cy + (-half + f.tilt * unit) * s, bottom = cy + (half + f.tilt * unit) * s;
    return QRect(QPoint(int(std::lround(left)), int(std::lround(top))),
                 QPoint(int(std::lround(right)) - 1, int(std::lround(bottom)) - 1));
}

int PatternEncoder::textBottom(int width)
{
    const int scale = std::max(1, width / 320);
    return 3 * blockSize(width) + 18 * scale + 2;
}

QRect PatternEncoder::findMarker(const uint8_t *luma, int stride, int width, int height)
{
    // the ramp stays below 200; the marker is white, and a run of a few pixels rules out
    // a stray bright pixel of the coding
    QRect found;
    for (int y = textBottom(width); y < height; ++y) {
        const uint8_t *line = luma + y * stride;
        int first = -1, last = -1, run = 0;
        for (int x = 0; x < width; ++x) {
            run = line[x] > 215 ? run + 1 : 0;
            if (run >= 3) {
                if (first < 0)
                    first = x - 2;
                last = x;
            }
        }
        if (first >= 0)
            found |= QRect(QPoint(first, y), QPoint(last, y));
    }
    return found;
}

void PatternEncoder::paintChroma(const Framing &f)
{
    // the quadrants meet at the scene's centre: blue-ish left of it, red-ish below it
    const double s = zoomScale(f.zoom), unit = stepPixels(m_options.width);
    const double splitX = m_options.width / 2.0 - f.pan * unit * s;
    const double splitY = m_options.height / 2.0 + f.tilt * unit * s;
    for (int y = 0; y < m_options.height / 2; ++y) {
        uint8_t *u = m_frame->data[1] + y * m_frame->linesize[1];
        uint8_t *v = m_frame->data[2] + y * m_frame->linesize[2];
        const uint8_t vy = uint8_t(2 * y + 1 < splitY ? 110 : 150);
        for (int x = 0; x < m_options.width / 2; ++x) {
            u[x] = uint8_t(2 * x + 1 < splitX ? 90 : 160);
            v[x] = vy;
        }
    }
    m_chromaFraming = f;
}

void PatternEncoder::drawText(int x0, int y0, int scale, const QByteArray &text)
{
    uint8_t *luma = m_frame->data[0];
    const int stride = m_frame->linesize[0];
    for (int i = 0; i < text.size(); ++i) {
        const uint8_t *rows = glyph(text[i]);
        const int gx = x0 + i * 6 * scale;
        if (gx + 6 * scale > m_options.width)
            break;
        for (int r = -1; r < 8; ++r)
            for (int sy = 0; sy < scale; ++sy) {
                const int y = y0 + r * scale + sy;
                if (y < 0 || y >= m_options.height)
                    continue;
                uint8_t *line = luma + y * stride + gx;
                for (int c = 0; c < 6; ++c) {
                    const bool on = r >= 0 && r < 7 && c < 5 && (rows[r] >> (4 - c)) & 1;
                    memset(line + c * scale, on ? kWhite : kBlack, size_t(scale));
                }
            }
    }
}

void PatternEncoder::paint(qint64 timeMs)
{
    uint8_t *luma = m_frame->data[0];
    const int stride = m_frame->linesize[0];
    const int w = m_options.width, h = m_options.height;
    const Framing f = m_options.framing ? m_options.framing(timeMs) : Framing();
    if (f != m_chromaFraming)
        paintChroma(f);
    const auto wrap = [w](qint64 v) { const qint64 m = v % w; return int(m < 0 ? m + w : m); };
    const double unit = stepPixels(w);
    // the ramp moves by 4 pixels a frame; the camera looks at (lookX, lookY) of the scene
    const int shift = int((m_count * 4) % w);
    const double lookX = w / 2.0 + f.pan * unit, lookY = h / 2.0 - f.tilt * unit;
    if (zoomScale(f.zoom) == 1.0) {
        // rows of the ramp as they are, only shifted: a copy per row
        const qint64 dx = std::lround(lookX - w / 2.0), dy = std::lround(lookY - h / 2.0);
        for (int y = 0; y < h; ++y)
            memcpy(luma + y * stride, m_gradient.constData() + wrap(shift + dx + dy + y), size_t(w));
    } else {
        const double s = zoomScale(f.zoom);
        m_columns.resize(size_t(w));
        for (int x = 0; x < w; ++x)
            m_columns[size_t(x)] = wrap(qint64(std::floor(lookX + (x - w / 2.0) / s)));
        const char *ramp = m_gradient.constData();
        for (int y = 0; y < h; ++y) {
            const int base = wrap(shift + qint64(std::floor(lookY + (y - h / 2.0) / s)));
            uint8_t *line = luma + y * stride;
            for (int x = 0; x < w; ++x)
                line[x] = uint8_t(ramp[base + m_columns[size_t(x)]]);
        }
    }
    const QRect marker = markerRect(w, h, f) & QRect(0, 0, w, h);
    for (int y = marker.top(); y <= marker.bottom(); ++y)
        memset(luma + y * stride + marker.left(), kWhite, size_t(marker.width()));
    // time code: 32 blocks, most significant bit first
    const int b = blockSize(w);
    const quint32 seconds = quint32(timeMs / 1000);
    for (int bit = 0; bit < 32; ++bit) {
        const uint8_t value = (seconds >> (31 - bit)) & 1 ? kWhite : kBlack;
        for (int y = b; y < 2 * b && y < h; ++y)
            memset(luma + y * stride + b + bit * b, value, size_t(b));
    }
    const int scale = std::max(1, w / 320);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(timeMs);
    drawText(b, 3 * b, scale, m_options.name.toUtf8());
    drawText(b, 3 * b + 10 * scale, scale, t.toString("yyyy-MM-dd HH:mm:ss").toLatin1());
}

bool PatternEncoder::readTimeCode(const uint8_t *luma, int stride, int width, int height, quint32 *seconds)
{
    const int b = blockSize(width);
    if (34 * b > width || 2 * b > height)
        return false;
    quint32 v = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const uint8_t y = luma[(b + b / 2) * stride + b + bit * b + b / 2];
        if (y > 60 && y < 190)
            return false;   // neither black nor white: not a time code
        v = (v << 1) | (y >= 190 ? 1 : 0);
    }
    *seconds = v;
    return true;
}

bool PatternEncoder::encode(qint64 timeMs, bool forceKey, QByteArray *out, bool *isKey)
{
    if (!m_ctx || av_frame_make_writable(m_frame) < 0)
        return false;
    paint(timeMs);
    m_frame->pts = m_count++;
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return false;
    out->clear();
    *isKey = false;
    while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
        out->append(reinterpret_cast<const char *>(m_packet->data), m_packet->size);
        *isKey = *isKey || (m_packet->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(m_packet);
    }
    if (*isKey) {
        // parameter sets: everything before the first slice NAL unit
        const QByteArray &d = *out;
        for (int i = 0; i + 4 < d.size(); ++i) {
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
                const bool slice = m_options.h265 ? ((d[i + 3] >> 1) & 0x3F) < 32
                                                  : ((d[i + 3] & 0x1F) == 5 || (d[i + 3] & 0x1F) == 1);
                if (slice) {
                    int end = i;
                    if (end > 0 && d[end - 1] == 0)
                        --end;
                    m_parameterSets = d.left(std::min(end, 256));
                    break;
                }
            }
        }
    }
    return !out->isEmpty();
}

uint8_t PatternEncoder::linearToUlaw(int16_t sample)
{
    const int bias = 0x84, clip = 32635;
    int s = sample;
    const int sign = (s >> 8) & 0x80;
    if (sign)
        s = -s;
    if (s > clip)
        s = clip;
    s += bias;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | (exponent << 4) | mantissa));
}

QByteArray PatternEncoder::tone(int bytes, double *phase)
{
    QByteArray out(bytes, 0);
    const double step = 2 * M_PI * 400.0 / 8000.0;
    for (int i = 0; i < bytes; ++i) {
        out[i] = char(linearToUlaw(int16_t(8000 * std::sin(*phase))));
        *phase += step;
    }
    *phase = std::fmod(*phase, 2 * M_PI);
    return out;
}
