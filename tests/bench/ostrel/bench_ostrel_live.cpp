// 16 live 1080p streams from devsim through the device layer (LAN devices, decode pool,
// frame records) to 16 callbacks at once: decoded frames per second, CPU time of this
// process per stream and second, and the latency from devsim's send stamp to the frame
// record's callback (median, 99th percentile).
// Usage: bench_ostrel_live [streams=16] [cameras=2] [seconds=10] [width=1920] [height=1080]
// devsim runs as a program of its own, so all CPU time of this process is client side.

#include "device_manager.h"
#include "loc_device.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Sink {
    std::atomic<int> frames{0};
    std::atomic<bool> measuring{false};
    std::mutex mutex;   // guards latencies
    std::vector<double> latencies;
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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

    vantora::test::TempProgramDir dir;
    QJsonArray devices;
    std::vector<quint16> ports;
    for (int i = 0; i < cameras; ++i) {
        ports.push_back(vantora::test::freeTcpPort());
        const QJsonObject main{{"width", width}, {"height", height}, {"fps", 25}, {"bitrate", 4000000}};
        devices.append(QJsonObject{{"name", QString("Bench %1").arg(i)}, {"kind", "camera"},
                                   {"port", int(ports.back())}, {"password", "pw"},
                                   {"video", QJsonObject{{"main", main}, {"threads", 2}}}});
    }
    const QString config = dir.writeFile(
        "devsim.json", QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", devices}}).toJson());
    QProcess devsim;
    devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    devsim.start(vantora::test::executable("devsim"), {"--config", config});
    if (!devsim.waitForStarted(5000)
        || !vantora::test::waitFor([&] { return devsim.peek(1 << 16).count('\n') >= cameras; }, 10000)) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }

    auto &dm = TSingleton<DeviceManager>::_instance();
    THttpHeader header;
    header.language = "en";
    dm.init(header, SDK_LOG_WARNING);

    std::vector<Sink> sinks(static_cast<size_t>(streams));
    std::vector<std::unique_ptr<LocDevice>> viewers;
    for (int i = 0; i < streams; ++i) {
        // one login per stream, as the live view does for separate panes of a device
        __NetSDK_IPC_ENTRYV2 entry;
        std::memset(&entry, 0, sizeof entry);
        std::strcpy(entry.szIp, "127.0.0.1");
        entry.iCmdPort = ports[size_t(i % cameras)];
        std::unique_ptr<LocDevice> d(static_cast<LocDevice *>(dm.createLocDevice(entry)));
        Sink *sink = &sinks[size_t(i)];
        QObject::connect(d.get(), &Device::signalDecodeAVFrameCallBack, d.get(),
                         [sink](QSharedPointer<TDecodeFrameInfo> f) {
                             if (!sink->measuring || f->frameType == 0)
                                 return;
                             const auto now = uint32_t(QDateTime::currentMSecsSinceEpoch());
                             ++sink->frames;
                             std::lock_guard<std::mutex> l(sink->mutex);
                             sink->latencies.push_back(double(int32_t(now - uint32_t(f->timeStamp))));
                         },
                         Qt::DirectConnection);
        if (d->login("admin", "pw") <= 0
            || !vantora::test::waitFor([&] { return d->isLogined(); }, 5000)
            || d->startRealPlay(0, 0) != 0) {
            std::fprintf(stderr, "stream %d could not be started\n", i);
            return 1;
        }
        viewers.push_back(std::move(d));
    }
    QThread::sleep(3);   // encoders settle, every stream past its first key frame
    for (Sink &s : sinks)
        s.measuring = true;
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    QThread::sleep(unsigned(seconds));
    for (Sink &s : sinks)
        s.measuring = false;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;

    int frames = 0;
    int slowest = 1 << 30;
    std::vector<double> all;
    for (Sink &s : sinks) {
        frames += s.frames;
        slowest = std::min(slowest, s.frames.load());
        std::lock_guard<std::mutex> l(s.mutex);
        all.insert(all.end(), s.latencies.begin(), s.latencies.end());
    }
    std::printf("streams %d (%dx%d @25 from %d devsim cameras), %.1f s, %d cores\n", streams, width,
                height, cameras, wall, QThread::idealThreadCount());
    std::printf("decoded frames delivered: %.1f /s in all, %.1f /s per stream (slowest %.1f)\n",
                frames / wall, frames / wall / streams, slowest / wall);
    std::printf("client CPU: %.1f ms per stream per second (%.0f %% of one core in all)\n",
                cpu * 1000 / wall / streams, cpu * 100 / wall);
    std::printf("latency send -> frame record: median %.1f ms, p99 %.1f ms\n", percentile(all, 0.5),
                percentile(all, 0.99));
    for (auto &d : viewers)
        d->stopRealPlay();
    viewers.clear();
    devsim.terminate();
    devsim.waitForFinished(5000);
    return 0;
}
