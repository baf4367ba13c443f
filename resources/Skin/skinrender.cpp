// Renders one skin source (SVG) to the image the program loads at run time.
//   skinrender <in.svg> <out.png>   one picture at the SVG's own size (.ico likewise)
//   skinrender <in.svg> <out.gif>   a looping animation: the picture turned a twelfth
//                                   of a circle per frame (busy indicators)
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>

#include <cstdio>
#include <vector>

namespace {

QImage renderFrame(QSvgRenderer &svg, QSize size, qreal angle)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (angle != 0) {
        p.translate(size.width() / 2.0, size.height() / 2.0);
        p.rotate(angle);
        p.translate(-size.width() / 2.0, -size.height() / 2.0);
    }
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// GIF writer: a fixed 6x6x6 colour cube plus one transparent entry, pixels written as
// LZW literals with a clear code often enough that codes stay 9 bits wide. Skin
// animations are tiny, so size does not matter and no dictionary is needed.
class GifWriter {
public:
    explicit GifWriter(QSize size) : m_size(size) {}

    void addFrame(const QImage &img) { m_frames.push_back(img); }

    QByteArray encode(int delayCs) const
    {
        QByteArray out("GIF89a");
        put16(out, m_size.width());
        put16(out, m_size.height());
        out.append(char(0xF7));     // global colour table, 256 entries
        out.append(char(0));        // background index
        out.append(char(0));        // aspect
        for (int i = 0; i < 256; ++i) {
            int r = 0, g = 0, b = 0;
            if (i < 216) { r = (i / 36) * 51; g = ((i / 6) % 6) * 51; b = (i % 6) * 51; }
            out.append(char(r)); out.append(char(g)); out.append(char(b));
        }
        // loop forever
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
        for (const QImage &img : m_frames) {
            out.append("\x21\xF9\x04", 3);
            out.append(char(0x09));            // dispose to background, transparency on
            put16(out, delayCs);
            out.append(char(kTransparent));
            out.append(char(0));
            out.append(char(0x2C));
            put16(out, 0); put16(out, 0);
            put16(out, m_size.width()); put16(out, m_size.height());
            out.append(char(0));
            out.append(char(8));               // minimum code size
            appendBlocks(out, lzwLiterals(indexes(img)));
        }
        out.append(char(0x3B));
        return out;
    }

private:
    static constexpr int kTransparent = 255;

    static void put16(QByteArray &b, int v) { b.append(char(v & 0xFF)); b.append(char((v >> 8) & 0xFF)); }

    std::vector<quint8> indexes(const QImage &img) const
    {
        std::vector<quint8> idx;
        idx.reserve(size_t(m_size.width()) * m_size.height());
        for (int y = 0; y < m_size.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < m_size.width(); ++x) {
                const QRgb c = line[x];
                if (qAlpha(c) < 128) { idx.push_back(kTransparent); continue; }
                auto q = [](int v) { return (v + 25) / 51; };
                idx.push_back(quint8(q(qRed(c)) * 36 + q(qGreen(c)) * 6 + q(qBlue(c))));
            }
        }
        return idx;
    }

    static QByteArray lzwLiterals(const std::vector<quint8> &idx)
    {
        QByteArray bytes;
        quint32 acc = 0;
        int bits = 0;
        auto putCode = [&](int code) {
            acc |= quint32(code) << bits;
            bits += 9;
            while (bits >= 8) { bytes.append(char(acc & 0xFF)); acc >>= 8; bits -= 8; }
        };
        const int clear = 256, eoi = 257;
        int sinceClear = 0;
        putCode(clear);
        for (quint8 v : idx) {
            if (sinceClear == 250) { putCode(clear); sinceClear = 0; }
            putCode(v);
            ++sinceClear;
        }
        putCode(eoi);
        if (bits > 0) bytes.append(char(acc & 0xFF));
        return bytes;
    }

    static void appendBlocks(QByteArray &out, const QByteArray &data)
    {
        for (int i = 0; i < data.size(); i += 255) {
            const int n = qMin(255, data.size() - i);
            out.append(char(n));
            out.append(data.constData() + i, n);
        }
        out.append(char(0));
    }

    QSize m_size;
    std::vector<QImage> m_frames;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: skinrender <in.svg> <out.png|out.gif>\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer svg(in);
    if (!svg.isValid()) {
        std::fprintf(stderr, "skinrender: %s is not a valid SVG\n", argv[1]);
        return 1;
    }
    const QSize size = svg.defaultSize();
    if (size.isEmpty()) {
        std::fprintf(stderr, "skinrender: %s has no size\n", argv[1]);
        return 1;
    }
    QDir().mkpath(QFileInfo(out).absolutePath());

    if (out.endsWith(".gif", Qt::CaseInsensitive)) {
        GifWriter gif(size);
        for (int i = 0; i < 12; ++i)
            gif.addFrame(renderFrame(svg, size, i * 30.0));
        QFile f(out);
        const QByteArray bytes = gif.encode(8);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "skinrender: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const char *format = out.endsWith(".ico", Qt::CaseInsensitive) ? "ICO" : "PNG";
    if (!renderFrame(svg, size, 0).save(out, format)) {
        std::fprintf(stderr, "skinrender: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
