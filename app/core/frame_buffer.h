#pragma once
// One packed copy of a decoded 4:2:0 picture, for snapshots, captures and the
// frame-image render mode. Filled on decoder threads from the decode callback's frame
// record, turned into an RGB image on any thread; its pixels come from the utility
// library's memory manager.

#include <QImage>

#include <cstdint>
#include <memory>

struct FRAME_INFO;

class FrameBuffer {
public:
    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer &) = delete;
    FrameBuffer &operator=(const FrameBuffer &) = delete;

    int32_t format;          // -1 empty; 0 two planes (Y, then UV interleaved); 1 three planes (Y, V, U)
    int32_t width;           // -1 when empty
    int32_t height;          // -1 when empty
    int32_t lineSizes[4];    // the decoder's line sizes, copied unchanged
    int32_t dataSize;        // bytes filled by the last copy
    uint8_t *data;           // packed pixel rows
    int32_t capacity;        // allocated size of data
};

using FrameBufferPtr = std::shared_ptr<FrameBuffer>;

// Copies one decoded picture into the buffer (format as above), packing its rows. The
// buffer only grows. A frame whose rows are shorter than its width leaves the buffer
// zeroed with dataSize 0.
void copyDecodedFrame(FrameBuffer *buffer, const FRAME_INFO *frame, int format);

// Converts the buffer to a 24-bit RGB image over *rgbBuffer (full-range BT.601). The
// previous *rgbBuffer is returned to the memory manager first; the image does not own
// its pixels, which stay valid until the next call with the same rgbBuffer or until
// the caller frees them with MemoryManager::free.
QImage frameBufferToImage(const FrameBuffer *buffer, uint8_t **rgbBuffer, bool fixedPoint);
