#pragma once
// Snapshot files of the playback windows: the capture-format word of the path settings
// chooses the file kind (0 JPEG, 1 BMP, 2 the raw decoded bytes, anything else none).
// A file is written whole or reported as failed; an existing file of the name is
// replaced, never left with stale bytes past the new end. Any thread.

#include "frame_buffer.h"

#include <QString>

// ".jpg", ".bmp", ".yuv", or "" for a word outside 0-2.
QString captureFileExtension(int format);
// The format word of a snapshot path's extension (the inverse of the above), -1 for none.
int captureFormatOfPath(const QString &path);
// True only when every byte of the file was written: the raw frame (format 2) or the
// frame as an image (0, 1). False for no frame, an empty frame or another format.
bool writeCaptureFile(const QString &path, int format, const FrameBuffer *frame);
