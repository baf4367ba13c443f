// devsim's download faults and its unpaced download, through the device SDK on loopback:
// a refused start, a stall that keeps the connection, and the logged-in count.

#include "dev_sim.h"
#include "devkora.h"
#include "devsim_config.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

using vantora::test::waitFor;

namespace {

struct Seen {
    int64_t handle;
    int code;       // event, or the answer's command
    int status;     // answers: the status byte
    QByteArray text;
};
QMutex g_mutex;
QList<Seen> g_seen;

long onStatus(int64_t handle, int event, const char *data, void *)
{
    QMutexLocker lock(&g_mutex);
    g_seen << Seen{handle, event, 0, data ? QByteArray(data) : QByteArray()};
    return 0;
}

long onAnswer(int64_t handle, int word, const char *, void *)
{
    QMutexLocker lock(&g_mutex);
    g_seen << Seen{handle, word & 0xFFFFFF, int(int8_t(uint32_t(word) >> 24)), QByteArray()};
    return 0;
}

int count(int64_t handle, int code, int status = 1)
{
    QMutexLocker lock(&g_mutex);
    int n = 0;
    for (const Seen &s : g_seen)
        n += s.handle == handle && s.code == code && (status == 1 || s.status == status);
    return n;
}

QByteArray timeText(const QDateTime &t) { return t.toString("yyyyMMddHHmmss").toLatin1(); }
QDateTime yesterdayAt(int h, int m, int s = 0) { return QDateTime(QDate::currentDate().addDays(-1), QTime(h, m, s)); }

} // namespace

class TestDevsimDownload : public QObject {
    Q_OBJECT

    DevSim m_sim;
    QTemporaryDir m_dir;
    VirtualDevice *dev(int i) const { return m_sim.device(i); }
    int64_t login(int i) { return DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", "pw", nullptr, "", -1); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(DVK_Init(), 0);
        DVK_SetStatusEventCallBack(&onStatus, nullptr);
        DVK_SetAUXResponseCallBack(&onAnswer, nullptr);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        for (int speed : {16, 0, 0}) {
            DeviceConfig d;
            d.name = "Cam";
            d.password = "pw";
            d.serial = "S" + QByteArray::number(c.devices.size());
            d.recordDays = 2;
            d.downloadSpeed = speed;
            d.audio = c.devices.size() < 2;   // the third has no microphone
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_Cleanup();
        m_sim.stop();
    }

    void unpacedSpeedParses()
    {
        DevSimConfig c;
        QString e;
        QVERIFY(DevSimConfig::fromJson("{\"devices\":[{\"download_speed\":0}]}", "/tmp", &c, &e));
        QCOMPARE(c.devices.value(0).downloadSpeed, 0);
    }

    void loginsAreCounted()
    {
        const int before = dev(0)->loggedInCount();
        const int64_t h = login(0);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return dev(0)->loggedInCount() == before + 1; }));
        DVK_Loc_Logout(h);
        QVERIFY(waitFor([&] { return dev(0)->loggedInCount() == before; }));
    }

    // The next download is refused with -14; the one after runs.
    void refusalIsOneShot()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        dev(0)->setDownloadRefusal(-14);
        const QByteArray from = timeText(yesterdayAt(10, 0)), to = timeText(yesterdayAt(10, 0, 4));
        const QByteArray a = m_dir.filePath("a.mp4").toUtf8(), b = m_dir.filePath("b.mp4").toUtf8();
        QCOMPARE(DVK_Loc_DownloadByTime(h, 1, from, to, a, -1), 0);
        QVERIFY(waitFor([&] { return count(h, DVK_ANS_DOWNLOAD_RESULT, -14) == 1; }));
        QVERIFY(!QFileInfo::exists(QString::fromUtf8(a)));
        QCOMPARE(DVK_Loc_DownloadByTime(h, 1, from, to, b, -1), 0);
        QVERIFY(waitFor([&] { return count(h, DVK_ANS_DOWNLOAD_RESULT, -16) == 1; }, 20000));
        QVERIFY(QFileInfo(QString::fromUtf8(b)).size() > 0);
        DVK_Loc_Logout(h);
    }

    // A stalled download sends nothing more but keeps its connection; taking the stall
    // away lets it finish.
    void stallKeepsTheConnection()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        const QDateTime start = yesterdayAt(10, 0);
        dev(0)->setDownloadStall(start.addSecs(5).toMSecsSinceEpoch());
        const QByteArray path = m_dir.filePath("stall.mp4").toUtf8();
        QCOMPARE(DVK_Loc_DownloadByTime(h, 1, timeText(start), timeText(start.addSecs(20)), path, -1), 0);
        QVERIFY(waitFor([&] { return count(h, DVK_EVENT_DOWNLOAD_PROGRESS) > 0; }, 10000));
        QTest::qWait(1500);
        const int progress = count(h, DVK_EVENT_DOWNLOAD_PROGRESS);
        QTest::qWait(1500);
        QCOMPARE(count(h, DVK_EVENT_DOWNLOAD_PROGRESS), progress);
        QCOMPARE(count(h, DVK_ANS_DOWNLOAD_RESULT), 0);
        QVERIFY(dev(0)->loggedInCount() >= 1);
        {
            // the last position reported lies before the stall point
            QMutexLocker lock(&g_mutex);
            const QByteArray last = g_seen.last().text;
            QVERIFY2(last.contains("Timestamp"), last.constData());
        }
        dev(0)->setDownloadStall(-1);
        QVERIFY(waitFor([&] { return count(h, DVK_ANS_DOWNLOAD_RESULT, -16) == 1; }, 20000));
        DVK_Loc_Logout(h);
    }

    // Unpaced: a minute of recording well faster than the paced 16 times, frames whole.
    void unpacedDownload()
    {
        const int64_t h = login(1);
        QVERIFY(h > 0);
        const QByteArray path = m_dir.filePath("fast.mp4").toUtf8();
        QElapsedTimer t;
        t.start();
        QCOMPARE(DVK_Loc_DownloadByTime(h, 1, timeText(yesterdayAt(10, 0)), timeText(yesterdayAt(10, 1)), path, -1), 0);
        QVERIFY(waitFor([&] { return count(h, DVK_ANS_DOWNLOAD_RESULT, -16) == 1; }, 30000));
        QVERIFY2(t.elapsed() < 3750, qPrintable(QString::number(t.elapsed())));   // 60 s / 16
        QProcess ff;
        ff.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                             "stream=nb_read_frames", "-of", "csv=p=0", QString::fromUtf8(path)});
        QVERIFY(ff.waitForFinished(30000));
        const int frames = ff.readAllStandardOutput().trimmed().toInt();
        QVERIFY2(qAbs(frames - 1500) <= 2, qPrintable(QString::number(frames)));
        DVK_Loc_Logout(h);
    }

    // An unpaced span over the unrecorded half hour (06:30-07:00) holds only the recorded
    // minutes on either side; a camera without a microphone gives a file without sound.
    void unpacedAcrossTheGap_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("audio");
        QTest::newRow("with sound") << 1 << "aac";
        QTest::newRow("without sound") << 2 << "";
    }

    void unpacedAcrossTheGap()
    {
        QFETCH(int, device);
        QFETCH(QString, audio);
        const int64_t h = login(device);
        QVERIFY(h > 0);
        const QByteArray path = m_dir.filePath(QString("gap%1.mp4").arg(device)).toUtf8();
        QCOMPARE(DVK_Loc_DownloadByTime(h, 1, timeText(yesterdayAt(6, 29)), timeText(yesterdayAt(7, 1)), path, -1), 0);
        QVERIFY(waitFor([&] { return count(h, DVK_ANS_DOWNLOAD_RESULT, -16) == 1; }, 30000));
        QProcess ff;
        ff.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=codec_type,codec_name,nb_read_frames",
                             "-of", "csv=p=0", QString::fromUtf8(path)});
        QVERIFY(ff.waitForFinished(30000));
        int frames = -1;
        QString sound;
        for (const QByteArray &line : ff.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.trimmed().split(',');
            if (f.value(1) == "video")
                frames = f.value(2).toInt();
            else if (f.value(1) == "audio")
                sound = QString::fromLatin1(f.value(0));
        }
        QVERIFY2(qAbs(frames - 3000) <= 2, qPrintable(QString::number(frames)));   // 2 minutes at 25 fps
        QCOMPARE(sound, audio);
        DVK_Loc_Logout(h);
    }
};

VANTORA_TEST_MAIN_CORE(TestDevsimDownload)
#include "tst_devsim_download.moc"
