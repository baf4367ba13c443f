#pragma once
// Shared by the decoder port pool tests: the pool's library calls wrapped to count
// them and to inject results while the real library decodes, a clock the test can
// move, and H.264 streams of the test pattern with their open headers.

#include "movira.h"
#include "pattern_encoder.h"
#include "play_pool_calls.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstring>

struct PoolCallLog {
    std::atomic<int> getPort{0}, openVideo{0}, openAudio{0}, reset{0}, play{0}, stop{0}, freePort{0}, input{0};
    std::atomic<int> failVideoOpens{0};   // the next so many video opens answer an error
    std::atomic<int> failInputs{0};       // the next so many inputs answer an error
    std::atomic<bool> forwardInput{true};
    std::atomic<bool> fakeClock{false};
    std::atomic<int64_t> clockMs{0};
    std::atomic<int> lastStamp{0};   // time stamp of the last input handed to the library
    QMutex feedMutex;
    QList<int64_t> feedTimes;   // monotonic ms of every input that reached the library

    void clearCounts()
    {
        getPort = openVideo = openAudio = reset = play = stop = freePort = input = 0;
        QMutexLocker l(&feedMutex);
        feedTimes.clear();
    }
};

inline PoolCallLog &poolLog()
{
    static PoolCallLog log;
    return log;
}

inline int64_t realMs()
{
    return defaultPlayPoolCalls().nowMs();
}

inline void installCountingPoolCalls()
{
    PlayPoolCalls &c = playPoolCalls();
    const PlayPoolCalls &d = defaultPlayPoolCalls();
    c = d;
    c.getPort = [] { ++poolLog().getPort; return defaultPlayPoolCalls().getPort(); };
    c.openStream = [](int port, const void *h, int size, int kind, int depth) {
        if (kind == MVR_STREAM_VIDEO) {
            ++poolLog().openVideo;
            if (poolLog().failVideoOpens > 0) {
                --poolLog().failVideoOpens;
                return int(MVR_ERR_UNSUPPORTED);
            }
        } else {
            ++poolLog().openAudio;
        }
        return defaultPlayPoolCalls().openStream(port, h, size, kind, depth);
    };
    c.resetBuffer = [](int port) { ++poolLog().reset; return defaultPlayPoolCalls().resetBuffer(port); };
    c.play = [](int port, void *w) { ++poolLog().play; return defaultPlayPoolCalls().play(port, w); };
    c.stop = [](int port) { ++poolLog().stop; return defaultPlayPoolCalls().stop(port); };
    c.freePort = [](int port) { ++poolLog().freePort; return defaultPlayPoolCalls().freePort(port); };
    c.inputVideoData = [](int port, const char *data, int length, int type, int ts) {
        ++poolLog().input;
        poolLog().lastStamp = ts;
        {
            QMutexLocker l(&poolLog().feedMutex);
            poolLog().feedTimes << realMs();
        }
        if (poolLog().failInputs > 0) {
            --poolLog().failInputs;
            return int(MVR_ERR_BAD_PARAM);
        }
        if (!poolLog().forwardInput)
            return 0;
        return defaultPlayPoolCalls().inputVideoData(port, data, length, type, ts);
    };
    c.nowMs = [] { return poolLog().fakeClock ? poolLog().clockMs.load() : realMs(); };
}

// An encoded test-pattern stream and the header a device would announce for it.
struct FixtureStream {
    QList<QByteArray> frames;
    VideoMediaHeader header{};
    int width = 0, height = 0;
};

inline FixtureStream makeStream(int width, int height, int count, int fps = 25)
{
    FixtureStream s;
    s.width = width;
    s.height = height;
    PatternEncoder enc;
    PatternEncoder::Options o;
    o.width = width;
    o.height = height;
    o.fps = fps;
    o.name = QString("pool %1x%2").arg(width).arg(height);
    QString error;
    if (!enc.open(o, &error))
        return s;
    for (int i = 0; i < count; ++i) {
        QByteArray out;
        bool key = false;
        if (enc.encode(1700000000000LL + i * (1000 / fps), i == 0, &out, &key))
            s.frames << out;
    }
    std::strcpy(s.header.codecName, "H264");
    s.header.width = width;
    s.header.height = height;
    s.header.frameRate = fps;
    s.header.frameRateX4 = fps * 4;
    const QByteArray ps = enc.parameterSets().left(256);
    std::memcpy(s.header.config, ps.constData(), size_t(ps.size()));
    s.header.configSize = ps.size();
    return s;
}

inline VideoMediaHeader videoHeader(int width, int height, int fps = 25)
{
    VideoMediaHeader h{};
    std::strcpy(h.codecName, "H264");
    h.width = width;
    h.height = height;
    h.frameRate = fps;
    h.frameRateX4 = fps * 4;
    return h;
}

inline AudioMediaHeader audioHeader(const char *codec, int rate, int channels = 1)
{
    AudioMediaHeader h{};
    std::strcpy(h.codecName, codec);
    h.sampleRate = rate;
    h.bitsPerSample = 16;
    h.channels = channels;
    return h;
}
