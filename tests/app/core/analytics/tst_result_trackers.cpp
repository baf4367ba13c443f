// Play and download result trackers: their figures and the events they make.

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "download_result_tracker.h"
#include "error_texts.h"
#include "play_result_tracker.h"
#include "usage_test_fixture.h"
#include "vantora_client_function.h"

#include <QFile>

#include <cstring>
#include <vector>

using namespace usage_test;

namespace {

std::unique_ptr<DKV_DEV_INFO> device(uint32_t kind, const char *key, const char *devId, uint32_t online)
{
    auto d = std::make_unique<DKV_DEV_INFO>();
    resetDevInfo(d.get());
    d->eDevKind = kind;
    std::strncpy(d->szDevKey, key, sizeof d->szDevKey - 1);
    std::strncpy(d->szDevId, devId, sizeof d->szDevId - 1);
    d->iOnlineState = online;
    d->devType = 5;
    d->devSubType = 7;
    d->supportPlatform = 3;
    return d;
}

} // namespace

class TstResultTrackers : public QObject
{
    Q_OBJECT

    Fixture m_fx;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::vector<std::unique_ptr<DKV_DEV_INFO>> m_devices;
    DKV_DEV_INFO *m_lan = nullptr;
    DKV_DEV_INFO *m_channel = nullptr;
    DKV_DEV_INFO *m_cloud = nullptr;
    DKV_DEV_INFO *m_offline = nullptr;

    DKV_DEV_INFO *add(std::unique_ptr<DKV_DEV_INFO> d)
    {
        m_client->getDevInfoManager()->addDevInfo(QString::fromLatin1(d->szDevKey), d.get());
        m_devices.push_back(std::move(d));
        return m_devices.back().get();
    }
    QList<QJsonObject> events(const QString &name)
    {
        const QList<QJsonObject> out = m_fx.flushed(name);
        m_fx.collector.clear();
        return out;
    }
    // A live viewing with a first frame after firstMs, ended lengthMs after its start.
    void view(PlayResultTracker &t, int firstMs, int lengthMs, bool awake = false)
    {
        t.start(awake);
        advance(firstMs);
        t.onFrame(false);
        advance(lengthMs - firstMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.setUp(false));
        DataAcquisionCtrl::instance();
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        g_clientFunction = m_client.get();
        m_lan = add(device(DEV_KIND_LAN_IPC, "lan-key-1", "DEVLAN1", 1));
        m_channel = add(device(DEV_KIND_LAN_NVR, "nvr-key-1", "NVR1", 1));
        m_channel->iChannel = 2;
        m_cloud = add(device(DEV_KIND_CLOUD_IPC, "CLOUD123", "", 1));
        m_offline = add(device(DEV_KIND_LAN_IPC, "lan-key-2", "DEVLAN2", 0));
        events(QString());   // what start-up staged is not these tests' business
    }
    void cleanupTestCase()
    {
        g_clientFunction = nullptr;
    }

    void stallThreshold_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("stalls");
        QTest::newRow("200 ms") << 200 << 0;
        QTest::newRow("201 ms") << 201 << 1;
    }
    void stallThreshold()
    {
        QFETCH(int, gap);
        QFETCH(int, stalls);
        PlayResultTracker t;
        t.start(false);
        advance(40);
        t.onFrame(false);
        advance(gap);
        t.onFrame(false);
        QCOMPARE(t.stallCount(), stalls);
        QCOMPARE(t.longestGap(), gap);
        QCOMPARE(t.firstFrameTime(), 40);
    }

    void firstFrameAfter350ms()
    {
        PlayResultTracker t;
        t.start(false);
        advance(350);
        t.onFrame(false);
        QCOMPARE(t.firstFrameTime(), 350);
        QCOMPARE(t.stallCount(), 1);
        QCOMPARE(t.longestGap(), 350);

        // Held frames, and the first frame after them, are no stalls.
        PlayResultTracker held;
        held.start(false);
        advance(350);
        held.onFrame(true);
        advance(400);
        held.onFrame(false);
        QCOMPARE(held.firstFrameTime(), 350);
        QCOMPARE(held.stallCount(), 0);
        QCOMPARE(held.longestGap(), 0);
        advance(300);
        held.onFrame(false);
        QCOMPARE(held.stallCount(), 1);
    }

    void framesWithoutViewingAreIgnored()
    {
        PlayResultTracker t;
        advance(500);
        t.onFrame(false);
        QCOMPARE(t.firstFrameTime(), -1);
        QCOMPARE(t.stallCount(), 0);
        t.finishRealPlay(m_lan, 0);
        QCOMPARE(events("UCRealPlayResult").size(), 0);
    }

    void liveViewingLength_data()
    {
        QTest::addColumn<int>("lengthMs");
        QTest::addColumn<int>("reported");
        QTest::newRow("exactly 5 s") << 5000 << 0;
        QTest::newRow("5.999 s") << 5999 << 0;
        QTest::newRow("6 s") << 6000 << 1;
    }
    void liveViewingLength()
    {
        QFETCH(int, lengthMs);
        QFETCH(int, reported);
        PlayResultTracker t;
        view(t, 100, lengthMs);
        t.finishRealPlay(m_lan, 0);
        QVERIFY(!t.isRunning());   // reset either way
        QCOMPARE(t.firstFrameTime(), -1);
        QCOMPARE(events("UCRealPlayResult").size(), reported);
    }

    void liveResultOfLanChannel()
    {
        PlayResultTracker t;
        view(t, 120, 8000, true);
        t.finishRealPlay(m_channel, 1);
        const QList<QJsonObject> got = events("UCRealPlayResult");
        QCOMPARE(got.size(), 1);
        const QJsonObject p = Fixture::props(got[0]);
        QCOMPARE(p.value("device_id").toString(), QString("NVR1-CH-2"));
        QCOMPARE(p.value("stream_type").toString(), QString("标清"));
        QCOMPARE(p.value("is_success").toBool(), true);
        QCOMPARE(p.value("fail_reason").toString(), QString());
        QCOMPARE(p.value("first_frame_time").toInt(), 120);
        QCOMPARE(p.value("preview_duration").toInt(), 8);
        QCOMPARE(p.value("long_time_no_frame_cnt").toInt(), 1);   // the silence up to the stop
        QCOMPARE(p.value("long_time_frame").toInt(), 7880);
        QCOMPARE(p.value("is_awake_enter").toBool(), true);
        QCOMPARE(p.value("connect_type").toString(), QString("LOCAL"));
        QCOMPARE(p.value("is_local_dev").toBool(), true);
        QCOMPARE(p.value("device_type").toString(), QString("5"));
        QCOMPARE(p.value("device_subtype").toInt(), 7);
        QCOMPARE(p.value("support_platform").toInt(), 3);
        QVERIFY(p.contains("screen_mode") && p.contains("is_patrol"));
    }

    void liveWithoutFrames_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("stream");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("reason");
        QTest::newRow("offline") << "offline" << 0 << false << QString();
        QTest::newRow("stream error") << "lan" << 0 << true << deviceErrorText(-12, -1);
        QTest::newRow("watch error") << "lan" << 1 << true << deviceErrorText(-7, -1);
        QTest::newRow("wake-up failed") << "wake" << 0 << true << QString("设备唤醒失败");
    }
    void liveWithoutFrames()
    {
        QFETCH(QString, which);
        QFETCH(int, stream);
        QFETCH(bool, reported);
        QFETCH(QString, reason);
        m_lan->streamSlots[0].iStreamError = -12;
        m_lan->streamSlots[1].iStreamError = 0;
        m_lan->eWatchError = -7;
        m_lan->iWakeState = which == "wake" ? 3 : 0;
        PlayResultTracker t;
        t.start(false);
        advance(7000);
        t.finishRealPlay(which == "offline" ? m_offline : m_lan, stream);
        m_lan->iWakeState = 0;
        const QList<QJsonObject> got = events("UCRealPlayResult");
        QCOMPARE(got.size(), reported ? 1 : 0);
        if (reported) {
            const QJsonObject p = Fixture::props(got[0]);
            QCOMPARE(p.value("fail_reason").toString(), reason);
            QCOMPARE(p.value("is_success").toBool(), false);
            QCOMPARE(p.value("first_frame_time").toInt(), -1);
        }
    }

    void cloudLiveWithoutConnectionInfo()
    {
        // The SDK gives no connection information here: the two keys are left out.
        PlayResultTracker t;
        view(t, 80, 6500);
        t.finishRealPlay(m_cloud, 0);
        const QList<QJsonObject> got = events("UCRealPlayResult");
        QCOMPARE(got.size(), 1);
        const QJsonObject p = Fixture::props(got[0]);
        QCOMPARE(p.value("device_id").toString(), QString("CLOUD123"));
        QCOMPARE(p.value("is_local_dev").toBool(), false);
        QVERIFY(!p.contains("connect_type"));
        QVERIFY(!p.contains("relay_connect_way"));
    }

    void stopAfterHeldFrameDoesNothing()
    {
        PlayResultTracker t;
        view(t, 100, 7000);
        t.onFrame(true);
        advance(1000);
        t.finishRealPlay(m_lan, 0);
        QVERIFY(t.isRunning());
        QCOMPARE(events("UCRealPlayResult").size(), 0);
        t.start(false);
        QCOMPARE(t.firstFrameTime(), -1);
        QCOMPARE(t.isHeld(), false);
    }

    void playbackResult()
    {
        PlayResultTracker t;
        view(t, 90, 6000);
        t.finishPlayback("DEVLAN1", false, "ignored on success");
        PlayResultTracker unknown;
        view(unknown, 90, 6000);
        unknown.finishPlayback("NOSUCH", false, "x");
        PlayResultTracker failed;
        failed.start(false);
        advance(9000);
        failed.finishPlayback("CLOUD123", true, "no record");
        const QList<QJsonObject> got = events("UCPlayBackResult");
        QCOMPARE(got.size(), 2);
        const QJsonObject ok = Fixture::props(got[0]);
        QCOMPARE(ok.value("device_id").toString(), QString("DEVLAN1"));
        QCOMPARE(ok.value("is_success").toBool(), true);
        QCOMPARE(ok.value("fail_reason").toString(), QString());
        QCOMPARE(ok.value("playback_duration").toInt(), 6);
        QCOMPARE(ok.value("connect_type").toString(), QString("unknown"));
        QCOMPARE(ok.value("is_local_dev"), QJsonValue(1));
        const QJsonObject bad = Fixture::props(got[1]);
        QCOMPARE(bad.value("fail_reason").toString(), QString("no record"));
        QCOMPARE(bad.value("is_local_dev"), QJsonValue(0));
    }

    void downloadResults()
    {
        const QString file = m_fx.dir.writeFile("rec/clip.mp4", QByteArray(1234, 'x'));
        DownloadResultTracker d;
        d.setProgress(50);                  // before any start: ignored
        QCOMPARE(d.progress(), -1.0);
        d.start("DEVLAN1", false, 60000, file);
        advance(2500);
        d.setProgress(40);
        d.setFailReason("stopped earlier");
        d.setProgress(100);
        QVERIFY(d.isFileReadable());
        d.finish();
        QVERIFY(!d.isRunning());
        QCOMPARE(d.deviceId(), QString("DEVLAN1"));

        d.start("DEVLAN1", false, 30000, m_fx.dir.filePath("rec/missing.mp4"));
        d.setProgress(12.5);
        QVERIFY(!d.isFileReadable());
        d.finish();

        const QList<QJsonObject> got = events("UCRecordDownloadResult");
        QCOMPARE(got.size(), 2);
        const QJsonObject ok = Fixture::props(got[0]);
        QCOMPARE(ok.value("is_success").toBool(), true);
        QCOMPARE(ok.value("fail_reason").toString(), QString());
        QCOMPARE(ok.value("download_progress").toDouble(), 100.0);
        QCOMPARE(ok.value("file_size").toInt(), 1234);
        QCOMPARE(ok.value("download_span").toInt(), 60000);
        QCOMPARE(ok.value("download_duration").toInt(), 2500);
        QCOMPARE(ok.value("is_local_dev"), QJsonValue(1));
        const QJsonObject bad = Fixture::props(got[1]);
        QCOMPARE(bad.value("is_success").toBool(), false);
        QCOMPARE(bad.value("file_size").toInt(), -1);
        QCOMPARE(bad.value("download_progress").toDouble(), 12.5);
        QFile missing(m_fx.dir.filePath("rec/missing.mp4"));
        missing.open(QIODevice::ReadOnly);
        QCOMPARE(bad.value("fail_reason").toString(), missing.errorString());
    }
};

VANTORA_TEST_MAIN(TstResultTrackers)
#include "tst_result_trackers.moc"
