// Cloud media of the device SDK against the devsim program on loopback, P2P off: the
// access login with the session's token, watches of a cloud camera and a cloud recorder
// (each its own child process) through devsim's relay, the 8196 header before the frames,
// frames decoded by the playback library, main and sub stream on one connection, the
// stop, talk, searches, playback, downloads and recordings read by ffprobe, and the
// errors: an unknown id, a refused token and the device process killed mid-watch.

#include "../torvane/ffprobe_info.h"
#include "cloud_token.h"
#include "devkora.h"
#include "movira.h"
#include "pattern_encoder.h"
#include "record_plan.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstring>

#ifndef DEVSIM_PATH
#error DEVSIM_PATH must name the devsim program
#endif

namespace {

const QByteArray kSecret = "cloud-media-secret";
const QByteArray kUserId = "8800";

struct Seen {
    QMutex mutex;
    QList<QPair<QByteArray, int>> headers;   // 8196: key, result
    QByteArray lastHeader;
    struct Frame {
        QByteArray key;
        int type;
        int frameType;
        double ms;
        int lens;
        qint64 at;
        QByteArray head;
    };
    QList<Frame> frames;
    QElapsedTimer clock;
    QList<int> cloudTypes;
    QMap<int, QList<QByteArray>> records;   // 8198, 8199 ...
    QByteArray logs;

    int framesOf(const QByteArray &key, int type = 0)
    {
        QMutexLocker l(&mutex);
        int n = 0;
        for (const Frame &f : frames)
            n += f.key == key && f.type == type;
        return n;
    }
    int headerResult(const QByteArray &key, int *count = nullptr)
    {
        QMutexLocker l(&mutex);
        int r = INT_MIN, n = 0;
        for (const auto &h : headers)
            if (h.first == key) {
                r = h.second;
                ++n;
            }
        if (count)
            *count = n;
        return r;
    }
};
Seen *g_seen = nullptr;

// Decoded pictures of one watch with their burned-in seconds.
struct Decoder {
    QByteArray key;
    int port = 0;
    std::atomic<bool> opened{false};
    QMutex mutex;
    QList<quint32> seconds;
    int width = 0;
};
Decoder *g_decoder = nullptr;

int decodeCallback(int, FRAME_INFO *f, void *user)
{
    auto *d = static_cast<Decoder *>(user);
    quint32 sec = 0;
    if (f->nType != MVR_FRAME_VIDEO ||
        !PatternEncoder::readTimeCode(f->pData[0], f->nLinesize[0], f->nWidth, f->nHeight, &sec))
        return 0;
    QMutexLocker l(&d->mutex);
    d->width = f->nWidth;
    d->seconds << sec;
    return 0;
}

long onCloudAux(unsigned type, const void *data, unsigned length, void *)
{
    QMutexLocker l(&g_seen->mutex);
    g_seen->cloudTypes << int(type);
    g_seen->records[int(type)] << QByteArray(static_cast<const char *>(data), int(length));
    if (type == 8196 && length >= sizeof(CloudStreamHeaderMsg)) {
        const auto *h = static_cast<const CloudStreamHeaderMsg *>(data);
        const QByteArray key(h->szKey, int(strnlen(h->szKey, 32)));
        g_seen->headers << qMakePair(key, h->iResult);
        g_seen->lastHeader = QByteArray(static_cast<const char *>(data), int(length));
        // the caller opens its decoder with the video header of the message, as it comes
        if (g_decoder && key == g_decoder->key && h->iResult == 0 &&
            MVR_OpenStream(g_decoder->port, h->videoHeader, int(sizeof h->videoHeader), MVR_STREAM_VIDEO,
                           MVR_OPEN_STREAM_DEFAULT) == 0)
            g_decoder->opened = true;
    }
    return 0;
}

int onCloudStream(const char *key, int type, const char *data, unsigned length, const DKV_CLOUD_FRAME_HEADER *h)
{
    if (g_decoder && g_decoder->opened && type == 0 && g_decoder->key == key)
        while (MVR_InputVideoData(g_decoder->port, data, int(length), h->iFrameType, int(qint64(h->dTimeStamp) % 2147483647)) ==
               MVR_ERR_QUEUE_FULL)
            QThread::msleep(5);
    QMutexLocker l(&g_seen->mutex);
    g_seen->frames << Seen::Frame{QByteArray(key), type, h ? h->iFrameType : -1, h ? h->dTimeStamp : 0,
                                  h ? h->iLens : -1, g_seen->clock.elapsed(),
                                  QByteArray(data, int(qMin(length, 8u)))};
    return 0;
}

long onLog(int, const char *text)
{
    QMutexLocker l(&g_seen->mutex);
    g_seen->logs += QByteArray(text) + '\n';
    return 0;
}

class DevsimProgram {
public:
    bool start(QTemporaryDir &dir, const QJsonArray &devices)
    {
        const QJsonObject cloud{
            {"token_secret", QString::fromLatin1(kSecret)},
            {"tls_dir", dir.filePath("tls")},
            {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"network", 1}}}}}},
            // a killed device is started again after the test has seen it offline; a short
            // heartbeat, so that a link the server lets go silent would log in again within the run
            {"access", QJsonObject{{"p2p", false}, {"restart_devices_ms", 20000}, {"heartbeat_ms", 6000}}},
            {"user_centre",
             QJsonObject{{"accounts", QJsonArray{QJsonObject{{"user", "cloud@vantora.test"}, {"password", "pw"},
                                                            {"user_id", QString(kUserId)}}}},
                         {"devices", QJsonObject{{"880001", QJsonObject{}}, {"880002", QJsonObject{}},
                                                 {"880003", QJsonObject{{"low_power", true}}},
                                                 {"880004", QJsonObject{}}}}}}};
        QFile cfg(dir.filePath("devsim.json"));
        if (!cfg.open(QIODevice::WriteOnly))
            return false;
        cfg.write(QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", devices}, {"cloud", cloud}}).toJson());
        cfg.close();
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start(DEVSIM_PATH, {"--config", cfg.fileName()});
        if (!m_proc.waitForStarted(5000))
            return false;
        const QRegularExpression access("cloud access server on 127\\.0\\.0\\.1:(\\d+)");
        if (!waitOut(access, 20000))
            return false;
        accessPort = quint16(access.match(QString::fromLatin1(m_out)).captured(1).toUInt());
        caFile = dir.filePath("tls/ca.pem");
        return true;
    }
    bool waitOut(const QRegularExpression &re, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!re.match(QString::fromLatin1(m_out)).hasMatch()) {
            if (t.elapsed() > ms || m_proc.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(20);
            m_out += m_proc.readAllStandardOutput();
        }
        return true;
    }
    qint64 childPid(const QByteArray &id)
    {
        m_out += m_proc.readAllStandardOutput();
        const auto m = QRegularExpression("cloud device " + QString(id) + " in process (\\d+)").match(QString::fromLatin1(m_out));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }
    QByteArray output() { return m_out + m_proc.readAllStandardOutput(); }
    // the servers' log lines
    QByteArray errors() { return m_err += m_proc.readAllStandardError(); }
    ~DevsimProgram()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(8000))
            m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    quint16 accessPort = 0;
    QString caFile;

private:
    QProcess m_proc;
    QByteArray m_out, m_err;
};

QJsonObject camera(const char *cloudId, const char *serial, const char *kind = "camera")
{
    return QJsonObject{{"kind", kind}, {"name", QString("Cloud ") + cloudId}, {"serial", serial},
                       {"password", "pw"}, {"cloud_id", cloudId}, {"download_speed", 20},
                       {"video", QJsonObject{{"main", QJsonObject{{"width", 320}, {"height", 180}, {"fps", 25}}},
                                             {"sub", QJsonObject{{"width", 192}, {"height", 108}, {"fps", 15}}}}}};
}

QString dayAt(int daysBack, const char *hms)
{
    return QDate::currentDate().addDays(-daysBack).toString("yyyyMMdd") + hms;
}

} // namespace

class TestDevkoraCloud : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        g_seen = &seen;
        seen.clock.start();
        QVERIFY(dir.isValid());
        QVERIFY2(devsim.start(dir, QJsonArray{camera("880001", "CLD0001"), camera("880002", "CLD0002"),
                                                   camera("880003", "CLD0003"),
                                                   camera("880004", "CLD0004", "recorder")}),
                 devsim.output().constData());
        QVERIFY2(devsim.waitOut(QRegularExpression("cloud device 880001 online"), 20000), devsim.output().constData());
        QVERIFY2(devsim.waitOut(QRegularExpression("cloud device 880002 online"), 20000), devsim.output().constData());
        QVERIFY2(devsim.waitOut(QRegularExpression("cloud device 880003 online"), 20000), devsim.output().constData());
        QVERIFY2(devsim.waitOut(QRegularExpression("cloud device 880004 online"), 20000), devsim.output().constData());
        QCOMPARE(MVR_Init(), 0);
        DVK_SetLogCallBack(onLog, 3);
        DVK_Init();
        DVK_SetOption("cloud/access_host", "127.0.0.1");
        DVK_SetOption("cloud/access_port", QByteArray::number(devsim.accessPort).constData());
        DVK_SetOption("cloud/ca_file", devsim.caFile.toLocal8Bit().constData());
        DVK_SetOption("cloud/p2p", "0");
        DVK_SetCloudAUXResponseCallBack(onCloudAux);
        DVK_SetCloudStreamCallBack(onCloudStream);
    }
    void cleanupTestCase()
    {
        DVK_StopAllWatch();
        DVK_Logout();
        DVK_SetCloudStreamCallBack(nullptr);
        DVK_SetCloudAUXResponseCallBack(nullptr);
        DVK_Cleanup();
        MVR_Cleanup();
        DVK_SetLogCallBack(nullptr, -1);
        // no token reaches a log line
        for (const QByteArray &t : {token, badToken})
            QVERIFY(t.isEmpty() || !seen.logs.contains(t));
    }
    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            QMutexLocker l(&seen.mutex);
            qWarning("%s", seen.logs.right(4000).constData());
        }
    }

    void refusedTokenFailsTheWatch()
    {
        badToken = CloudToken::make("another-secret", kUserId, QDateTime::currentSecsSinceEpoch() + 3600);
        QCOMPARE(DVK_SetCloudSession(badToken.constData(), "", "", "", "", 0), 0);
        QCOMPARE(DVK_SetCloudDevList("[{\"devId\":\"880001\"}]"), 0);
        QCOMPARE(DVK_AddWatch("880001", 0, 0, 1), -109);
        QCOMPARE(seen.framesOf("880001"), 0);
        DVK_Logout();
    }

    void watchDeliversHeaderThenFrames()
    {
        token = CloudToken::make(kSecret, kUserId, QDateTime::currentSecsSinceEpoch() + 3600);
        QCOMPARE(DVK_SetCloudSession(token.constData(), "", "", "", "", 0), 0);
        QCOMPARE(DVK_SetCloudDevList("[{\"devId\":\"880001\"},{\"devId\":\"880002\"},{\"devId\":\"880003\"},"
                                     "{\"devId\":\"880004\"}]"), 0);
        // an id outside the list is refused at once
        QCOMPARE(DVK_AddWatch("123456", 0, 0, 1), DVK_ERR_NOT_FOUND);

        const qint64 t0 = seen.clock.elapsed();
        QCOMPARE(DVK_AddWatch("880001", 0, 0, 1), 0);
        QCOMPARE(DVK_AddWatch("880001-CH-1", 1, 0, 1), 0);   // the sub stream, same connection
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880001") > 0, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880001-CH-1") > 0, 3000);
        {
            QMutexLocker l(&seen.mutex);
            // the header came first, with success, the stream index and the audio format
            int firstFrame = -1;
            for (int i = 0; i < seen.frames.size(); ++i)
                if (seen.frames[i].key == "880001" && seen.frames[i].type == 0) {
                    firstFrame = i;
                    break;
                }
            QVERIFY(firstFrame >= 0);
            const Seen::Frame &f = seen.frames[firstFrame];
            QVERIFY(f.at - t0 < 3000);
            QVERIFY(f.frameType != 0);                       // a key frame starts the watch
            QVERIFY(f.head.startsWith(QByteArray("\0\0\0\1", 4)) || f.head.startsWith(QByteArray("\0\0\1", 3)));
            QCOMPARE(f.lens, 0);
        }
        {
            // both watches on one peer connection
            QMutexLocker l(&seen.mutex);
            QCOMPARE(seen.logs.count("connecting to device 880001"), 1);
        }
        int count = 0;
        QCOMPARE(seen.headerResult("880001", &count), 0);
        QCOMPARE(count, 1);
        QCOMPARE(seen.headerResult("880001-CH-1"), 0);

        // the configured rate, time stamps advancing with it
        const int before = seen.framesOf("880001");
        QTest::qWait(2000);
        const int main = seen.framesOf("880001") - before;
        QVERIFY2(main >= 40 && main <= 60, qPrintable(QString::number(main)));
        QVERIFY(seen.framesOf("880001", 1) > 0);   // G.711 audio beside the video
        {
            QMutexLocker l(&seen.mutex);
            double last = -1;
            for (const Seen::Frame &f : seen.frames)
                if (f.key == "880001" && f.type == 0) {
                    QVERIFY(f.ms > last);
                    last = f.ms;
                }
        }

        char info[2048] = {};
        QCOMPARE(DVK_GetConnectInfo("880001", info, sizeof info), 0);
        const QJsonObject ci = QJsonDocument::fromJson(info).object();
        QCOMPARE(ci.value("connect_type").toString(), QString("relay"));
        QVERIFY(!ci.value("relay_connect_way").toString().isEmpty());

        // after the stop nothing of that watch comes; the other one runs on
        QCOMPARE(DVK_StopWatch("880001"), 0);
        const int stoppedAt = seen.framesOf("880001") + seen.framesOf("880001", 1);
        const int subAt = seen.framesOf("880001-CH-1");
        QTest::qWait(600);
        QCOMPARE(seen.framesOf("880001") + seen.framesOf("880001", 1), stoppedAt);
        QVERIFY(seen.framesOf("880001-CH-1") > subAt);
        QCOMPARE(DVK_StopWatch("880001-CH-1"), 0);
        QCOMPARE(DVK_StopWatch("880001-CH-1"), 0);   // twice is harmless
    }

    void talkFramesReachTheDeviceInOrder()
    {
        QCOMPARE(DVK_StartSpeak("123456", 0), DVK_ERR_NOT_FOUND);
        QCOMPARE(DVK_StartSpeak("880001", 0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(recordCount(8198) == 1, 5000);
        DKV_CLOUD_TALK_RESULT r;
        {
            QMutexLocker l(&seen.mutex);
            const QByteArray rec = seen.records[8198].first();
            QCOMPARE(rec.size(), int(sizeof r));
            memcpy(&r, rec.constData(), sizeof r);
        }
        QCOMPARE(QByteArray(r.szDevId), QByteArray("880001"));
        QCOMPARE(r.iResult, 0);
        QCOMPARE(QByteArray(r.szAudioType), QByteArray("G711"));
        QCOMPARE(r.iSampleRate, 8000);
        QCOMPARE(r.iBits, 16);
        QCOMPARE(r.iChannels, 1);
        // the caller's encode buffer is reused at once: the packets must have been copied
        QByteArray buffer(1024, 'a');
        for (uint32_t i = 1; i <= 30; ++i) {
            TalkAudioFrame f{};
            f.iLength = buffer.size();
            f.uSeq = i;
            f.uTime = i * 128;
            f.pData = buffer.constData();
            QCOMPARE(DVK_InputTalkData("880001", &f), 0);
            buffer.fill(char('a' + i % 26));
            QTest::qWait(10);
        }
        QTest::qWait(300);
        QCOMPARE(DVK_StopSpeak("880001", 0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(recordCount(8199) == 1, 5000);
        {
            QMutexLocker l(&seen.mutex);
            memcpy(&r, seen.records[8199].first().constData(), sizeof r);
        }
        QCOMPARE(r.iResult, 0);
        QVERIFY2(devsim.waitOut(QRegularExpression("cloud device 880001 talk frames 30 in order 1"), 5000),
                 devsim.output().right(500).constData());
        // after the stop packets are refused
        TalkAudioFrame f{1024, 0, 0, 0, 31, buffer.constData()};
        QVERIFY(DVK_InputTalkData("880001", &f) < 0);
    }

    void searchesMatchTheRecordingPlan()
    {
        RecordPlan plan;
        plan.setDays(15);
        const QDate today = QDate::currentDate();
        const QByteArray day = today.toString("yyyyMMdd").toLatin1();
        const QByteArray month = today.toString("yyyyMM").toLatin1();
        QCOMPARE(DVK_SearchRecordFile("880001", day.constData()), 0);
        QCOMPARE(DVK_SearchRecordFileSec("880001", day.constData()), 0);
        QCOMPARE(DVK_SearchRecordByDate("880001", month.constData(), 2), 0);
        QCOMPARE(DVK_SearchRecordFile("880001", "2026-13"), DVK_ERR_FAILED);
        QCOMPARE(DVK_SearchRecordFile("123456", day.constData()), DVK_ERR_NOT_FOUND);
        QTRY_VERIFY_WITH_TIMEOUT(recordCount(8217) == 1 && recordCount(8249) == 1 && recordCount(8229) == 1, 5000);
        QMutexLocker l(&seen.mutex);
        const QByteArray map = seen.records[8217].first();
        QCOMPARE(QByteArray(map.constData()), QByteArray("880001"));
        QCOMPARE(map.mid(36), plan.minuteMap(today, today));
        QCOMPARE(map.mid(36).size(), 1440);
        const QByteArray sl = seen.records[8249].first();
        QVERIFY(sl.size() > 296);
        QCOMPARE(sl.mid(296), plan.slices(today, today));
        const QByteArray mm = seen.records[8229].first();
        QCOMPARE(mm.mid(36), month + ':' + plan.monthMask(today.year(), today.month(), today));
    }

    void sleepingCameraRefusedUntilWoken()
    {
        QCOMPARE(DVK_AddWatch("880003", 0, 0, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(seen.headerResult("880003"), -304, 5000);
        QCOMPARE(seen.framesOf("880003"), 0);
        QCOMPARE(DVK_WakeUpDevice("880003"), 0);
        QCOMPARE(DVK_AddWatch("880003", 0, 0, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(seen.headerResult("880003"), 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880003") > 0, 3000);
        QCOMPARE(DVK_StopWatch("880003"), 0);
        QCOMPARE(DVK_ReleaseWakeUp("880003"), 0);
        int n = 0;
        seen.headerResult("880003", &n);
        QCOMPARE(DVK_AddWatch("880003", 0, 0, 1), 0);
        QTRY_VERIFY_WITH_TIMEOUT([&] { int m = 0; seen.headerResult("880003", &m); return m; }() == n + 1, 5000);
        QCOMPARE(seen.headerResult("880003"), -304);
    }

    void playbackFromTheAskedSecondWithControls()
    {
        const QDate yesterday = QDate::currentDate().addDays(-1);
        const QDateTime at(yesterday, QTime(10, 0, 0));
        const QByteArray when = at.toString("yyyyMMddHHmmss").toLatin1();
        {
            QMutexLocker l(&seen.mutex);
            seen.frames.clear();   // the live watches' frames of this key
        }
        QCOMPARE(DVK_PlayBackByTime("880001", "not a time", 0, 1), DVK_ERR_FAILED);
        QCOMPARE(DVK_PlayBackControl("880001", 2, 0, ""), DVK_ERR_NOT_FOUND);   // none running
        QCOMPARE(DVK_PlayBackByTime("880001", when.constData(), 0, 1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(recordCount(8218) == 1, 5000);
        QCOMPARE(statuses8227(), QList<int>{0});
        {
            QMutexLocker l(&seen.mutex);
            const QByteArray rec = seen.records[8218].first();
            QCOMPARE(rec.size(), int(sizeof(DKV_CLOUD_PLAYBACK_HEADER)));
            const auto *h = reinterpret_cast<const DKV_CLOUD_PLAYBACK_HEADER *>(rec.constData());
            QCOMPARE(QByteArray(h->szKey), QByteArray("880001"));
            QCOMPARE(QByteArray(h->header.video.szCodec), QByteArray("H264"));
            QCOMPARE(h->header.video.iWidth, 320);
        }
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880001") > 10, 5000);
        const double t0 = double(at.toMSecsSinceEpoch());
        // from the asked second on; the first group of pictures can still be lost while the
        // stream opens (a known gap), so one key-frame interval is allowed
        QVERIFY2(firstVideoMs("880001") >= t0 && firstVideoMs("880001") <= t0 + 1000,
                 qPrintable(QString::number(firstVideoMs("880001") - t0)));

        // pause: nothing more; resume: on again
        QCOMPARE(DVK_PlayBackControl("880001", 2, 0, ""), 0);
        QTest::qWait(400);
        const int paused = seen.framesOf("880001");
        QTest::qWait(500);
        QCOMPARE(seen.framesOf("880001"), paused);
        QCOMPARE(DVK_PlayBackControl("880001", 1, 0, ""), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880001") > paused + 5, 3000);

        // speed 2: two recorded seconds per second
        QCOMPARE(DVK_PlayBackControl("880001", 4, 2, ""), 0);
        QTest::qWait(400);
        const double m0 = lastVideoMs("880001");
        QTest::qWait(1500);
        const double advance = lastVideoMs("880001") - m0;
        QVERIFY2(advance > 2300 && advance < 3700, qPrintable(QString::number(advance)));

        // seek: frames from the new time
        const QDateTime noon(yesterday, QTime(12, 0, 0));
        QCOMPARE(DVK_PlayBackControl("880001", 6, 0, noon.toString("yyyyMMddHHmmss").toLatin1().constData()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(lastVideoMs("880001") >= double(noon.toMSecsSinceEpoch()), 3000);
        QVERIFY(lastVideoMs("880001") < double(noon.toMSecsSinceEpoch()) + 3000);
        QCOMPARE(DVK_PlayBackControl("880001", 3, 0, ""), 0);
        const int stopped = seen.framesOf("880001");
        QTest::qWait(400);
        QCOMPARE(seen.framesOf("880001"), stopped);

        // a day without recordings: -15; the end of the day's recordings: -16
        const QByteArray empty = QDateTime(QDate::currentDate().addDays(-40), QTime(10, 0)).toString("yyyyMMddHHmmss").toLatin1();
        QCOMPARE(DVK_PlayBackByTime("880001", empty.constData(), 0, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(statuses8227(), (QList<int>{0, -15}), 5000);
        // the plan records all of today (the last day): its end is the end of the recordings
        const QByteArray late = QDateTime(QDate::currentDate(), QTime(23, 59, 58)).toString("yyyyMMddHHmmss").toLatin1();
        QCOMPARE(DVK_PlayBackByTime("880001", late.constData(), 0, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(statuses8227(), (QList<int>{0, -15, 0, -16}), 10000);
        QCOMPARE(DVK_PlayBackControl("880001", 3, 0, ""), 0);
    }

    // Frames decode through the playback library opened with the 8196 video header: the
    // configured size and rate for 10 s and the burned-in device time advancing with it.
    void watchDecodesWithTheBurnedInTime()
    {
        Decoder d;
        d.key = "880001";
        d.port = MVR_GetPort();
        QVERIFY(d.port > 0);
        MVR_SetStreamPlayMode(d.port, STREAM_PLAY_MODE_REAL_TIME);
        MVR_SetDecCallBack(d.port, decodeCallback, &d);
        QCOMPARE(MVR_Play(d.port, nullptr), 0);
        g_decoder = &d;
        QCOMPARE(DVK_AddWatch("880001", 0, 0, 1), 0);
        auto count = [&] {
            QMutexLocker l(&d.mutex);
            return d.seconds.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(count() > 0, 3000);
        {
            QMutexLocker l(&seen.mutex);
            const auto *h = reinterpret_cast<const CloudStreamHeaderMsg *>(seen.lastHeader.constData());
            const auto *v = reinterpret_cast<const VideoMediaHeader *>(h->videoHeader);
            QCOMPARE(QByteArray(v->codecName), QByteArray("H264"));
            QCOMPARE(v->width, 320);
            QCOMPARE(v->height, 180);
            QCOMPARE(v->frameRate, 25);
            QVERIFY(v->configSize > 0);   // the parameter sets
        }
        const int n0 = count();
        quint32 first;
        {
            QMutexLocker l(&d.mutex);
            first = d.seconds.last();
        }
        QTest::qWait(10000);
        QCOMPARE(DVK_StopWatch("880001"), 0);
        g_decoder = nullptr;
        QMutexLocker l(&d.mutex);
        const int frames = d.seconds.size() - n0;
        QVERIFY2(frames >= 225 && frames <= 270, qPrintable(QString::number(frames)));
        QCOMPARE(d.width, 320);
        const quint32 last = d.seconds.last();
        QVERIFY2(last >= first + 9 && last <= first + 11, qPrintable(QString("%1 -> %2").arg(first).arg(last)));
        QVERIFY(qAbs(qint64(last) - QDateTime::currentSecsSinceEpoch()) <= 2);
        for (int i = 1; i < d.seconds.size(); ++i)
            QVERIFY(d.seconds[i] >= d.seconds[i - 1]);
        l.unlock();
        MVR_FreePort(d.port);
    }

    // A recorder channel by its key: the key echoed unchanged on the header and every
    // frame; a channel the recorder does not have is refused.
    void recorderChannelByKey()
    {
        QCOMPARE(DVK_AddWatch("880004-CH-3", 0, 0, 1), 0);
        QCOMPARE(DVK_AddWatch("880004-CH-5", 0, 0, 1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880004-CH-3") > 25 && seen.framesOf("880004-CH-3", 1) > 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(seen.headerResult("880004-CH-5"), int(DVK_ERR_NOT_FOUND), 5000);
        QCOMPARE(seen.headerResult("880004-CH-3"), 0);
        QCOMPARE(DVK_StopWatch("880004-CH-3"), 0);
        QMutexLocker l(&seen.mutex);
        for (const Seen::Frame &f : seen.frames)
            if (f.key.startsWith("880004"))
                QCOMPARE(f.key, QByteArray("880004-CH-3"));
    }

    // A 60 s download: 8237 rising to 100 and an MP4 of 60 s (within a GOP); a span
    // without recordings: 8236 -10 and no file; an existing file is refused at once.
    void downloadOfSixtySeconds()
    {
        const QString path = dir.filePath("cloud-download.mp4");
        QCOMPARE(DVK_DownloadByTime("880001", dayAt(1, "010000").toLatin1().constData(),
                                    dayAt(1, "010100").toLatin1().constData(), path.toUtf8().constData()),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(lastProgress() == 100 || recordCount(8236) > 0, 30000);
        QCOMPARE(recordCount(8236), 0);
        QList<int> pos = progress();
        for (int i = 1; i < pos.size(); ++i)
            QVERIFY(pos[i] > pos[i - 1]);
        QVERIFY(pos.size() > 10);
        {
            QMutexLocker l(&seen.mutex);
            const QByteArray last = seen.records[8237].last();
            QCOMPARE(QByteArray(last.constData()), QByteArray("880001"));
            QVERIFY(last.mid(36).contains("Timestamp=\""));
        }
        const ProbeInfo info = ffprobe(path);
        QVERIFY(info.ok);
        QCOMPARE(info.videoCodec, QString("h264"));
        QCOMPARE(info.audioCodec, QString("aac"));
        QCOMPARE(info.width, 320);
        QVERIFY2(qAbs(info.durationS - 60.0) <= 1.0, qPrintable(QString::number(info.durationS)));
        QVERIFY(DVK_StopDownload("880001") < 0);   // nothing running any more

        const QString empty = dir.filePath("cloud-empty.mp4");
        QCOMPARE(DVK_DownloadByTime("880001", dayAt(40, "010000").toLatin1().constData(),
                                    dayAt(40, "010100").toLatin1().constData(), empty.toUtf8().constData()),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(recordCount(8236), 1, 5000);
        {
            QMutexLocker l(&seen.mutex);
            const QByteArray r = seen.records[8236].first();
            int st = 0;
            memcpy(&st, r.constData() + 32, 4);
            QCOMPARE(st, -10);
        }
        QVERIFY(!QFile::exists(empty));
        QVERIFY(DVK_DownloadByTime("880001", dayAt(1, "010000").toLatin1().constData(),
                                   dayAt(1, "010100").toLatin1().constData(), path.toUtf8().constData()) < 0);
        QVERIFY(DVK_DownloadByTime("880001", dayAt(1, "010100").toLatin1().constData(),
                                   dayAt(1, "010000").toLatin1().constData(),
                                   dir.filePath("backwards.mp4").toUtf8().constData()) < 0);
        QCOMPARE(DVK_DownloadByTime("123456", dayAt(1, "010000").toLatin1().constData(),
                                    dayAt(1, "010100").toLatin1().constData(),
                                    dir.filePath("nobody.mp4").toUtf8().constData()),
                 DVK_ERR_NOT_FOUND);
    }

    // A write that fails midway (a file size limit in place of a full disk): 8236 with a
    // failure and the file keeps what was written, readable; a stopped download too.
    void downloadFailsOnAFullDiskAndStops()
    {
        clearRecords(8236);
        clearRecords(8237);
        const QString full = dir.filePath("cloud-full.mp4");
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 300 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QCOMPARE(DVK_DownloadByTime("880001", dayAt(1, "020000").toLatin1().constData(),
                                    dayAt(1, "021000").toLatin1().constData(), full.toUtf8().constData()),
                 0);
        const bool failed = QTest::qWaitFor([&] { return recordCount(8236) > 0; }, 30000);
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(failed);
        {
            QMutexLocker l(&seen.mutex);
            int st = 0;
            memcpy(&st, seen.records[8236].first().constData() + 32, 4);
            QVERIFY(st < 0 && st != -10);
        }
        QVERIFY(lastProgress() < 100);
        ProbeInfo info = ffprobe(full);
        QVERIFY(info.ok);
        QVERIFY(info.videoFrames > 25);

        // stopped by the caller midway: readable at once, nothing written after the stop
        clearRecords(8237);
        const QString stopped = dir.filePath("cloud-stopped.mp4");
        QCOMPARE(DVK_DownloadByTime("880001", dayAt(1, "030000").toLatin1().constData(),
                                    dayAt(1, "031000").toLatin1().constData(), stopped.toUtf8().constData()),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(recordCount(8237) >= 3, 10000);
        QCOMPARE(DVK_StopDownload("880001"), 0);
        const qint64 size = QFileInfo(stopped).size();
        info = ffprobe(stopped);
        QVERIFY(info.ok);
        QVERIFY(info.videoFrames > 25);
        const int reports = recordCount(8237);
        QTest::qWait(500);
        QCOMPARE(QFileInfo(stopped).size(), size);
        QCOMPARE(recordCount(8237), reports);
    }

    // Recording a live watch and a playback of one device at once, the live pane's way
    // (DVK_SetSound 0) and the playback window's (1): each file holds its own stream, named
    // by its recorded time, with the device's sound as AAC beside the video.
    void recordingsOfWatchAndPlayback()
    {
        const QString live = dir.filePath("rec-live") + "/";
        const QString pb = dir.filePath("rec-playback") + "/";
        QCOMPARE(DVK_StartRecord("880001", live.toUtf8().constData(), 1800), DVK_ERR_NOT_FOUND);   // nothing runs
        clearFrames();
        QCOMPARE(DVK_AddWatch("880001", 0, 0, 1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880001") > 0, 3000);
        // a folder that cannot be made is refused at the start, with its reason
        QFile plain(dir.filePath("a-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(DVK_StartRecord("880001", (plain.fileName() + "/sub/").toUtf8().constData(), 1800),
                 int(DVK_ERR_WRITE_FAILED));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_WRITE_FAILED));

        // a file that can no longer grow ends the recording with message 8290 and its reason
        clearRecords(DVK_CLOUD_MSG_RECORD_STOPPED);
        const QString limited = dir.filePath("rec-limited") + "/";
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 40 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QCOMPARE(DVK_StartRecord("880001", limited.toUtf8().constData(), 1800), 0);
        const bool stopped = QTest::qWaitFor([&] { return recordCount(DVK_CLOUD_MSG_RECORD_STOPPED) > 0; }, 20000);
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(stopped);
        {
            QMutexLocker l(&seen.mutex);
            const QByteArray r = seen.records[DVK_CLOUD_MSG_RECORD_STOPPED].first();
            QCOMPARE(QByteArray(r.constData()), QByteArray("880001"));
            int st = 0;
            memcpy(&st, r.constData() + 32, 4);
            QCOMPARE(st, int(DVK_ERR_DISK_FULL));
            QCOMPARE(r.mid(36), QByteArray::number(int(DVK_ERR_DISK_FULL)) + " disk full");
            QVERIFY(seen.logs.contains("File too large"));
        }
        QVERIFY(DVK_StopRecord("880001") < 0);   // already over
        QDir(limited).removeRecursively();

        // the playback runs beside the live watch; the live pane records first
        clearRecords(8218);
        QCOMPARE(DVK_PlayBackByTime("880001", dayAt(1, "110000").toLatin1().constData(), 0, 1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(recordCount(8218) == 1, 5000);
        QCOMPARE(DVK_StartRecord("880001", live.toUtf8().constData(), 1800), 0);
        QCOMPARE(DVK_SetSound("880001", 0), 0);
        QCOMPARE(DVK_StartRecord("880001", pb.toUtf8().constData(), 1800), 0);
        QCOMPARE(DVK_SetSound("880001", 1), 0);
        QTest::qWait(3000);
        // in writing: ".part" names that local playback does not list, until they are closed
        for (const QString &folder : {live, pb}) {
            QCOMPARE(QDir(folder).entryList({"*.mp4"}), QStringList());
            QCOMPARE(QDir(folder).entryList({"*.mp4.part"}).size(), 1);
        }
        QCOMPARE(DVK_StopRecord("880001"), 0);
        QCOMPARE(DVK_StopRecord("880001"), 0);
        QVERIFY(DVK_StopRecord("880001") < 0);
        QCOMPARE(DVK_PlayBackControl("880001", 3, 0, ""), 0);
        QCOMPARE(DVK_StopWatch("880001"), 0);

        QStringList files = QDir(live).entryList({"*.mp4"});
        QVERIFY2(files.size() == 1, qPrintable(files.join(',')));
        QVERIFY2(qAbs(QDateTime::fromString(files.first().left(14), "yyyyMMddHHmmss")
                          .secsTo(QDateTime::currentDateTime())) < 10, qPrintable(files.first()));
        ProbeInfo info = ffprobe(QDir(live).filePath(files.first()));
        QVERIFY(info.ok);
        QCOMPARE(info.videoCodec, QString("h264"));
        QCOMPARE(info.audioCodec, QString("aac"));
        QVERIFY2(info.durationS > 1.5 && info.durationS < 3.5, qPrintable(QString::number(info.durationS)));

        files = QDir(pb).entryList({"*.mp4"});
        QVERIFY2(files.size() == 1, qPrintable(files.join(',')));
        QVERIFY2(files.first().startsWith(dayAt(1, "1100")), qPrintable(files.first()));
        info = ffprobe(QDir(pb).filePath(files.first()));
        QVERIFY(info.ok);
        QCOMPARE(info.videoCodec, QString("h264"));
        QCOMPARE(info.audioCodec, QString("aac"));
        QVERIFY(info.durationS > 1.5);
    }

    void killedDeviceEndsTheWatchWithAnErrorAndComesBack()
    {
        QCOMPARE(DVK_AddWatch("880002", 0, 0, 1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880002") > 5, 5000);
        const qint64 pid = devsim.childPid("880002");
        QVERIFY(pid > 0);
        clearRecords(DVK_CLOUD_MSG_OFFLINE_1);
        clearRecords(DVK_CLOUD_MSG_ONLINE);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        // the access server saw it go: reported offline, once, by its id
        QTRY_COMPARE_WITH_TIMEOUT(recordCount(DVK_CLOUD_MSG_OFFLINE_1), 1, 5000);
        QCOMPARE(firstRecord(DVK_CLOUD_MSG_OFFLINE_1), QByteArray("880002", 7));
        QCOMPARE(recordCount(DVK_CLOUD_MSG_ONLINE), 0);
        // the watch ends with an 8196 that carries an error
        QTRY_VERIFY_WITH_TIMEOUT(seen.headerResult("880002") < 0 && seen.headerResult("880002") != INT_MIN, 15000);
        const int at = seen.framesOf("880002");
        QTest::qWait(300);
        QCOMPARE(seen.framesOf("880002"), at);
        // the device is offline now: a new watch is refused by the access server
        const int headers = [&] { int n = 0; seen.headerResult("880002", &n); return n; }();
        QCOMPARE(DVK_AddWatch("880002", 0, 0, 1), 0);
        QTRY_VERIFY_WITH_TIMEOUT([&] { int n = 0; seen.headerResult("880002", &n); return n; }() == headers + 1, 1500);
        QCOMPARE(seen.headerResult("880002"), DVK_ERR_NOT_FOUND);

        // devsim starts the device again; once it is back a new watch works
        QVERIFY2(devsim.waitOut(QRegularExpression("cloud device 880002 online(.|\\n)*cloud device 880002 online"),
                                30000),
                 devsim.output().right(1500).constData());
        // and reported online again when it is back; no other device was reported
        QTRY_COMPARE_WITH_TIMEOUT(recordCount(DVK_CLOUD_MSG_ONLINE), 1, 5000);
        QCOMPARE(firstRecord(DVK_CLOUD_MSG_ONLINE), QByteArray("880002", 7));
        QCOMPARE(recordCount(DVK_CLOUD_MSG_OFFLINE_1), 1);
        QCOMPARE(DVK_AddWatch("880002", 0, 0, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(seen.headerResult("880002"), 0, 10000);
        const int back = seen.framesOf("880002");
        QTRY_VERIFY_WITH_TIMEOUT(seen.framesOf("880002") > back + 10, 5000);
        QCOMPARE(DVK_StopWatch("880002"), 0);
    }

    // Over the whole run, watches, playbacks and a device's loss included, the healthy
    // access link stayed up: the one session logged in once.
    void accessLinkHeldWhileHealthy()
    {
        QCOMPARE(devsim.errors().count("app of account " + kUserId + " logged in"), 1);
        QMutexLocker l(&seen.mutex);
        QVERIFY(!seen.logs.contains("No message received from server"));
    }

private:
    QList<int> statuses8227()
    {
        QMutexLocker l(&seen.mutex);
        QList<int> out;
        for (const QByteArray &r : seen.records.value(8227)) {
            int st = 0;
            if (r.size() >= 36)
                memcpy(&st, r.constData() + 32, 4);
            out << st;
        }
        return out;
    }
    double firstVideoMs(const QByteArray &key)
    {
        QMutexLocker l(&seen.mutex);
        for (const Seen::Frame &f : seen.frames)
            if (f.key == key && f.type == 0)
                return f.ms;
        return -1;
    }
    double lastVideoMs(const QByteArray &key)
    {
        QMutexLocker l(&seen.mutex);
        for (int i = seen.frames.size() - 1; i >= 0; --i)
            if (seen.frames[i].key == key && seen.frames[i].type == 0)
                return seen.frames[i].ms;
        return -1;
    }
    QList<int> progress()
    {
        QMutexLocker l(&seen.mutex);
        QList<int> out;
        for (const QByteArray &r : seen.records.value(8237))
            out << QRegularExpression("DownloadPos=\"(\\d+)\"").match(QString::fromUtf8(r.mid(36))).captured(1).toInt();
        return out;
    }
    int lastProgress()
    {
        const QList<int> p = progress();
        return p.isEmpty() ? -1 : p.last();
    }
    void clearFrames()
    {
        QMutexLocker l(&seen.mutex);
        seen.frames.clear();
    }
    void clearRecords(int type)
    {
        QMutexLocker l(&seen.mutex);
        seen.records.remove(type);
    }
    QByteArray firstRecord(int type)
    {
        QMutexLocker l(&seen.mutex);
        return seen.records.value(type).value(0);
    }
    int recordCount(int type)
    {
        QMutexLocker l(&seen.mutex);
        return seen.records.value(type).size();
    }
    Seen seen;
    QTemporaryDir dir;
    DevsimProgram devsim;
    QByteArray token, badToken;
};

QTEST_GUILESS_MAIN(TestDevkoraCloud)
#include "tst_devkora_cloud.moc"
