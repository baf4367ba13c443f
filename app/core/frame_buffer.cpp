#include "frame_buffer.h"

#include "memory_manager.h"
#include "movira.h"

#include <algorithm>
#include <climits>
#include <cstring>

FrameBuffer::FrameBuffer()
    : format(-1), width(-1), height(-1), lineSizes{0, 0, 0, 0}, dataSize(0), data(nullptr),
      capacity(0)
{
}

FrameBuffer::~FrameBuffer()
{
    MemoryManager::free(data);
    data = nullptr;
    capacity = 0;
}

namespace {

// Copies rows rows of rowBytes bytes, each source row step bytes after the previous.
int copyRows(uint8_t *dst, const uint8_t *src, int rowBytes, int rows, int step)
{
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + size_t(r) * rowBytes, src + size_t(r) * step, size_t(rowBytes));
    return rowBytes * rows;
}

inline uint8_t clampByte(int v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline uint8_t clampRound(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return uint8_t(v + 0.5f);
}

inline void convertPixel(int y, int u, int v, bool fixedPoint, uint8_t *out)
{
    if (fixedPoint) {
        out[0] = clampByte(y + (((v - 128) * 1436) >> 10));
        out[1] = clampByte(y - (((u - 128) * 352 + (v - 128) * 731) >> 10));
        out[2] = clampByte(y + (((u - 128) * 1815) >> 10));
    } else {
        out[0] = clampRound(float(y) + 1.402f * float(v - 128));
        out[1] = clampRound(float(y) - 0.3441f * float(u - 128) - 0.7141f * float(v - 128));
        out[2] = clampRound(float(y) + 1.772f * float(u - 128));
    }
}

} // namespace

void copyDecodedFrame(FrameBuffer *buffer, const FRAME_INFO *frame, int format)
{
    if (!buffer || !frame)
        return;
    buffer->format = format;
    buffer->dataSize = 0;
    buffer->width = frame->nWidth;
    buffer->height = frame->nHeight;
    std::copy(frame->nLinesize, frame->nLinesize + 4, buffer->lineSizes);

    const int w = frame->nWidth, h = frame->nHeight;
    const int64_t lumaSize = int64_t(h) * frame->nLinesize[0];
    const int64_t uSize = int64_t(h) * frame->nLinesize[1] / 2;
    const int64_t vSize = int64_t(h) * frame->nLinesize[2] / 2;
    const int64_t total = lumaSize + uSize + vSize;
    // Negative or absurd line sizes would turn into a huge clear or copy.
    if (w <= 0 || h <= 0 || lumaSize < 0 || uSize < 0 || vSize < 0 || total <= 0 || total > INT_MAX)
        return;

    if (buffer->capacity < total) {
        buffer->capacity = 0;
        MemoryManager::free(buffer->data);
        buffer->data = static_cast<uint8_t *>(MemoryManager::malloc(int(total)));
        if (buffer->data)
            buffer->capacity = int(total);
    }
    if (!buffer->data)
        return;

    const int l0 = frame->nLinesize[0], l1 = frame->nLinesize[1], l2 = frame->nLinesize[2];
    const uint8_t *y = frame->pData[0], *u = frame->pData[1], *v = frame->pData[2];
    const bool planar = format == 1;
    // Rows shorter than the picture, or chroma rows shorter than the packed rows (they
    // would read past the planes and write past the buffer): left zeroed. A copy that
    // goes ahead overwrites the buffer, so only what it leaves is cleared (clearing the
    // whole buffer first cost as much as the copy on every live picture).
    if (w > l0 || !y || !u || (planar && !v) || (planar ? (l1 < w / 2 || l2 < w / 2) : l1 < w)) {
        std::memset(buffer->data, 0, size_t(total));
        return;
    }

    uint8_t *out = buffer->data;
    const bool packedChroma = planar ? (l1 == w / 2 && l2 == w / 2) : l1 == w;
    if (l0 == w && packedChroma) {
        // Rows without padding: whole planes at once.
        std::memcpy(out, y, size_t(lumaSize));
        int64_t filled = lumaSize;
        if (planar) {
            std::memcpy(out + filled, v, size_t(vSize));
            filled += vSize;
            std::memcpy(out + filled, u, size_t(uSize));
            filled += uSize;
        } else {
            std::memcpy(out + filled, u, size_t(uSize));
            filled += uSize;
        }
        buffer->dataSize = int(filled);
        std::memset(out + filled, 0, size_t(total - filled));
        return;
    }
    // Padded rows (also when only the chroma rows are padded: copying those planes whole
    // would shift the U plane away from where the packed layout expects it).
    int filled = copyRows(out, y, w, h, l0);
    if (planar) {
        filled += copyRows(out + filled, v, w / 2, h / 2, l2);
        filled += copyRows(out + filled, u, w / 2, h / 2, l1);
    } else {
        filled += copyRows(out + filled, u, w, h / 2, l1);
    }
    buffer->dataSize = filled;
    std::memset(out + filled, 0, size_t(total - filled));
}

QImage frameBufferToImage(const FrameBuffer *buffer, uint8_t **rgbBuffer, bool fixedPoint)
{
    if (!rgbBuffer)
        return QImage();
    if (*rgbBuffer) {
        MemoryManager::free(*rgbBuffer);
        *rgbBuffer = nullptr;
    }
    if (!buffer || !buffer->data || buffer->width <= 0 || buffer->height <= 0
        || (buffer->format != 0 && buffer->format != 1))
        return QImage();
    const int w = buffer->width, h = buffer->height;
    const int64_t rgbSize = int64_t(w) * h * 3;
    if (rgbSize > INT_MAX)
        return QImage();
    *rgbBuffer = static_cast<uint8_t *>(MemoryManager::malloc(int(rgbSize)));
    if (!*rgbBuffer)
        return QImage();

    const uint8_t *data = buffer->data;
    const size_t luma = size_t(w) * h;
    const bool planar = buffer->format == 1;
    const size_t vBase = luma, uBase = luma * 5 / 4, cBase = luma;
    // The furthest byte the conversion reads. A buffer sized from line sizes shorter than
    // the picture holds less than that: the missing bytes count as 0.
    const size_t lastRow = size_t(h - 1) / 2;
    const size_t needed = planar ? uBase + size_t(w / 2) * lastRow + size_t(w - 1) / 2 + 1
                                 : cBase + size_t(w) * lastRow + (size_t(w - 1) & ~size_t(1)) + 2;
    const size_t available = size_t(std::max(buffer->capacity, 0));
    auto at = [&](size_t i) -> int { return i < available ? data[i] : 0; };
    const bool inside = needed <= available;

    uint8_t *out = *rgbBuffer;
    for (int k = 0; k < h; ++k) {
        for (int l = 0; l < w; ++l, out += 3) {
            const size_t yi = size_t(k) * w + l;
            size_t ui, vi;
            if (planar) {
                const size_t ci = size_t(w / 2) * (k / 2) + l / 2;
                ui = uBase + ci;
                vi = vBase + ci;
            } else {
                ui = cBase + size_t(w) * (k / 2) + (l & ~1);
                vi = ui + 1;
            }
            if (inside)
                convertPixel(data[yi], data[ui], data[vi], fixedPoint, out);
            else
                convertPixel(at(yi), at(ui), at(vi), fixedPoint, out);
        }
    }
    return QImage(*rgbBuffer, w, h, w * 3, QImage::Format_RGB888);
}
