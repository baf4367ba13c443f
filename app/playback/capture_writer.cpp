#include "capture_writer.h"

#include "frame_buffer.h"
#include "memory_manager.h"

#include <QSaveFile>

QString captureExtension(int format)
{
    switch (format) {
    case CaptureJpg: return QStringLiteral(".jpg");
    case CaptureBmp: return QStringLiteral(".bmp");
    case CaptureYuv: return QStringLiteral(".yuv");
    default: return QString();
    }
}

QImage captureFrameImage(const FrameBuffer *frame)
{
    uint8_t *pixels = nullptr;
    // the converted image does not own its pixels: keep a copy that does
    const QImage image = frameBufferToImage(frame, &pixels, false).copy();
    MemoryManager::free(pixels);
    return image;
}

bool writeCaptureFile(const QString &path, int format, const FrameBuffer *frame, const QImage &image)
{
    if (path.isEmpty() || (format != CaptureJpg && format != CaptureBmp && format != CaptureYuv))
        return false;
    // QSaveFile: the old file is replaced only by a whole new one
    QSaveFile file(path);
    if (format == CaptureYuv) {
        if (!frame || !frame->data || frame->dataSize <= 0 || frame->dataSize > frame->capacity)
            return false;
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const char *p = reinterpret_cast<const char *>(frame->data);
        qint64 left = frame->dataSize;
        while (left > 0) {
            const qint64 n = file.write(p, left);
            if (n <= 0) {
                file.cancelWriting();
                return false;
            }
            p += n;
            left -= n;
        }
        return file.commit();
    }
    const QImage picture = image.isNull() ? captureFrameImage(frame) : image;
    if (picture.isNull() || !file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, format == CaptureJpg ? "JPG" : "BMP")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
