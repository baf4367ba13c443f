// Picture conversions to RGB24 (BT.601, limited range, as the decoders deliver it).

#include "movira.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

constexpr int kMaxSide = 16384;

// One scaler per thread: the conversions are called from several decoder threads.
struct ThreadScaler {
    SwsContext *ctx = nullptr;
    ~ThreadScaler() { sws_freeContext(ctx); }
};

SwsContext *scaler(int w, int h, AVPixelFormat from)
{
    thread_local ThreadScaler s;
    s.ctx = sws_getCachedContext(s.ctx, w, h, from, w, h, AV_PIX_FMT_RGB24,
                                 SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    return s.ctx;
}

// Odd sizes: the even part is converted, the last column and row repeat their neighbour.
void fillOddEdges(uint8_t *rgb, int w, int h)
{
    const size_t row = size_t(w) * 3;
    if (w & 1)
        for (int y = 0; y < (h & ~1); ++y)
            std::memcpy(rgb + y * row + (w - 1) * 3, rgb + y * row + (w - 2) * 3, 3);
    if (h & 1)
        std::memcpy(rgb + (h - 1) * row, rgb + (h - 2) * row, row);
}

bool sizeOk(int w, int h)
{
    return w >= 2 && h >= 2 && w <= kMaxSide && h <= kMaxSide;
}

} // namespace

extern "C" {

int MVR_YUVToRGB24(int width, int height, const int *lineSizes, const char *source,
                   char *destination, int bits)
{
    if (!lineSizes || !source || !destination || !sizeOk(width, height) || bits != 24)
        return MVR_ERR_BAD_PARAM;
    const int w = width & ~1, h = height & ~1;
    const int ly = lineSizes[0], lu = lineSizes[1], lv = lineSizes[2];
    if (ly < width || lu < w / 2 || lv < w / 2)
        return MVR_ERR_BAD_PARAM;
    const auto *y = reinterpret_cast<const uint8_t *>(source);
    const uint8_t *v = y + size_t(ly) * height;        // packed order: Y, V, U
    const uint8_t *u = v + size_t(lv) * (height / 2);
    SwsContext *ctx = scaler(w, h, AV_PIX_FMT_YUV420P);
    if (!ctx)
        return MVR_ERR_NO_MEMORY;
    const uint8_t *src[4] = {y, u, v, nullptr};
    const int srcStride[4] = {ly, lu, lv, 0};
    uint8_t *dst[4] = {reinterpret_cast<uint8_t *>(destination), nullptr, nullptr, nullptr};
    const int dstStride[4] = {width * 3, 0, 0, 0};
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    fillOddEdges(dst[0], width, height);
    return MVR_OK;
}

int MVR_NV12ToRGB24(int width, int height, const char *source, char *destination)
{
    if (!source || !destination || !sizeOk(width, height))
        return MVR_ERR_BAD_PARAM;
    const int w = width & ~1, h = height & ~1;
    const auto *y = reinterpret_cast<const uint8_t *>(source);
    SwsContext *ctx = scaler(w, h, AV_PIX_FMT_NV12);
    if (!ctx)
        return MVR_ERR_NO_MEMORY;
    const uint8_t *src[4] = {y, y + size_t(width) * height, nullptr, nullptr};
    const int srcStride[4] = {width, width, 0, 0};
    uint8_t *dst[4] = {reinterpret_cast<uint8_t *>(destination), nullptr, nullptr, nullptr};
    const int dstStride[4] = {width * 3, 0, 0, 0};
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    fillOddEdges(dst[0], width, height);
    return MVR_OK;
}

} // extern "C"
