// Decoder port pool: time from asking for a port to the first decoded picture of a
// 1080p stream, for an idle port taken back with equal headers and for a fresh port,
// side by side in one run (the reused port must be faster); and the CPU the pacing
// thread spends per second at 1/8 speed.

#include "low_multiple_manager.h"
#include "movira.h"
#include "pattern_encoder.h"
#include "play_management.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

std::atomic<bool> g_picture{false};

int onPicture(int, FRAME_INFO *f, void *)
{
    if (f->nType == MVR_FRAME_VIDEO)
        g_picture = true;
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double cpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// ms from getPlayPort to the first picture of the stream's key frame.
double firstPicture(PlayManagement &pool, const VideoMediaHeader &header, const QByteArray &key, int *portOut)
{
    QElapsedTimer t;
    t.start();
    g_picture = false;
    const int port = pool.getPlayPort(&header, nullptr);
    if (port <= 0)
        return -1;
    MVR_SetDecodeMode(port, DECODE_MODE_SOFTWARE);
    MVR_SetDecodeThreadType(port, DECODE_THREAD_SINGLE);
    MVR_SetStreamPlayMode(port, STREAM_PLAY_MODE_REAL_TIME);
    MVR_SetDecCallBack(port, onPicture, nullptr);
    pool.play(port, nullptr);
    pool.inputVideoData(port, key.constData(), key.size(), 1, 0);
    while (!g_picture && t.elapsed() < 5000)
        QThread::usleep(100);
    *portOut = port;
    return g_picture ? t.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (MVR_Init() != 0)
        return 1;
    PatternEncoder enc;
    PatternEncoder::Options o;
    o.width = 1920;
    o.height = 1080;
    o.name = "bench";
    QString error;
    QByteArray key;
    bool isKey = false;
    if (!enc.open(o, &error) || !enc.encode(1700000000000LL, true, &key, &isKey)) {
        std::fprintf(stderr, "encoder: %s\n", qPrintable(error));
        return 1;
    }
    VideoMediaHeader header{};
    std::strcpy(header.codecName, "H264");
    header.width = 1920;
    header.height = 1080;
    header.frameRate = 25;
    const QByteArray ps = enc.parameterSets().left(256);
    std::memcpy(header.config, ps.constData(), size_t(ps.size()));
    header.configSize = ps.size();

    const int kRounds = 15;
    std::vector<double> fresh, reused;
    for (int i = 0; i < kRounds; ++i) {
        PlayManagement pool;   // empty: the port is opened
        int port = 0;
        fresh.push_back(firstPicture(pool, header, key, &port));
        MVR_SetDecCallBack(port, nullptr, nullptr);
        pool.stopPlay(port);
        pool.stop(port);       // kept idle
        reused.push_back(firstPicture(pool, header, key, &port));
        MVR_SetDecCallBack(port, nullptr, nullptr);
        pool.stopPlay(port);
        pool.stop(port);
    }
    const double f = median(fresh), r = median(reused);
    std::printf("1080p first picture after getPlayPort (median of %d): fresh port %.2f ms, reused idle port %.2f ms\n",
                kRounds, f, r);
    std::printf("reused port %s (%.1fx)\n", r > 0 && r < f ? "faster" : "NOT faster", r > 0 ? f / r : 0.0);

    // Pacing at -8: a 25 fps stream arriving in real time for 3 s, the port not started,
    // so the process's CPU beside this feeding thread is the pacing thread's.
    {
        PlayManagement pool;
        const int port = pool.getPlayPort(&header, nullptr);
        pool.setPlaySpeed(port, -8);
        const char frame[256] = {};
        pool.inputVideoData(port, frame, sizeof frame, 1, 0);
        const double all0 = cpuMs(RUSAGE_SELF), self0 = cpuMs(RUSAGE_THREAD);
        QElapsedTimer t;
        t.start();
        for (int i = 1; t.elapsed() < 3000; ++i) {
            pool.inputVideoData(port, frame, sizeof frame, 0, i * 40.0);
            QThread::msleep(40);
        }
        const double seconds = t.elapsed() / 1000.0;
        const double pacing = (cpuMs(RUSAGE_SELF) - all0) - (cpuMs(RUSAGE_THREAD) - self0);
        std::printf("pacing thread at -8: %.3f ms CPU per second (%d frames still queued)\n", pacing / seconds,
                    pool.pacer(port)->queuedCount());
        pool.stopAllVideo();
    }
    MVR_Cleanup();
    return r > 0 && r < f ? 0 : 2;
}
