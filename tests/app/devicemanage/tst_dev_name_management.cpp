// Device and channel naming against devsim on loopback: renames through the on-screen
// title (LAN camera, LAN recorder channel, cloud camera through the fake cloud), the
// periodic title check, switching the sync, the answers that must be ignored, the lens
// queue of multi-lens cameras and the name helpers. A small window stands in for the
// main window: it routes LAN answers to the signal hub and applies EVT_MODIFY_DEVICES
// to the registry record.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "dev_name_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "login_flags.h"
#include "login_method.h"
#include "main_window.h"
#include "module_signal_ctrl.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_db_dev_info.h"
#include "t_dev_response_info.h"
#include "t_nvr_channel_name.h"
#include "test_support.h"
#include "user_centre.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "virtual_device.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTextCodec>
#include <QtTest>

#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

struct Modify {
    QByteArray key;
    QByteArray name;   // the record's name bytes as sent
};

class Window : public MainWindow {
public:
    QList<Modify> modified;
    DevInfoManager *registry = nullptr;

protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        const int type = int(e->type());
        if (type == EVT_LAN_DEVICE_RESPONSE) {
            // the answer routing of the main window: what no page takes goes to the hub
            auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
            const QByteArray text = info->data ? QByteArray(info->data) : QByteArray();
            const int handle = int(info->loginHandle);
            const int word = info->code;
            delete[] info->data;
            delete info;
            emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(handle, word, text);
        } else if (type == EVT_DEVICE_STATUS) {
            auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
            if (info->code == DVK_EVENT_LOGGED_IN)
                loggedIn << info->loginHandle;
            delete[] info->data;
            delete info;
        } else if (type == EVT_CLOUD_DEVICE_RESPONSE) {
            auto *info = reinterpret_cast<TCloudResponseInfo *>(ev->payload);
            delete[] info->data;
            delete info;
        } else if (type == EVT_MODIFY_DEVICES) {
            QCOMPARE(ev->value, qint64(1));
            auto *d = reinterpret_cast<DKV_DEV_INFO *>(ev->payload);
            modified << Modify{fieldBytes(d->szDevKey), fieldBytes(d->szDevName)};
            // the registry record of the id, or of the id and the channel
            const QString key = QString::fromUtf8(fieldBytes(d->szDevKey));
            DKV_DEV_INFO *target = nullptr;
            if (registry && (d->iChannel == 0 || registry->getDevInfo(QString("%1-CH-%2").arg(key).arg(d->iChannel), &target) != 0))
                registry->getDevInfo(key, &target);
            if (target)
                std::memcpy(target->szDevName, d->szDevName, sizeof target->szDevName);
        }
    }

public:
    QList<qint64> loggedIn;
};

QTextCodec *gbk() { return QTextCodec::codecForName("GBK"); }
QByteArray gbkBytes(const QString &s) { return gbk()->fromUnicode(s); }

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

const char *kUser = "names@vantora.test";
const char *kPassword = "names-pass";

QJsonObject cloudSection(const QString &tlsDir)
{
    const QJsonObject uc{
        {"token_lifetime_s", 7200},
        {"accounts", QJsonArray{QJsonObject{{"user", kUser}, {"password", kPassword}, {"user_id", "701"}}}},
        {"devices", QJsonObject{{"500001", QJsonObject{{"account", kUser}, {"name", "Hall camera"}}}}}};
    return QJsonObject{{"token_secret", "test-secret"}, {"tls_dir", tlsDir}, {"user_centre", uc}};
}

// A registry record; the registry owns it once added.
DKV_DEV_INFO *makeRecord(uint32_t kind, const QByteArray &key, const QByteArray &devId, int channel,
                         int64_t handle, const QByteArray &name)
{
    auto *d = new DKV_DEV_INFO;
    resetDevInfo(d);
    d->eDevKind = kind;
    d->iChannel = uint32_t(channel);
    d->lLoginHandle = handle;
    copyText(d->szDevKey, key);
    copyText(d->szDevId, devId);
    std::memcpy(d->szDevName, name.constData(), size_t(std::min<int>(name.size(), 263)));
    copyText(d->szGroupName, "Default");
    copyText(d->devLoginUser, "admin");
    d->iOnlineState = 0;   // the periodic check leaves records alone unless a test puts them online
    return d;
}

QString nameOf(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevName)); }

} // namespace

class TestDevNameManagement : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    UserCentre m_cloud;
    QWidget m_receiver;
    Window *m_window = nullptr;
    std::unique_ptr<VantoraClientFunction> m_client;
    int64_t m_camera = 0, m_recorder = 0, m_camera2 = 0;
    DKV_DEV_INFO *m_cam = nullptr;   // LAN camera record on device 0
    DKV_DEV_INFO *m_cam2 = nullptr;  // LAN camera record on device 2

    DevNameManagement *names() const { return DevNameManagement::instance(); }
    DevInfoManager *reg() const { return m_client->getDevInfoManager(); }
    VirtualDevice *dev(int i) const { return m_sim.device(i); }
    void settle(int ms = 300) { waitFor([] { return false; }, ms); }

    int64_t login(int index)
    {
        const QByteArray pw = dev(index)->config().password;
        const int64_t h = DVK_Loc_Login("127.0.0.1", m_sim.port(index), "admin", pw.constData(), nullptr, "", -1);
        if (h <= 0 || !waitFor([&] { return m_window->loggedIn.contains(h); }))
            return 0;
        return h;
    }
    void addRecord(DKV_DEV_INFO *d) { QCOMPARE(reg()->addDevInfo(QString::fromUtf8(d->szDevKey), d), 0); }
    void storeRow(const DKV_DEV_INFO *d)
    {
        TDbDevInfo a, b;
        DevNameManagement::toDbDeviceRecord(d, &a, &b);
        QCOMPARE(cms_db_saveDevices(localUserName.toUtf8().constData(), &a, 1, 0), 0);
        names()->clearNameCache();
    }
    // the stored row's name, read by the sqlite3 shell
    QString dbName(const QByteArray &devId)
    {
        QProcess p;
        p.start("sqlite3", {m_dir.filePath("Vantora.db"),
                            QString("SELECT hex(substr(record, 41, 64)) FROM devices WHERE dev_id = X'%1'")
                                .arg(QString::fromLatin1(devId.toHex()))});
        p.waitForFinished(10000);
        const QByteArray bytes = QByteArray::fromHex(p.readAllStandardOutput().trimmed());
        return QString::fromUtf8(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
    }
    void setSync(bool on)
    {
        emit ModuleSignalCtrl::instance()->signalSetDevNameSynDevOSD(on);
        QCOMPARE(names()->isOsdSyncEnabled(), on);
    }
    QList<ConfigStore::LoggedCommand> sent(int device, int code)
    {
        QList<ConfigStore::LoggedCommand> out;
        for (const ConfigStore::LoggedCommand &c : dev(device)->store().commandLog())
            if (c.code == code)
                out << c;
        return out;
    }
    void clearLogs()
    {
        QCoreApplication::sendPostedEvents();
        for (int i = 0; i < 3; ++i)
            dev(i)->store().clearCommandLog();
        m_window->modified.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        VantoraClientFunction::setPingProgram("false");
        localUserName = "admin";
        cloudAccountName = kUser;

        DevSimConfig sim;
        sim.dataDir = DevSim::builtInDataDir();
        sim.devices << device("Hall camera", "500001", false) << device("Yard recorder", "500002", true)
                    << device("Shed camera", "500003", false);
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
        m_window->registry = reg();
        QString msg;
        QCOMPARE(m_client->cloudLogin(LOGIN_METHOD_PASSWORD, kUser, kPassword, &msg), 0);
        m_camera = login(0);
        m_recorder = login(1);
        m_camera2 = login(2);
        QVERIFY(m_camera > 0 && m_recorder > 0 && m_camera2 > 0);
        QVERIFY(!names()->isOsdSyncEnabled());   // the setting's default

        m_cam = makeRecord(DEV_KIND_LAN_IPC, "127.0.0.1:hall", "SER500001", 0, m_camera, "Hall camera");
        m_cam2 = makeRecord(DEV_KIND_LAN_IPC, "127.0.0.1:shed", "SER500003", 0, m_camera2, "Shed camera");
        addRecord(m_cam);
        addRecord(m_cam2);
        storeRow(m_cam);
        storeRow(m_cam2);
    }

    void cleanupTestCase()
    {
        names()->stopAll();
        DVK_Loc_LogoutAll();
        m_client.reset();
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        m_cloud.stop();
        m_sim.stop();
        cms_db_close();
    }

    void init()
    {
        setSync(false);
        dev(0)->store().clearAnswerFaults();
        dev(2)->store().clearAnswerFaults();
        clearLogs();
    }

    // ---- title rules -------------------------------------------------------------------
    void formatOsdTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        const QString cjk20 = QString(20, QChar(0x4E2D));
        QTest::newRow("short") << "Gate" << "Gate";
        QTest::newRow("two lines") << "Front^Door" << "Front^Door";
        QTest::newRow("40 Latin cut to 30") << QString(40, 'a') << QString(30, 'a');
        QTest::newRow("20 CJK cut to 15") << cjk20 << QString(15, QChar(0x4E2D));
        QTest::newRow("CJK and Latin: 28 units, then 3 more") << QString(14, QChar(0x4E2D)) + "abc" << QString(14, QChar(0x4E2D)) + "ab";
        QTest::newRow("a CJK character that would pass 30 stays out") << QString(29, 'a') + QChar(0x4E2D) << QString(29, 'a');
        QTest::newRow("each line cut on its own") << QString(31, 'x') + "^" + QString(31, 'y') << QString(30, 'x') + "^" + QString(30, 'y');
        QTest::newRow("empty leading parts vanish") << "^^Gate" << "Gate";
        QTest::newRow("empty inner part kept") << "A^^B" << "A^^B";
        QTest::newRow("CJK outside the block counts 1") << QString(30, QChar(0x3042)) << QString(30, QChar(0x3042));
    }
    void formatOsdTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(DevNameManagement::formatOsdTitle(name), title);
    }

    void getSearchDeviceName_data()
    {
        QTest::addColumn<bool>("sync");
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<int>("feature");
        QTest::addColumn<QString>("name");
        const QByteArray longHex = gbkBytes("  A very long camera title  ").toHex();
        QTest::newRow("title") << true << gbkBytes(QString::fromUtf8("\xe5\xa4\xa7\xe9\x97\xa8")).toHex() << 0 << QString::fromUtf8("\xe5\xa4\xa7\xe9\x97\xa8");
        QTest::newRow("trimmed, 16 characters") << true << longHex << 0 << QString("A very long came");
        QTest::newRow("upper-case hex") << true << QByteArray("47415445") << 0 << QString("GATE");
        QTest::newRow("empty title") << true << QByteArray() << 0 << QString("127.0.0.11");
        QTest::newRow("odd length") << true << QByteArray("47415") << 0 << QString("127.0.0.11");
        QTest::newRow("blank title") << true << QByteArray("2020") << 0 << QString("127.0.0.11");
        QTest::newRow("two lenses") << true << QByteArray("47415445") << 1 << QString("127.0.0.11");
        QTest::newRow("sync off") << false << QByteArray("47415445") << 0 << QString("127.0.0.11");
    }
    void getSearchDeviceName()
    {
        QFETCH(bool, sync);
        QFETCH(QByteArray, hex);
        QFETCH(int, feature);
        QFETCH(QString, name);
        setSync(sync);
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.szIp, "127.0.0.11");
        std::memcpy(e.szTitleHex, hex.constData(), size_t(hex.size()));
        e.u64Feature = uint64_t(feature);
        QCOMPARE(names()->getSearchDeviceName(&e), name);
        QCOMPARE(names()->getSearchDeviceName(nullptr), QString());
    }

    void getLocalNameReadsRowsAndChannelNames()
    {
        DKV_DEV_INFO nvr;
        resetDevInfo(&nvr);
        nvr.eDevKind = DEV_KIND_LAN_NVR;
        copyText(nvr.szDevId, "NVRLOOKUP");
        const TNvrChannelName ch3 = TNvrChannelName::make("admin", "NVRLOOKUP", 3, QString::fromUtf8("\xe5\x90\x8e\xe9\x97\xa8"));
        QCOMPARE(cms_db_saveNVRChannelName(&ch3), 0);
        names()->clearNameCache();
        char buf[64];
        auto lookup = [&](int channel, int size = int(sizeof buf)) {
            nvr.iChannel = uint32_t(channel);
            std::memset(buf, 'x', sizeof buf);
            names()->getLocalName(&nvr, buf, size);
            return QByteArray(buf);
        };
        QCOMPARE(lookup(3), gbkBytes(QString::fromUtf8("\xe5\x90\x8e\xe9\x97\xa8")));
        QCOMPARE(lookup(3, 3), gbkBytes(QString::fromUtf8("\xe5\x90\x8e")));   // size - 1 bytes
        QCOMPARE(lookup(2), QByteArray());
        QCOMPARE(lookup(129), QByteArray());
        // the device row
        names()->getLocalName(m_cam, buf, sizeof buf);
        QCOMPARE(QByteArray(buf), QByteArray("Hall camera"));
        DKV_DEV_INFO unknown;
        resetDevInfo(&unknown);
        copyText(unknown.szDevId, "NOPE");
        std::strcpy(buf, "old");
        names()->getLocalName(&unknown, buf, sizeof buf);
        QCOMPARE(QByteArray(buf), QByteArray());
        names()->getLocalName(nullptr, buf, sizeof buf);   // nothing happens
        names()->getLocalName(m_cam, buf, 0);

        // a failed read of a recorder's names answers empty until the cache is cleared
        copyText(nvr.szDevId, "NVRFAIL");
        const TNvrChannelName f1 = TNvrChannelName::make("admin", "NVRFAIL", 1, "Door");
        QCOMPARE(cms_db_saveNVRChannelName(&f1), 0);
        cms_db_close();
        QCOMPARE(lookup(1), QByteArray());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        QCOMPARE(lookup(1), QByteArray());
        names()->clearNameCache();
        QCOMPARE(lookup(1), QByteArray("Door"));
    }

    // a name cut for the row never ends inside a character
    void rowFieldsAreCutAtCharacterBoundaries()
    {
        DKV_DEV_INFO d;
        resetDevInfo(&d);
        const QByteArray name = QString(30, QChar(0x4E2D)).toUtf8();   // 90 bytes
        std::memcpy(d.szDevName, name.constData(), size_t(name.size()));
        copyText(d.devLoginUser, QString(11, QChar(0x00E9)).toUtf8());   // 22 bytes... fits
        copyText(d.devLoginPassword, QString(16, QChar(0x00E9)).toUtf8());   // 32 bytes
        d.feature = 1;
        TDbDevInfo a, b;
        DevNameManagement::toDbDeviceRecord(&d, &a, &b);
        QCOMPARE(QByteArray(a.szName), QString(21, QChar(0x4E2D)).toUtf8());   // 63 bytes
        QCOMPARE(QByteArray(a.szPassword), QString(15, QChar(0x00E9)).toUtf8());   // 30 of 31
        QCOMPARE(a.iLensCount, 2);
        QCOMPARE(a.iPlayLayout, 0);
        QCOMPARE(std::memcmp(&a, &b, sizeof a), 0);
        DevNameManagement::toDbDeviceRecord(nullptr, &a, &b);
        QCOMPARE(a.szName[0], '\0');
    }

    // ---- renames -----------------------------------------------------------------------
    void renameWithSyncGoesThroughTheTitle()
    {
        setSync(true);
        const QString name = QString::fromUtf8("\xe5\xa4\xa7\xe5\x8e\x85 Hall");   // "大厅 Hall"
        auto player = PlayerDevice::create();
        player->m_dev_id = "127.0.0.1:hall";
        Global::instance()->addRecordWndDevice(player, false);
        names()->renameDevice(m_cam, name);
        // nothing is stored before the camera confirmed the title
        QVERIFY(m_window->modified.isEmpty());
        QCOMPARE(nameOf(m_cam), QString("Hall camera"));
        QVERIFY(waitFor([&] { return !m_window->modified.isEmpty(); }, 4000));
        QCOMPARE(dev(0)->store().title(), name);
        const auto get = sent(0, 501), set = sent(0, 525);
        QCOMPARE(get.size(), 1);
        QCOMPARE(set.size(), 1);
        QVERIFY(get[0].timeMs <= set[0].timeMs);
        QVERIFY2(set[0].body.contains("\nTitle=\"" + gbkBytes(name).toHex() + "\" />"), set[0].body.constData());
        QVERIFY(set[0].body.startsWith("<Overlay\nEnable=\"1\"\nTransparency=\"2\"\nChanID=\"\"\n>\n<TimeOverlay\nPosX=\"1\""));
        QCOMPARE(set[0].channel, -1);
        QCOMPARE(m_window->modified.size(), 1);
        QCOMPARE(m_window->modified[0].name, name.toUtf8());
        QCOMPARE(nameOf(m_cam), name);
        QCOMPARE(QString::fromStdString(player->m_dev_name), name);
        QCOMPARE(dbName("SER500001"), name);
        QVERIFY(waitFor([&] { return names()->operationCount() == 0; }));
        // back again, for the tests after this one
        names()->renameDevice(m_cam, "Hall camera");
        QVERIFY(waitFor([&] { return nameOf(m_cam) == "Hall camera"; }, 4000));
        Global::instance()->removeAllDevices(false);
        Global::instance()->removeAllDevices(true);
    }

    void aSilentCameraChangesNothing()
    {
        setSync(true);
        dev(0)->store().setAnswerFault(501, ConfigStore::Fault::Silent, true);
        const int commits = int(cms_db_commitCount());
        names()->renameDevice(m_cam, "Never");
        QCOMPARE(names()->operationCount(), 1);
        settle(4500);
        QCOMPARE(names()->operationCount(), 1);   // the time-out is 5 s
        QVERIFY(waitFor([&] { return names()->operationCount() == 0; }, 2000));
        QVERIFY(m_window->modified.isEmpty());
        QCOMPARE(nameOf(m_cam), QString("Hall camera"));
        QCOMPARE(int(cms_db_commitCount()), commits);
        QVERIFY(sent(0, 525).isEmpty());
        QCOMPARE(dbName("SER500001"), QString("Hall camera"));
    }

    void storedAtOnce_data()
    {
        QTest::addColumn<bool>("sync");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("share");
        QTest::addColumn<bool>("stored");
        QTest::newRow("sync off") << false << int(DEV_KIND_LAN_IPC) << QByteArray("now-lan") << QByteArray() << true;
        QTest::newRow("LAN recorder") << true << int(DEV_KIND_LAN_NVR) << QByteArray("now-nvr") << QByteArray() << true;
        QTest::newRow("shared without 003") << true << int(DEV_KIND_CLOUD_IPC) << QByteArray("500001") << QByteArray("001,002") << true;
        // the cloud account does not know the device: nothing changes anywhere
        QTest::newRow("cloud refuses") << false << int(DEV_KIND_CLOUD_IPC) << QByteArray("999999") << QByteArray() << false;
    }
    void storedAtOnce()
    {
        QFETCH(bool, sync);
        QFETCH(int, kind);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, share);
        QFETCH(bool, stored);
        setSync(sync);
        const bool cloud = kind == DEV_KIND_CLOUD_IPC;
        DKV_DEV_INFO *d = makeRecord(uint32_t(kind), key, cloud ? key : "ID-" + key, 0, m_camera, "Before");
        copyText(d->sharePermission, share);
        d->isBinder = 0;
        addRecord(d);
        if (!cloud)
            storeRow(d);
        const int commits = int(cms_db_commitCount());
        names()->renameDevice(d, "After");
        QCOMPARE(names()->operationCount(), 0);   // done and dropped
        QCOMPARE(m_window->modified.size(), stored ? 1 : 0);
        QCOMPARE(nameOf(d), stored ? QString("After") : QString("Before"));
        if (cloud) {
            QCOMPARE(int(cms_db_commitCount()), commits);
            if (stored)
                QCOMPARE(m_cloud.deviceName(QString::fromLatin1(key)), QString("After"));
        } else {
            QCOMPARE(int(cms_db_commitCount()), commits + 1);
            QCOMPARE(dbName(d->szDevId), QString("After"));
        }
        settle();
        QVERIFY(sent(0, 501).isEmpty() && sent(1, 2550).isEmpty());
        // the current name again: no database call, no event
        m_window->modified.clear();
        const int again = int(cms_db_commitCount());
        names()->renameDevice(d, nameOf(d));
        QCOMPARE(int(cms_db_commitCount()), again);
        QVERIFY(m_window->modified.isEmpty());
        QCOMPARE(reg()->delDevInfo(QString::fromUtf8(key)), 0);
        delete d;
    }

    void cloudCameraThroughTheFakeCloud()
    {
        setSync(true);
        DKV_DEV_INFO *d = makeRecord(DEV_KIND_CLOUD_IPC, "500001", "500001", 0, 0, "Hall camera");
        d->isBinder = 1;
        addRecord(d);
        dev(0)->store().setTitle("Hall camera");
        names()->renameDevice(d, "Lobby");
        QVERIFY(waitFor([&] { return !m_window->modified.isEmpty(); }, 4500));
        QCOMPARE(m_window->modified[0].key, QByteArray("500001"));
        QCOMPARE(nameOf(d), QString("Lobby"));
        QCOMPARE(dev(0)->store().title(), QString("Lobby"));
        QCOMPARE(m_cloud.deviceName("500001"), QString("Lobby"));
        QVERIFY(waitFor([&] { return names()->operationCount() == 0; }));

        // a title set at the camera is adopted by the cloud device's next sync; the
        // account keeps its name
        dev(0)->store().setTitle("Porch");
        d->iOnlineState = 1;
        m_window->modified.clear();
        names()->syncAllDevNamesToOsd();
        QVERIFY(waitFor([&] { return nameOf(d) == "Porch"; }, 4500));
        QCOMPARE(m_cloud.deviceName("500001"), QString("Lobby"));
        d->iOnlineState = 0;
        QVERIFY(waitFor([&] { return names()->operationCount() == 0; }));
        dev(0)->store().setTitle("Hall camera");
        QCOMPARE(reg()->delDevInfo("500001"), 0);
        delete d;
    }

    // ---- the periodic check and the switch ------------------------------------------
    void checkAdoptsTitlesAndFillsEmptyOnes()
    {
        setSync(true);
        m_cam->iOnlineState = 1;
        m_cam2->iOnlineState = 1;
        dev(0)->store().setTitle("Porch");
        dev(2)->store().setTitle("");
        names()->slotCheckAllDevNameSynDevOSDTimeout();
        QVERIFY(names()->isCheckTimerActive());
        QVERIFY(waitFor([&] { return nameOf(m_cam) == "Porch"; }, 4500));
        QVERIFY(waitFor([&] { return dev(2)->store().title() == "Shed camera"; }, 4500));
        QVERIFY(waitFor([&] { return names()->operationCount() == 0; }, 6000));
        QCOMPARE(nameOf(m_cam2), QString("Shed camera"));
        QCOMPARE(dbName("SER500001"), QString("Hall camera"));   // the typed name stays stored
        m_cam->iOnlineState = 0;
        m_cam2->iOnlineState = 0;

        // switching the sync off restores the stored names
        setSync(false);
        QCOMPARE(nameOf(m_cam), QString("Hall camera"));
        QVERIFY(!names()->isCheckTimerActive());
        dev(0)->store().setTitle("Hall camera");
    }

    void recorderChannelThroughItsOverlay()
    {
        setSync(true);
        DKV_DEV_INFO *ch = makeRecord(DEV_KIND_LAN_NVR, "127.0.0.1:yard-CH-2", "SER500002", 2, m_recorder,
                                      gbkBytes("CH_02"));
        addRecord(ch);
        const QString name = QString::fromUtf8("\xe5\x90\x8e\xe9\x97\xa8");   // "后门"
        names()->renameNvrChannel(ch, name);
        QVERIFY(waitFor([&] { return !m_window->modified.isEmpty(); }, 4500));
        QCOMPARE(dev(1)->store().title(1), name);
        const auto get = sent(1, 2550), set = sent(1, 2555);
        QCOMPARE(get.size(), 1);
        QCOMPARE(get[0].body, QByteArray("<REQUEST_PARAM\r\nChannelId=\"1\"\r\n/>"));
        QCOMPARE(set.size(), 1);
        QVERIFY2(set[0].body.startsWith("\r\n<Overlay\r\nChannelId=\"1\"\r\nEnable=\"1\"\r\nTransparency=\"0\"\r\n>"
                                        "\r\n<TimeOverlay\r\nPosX=\"1\"\r\nPosY=\"1\"\r\nFormat=\"YYYY-MM-DD hh:mm:ss\"\r\n/>"),
                 set[0].body.constData());
        QVERIFY(set[0].body.endsWith("OsdTitle=\"" + gbkBytes(name).toHex() + "\"\r\n/>\r\n</Overlay>"));
        QCOMPARE(fieldBytes(ch->szDevName), gbkBytes(name));
        names()->clearNameCache();
        char buf[64] = {};
        names()->getLocalName(ch, buf, sizeof buf);
        QCOMPARE(QByteArray(buf), gbkBytes(name));
        QVERIFY(waitFor([&] { return names()->operationCount() == 0; }));

        // channel index 255 is asked for as "0xff"; 254 in decimal
        for (int channel : {256, 255}) {
            DKV_DEV_INFO far;
            resetDevInfo(&far);
            far.eDevKind = DEV_KIND_LAN_NVR;
            far.iChannel = uint32_t(channel);
            far.lLoginHandle = m_recorder;
            DevNameManager op("probe", true);
            QCOMPARE(op.requestOsdConfig(&far), 0);
        }
        QVERIFY(waitFor([&] { return sent(1, 2550).size() == 3; }));
        QCOMPARE(sent(1, 2550)[1].body, QByteArray("<REQUEST_PARAM\r\nChannelId=\"0xff\"\r\n/>"));
        QCOMPARE(sent(1, 2550)[2].body, QByteArray("<REQUEST_PARAM\r\nChannelId=\"254\"\r\n/>"));
        QCOMPARE(reg()->delDevInfo("127.0.0.1:yard-CH-2"), 0);
        delete ch;
    }

    // ---- answers that are ignored ----------------------------------------------------
    void ignoredAnswersEndByTheTimeout()
    {
        setSync(true);
        ModuleSignalCtrl *hub = ModuleSignalCtrl::instance();
        DKV_DEV_INFO *cloudCam = makeRecord(DEV_KIND_CLOUD_IPC, "700001", "700001", 0, 0, "Cloud cam");
        addRecord(cloudCam);
        // a device whose id contains the page's key
        DKV_DEV_INFO *longer = makeRecord(DEV_KIND_CLOUD_IPC, "1700001", "1700001", 0, 0, "Longer id");
        addRecord(longer);
        dev(0)->store().setAnswerFault(501, ConfigStore::Fault::Silent, true);   // only the forged answers arrive

        // a LAN status byte of 0xFF
        names()->renameDevice(m_cam, "Status");
        DevNameManager *status = names()->operations().value(0);
        QVERIFY(status);
        const QByteArray video = "<Video><Overlay Enable=\"1\" Transparency=\"0\"><TitleOverlay PosX=\"1\" PosY=\"1\" Title=\"\" /></Overlay></Video>";
        emit hub->signalDeviceAUXResponse(int(m_camera), int(0xFF000000u | 501u), video);
        // another device's answer
        emit hub->signalDeviceAUXResponse(int(m_camera2), 501, video);
        QVERIFY(sent(0, 525).isEmpty() && sent(2, 525).isEmpty());
        QVERIFY(!status->isSetSent());

        // page operations: a set answer when nothing was set, an id that only contains
        // the key, another channel's set answer
        QMap<int, QString> t;
        t.insert(-1, "Page title");
        names()->renameChannels(700001, t);
        emit hub->signalDeviceAUXResponse(-1, 525, "<DevId>1700001</DevId><RESPONSE_PARAM />");
        emit hub->signalDeviceAUXResponse(-1, 525, "<DevId>7000012</DevId><RESPONSE_PARAM />");
        emit hub->signalDeviceAUXResponse(-1, 525, "<DevId>700001-CH-3</DevId><RESPONSE_PARAM />");
        emit hub->signalDeviceAUXResponse(-1, 525, "<RESPONSE_PARAM />");
        emit hub->signalDeviceAUXResponse(int(m_camera), 525, QByteArray());   // set answer, nothing set

        // two pending titles: the overlay answer writes nothing
        DevNameManager two("two", true);
        QCOMPARE(two.start(m_cam), 0);
        QMap<int, QString> pair;
        pair.insert(0, "One");
        pair.insert(1, "Two");
        QVERIFY(two.setPendingTitles(int(m_camera), pair));
        two.slotDeviceAUXResponse(int(m_camera), 501, video);
        QCoreApplication::processEvents();
        QCOMPARE(names()->operationCount(), 2);
        QVERIFY(waitFor([&] { return names()->operationCount() == 0; }, 6000));
        settle();
        QVERIFY(m_window->modified.isEmpty());
        QVERIFY(sent(0, 525).isEmpty());
        QCOMPARE(nameOf(m_cam), QString("Hall camera"));
        QCOMPARE(nameOf(cloudCam), QString("Cloud cam"));
        QCOMPARE(nameOf(longer), QString("Longer id"));

        // the exact id does bind, and its set answer names the record (not the database)
        names()->renameChannels(700001, t);
        emit hub->signalDeviceAUXResponse(-1, 525, "<DevId>700001</DevId><RESPONSE_PARAM />");
        QVERIFY(waitFor([&] { return nameOf(cloudCam) == "Page title"; }));
        QCOMPARE(names()->operationCount(), 0);
        QCOMPARE(reg()->delDevInfo("700001"), 0);
        QCOMPARE(reg()->delDevInfo("1700001"), 0);
        delete cloudCam;
        delete longer;
    }

    // a configuration page's LAN titles become the names of the recorder's channels
    void pageTitlesOfARecorderNameItsChannels()
    {
        setSync(true);
        DKV_DEV_INFO *c1 = makeRecord(DEV_KIND_LAN_NVR, "127.0.0.1:yard-CH-1", "SER500002", 1, m_recorder, "CH_01");
        DKV_DEV_INFO *c3 = makeRecord(DEV_KIND_LAN_NVR, "127.0.0.1:yard-CH-3", "SER500002", 3, m_recorder, "CH_03");
        addRecord(c1);
        addRecord(c3);
        QMap<int, QString> t;
        t.insert(0, "Entrance");
        t.insert(2, "A very long title of twenty");
        names()->renameChannels(int(m_recorder), t);
        emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(int(m_recorder), 2555, QByteArray());
        QCOMPARE(nameOf(c1), QString("Entrance"));
        QCOMPARE(nameOf(c3), QString("A very long titl"));
        QCOMPARE(m_window->modified.size(), 2);
        QCOMPARE(names()->operationCount(), 0);
        // with the sync off the page's titles are not taken
        setSync(false);
        names()->renameChannels(int(m_recorder), t);
        QCOMPARE(names()->operationCount(), 0);
        for (auto *d : {c1, c3}) {
            QCOMPARE(reg()->delDevInfo(QString::fromUtf8(d->szDevKey)), 0);
            delete d;
        }
    }

    // ---- the lens queue -----------------------------------------------------------------
    void lensesOfOneCameraOneAfterTheOther()
    {
        setSync(true);
        dev(0)->store().setAnswerFault(501, ConfigStore::Fault::Silent, true);
        dev(2)->store().setAnswerFault(501, ConfigStore::Fault::Silent, true);
        QList<DKV_DEV_INFO *> lenses;
        for (int i = 1; i <= 2; ++i) {
            DKV_DEV_INFO *l = makeRecord(DEV_KIND_LAN_IPC, "127.0.0.1:two", "TWOLENS", i, m_camera, "Lens");
            copyText(l->szDevKey, QByteArray("127.0.0.1:two-CH-") + QByteArray::number(i));
            l->feature = DEV_FEATURE_TWO_LENSES;
            l->iChannelCount = 2;
            l->iOnlineState = 1;
            lenses << l;
        }
        // the registry keys of a LAN camera's lenses: the camera key and the channel
        DKV_DEV_INFO *camera = makeRecord(DEV_KIND_LAN_IPC, "127.0.0.1:two", "TWOLENS", 0, m_camera, "Two");
        camera->feature = DEV_FEATURE_TWO_LENSES;
        camera->iChannelCount = 2;
        camera->iOnlineState = 1;
        addRecord(camera);
        for (DKV_DEV_INFO *l : lenses)
            addRecord(l);
        for (DKV_DEV_INFO *l : lenses)
            copyText(l->szDevKey, "127.0.0.1:two");   // a LAN lens carries its camera's id
        DKV_DEV_INFO *other = makeRecord(DEV_KIND_LAN_IPC, "127.0.0.1:other-CH-1", "OTHER", 1, m_camera2, "Other");
        other->feature = DEV_FEATURE_TWO_LENSES;
        other->iOnlineState = 1;
        addRecord(other);
        copyText(other->szDevKey, "127.0.0.1:other");

        names()->syncDevNameToOsd("127.0.0.1:two");
        names()->syncDevNameToOsd("127.0.0.1:other-CH-1");
        QCOMPARE(names()->queuedChannels(),
                 (QStringList{"127.0.0.1:other-CH-1", "127.0.0.1:two-CH-1", "127.0.0.1:two-CH-2"}));
        QCOMPARE(names()->operationCount(), 2);   // lens 1 of each camera, side by side
        QVERIFY(waitFor([&] { return sent(0, 501).size() == 1 && sent(2, 501).size() == 1; }));
        QCOMPARE(sent(0, 501)[0].channel, 0);
        // lens 1 adopts its title and finishes; lens 2 starts
        const QByteArray lens1 = "<Video ChannelId=\"0\"><Overlay Enable=\"1\" Transparency=\"0\"><TitleOverlay Title=\"" +
                                 QByteArray("Left").toHex() + "\" /></Overlay></Video>";
        emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(int(m_camera), 501, lens1);
        QCOMPARE(fieldBytes(lenses[0]->szDevName), QByteArray("Left"));
        QCOMPARE(fieldBytes(lenses[1]->szDevName), QByteArray("Lens"));   // lens 2's ChannelId is 1
        QCOMPARE(names()->queuedChannels(), (QStringList{"127.0.0.1:other-CH-1", "127.0.0.1:two-CH-2"}));
        QVERIFY(waitFor([&] { return sent(0, 501).size() == 2; }));
        QCOMPARE(sent(0, 501)[1].channel, 1);
        QCOMPARE(names()->operationCount(), 2);

        // switching the sync off drops the waiting operations; late answers change nothing
        setSync(false);
        QCOMPARE(names()->operationCount(), 0);
        QVERIFY(names()->queuedChannels().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window->modified.clear();
        const QByteArray lens2 = "<Video ChannelId=\"1\"><Overlay Enable=\"1\" Transparency=\"0\"><TitleOverlay Title=\"" +
                                 QByteArray("Right").toHex() + "\" /></Overlay></Video>";
        emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(int(m_camera), 501, lens2);
        QVERIFY(m_window->modified.isEmpty());
        QCOMPARE(fieldBytes(lenses[1]->szDevName), QByteArray("CH_02"));   // restored: no stored name

        // a removed device's operation goes with it
        camera->iOnlineState = 0;
        other->iOnlineState = 0;
        lenses[0]->iOnlineState = 0;
        setSync(true);   // its check starts lens 2, the one still online
        names()->syncDevNameToOsd("127.0.0.1:two");
        QCOMPARE(names()->operationCount(), 1);
        names()->cancelDeviceSync(lenses[1]);
        QCOMPARE(names()->operationCount(), 0);
        QVERIFY(names()->queuedChannels().isEmpty());

        QCOMPARE(reg()->delDevInfo("127.0.0.1:two"), 0);
        for (const char *k : {"127.0.0.1:two-CH-1", "127.0.0.1:two-CH-2", "127.0.0.1:other-CH-1"})
            QCOMPARE(reg()->delDevInfo(k), 0);
        for (DKV_DEV_INFO *d : QList<DKV_DEV_INFO *>{camera, lenses[0], lenses[1], other})
            delete d;
    }
};

QTEST_MAIN(TestDevNameManagement)
#include "tst_dev_name_management.moc"
