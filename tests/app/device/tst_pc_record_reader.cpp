// The PC's own recordings: the day reader and the month scan over temporary storage roots
// holding files the SDK's PC recorder wrote from a devsim stream, the local record-file
// reader that plays such a file frame by frame, and a day's listing beside a file libavformat
// would work on for seconds.

#include "dev_sim.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "local_config.h"
#include "player_device.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QMutex>
#include <QScopeGuard>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/stat.h>

using vantora::test::TempProgramDir;
using vantora::test::waitFor;

namespace {

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig cam;
    cam.name = "Cam";
    cam.password = "pw0";
    cam.serial = "SIMP1000";
    cam.model = "IPC-S2";
    cam.main = {320, 180, 25, 300000};
    cam.sub = {192, 108, 25, 100000};
    c.devices << cam;
    return c;
}

struct Frame {
    int type;
    QByteArray data;
    double time;
    bool key;
};

struct Capture {
    QMutex mutex;
    StreamHeader header{};
    bool haveHeader = false;
    QList<Frame> frames;
    int videos = 0;
};

int captureEntry(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *c = static_cast<Capture *>(h->pUser);
    QMutexLocker l(&c->mutex);
    if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader))) {
        std::memcpy(&c->header, data, sizeof c->header);
        c->haveHeader = true;
    } else if (c->haveHeader && (type == DVK_DATA_VIDEO || type == DVK_DATA_AUDIO)) {
        if (type == DVK_DATA_VIDEO && c->videos == 0 && h->iFrameType == 0)
            return 0;   // start at a key frame
        if (type == DVK_DATA_AUDIO && c->videos == 0)
            return 0;
        c->frames << Frame{type, QByteArray(data, length), h->dTimeStamp, h->iFrameType != 0};
        if (type == DVK_DATA_VIDEO)
            ++c->videos;
    }
    return 0;
}

QByteArray g_name;
int nameEntry(int64_t, char *name, int size, void *)
{
    qstrncpy(name, g_name.constData(), size);
    return 0;
}

// What the reader hands on: data type, size, frame header's key flag.
struct Call {
    int type;
    int length;
    int key;
    QByteArray data;
};

// The local-playback window as the worker's receiver: counts play ends (2104, code 3).
class PlayEndCounter : public QObject {
public:
    std::atomic<int> ends{0};

protected:
    void customEvent(QEvent *e) override
    {
        if (int(e->type()) == DEVT_PLAY_STATUS && static_cast<QDevkoraEvent *>(e)->word0 == 3)
            ++ends;
    }
};

// An MP4 file whose one video track names no picture size and no parameter sets, with a
// million one-byte samples all at one time: every table fits its box, so the box check passes
// it, and libavformat's probe reads it sample by sample for seconds.
bool writeSlowToProbe(const QString &path)
{
    const auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToBigEndian(v, reinterpret_cast<uchar *>(b.data()));
        return b;
    };
    const auto box = [&](const char *type, const QByteArray &body) { return be32(8 + body.size()) + type + body; };
    const auto full = [&](const char *type, const QByteArray &body, quint32 flags = 0) {
        return box(type, be32(flags) + body);
    };
    const quint32 samples = 1000000;
    const QByteArray ftyp = box("ftyp", QByteArray("isom") + be32(512) + "isomiso2mp41");
    QByteArray matrix;
    for (quint32 v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
        matrix += be32(v);
    const QByteArray mvhd = full("mvhd", be32(0) + be32(0) + be32(1000) + be32(0) + be32(0x10000) +
                                             QByteArray("\x01\x00", 2) + QByteArray(10, 0) + matrix + QByteArray(24, 0) + be32(2));
    const QByteArray tkhd = full("tkhd", be32(0) + be32(0) + be32(1) + be32(0) + be32(0) + QByteArray(16, 0) + matrix +
                                             be32(0) + be32(0), 3);
    const QByteArray mdhd = full("mdhd", be32(0) + be32(0) + be32(90000) + be32(0) + be32(0x55c40000));
    const QByteArray hdlr = full("hdlr", be32(0) + "vide" + QByteArray(12, 0) + QByteArray("v\0", 2));
    // a visual sample entry of 0 x 0 pixels without its avcC
    const QByteArray avc1 = box("avc1", QByteArray(6, 0) + QByteArray("\x00\x01", 2) + QByteArray(16, 0) + be32(0) +
                                            be32(0x480000) + be32(0x480000) + be32(0) + QByteArray("\x00\x01", 2) +
                                            QByteArray(32, 0) + QByteArray("\x00\x18\xff\xff", 4));
    const auto moov = [&](quint32 mdatAt) {
        const QByteArray stbl = box("stbl", full("stsd", be32(1) + avc1) + full("stts", be32(1) + be32(samples) + be32(0)) +
                                                full("stsc", be32(1) + be32(1) + be32(samples) + be32(1)) +
                                                full("stsz", be32(1) + be32(samples)) + full("stco", be32(1) + be32(mdatAt)));
        const QByteArray dinf = box("dinf", full("dref", be32(1) + full("url ", QByteArray(), 1)));
        const QByteArray minf = box("minf", full("vmhd", QByteArray(8, 0), 1) + dinf + stbl);
        return box("moov", mvhd + box("trak", tkhd + box("mdia", mdhd + hdlr + minf)));
    };
    const quint32 mdatAt = quint32(ftyp.size() + moov(0).size() + 8);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(ftyp + moov(mdatAt) + box("mdat", QByteArray(int(samples), 0))) > 0;
}

} // namespace

class TestPcRecordReader : public QObject {
    Q_OBJECT

    DevSim m_sim;
    TempProgramDir m_dir;
    QString m_avFile, m_vvFile;   // recorder output: with sound, video only
    DevkoraTask m_task;
    PlayerDevicePtr m_local;
    QList<Call> m_calls;
    QMutex m_callMutex;
    // what the replay thread hands on: monotonic ms of each video frame, audio count
    QList<qint64> m_videoAt;
    int m_audios = 0;
    QElapsedTimer m_clock;

    void timingSink()
    {
        {
            QMutexLocker l(&m_callMutex);
            m_videoAt.clear();
            m_audios = 0;
        }
        m_clock.start();
        DevkoraImpl::instance()->setLocalFrameSink([this](int64_t, int t, const char *, int, DKV_REPLAY_FRAME_HEADER *) {
            QMutexLocker l(&m_callMutex);
            if (t == DVK_DATA_VIDEO)
                m_videoAt << m_clock.elapsed();
            else if (t == DVK_DATA_AUDIO)
                ++m_audios;
            return 0;
        });
    }
    int videos()
    {
        QMutexLocker l(&m_callMutex);
        return m_videoAt.size();
    }
    PlayerDevicePtr replayer()
    {
        auto p = PlayerDevice::create();
        p->m_dev_id = "DEVR";
        p->m_local_source = true;
        return p;
    }

    QString root(const char *name) const { return m_dir.filePath(name); }
    QString dayFolder(const char *rootName, const char *device, const char *day) const
    {
        const QString f = root(rootName) + "/record/" + device + "/" + day;
        QDir().mkpath(f);
        return f;
    }
    void put(const QString &file, const QString &folder, const QString &name) const
    {
        QFile::remove(folder + "/" + name);
        QVERIFY(QFile::copy(file, folder + "/" + name));
    }
    void setRoots(const QStringList &names)
    {
        QStringList roots;
        for (const QString &n : names)
            roots << root(n.toUtf8().constData());
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/StorageRoots", roots);
    }
    QStringList day(const char *dayText)
    {
        QStringList out;
        for (const ArchiveRecordPtr &r : m_local->getRecords(dayText))
            out << QString("%1 %2 %3 %4 %5")
                       .arg(QDateTime::fromMSecsSinceEpoch(r->m_startTime).toString("HHmmss"))
                       .arg(r->m_duration)
                       .arg(QString::fromStdString(r->m_recordType))
                       .arg(r->m_color, 6, 16, QChar('0'))
                       .arg(QFileInfo(QString::fromStdString(r->m_filePath)).fileName());
        return out;
    }
    QString writeRecording(const Capture &c, bool sound, const char *name)
    {
        const QString folder = m_dir.filePath("made");
        QDir().mkpath(folder);
        StreamHeader header = c.header;
        if (!sound) {
            header.sHasAudio = 0;
            std::memset(&header.audio, 0, sizeof header.audio);
        }
        g_name = name;
        const int64_t r = DVK_Loc_StartRecordFile(&header, folder.toLocal8Bit().constData(), 600, -1, 0, nameEntry, nullptr);
        if (r <= 0)
            return QString();
        for (const Frame &f : c.frames) {
            if (f.type == DVK_DATA_AUDIO && !sound)
                continue;
            DVK_Loc_InputRecordStream(r, f.data.constData(), f.data.size(), f.type == DVK_DATA_VIDEO, f.key, f.time);
        }
        DVK_Loc_StopRecordFile(r);
        return folder + "/" + name + ".mp4";
    }
    int sink(int64_t, int type, const char *data, int length, DKV_REPLAY_FRAME_HEADER *h)
    {
        QMutexLocker l(&m_callMutex);
        m_calls << Call{type, length, h ? h->iFrameType : -1,
                        type == DVK_DATA_STREAM_HEADER ? QByteArray(data, length) : QByteArray()};
        return 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(initLocalConfig(m_dir.path().toStdString()) >= 0);
        QCOMPARE(DVK_Init(), 0);
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
        const int64_t h = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "pw0", nullptr, "", -1);
        QVERIFY(h > 0);
        Capture capture;
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iStreamSelector = 1;
        p.pUser = &capture;
        p.iChannel = -1;
        const int64_t sh = DVK_Loc_RealPlay(h, captureEntry, &p);
        QVERIFY(sh > 0);
        QVERIFY(waitFor([&] { QMutexLocker l(&capture.mutex); return capture.videos >= 100; }, 10000));
        DVK_Loc_StopRealPlay(sh);
        DVK_Loc_Logout(h);
        QVERIFY(capture.header.sHasAudio);
        m_avFile = writeRecording(capture, true, "083000-av-0");
        m_vvFile = writeRecording(capture, false, "090000-vv-0");
        QVERIFY(QFile::exists(m_avFile) && QFile::exists(m_vvFile));
        QCOMPARE(DVK_Loc_GetFileRecordTime(m_avFile.toUtf8().constData()), 4);

        m_local = PlayerDevice::create();
        m_local->m_dev_id = "DEVL";
        m_local->m_local_source = true;
        Global::instance()->addLocalReplayDevice(m_local, false);
        DevkoraImpl::instance()->setLocalFrameSink(
            [this](int64_t h, int t, const char *d, int n, DKV_REPLAY_FRAME_HEADER *f) { return sink(h, t, d, n, f); });

        // root A: the day's files, the odd names, an index with 'B' at 08:30
        const QString a = dayFolder("rootA", "DEVL", "20261215");
        put(m_avFile, a, "083000-av-0.mp4");
        put(m_vvFile, a, "090000-vv-0.mp4");
        put(m_avFile, a, "091000-av-1.mp4");
        put(m_avFile, a, "8300-av-0.mp4");
        put(m_avFile, a, "083000.mp4");
        put(m_avFile, a, "083000-av-0.mp4.part");
        put(m_avFile, a, "083000-incomplete.mp4");
        QFile broken(a + "/100000-av-0.mp4");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a recording");
        broken.close();
        QByteArray index(1440, 'A');
        index[510] = 'B';
        QFile idx(a + "/record.idx");
        QVERIFY(idx.open(QIODevice::WriteOnly));
        idx.write(index);
        idx.close();
        // root B: the same device folder, no index
        put(m_avFile, dayFolder("rootB", "DEVL", "20261215"), "120000-av-0.mp4");
        // root C: a device folder that is a link to somewhere else
        const QString outside = m_dir.filePath("outside/20261215");
        QDir().mkpath(outside);
        put(m_avFile, outside, "130000-av-0.mp4");
        QDir().mkpath(root("rootC") + "/record");
        QVERIFY(QFile::link(m_dir.filePath("outside"), root("rootC") + "/record/DEVL"));
    }
    void cleanupTestCase()
    {
        DevkoraImpl::instance()->setLocalFrameSink(nullptr);
        Global::instance()->removeLocalReplayDevice(m_local);
        DVK_Cleanup();
        m_sim.stop();
    }

    void dayReader_data()
    {
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("readsBroken");   // the unreadable file passes the filters
        const QString av = "083000 4000 1 00ff00 083000-av-0.mp4";   // 'B' in the index at 08:30
        const QString vv = "090000 4000 0 0000ff 090000-vv-0.mp4";
        const QString av1 = "091000 4000 0 0000ff 091000-av-1.mp4";
        const QString b = "120000 4000 3 0000ff 120000-av-0.mp4";   // no index on root B
        QTest::newRow("av files") << 0 << 0 << QStringList{"rootA"} << QStringList{av, av1} << true;
        QTest::newRow("vv files") << 1 << 0 << QStringList{"rootA"} << QStringList{vv} << false;
        QTest::newRow("all files") << 2 << 0 << QStringList{"rootA"} << QStringList{av, vv, av1} << true;
        QTest::newRow("stream 2") << 2 << 2 << QStringList{"rootA"} << QStringList{av1} << false;
        QTest::newRow("two roots add up") << 2 << 1 << QStringList{"rootB", "rootA"} << QStringList{av, vv, b} << true;
        QTest::newRow("a linked folder is not read") << 2 << 0 << QStringList{"rootC"} << QStringList{} << false;
        QTest::newRow("missing root") << 2 << 0 << QStringList{"none"} << QStringList{} << false;
    }
    void dayReader()
    {
        QFETCH(int, media);
        QFETCH(int, number);
        QFETCH(QStringList, roots);
        QFETCH(QStringList, expected);
        QFETCH(bool, readsBroken);
        setRoots(roots);
        m_local->m_media_filter = media;
        m_local->m_stream_filter = number;
        auto stale = std::make_shared<ArchiveRecord>();
        m_local->addRecord(stale, "20261215");
        if (readsBroken)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("GetRecordTimeFromFile: fname=.*/100000-av-0.mp4, ret=-"));
        QCOMPARE(m_task.GetRecordTimeFromFile("DEVL", "20261215"), 0);
        QCOMPARE(day("20261215"), expected);
    }

    void dayReaderRefusals()
    {
        setRoots({"rootA"});
        auto kept = std::make_shared<ArchiveRecord>();
        m_local->addRecord(kept, "20261216");
        QCOMPARE(m_task.GetRecordTimeFromFile("NOBODY", "20261216"), -1);
        QCOMPARE(m_task.GetRecordTimeFromFile("DEVL", "2026121*"), -1);   // not a date: no wildcard lookup
        QCOMPARE(m_local->getRecords("20261216").size(), 1);
        m_task.stopPosting();
        QCOMPARE(m_task.GetRecordTimeFromFile("DEVL", "20261215"), -1);
        QVERIFY(m_local->getRecords("20261215").isEmpty());
        QCOMPARE(m_task.scanLocalRecordMonth("DEVL", "20261101"), -1);
        QVERIFY(m_local->getRecordDayMask("202611").isEmpty());
        m_task.resumePosting();
    }

    void monthScan()
    {
        put(m_avFile, dayFolder("rootA", "DEVL", "20261102"), "100000-av-0.mp4");
        put(m_vvFile, dayFolder("rootB", "DEVL", "20261130"), "100000-vv-0.mp4");
        put(m_avFile, dayFolder("rootA", "DEVL", "20261105"), "100000-av-0.mp4.part");   // in writing
        setRoots({"rootA", "rootB"});
        QCOMPARE(m_task.scanLocalRecordMonth("DEVL", "20261101"), 0);
        QCOMPARE(m_local->getRecordDayMask("202611"), "01" + QString(27, '0') + "1");
        QCOMPARE(m_task.scanLocalRecordMonth("DEVL", "20261120"), 0);
        QCOMPARE(m_local->getRecordDayMask("202611"), QString(10, '0') + "1");
        QCOMPARE(m_task.scanLocalRecordMonth("NOBODY", "20261101"), -1);

        // play status 2 reaches both readers through the worker
        m_local->m_day = "20261215";
        m_local->clearRecords("20261215");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("GetRecordTimeFromFile: fname=.*100000-av-0.mp4"));
        m_task.postPlayStatus(2, "DEVL", 0, 0, nullptr);
        m_task.postPlayStatus(2, "DEVL", 1, 0, "20261101");
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_local->getRecords("20261215").size(), 4);
        QCOMPARE(m_local->getRecordDayMask("202611").size(), 30);
    }

    void localFileReader()
    {
        auto p = PlayerDevice::create();
        p->m_dev_id = "DEVL";
        p->m_local_source = true;
        m_calls.clear();
        QCOMPARE(DevkoraImpl::instance()->openLocalFile(p, m_avFile.toUtf8().constData()), 0);
        QVERIFY(p->m_file_handle > 0);
        QCOMPARE(p->streamHandle, p->m_file_handle);
        QCOMPARE(int(p->m_replay_active), 1);
        QCOMPARE(int(p->m_play_state), 0);
        QCOMPARE(DevkoraImpl::instance()->deviceByStream(p->m_file_handle), p);
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].type, int(DVK_DATA_STREAM_HEADER));
        QCOMPARE(m_calls[0].length, 1360);
        StreamHeader header;
        std::memcpy(&header, m_calls[0].data.constData(), sizeof header);
        QCOMPARE(int(header.sHasVideo), 1);
        QCOMPARE(int(header.sHasAudio), 1);
        QCOMPARE(QByteArray(header.video.szCodec), QByteArray("H264"));
        QCOMPARE(sizeof p->m_file_info, size_t(1884));
        QCOMPARE(QByteArray(p->m_file_info.path), m_avFile.toUtf8());
        QCOMPARE(int(p->m_file_info.hasAudio), 1);

        // normal speed: every frame, audio as data type 1
        int reads = 0;
        while (reads < 50 && DevkoraImpl::instance()->readLocalFileFrame(p) == 1)
            ++reads;
        QCOMPARE(reads, 50);
        QCOMPARE(m_calls.size(), 51);
        QVERIFY(std::any_of(m_calls.begin(), m_calls.end(), [](const Call &c) { return c.type == DVK_DATA_AUDIO; }));
        // fast: only key frames reach the decoder, and the reader is reset back at normal speed
        m_calls.clear();
        QCOMPARE(DevkoraImpl::instance()->seekLocalFile(p, 0), 0);
        p->m_speed = 8;
        int fastReads = 0;
        while (DevkoraImpl::instance()->readLocalFileFrame(p) == 1)
            ++fastReads;
        QVERIFY(fastReads > 100);
        QVERIFY(std::all_of(m_calls.begin(), m_calls.end(), [](const Call &c) { return c.key != 0; }));
        const int videoCalls = int(std::count_if(m_calls.begin(), m_calls.end(),
                                                 [](const Call &c) { return c.type == DVK_DATA_VIDEO; }));
        QVERIFY2(videoCalls >= 3 && videoCalls <= 5, qPrintable(QString::number(videoCalls)));   // a key frame a second
        QCOMPARE(int(p->resetPending), 1);
        p->m_speed = 0;
        QCOMPARE(DevkoraImpl::instance()->seekLocalFile(p, 0), 0);
        QCOMPARE(DevkoraImpl::instance()->readLocalFileFrame(p), 1);
        QCOMPARE(int(p->resetPending), 0);
        QVERIFY(DevkoraImpl::instance()->getLocalFilePlayPos(p) >= 0);

        // the port never opened: the close still closes the file; later calls find none
        const int64_t handle = p->m_file_handle;
        QCOMPARE(DevkoraImpl::instance()->closeLocalFile(p), 0);
        QCOMPARE(p->m_file_handle, int64_t(0));
        QCOMPARE(int(p->m_play_state), 7);
        QCOMPARE(int(p->m_replay_active), 0);
        QVERIFY(!DevkoraImpl::instance()->deviceByStream(handle));
        QCOMPARE(DevkoraImpl::instance()->readLocalFileFrame(p), -1);
        QCOMPARE(DevkoraImpl::instance()->seekLocalFile(p, 0), -1);
        QCOMPARE(DVK_Loc_GetFilePlayPos(handle) < 0, true);   // the SDK file is gone

        // a recording without sound
        m_calls.clear();
        QCOMPARE(DevkoraImpl::instance()->openLocalFile(p, m_vvFile.toUtf8().constData()), 0);
        std::memcpy(&header, m_calls[0].data.constData(), sizeof header);
        QCOMPARE(int(header.sHasAudio), 0);
        QCOMPARE(int(p->m_file_info.hasAudio), 0);
        DevkoraImpl::instance()->closeLocalFile(p);

        QCOMPARE(DevkoraImpl::instance()->openLocalFile(p, m_dir.filePath("none.mp4").toUtf8().constData()), -1);
        QCOMPARE(DevkoraImpl::instance()->openLocalFile(p, nullptr), -1);
        QCOMPARE(p->m_file_handle, int64_t(0));
        QCOMPARE(DevkoraImpl::instance()->openLocalFile(PlayerDevicePtr(), m_avFile.toUtf8().constData()), -1);
    }

    // The replay thread paces video frames by their duration and the speed; audio passes.
    void replayPacing_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<double>("gapMs");   // the recording is 25 frames a second
        QTest::newRow("normal") << 0 << 40.0;
        QTest::newRow("double") << 2 << 20.0;
        QTest::newRow("quarter") << -4 << 160.0;
    }
    void replayPacing()
    {
        QFETCH(int, speed);
        QFETCH(double, gapMs);
        timingSink();
        auto p = replayer();
        p->setSpeed(speed);
        QCOMPARE(p->startLocalReplay(m_avFile.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return videos() >= 12; }, 5000));
        p->stopLocalReplay();
        QMutexLocker l(&m_callMutex);
        // the mean gap between frames 2 and 12: the first frames may come before pacing settles
        const double gap = double(m_videoAt[11] - m_videoAt[1]) / 10;
        QVERIFY2(gap > gapMs * 0.8 && gap < gapMs * 1.35, qPrintable(QString::number(gap)));
        QVERIFY(!p->isRunning());
        QCOMPARE(p->m_file_handle, int64_t(0));
    }

    // Pause lets the frame being read go on, then holds; each step releases exactly one
    // video frame while sound passes; resume goes on; stop during a pause returns.
    void replayPauseAndStep()
    {
        timingSink();
        auto p = replayer();
        QCOMPARE(p->startLocalReplay(m_avFile.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return videos() >= 3; }, 5000));
        QCOMPARE(p->playControl(1, 0), 0);
        QTest::qWait(150);
        const int held = videos();
        QTest::qWait(200);
        QCOMPARE(videos(), held);
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(p->playControl(6, 0), 0);
            QVERIFY(waitFor([&] { return videos() == held + i; }, 2000));
            QTest::qWait(120);
            QCOMPARE(videos(), held + i);
        }
        QCOMPARE(p->playControl(2, 0), 0);
        QVERIFY(waitFor([&] { return videos() >= held + 30; }, 3000));
        {
            QMutexLocker l(&m_callMutex);
            QVERIFY(m_audios > 0);
        }
        QCOMPARE(p->playControl(1, 0), 0);
        QTest::qWait(100);
        QElapsedTimer t;
        t.start();
        QCOMPARE(p->stopLocalReplay(), 0);
        QVERIFY(t.elapsed() < 1000);
        QVERIFY(!p->isRunning());
    }

    // End of file posts play end once and the thread waits; a new file wakes the same
    // thread; a missing or truncated file starts nothing; the destructor leaves no thread.
    void replayEndOfFile()
    {
        PlayEndCounter window;
        Global::instance()->setLocalReplayWnd(&window);
        timingSink();
        auto p = replayer();
        p->setSpeed(8);   // the file is read in about half a second
        QCOMPARE(p->startLocalReplay(m_vvFile.toUtf8().constData()), 0);
        QThread *thread = p.get();
        QVERIFY(waitFor([&] { QCoreApplication::sendPostedEvents(); return window.ends > 0; }, 5000));
        QTest::qWait(200);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(int(window.ends), 1);
        QVERIFY(p->isRunning());   // waiting at the end
        const int before = videos();
        const int64_t firstHandle = p->m_file_handle;
        QCOMPARE(p->startLocalReplay(m_avFile.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return videos() > before; }, 3000));
        QVERIFY(p->m_file_handle != firstHandle);
        // the finished file stays open among the player's prepared files (a seek back into it
        // opens nothing), and is closed with them: never leaked
        QVERIFY(DVK_Loc_GetFilePlayPos(firstHandle) >= 0);
        DevkoraImpl::instance()->dropPreparedLocalFiles(p.get());
        QVERIFY(DVK_Loc_GetFilePlayPos(firstHandle) < 0);
        QVERIFY(p->isRunning() && p.get() == thread);
        QVERIFY(waitFor([&] { QCoreApplication::sendPostedEvents(); return window.ends == 2; }, 5000));

        // a missing and a truncated file: the reader's error, the waiting thread stays put
        const QString cut = m_dir.filePath("cut.mp4");
        QFile::remove(cut);
        QVERIFY(QFile::copy(m_avFile, cut));
        QVERIFY(QFile::resize(cut, 100));   // inside the file's header
        const int atEnd = videos();
        QVERIFY(p->startLocalReplay(m_dir.filePath("none.mp4").toUtf8().constData()) < 0);
        QVERIFY(p->startLocalReplay(cut.toUtf8().constData()) < 0);
        auto fresh = replayer();
        QVERIFY(fresh->startLocalReplay(cut.toUtf8().constData()) < 0);
        QVERIFY(!fresh->isRunning());
        QTest::qWait(100);
        QCOMPARE(videos(), atEnd);

        // the destructor stops and joins the waiting thread
        std::weak_ptr<PlayerDevice> weak = p;
        p->stopLocalReplay();
        p.reset();
        QVERIFY(weak.expired());
        Global::instance()->setLocalReplayWnd(nullptr);
    }

    // Files opened ahead: a start takes the prepared file instead of opening it again; files
    // no longer named, and all of them at the drop, are closed.
    void preparedFiles()
    {
        timingSink();
        auto p = replayer();
        const std::string av = m_avFile.toStdString(), vv = m_vvFile.toStdString();
        DevkoraImpl::instance()->prepareLocalFiles(p.get(), {av, vv});
        QThreadPool::globalInstance()->waitForDone();
        TV_VideoParams video{};
        TV_AudioParams audio{};
        const int64_t later = DVK_Loc_OpenFile(av.c_str(), &video, &audio);   // a handle opened after them
        QVERIFY(later > 0);
        DVK_Loc_CloseFile(later);
        QCOMPARE(p->startLocalReplay(av.c_str(), 2), 0);
        const int64_t taken = p->m_file_handle;
        QVERIFY(taken > 0 && taken < later);
        // the start named its own neighbours (none here): the other prepared file is closed
        DevkoraImpl::instance()->prepareLocalFiles(p.get(), {});
        QVERIFY(DVK_Loc_GetFilePlayPos(taken - 1) < 0 && DVK_Loc_GetFilePlayPos(taken + 1) < 0);
        // a file that cannot be opened any more is opened as ever: the start fails
        DevkoraImpl::instance()->prepareLocalFiles(p.get(), {m_dir.filePath("none.mp4").toStdString()});
        QVERIFY(p->startLocalReplay(m_dir.filePath("none.mp4").toUtf8().constData()) < 0);
        p->stopLocalReplay();
        DevkoraImpl::instance()->dropPreparedLocalFiles(p.get());
        DevkoraImpl::instance()->setLocalFrameSink(nullptr);
    }

    // The replay thread reads while the GUI closes: the close waits for the running read,
    // and the thread's next read finds no file (run under the sanitizer build too).
    void closeWhileReading()
    {
        auto p = PlayerDevice::create();
        p->m_dev_id = "DEVL";
        p->m_local_source = true;
        std::atomic<int> inSink{0};
        std::atomic<int> sinkCalls{0};
        DevkoraImpl::instance()->setLocalFrameSink([&](int64_t, int, const char *, int, DKV_REPLAY_FRAME_HEADER *) {
            inSink = 1;
            ++sinkCalls;
            QThread::msleep(5);   // a decoder that is slow to take the frame
            inSink = 0;
            return 0;
        });
        QCOMPARE(DevkoraImpl::instance()->openLocalFile(p, m_avFile.toUtf8().constData()), 0);
        std::atomic<int> last{1};
        std::atomic<int> reads{0};
        std::thread replay([&] {
            int rc;
            while ((rc = DevkoraImpl::instance()->readLocalFileFrame(p)) == 1)
                ++reads;
            last = rc;
        });
        QVERIFY(waitFor([&] { return reads > 5; }, 5000));
        QCOMPARE(DevkoraImpl::instance()->closeLocalFile(p), 0);
        // the close returned after the running read: no frame is being handed on, and none is later
        const int busy = inSink;
        const int callsAtClose = sinkCalls;
        replay.join();
        QCOMPARE(busy, 0);
        QCOMPARE(int(sinkCalls), callsAtClose);
        QCOMPARE(int(last), -1);   // stopped by the close, not by the end of the file
        DevkoraImpl::instance()->setLocalFrameSink(
            [this](int64_t h, int t, const char *d, int n, DKV_REPLAY_FRAME_HEADER *f) { return sink(h, t, d, n, f); });
    }

    // A file libavformat's probe would read sample by sample for seconds: its probe is
    // bounded by packets, so that its length and its open fail at once with -1 (not -119 at
    // the deadline, which is far), and the day's listing leaves it out and lists the others.
    // A FIFO under a recording's name is refused at once instead of waiting for a writer.
    void listingLeavesOutUnplayable()
    {
        const QString folder = dayFolder("rootD", "DEVL", "20261218");
        put(m_avFile, folder, "083000-av-0.mp4");
        put(m_avFile, folder, "100000-av-0.mp4");
        const QByteArray slow = (folder + "/090000-av-0.mp4").toUtf8();
        QVERIFY(writeSlowToProbe(QString::fromUtf8(slow)));
        const QByteArray fifo = m_dir.filePath("fifo.mp4").toUtf8();
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "60000"), 0);
        const auto restore = qScopeGuard([] { DVK_SetOption("local/open_timeout_ms", "5000"); });
        QCOMPARE(DVK_Loc_GetFileRecordTime(slow.constData()), int(DVK_ERR_FAILED));
        TV_VideoParams video;
        TV_AudioParams audio;
        QCOMPARE(DVK_Loc_OpenFile(slow.constData(), &video, &audio), int64_t(0));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
        QCOMPARE(DVK_Loc_GetFileRecordTime(fifo.constData()), int(DVK_ERR_FAILED));
        QCOMPARE(DVK_Loc_OpenFile(fifo.constData(), &video, &audio), int64_t(0));
        setRoots({"rootD"});
        m_local->m_media_filter = 2;
        m_local->m_stream_filter = 0;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("GetRecordTimeFromFile: fname=.*/090000-av-0.mp4, ret=-1$"));
        QCOMPARE(m_task.GetRecordTimeFromFile("DEVL", "20261218"), 0);
        QCOMPARE(day("20261218"),
                 (QStringList{"083000 4000 3 0000ff 083000-av-0.mp4", "100000 4000 3 0000ff 100000-av-0.mp4"}));
    }
};

QTEST_GUILESS_MAIN(TestPcRecordReader)
#include "tst_pc_record_reader.moc"
