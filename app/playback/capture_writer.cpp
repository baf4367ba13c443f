#include "capture_writer.h"

#include "memory_manager.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

QString captureFileExtension(int format)
{
    switch (format) {
    case 0: return QStringLiteral(".jpg");
    case 1: return QStringLiteral(".bmp");
    case 2: return QStringLiteral(".yuv");
    default: return QString();
    }
}

int captureFormatOfPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    for (int format = 0; format <= 2; ++format)
        if (QLatin1Char('.') + suffix == captureFileExtension(format))
            return format;
    return -1;
}

bool writeCaptureFile(const QString &path, int format, const FrameBuffer *frame)
{
    if (!frame || !frame->data || frame->dataSize <= 0 || format < 0 || format > 2)
        return false;
    QByteArray bytes;
    if (format == 2) {
        bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(frame->data), frame->dataSize);
    } else {
        uint8_t *rgb = nullptr;
        const QImage image = frameBufferToImage(frame, &rgb, false);
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        const bool encoded = !image.isNull() && image.save(&out, format == 0 ? "JPG" : "BMP");
        MemoryManager::free(rgb);
        if (!encoded)
            return false;
    }
    // written beside the target and renamed over it only once complete
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
