// 16 live 1080p streams from devsim to 16 callbacks at once: frames delivered per second,
// CPU time of the SDK's own threads per stream and second, and the latency from the
// moment devsim hands a frame to its socket to the callback (median, 99th percentile).
// Usage: bench_devkora_live [streams=16] [cameras=2] [seconds=10] [width=1920] [height=1080]
// The cameras' encoders run in this process too; only the SDK threads ("dvk-*") count.

#include "dev_sim.h"
#include "devkora.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct Stream {
    std::atomic<int> frames{0};
    std::atomic<int64_t> bytes{0};
    std::mutex mutex;   // guards latencies
    std::vector<double> latencies;
    std::atomic<bool> measuring{false};
};

int onData(int64_t, int type, char *, int length, DKV_FRAME_HEADER *h)
{
    if (type != DVK_DATA_VIDEO)
        return 0;
    auto *s = static_cast<Stream *>(h->pUser);
    if (!s->measuring)
        return 0;
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    ++s->frames;
    s->bytes += length;
    std::lock_guard<std::mutex> l(s->mutex);
    s->latencies.push_back(now - h->dTimeStamp);
    return 0;
}

// CPU seconds of this process's threads whose name starts with prefix
double threadCpu(const char *prefix)
{
    const long tick = sysconf(_SC_CLK_TCK);
    double total = 0;
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix))
            continue;
        QFile stat("/proc/self/task/" + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            total += double(f[11].toLongLong() + f[12].toLongLong()) / double(tick);
    }
    return total;
}


} // namespace

using vantora::test::percentile;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int streams = argc > 1 ? atoi(argv[1]) : 16;
    const int cameras = std::max(1, argc > 2 ? atoi(argv[2]) : 2);
    const int seconds = argc > 3 ? atoi(argv[3]) : 10;
    const int width = argc > 4 ? atoi(argv[4]) : 1920;
    const int height = argc > 5 ? atoi(argv[5]) : 1080;

    DevSimConfig cfg;
    cfg.dataDir = DevSim::builtInDataDir();
    for (int i = 0; i < cameras; ++i) {
        DeviceConfig d;
        d.name = QString("Bench %1").arg(i);
        d.password = "pw";
        d.serial = "BENCHL" + QByteArray::number(i);
        d.model = "IPC-S2";
        d.main = {width, height, 25, 4000000};
        d.encoderThreads = 2;
        cfg.devices << d;
    }
    DevSim sim;
    QString error;
    if (!sim.start(cfg, &error)) {
        fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    DVK_Init();
    std::vector<Stream> sinks(static_cast<size_t>(streams));
    std::vector<int64_t> logins, handles;
    for (int i = 0; i < streams; ++i) {
        // one login per stream, as the live view does for separate panes of a device
        const int64_t h = DVK_Loc_Login("127.0.0.1", sim.port(i % cameras), "admin", "pw", nullptr, "", -1);
        RealPlayParam p{};
        p.iOne = 1;
        p.pUser = &sinks[size_t(i)];
        p.iChannel = -1;
        const int64_t s = h > 0 ? DVK_Loc_RealPlay(h, onData, &p) : 0;
        if (s <= 0) {
            fprintf(stderr, "stream %d could not be started\n", i);
            return 1;
        }
        logins.push_back(h);
        handles.push_back(s);
    }
    QThread::sleep(2);   // encoders settle, every stream past its first key frame
    for (Stream &s : sinks)
        s.measuring = true;
    const double cpu0 = threadCpu("dvk-");
    const auto t0 = std::chrono::steady_clock::now();
    QThread::sleep(unsigned(seconds));
    for (Stream &s : sinks)
        s.measuring = false;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = threadCpu("dvk-") - cpu0;

    int frames = 0;
    int64_t bytes = 0;
    std::vector<double> all;
    int slowest = 1 << 30;
    for (Stream &s : sinks) {
        frames += s.frames;
        bytes += s.bytes;
        slowest = std::min(slowest, s.frames.load());
        std::lock_guard<std::mutex> l(s.mutex);
        all.insert(all.end(), s.latencies.begin(), s.latencies.end());
    }
    printf("streams %d (%dx%d @25, %d camera encoders), %.1f s\n", streams, width, height, cameras, wall);
    printf("frames delivered: %.1f /s in all, %.1f /s per stream (slowest %.1f), %.1f MB/s\n", frames / wall,
           frames / wall / streams, slowest / wall, double(bytes) / wall / 1e6);
    printf("SDK CPU: %.2f ms per stream per second (%.1f %% of one core in all)\n",
           cpu * 1000 / wall / streams, cpu * 100 / wall);
    printf("latency send -> callback: median %.1f ms, p99 %.1f ms\n", percentile(all, 0.5), percentile(all, 0.99));
    for (int64_t s : handles)
        DVK_Loc_StopRealPlay(s);
    DVK_Loc_LogoutAll();
    DVK_Cleanup();
    sim.stop();
    return 0;
}
