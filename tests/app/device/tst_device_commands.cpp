// PTZ commands and capability answers between the client and devsim's devices, over the
// LAN link and through the fake cloud's command relay, all on loopback.

#include "app_globals.h"
#include "dev_capability_manager.h"
#include "dev_cmd_helper.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_method.h"
#include "main_window.h"
#include "remote_cfg_sender.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "user_centre.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "virtual_device.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

struct Got {
    int type = 0;
    int code = 0;
    qint64 handle = 0;
    QByteArray text;
};

class Window : public MainWindow {
public:
    QList<Got> got;
    QList<Got> of(int type, int code, qint64 handle = -1) const
    {
        QList<Got> out;
        for (const Got &g : got)
            if (g.type == type && g.code == code && (handle < 0 || g.handle == handle))
                out << g;
        return out;
    }

protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        Got g;
        g.type = int(e->type());
        if (g.type == EVT_DEVICE_STATUS || g.type == EVT_LAN_DEVICE_RESPONSE) {
            auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
            g.handle = info->loginHandle;
            g.code = g.type == EVT_LAN_DEVICE_RESPONSE ? (info->code & 0xFFFFFF) : info->code;
            const bool binary = g.type == EVT_DEVICE_STATUS && (g.code == 23 || g.code == 79);
            if (info->data && !binary)
                g.text = QByteArray(info->data);
            delete[] info->data;
            delete info;
        } else if (g.type == EVT_CLOUD_DEVICE_RESPONSE) {
            auto *info = reinterpret_cast<TCloudResponseInfo *>(ev->payload);
            g.code = int(info->type);
            if (info->data)
                g.text = QByteArray(info->data);
            delete[] info->data;
            delete info;
        } else {
            return;
        }
        got << g;
    }
};

DeviceConfig device(const QString &name, const QByteArray &cloudId, bool recorder)
{
    DeviceConfig d;
    d.name = name;
    d.cloudId = cloudId;
    d.serial = "SER" + cloudId;
    d.password = "pw-" + cloudId;
    d.recorder = recorder;
    d.channels = recorder ? 4 : 0;
    return d;
}

const char *kUser = "ptz@vantora.test";
const char *kPassword = "ptz-pass";
const QByteArray kStop = "<xml><cmd>stop</cmd></xml>";

QJsonObject cloudSection(const QString &tlsDir)
{
    const QJsonObject uc{
        {"token_lifetime_s", 7200},
        {"accounts", QJsonArray{QJsonObject{{"user", kUser}, {"password", kPassword}, {"user_id", "601"}}}},
        {"devices", QJsonObject{{"400001", QJsonObject{{"account", kUser}}},
                                {"400002", QJsonObject{{"account", kUser}}}}}};
    return QJsonObject{{"token_secret", "test-secret"}, {"tls_dir", tlsDir}, {"user_centre", uc}};
}

void fill(DKV_DEV_INFO &d, uint32_t kind, uint32_t channel, const char *key, int64_t handle = 0)
{
    d.eDevKind = kind;
    d.iChannel = channel;
    d.lLoginHandle = handle;
    std::strncpy(d.szDevKey, key, sizeof d.szDevKey - 1);
    const QByteArray id = QByteArray(key).split('-').first();
    std::strncpy(d.szDevId, id.constData(), sizeof d.szDevId - 1);
}

} // namespace

class TestDeviceCommands : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    UserCentre m_cloud;
    QWidget m_receiver;
    Window *m_window = nullptr;
    std::unique_ptr<VantoraClientFunction> m_client;
    int64_t m_camera = 0;     // LAN login handles of device 0 and 1
    int64_t m_recorder = 0;

    DevCmdHelper *helper() const { return m_client->getDevCmdHelper(); }
    VirtualDevice *dev(int i) const { return m_sim.device(i); }
    void settle() { waitFor([] { return false; }, 300); }
    void clearAll()
    {
        QCoreApplication::sendPostedEvents();
        m_window->got.clear();
        dev(0)->clearPtzLog();
        dev(1)->clearPtzLog();
        dev(0)->store().clearCommandLog();
        dev(1)->store().clearCommandLog();
    }
    int64_t login(int index)
    {
        const QByteArray pw = dev(index)->config().password;
        const int64_t h = DVK_Loc_Login("127.0.0.1", m_sim.port(index), "admin", pw.constData(), nullptr, "", -1);
        if (h <= 0 || !waitFor([&] { return !m_window->of(EVT_DEVICE_STATUS, DVK_EVENT_LOGGED_IN, h).isEmpty(); }))
            return 0;
        return h;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        VantoraClientFunction::setPingProgram("false");

        DevSimConfig sim;
        sim.dataDir = DevSim::builtInDataDir();
        sim.devices << device("Hall camera", "400001", false) << device("Yard recorder", "400002", true);
        sim.devices[0].capabilityKeys = "SupportAlgorithmService";
        QString error;
        QVERIFY2(m_sim.start(sim, &error), qPrintable(error));
        DevSimConfig cloud = sim;
        cloud.cloud = cloudSection(m_dir.filePath("tls"));
        QVERIFY2(m_cloud.start(cloud, &m_sim, &error), qPrintable(error));
        for (const char *k : {"CLOUD_HOST/ProductionUserCenter", "CLOUD_HOST/ProductionUpgrade"})
            LocalConfig::instance()->setIniValue(k, m_cloud.url());

        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetOption("http/ca_file", m_cloud.caFile().toLocal8Bit().constData());
        DVK_SetOption("http/timeout_ms", "5000");
        m_window = new Window;
        QVERIFY(helper());
        QString msg;
        QCOMPARE(m_client->cloudLogin(LOGIN_METHOD_PASSWORD, kUser, kPassword, &msg), 0);
        m_camera = login(0);
        m_recorder = login(1);
        QVERIFY(m_camera > 0 && m_recorder > 0);
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        m_client.reset();
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        m_cloud.stop();
        m_sim.stop();
        cms_db_close();
    }

    void init() { clearAll(); }

    void routesByKindAndFlags_data()
    {
        QTest::addColumn<bool>("xml");          // sendPtzXmlCmd, else ptzControlEx
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("feature");
        QTest::addColumn<int>("iot");           // 1 bIotPtzControl, 2 bIotPtz232
        QTest::addColumn<int>("rc");            // 0: accepted (>= 0)
        QTest::addColumn<int>("target");        // devsim device reached, -1 none
        QTest::addColumn<QByteArray>("sent");   // prefix expected in front of the command
        QTest::addColumn<int>("applied");       // the channel the device applied it to

        const QByteArray none;
        auto prefix = [](int ch) { return QByteArray("<channelid>") + QByteArray::number(ch) + "</channelid>\n"; };
        // cloud: the channel is the relay's (from the key, or the IoT call's index)
        QTest::newRow("cloud camera, platform 0") << false << 2 << 0 << QByteArray("400001") << 0 << 0 << 0 << 0 << 0 << none << -1;
        QTest::newRow("cloud camera, xml") << true << 2 << 0 << QByteArray("400001") << 0 << 0 << 0 << 0 << 0 << none << -1;
        QTest::newRow("cloud recorder channel 3") << false << 3 << 3 << QByteArray("400002-CH-3") << 0 << 0 << 0 << 0 << 1 << prefix(2) << 2;
        QTest::newRow("cloud recorder channel 3, xml") << true << 3 << 3 << QByteArray("400002-CH-3") << 0 << 0 << 0 << 0 << 1 << prefix(2) << 2;
        // a key without channel part tells the calls apart: only the IoT call carries the index
        QTest::newRow("cloud recorder channel, IoT 232") << false << 3 << 3 << QByteArray("400002") << 0 << 0 << 2 << 0 << 1 << prefix(2) << 2;
        QTest::newRow("cloud recorder channel, IoT control, xml") << true << 3 << 2 << QByteArray("400002") << 0 << 0 << 1 << 0 << 1 << prefix(1) << 1;
        QTest::newRow("cloud recorder channel, no IoT") << false << 3 << 3 << QByteArray("400002") << 0 << 0 << 0 << 0 << 1 << prefix(2) << -1;
        QTest::newRow("cloud recorder, platform 6") << false << 3 << 3 << QByteArray("400002-CH-3") << 6 << 0 << 0 << 0 << 1 << none << 2;
        QTest::newRow("cloud two-lens lens 1, xml") << true << 2 << 1 << QByteArray("400001") << 0 << 1 << 0 << -2 << -1 << none << 0;
        // LAN: the device reads the channel from the prefix
        QTest::newRow("lan camera record") << false << 0 << 0 << QByteArray("c") << 0 << 0 << 0 << 0 << 0 << prefix(-1) << -1;
        QTest::newRow("lan camera record, xml") << true << 0 << 0 << QByteArray("c") << 0 << 0 << 0 << 0 << 0 << none << -1;
        QTest::newRow("lan camera, platform 6") << false << 0 << 0 << QByteArray("c") << 6 << 0 << 0 << 0 << 0 << none << -1;
        QTest::newRow("two-lens lens 1, xml") << true << 0 << 1 << QByteArray("c") << 0 << 1 << 0 << -2 << -1 << none << 0;
        QTest::newRow("two-lens camera itself, xml") << true << 0 << 0 << QByteArray("c") << 0 << 1 << 0 << -2 << -1 << none << 0;
        QTest::newRow("two-lens lens 2, xml") << true << 0 << 2 << QByteArray("c") << 0 << 1 << 0 << 0 << 0 << none << -1;
        QTest::newRow("two-lens lens 1, panel") << false << 0 << 1 << QByteArray("c") << 0 << 1 << 0 << 0 << 0 << prefix(0) << 0;
        QTest::newRow("lan recorder channel 2, xml") << true << 1 << 2 << QByteArray("r") << 0 << 0 << 0 << 0 << 1 << prefix(1) << 1;
        QTest::newRow("lan recorder channel 2, platform 6") << false << 1 << 2 << QByteArray("r") << 6 << 0 << 0 << 0 << 1 << none << -1;
        QTest::newRow("lan recorder, platform 6, xml") << true << 1 << 2 << QByteArray("r") << 6 << 0 << 0 << 0 << 1 << prefix(1) << 1;
    }
    void routesByKindAndFlags()
    {
        QFETCH(bool, xml);
        QFETCH(int, kind);
        QFETCH(int, channel);
        QFETCH(QByteArray, key);
        QFETCH(int, platform);
        QFETCH(int, feature);
        QFETCH(int, iot);
        QFETCH(int, rc);
        QFETCH(int, target);
        QFETCH(QByteArray, sent);
        QFETCH(int, applied);

        DKV_DEV_INFO d;
        const int64_t handle = key == "r" ? m_recorder : m_camera;
        fill(d, uint32_t(kind), uint32_t(channel), key.constData(), kind < 2 ? handle : 0);
        d.supportPlatform = platform;
        d.feature = uint64_t(feature);
        d.bIotPtzControl = iot == 1;
        d.bIotPtz232 = iot == 2;
        const int got = xml ? helper()->sendPtzXmlCmd(&d, kStop.constData())
                            : helper()->ptzControlEx(&d, kStop.constData());
        if (rc == 0)
            QVERIFY2(got >= 0, qPrintable(QString::number(got)));
        else
            QCOMPARE(got, rc);
        if (target < 0) {
            settle();
            QVERIFY(dev(0)->ptzLog().isEmpty() && dev(1)->ptzLog().isEmpty());
            return;
        }
        QVERIFY(waitFor([&] { return !dev(target)->ptzLog().isEmpty(); }));
        settle();
        const QList<VirtualDevice::PtzCall> log = dev(target)->ptzLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].text, sent + kStop);
        QCOMPARE(log[0].channel, applied);
        QVERIFY(dev(1 - target)->ptzLog().isEmpty());
    }

    void nullArgumentsSendNothing()
    {
        DKV_DEV_INFO d;
        fill(d, DEV_KIND_LAN_IPC, 0, "c", m_camera);
        QCOMPARE(helper()->ptzControlEx(nullptr, kStop.constData()), -1);
        QCOMPARE(helper()->ptzControlEx(&d, nullptr), -1);
        QCOMPARE(helper()->sendPtzXmlCmd(nullptr, kStop.constData()), -1);
        QCOMPARE(helper()->sendPtzXmlCmd(&d, nullptr), -1);
        settle();
        QVERIFY(dev(0)->ptzLog().isEmpty());
    }

    void longCommandsAreRefusedWhole_data()
    {
        QTest::addColumn<bool>("xml");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        QTest::newRow("511 with prefix") << false << 511 << false;
        QTest::newRow("511 fits alone") << true << 511 << true;
        QTest::newRow("512 alone") << true << 512 << false;
        QTest::newRow("prefix and text make 511") << false << 511 - 26 << true;
        QTest::newRow("prefix and text make 512") << false << 512 - 26 << false;
    }
    void longCommandsAreRefusedWhole()
    {
        QFETCH(bool, xml);
        QFETCH(int, length);
        QFETCH(bool, sent);
        QByteArray cmd = "<xml><cmd>stop</cmd>";
        cmd += QByteArray(length - cmd.size() - 6, ' ') + "</xml>";
        QCOMPARE(cmd.size(), length);
        DKV_DEV_INFO d;
        fill(d, DEV_KIND_LAN_IPC, 0, "c", m_camera);   // its prefix "<channelid>-1</channelid>\n" is 26
        const int rc = xml ? helper()->sendPtzXmlCmd(&d, cmd.constData()) : helper()->ptzControlEx(&d, cmd.constData());
        if (!sent) {
            QCOMPARE(rc, -1);
            settle();
            QVERIFY(dev(0)->ptzLog().isEmpty());
            return;
        }
        QVERIFY(rc >= 0);
        QVERIFY(waitFor([&] { return !dev(0)->ptzLog().isEmpty(); }));
        QCOMPARE(dev(0)->ptzLog()[0].text.size(), 511);
        QVERIFY(dev(0)->ptzLog()[0].text.endsWith(cmd));
    }

    void lanCommandsMoveTheCameraAndAnswer()
    {
        DKV_DEV_INFO d;
        fill(d, DEV_KIND_LAN_IPC, 0, "c", m_camera);
        const PtzState::Position start = dev(0)->ptz().position();
        QVERIFY(helper()->ptzControlEx(&d, "<xml><cmd>right</cmd><panspeed>3</panspeed></xml>") >= 0);
        QVERIFY(waitFor([&] { return dev(0)->ptz().position().pan == start.pan + 3; }));
        QVERIFY(helper()->sendPtzXmlCmd(&d, "<xml><cmd>setpreset</cmd><preset>door</preset></xml>") >= 0);
        QVERIFY(waitFor([&] { return dev(0)->ptz().presets().contains("door"); }));
        QVERIFY(helper()->ptzControlEx(&d, "<xml><cmd>up</cmd><panspeed>2</panspeed></xml>") >= 0);
        QVERIFY(waitFor([&] { return dev(0)->ptz().position().tilt == start.tilt + 2; }));
        QVERIFY(helper()->sendPtzXmlCmd(&d, "<xml><cmd>callpreset</cmd><preset>door</preset></xml>") >= 0);
        QVERIFY(waitFor([&] { return dev(0)->ptz().position().tilt == start.tilt; }));
        QCOMPARE(dev(0)->ptz().position().pan, start.pan + 3);

        QVERIFY(helper()->ptzControlEx(&d, "<xml><cmd>GetPresetList</cmd></xml>") >= 0);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_DEVICE_STATUS, DVK_EVENT_PTZ_ANSWER, m_camera).isEmpty(); }));
        QVERIFY(m_window->of(EVT_DEVICE_STATUS, DVK_EVENT_PTZ_ANSWER, m_camera)[0].text.contains("door^"));
    }

    void cloudCommandsMoveTheChannelAndAnswer()
    {
        DKV_DEV_INFO d;
        fill(d, DEV_KIND_CLOUD_NVR, 3, "400002-CH-3");
        const PtzState::Position start = dev(1)->ptz(2).position();
        QVERIFY(helper()->ptzControlEx(&d, "<xml><cmd>left</cmd><panspeed>4</panspeed></xml>") >= 0);
        QVERIFY(waitFor([&] { return dev(1)->ptz(2).position().pan == start.pan - 4; }));
        QVERIFY(helper()->sendPtzXmlCmd(&d, "<xml><cmd>setpreset</cmd><preset>gate</preset></xml>") >= 0);
        QVERIFY(waitFor([&] { return dev(1)->ptz(2).presets().contains("gate"); }));
        QVERIFY(helper()->ptzControlEx(&d, "<xml><cmd>right</cmd><panspeed>4</panspeed></xml>") >= 0);
        QVERIFY(waitFor([&] { return dev(1)->ptz(2).position().pan == start.pan; }));
        QVERIFY(helper()->sendPtzXmlCmd(&d, "<xml><cmd>callpreset</cmd><preset>gate</preset></xml>") >= 0);
        QVERIFY(waitFor([&] { return dev(1)->ptz(2).position().pan == start.pan - 4; }));
        QVERIFY(!dev(1)->ptz(1).presets().contains("gate"));   // only channel 3 has it

        QVERIFY(helper()->ptzControlEx(&d, "<xml><cmd>GetPresetList</cmd></xml>") >= 0);
        QVERIFY(waitFor([&] {
            for (const Got &g : m_window->of(EVT_CLOUD_DEVICE_RESPONSE, DVK_CLOUD_MSG_PTZ_ANSWER))
                if (g.text.contains("gate^"))
                    return true;
            return false;
        }));
        for (const Got &g : m_window->of(EVT_CLOUD_DEVICE_RESPONSE, DVK_CLOUD_MSG_PTZ_ANSWER))
            QVERIFY(g.text.startsWith("<DevId>400002-CH-3</DevId>"));
    }

    void lanCapabilityAnswersFillTheRecord()
    {
        DevCapabilityManager *caps = DevCapabilityManager::instance();
        DKV_DEV_INFO cam;
        fill(cam, DEV_KIND_LAN_IPC, 0, "127.0.0.1:cam", m_camera);
        std::strncpy(cam.devLoginPassword, "pw-400001", sizeof cam.devLoginPassword - 1);
        QCOMPARE(RemoteCfgSender::instance()->getConfig(&cam, 1020, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_LAN_DEVICE_RESPONSE, 1020, m_camera).isEmpty(); }));
        const QByteArray answer = m_window->of(EVT_LAN_DEVICE_RESPONSE, 1020, m_camera)[0].text;
        QVERIFY(answer.contains("SupportAlgorithmService"));
        const TDevCapabilityInfo c = caps->updateCapability(&cam, answer.constData());
        QCOMPARE(c.ptz_control, uint8_t(1));              // from "iot_ptz_control"
        QCOMPARE(c.SupportAlgorithmService, uint8_t(1));
        QCOMPARE(c.picture_capture, uint8_t(0));
        QCOMPARE(c.no_ddns, uint8_t(1));
        QCOMPARE(c.HA_installed, uint8_t(0));
        QCOMPARE(QByteArray(c.szPassword), QByteArray());

        // the algorithm list was asked for; its answer refines the stored entry
        QVERIFY(waitFor([&] { return !m_window->of(EVT_LAN_DEVICE_RESPONSE, 1428, m_camera).isEmpty(); }));
        const QByteArray list = m_window->of(EVT_LAN_DEVICE_RESPONSE, 1428, m_camera)[0].text;
        TDevCapabilityInfo *stored = caps->storedCapability(&cam);
        QVERIFY(stored);
        QCOMPARE(caps->parseAlgorithmList(stored, &cam, list.constData()), 0);
        QCOMPARE(caps->getCapability(&cam).HA_installed, uint8_t(1));
        QCOMPARE(caps->getCapability(&cam).ptz_control, uint8_t(1));

        // the recorder's text has no such key: no algorithm query reaches it
        DKV_DEV_INFO nvr;
        fill(nvr, DEV_KIND_LAN_NVR, 0, "127.0.0.1:nvr", m_recorder);
        QCOMPARE(RemoteCfgSender::instance()->getConfig(&nvr, 1020, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_LAN_DEVICE_RESPONSE, 1020, m_recorder).isEmpty(); }));
        const TDevCapabilityInfo r =
            caps->updateCapability(&nvr, m_window->of(EVT_LAN_DEVICE_RESPONSE, 1020, m_recorder)[0].text.constData());
        QCOMPARE(r.SupportAlgorithmService, uint8_t(0));
        QCOMPARE(r.iCmdPort, 555);
        settle();
        for (const ConfigStore::LoggedCommand &l : dev(1)->store().commandLog())
            QVERIFY(l.code != 1428);
        QCOMPARE(caps->getCapability(&cam).HA_installed, uint8_t(1));   // entries apart
    }

    void cloudCapabilityAnswerUpdatesItsKey()
    {
        DevCapabilityManager *caps = DevCapabilityManager::instance();
        DKV_DEV_INFO cam;
        fill(cam, DEV_KIND_CLOUD_IPC, 0, "400001");
        QVERIFY(!caps->hasCapability(&cam));   // the LAN entry of the same camera is another
        QCOMPARE(RemoteCfgSender::instance()->getConfig(&cam, 1020, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 1020).isEmpty(); }));
        const QByteArray msg = m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 1020)[0].text;
        // the key the answer carries picks the record
        const int end = msg.indexOf("</DevId>");
        QVERIFY(msg.startsWith("<DevId>") && end > 0);
        QCOMPARE(msg.mid(7, end - 7), QByteArray(cam.szDevKey));
        const TDevCapabilityInfo c = caps->updateCapability(&cam, msg.mid(end + 8).constData());
        QCOMPARE(c.ptz_control, uint8_t(1));
        QVERIFY(caps->hasCapability(&cam));
        QCOMPARE(caps->getCapability(&cam).SupportAlgorithmService, uint8_t(1));
        QCOMPARE(QByteArray(caps->getCapability(&cam).szDevKey), QByteArray("400001"));
        // its algorithm query goes through the cloud as well
        QVERIFY(waitFor([&] { return !m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 1428).isEmpty(); }));
        QVERIFY(m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 1428)[0].text.contains("<algorithmId>HA</algorithmId>"));
    }
};

QTEST_MAIN(TestDeviceCommands)
#include "tst_device_commands.moc"
