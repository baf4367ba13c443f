#pragma once
// Collects what a play port delivers, for the port tests.

#include "movira.h"
#include "movira_internal.h"

#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

struct PortProbe {
    std::mutex mutex;
    std::atomic<int> video{0};
    std::atomic<int> audio{0};
    std::atomic<int> events9{0};
    std::atomic<int> otherEvents{0};
    std::atomic<bool> cleared{false};
    std::atomic<int> callsAfterClear{0};
    int width = 0, height = 0;
    bool layoutOk = true;
    // The last picture's planes stay valid and unchanged until the next one comes (a paused
    // viewer redraws from them): checked against their sum at each following picture.
    const uint8_t *lastPlanes[3] = {};
    size_t lastBytes[3] = {};
    uint64_t lastSum = 0;
    int lastChanged = 0;
    static uint64_t sumOf(const uint8_t *const planes[3], const size_t bytes[3])
    {
        uint64_t s = 0;
        for (int i = 0; i < 3; ++i)
            for (size_t j = 0; j < bytes[i]; ++j)
                s = s * 31 + planes[i][j];
        return s;
    }
    std::vector<int> stamps;
    std::vector<uint8_t> firstRgb;   // the first picture in RGB24
    std::vector<int16_t> pcm;

    static int onFrame(int port, FRAME_INFO *f, void *user)
    {
        auto *p = static_cast<PortProbe *>(user);
        if (p->cleared)
            ++p->callsAfterClear;
        std::lock_guard<std::mutex> lock(p->mutex);
        if (f->nType == MVR_FRAME_AUDIO) {
            const auto *s = reinterpret_cast<const int16_t *>(f->pData[0]);
            p->pcm.insert(p->pcm.end(), s, s + f->nAudioSize / 2);
            ++p->audio;
            return 0;
        }
        (void)port;
        p->width = f->nWidth;
        p->height = f->nHeight;
        p->stamps.push_back(f->nStamp);
        // Planar 4:2:0 with packed rows, whether the decoder's picture came by reference or
        // was copied.
        const int cw = (f->nWidth + 1) / 2, ch = (f->nHeight + 1) / 2;
        if (f->nType != MVR_FRAME_VIDEO || f->nLinesize[0] != f->nWidth || f->nLinesize[1] != cw
            || f->nLinesize[2] != cw || f->nFrameRate <= 0 || !f->pData[0] || !f->pData[1] || !f->pData[2])
            p->layoutOk = false;
        if (p->lastPlanes[0] && sumOf(p->lastPlanes, p->lastBytes) != p->lastSum)
            ++p->lastChanged;
        if (p->layoutOk) {
            const uint8_t *planes[3] = {f->pData[0], f->pData[1], f->pData[2]};
            const size_t bytes[3] = {size_t(f->nWidth) * f->nHeight, size_t(cw) * ch, size_t(cw) * ch};
            std::copy(planes, planes + 3, p->lastPlanes);
            std::copy(bytes, bytes + 3, p->lastBytes);
            p->lastSum = sumOf(planes, bytes);
        }
        if (p->firstRgb.empty() && p->layoutOk) {
            const int w = f->nWidth, h = f->nHeight;
            std::vector<char> packed;   // Y, then V, then U
            packed.insert(packed.end(), f->pData[0], f->pData[0] + size_t(f->nLinesize[0]) * h);
            packed.insert(packed.end(), f->pData[2], f->pData[2] + size_t(f->nLinesize[2]) * (h / 2));
            packed.insert(packed.end(), f->pData[1], f->pData[1] + size_t(f->nLinesize[1]) * (h / 2));
            p->firstRgb.resize(size_t(w) * h * 3);
            int lines[4] = {f->nLinesize[0], f->nLinesize[1], f->nLinesize[2], 0};
            MVR_YUVToRGB24(w, h, lines, packed.data(), reinterpret_cast<char *>(p->firstRgb.data()));
        }
        ++p->video;
        return 0;
    }

    static int onEvent(int, int event, int64_t, int, void *user)
    {
        auto *p = static_cast<PortProbe *>(user);
        if (event == EVENT_PLAYER_VIDEO_DECODE_THREAD_ABNORMAL)
            ++p->events9;
        else
            ++p->otherEvents;
        return 0;
    }
};

// Clears the callbacks and frees a port when a test leaves early.
struct PortGuard {
    int port;
    ~PortGuard()
    {
        MVR_SetDecCallBack(port, nullptr, nullptr);
        MVR_SetEventCallBack(port, nullptr, nullptr);
        MVR_FreePort(port);
    }
};

// Feeds one frame, retrying while the decoder queue is full.
inline int feedVideo(int port, const std::vector<uint8_t> &frame, int stamp, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const int rc = MVR_InputVideoData(port, reinterpret_cast<const char *>(frame.data()),
                                          int(frame.size()), 1, stamp);
        if (rc != MVR_ERR_QUEUE_FULL || t.elapsed() > timeoutMs)
            return rc;
        QThread::usleep(500);
    }
}

inline int feedAudio(int port, const std::vector<uint8_t> &data, int64_t stamp)
{
    for (int i = 0; i < 20000; ++i) {
        const int rc = MVR_InputAudioData(port, reinterpret_cast<const char *>(data.data()),
                                          int(data.size()), stamp);
        if (rc != MVR_ERR_QUEUE_FULL)
            return rc;
        QThread::usleep(500);
    }
    return MVR_ERR_QUEUE_FULL;
}

inline VideoMediaHeader videoHeader(const char *codec, int w, int h, int fps,
                                    const std::vector<uint8_t> &config = {})
{
    VideoMediaHeader v;
    std::memset(&v, 0, sizeof v);
    std::strncpy(v.codecName, codec, sizeof v.codecName);
    v.width = w;
    v.height = h;
    v.frameRate = fps;
    v.frameRateX4 = fps * 4;
    v.configSize = int(std::min<size_t>(config.size(), 256));
    if (v.configSize > 0)
        std::memcpy(v.config, config.data(), size_t(v.configSize));
    return v;
}

inline AudioMediaHeader audioHeader(const char *codec, int rate, int channels)
{
    AudioMediaHeader a;
    std::memset(&a, 0, sizeof a);
    std::strncpy(a.codecName, codec, sizeof a.codecName);
    a.sampleRate = rate;
    a.bitsPerSample = 16;
    a.channels = channels;
    return a;
}

// Waits until a port has delivered `expected` pictures: no play mode holds pictures back
// in the decoder, so every picture comes with its input.
inline bool waitForPictures(const PortProbe &p, int expected, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (p.video.load() < expected) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Waits until count stops changing for quietMs (the decoder has caught up).
template <typename F> int settle(F count, int quietMs = 400, int timeoutMs = 20000)
{
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    int last = count();
    while (total.elapsed() < timeoutMs) {
        QThread::msleep(20);
        const int now = count();
        if (now != last) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            break;
        }
    }
    return last;
}
