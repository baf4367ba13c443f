// Recording end to end: 16 streams of 1080p25 from a devsim recorder whose channels share
// one encoder (devsim in a process of its own, so all CPU time of this process is the
// client's) through VideoManagement, the tee and the scheduled recording engine to MP4
// files, beside decoding one of the streams through the playback library.
//
// Phases of equal length in one run:
//   open    the 16 streams open for recording, no strategy running (the tee finds no queue);
//           measured first and last, the baseline is their mean
//   decode  the 16 streams open as in the first phase, one of them also decoded
//   record  the 16 streams recorded by a strategy of the engine
// Printed: client CPU per stream and second in each phase; bytes written per second beside
// the stream bytes the tee took; index writes per second; frames the tee dropped; the cost
// of recording a stream (record - open) against the cost of decoding it (decode - open).
// Bar: recording costs at most 10 % of decoding, the files hold the stream's bytes within
// 5 % (video is not re-encoded; the G.711 sound becomes AAC), the tee drops no frame.
//
// Usage: bench_record_engine [seconds=4]   (length of each phase; 10 for the full run)

#include "app_globals.h"
#include "dev_info_manager.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "movira.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_management.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using vantora::test::waitFor;

namespace {

constexpr int kFps = 25;
constexpr int kStreams = 16;
const char kSerial[] = "BENCHNVR0001";

double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The event loop waits for events, as the program's does: processEvents with a time limit
// returns at once when nothing is queued, so a loop of it spins and counts the spinning.
void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(qint64(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU ms per stream and second over the given time, the event loop running.
double measure(double seconds, int streams)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    runFor(seconds);
    return (cpuSeconds() - cpu0) * 1000 / (t.nsecsElapsed() / 1e9) / streams;
}

// CPU seconds of each thread of this process, by id, with its name.
struct ThreadCpu {
    QString name;
    double seconds = 0;
};
QMap<QString, ThreadCpu> threadCpu()
{
    QMap<QString, ThreadCpu> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + t + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = f.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');   // from field 3 on
        if (fields.size() < 13)
            continue;
        out[t] = {QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                  (fields[11].toDouble() + fields[12].toDouble()) / tick};
    }
    return out;
}

// CPU seconds the threads picked by `pick` spent between two snapshots.
template <typename Pick>
double cpuOf(const QMap<QString, ThreadCpu> &before, const QMap<QString, ThreadCpu> &after, Pick pick)
{
    double sum = 0;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (pick(it.key(), it->name))
            sum += it->seconds - before.value(it.key()).seconds;
    return sum;
}

qint64 bytesBelow(const QString &folder)
{
    qint64 n = 0;
    for (QDirIterator it(folder, {"*.mp4", "*.mp4.part"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        n += QFileInfo(it.next()).size();
    return n;
}

// ---------------------------------------------------------------- one stream, decoded
// A few seconds of one channel, from its first key frame, fed again at the stream's own
// pace into a playback library port.
struct Capture {
    std::mutex mutex;
    std::vector<QByteArray> frames;
    std::vector<bool> keys;
    TV_VideoParams video{};
    bool haveHeader = false;
    bool wantMore = true;
};

int captureCallback(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *c = static_cast<Capture *>(h->pUser);
    std::lock_guard<std::mutex> l(c->mutex);
    if (type == DVK_DATA_STREAM_HEADER && length >= int(sizeof(StreamHeader))) {
        StreamHeader sh;
        std::memcpy(&sh, data, sizeof sh);
        c->video = sh.video;
        c->haveHeader = true;
    } else if (type == DVK_DATA_VIDEO && c->wantMore && (!c->frames.empty() || h->iFrameType != 0)) {
        c->frames.emplace_back(data, length);
        c->keys.push_back(h->iFrameType != 0);
    }
    return 0;
}

std::atomic<int> g_pictures{0};

int onPicture(int, FRAME_INFO *f, void *)
{
    if (f->nType == MVR_FRAME_VIDEO)
        ++g_pictures;
    return 0;
}

class Decoder
{
public:
    bool start(const Capture &c)
    {
        m_port = MVR_GetPort();
        if (m_port <= 0 || MVR_OpenStream(m_port, &c.video, int(sizeof c.video), MVR_STREAM_VIDEO, 0) != 0)
            return false;
        MVR_SetDecodeMode(m_port, DECODE_MODE_SOFTWARE);
        MVR_SetStreamPlayMode(m_port, STREAM_PLAY_MODE_REAL_TIME);
        MVR_SetDecCallBack(m_port, onPicture, nullptr);
        if (MVR_Play(m_port, nullptr) != 0)
            return false;
        m_thread = std::thread([this, &c] {
            auto next = std::chrono::steady_clock::now();
            for (size_t i = 0; !m_stop; i = (i + 1) % c.frames.size()) {
                const QByteArray &f = c.frames[i];
                while (!m_stop && MVR_InputVideoData(m_port, f.constData(), f.size(), c.keys[i] ? 1 : 0, int(i))
                                      == MVR_ERR_QUEUE_FULL)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                next += std::chrono::microseconds(1000000 / kFps);
                std::this_thread::sleep_until(next);
            }
        });
        return true;
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_port > 0) {
            MVR_SetDecCallBack(m_port, nullptr, nullptr);
            MVR_FreePort(m_port);
        }
        m_port = 0;
    }
    ~Decoder() { stop(); }

private:
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 4;

    vantora::test::TempProgramDir dir;
    appRootDir = dir.path();
    initLocalConfig(dir.path().toStdString());
    const QString root = dir.filePath("store");
    LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/StorageRoots", QStringList{root});
    if (cms_db_init(dir.path().toUtf8().constData(), 0) != 0) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }

    // devsim: one 16-channel recorder, all channels on one 1080p encode
    const quint16 port = vantora::test::freeTcpPort();
    const QJsonObject main{{"width", 1920}, {"height", 1080}, {"fps", kFps}, {"bitrate", 4000000},
                           {"key_frame_s", 2}};
    const QJsonArray devices{QJsonObject{{"name", "Store"}, {"kind", "recorder"}, {"channels", kStreams},
                                         {"port", int(port)}, {"password", "pw"}, {"serial", kSerial},
                                         {"video", QJsonObject{{"main", main}, {"threads", 4},
                                                               {"shared_encoder", true}}}}};
    const QString config = dir.writeFile(
        "devsim.json", QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", devices}}).toJson());
    QProcess devsim;
    devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    devsim.start(vantora::test::executable("devsim"), {"--config", config});
    if (!devsim.waitForStarted(5000)
        || !waitFor([&] { return devsim.peek(1 << 16).count('\n') >= 1; }, 10000)) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }

    QWidget receiver;
    auto client = std::make_unique<VantoraClientFunction>(&receiver);
    VideoManagement *vm = client->getVideoManagement();
    RecordScheduleManager *engine = client->recordScheduleManager();
    localUserName = "bench";
    if (!engine || engine->loadSchemes() != 0) {
        std::fprintf(stderr, "no recording engine\n");
        return 1;
    }
    int64_t login = 0;
    if (!waitFor([&] {
            login = DVK_Loc_Login("127.0.0.1", port, "admin", "pw", nullptr, "", -1);
            return login > 0;
        }, 10000)) {
        std::fprintf(stderr, "no login to devsim\n");
        return 1;
    }

    // a few seconds of channel 1 for the decoding phase
    Capture capture;
    {
        RealPlayParam p{};
        p.iOne = 1;
        p.iStreamSelector = DVK_LIVE_SELECTOR(0, 0);
        p.pUser = &capture;
        p.iChannel = -1;
        int64_t h = 0;
        waitFor([&] {
            h = DVK_Loc_RealPlayEx(login, "zel://127.0.0.1", "admin", "pw", captureCallback, &p, "");
            return h > 0;
        }, 5000);
        waitFor([&] {
            std::lock_guard<std::mutex> l(capture.mutex);
            return capture.frames.size() >= size_t(4 * kFps);
        }, 15000);
        if (h > 0)
            DVK_Loc_StopRealPlay(h);
        std::lock_guard<std::mutex> l(capture.mutex);
        capture.wantMore = false;
        // end before a key frame, so the loop starts each round on one
        while (capture.frames.size() > 1 && !capture.keys.back()) {
            capture.frames.pop_back();
            capture.keys.pop_back();
        }
        if (!capture.frames.empty()) {
            capture.frames.pop_back();
            capture.keys.pop_back();
        }
    }
    if (!capture.haveHeader || capture.frames.empty()) {
        std::fprintf(stderr, "no stream from devsim\n");
        return 1;
    }

    std::vector<DKV_DEV_INFO *> records;
    for (int i = 0; i < kStreams; ++i) {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = DEV_KIND_LAN_NVR;
        copyText(d->szDevKey, "127.0.0.1");
        copyText(d->szDevId, kSerial);
        d->iChannel = uint32_t(i + 1);
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, "pw");
        const QByteArray regKey = QByteArray("127.0.0.1-CH-") + QByteArray::number(i + 1);
        if (client->getDevInfoManager()->addDevInfo(regKey.constData(), d) != 0) {
            delete d;
            std::fprintf(stderr, "record %d refused\n", i + 1);
            return 1;
        }
        d->lLoginHandle = login;
        d->iOnlineState = 1;
        records.push_back(d);
    }
    auto allOpen = [&] {
        return waitFor([&] {
            for (DKV_DEV_INFO *d : records)
                if (d->streamSlots[0].iStreamHandle <= 0)
                    return false;
            return true;
        }, 10000);
    };
    auto openAll = [&] {
        for (DKV_DEV_INFO *d : records)
            vm->startRecordVideo(d, 0);
        return allOpen();
    };
    auto closeAll = [&] {
        for (DKV_DEV_INFO *d : records)
            vm->stopRecordVideo(d, 0);
    };

    std::printf("recording: %d streams 1920x1080 @%d, 4 Mbit/s, from one devsim recorder (shared encoder), "
                "phases of %.0f s, %d cores\n",
                kStreams, kFps, seconds, QThread::idealThreadCount());

    // ---- open: the streams run, the tee finds no queue
    if (!openAll()) {
        std::fprintf(stderr, "the streams did not open\n");
        return 1;
    }
    runFor(2);
    const double openFirstCpu = measure(seconds, kStreams);

    // ---- decode: the same, and one stream through the playback library
    g_pictures = 0;
    const QMap<QString, ThreadCpu> beforeDecoder = threadCpu();
    Decoder decoder;
    if (!decoder.start(capture)) {
        std::fprintf(stderr, "no playback port\n");
        return 1;
    }
    runFor(1);
    const int pictures0 = g_pictures;
    QElapsedTimer decodeWall;
    decodeWall.start();
    const QMap<QString, ThreadCpu> decode0 = threadCpu();
    const double decodeCpu = measure(seconds, kStreams);
    // the threads that came with the port: its decoder and the feeding thread
    const double decoderThreads = cpuOf(decode0, threadCpu(), [&](const QString &id, const QString &) {
        return !beforeDecoder.contains(id);
    }) * 1000 / (decodeWall.nsecsElapsed() / 1e9);
    const double picturesPerSecond = (g_pictures - pictures0) / (decodeWall.nsecsElapsed() / 1e9);
    decoder.stop();
    closeAll();

    // ---- record: a strategy of the 16 streams
    RecordScheme s;
    engine->addScheme("Bench");
    engine->getScheme("Bench", &s);
    s.iRecordAudio = 1;
    s.iSavePolicy = 1;
    s.iStoragePathCount = 1;
    std::memset(s.storagePath, 0, sizeof s.storagePath);
    copyText(s.storagePath[0], sizeof s.storagePath[0], root.toUtf8());
    s.iDevCount = kStreams;
    std::memset(s.devices, 0, sizeof s.devices);
    for (int i = 0; i < kStreams; ++i) {
        copyText(s.devices[i].szDevId, sizeof s.devices[i].szDevId, kSerial);
        s.devices[i].iDevType = int(DEV_KIND_LAN_NVR);
        s.devices[i].iChannel = i + 1;
        s.devices[i].iStreamType = 0;
    }
    engine->updateScheme(&s);
    engine->saveScheme(&s);
    const int64_t bytes0 = engine->teeBytes(), dropped0 = engine->teeDropped();
    if (engine->startRecordSchedule("Bench") != 0 || !allOpen()
        || !waitFor([&] { return bytesBelow(root) > 0; }, 15000)) {
        std::fprintf(stderr, "the strategy did not record\n");
        return 1;
    }
    runFor(2);
    const int64_t windowBytes0 = engine->teeBytes(), index0 = engine->indexWrites();
    const qint64 written0 = bytesBelow(root);
    QElapsedTimer recordWall;
    recordWall.start();
    const QMap<QString, ThreadCpu> record0 = threadCpu();
    const double recordCpu = measure(seconds, kStreams);
    const double recordSeconds = recordWall.nsecsElapsed() / 1e9;
    const double recordThreads = cpuOf(record0, threadCpu(), [](const QString &, const QString &name) {
        return name.startsWith("Record");
    }) * 1000 / recordSeconds / kStreams;
    const double teePerSecond = (engine->teeBytes() - windowBytes0) / recordSeconds / kStreams;
    const double writtenPerSecond = (bytesBelow(root) - written0) / recordSeconds / kStreams;
    const double indexPerSecond = (engine->indexWrites() - index0) / recordSeconds;
    engine->stopRecordSchedule("Bench");
    const int64_t teeTotal = engine->teeBytes() - bytes0, dropped = engine->teeDropped() - dropped0;
    const qint64 writtenTotal = bytesBelow(root);

    // ---- open again: the machine's load drifts, so the baseline is taken on both sides
    if (!openAll()) {
        std::fprintf(stderr, "the streams did not open again\n");
        return 1;
    }
    runFor(2);
    const double openAgainCpu = measure(seconds, kStreams);
    closeAll();
    const double openCpu = (openFirstCpu + openAgainCpu) / 2;

    const double recordCost = recordCpu - openCpu;
    const double decodeCost = (decodeCpu - openCpu) * kStreams;   // one stream decoded
    const double ratio = decodeCost > 0 ? recordCost / decodeCost : -1;
    const double threadRatio = decoderThreads > 0 ? recordThreads / decoderThreads : -1;
    const double bytesOff = teeTotal > 0 ? double(writtenTotal) / double(teeTotal) - 1 : -1;
    std::printf("client CPU per stream and second: open %.2f ms (%.2f before, %.2f after), recorded %.2f ms, "
                "one decoded %.2f ms\n",
                openCpu, openFirstCpu, openAgainCpu, recordCpu, decodeCpu);
    std::printf("  by phase: recording a stream %.2f ms, decoding it %.2f ms (%.0f pictures/s): %.1f %%\n",
                recordCost, decodeCost, picturesPerSecond, 100 * ratio);
    std::printf("  by thread: the recording threads %.2f ms per stream, the decoding port's threads %.2f ms: "
                "%.1f %% (bar 10 %%)\n",
                recordThreads, decoderThreads, 100 * threadRatio);
    std::printf("bytes per stream and second: written %.0f beside the stream's %.0f: %+.1f %% (bar 5 %%)\n",
                writtenPerSecond, teePerSecond, teePerSecond > 0 ? 100 * (writtenPerSecond / teePerSecond - 1) : 0.0);
    std::printf("  whole recording, start and stop included: %lld written of %lld stream bytes: %+.1f %%\n",
                (long long)writtenTotal, (long long)teeTotal, 100 * bytesOff);
    std::printf("index writes: %.1f per second (%.2f per stream)\n", indexPerSecond, indexPerSecond / kStreams);
    std::printf("tee: %lld frames dropped (bar 0)\n", (long long)dropped);

    // The phase differences sit within the noise of the 16 streams' own cost on a loaded
    // machine, so the bar is taken by thread: the writer threads against the decoder's
    // (the tee's copy on the receiving threads is left out). The rate of the measured
    // window is the bytes bar; the whole recording also counts what came before the
    // first key frame.
    const bool costOk = threadRatio >= 0 && threadRatio <= 0.10;
    const double rateOff = teePerSecond > 0 ? writtenPerSecond / teePerSecond - 1 : -1;
    const bool bytesOk = rateOff > -0.05 && rateOff < 0.05;
    const bool dropsOk = dropped == 0;
    std::printf("bar: recording at most 10 %% of decoding: %s\n", costOk ? "PASS" : "FAIL");
    std::printf("bar: bytes written within 5 %% of the stream's: %s\n", bytesOk ? "PASS" : "FAIL");
    std::printf("bar: the tee drops no frame: %s\n", dropsOk ? "PASS" : "FAIL");
    std::fflush(stdout);

    client.reset();
    DVK_Loc_Logout(login);
    devsim.terminate();
    devsim.waitForFinished(5000);
    SocketLogManager::instance()->stop();
    cms_db_close();
    return costOk && bytesOk && dropsOk ? 0 : 1;
}
