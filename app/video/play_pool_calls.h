#pragma once
// The playback library calls the decoder port pool and its pacers make, and the clock
// they read. Tests put wrappers in their place to count calls and inject results while
// the real library decodes.

#include <cstdint>

struct FRAME_INFO;

struct PlayPoolCalls {
    int (*getPort)();
    int (*openStream)(int port, const void *header, int headerSize, int kind, int queueDepth);
    int (*resetBuffer)(int port);
    int (*play)(int port, void *window);
    int (*stop)(int port);
    int (*freePort)(int port);
    int (*inputVideoData)(int port, const char *data, int length, int frameType, int timeStamp);
    int (*setDecCallBack)(int port, int (*cb)(int, FRAME_INFO *, void *), void *user);
    int (*setEventCallBack)(int port, int (*cb)(int, int, int64_t, int, void *), void *user);
    // Monotonic milliseconds: arrivals, feeds and failure accounting never follow the
    // wall clock, so setting the system time neither stalls nor floods the pacing.
    int64_t (*nowMs)();
};
PlayPoolCalls &playPoolCalls();
// The decoder's 32-bit time stamp of a millisecond time: its low 32 bits. Device frame
// times are milliseconds since 1970, which a plain conversion to int overflows (undefined,
// and in practice one value for every frame).
inline int decoderStamp(double ms)
{
    return int(int32_t(uint32_t(uint64_t(int64_t(ms)))));
}
// The real calls, for wrappers that forward to them.
const PlayPoolCalls &defaultPlayPoolCalls();
