// The playback side's SDK facade against devsim on loopback: its registries, the
// record-type mask, the control table, and playback of two recorder channels at once.

#include "dev_sim.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "player_device.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QDate>
#include <QDateTime>
#include <QtTest>

#include <cstring>

using vantora::test::TempProgramDir;

namespace {

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig cam;
    cam.name = "Cam";
    cam.password = "pw0";
    cam.serial = "SIMF1000";
    cam.model = "IPC-S2";
    cam.main = {320, 180, 25, 300000};
    cam.sub = {192, 108, 15, 100000};
    c.devices << cam;
    DeviceConfig rec = cam;
    rec.name = "Rec";
    rec.recorder = true;
    rec.channels = 2;
    rec.serial = "SIMFR1";
    rec.model = "NVR-S4";
    c.devices << rec;
    return c;
}

QString todayAt(const char *hms)
{
    return QDate::currentDate().toString("yyyyMMdd") + hms;
}

PlayerDevicePtr lanPlayer(int kind, const QString &id, quint16 port, const char *password)
{
    auto d = PlayerDevice::create();
    d->m_dev_id = id;
    d->m_kind = kind;
    qstrncpy(d->m_login_addr, "127.0.0.1", sizeof d->m_login_addr);
    d->m_dev_port = port;
    qstrncpy(d->m_login_user_text, "admin", sizeof d->m_login_user_text);
    qstrncpy(d->m_login_password_text, password, sizeof d->m_login_password_text);
    return d;
}

PlayerDevicePtr channelOf(const PlayerDevicePtr &parent, int channel)
{
    auto c = PlayerDevice::create();
    c->m_dev_id = makeChannelKey(parent->m_dev_id, channel);
    c->m_kind = parent->m_kind;
    c->m_channel_index = channel;
    c->m_parent = parent;
    c->m_login_handle = parent->m_login_handle;   // a recorder channel plays on its parent's login
    std::memset(c->m_type_filter, 1, sizeof c->m_type_filter);
    return c;
}

// A playback window: keeps the events forwarded to it.
class Window : public QObject {
public:
    QList<QPair<int, qint64>> events;   // type and result
    QList<quint64> words3;
    QStringList texts;
    void clear() { events.clear(); words3.clear(); texts.clear(); }

protected:
    void customEvent(QEvent *event) override
    {
        auto *e = static_cast<QDevkoraEvent *>(event);
        events << qMakePair(int(event->type()), e->word1);
        words3 << e->word3;
        texts << e->text.toString();
    }
};

} // namespace

class TestDevkoraImpl : public QObject {
    Q_OBJECT

    DevSim m_sim;
    TempProgramDir m_dir;
    std::shared_ptr<DevkoraImpl> m_facade;
    Window m_window;

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "4000");
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
        m_facade = DevkoraImpl::instance();
        QVERIFY(m_facade == DevkoraImpl::instance());
        Global::instance()->setRecordWnd(&m_window);
        // a database that cannot open: no replay entry, nothing posted
        Global::instance()->setDatabasePath(m_dir.filePath("missing/dir/Vantora.db"));
        QCOMPARE(m_facade->init(), -1);
        QCoreApplication::sendPostedEvents();
        QVERIFY(m_window.events.isEmpty());
        Global::instance()->setDatabasePath(m_dir.filePath("Vantora.db"));
        QCOMPARE(m_facade->init(), 0);
        QVERIFY(!DevkoraImpl::sdkClosed());
        QTRY_COMPARE(m_window.events.size(), 1);
        QCOMPARE(m_window.events[0].first, int(DEVT_PLAY_STATUS));   // the SDK is ready
        m_window.clear();
    }

    void cleanupTestCase()
    {
        m_facade->uninit();
        QVERIFY(DevkoraImpl::sdkClosed());
        m_window.clear();
        m_facade->onLanResponse(1, 3803, "");
        m_facade->onDeviceEvent(1, 4, "");
        QTest::qWait(50);
        QVERIFY(m_window.events.isEmpty());   // nothing is posted after uninit
        Global::instance()->setRecordWnd(nullptr);
        DVK_Loc_LogoutAll();
        DVK_Cleanup();
        m_sim.stop();
        SocketLogManager::instance()->stop();   // the log sender the decoder pool's lines started
    }

    void recordTypeMask_data()
    {
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<int>("mask");
        QTest::newRow("every entry") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << 0x17CD;
        QTest::newRow("only unmapped") << QList<int>{3, 4, 11, 12} << 0;
        QTest::newRow("ordinary and face") << QList<int>{0, 8} << 0x81;
        QTest::newRow("none") << QList<int>{} << 0;
    }
    void recordTypeMask()
    {
        QFETCH(QList<int>, entries);
        QFETCH(int, mask);
        uint8_t filter[13] = {};
        for (int e : entries)
            filter[e] = 1;
        QCOMPARE(DevkoraImpl::recordTypeMask(filter), mask);
    }

    void controlTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sdkCode");
        QTest::addColumn<int>("first");
        QTest::addColumn<qint64>("second");
        QTest::newRow("pause") << 1 << int(DVK_PLAY_PAUSE) << 9 << qint64(0);
        QTest::newRow("resume") << 2 << int(DVK_PLAY_RESUME) << 9 << qint64(0);
        QTest::newRow("speed") << 3 << int(DVK_PLAY_SPEED) << 9 << qint64(0);
        QTest::newRow("second speed") << 4 << int(DVK_PLAY_SECOND_SPEED) << 9 << qint64(0);
        QTest::newRow("seek") << 5 << int(DVK_PLAY_SEEK) << 0 << qint64(9);
        QTest::newRow("single frame") << 6 << int(DVK_PLAY_SINGLE_FRAME) << 9 << qint64(0);
        QTest::newRow("stop") << 7 << int(DVK_PLAY_STOP) << 9 << qint64(0);
        QTest::newRow("other") << 42 << 42 << 9 << qint64(0);
    }
    void controlTable()
    {
        QFETCH(int, code);
        QFETCH(int, sdkCode);
        QFETCH(int, first);
        QFETCH(qint64, second);
        const auto call = DevkoraImpl::mapControl(code, 9);
        QCOMPARE(call.sdkCode, sdkCode);
        QCOMPARE(call.first, first);
        QCOMPARE(qint64(call.second), second);
    }

    // Kinds without a LAN path, missing players or parents: -1 and no SDK call.
    void refusals()
    {
        PlayerDevicePtr none;
        QCOMPARE(m_facade->login(none), int64_t(-1));
        QCOMPARE(m_facade->startPlayback(none, "x"), -1);
        QCOMPARE(m_facade->playControl(none, 1, 0), -1);
        auto cloudNvr = PlayerDevice::create();
        cloudNvr->m_kind = 3;
        QCOMPARE(m_facade->startRealPlay(cloudNvr), int64_t(-1));
        QCOMPARE(cloudNvr->m_live_active, uint8_t(0));
        QCOMPARE(m_facade->login(cloudNvr), int64_t(-1));
        auto lanNvr = PlayerDevice::create();
        lanNvr->m_kind = 1;
        QCOMPARE(m_facade->login(lanNvr), int64_t(-1));   // no address
        QCOMPARE(m_facade->requestDiskStatus(lanNvr), -1);  // no parent
        QCOMPARE(m_facade->queryRecordByDate(lanNvr, "202601"), -1);
        QCOMPARE(m_facade->getFileRecordTime(nullptr), -1);
        // nothing running: both stops are no-ops
        QCOMPARE(m_facade->stopRealPlay(lanNvr), 0);
        QCOMPARE(m_facade->stopPlayback(lanNvr), 0);
    }

    void loginRegistry()
    {
        auto cam = lanPlayer(0, "SIMF1000", m_sim.port(0), "pw0");
        const int64_t h = m_facade->login(cam);
        QVERIFY(h > 0);
        QCOMPARE(cam->m_login_handle, h);
        QCOMPARE(m_facade->getDeviceByHandle(h), cam);
        auto wrong = lanPlayer(0, "SIMF1000", m_sim.port(0), "bad");
        QCOMPARE(m_facade->login(wrong), int64_t(0));
        QCOMPARE(wrong->m_login_handle, int64_t(0));
        QCOMPARE(m_facade->getDeviceByHandle(h), cam);
        QCOMPARE(m_facade->logout(cam), 0);
        QCOMPARE(cam->m_login_handle, int64_t(0));
        QVERIFY(!m_facade->getDeviceByHandle(h));

        auto shared = lanPlayer(0, "SIMF1000", 0, "");
        m_facade->registerLogin(777, shared);
        QCOMPARE(shared->sharedLogin, uint8_t(1));
        QCOMPARE(m_facade->getDeviceByHandle(777), shared);
        m_facade->unregisterLogin(shared);
        QCOMPARE(shared->m_login_handle, int64_t(0));
        QCOMPARE(shared->sharedLogin, uint8_t(0));
        QVERIFY(!m_facade->getDeviceByHandle(777));
    }

    // A refused live stop leaves the handle, port and registry as they were.
    void refusedLiveStop()
    {
        auto cam = lanPlayer(0, "SIMF1000", m_sim.port(0), "pw0");
        cam->streamHandle = 987654;
        cam->m_live_active = 1;
        m_facade->setStreamDevice(987654, cam);
        const int rc = m_facade->stopRealPlay(cam);
        QVERIFY(rc != 0);
        QCOMPARE(cam->streamHandle, int64_t(987654));
        QCOMPARE(cam->m_live_active, uint8_t(1));
        QCOMPARE(m_facade->deviceByStream(987654), cam);
        m_facade->eraseStream(987654);
    }

    void livePlayRegistersTheStream()
    {
        auto cam = lanPlayer(0, "SIMF1000", m_sim.port(0), "pw0");
        QVERIFY(m_facade->login(cam) > 0);
        cam->endNotified = 1;
        const int64_t s = m_facade->startRealPlay(cam);
        QVERIFY(s > 0);
        QCOMPARE(cam->streamHandle, s);
        QCOMPARE(cam->m_live_active, uint8_t(1));
        QCOMPARE(cam->endNotified, uint8_t(0));
        QCOMPARE(m_facade->deviceByStream(s), cam);
        QCOMPARE(m_facade->stopRealPlay(cam), 0);
        QCOMPARE(cam->streamHandle, int64_t(-1));
        QCOMPARE(cam->m_live_active, uint8_t(0));
        QVERIFY(!m_facade->deviceByStream(s));
        m_facade->logout(cam);
    }

    // The recorder's disk status comes back as a LAN answer, forwarded to the window.
    void diskStatusReachesTheWindow()
    {
        auto rec = lanPlayer(1, "SIMFR1", m_sim.port(1), "pw0");
        QVERIFY(m_facade->login(rec) > 0);
        DVK_SetAUXResponseCallBack(
            [](int64_t handle, int word, const char *xml, void *) -> long {
                return DevkoraImpl::instance()->onLanResponse(handle, word, xml);
            },
            nullptr);
        m_window.clear();
        auto ch = channelOf(rec, 0);
        QCOMPARE(m_facade->requestDiskStatus(ch), 0);
        auto diskAnswer = [&] {
            for (int i = 0; i < m_window.words3.size(); ++i)
                if ((m_window.words3[i] & 0xFFFFFF) == 3500)
                    return i;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(diskAnswer() >= 0, 5000);
        const int i = diskAnswer();
        QCOMPARE(m_window.events[i].first, int(DEVT_LAN_RESPONSE));
        QCOMPARE(m_window.events[i].second, qint64(-1));   // no router entry for 3500
        QVERIFY(m_window.texts[i].contains("<Disk Id=\"0\""));
        // without a parent there is nothing to ask
        auto orphan = lanPlayer(1, "SIMFR1", 0, "");
        orphan->m_channel_index = 0;
        QCOMPARE(m_facade->requestDiskStatus(orphan), -1);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        m_facade->logout(rec);
    }

    // Two channels of one recorder play back at once; stopping one leaves the other
    // registered and under control.
    void twoRecorderChannelsPlayBack()
    {
        auto rec = lanPlayer(1, "SIMFR1", m_sim.port(1), "pw0");
        QVERIFY(m_facade->login(rec) > 0);
        auto ch0 = channelOf(rec, 0);
        auto ch1 = channelOf(rec, 1);
        const QByteArray start = todayAt("055950").toLatin1();
        QCOMPARE(m_facade->startPlayback(ch0, start.constData()), 0);
        QCOMPARE(m_facade->startPlayback(ch1, start.constData()), 0);
        QCOMPARE(ch0->streamHandle, int64_t(0));
        QCOMPARE(ch0->m_replay_active, uint8_t(1));
        QCOMPARE(m_facade->deviceByReplay(rec->m_login_handle, 0), ch0);
        QCOMPARE(m_facade->deviceByReplay(rec->m_login_handle, 1), ch1);

        // control is accepted once the recorder has answered the start
        QTRY_COMPARE_WITH_TIMEOUT(m_facade->playControl(ch0, 1, 0), 0, 5000);   // pause
        QTRY_COMPARE_WITH_TIMEOUT(m_facade->playControl(ch1, 1, 0), 0, 5000);
        QCOMPARE(m_facade->playControl(ch0, 2, 0), 0);   // resume
        QCOMPARE(m_facade->playControl(ch1, 3, 2), 0);   // speed 2
        const qint64 target = QDateTime::fromString(todayAt("120000"), "yyyyMMddHHmmss").toSecsSinceEpoch();
        QCOMPARE(m_facade->playControl(ch1, 5, target), 0);

        ch0->endNotified = 1;
        QCOMPARE(m_facade->stopPlayback(ch0), 0);
        QCOMPARE(ch0->m_replay_active, uint8_t(0));
        QCOMPARE(ch0->endNotified, uint8_t(0));
        QVERIFY(!m_facade->deviceByReplay(rec->m_login_handle, 0));
        QCOMPARE(m_facade->deviceByReplay(rec->m_login_handle, 1), ch1);
        QVERIFY(m_facade->playControl(ch0, 1, 0) != 0);   // its playback is gone on the device
        QCOMPARE(m_facade->playControl(ch1, 1, 0), 0);    // the other plays on
        QCOMPARE(m_facade->stopPlayback(ch1), 0);
        m_facade->logout(rec);
    }
};

QTEST_GUILESS_MAIN(TestDevkoraImpl)
#include "tst_devkora_impl.moc"
