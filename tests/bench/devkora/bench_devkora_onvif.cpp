// ONVIF live streams through the SDK beside ffmpeg in the same run: devsim's ONVIF camera
// (in this process) serves its 1080p25 main profile over GStreamer's RTSP server; the SDK
// plays it N times into N callbacks while N `ffmpeg -rtsp_transport tcp -i URI -c copy -f
// null -` read the same stream. Printed: the SDK's CPU per stream and second (its own
// threads, "dvk-*") beside each ffmpeg's, frames lost (the timing SEI's picture numbers
// skip), and the time from the moment devsim handed a picture to the RTSP server to the
// callback (median, 99th percentile). Bar: the SDK at most 1.2 times ffmpeg's CPU.
// Usage: bench_devkora_onvif [streams=16] [seconds=20]

#include "dev_sim.h"
#include "devkora.h"
#include "onvif_camera.h"
#include "onvif_rtsp.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr const char *kCam = "127.0.0.161";

struct Stream {
    std::atomic<bool> measuring{false};
    std::atomic<bool> opened{false};
    std::mutex mutex;   // guards the values below
    int frames = 0;
    int lost = 0;
    quint32 lastNumber = 0;
    int width = 0, height = 0;
    std::vector<double> latencies;
};

int onData(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *s = static_cast<Stream *>(h->pUser);
    if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader))) {
        std::lock_guard<std::mutex> l(s->mutex);
        s->width = reinterpret_cast<const StreamHeader *>(data)->video.iWidth;
        s->height = reinterpret_cast<const StreamHeader *>(data)->video.iHeight;
        s->opened = true;
        return 0;
    }
    if (type != DVK_DATA_VIDEO)
        return 0;
    qint64 wallUs = 0;
    quint32 number = 0;
    if (!OnvifRtsp::readTiming(reinterpret_cast<const uint8_t *>(data), length, &wallUs, &number))
        return 0;
    const double latency = double(QDateTime::currentMSecsSinceEpoch() * 1000 - wallUs) / 1000.0;
    std::lock_guard<std::mutex> l(s->mutex);
    if (s->measuring) {
        ++s->frames;
        if (s->lastNumber && number > s->lastNumber + 1)
            s->lost += int(number - s->lastNumber - 1);
        s->latencies.push_back(latency);
    }
    s->lastNumber = number;
    return 0;
}

double ticksToSeconds(qint64 ticks)
{
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

qint64 statTicks(const QString &path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : 0;
}

// CPU seconds of this process's threads whose name starts with prefix
double threadCpu(const char *prefix)
{
    qint64 total = 0;
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            total += statTicks("/proc/self/task/" + tid + "/stat");
    }
    return ticksToSeconds(total);
}

double processCpu(qint64 pid)
{
    return ticksToSeconds(statTicks(QString("/proc/%1/stat").arg(pid)));
}

} // namespace

using vantora::test::percentile;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int streams = std::max(1, argc > 1 ? atoi(argv[1]) : 16);
    const int seconds = std::max(5, argc > 2 ? atoi(argv[2]) : 20);

    DevSimConfig config;
    QString error;
    const QByteArray json = QString(R"({ "bind": "127.0.0.1", "devices": [
        { "name": "Bench gate", "kind": "onvif", "address": "%1", "port": 0, "password": "790581",
          "video": { "main": { "width": 1920, "height": 1080, "fps": 25, "bitrate": 4000000 }, "threads": 2 } } ] })")
                                .arg(kCam)
                                .toUtf8();
    DevSim sim;
    if (!DevSimConfig::fromJson(json, QString(), &config, &error) || !sim.start(config, &error)) {
        std::fprintf(stderr, "bench_devkora_onvif: devsim: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = sim.onvifCamera(0)->port();
    const QByteArray uri = "rtsp://admin:790581@" + QByteArray(kCam) + ":" +
                           QByteArray::number(sim.onvifCamera(0)->rtspPort()) + "/main";

    DVK_Init();
    LoginParam lp{};
    lp.szAddress = kCam;
    lp.iCmdPort = port;
    lp.szUser = "admin";
    lp.szPassword = "790581";
    lp.iOnvif = 1;
    const int64_t login = DVK_Loc_LoginEx(&lp);
    // the login's status event is not needed: GetStreamUri fails until the login is made
    std::vector<std::unique_ptr<Stream>> s(static_cast<size_t>(streams));
    std::vector<int64_t> handles;
    for (int i = 0; i < streams; ++i) {
        s[size_t(i)] = std::make_unique<Stream>();
        RealPlayParam p{};
        p.iOne = 1;
        p.iStreamSelector = 0;
        p.pUser = s[size_t(i)].get();
        p.iChannel = -1;
        int64_t h = 0;
        for (int attempt = 0; attempt < 100 && h <= 0; ++attempt) {
            h = DVK_Loc_RealPlayEx(login, nullptr, nullptr, nullptr, onData, &p, nullptr);
            if (h <= 0)
                QThread::msleep(100);
        }
        if (h <= 0) {
            std::fprintf(stderr, "bench_devkora_onvif: stream %d did not start (%d)\n", i, DVK_GetLastError());
            return 1;
        }
        handles.push_back(h);
    }
    std::vector<std::unique_ptr<QProcess>> ffmpegs;
    for (int i = 0; i < streams; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start("ffmpeg", {"-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", QString::fromLatin1(uri),
                            "-c", "copy", "-f", "null", "-"});
        if (!p->waitForStarted()) {
            std::fprintf(stderr, "bench_devkora_onvif: ffmpeg did not start\n");
            return 1;
        }
        ffmpegs.push_back(std::move(p));
    }
    // warm up: every stream open and the ffmpegs past their probing
    for (int t = 0; t < 100; ++t) {
        if (std::all_of(s.begin(), s.end(), [](const auto &x) { return x->opened.load(); }))
            break;
        QThread::msleep(100);
    }
    QThread::sleep(4);

    const double sdk0 = threadCpu("dvk-");
    std::vector<double> ff0;
    for (auto &p : ffmpegs)
        ff0.push_back(processCpu(p->processId()));
    for (auto &x : s)
        x->measuring = true;
    QThread::sleep(unsigned(seconds));
    for (auto &x : s)
        x->measuring = false;
    const double sdk = threadCpu("dvk-") - sdk0;
    double ff = 0;
    int ffRunning = 0;
    for (size_t i = 0; i < ffmpegs.size(); ++i) {
        if (ffmpegs[i]->state() == QProcess::Running)
            ++ffRunning;
        ff += processCpu(ffmpegs[i]->processId()) - ff0[i];
    }

    int frames = 0, lost = 0, minFrames = 1 << 30;
    std::vector<double> latencies;
    bool sizesRight = true;
    for (auto &x : s) {
        std::lock_guard<std::mutex> l(x->mutex);
        frames += x->frames;
        lost += x->lost;
        minFrames = std::min(minFrames, x->frames);
        latencies.insert(latencies.end(), x->latencies.begin(), x->latencies.end());
        sizesRight &= x->width == 1920 && x->height == 1080;
    }
    std::sort(latencies.begin(), latencies.end());
    const double sdkPerStream = sdk / streams / seconds * 1000.0;
    const double ffPerStream = ff / std::max(1, ffRunning) / seconds * 1000.0;
    std::printf("bench_devkora_onvif: %d ONVIF main streams (1920x1080 at 25 fps) for %d s, %d ffmpeg beside them\n",
                streams, seconds, ffRunning);
    std::printf("  frames: %d delivered (%.1f per stream and second, fewest %d), %d lost, sizes %s\n", frames,
                double(frames) / streams / seconds, minFrames, lost, sizesRight ? "right" : "WRONG");
    std::printf("  CPU per stream and second: SDK %.2f ms, ffmpeg -c copy %.2f ms, ratio %.2f (bar 1.2)\n",
                sdkPerStream, ffPerStream, ffPerStream > 0 ? sdkPerStream / ffPerStream : 0.0);
    std::printf("  server picture clock to callback: median %.1f ms, p99 %.1f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99));
    const bool pass = ffPerStream > 0 && sdkPerStream <= 1.2 * ffPerStream && lost == 0 && sizesRight &&
                      frames >= streams * seconds * 24;
    std::printf("  %s\n", pass ? "PASS" : "FAIL");

    for (int64_t h : handles)
        DVK_Loc_StopRealPlay(h);
    DVK_Loc_Logout(login);
    for (auto &p : ffmpegs) {
        p->terminate();
        if (!p->waitForFinished(3000))
            p->kill();
        p->waitForFinished(2000);
    }
    DVK_Cleanup();
    sim.stop();
    return pass ? 0 : 2;
}
