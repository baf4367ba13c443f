// The media calls of the device SDK against devsim over loopback: live streams decoded by
// the playback library, main and sub stream, many viewers, record searches, playback by
// time with its controls, downloads and recordings read by ffprobe, a full disk, PC record
// files read back, talkback and firmware and configuration transfers.

#include "../torvane/ffprobe_info.h"
#include "dev_sim.h"
#include "devkora.h"
#include "devkora_recorder.h"
#include "link_digest.h"
#include "movira.h"
#include "pattern_encoder.h"
#include "firmware_package.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sys/resource.h>

#include <atomic>
#include <cstring>

using vantora::test::FwFault;
using vantora::test::FwPackage;
using vantora::test::TempProgramDir;
using vantora::test::firmwarePackage;
using vantora::test::writeFwPackage;
using vantora::test::waitFor;

namespace {

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    c.rebootMs = 300;
    for (int i = 0; i < 2; ++i) {
        DeviceConfig d;
        d.name = QString("Cam %1").arg(i + 1);
        d.password = "pw" + QByteArray::number(i);
        d.serial = "SIMM" + QByteArray::number(1000 + i);
        d.model = "IPC-S2";
        d.main = {320, 180, 25, 300000};
        d.sub = {192, 108, 15, 100000};
        d.downloadSpeed = 20;
        c.devices << d;
    }
    DeviceConfig r = c.devices[0];
    r.name = "Rec";
    r.recorder = true;
    r.channels = 4;
    r.serial = "SIMMR1";
    r.model = "NVR-S4";
    c.devices << r;
    DeviceConfig slow = c.devices[0];   // key frames only every 10 s, or when asked
    slow.name = "Slow GOP";
    slow.serial = "SIMM1010";
    slow.main.keyFrameSeconds = 10;
    slow.sub.keyFrameSeconds = 10;
    c.devices << slow;
    DeviceConfig shared = r;   // all channels on one encode per stream kind
    shared.name = "Shared Rec";
    shared.serial = "SIMMR2";
    shared.sharedEncoder = true;
    c.devices << shared;
    return c;
}

int fdCount()
{
    return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

int threadCount()
{
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

QString todayAt(const char *hms)
{
    return QDate::currentDate().toString("yyyyMMdd") + hms;
}

qint64 msOf(const QString &t)
{
    return QDateTime::fromString(t, "yyyyMMddHHmmss").toMSecsSinceEpoch();
}

// What one stream's callback saw. Filled on the SDK's threads.
struct Sink {
    QMutex mutex;
    QList<int> types;               // data types in order
    QList<double> videoTimes;       // frame times of video frames
    QList<qint64> videoArrivals;    // monotonic ms at the callback
    QList<QByteArray> videoFrames;  // kept when keepFrames
    QList<bool> keys;
    StreamHeader header{};
    int headers = 0;
    int audio = 0;
    bool userOk = true;
    void *expectedUser = nullptr;
    bool keepFrames = false;
    QElapsedTimer clock;

    QList<int64_t> liveHandles;   // live streams delivering here, stopped with the sink

    Sink() { clock.start(); }
    // a test that ends early must not leave a stream writing into a sink that is gone
    ~Sink()
    {
        for (int64_t h : liveHandles)
            DVK_Loc_StopRealPlay(h);
    }
    void add(int type, const char *data, int length, double t, void *user, bool key)
    {
        QMutexLocker l(&mutex);
        types << type;
        if (user != expectedUser)
            userOk = false;
        if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader))) {
            memcpy(&header, data, sizeof header);
            ++headers;
        } else if (type == DVK_DATA_VIDEO) {
            videoTimes << t;
            videoArrivals << clock.elapsed();
            keys << key;
            if (keepFrames)
                videoFrames << QByteArray(data, length);
        } else if (type == DVK_DATA_AUDIO) {
            ++audio;
        }
    }
    int videoCount()
    {
        QMutexLocker l(&mutex);
        return videoTimes.size();
    }
    double lastTime()
    {
        QMutexLocker l(&mutex);
        return videoTimes.isEmpty() ? 0 : videoTimes.last();
    }
};

int liveCallback(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *sink = static_cast<Sink *>(h->pUser);
    sink->add(type, data, length, h->dTimeStamp, h->pUser, h->iFrameType != 0);
    return 0;
}

// Where replayed frames go. A playback may still deliver when its test ends (early on a
// failure, or while a stop is on its way), so the target is taken under a lock that the
// test's ReplayTarget takes too before its sink goes out of scope.
QMutex g_replayMutex;
Sink *g_replay = nullptr;   // guarded by g_replayMutex
int replayCallback(int64_t, int type, const char *data, int length, DKV_REPLAY_FRAME_HEADER *h)
{
    QMutexLocker l(&g_replayMutex);
    if (g_replay)
        g_replay->add(type, data, length, h->dTimeStamp, g_replay->expectedUser, h->iFrameType != 0);
    return 0;
}

struct ReplayTarget {
    explicit ReplayTarget(Sink *sink) { set(sink); }
    ~ReplayTarget() { set(nullptr); }
    static void set(Sink *sink)
    {
        QMutexLocker l(&g_replayMutex);
        g_replay = sink;
    }
};

// The transfer calls that run in the background and report by event 14 / 15.
enum class Transfer { ConfigPack, ConfigPackLocked, Kind4, Kind8, ByType6 };

int startTransfer(Transfer t, int64_t h, const char *path)
{
    switch (t) {
    case Transfer::ConfigPack: return DVK_Loc_UploadConfigPack(h, path);
    case Transfer::ConfigPackLocked: return DVK_Loc_UploadConfigPackEx(h, path, 1);
    case Transfer::Kind4: return DVK_Loc_UploadFileKind4(h, path);
    case Transfer::Kind8: return DVK_Loc_UploadFileKind8(h, path);
    case Transfer::ByType6: return DVK_Loc_UploadFileByType(h, 6, path);
    }
    return -1;
}

QByteArray transferBytes(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) ^ (i >> 7));
    return b;
}

// Decoded pictures with their burned-in seconds.
struct Decoded {
    QMutex mutex;
    QList<quint32> seconds;
    QList<qint64> arrivals;
    QElapsedTimer clock;
    int width = 0;
};

int decodeCallback(int, FRAME_INFO *f, void *user)
{
    auto *d = static_cast<Decoded *>(user);
    if (f->nType != MVR_FRAME_VIDEO)
        return 0;
    quint32 s = 0;
    const bool ok = PatternEncoder::readTimeCode(f->pData[0], f->nLinesize[0], f->nWidth, f->nHeight, &s);
    QMutexLocker l(&d->mutex);
    d->width = f->nWidth;
    if (ok) {
        d->seconds << s;
        d->arrivals << d->clock.elapsed();
    }
    return 0;
}

// The marker square of the last decoded picture (the PTZ framing as the viewer sees it).
struct Framed {
    QMutex mutex;
    QRect marker;
    int frames = 0;
};

int framedCallback(int, FRAME_INFO *f, void *user)
{
    auto *d = static_cast<Framed *>(user);
    if (f->nType != MVR_FRAME_VIDEO)
        return 0;
    const QRect r = PatternEncoder::findMarker(f->pData[0], f->nLinesize[0], f->nWidth, f->nHeight);
    QMutexLocker l(&d->mutex);
    d->marker = r;
    ++d->frames;
    return 0;
}

struct LiveDecode {
    int port = 0;
    Decoded decoded;
    std::atomic<bool> opened{false};
    std::atomic<int> calls{0};
};

int decodingCallback(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *ld = static_cast<LiveDecode *>(h->pUser);
    ++ld->calls;
    if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader))) {
        const auto *sh = reinterpret_cast<const StreamHeader *>(data);
        if (MVR_OpenStream(ld->port, &sh->video, int(sizeof sh->video), MVR_STREAM_VIDEO, MVR_OPEN_STREAM_DEFAULT) == 0)
            ld->opened = true;
    } else if (type == DVK_DATA_VIDEO && ld->opened) {
        while (MVR_InputVideoData(ld->port, data, length, h->iFrameType, int(qint64(h->dTimeStamp) % 2147483647)) == MVR_ERR_QUEUE_FULL)
            QThread::msleep(5);
    }
    return 0;
}

const char *kRecordName = "101500-av-0";
int nameCallback(int64_t, char *name, int size, void *user)
{
    if (!user)
        return -1;
    qstrncpy(name, kRecordName, size);
    return 0;
}

// a name callback that calls back into the library (the client takes its own locks here)
int stoppingNameCallback(int64_t handle, char *name, int size, void *)
{
    DVK_Loc_StopRecordFile(handle);
    qstrncpy(name, "stopped", size);
    return 0;
}

} // namespace

class TestDevkoraMedia : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();

    int64_t login(int i)
    {
        const QByteArray pw = m_sim.device(i)->config().password;
        return DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", pw.constData(), nullptr, "", -1);
    }

    int64_t play(int64_t h, void *user, int stream = 0, DVK_RealDataCallBack cb = liveCallback)
    {
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iStreamSelector = stream;
        p.pUser = user;
        p.iChannel = -1;
        const QByteArray url = "zel://127.0.0.1";
        const int64_t handle = DVK_Loc_RealPlayEx(h, url.constData(), "admin", "", cb, &p, "");
        if (handle > 0 && cb == liveCallback)
            static_cast<Sink *>(user)->liveHandles << handle;
        return handle;
    }

private slots:
    void initTestCase()
    {
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "4000");
        DVK_SetReplayDataCallBack(replayCallback, reinterpret_cast<void *>(0x5150));
        QCOMPARE(MVR_Init(), 0);
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetReplayDataCallBack(nullptr, nullptr);
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        MVR_Cleanup();
        m_sim.stop();
    }

    void init() { rec.clear(); }

    // The first picture within 2 s, 25 pictures a second for 5 s, the burned-in time
    // advancing; a stop leaves no thread of the stream and no viewer on the device.
    void liveStreamDecodes()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        const int threadsBefore = threadCount();
        const int fdsBefore = fdCount();
        LiveDecode ld;
        ld.port = MVR_GetPort();
        QVERIFY(ld.port > 0);
        MVR_SetStreamPlayMode(ld.port, STREAM_PLAY_MODE_REAL_TIME);
        MVR_SetDecCallBack(ld.port, decodeCallback, &ld.decoded);
        QCOMPARE(MVR_Play(ld.port, nullptr), 0);
        ld.decoded.clock.start();
        const int64_t sh = play(h, &ld, 0, decodingCallback);
        QVERIFY(sh > 0 && sh != h);
        auto decodedCount = [&] {
            QMutexLocker l(&ld.decoded.mutex);
            return ld.decoded.seconds.size();
        };
        QVERIFY(waitFor([&] { return decodedCount() > 0; }, 2000));
        int startCount;
        quint32 firstSecond;
        {
            QMutexLocker l(&ld.decoded.mutex);
            startCount = ld.decoded.seconds.size();
            firstSecond = ld.decoded.seconds.first();
        }
        QTest::qWait(5000);
        quint32 lastSecond;
        int frames;
        {
            QMutexLocker l(&ld.decoded.mutex);
            frames = ld.decoded.seconds.size() - startCount;
            lastSecond = ld.decoded.seconds.last();
            QCOMPARE(ld.decoded.width, 320);
        }
        QVERIFY2(frames >= 110 && frames <= 140, qPrintable(QString::number(frames)));   // 25 fps
        QVERIFY2(lastSecond >= firstSecond + 4 && lastSecond <= firstSecond + 7,
                 qPrintable(QString("%1 -> %2").arg(firstSecond).arg(lastSecond)));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(qAbs(qint64(lastSecond) - now) <= 2);   // the device's clock is burned in

        QCOMPARE(DVK_Loc_StopRealPlay(sh), 0);
        const int after = ld.calls;
        MVR_FreePort(ld.port);
        QVERIFY(waitFor([&] { return m_sim.device(0)->liveViewers() == 0 && m_sim.device(0)->liveEncoders() == 0; }));
        QVERIFY(waitFor([&] { return threadCount() <= threadsBefore; }));
        QVERIFY(waitFor([&] { return fdCount() <= fdsBefore; }));   // no socket or file left open
        QTest::qWait(200);
        QCOMPARE(ld.calls.load(), after);   // no data call after the stop
        QVERIFY(DVK_Loc_StopRealPlay(sh) < 0);   // gone
        DVK_Loc_Logout(h);
    }

    // A PTZ move reaches the running stream: the viewer's picture shows the scene moved
    // against the pan and grown by the zoom, where the device's framing puts it.
    void ptzMovesTheLivePicture()
    {
        const int64_t h = login(1);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        LiveDecode ld;
        Framed framed;
        ld.port = MVR_GetPort();
        MVR_SetStreamPlayMode(ld.port, STREAM_PLAY_MODE_REAL_TIME);
        MVR_SetDecCallBack(ld.port, framedCallback, &framed);
        QCOMPARE(MVR_Play(ld.port, nullptr), 0);
        const int64_t sh = play(h, &ld, 0, decodingCallback);
        QVERIFY(sh > 0);
        const auto marker = [&] {
            QMutexLocker l(&framed.mutex);
            return framed.frames > 0 ? framed.marker : QRect();
        };
        const auto near = [](const QRect &a, const QRect &b) {
            return !a.isEmpty() && qAbs(a.left() - b.left()) <= 3 && qAbs(a.right() - b.right()) <= 3;
        };
        QVERIFY(waitFor([&] { return near(marker(), PatternEncoder::markerRect(320, 180, {})); }, 3000));
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<xml><cmd>right</cmd><panspeed>6</panspeed></xml>"), 0);
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<xml><cmd>stop</cmd></xml>"), 0);
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<xml><cmd>zoomtele</cmd></xml>"), 0);
        const PatternEncoder::Framing moved{6, 0, 1};
        QVERIFY(waitFor([&] { return m_sim.device(1)->framingAt(-1, m_sim.device(1)->deviceNowMs()) == moved; }));
        QVERIFY2(waitFor([&] { return near(marker(), PatternEncoder::markerRect(320, 180, moved)); }, 3000),
                 qPrintable(QString("marker at %1..%2").arg(marker().left()).arg(marker().right())));
        QVERIFY(marker().center().x() < 160 - 20);
        QCOMPARE(DVK_Loc_StopRealPlay(sh), 0);
        MVR_FreePort(ld.port);
        DVK_Loc_Logout(h);
    }

    // What an operator does in the PTZ panel, in the panel's own texts: store presets 1 and 2
    // at two pans, zoom away, call each back; then a cruise over both with a stay of one
    // second visits them in turn until it is stopped, and a manual move ends a running one.
    // The picture is read back from the pattern's marker.
    void ptzPresetCallAndCruiseFrameTheLivePicture()
    {
        const int64_t h = login(1);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        VirtualDevice *cam = m_sim.device(1);
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<xml><cmd>ptz_reset</cmd></xml>"), 0);
        LiveDecode ld;
        Framed framed;
        ld.port = MVR_GetPort();
        MVR_SetStreamPlayMode(ld.port, STREAM_PLAY_MODE_REAL_TIME);
        MVR_SetDecCallBack(ld.port, framedCallback, &framed);
        QCOMPARE(MVR_Play(ld.port, nullptr), 0);
        const int64_t sh = play(h, &ld, 0, decodingCallback);
        QVERIFY(sh > 0);
        const auto marker = [&] {
            QMutexLocker l(&framed.mutex);
            return framed.frames > 0 ? framed.marker : QRect();
        };
        // the picture shows the framing (a pan moves the marker by 5 pixels a step here)
        const auto shows = [&](const PatternEncoder::Framing &f, int ms = 3000) {
            const QRect want = PatternEncoder::markerRect(320, 180, f);
            return waitFor([&] {
                const QRect m = marker();
                return !m.isEmpty() && qAbs(m.left() - want.left()) <= 3 && qAbs(m.right() - want.right()) <= 3;
            }, ms);
        };
        const auto send = [&](const QByteArray &text) { return DVK_Loc_PtzControlXml(h, text.constData()); };
        const auto move = [&](const char *dir, int speed) {
            return send(QByteArray("<channelid>0</channelid>\n<xml><cmd>") + dir + "</cmd><panspeed>" +
                        QByteArray::number(speed) + "</panspeed></xml>") == 0 &&
                   send("<channelid>0</channelid>\n<xml><cmd>stop</cmd></xml>") == 0;
        };
        const auto preset = [](const char *cmd, int n) {
            return QByteArray("<xml><cmd>") + cmd + "</cmd>\n\t\t\t<preset>" + QByteArray::number(n) +
                   "</preset>\n\t\t\t<flag>1</flag></xml>";
        };
        const PatternEncoder::Framing p1{5, 0, 0}, p2{-5, 0, 0};
        QVERIFY(shows({}));
        QVERIFY(move("right", 5));
        QCOMPARE(send(preset("setpreset", 1)), 0);
        QVERIFY(move("left", 10));
        QCOMPARE(send(preset("setpreset", 2)), 0);
        QCOMPARE(send("<xml>\t\t\t\t\t\t\t<cmd>zoomtele</cmd>\t\t\t\t\t\t\t</xml>"), 0);
        QVERIFY(shows({-5, 0, 1}));
        QCOMPARE(send(preset("callpreset", 1)), 0);
        QVERIFY2(shows(p1), qPrintable(QString("marker at %1..%2").arg(marker().left()).arg(marker().right())));
        QCOMPARE(send(preset("callpreset", 2)), 0);
        QVERIFY(shows(p2));
        send(preset("callpreset", 9));   // no such preset: the head stays
        QVERIFY(waitFor([&] { return cam->ptzLog().last().text.contains("<preset>9<"); }));
        QCOMPARE(cam->framingAt(-1, cam->deviceNowMs()), p2);

        for (int n : {1, 2})
            QCOMPARE(send("<xml><cmd>AddOrbit</cmd>\n\t\t\t<orbit_id>1</orbit_id>\n\t\t\t<orbit_type>1</orbit_type>\n\t\t\t"
                          "<preset_id>" + QByteArray::number(n) + "</preset_id>\n\t\t\t<time>1</time>\n\t\t\t</xml>"),
                     0);
        const QByteArray autoOrbit = "<xml><cmd>AutoOrbit</cmd>\n\t\t\t<orbit_id>1</orbit_id>\n\t\t\t<orbit_type>1</orbit_type></xml>";
        QCOMPARE(send(autoOrbit), 0);
        // first point at once, then each in turn after its stay, round and round
        QVERIFY(shows(p1, 800));
        QVERIFY(shows(p2, 2000));
        QVERIFY(shows(p1, 2000));
        QCOMPARE(cam->ptz().runningOrbit(), 101);
        QCOMPARE(send("<xml><cmd>StopOrbit</cmd></xml>"), 0);
        QVERIFY(waitFor([&] { return cam->ptz().runningOrbit() == 0; }));
        const PatternEncoder::Framing stopped = cam->framingAt(-1, cam->deviceNowMs());
        QTest::qWait(2200);
        QCOMPARE(cam->framingAt(-1, cam->deviceNowMs()), stopped);
        QVERIFY(shows(stopped, 500));
        // the operator takes the head over: the route ends where the move left it
        QCOMPARE(send(autoOrbit), 0);
        QVERIFY(waitFor([&] { return cam->ptz().runningOrbit() == 101; }));
        QVERIFY(move("up", 3));
        QVERIFY(waitFor([&] { return cam->ptz().runningOrbit() == 0; }));
        const PatternEncoder::Framing taken = cam->framingAt(-1, cam->deviceNowMs());
        QCOMPARE(taken.tilt, 3);
        QVERIFY(shows(taken));
        QTest::qWait(1500);
        QCOMPARE(cam->framingAt(-1, cam->deviceNowMs()), taken);

        QCOMPARE(send("<xml><cmd>ptz_reset</cmd></xml>"), 0);
        QCOMPARE(DVK_Loc_StopRealPlay(sh), 0);
        MVR_FreePort(ld.port);
        DVK_Loc_Logout(h);
    }

    // Header first with the caller's user pointer; main and sub stream of one camera at
    // once; 8 viewers of one stream share one encoder.
    void mainSubAndManyViewers()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        Sink main, sub;
        main.expectedUser = &main;
        sub.expectedUser = &sub;
        const int64_t m = play(h, &main, 0), s = play(h, &sub, 1);
        QVERIFY(m > 0 && s > 0 && m != s);
        QVERIFY(waitFor([&] { return main.videoCount() > 25 && sub.videoCount() > 15; }, 4000));
        {
            QMutexLocker l1(&main.mutex), l2(&sub.mutex);
            QCOMPARE(main.types.first(), int(DVK_DATA_STREAM_HEADER));
            QCOMPARE(sub.types.first(), int(DVK_DATA_STREAM_HEADER));
            QVERIFY(main.userOk && sub.userOk);
            QCOMPARE(QByteArray(main.header.video.szCodec), QByteArray("H264"));
            QCOMPARE(main.header.video.iWidth, 320);
            QCOMPARE(sub.header.video.iWidth, 192);
            QCOMPARE(QByteArray(main.header.audio.szCodec), QByteArray("G711U"));
            QVERIFY(main.header.video.iConfigLen > 4);
            QVERIFY(main.keys.first());   // a stream starts at a key frame
            QVERIFY(main.audio > 0);
        }
        QCOMPARE(m_sim.device(0)->liveEncoders(), 2);
        DVK_Loc_StopRealPlay(m);
        DVK_Loc_StopRealPlay(s);

        const int64_t h2 = login(1);
        QVERIFY(h2 > 0);
        Sink viewers[8];
        int64_t handles[8];
        for (int i = 0; i < 8; ++i) {
            viewers[i].expectedUser = &viewers[i];
            handles[i] = play(i < 4 ? h2 : login(1), &viewers[i], 0);
            QVERIFY(handles[i] > 0);
        }
        QVERIFY(waitFor([&] {
            for (Sink &v : viewers)
                if (v.videoCount() < 25)
                    return false;
            return true;
        }, 5000));
        QCOMPARE(m_sim.device(1)->liveViewers(), 8);
        QCOMPARE(m_sim.device(1)->liveEncoders(), 1);
        for (int64_t sh : handles)
            QCOMPARE(DVK_Loc_StopRealPlay(sh), 0);
        QVERIFY(waitFor([&] { return m_sim.device(1)->liveEncoders() == 0; }));

        // a recorder channel by the live selector: channel 3 (0-based 2), sub stream
        const int64_t hr = login(2);
        QVERIFY(hr > 0);
        Sink channel;
        channel.expectedUser = &channel;
        const int64_t cs = play(hr, &channel, DVK_LIVE_SELECTOR(2, 1));
        QVERIFY(cs > 0);
        QVERIFY(waitFor([&] { return channel.videoCount() > 5; }));
        {
            QMutexLocker l(&channel.mutex);
            QCOMPARE(channel.header.video.iWidth, 192);
        }
        QVERIFY(play(hr, &channel, DVK_LIVE_SELECTOR(9, 0)) == 0);   // no such channel
        DVK_Loc_StopRealPlay(cs);
        DVK_Loc_LogoutAll();
    }

    // A recorder sharing its encoders: channels of one stream kind carry the same encode,
    // a channel joining late still starts with the header and a key frame, and each kind's
    // encoder stops with its last channel.
    void sharedEncoderRecorder()
    {
        VirtualDevice *dev = m_sim.device(4);
        const int64_t h = login(4);
        QVERIFY(h > 0);
        Sink ch[4];
        int64_t handles[4];
        const int selectors[4] = {DVK_LIVE_SELECTOR(0, 0), DVK_LIVE_SELECTOR(1, 0), DVK_LIVE_SELECTOR(1, 1),
                                  DVK_LIVE_SELECTOR(2, 0)};
        for (int i = 0; i < 3; ++i) {
            ch[i].expectedUser = &ch[i];
            ch[i].keepFrames = true;
            handles[i] = play(h, &ch[i], selectors[i]);
            QVERIFY(handles[i] > 0);
        }
        QVERIFY(waitFor([&] { return ch[0].videoCount() > 30 && ch[2].videoCount() > 5; }, 5000));
        QCOMPARE(dev->liveEncoders(), 2);
        ch[3].expectedUser = &ch[3];
        ch[3].keepFrames = true;
        handles[3] = play(h, &ch[3], selectors[3]);
        QVERIFY(handles[3] > 0);
        QVERIFY(waitFor([&] { return ch[3].videoCount() > 5; }, 5000));
        const QList<QPair<int, int>> served{{0, 0}, {1, 0}, {1, 1}, {2, 0}};
        QCOMPARE(dev->servedStreams(), served);
        QCOMPARE(dev->liveEncoders(), 2);
        {
            QMutexLocker l0(&ch[0].mutex), l3(&ch[3].mutex);
            QCOMPARE(ch[3].types.first(), int(DVK_DATA_STREAM_HEADER));
            QVERIFY(ch[3].keys.first());
            QCOMPARE(ch[3].header.video.iWidth, 320);
            // the late channel's first frame is one the first channel got too
            QVERIFY(ch[0].videoFrames.contains(ch[3].videoFrames.first()));
        }
        QCOMPARE(DVK_Loc_StopRealPlay(handles[0]), 0);
        QCOMPARE(DVK_Loc_StopRealPlay(handles[2]), 0);   // the sub stream's only channel
        QVERIFY(waitFor([&] { return dev->liveEncoders() == 1; }));
        const int before = ch[1].videoCount();
        QVERIFY(waitFor([&] { return ch[1].videoCount() > before + 10; }));
        QCOMPARE(DVK_Loc_StopRealPlay(handles[1]), 0);
        QCOMPARE(DVK_Loc_StopRealPlay(handles[3]), 0);
        QVERIFY(waitFor([&] { return dev->liveEncoders() == 0 && dev->servedStreams().isEmpty(); }));
        for (Sink &s : ch)
            s.liveHandles.clear();
        DVK_Loc_Logout(h);
    }

    void recordSearches()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        const QByteArray today = QDate::currentDate().toString("yyyyMMdd").toLatin1();
        QCOMPARE(DVK_Loc_SearchRecordFile(h, 0, today.constData(), -1), 0);
        QCOMPARE(DVK_Loc_SearchRecordFileSec(h, 0, today.constData(), -1), 0);
        const QByteArray month = today.left(6);
        QCOMPARE(DVK_Loc_SearchRecordByDate(h, 0, month.constData(), -1), 0);
        const QByteArray query = "<REQUEST_PARAM\nRecordMode=\"ALL\"\nStartTime=\"" + today +
                                 " 00:00:00\"\nEndTime=\"" + today + " 23:59:59\"\nMediaType=\"AUDIOVIDEO\"\n"
                                 "StreamIndex=\"0\"\nMinSize=\"-1\"\nMaxSize=\"-1\"\nPage=\"0\"\n/>";
        QCOMPARE(DVK_Loc_SendCommand(h, 1021, 0, query.constData(), -1), 0);
        QVERIFY(DVK_Loc_SearchRecordFile(h, 0, "2026-1", -1) < 0);   // not a day
        QVERIFY(waitFor([&] {
            return !rec.answersFor(h, 3001).isEmpty() && !rec.answersFor(h, 3017).isEmpty() &&
                   !rec.answersFor(h, 3016).isEmpty() && !rec.answersFor(h, 1021).isEmpty();
        }));
        const QByteArray day = rec.answersFor(h, 3001).first().data;
        const QRegularExpression mapRe("Stream=\"([A-Z]+)\"");
        const QString map = mapRe.match(QString::fromLatin1(day)).captured(1);
        QCOMPARE(map.size(), 1440);
        QCOMPARE(map[0], QChar('A'));           // ordinary from midnight
        QCOMPARE(map[6 * 60 + 10], QChar('B')); // motion 06:00 - 06:30
        QCOMPARE(map[6 * 60 + 45], QChar('C')); // nothing 06:30 - 07:00
        QCOMPARE(map[12 * 60 + 5], QChar('D')); // alarm 12:00 - 12:10
        QVERIFY(day.contains("Time=\"" + today + "\""));
        QVERIFY(rec.answersFor(h, 3017).first().data.contains(
            "TimeSliceInfo=\"000000-060000-A,060000-063000-B,070000-120000-A,120000-121000-D,121000-240000-A\""));
        const QByteArray monthAnswer = rec.answersFor(h, 3016).first().data;
        const QString days = QRegularExpression("RecordData=\"([01]+)\"").match(QString::fromLatin1(monthAnswer)).captured(1);
        QCOMPARE(days.size(), QDate::currentDate().daysInMonth());
        for (int d = 1; d <= days.size(); ++d) {
            const QDate date = QDate::currentDate().addDays(d - QDate::currentDate().day());
            const bool recorded = date <= QDate::currentDate() && date.daysTo(QDate::currentDate()) < 15;
            QCOMPARE(days[d - 1], recorded ? QChar('1') : QChar('0'));
        }
        const QByteArray files = rec.answersFor(h, 1021).first().data;
        QVERIFY(files.startsWith("<RESPONSE_PARAM FileCount="));
        QCOMPARE(files.count("<File "), 20);   // one page
        QVERIFY(files.contains("FilePath=\"/mnt/sd/record/" + today + "/000000.mp4\""));
        DVK_Loc_Logout(h);
    }

    // Starts at the asked second; pause, resume, speed 2 and 1/2, seek, and a start in a
    // gap goes to the next recording.
    void playbackByTime()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        Sink sink;
        sink.expectedUser = reinterpret_cast<void *>(0x5150);
        ReplayTarget replayTarget(&sink);
        const QString start = todayAt("055950");
        QCOMPARE(DVK_Loc_PlayBackByTime(h, 0, start.toLatin1().constData(), DVK_RECORD_ALL, -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 3002).isEmpty(); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 3002).first().value), 0);
        QVERIFY(waitFor([&] { return sink.videoCount() > 10; }));
        {
            QMutexLocker l(&sink.mutex);
            QCOMPARE(sink.types.first(), int(DVK_DATA_STREAM_HEADER));
            QCOMPARE(qint64(sink.videoTimes.first()), msOf(start));
            QVERIFY(sink.userOk);
        }
        // recording time advanced per wall second, measured over a window
        auto rate = [&](int ms) {
            const double t0 = sink.lastTime();
            QElapsedTimer w;
            w.start();
            QTest::qWait(ms);
            return (sink.lastTime() - t0) / double(w.elapsed());
        };
        const double normal = rate(1500);
        QVERIFY2(normal > 0.8 && normal < 1.2, qPrintable(QString::number(normal)));
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_PAUSE, 0, 0, nullptr, -1), 0);
        QTest::qWait(300);
        QVERIFY(rate(1000) == 0.0);
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_RESUME, 0, 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return rate(300) > 0; }));
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_SPEED, 2, 0, nullptr, -1), 0);
        QTest::qWait(300);
        const double fast = rate(1500);
        QVERIFY2(fast > 1.6 && fast < 2.4, qPrintable(QString::number(fast)));
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_SECOND_SPEED, 2, 0, nullptr, -1), 0);
        QTest::qWait(300);
        const double slow = rate(2000);
        QVERIFY2(slow > 0.35 && slow < 0.65, qPrintable(QString::number(slow)));
        // key frames only at speed 8
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_SPEED, 8, 1, nullptr, -1), 0);
        QTest::qWait(400);
        const int keyStart = sink.videoCount();
        QTest::qWait(1500);
        {
            QMutexLocker l(&sink.mutex);
            QVERIFY(sink.keys.size() > keyStart);
            for (int i = keyStart; i < sink.keys.size(); ++i)
                QVERIFY(sink.keys[i]);
        }
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_SPEED, 0, 0, nullptr, -1), 0);
        const QString target = todayAt("120000");
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_SEEK, 0, 0, target.toLatin1().constData(), -1), 0);
        QVERIFY(waitFor([&] {
            const double t = sink.lastTime();
            return t >= msOf(target) && t < msOf(target) + 2000;
        }));
        // a failed control (seek where nothing is recorded later today) answers 3010
        const QString late = QDate::currentDate().addDays(1).toString("yyyyMMdd") + "010000";
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_SEEK, 0, 0, late.toLatin1().constData(), -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 3010).isEmpty(); }));
        QVERIFY(DVK_ANSWER_STATUS(rec.answersFor(h, 3010).first().value) != 0);

        // a start inside the gap of 06:30 - 07:00 begins at 07:00
        rec.clear();
        const int before = sink.videoCount();
        QCOMPARE(DVK_Loc_PlayBackByTime(h, 0, todayAt("064000").toLatin1().constData(), DVK_RECORD_ALL, -1), 0);
        QVERIFY(waitFor([&] {
            QMutexLocker l(&sink.mutex);
            for (int i = before; i < sink.videoTimes.size(); ++i)
                if (qint64(sink.videoTimes[i]) < msOf(todayAt("070000")) && sink.videoTimes[i] > msOf(todayAt("062900")))
                    return false;
            return sink.videoTimes.size() > before + 5 &&
                   qint64(sink.videoTimes.last()) >= msOf(todayAt("070000"));
        }));
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_STOP, 0, 0, nullptr, -1), 0);
        const int stopped = sink.videoCount();
        QTest::qWait(300);
        QCOMPARE(sink.videoCount(), stopped);   // nothing after the stop

        // nothing recorded at all on that day: 3002 with -15
        rec.clear();
        const QString old = QDate::currentDate().addDays(-40).toString("yyyyMMdd") + "100000";
        QCOMPARE(DVK_Loc_PlayBackByTime(h, 0, old.toLatin1().constData(), DVK_RECORD_ALL, -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 3002).isEmpty(); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 3002).first().value), int(DVK_ERR_NO_RECORD));
        ReplayTarget::set(nullptr);
        DVK_Loc_Logout(h);
    }

    // A 60 s download is a file of 60 s (within a GOP) with progress to 100.
    void downloadByTime()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        TempProgramDir dir;
        const QString path = dir.filePath("download.mp4");
        QCOMPARE(DVK_Loc_DownloadByTime(h, 0, todayAt("010000").toLatin1().constData(),
                                        todayAt("010100").toLatin1().constData(), path.toUtf8().constData(), -1), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_DOWNLOAD_ENDED); }, 30000));
        QCOMPARE(rec.answersFor(h, 3013).size(), 1);
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 3013).first().value), int(DVK_ERR_RECORD_END));
        int last = -1;
        bool increasing = true;
        for (const Received &r : rec.events())
            if (r.handle == h && r.value == DVK_EVENT_DOWNLOAD_PROGRESS) {
                const int pos = QRegularExpression("DownloadPos=\"(\\d+)\"").match(QString::fromLatin1(r.data)).captured(1).toInt();
                increasing = increasing && pos > last;
                last = pos;
                QVERIFY(r.data.contains("Timestamp=\""));
            }
        QVERIFY(increasing);
        QCOMPARE(last, 100);
        const ProbeInfo info = ffprobe(path);
        QVERIFY(info.ok);
        QCOMPARE(info.videoCodec, QString("h264"));
        QCOMPARE(info.audioCodec, QString("aac"));
        QVERIFY2(qAbs(info.durationS - 60.0) <= 1.0, qPrintable(QString::number(info.durationS)));

        // a span without recordings: -15 and no file
        rec.clear();
        const QString empty = dir.filePath("empty.mp4");
        QCOMPARE(DVK_Loc_DownloadByTime(h, 0, todayAt("063500").toLatin1().constData(),
                                        todayAt("064500").toLatin1().constData(), empty.toUtf8().constData(), -1), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_DOWNLOAD_ENDED); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 3013).first().value), int(DVK_ERR_NO_RECORD));
        QVERIFY(!QFile::exists(empty));
        // an existing target is refused at once
        const QString taken = dir.writeFile("taken.mp4", "x");
        QVERIFY(DVK_Loc_DownloadByTime(h, 0, todayAt("010000").toLatin1().constData(),
                                       todayAt("010100").toLatin1().constData(), taken.toUtf8().constData(), -1) < 0);
        DVK_Loc_Logout(h);
    }

    // A write that fails midway (a file size limit in place of a full disk): answer 3013
    // with a failure, event 80, and the file keeps what was written.
    void downloadOnAFullDisk()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        TempProgramDir dir;
        const QString path = dir.filePath("full.mp4");
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 300 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QCOMPARE(DVK_Loc_DownloadByTime(h, 0, todayAt("020000").toLatin1().constData(),
                                        todayAt("021000").toLatin1().constData(), path.toUtf8().constData(), -1), 0);
        const bool ended = waitFor([&] { return rec.hasEvent(h, DVK_EVENT_DOWNLOAD_ENDED); }, 30000);
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(ended);
        const int status = DVK_ANSWER_STATUS(rec.answersFor(h, 3013).first().value);
        QVERIFY(status != 0 && status != DVK_ERR_RECORD_END && status != DVK_ERR_NO_RECORD);
        const ProbeInfo info = ffprobe(path);
        QVERIFY(info.ok);
        QVERIFY(info.videoFrames > 25);
        DVK_Loc_Logout(h);
    }

    // The connection breaks off midway: a failure, never a success, and what was written stays.
    void downloadCutOff()
    {
        const int64_t h = login(1);
        QVERIFY(h > 0);
        TempProgramDir dir;
        const QString path = dir.filePath("cut.mp4");
        QCOMPARE(DVK_Loc_DownloadByTime(h, 0, todayAt("030000").toLatin1().constData(),
                                        todayAt("033000").toLatin1().constData(), path.toUtf8().constData(), -1), 0);
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_DOWNLOAD_PROGRESS) >= 3; }, 10000));
        m_sim.device(1)->dropConnections();
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_DOWNLOAD_ENDED); }, 10000));
        const int status = DVK_ANSWER_STATUS(rec.answersFor(h, 3013).first().value);
        QVERIFY(status != 0 && status != DVK_ERR_RECORD_END);
        QVERIFY(ffprobe(path).ok);
        DVK_Loc_Logout(h);
    }

    // A download stopped by the caller midway: the file keeps what was written and is
    // finished at once, no thread of it stays and nothing more comes.
    void stopDownloadMidway()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        const int threadsBefore = threadCount();
        TempProgramDir dir;
        const QString path = dir.filePath("stopped.mp4");
        QCOMPARE(DVK_Loc_DownloadByTime(h, 0, todayAt("040000").toLatin1().constData(),
                                        todayAt("041000").toLatin1().constData(), path.toUtf8().constData(), -1), 0);
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_DOWNLOAD_PROGRESS) >= 3; }, 10000));
        QCOMPARE(DVK_Loc_StopDownload(h, 0, -1), 0);
        const qint64 size = QFileInfo(path).size();
        const ProbeInfo info = ffprobe(path);   // readable as soon as the call returns
        QVERIFY(info.ok);
        QCOMPARE(info.videoCodec, QString("h264"));
        QVERIFY2(info.videoFrames > 25, qPrintable(QString::number(info.videoFrames)));
        QVERIFY(info.durationS > 1.0 && info.durationS < 300);
        const int progress = rec.eventCount(h, DVK_EVENT_DOWNLOAD_PROGRESS);
        QVERIFY(waitFor([&] { return threadCount() <= threadsBefore; }));
        QTest::qWait(500);
        QCOMPARE(QFileInfo(path).size(), size);   // nothing written after the stop
        QCOMPARE(rec.eventCount(h, DVK_EVENT_DOWNLOAD_PROGRESS), progress);
        QVERIFY(DVK_Loc_StopDownload(h, 0, -1) < 0);   // nothing running any more
        DVK_Loc_Logout(h);
    }

    // Recording a live stream gives MP4 files that ffprobe accepts.
    void recordLiveStream()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        Sink sink;
        sink.expectedUser = &sink;
        const int64_t sh = play(h, &sink);
        QVERIFY(sh > 0);
        TempProgramDir dir;
        const QString folder = dir.filePath("manual") + "/";
        QCOMPARE(DVK_Loc_StartRecord(sh, folder.toUtf8().constData(), 1800, 6000), 0);
        QTest::qWait(3000);
        QCOMPARE(DVK_Loc_StopRecord(sh), 0);
        DVK_Loc_StopRealPlay(sh);
        const QStringList files = QDir(folder).entryList({"*.mp4"});
        QCOMPARE(files.size(), 1);
        const ProbeInfo info = ffprobe(QDir(folder).filePath(files.first()));
        QVERIFY(info.ok);
        QVERIFY(info.durationS > 1.5 && info.durationS < 3.5);
        QVERIFY(DVK_Loc_StartRecord(sh, folder.toUtf8().constData(), 1800, 6000) < 0);   // stream gone
        DVK_Loc_Logout(h);
    }

    // A recording of the sub stream starts at a key frame asked of that stream, not
    // at the next one of its ten-second group.
    void recordingAsksItsOwnStreamForAKeyFrame()
    {
        const int64_t h = login(3);
        QVERIFY(h > 0);
        Sink sink;
        sink.expectedUser = &sink;
        const int64_t sh = play(h, &sink, 1);
        QVERIFY(sh > 0);
        QTest::qWait(1500);   // past the stream's first key frame
        TempProgramDir dir;
        const QString folder = dir.filePath("sub") + "/";
        QCOMPARE(DVK_Loc_StartRecord(sh, folder.toUtf8().constData(), 1800, 6000), 0);
        QTest::qWait(2500);
        QCOMPARE(DVK_Loc_StopRecord(sh), 0);
        DVK_Loc_StopRealPlay(sh);
        DVK_Loc_Logout(h);
        const QStringList files = QDir(folder).entryList({"*.mp4"});
        QCOMPARE(files.size(), 1);
        const ProbeInfo info = ffprobe(QDir(folder).filePath(files.first()));
        QVERIFY(info.ok);
        QVERIFY2(info.durationS > 1.5, qPrintable(QString::number(info.durationS)));
    }

    // The running playback of a login recorded into a folder: files named by the
    // recording's time that ffprobe reads.
    void recordPlayback()
    {
        const int64_t h = login(1);
        QVERIFY(h > 0);
        TempProgramDir dir;
        const QString folder = dir.filePath("playback") + "/";
        QVERIFY(DVK_Loc_StartPlayBackRecord(h, folder.toUtf8().constData(), 1800) < 0);   // no playback
        Sink sink;
        sink.expectedUser = reinterpret_cast<void *>(0x5150);
        ReplayTarget replayTarget(&sink);
        QCOMPARE(DVK_Loc_PlayBackByTime(h, 0, todayAt("013000").toLatin1().constData(), DVK_RECORD_ALL, -1), 0);
        QVERIFY(waitFor([&] { return sink.videoCount() > 5; }));
        QCOMPARE(DVK_Loc_StartPlayBackRecord(h, folder.toUtf8().constData(), 1800), 0);
        QVERIFY(DVK_Loc_StartPlayBackRecord(h, folder.toUtf8().constData(), 1800) < 0);   // already recording
        const int from = sink.videoCount();
        QVERIFY(waitFor([&] { return sink.videoCount() >= from + 100; }, 10000));   // 4 s at 25 fps
        QCOMPARE(DVK_Loc_StopPlayBackRecord(h), 0);
        QCOMPARE(DVK_Loc_PlayBackControl(h, 0, DVK_PLAY_STOP, 0, 0, nullptr, -1), 0);
        ReplayTarget::set(nullptr);
        const QStringList files = QDir(folder).entryList({"*.mp4"});
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().startsWith(todayAt("0130")), qPrintable(files.first()));
        const ProbeInfo info = ffprobe(QDir(folder).filePath(files.first()));
        QVERIFY(info.ok);
        QCOMPARE(info.width, 320);
        QVERIFY2(info.durationS > 2.5 && info.durationS < 5.0, qPrintable(QString::number(info.durationS)));
        QVERIFY(DVK_Loc_StopPlayBackRecord(h) < 0);   // the playback has gone
        DVK_Loc_Logout(h);
    }

    // A camera with a key frame every 10 s sends one soon after it is asked for.
    void makeKeyFrame()
    {
        const int64_t h = login(3);
        QVERIFY(h > 0);
        Sink sink;
        sink.expectedUser = &sink;
        const int64_t sh = play(h, &sink);
        QVERIFY(sh > 0);
        QVERIFY(waitFor([&] { return sink.videoCount() >= 25; }));
        int asked;
        {
            QMutexLocker l(&sink.mutex);
            QVERIFY(sink.keys.first());
            QCOMPARE(sink.keys.count(true), 1);   // no other key frame of its own
            asked = sink.keys.size();
        }
        QCOMPARE(DVK_Loc_MakeKeyFrame(h, 0, 0), 0);
        QVERIFY(waitFor([&] {
            QMutexLocker l(&sink.mutex);
            return sink.keys.mid(asked).contains(true);
        }, 2000));
        {
            QMutexLocker l(&sink.mutex);
            QVERIFY2(sink.keys.indexOf(true, asked) - asked < 25, "the key frame came a second late or more");
        }
        QVERIFY(DVK_Loc_MakeKeyFrame(0, 0, 0) < 0);
        DVK_Loc_StopRealPlay(sh);
        DVK_Loc_Logout(h);
    }

    // A full disk under the recorder (a file size limit on this process): the failed write is
    // logged with the system's reason, the file before it is cut back to whole fragments and
    // listed, files that could not even start are removed, and once there is room again the
    // recording goes on in a new file. Then the recovery call finishes an interrupted file.
    void pcRecordFullDiskAndRecovery()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        Sink sink;
        sink.expectedUser = &sink;
        sink.keepFrames = true;
        const int64_t sh = play(h, &sink);
        QVERIFY(waitFor([&] { return sink.videoCount() >= 100; }, 8000));
        DVK_Loc_StopRealPlay(sh);
        StreamHeader header;
        QList<QByteArray> frames;
        QList<double> times;
        QList<bool> keys;
        {
            QMutexLocker l(&sink.mutex);
            header = sink.header;
            frames = sink.videoFrames.mid(0, 100);
            times = sink.videoTimes.mid(0, 100);
            keys = sink.keys.mid(0, 100);
        }
        QVERIFY(keys.first());
        const int gop = keys.indexOf(true, 1);
        QVERIFY2(gop > 0 && gop < 60, "two key frames in the captured stream");
        TempProgramDir dir;
        const QString folder = dir.filePath("record/dev/20261216") + "/";
        const int64_t r = DVK_Loc_StartRecordFile(&header, folder.toLocal8Bit().constData(), 600, -1, 0, nullptr, nullptr);
        QVERIFY(r > 0);
        int n = 0;   // frames handed in, the captured 4 s repeated with later stamps
        QSet<int> codes;   // results of the failed inputs
        auto feed = [&](int count) {
            int failures = 0;
            for (int i = 0; i < count; ++i, ++n) {
                const int k = n % frames.size();
                const double t = times[k] + (n / frames.size()) * (times.last() - times.first() + 40);
                if (const int rc = DVK_Loc_InputRecordStream(r, frames[k].constData(), frames[k].size(), 1, keys[k], t)) {
                    ++failures;
                    codes << rc;
                }
            }
            return failures;
        };
        auto listed = [&](const char *pattern) { return QDir(folder).entryList({pattern}, QDir::Files); };
        QCOMPARE(feed(2 * gop + 1), 0);   // two fragments on disk
        const QStringList parts = listed("*.part");
        QCOMPARE(parts.size(), 1);
        QVERIFY(QFileInfo(folder + parts.first()).size() > 200);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit full = old;
        full.rlim_cur = 200;   // room neither for a fragment nor for a new file's start
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        const int failures = feed(4 * gop);
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(failures > 0);
        QCOMPARE(codes, QSet<int>{DVK_ERR_DISK_FULL});   // a size limit counts as a full disk
        QVERIFY(rec.logs().join('\n').contains("File too large"));
        QCOMPARE(listed("*.part"), QStringList());   // nothing half-made left behind
        QStringList mp4 = listed("*.mp4");
        QCOMPARE(mp4.size(), 1);   // the files that could not start were removed
        const ProbeInfo cut = ffprobe(folder + mp4.first());
        QVERIFY(cut.ok);
        QCOMPARE(cut.videoFrames, 2 * gop);
        // room again: the next key frame opens a new file
        QCOMPARE(feed(3 * gop), 0);
        DVK_Loc_StopRecordFile(r);
        mp4 = listed("*.mp4");
        QCOMPARE(mp4.size(), 2);
        for (const QString &f : mp4) {
            const ProbeInfo info = ffprobe(folder + f);
            QVERIFY2(info.ok && info.videoFrames >= 2 * gop, qPrintable(f));
            QCOMPARE(QFileInfo(folder + f).size() > 0, true);
        }

        // a crash mid-file: the whole file's first bytes up to the middle of its last fragment
        const QString whole = folder + mp4.last();
        QFile src(whole);
        QVERIFY(src.open(QIODevice::ReadOnly));
        const QByteArray bytes = src.readAll();
        QFile torn(folder + "120000-vv-0.mp4.part");
        QVERIFY(torn.open(QIODevice::WriteOnly));
        torn.write(bytes.left(bytes.size() * 3 / 4));
        torn.close();
        QFile headless(folder + "130000-vv-0.mp4.part");   // only a piece of the header
        QVERIFY(headless.open(QIODevice::WriteOnly));
        headless.write(bytes.left(100));
        headless.close();
        rec.clear();
        // files written a moment ago are finished at once (none of this test's writers is
        // another program)
        QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "0"), 0);
        QCOMPARE(DVK_Loc_RecoverRecordFiles(dir.path().toUtf8().constData()), 1);
        const QString finished = folder + "120000-vv-0.mp4";
        const ProbeInfo info = ffprobe(finished);
        QVERIFY(info.ok);
        QVERIFY(info.videoFrames >= gop && info.videoFrames % gop == 0);
        QCOMPARE(DVK_Loc_GetFileRecordTime(finished.toUtf8().constData()), int(info.durationS + 0.5));
        QVERIFY(QFile::exists(folder + "130000-vv-0.mp4.part"));   // kept, marked and logged
        QVERIFY(rec.logs().join('\n').contains("130000-vv-0.mp4.part"));
        QCOMPARE(DVK_Loc_RecoverRecordFiles(dir.filePath("none").toUtf8().constData()) < 0, true);
        QCOMPARE(DVK_Loc_RecoverRecordFiles(dir.path().toUtf8().constData()), 0);   // nothing new
        DVK_Loc_Logout(h);
    }

    // The PC recorder writes files named by the callback that the reader plays back.
    void pcRecordFiles()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        Sink sink;
        sink.expectedUser = &sink;
        sink.keepFrames = true;
        const int64_t sh = play(h, &sink);
        QVERIFY(waitFor([&] { return sink.videoCount() >= 100; }, 8000));
        DVK_Loc_StopRealPlay(sh);
        TempProgramDir dir;
        const QString folder = dir.filePath("record/dev/20261216") + "/";
        StreamHeader header;
        QList<QByteArray> frames;
        QList<double> times;
        QList<bool> keys;
        {
            QMutexLocker l(&sink.mutex);
            header = sink.header;
            frames = sink.videoFrames.mid(0, 100);
            times = sink.videoTimes.mid(0, 100);
            keys = sink.keys.mid(0, 100);
        }
        int user = 1;
        const int64_t r = DVK_Loc_StartRecordFile(&header, folder.toLocal8Bit().constData(), 600, -1, 0, nameCallback, &user);
        QVERIFY(r > 0);
        for (int i = 0; i < frames.size(); ++i)
            QCOMPARE(DVK_Loc_InputRecordStream(r, frames[i].constData(), frames[i].size(), 1, keys[i], times[i]), 0);
        // the file in writing is not a listed recording yet
        QVERIFY(QFile::exists(folder + kRecordName + ".mp4.part"));
        QVERIFY(!QFile::exists(folder + kRecordName + ".mp4"));
        DVK_Loc_StopRecordFile(r);
        QVERIFY(!QFile::exists(folder + kRecordName + ".mp4.part"));
        DVK_Loc_StopRecordFile(0);   // harmless
        // no lock of the recorder is held while its name callback runs
        const int64_t r2 = DVK_Loc_StartRecordFile(&header, folder.toLocal8Bit().constData(), 600, -1, 0,
                                                   stoppingNameCallback, nullptr);
        QVERIFY(r2 > 0);
        QCOMPARE(DVK_Loc_InputRecordStream(r2, frames[0].constData(), frames[0].size(), 1, 1, times[0]), 0);
        QVERIFY(DVK_Loc_InputRecordStream(r2, frames[1].constData(), frames[1].size(), 1, 0, times[1]) < 0);   // stopped
        QVERIFY(DVK_Loc_InputRecordStream(0, "x", 1, 1, 1, 0) < 0);
        const QString file = folder + kRecordName + ".mp4";
        QVERIFY(QFile::exists(file));
        QCOMPARE(DVK_Loc_GetFileRecordTime(file.toUtf8().constData()), 4);   // 100 frames at 25 fps
        QVERIFY(DVK_Loc_GetFileRecordTime(dir.filePath("none.mp4").toUtf8().constData()) < 0);

        TV_VideoParams v;
        TV_AudioParams a;
        const int64_t fh = DVK_Loc_OpenFile(file.toUtf8().constData(), &v, &a);
        QVERIFY(fh > 0);
        QCOMPARE(QByteArray(v.szCodec), QByteArray("H264"));
        QCOMPARE(v.iWidth, 320);
        QVERIFY(v.iConfigLen > 4 && v.byConfig[3] == 1);   // Annex B parameter sets
        QCOMPARE(DVK_Loc_GetFilePlayPos(fh), 0);
        int kind, size, key, read = 0, rc;
        char *data;
        int64_t t, d, lastT = -1;
        int lastPos = 0;
        while ((rc = DVK_Loc_ReadFrame(fh, &kind, &data, &size, &t, &d, &key)) == 0) {
            if (kind != 0) {
                if (read == 0)
                    QVERIFY(key && size > 4 && data[2] <= 1);   // starts at a key frame in Annex B
                QVERIFY(t > lastT);
                lastT = t;
                ++read;
                const int pos = DVK_Loc_GetFilePlayPos(fh);   // whole seconds of the last picture
                QCOMPARE(pos, int(t / 1000));
                QVERIFY(pos >= lastPos);
                lastPos = pos;
            }
            DVK_FreeBuffer(data);
        }
        QVERIFY(rc < 0 && rc != 1);
        QCOMPARE(read, 100);
        QCOMPARE(lastPos, 3);
        QCOMPARE(DVK_Loc_SeekFile(fh, 2), 0);
        QCOMPARE(DVK_Loc_GetFilePlayPos(fh), 2);
        QCOMPARE(DVK_Loc_ReadFrame(fh, &kind, &data, &size, &t, &d, &key), 0);
        DVK_FreeBuffer(data);
        // the key frame at or before 2 s: where it lies depends on the live stream's timing;
        // the file keeps whole milliseconds, so a key at 2000.3 ms is at 2000 in it
        double keyAt = -1;
        for (int i = 0; i < frames.size(); ++i) {
            const int64_t at = int64_t(times[i]) - int64_t(times[0]);
            if (keys[i] && at <= 2000)
                keyAt = double(at);
        }
        QVERIFY2(t <= 2000 && qAbs(double(t) - keyAt) <= 40, qPrintable(QString("%1, key at %2").arg(t).arg(keyAt)));
        // reading on past a few pictures, then a reset: reading goes on from the key frame
        // at or before the position, with the position kept
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(DVK_Loc_ReadFrame(fh, &kind, &data, &size, &t, &d, &key), 0);
            DVK_FreeBuffer(data);
        }
        const int64_t readTo = t;
        const int before = DVK_Loc_GetFilePlayPos(fh);
        QCOMPARE(DVK_Loc_ResetFile(fh), 0);
        QCOMPARE(DVK_Loc_GetFilePlayPos(fh), before);
        do {
            QCOMPARE(DVK_Loc_ReadFrame(fh, &kind, &data, &size, &t, &d, &key), 0);
            DVK_FreeBuffer(data);
        } while (kind == 0);
        QVERIFY(key);
        QVERIFY2(t < readTo && t <= before * 1000 && t + 2000 > before * 1000,
                 qPrintable(QString("%1 at %2").arg(t).arg(before)));
        QCOMPARE(DVK_Loc_CloseFile(fh), 0);
        QVERIFY(DVK_Loc_ReadFrame(fh, &kind, &data, &size, &t, &d, &key) < 0);
        QVERIFY(DVK_Loc_GetFilePlayPos(fh) < 0);
        QVERIFY(DVK_Loc_ResetFile(fh) < 0);
        DVK_Loc_Logout(h);
    }

    void talkback()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        const int before = m_sim.device(0)->talkFrames();
        QCOMPARE(DVK_Loc_StartSpeak(h, 0), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_TALK_OPENED); }));
        for (const Received &r : rec.events())
            if (r.value == DVK_EVENT_TALK_OPENED)
                QCOMPARE(r.data, QByteArray("audiotype=0,samplerate=8000,bits=16,channels=1,"));
        char packet[1024];
        for (int i = 0; i < 10; ++i) {
            memset(packet, i, sizeof packet);
            TalkAudioFrame f{};
            f.iLength = sizeof packet;
            f.uSeq = uint32_t(i);
            f.usSeq = uint16_t(i);
            f.pData = packet;
            QCOMPARE(DVK_Loc_InputTalkData(h, &f), 0);
        }
        QVERIFY(DVK_Loc_InputTalkData(0, nullptr) < 0);
        QVERIFY(waitFor([&] { return m_sim.device(0)->talkFrames() == before + 10; }));
        QCOMPARE(DVK_Loc_StopSpeak(h, 0), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_TALK_CLOSED); }));
        DVK_Loc_Logout(h);
    }

    // Progress up to 100, event 14, answer 1009, the device reboots; a transfer cut off
    // midway is a failure, never a success.
    void firmwareUpload()
    {
        TempProgramDir dir;
        const QString path = dir.filePath("fw.bin");
        QVERIFY(writeFwPackage(path, firmwarePackage("IPC-S2-FS", "V1.0.0.14", 3 * 1024 * 1024 + 17)));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray firmware = written.readAll();
        const int64_t h = login(0);
        QVERIFY(h > 0);
        QCOMPARE(DVK_Loc_GetUpgradeProgress(h), -2);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        rec.clear();
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, path.toLocal8Bit().constData()), 0);
        QList<int> progress;
        QVERIFY(waitFor([&] {
            const int p = DVK_Loc_GetUpgradeProgress(h);
            if (progress.isEmpty() || progress.last() != p)
                progress << p;
            return p == 100 || p == -1;
        }, 10000));
        QCOMPARE(progress.last(), 100);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1009).isEmpty(); }));
        QVERIFY(rec.hasEvent(h, DVK_EVENT_UPLOAD_FINISHED));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1009).first().value), 0);
        const auto up = m_sim.device(0)->lastUpload();
        QCOMPARE(up.status, 0);
        QCOMPARE(up.received, qint64(firmware.size()));
        QCOMPARE(up.digest, devkora::link::TransferDigest::of(firmware));
        // the device reboots and the session logs in again
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_ENDED); }));
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 10000));
        // the device's verdict and its reboot right after it never overtake the upload's end
        QCOMPARE(rec.timeline(h), (QStringList{"e14", "a1009/0", "e5", "e4"}));

        rec.clear();
        m_sim.device(0)->setFault(VirtualDevice::Fault::DropMidUpload);
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, path.toLocal8Bit().constData()), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 10000));
        QCOMPARE(rec.timeline(h), (QStringList{"e15", "e3", "e4"}));
        QCOMPARE(DVK_Loc_GetUpgradeProgress(h), -1);
        QVERIFY(!rec.hasEvent(h, DVK_EVENT_UPLOAD_FINISHED));
        for (const Received &r : rec.answersFor(h, 1009))
            QVERIFY(DVK_ANSWER_STATUS(r.value) != 0);
        QVERIFY(m_sim.device(0)->lastUpload().status != 0);

        // a file the device cannot use: finished, then 1009 with -1
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 10000));
        rec.clear();
        const QString bad = dir.filePath("bad.bin");
        FwPackage broken = firmwarePackage("IPC-S2-FS", "V1.0.0.14", 64 * 1024);
        broken.fault = FwFault::ImageCrc;
        QVERIFY(writeFwPackage(bad, broken));
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, bad.toLocal8Bit().constData()), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1009).isEmpty(); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1009).first().value), -1);
        QVERIFY(DVK_Loc_UpgradeFirmware(h, dir.filePath("missing.bin").toLocal8Bit().constData()) < 0);

        // a start the device refuses: failed at once, nothing sent
        rec.clear();
        m_sim.device(0)->setUploadRefusal(-1);
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, path.toLocal8Bit().constData()), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_UPLOAD_FAILED); }));
        QCOMPARE(DVK_Loc_GetUpgradeProgress(h), -1);
        QCOMPARE(rec.timeline(h), QStringList{"e15"});
        DVK_Loc_Logout(h);
    }

    void configurationTransfers()
    {
        const int64_t h = login(1);
        QVERIFY(h > 0);
        TempProgramDir dir;
        const QString target = dir.filePath("127.0.0.1.xml");
        QCOMPARE(DVK_Loc_DownloadConfigFile(h, target.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONFIG_DOWNLOAD_FINISHED); }));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray doc = f.readAll();
        QVERIFY(doc.startsWith("<CONFIG_FILE"));
        QCOMPARE(DVK_Loc_UploadConfigFile(h, target.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1001).isEmpty(); }));
        QVERIFY(rec.hasEvent(h, DVK_EVENT_UPLOAD_FINISHED));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1001).first().value), 0);
        QCOMPARE(m_sim.device(1)->lastUpload().digest, devkora::link::TransferDigest::of(doc));
        DVK_Loc_Logout(h);
    }

    // The other transfers in the background: the whole file reaches the device under its
    // kind, event 14, and answer 1001 for configuration packs; a missing file is refused.
    void backgroundTransfers_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("deviceCode");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("answer");
        QTest::newRow("config pack") << int(Transfer::ConfigPack) << 1002 << QByteArray("Lock=\"0\"") << 1001;
        QTest::newRow("config pack locked") << int(Transfer::ConfigPackLocked) << 1002 << QByteArray("Lock=\"1\"") << 1001;
        QTest::newRow("kind 4") << int(Transfer::Kind4) << 2004 << QByteArray() << 0;
        QTest::newRow("kind 8") << int(Transfer::Kind8) << 2008 << QByteArray() << 0;
        QTest::newRow("by type 6") << int(Transfer::ByType6) << 2006 << QByteArray() << 0;
    }

    void backgroundTransfers()
    {
        QFETCH(int, call);
        QFETCH(int, deviceCode);
        QFETCH(QByteArray, params);
        QFETCH(int, answer);
        TempProgramDir dir;
        const QByteArray bytes = transferBytes(200 * 1024 + call, call);   // several chunks
        const QString path = dir.writeFile("transfer.bin", bytes);
        const int64_t h = login(1);
        QVERIFY(h > 0);
        QVERIFY(startTransfer(Transfer(call), h, dir.filePath("missing.bin").toUtf8().constData()) < 0);
        QCOMPARE(startTransfer(Transfer(call), h, path.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_UPLOAD_FINISHED); }));
        const auto up = m_sim.device(1)->lastUpload();
        QCOMPARE(up.code, deviceCode);
        // delivered whole; bytes that are no configuration package the device then refuses
        const int verdict = deviceCode == 1002 ? -1 : 0;
        QCOMPARE(up.status, verdict);
        QCOMPARE(up.received, qint64(bytes.size()));
        QCOMPARE(up.digest, devkora::link::TransferDigest::of(bytes));
        QVERIFY2(up.params.contains(params), up.params.constData());
        if (answer) {
            QVERIFY(waitFor([&] { return !rec.answersFor(h, answer).isEmpty(); }));
            QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, answer).first().value), verdict);
        }
        // the next transfer may start as soon as one is reported
        QCOMPARE(startTransfer(Transfer(call), h, path.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_UPLOAD_FINISHED) == 2; }));
        QVERIFY(!rec.hasEvent(h, DVK_EVENT_UPLOAD_FAILED));
        DVK_Loc_Logout(h);
    }

    void uploadByTypeRefusesUnknownKinds()
    {
        TempProgramDir dir;
        const QString path = dir.writeFile("x.bin", "data");
        const int64_t h = login(1);
        QVERIFY(h > 0);
        QVERIFY(DVK_Loc_UploadFileByType(h, 256, path.toUtf8().constData()) < 0);
        QVERIFY(DVK_Loc_UploadFileByType(h, -1, path.toUtf8().constData()) < 0);
        QVERIFY(DVK_Loc_UploadFileByType(0, 6, path.toUtf8().constData()) < 0);
        DVK_Loc_Logout(h);
    }

    // The alarm sound upload blocks until the device has the file; a connection that
    // breaks off midway is a failure.
    void alarmSoundUpload()
    {
        TempProgramDir dir;
        const QByteArray pcm = transferBytes(3 * 64 * 1024 + 2 * 100, 5);   // 16-bit samples, 4 chunks
        const QString path = dir.writeFile("alarm.pcm", pcm);
        const int64_t h = login(1);
        QVERIFY(h > 0);
        QCOMPARE(DVK_Loc_UploadAudioFile(h, path.toUtf8().constData()), 0);
        const auto up = m_sim.device(1)->lastUpload();   // already there when the call returns
        QCOMPARE(up.code, 1003);
        QCOMPARE(up.status, 0);
        QCOMPARE(up.digest, devkora::link::TransferDigest::of(pcm));
        QVERIFY(up.params.contains("Format=\"pcm_s16le\" SampleRate=\"8000\" Channels=\"1\""));
        const QString odd = dir.writeFile("odd.pcm", "abc");   // not whole 16-bit samples
        QVERIFY(DVK_Loc_UploadAudioFile(h, odd.toUtf8().constData()) < 0);
        QVERIFY(DVK_Loc_UploadAudioFile(h, dir.filePath("missing.pcm").toUtf8().constData()) < 0);
        m_sim.device(1)->setFault(VirtualDevice::Fault::DropMidUpload);
        QVERIFY(DVK_Loc_UploadAudioFile(h, path.toUtf8().constData()) < 0);
        QVERIFY(m_sim.device(1)->lastUpload().status != 0);
        DVK_Loc_Logout(h);
    }
};

VANTORA_TEST_MAIN_CORE(TestDevkoraMedia)
#include "tst_devkora_media.moc"
