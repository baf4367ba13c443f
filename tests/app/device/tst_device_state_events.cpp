// Device state events over the two players of a device (the device-playback one and its
// local twin), the channel players they make, the debug datagrams, and the recording
// answers of devsim's devices turned into segments, all against devsim on loopback.

#include "dev_sim.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "local_config.h"
#include "player_device.h"
#include "test_support.h"
#include "udp_debug_log.h"

#include <QDate>
#include <QDateTime>
#include <QUdpSocket>
#include <QtTest>

#include <cstring>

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
    cam.serial = "SIMS1000";
    cam.model = "IPC-S2";
    cam.main = {320, 180, 25, 300000};
    cam.sub = {192, 108, 15, 100000};
    c.devices << cam;
    DeviceConfig duo = cam;
    duo.name = "Duo";
    duo.serial = "SIMS2000";
    duo.twoLens = true;
    c.devices << duo;
    DeviceConfig rec = cam;
    rec.name = "Rec";
    rec.recorder = true;
    rec.channels = 4;
    rec.serial = "SIMSR1";
    rec.model = "NVR-S4";
    c.devices << rec;
    return c;
}

class Window : public QObject {
public:
    QList<QPair<int, qint64>> events;       // type and result
    QList<int> lanCodes;                     // command codes of forwarded LAN answers

protected:
    void customEvent(QEvent *event) override
    {
        auto *e = static_cast<QDevkoraEvent *>(event);
        events << qMakePair(int(event->type()), e->word1);
        if (int(event->type()) == DEVT_LAN_RESPONSE)
            lanCodes << int(e->word3 & 0xFFFFFF);
    }
};

long auxEntry(int64_t handle, int word, const char *xml, void *)
{
    return DevkoraImpl::instance()->onLanResponse(handle, word, xml);
}

} // namespace

class TestDeviceStateEvents : public QObject {
    Q_OBJECT

    DevSim m_sim;
    TempProgramDir m_dir;
    Window m_window;
    QUdpSocket m_udp;
    int64_t m_handles[3] = {};
    // the players of the current test: device-playback and local twin per device
    PlayerDevicePtr m_p[3], m_l[3];
    QMap<PlayerDevice *, int> m_recordNotified, m_localNotified;

    DevkoraTask *worker() { return Global::instance()->recordWorker(); }
    void drain()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    // Posts a device event and returns the handled result.
    qint64 event(int64_t handle, int code, const char *text = "")
    {
        m_window.events.clear();
        worker()->postDeviceEvent(handle, code, text);
        drain();
        return m_window.events.isEmpty() ? -99 : m_window.events.last().second;
    }
    PlayerDevicePtr player(int i, bool twin)
    {
        static const int kinds[3] = {0, 0, 1};
        auto p = PlayerDevice::create();
        p->m_dev_id = QStringLiteral("DEV%1").arg(i);
        p->m_kind = kinds[i];
        p->m_feature = i == 1 ? 1 : 0;
        qstrncpy(p->m_dev_id_text, p->m_dev_id.toUtf8().constData(), sizeof p->m_dev_id_text);
        qstrncpy(p->m_login_addr, "127.0.0.1", sizeof p->m_login_addr);
        p->m_dev_port = m_sim.port(i);
        qstrncpy(p->m_login_user_text, "admin", sizeof p->m_login_user_text);
        p->m_dev_name = "Name" + std::to_string(i);
        p->m_local_source = twin;
        return p;
    }
    QList<QByteArray> datagrams()
    {
        QList<QByteArray> out;
        waitFor([&] { return m_udp.hasPendingDatagrams(); }, 300);
        while (m_udp.hasPendingDatagrams()) {
            QByteArray d(int(m_udp.pendingDatagramSize()), '\0');
            m_udp.readDatagram(d.data(), d.size());
            out << d;
        }
        return out;
    }
    void dropChannels(const PlayerDevicePtr &p)
    {
        for (const auto &c : p->getChannelDevices())
            c.second->m_parent.reset();   // no parent-child cycle left behind
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(initLocalConfig(m_dir.path().toStdString()) >= 0);
        QVERIFY(m_udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/DebugLogPort", m_udp.localPort());
        QCOMPARE(DVK_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "4000");
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
        for (int i = 0; i < 3; ++i) {
            m_handles[i] = DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", "pw0", nullptr, "", -1);
            QVERIFY(m_handles[i] > 0);
        }
        DVK_SetAUXResponseCallBack(auxEntry, nullptr);
        Global::instance()->setRecordWnd(&m_window);
        connect(Global::instance().get(), &Global::signalRecordWndDevStatusChange, this,
                [this](PlayerDevicePtr p) { ++m_recordNotified[p.get()]; });
        connect(Global::instance().get(), &Global::signalLocalReplayDevStatusChange, this,
                [this](PlayerDevicePtr p) { ++m_localNotified[p.get()]; });
    }
    void cleanupTestCase()
    {
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        Global::instance()->setRecordWnd(nullptr);
        DVK_Loc_LogoutAll();
        DVK_Cleanup();
        m_sim.stop();
    }
    void init()
    {
        for (int i = 0; i < 3; ++i) {
            m_p[i] = player(i, false);
            m_l[i] = player(i, true);
            Global::instance()->addRecordWndDevice(m_p[i], false);
            Global::instance()->addLocalReplayDevice(m_l[i], false);
            DevkoraImpl::instance()->registerLogin(m_handles[i], m_p[i]);
        }
        m_recordNotified.clear();
        m_localNotified.clear();
        datagrams();
    }
    void cleanup()
    {
        for (int i = 0; i < 3; ++i) {
            DevkoraImpl::instance()->unregisterLogin(m_p[i]);
            dropChannels(m_p[i]);
            dropChannels(m_l[i]);
            Global::instance()->removeRecordWndDevice(m_p[i]);
            Global::instance()->removeLocalReplayDevice(m_l[i]);
        }
        Global::instance()->removeRecordWndDevice(Global::instance()->findRecordWndDevice("NVRX"));
    }

    void onlineAndOffline()
    {
        PlayerDevicePtr p = m_p[0], l = m_l[0];
        // code 1: the online player is left alone, its offline twin comes online
        p->m_online = 1;
        QCOMPARE(event(m_handles[0], 1), qint64(0));
        QCOMPARE(int(l->m_online), 1);
        QCOMPARE(m_recordNotified.value(p.get()), 0);
        QCOMPARE(m_localNotified.value(l.get()), 1);
        // code 2 takes both offline, each told once
        QCOMPARE(event(m_handles[0], 2), qint64(0));
        QVERIFY(!p->m_online && !l->m_online);
        QCOMPARE(m_recordNotified.value(p.get()), 1);
        QCOMPARE(m_localNotified.value(l.get()), 2);
        // code 5 ends only a connection whose password was accepted
        p->m_online = l->m_online = 1;
        p->m_password_ok = 0;
        QCOMPARE(event(m_handles[0], 5), qint64(0));
        QCOMPARE(int(p->m_online), 1);
        QCOMPARE(int(l->m_online), 0);
        QCOMPARE(m_recordNotified.value(p.get()), 1);
        QCOMPARE(m_localNotified.value(l.get()), 3);
        // no player for the handle, or no twin
        QCOMPARE(event(424242, 1), qint64(-1));
        Global::instance()->removeLocalReplayDevice(l);
        Global::instance()->addRecordWndDevice(p, false);
        QCOMPARE(event(m_handles[0], 2), qint64(-1));
        QCOMPARE(int(p->m_online), 1);
    }

    // A channel player registered under its own handle: online, nobody told, twin untouched.
    void channelPlayerComesOnline()
    {
        auto c = PlayerDevice::create();
        c->m_dev_id = makeChannelKey(m_p[2]->m_dev_id, 0);
        c->m_kind = 1;
        c->m_channel_index = 0;
        m_p[2]->addChannelDevice(c);
        auto lc = PlayerDevice::create();
        lc->m_dev_id = c->m_dev_id;
        lc->m_kind = 1;
        lc->m_channel_index = 0;
        m_l[2]->addChannelDevice(lc);
        Global::instance()->addRecordWndDevice(c, false);
        Global::instance()->addLocalReplayDevice(lc, false);
        DevkoraImpl::instance()->registerLogin(9101, c);
        QCOMPARE(event(9101, 1), qint64(0));
        QCOMPARE(int(c->m_online), 1);
        QCOMPARE(int(lc->m_online), 0);
        QVERIFY(m_recordNotified.isEmpty() && m_localNotified.isEmpty());
        // code 4 for it sends no commands either
        c->m_online = 0;
        m_window.lanCodes.clear();
        QCOMPARE(event(9101, 4), qint64(0));
        QTest::qWait(300);
        drain();
        QVERIFY(m_window.lanCodes.isEmpty());
        DevkoraImpl::instance()->unregisterLogin(c);
    }

    // Code 4 on players already online: only the two capability requests go to the device,
    // and their answers are stored.
    void loginAcceptedAsksForCapabilities()
    {
        PlayerDevicePtr p = m_p[0], l = m_l[0];
        p->m_online = l->m_online = 1;
        p->m_password_ok = l->m_password_ok = 0;
        m_window.lanCodes.clear();
        QCOMPARE(event(m_handles[0], 4), qint64(0));
        QVERIFY(p->m_password_ok && l->m_password_ok);
        QVERIFY(m_recordNotified.isEmpty() && m_localNotified.isEmpty());
        QVERIFY(waitFor([&] { drain(); return m_window.lanCodes.size() >= 2; }, 8000));
        QTest::qWait(200);
        drain();
        QCOMPARE(m_window.lanCodes, (QList<int>{1020, 1800}));
        QVERIFY(!p->m_capability_text.isEmpty());
        QCOMPARE(p->capabilityV2Text, QString("distributor_simple_restore"));
    }

    void twoLensCamera()
    {
        PlayerDevicePtr p = m_p[1], l = m_l[1];
        // code 50 "2" makes the two lens players on both sides, and reuses them
        QCOMPARE(event(m_handles[1], 50, "2"), qint64(0));
        const PlayerDevicePtr lens1 = Global::instance()->findRecordWndDevice("DEV1-CH-1");
        const PlayerDevicePtr lens2 = Global::instance()->findRecordWndDevice("DEV1-CH-2");
        QVERIFY(lens1 && lens2);
        QCOMPARE(lens2->m_channel_index, 1);
        QCOMPARE(lens2->m_parent, p);
        QCOMPARE(lens2->m_dev_name, std::string("Name1"));
        QCOMPARE(lens2->m_feature, quint64(1));
        const PlayerDevicePtr twin2 = Global::instance()->findLocalReplayDevice("DEV1-CH-2");
        QVERIFY(twin2 && twin2 != lens2);
        QCOMPARE(twin2->m_parent, l);
        QCOMPARE(event(m_handles[1], 50, "2"), qint64(0));
        QCOMPARE(p->getChannelDevices().size(), size_t(2));
        QCOMPARE(Global::instance()->findRecordWndDevice("DEV1-CH-2"), lens2);
        QCOMPARE(l->getChannelDevice(1), twin2);

        // code 1 brings the camera and its lenses online; code 31 refuses both, silently
        QCOMPARE(event(m_handles[1], 1), qint64(0));
        QCOMPARE(QString::fromStdString(p->m_channel_states), QString("11"));
        QVERIFY(lens1->m_online && lens2->m_online);
        m_recordNotified.clear();
        m_localNotified.clear();
        QCOMPARE(event(m_handles[1], 31), qint64(0));
        QVERIFY(!p->m_online && !l->m_online && !p->m_password_ok && !l->m_password_ok);
        QCOMPARE(QString::fromStdString(p->m_channel_states), QString("22"));
        QCOMPARE(QString::fromStdString(l->m_channel_states), QString("22"));
        QVERIFY(!lens1->m_password_ok && !lens2->m_password_ok);
        QVERIFY(m_recordNotified.isEmpty() && m_localNotified.isEmpty());
    }

    void channelCountOfOthers()
    {
        // a plain camera has no channels; createChannelPlayers agrees, also with 4
        QCOMPARE(event(m_handles[0], 50, "2"), qint64(0));
        QVERIFY(m_p[0]->getChannelDevices().empty());
        QCOMPARE(createChannelPlayers(m_p[0], 4), 0);
        QVERIFY(m_p[0]->getChannelDevices().empty());
        QVERIFY(m_recordNotified.isEmpty());
        // a recorder: a count the device link cannot carry is refused; a non-number is 0
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("channel count 300 .* refused"));
        QCOMPARE(event(m_handles[2], 50, "300"), qint64(0));
        QVERIFY(m_p[2]->getChannelDevices().empty());
        QCOMPARE(event(m_handles[2], 50, "x"), qint64(0));
        QVERIFY(m_p[2]->getChannelDevices().empty());
        QCOMPARE(m_recordNotified.value(m_p[2].get()), 1);   // the registry is still told
        QCOMPARE(event(m_handles[2], 50, "4"), qint64(0));
        QCOMPARE(m_p[2]->getChannelDevices().size(), size_t(4));
        QVERIFY(Global::instance()->findLocalReplayDevice("DEV2-CH-4"));
        // createChannelPlayers from the record: online from the channel states
        auto nvr = player(2, false);
        nvr->m_dev_id = "NVRX";
        nvr->m_channel_states = "101";
        Global::instance()->addRecordWndDevice(nvr, false);
        QCOMPARE(createChannelPlayers(nvr, 3), 0);
        QCOMPARE(nvr->getChannelDevices().size(), size_t(3));
        QCOMPARE(int(nvr->getChannelDevice(0)->m_online), 1);
        QCOMPARE(int(nvr->getChannelDevice(1)->m_online), 0);
        QCOMPARE(int(nvr->getChannelDevice(2)->m_online), 1);
        QCOMPARE(nvr->getChannelDevice(2)->m_dev_id, QString("NVRX-CH-3"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("257 channels of NVRX refused"));
        QCOMPARE(createChannelPlayers(nvr, 257), 0);
        QCOMPARE(nvr->getChannelDevices().size(), size_t(3));
        dropChannels(nvr);
    }

    void channelStates()
    {
        PlayerDevicePtr p = m_p[2];
        p->m_channel_states = "11";
        QCOMPARE(event(m_handles[2], 51, "10"), qint64(0));
        QCOMPARE(QString::fromStdString(p->m_channel_states), QString("10"));
        const PlayerDevicePtr ch1 = p->getChannelDevice(0), ch2 = p->getChannelDevice(1);
        QVERIFY(ch1 && ch2);
        QVERIFY(ch1->m_online && !ch2->m_online);
        QList<QByteArray> d = datagrams();
        QCOMPARE(d.size(), 1);
        QVERIFY(d[0].contains("DevkoraTask====22222222222222======EVENT_NVR_CHANNELS===========10====\n"));
        QCOMPARE(event(m_handles[2], 51, "10"), qint64(0));
        d = datagrams();
        QCOMPARE(d.size(), 1);
        QVERIFY(d[0].contains("DevkoraTask====11111111111111======EVENT_NVR_CHANNELS===========10====\n"));
        // an unknown character leaves that channel as it was
        ch2->m_online = 1;
        QCOMPARE(event(m_handles[2], 51, "0x"), qint64(0));
        QVERIFY(!ch1->m_online && ch2->m_online);
        datagrams();
        // more channels than the link carries: refused, nothing stored
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("channel states of 300 channels .* refused"));
        QCOMPARE(event(m_handles[2], 51, QByteArray(300, '1').constData()), qint64(0));
        QCOMPARE(QString::fromStdString(p->m_channel_states), QString("0x"));
        QCOMPARE(p->getChannelDevices().size(), size_t(2));
    }

    void debugDatagram()
    {
        const QDateTime t(QDate(2026, 12, 15), QTime(9, 5, 7));
        QCOMPARE(udpDebugDatagram(t, "hello"), QByteArray("[Vantora]:12-15 09:05:07,hello\n"));
        const QByteArray longOne = udpDebugDatagram(t, QByteArray(5000, 'x').constData());
        QCOMPARE(longOne.size(), 2139);
        QVERIFY(longOne.startsWith("[Vantora]:12-15 09:05:07,xxx"));
        QVERIFY(!udpDebugDatagram(t, "login password=secret1 ok").contains("secret1"));
        udpDebugLog(0, "token=%s n=%d", "abc123", 5);
        const QList<QByteArray> d = datagrams();
        QCOMPARE(d.size(), 1);
        QVERIFY(d[0].startsWith("[Vantora]:"));
        QVERIFY(d[0].endsWith(" n=5\n"));
        QVERIFY(!d[0].contains("abc123"));
    }

    // devsim's recording plan through the day searches: the camera's own list, a recorder
    // channel and a lens each fill their own player.
    void segmentsFromDevsim()
    {
        const QString today = QDate::currentDate().toString("yyyyMMdd");
        const QByteArray day = today.toLatin1();
        const QDateTime midnight = QDate::currentDate().startOfDay();
        auto spans = [&](const PlayerDevicePtr &x) {
            QStringList out;
            for (const ArchiveRecordPtr &r : x->getRecords(day.constData()))
                out << QString("%1+%2 %3 %4")
                           .arg(midnight.msecsTo(QDateTime::fromMSecsSinceEpoch(r->m_startTime)) / 60000)
                           .arg(r->m_duration / 60000)
                           .arg(QString::fromStdString(r->m_recordType))
                           .arg(r->m_color, 6, 16, QChar('0'));
            return out;
        };
        const QStringList plan = {"0+360 A 0000ff", "360+30 B 00ff00", "420+300 A 0000ff", "720+10 D ff0000",
                                  "730+710 A 0000ff"};
        PlayerDevicePtr cam = m_p[0];
        cam->recordQuery = today;
        m_window.lanCodes.clear();
        QCOMPARE(DevkoraImpl::instance()->queryRecordFiles(cam), 0);
        QVERIFY(waitFor([&] { drain(); return m_window.lanCodes.contains(3001); }, 8000));
        QCOMPARE(spans(cam), plan);
        cam->clearRecords(day.constData());
        QCOMPARE(DVK_Loc_SearchRecordFileSec(m_handles[0], 1, day.constData(), -1), 0);
        QVERIFY(waitFor([&] { drain(); return m_window.lanCodes.contains(3017); }, 8000));
        QCOMPARE(spans(cam), plan);

        QCOMPARE(event(m_handles[2], 50, "4"), qint64(0));
        const PlayerDevicePtr ch3 = m_p[2]->getChannelDevice(2);
        ch3->recordQuery = today;
        m_window.lanCodes.clear();
        QCOMPARE(DevkoraImpl::instance()->queryRecordFiles(ch3), 0);
        QVERIFY(waitFor([&] { drain(); return m_window.lanCodes.contains(3001); }, 8000));
        QCOMPARE(spans(ch3), plan);
        QVERIFY(m_p[2]->getChannelDevice(1)->getRecords(day.constData()).isEmpty());

        QCOMPARE(event(m_handles[1], 50, "2"), qint64(0));
        const PlayerDevicePtr lens2 = m_p[1]->getChannelDevice(1);
        lens2->recordQuery = today;
        m_window.lanCodes.clear();
        QCOMPARE(DevkoraImpl::instance()->queryRecordFiles(lens2), 0);
        QVERIFY(waitFor([&] { drain(); return m_window.lanCodes.contains(3001); }, 8000));
        QCOMPARE(spans(lens2), plan);
        QVERIFY(m_p[1]->getChannelDevice(0)->getRecords(day.constData()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDeviceStateEvents)
#include "tst_device_state_events.moc"
