// 16 cloud watches of 1080p through devsim's relay beside 16 LAN live streams of 1080p,
// in one run: frames delivered per second and frames lost (gaps in the time stamps), the
// SDK's CPU time per stream and second on each path, and the latency from the moment
// devsim hands a frame over to the callback (median, 99th percentile).
// Usage: bench_devkora_cloud [streams=16] [seconds=10] [width=1920] [height=1080]
// The cameras run in the devsim program (its cloud recorders each in a process of their
// own), so every thread of this process belongs to the SDK: the LAN path's are
// "dvk-link", "dvk-stream" and "dvk-lan-events"; the rest is the cloud path (its
// delivery threads, answer thread and the transport engine).

#include "cloud_token.h"
#include "devkora.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#ifndef DEVSIM_PATH
#error DEVSIM_PATH must name the devsim program
#endif

namespace {

const QByteArray kSecret = "bench-cloud-secret";
constexpr int kChannelsPerRecorder = 4;

struct Stream {
    std::atomic<int> frames{0};
    std::atomic<int> lost{0};
    std::mutex mutex;   // guards latencies, lastMs
    std::vector<double> latencies;
    double lastMs = -1;
    std::atomic<bool> measuring{false};

    void add(double stampMs)
    {
        if (!measuring)
            return;
        const double now = double(QDateTime::currentMSecsSinceEpoch());
        ++frames;
        std::lock_guard<std::mutex> l(mutex);
        latencies.push_back(now - stampMs);
        // 25 fps: a step of more than 1.5 frame intervals lost frames on the way
        if (lastMs > 0 && stampMs - lastMs > 60)
            lost += int((stampMs - lastMs) / 40.0 + 0.5) - 1;
        lastMs = stampMs;
    }
};

std::vector<Stream> *g_cloud = nullptr;
std::map<QByteArray, int> g_keys;   // watch key -> index; written before the first watch

int onLanData(int64_t, int type, char *, int, DKV_FRAME_HEADER *h)
{
    if (type == DVK_DATA_VIDEO)
        static_cast<Stream *>(h->pUser)->add(h->dTimeStamp);
    return 0;
}

int onCloudData(const char *key, int type, const char *, unsigned, const DKV_CLOUD_FRAME_HEADER *h)
{
    if (type != 0)
        return 0;
    auto it = g_keys.find(QByteArray(key));
    if (it != g_keys.end())
        (*g_cloud)[size_t(it->second)].add(h->dTimeStamp);
    return 0;
}

std::atomic<int> g_headers{0}, g_failed{0};
long onCloudAux(unsigned type, const void *data, unsigned length, void *)
{
    if (type == 8196 && length >= sizeof(CloudStreamHeaderMsg))
        ++(static_cast<const CloudStreamHeaderMsg *>(data)->iResult == 0 ? g_headers : g_failed);
    return 0;
}

double ticks(const QString &statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// CPU seconds of the LAN path's threads, and of the whole process; by thread name
void cpu(double *lan, double *all, std::map<QByteArray, double> *byName)
{
    *lan = 0;
    byName->clear();
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        const double t = ticks("/proc/self/task/" + tid + "/stat");
        (*byName)[name] += t;
        if (name == "dvk-link" || name == "dvk-stream" || name == "dvk-lan-events")
            *lan += t;
    }
    *all = ticks("/proc/self/stat");
}

struct Result {
    double perStream = 0, slowest = 0, lost = 0, median = 0, p99 = 0;
};

Result summarize(std::vector<Stream> &streams, double wall)
{
    Result r;
    int frames = 0, lost = 0, slowest = 1 << 30;
    std::vector<double> all;
    for (Stream &s : streams) {
        frames += s.frames;
        lost += s.lost;
        slowest = std::min(slowest, s.frames.load());
        std::lock_guard<std::mutex> l(s.mutex);
        all.insert(all.end(), s.latencies.begin(), s.latencies.end());
    }
    r.perStream = frames / wall / double(streams.size());
    r.slowest = slowest / wall;
    r.lost = lost;
    r.median = vantora::test::percentile(all, 0.5);
    r.p99 = vantora::test::percentile(all, 0.99);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int streams = argc > 1 ? atoi(argv[1]) : 16;
    const int seconds = argc > 2 ? atoi(argv[2]) : 10;
    const int width = argc > 3 ? atoi(argv[3]) : 1920;
    const int height = argc > 4 ? atoi(argv[4]) : 1080;
    const int recorders = (streams + kChannelsPerRecorder - 1) / kChannelsPerRecorder;

    // devsim: two LAN cameras (16 viewers share their encoders) and cloud recorders whose
    // channels are watched one by one
    QTemporaryDir dir;
    const QJsonObject video{{"main", QJsonObject{{"width", width}, {"height", height}, {"fps", 25},
                                                 {"bitrate", 4000000}}}};
    QJsonArray devices;
    QJsonObject ucDevices;
    for (int i = 0; i < 2; ++i)
        devices << QJsonObject{{"kind", "camera"}, {"name", QString("LAN %1").arg(i)},
                               {"serial", QString("BENCHL%1").arg(i)}, {"password", "pw"}, {"video", video}};
    QByteArray list = "[";
    for (int i = 0; i < recorders; ++i) {
        const QString id = QString::number(870001 + i);
        devices << QJsonObject{{"kind", "recorder"}, {"name", "Cloud " + id}, {"serial", "BENCHC" + id},
                               {"password", "pw"}, {"cloud_id", id}, {"channels", kChannelsPerRecorder},
                               {"video", video}};
        ucDevices.insert(id, QJsonObject{});
        list += (i ? "," : "") + QByteArray("{\"devId\":\"") + id.toLatin1() + "\"}";
    }
    list += "]";
    const QJsonObject cloud{
        {"token_secret", QString::fromLatin1(kSecret)},
        {"tls_dir", dir.filePath("tls")},
        {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"network", 1}}}}}},
        {"access", QJsonObject{{"p2p", false}}},
        {"user_centre", QJsonObject{{"accounts", QJsonArray{QJsonObject{{"user", "bench@vantora.test"},
                                                                       {"password", "pw"}, {"user_id", "8700"}}}},
                                    {"devices", ucDevices}}}};
    QFile cfg(dir.filePath("devsim.json"));
    if (!cfg.open(QIODevice::WriteOnly))
        return 1;
    cfg.write(QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", devices}, {"cloud", cloud}}).toJson());
    cfg.close();
    QProcess devsim;
    devsim.setProcessChannelMode(QProcess::MergedChannels);
    devsim.setStandardOutputFile(dir.filePath("devsim.log"));
    devsim.start(DEVSIM_PATH, {"--config", cfg.fileName()});
    auto output = [&] {
        QFile f(dir.filePath("devsim.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    auto waitOutput = [&](const QRegularExpression &re) {
        for (int i = 0; i < 300 && !re.match(output()).hasMatch(); ++i)
            QThread::msleep(100);
        return re.match(output()).hasMatch();
    };
    const QRegularExpression accessRe("cloud access server on 127\\.0\\.0\\.1:(\\d+)");
    bool up = waitOutput(accessRe);
    for (int i = 0; up && i < recorders; ++i)
        up = waitOutput(QRegularExpression(QString("cloud device %1 online").arg(870001 + i)));
    if (!up) {
        fprintf(stderr, "devsim did not come up:\n%s\n", qPrintable(output()));
        return 1;
    }
    quint16 lanPorts[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        lanPorts[i] = quint16(QRegularExpression(QString("BENCHL%1\\) on 127\\.0\\.0\\.1:(\\d+)").arg(i))
                                  .match(output()).captured(1).toUInt());

    DVK_Init();
    DVK_SetOption("cloud/access_host", "127.0.0.1");
    DVK_SetOption("cloud/access_port", accessRe.match(output()).captured(1).toLatin1().constData());
    DVK_SetOption("cloud/ca_file", dir.filePath("tls/ca.pem").toLocal8Bit().constData());
    DVK_SetOption("cloud/p2p", "0");
    std::vector<Stream> lan(static_cast<size_t>(streams)), cloudStreams(static_cast<size_t>(streams));
    g_cloud = &cloudStreams;
    for (int i = 0; i < streams; ++i)
        g_keys[QByteArray::number(870001 + i / kChannelsPerRecorder) + "-CH-" +
               QByteArray::number(i % kChannelsPerRecorder + 1)] = i;
    DVK_SetCloudStreamCallBack(onCloudData);
    DVK_SetCloudAUXResponseCallBack(onCloudAux);
    const QByteArray token = CloudToken::make(kSecret, "8700", QDateTime::currentSecsSinceEpoch() + 3600);
    DVK_SetCloudSession(token.constData(), "", "", "", "", 0);
    DVK_SetCloudDevList(list.constData());

    std::vector<int64_t> handles;
    for (int i = 0; i < streams; ++i) {
        const int64_t h = DVK_Loc_Login("127.0.0.1", lanPorts[i % 2], "admin", "pw", nullptr, "", -1);
        RealPlayParam p{};
        p.iOne = 1;
        p.pUser = &lan[size_t(i)];
        p.iChannel = -1;
        const int64_t s = h > 0 ? DVK_Loc_RealPlay(h, onLanData, &p) : 0;
        if (s <= 0) {
            fprintf(stderr, "LAN stream %d could not be started\n", i);
            return 1;
        }
        handles.push_back(s);
    }
    for (const auto &k : g_keys)
        if (DVK_AddWatch(k.first.constData(), 0, 0, 1) != 0) {
            fprintf(stderr, "cloud watch %s could not be started\n", k.first.constData());
            return 1;
        }
    for (int i = 0; i < 100 && g_headers + g_failed < streams; ++i)
        QThread::msleep(100);
    if (g_headers < streams) {
        fprintf(stderr, "%d of %d cloud watches started\n", g_headers.load(), streams);
        return 1;
    }
    QThread::sleep(3);   // encoders settle, every stream past its first key frame
    for (size_t i = 0; i < size_t(streams); ++i)
        lan[i].measuring = cloudStreams[i].measuring = true;
    double lan0, all0, lan1, all1;
    std::map<QByteArray, double> names0, names1;
    cpu(&lan0, &all0, &names0);
    const auto t0 = std::chrono::steady_clock::now();
    QThread::sleep(unsigned(seconds));
    for (size_t i = 0; i < size_t(streams); ++i)
        lan[i].measuring = cloudStreams[i].measuring = false;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu(&lan1, &all1, &names1);
    const double lanCpu = lan1 - lan0, cloudCpu = (all1 - all0) - lanCpu;

    printf("%d LAN streams and %d cloud watches (relay) of %dx%d @25, %.1f s\n", streams, streams, width, height,
           wall);
    const Result l = summarize(lan, wall), c = summarize(cloudStreams, wall);
    for (const auto &row : {std::make_pair("LAN  ", l), std::make_pair("cloud", c)})
        printf("%s: %.1f frames/s per stream (slowest %.1f), %.0f lost; latency median %.1f ms, p99 %.1f ms\n",
               row.first, row.second.perStream, row.second.slowest, row.second.lost, row.second.median,
               row.second.p99);
    const double lanMs = lanCpu * 1000 / wall / streams, cloudMs = cloudCpu * 1000 / wall / streams;
    printf("SDK CPU per stream per second: LAN %.2f ms, cloud %.2f ms (%.2f x the LAN path)\n", lanMs, cloudMs,
           lanMs > 0 ? cloudMs / lanMs : 0.0);
    printf("by thread (ms per second):");
    for (const auto &n : names1)
        if (n.second - names0[n.first] > 0.005 * wall)
            printf(" %s %.1f", n.first.constData(), (n.second - names0[n.first]) * 1000 / wall);
    printf("\n");
    DVK_StopAllWatch();
    for (int64_t s : handles)
        DVK_Loc_StopRealPlay(s);
    DVK_Loc_LogoutAll();
    DVK_Logout();
    DVK_SetCloudStreamCallBack(nullptr);
    DVK_SetCloudAUXResponseCallBack(nullptr);
    DVK_Cleanup();
    devsim.terminate();
    devsim.waitForFinished(8000);
    return 0;
}
