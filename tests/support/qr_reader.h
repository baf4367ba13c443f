#pragma once
// Reads QR codes back with zbarimg, a decoder no one here wrote.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace vantora::test {

// The image with a white quiet zone around it (the code view draws none); when threshold
// is set, every pixel that is not nearly white becomes black, so a faded code reads too.
inline QImage framedCode(const QImage &code, int margin, bool threshold)
{
    QImage out(code.width() + 2 * margin, code.height() + 2 * margin, QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        QPainter p(&out);
        p.drawImage(margin, margin, code);
    }
    if (threshold)
        for (int y = 0; y < out.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                line[x] = qGray(line[x]) < 250 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    return out;
}

// The bytes of the first code zbarimg finds, empty when it finds none.
inline QByteArray readQrCode(const QImage &image)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("code.png");
    if (!image.save(file))
        return QByteArray();
    QProcess zbar;
    zbar.start("zbarimg", {"--raw", "-q", "-Sbinary", "-Sqrcode.enable", file});
    if (!zbar.waitForFinished(10000))
        return QByteArray();
    QByteArray out = zbar.readAllStandardOutput();
    // --raw ends the text with a newline of its own
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

} // namespace vantora::test
