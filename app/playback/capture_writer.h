#pragma once
// Snapshot files of the playback windows: the capture format of the path settings
// decides the file type, never the path.

#include <QImage>
#include <QString>

class FrameBuffer;

// Capture formats of the path settings.
enum CaptureFormat { CaptureJpg = 0, CaptureBmp = 1, CaptureYuv = 2 };

// ".jpg", ".bmp" or ".yuv" for formats 0-2; "" for any other value.
QString captureExtension(int format);

// A deep copy of the frame as an RGB image; null for an empty frame.
QImage captureFrameImage(const FrameBuffer *frame);

// Writes one snapshot to path, replacing any file there. Format 2 writes the frame's raw
// bytes (dataSize of them); 0 and 1 save image (the frame converted when image is null)
// as JPEG or BMP. True only when every byte reached the file or the image was saved; on
// failure no partial file is left. Any other format writes nothing and fails.
bool writeCaptureFile(const QString &path, int format, const FrameBuffer *frame, const QImage &image = QImage());
