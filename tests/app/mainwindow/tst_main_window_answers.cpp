// The main window's device answers, push messages and status events: LAN devices log in
// to devsim on loopback (the commands they receive are read from devsim's log), cloud
// answers are posted records through the window's own event path.

#include "app_globals.h"
#include "batch_operation_dlg.h"
#include "c_device_management.h"
#include "config_store.h"
#include "device_manage_widget.h"
#include "dev_name_management.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "player_device.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_window.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mainview_ptz_widget.h"
#include "module_signal_ctrl.h"
#include "qnvr_web_message_box.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"
#include "virtual_device.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using vantora::test::waitFor;

namespace {

class AnswerWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

char *heapText(const QByteArray &text)
{
    if (text.isNull())
        return nullptr;
    char *p = new char[size_t(text.size()) + 1];
    std::memcpy(p, text.constData(), size_t(text.size()) + 1);
    return p;
}

TDevResponseInfo *lanRecord(int64_t handle, int code, const QByteArray &text = QByteArray())
{
    auto *info = new TDevResponseInfo;
    info->loginHandle = handle;
    info->code = code;
    info->data = heapText(text);
    return info;
}

TCloudResponseInfo *cloudRecord(int code, const QByteArray &text)
{
    auto *info = new TCloudResponseInfo;
    info->type = code;
    info->data = heapText(text);
    return info;
}

// The texts of the message boxes that come up while `action` runs; each is closed.
QStringList boxesDuring(const std::function<void()> &action)
{
    QStringList texts;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    timer.start(20);
    action();
    return texts;
}

QList<int> loggedCodes(VirtualDevice *device)
{
    QList<int> codes;
    for (const auto &c : device->store().commandLog())
        codes << c.code;
    return codes;
}

// A login whose outcome the SDK hands over before DVK_Loc_LoginEx returns, as a loaded
// machine may: the SDK's own log line at the end of the call waits for the status callback.
std::atomic<bool> g_loggedInReported{false};

long reportLoggedIn(int64_t handle, int event, const char *data, void *user)
{
    const long rc = funClientStatusEventCallBack(handle, event, data, user);
    if (event == DVK_EVENT_LOGGED_IN)
        g_loggedInReported = true;
    return rc;
}

long holdTheLoginCall(int, const char *text)
{
    if (text && std::strstr(text, "login ") && std::strstr(text, " started"))
        for (int i = 0; i < 500 && !g_loggedInReported; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}

} // namespace

class TestMainWindowAnswers : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    std::unique_ptr<AnswerWindow> m_window;
    DKV_DEV_INFO *m_cam = nullptr;
    DKV_DEV_INFO *m_nvr = nullptr;

    DevInfoManager *registry() const { return g_clientFunction->getDevInfoManager(); }

    DKV_DEV_INFO *record(const QByteArray &key, int kind, int64_t handle)
    {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = uint32_t(kind);
        copyText(d->szDevKey, key);
        copyText(d->szDevId, key);
        d->lLoginHandle = handle;
        if (registry()->addDevInfo(QString::fromUtf8(key), d) != 0) {
            delete d;
            DKV_DEV_INFO *old = nullptr;
            registry()->getDevInfo(QString::fromUtf8(key), &old);
            return old;
        }
        return d;
    }
    void postStatus(int64_t handle, int code, const QByteArray &text = QByteArray())
    {
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_DEVICE_STATUS,
                                                                     reinterpret_cast<qint64>(lanRecord(handle, code, text)), 0));
        QCoreApplication::sendPostedEvents(m_window.get());
    }
    DKV_DEV_INFO *addLan(int index, int kind, const char *password)
    {
        auto *a = new DKV_DEV_INFO[1];
        resetDevInfo(&a[0]);
        copyText(a[0].szDevKey, m_sim.address(index).toUtf8());
        copyText(a[0].szDevId, m_sim.address(index).toUtf8());
        copyText(a[0].szDevName, "Answer");
        copyText(a[0].szGroupName, "Answers");
        copyText(a[0].devLoginUser, "admin");
        copyText(a[0].devLoginPassword, password);
        a[0].eDevKind = uint32_t(kind);
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_ADD_DEVICES, reinterpret_cast<qint64>(a), 1));
        QCoreApplication::sendPostedEvents(m_window.get());
        DKV_DEV_INFO *d = nullptr;
        registry()->getDevInfo(m_sim.address(index), &d);
        return d;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam;
        cam.name = "Answer Cam";
        cam.password = "campw";
        cam.serial = "SIMANS01";
        cam.model = "IPC-A1";
        cam.address = "127.0.41.1";
        cam.port = 8091;
        c.devices << cam;
        DeviceConfig nvr;
        nvr.name = "Answer NVR";
        nvr.password = "nvrpw";
        nvr.serial = "SIMANS02";
        nvr.model = "NVR-A4";
        nvr.recorder = true;
        nvr.channels = 4;
        nvr.address = "127.0.41.2";
        nvr.port = 555;
        c.devices << nvr;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        m_window = std::make_unique<AnswerWindow>();
        m_window->createPages();
    }
    void cleanupTestCase()
    {
        for (DKV_DEV_INFO *d : {m_cam, m_nvr})
            if (d && d->lLoginHandle > 0)
                DVK_Loc_Logout(d->lLoginHandle);
        m_window.reset();
        delete g_clientFunction;
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // --- after a LAN login ------------------------------------------------------------
    void identityQueriesAfterLogin()
    {
        g_runMode = 2;   // repair mode asks for the function codes too
        m_sim.device(0)->store().clearCommandLog();
        m_sim.device(1)->store().clearCommandLog();
        m_cam = addLan(0, DEV_KIND_LAN_IPC, "campw");
        m_nvr = addLan(1, DEV_KIND_LAN_NVR, "nvrpw");
        QVERIFY(m_cam && m_nvr);
        QVERIFY(waitFor([&] { return m_cam->iOnlineState == 1 && m_nvr->iOnlineState == 1; }, 8000));
        QVERIFY(waitFor([&] { return m_cam->szVersionInfo[0] && m_nvr->szVersionInfo[0]
                                     && !m_cam->funcCodes.isEmpty(); }, 8000));
        g_runMode = 0;
        const auto order = [](const QList<int> &log, const QList<int> &wanted) {
            QList<int> seen;
            for (int code : log)
                if (wanted.contains(code) && !seen.contains(code))
                    seen << code;
            return seen;
        };
        QCOMPARE(order(loggedCodes(m_sim.device(0)), {1030, 1019, 1012, 1700}), (QList<int>{1030, 1019, 1012, 1700}));
        QCOMPARE(order(loggedCodes(m_sim.device(1)), {3803, 3000, 1012, 1700}), (QList<int>{3803, 3000, 1012, 1700}));
        // devsim's answers: the camera's file-system version and identities, the recorder's model line
        QCOMPARE(QByteArray(m_cam->szVersionInfo), QByteArray("V1.0.0.13 build IPC-A1"));
        QCOMPARE(QByteArray(m_cam->szVersionInfo + 128), QByteArray("IPC-A1-FS"));
        QCOMPARE(QByteArray(m_cam->szVersionInfo + 160), QByteArray("IPC-A1"));
        QCOMPARE(QByteArray(m_nvr->szVersionInfo), QByteArray("NVR-A4 V1.0.0.13"));
        QCOMPARE(QByteArray(m_nvr->szVersionInfo + 160), QByteArray("NVR-A4-1.0.0.13"));
        QCOMPARE(m_cam->funcCodes, QStringList{"0"});
    }

    void capabilityEventsSendTheQueries()
    {
        QVERIFY(m_cam && m_cam->lLoginHandle > 0);
        const auto binary = [&](int code, int kind, uint32_t length) {
            auto *info = lanRecord(m_cam->lLoginHandle, code);
            info->data = new char[168]();
            std::memcpy(info->data + 28, &kind, 4);
            info->dataLength = length;
            QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_DEVICE_STATUS, reinterpret_cast<qint64>(info), 0));
            QCoreApplication::sendPostedEvents(m_window.get());
        };
        struct Case { int code; int kind; uint32_t length; bool sends; };
        const Case cases[] = {{23, 48, 168, true}, {79, 50, 168, true}, {23, 49, 168, false}, {23, 48, 100, false}};
        for (const Case &c : cases) {
            m_sim.device(0)->store().clearCommandLog();
            binary(c.code, c.kind, c.length);
            if (c.sends) {
                QVERIFY(waitFor([&] { return loggedCodes(m_sim.device(0)).contains(1800); }, 5000));
                const QList<int> log = loggedCodes(m_sim.device(0));
                QVERIFY2(log.indexOf(1020) >= 0 && log.indexOf(1020) < log.indexOf(1800), qPrintable(QString::number(c.kind)));
            } else {
                QTest::qWait(300);
                QVERIFY2(!loggedCodes(m_sim.device(0)).contains(1020), qPrintable(QString::number(c.kind)));
            }
        }
    }

    // The LAN login asks for the capability list; its PTZ tokens set the record's flags and
    // the PTZ panel, fitted earlier to a pane of this camera, follows them.
    void capabilityAnswerEnablesThePtzPanel()
    {
        QVERIFY(m_cam && m_cam->lLoginHandle > 0);
        MainviewDeviceList *list = m_window->mainView()->deviceList();
        QPushButton *up = list->ptzWidget()->findChild<QPushButton *>("m_btnUp");
        QVERIFY(up);
        m_cam->bPtzOrbitLocate = m_cam->bIotPtzControl = m_cam->bIotPtz232 = 0;
        list->updatePtzPanel(m_cam, true);
        QVERIFY(!up->isEnabled());
        m_sim.device(0)->store().clearCommandLog();
        postStatus(m_cam->lLoginHandle, 4);   // logged in (again)
        QVERIFY(waitFor([&] { return loggedCodes(m_sim.device(0)).contains(1020); }, 5000));
        // devsim's capability text lists both PTZ tokens
        QVERIFY(waitFor([&] { return m_cam->bPtzOrbitLocate == 1 && m_cam->bIotPtzControl == 1; }, 5000));
        QVERIFY(up->isEnabled());
        QCOMPARE(list->ptzDevice(), m_cam);
    }

    // The login's outcome reaches the window before the record VideoManagement::loginDevice
    // posts for the login it starts: the device still ends up online with its version read.
    void loginOutcomeBeforeTheLoginCallReturns()
    {
        QVERIFY(m_cam && m_cam->lLoginHandle > 0);
        QVERIFY(waitFor([&] { return m_cam->iOnlineState == 1 && m_cam->szVersionInfo[0]; }, 8000));
        VideoManagement *video = g_clientFunction->getVideoManagement();
        video->logoutDevice2(m_cam);
        // as a record restored at start: offline, nothing read from the device yet
        m_cam->iOnlineState = 0;
        std::memset(m_cam->szVersionInfo, 0, sizeof m_cam->szVersionInfo);
        g_loggedInReported = false;
        void *receiver = g_clientFunction->receiver();
        auto restore = qScopeGuard([&] {
            DVK_SetStatusEventCallBack(funClientStatusEventCallBack, receiver);
            DVK_SetLogCallBack(funClientLogCallBack, LocalConfig::instance()->getLogLevel());
        });
        DVK_SetStatusEventCallBack(reportLoggedIn, receiver);
        DVK_SetLogCallBack(holdTheLoginCall, 2);
        video->loginDevice(m_cam);
        QVERIFY(m_cam->lLoginHandle > 0);
        QVERIFY(g_loggedInReported);   // the outcome came first
        QVERIFY2(waitFor([&] { return m_cam->iOnlineState == 1 && m_cam->szVersionInfo[0]; }, 8000),
                 qPrintable(QString("state %1 version '%2'").arg(m_cam->iOnlineState).arg(m_cam->szVersionInfo)));
    }

    // --- status events ----------------------------------------------------------------
    void statusEvents()
    {
        DKV_DEV_INFO *d = record("10.41.0.1", DEV_KIND_LAN_NVR, 41001);
        copyText(d->szVersionInfo, "V1");
        copyText(d->szVersionInfo + 160, 128, "ID");
        d->iOnlineState = 2;
        postStatus(41001, 3);
        QCOMPARE(d->iOnlineState, 2u);
        QCOMPARE(d->szVersionInfo[0], '\0');
        QCOMPARE(d->szVersionInfo[160], '\0');
        d->iOnlineState = 1;
        postStatus(41001, 5);
        QCOMPARE(d->iOnlineState, 0u);
        postStatus(41001, 31);
        QCOMPARE(d->iOnlineState, 2u);
        postStatus(41001, 50, "4");
        QCOMPARE(d->iOnlineState, 1u);
        QCOMPARE(d->iChannelCount, 4);
        d->iChannelCount = 0;
        postStatus(41001, 50, "257");   // refused: no such recorder
        QCOMPARE(d->iChannelCount, 0);
        postStatus(41001, 51, "1010");
        QCOMPARE(QByteArray(d->strChannelStates.c_str()), QByteArray("1010"));

        DKV_DEV_INFO *cloud = record("CLOUD41", DEV_KIND_CLOUD_IPC, 41002);
        TDevResponseInfo info;
        info.loginHandle = 41002;
        info.code = 4;
        QCOMPARE(m_window->onDeviceStatusEvent(&info), 253);
        QCOMPARE(cloud->iOnlineState, 0u);
        info.loginHandle = 49999;
        QCOMPARE(m_window->onDeviceStatusEvent(&info), 254);
        QCOMPARE(m_window->onDeviceStatusEvent(nullptr), 255);
    }

    // --- version and capability answers -----------------------------------------------
    void versionAnswers()
    {
        DKV_DEV_INFO *nvr = record("10.41.0.2", DEV_KIND_LAN_NVR, 41003);
        m_window->parseVersionInfo("<SystemInfo ProductModel=\"N1\" SoftwareVersion=\"V1.2Build3\" />", 41003);
        QCOMPARE(QByteArray(nvr->szVersionInfo), QByteArray("N1 V1.2Build3"));
        QCOMPARE(QByteArray(nvr->szVersionInfo + 160), QByteArray("N1-1.23"));
        DKV_DEV_INFO *cam = record("10.41.0.3", DEV_KIND_LAN_IPC, 41004);
        copyText(cam->szVersionInfo + 160, 128, "OLD");
        // one of the two versions alone stores an empty version; an empty identity keeps the old one
        m_window->parseVersionInfo("<RESPONSE_PARAM FileSystemVersion=\"F2\" FileSystemIdentify=\"FS\" />", 41004);
        QCOMPARE(QByteArray(cam->szVersionInfo), QByteArray());
        QCOMPARE(QByteArray(cam->szVersionInfo + 160), QByteArray("OLD"));
        m_window->parseVersionInfo("<RESPONSE_PARAM KernelVersion=\"K\" FileSystemVersion=\"F2\" FileSystemIdentify=\"FS\" "
                                   "DeviceIdentify=\"DI\" />", 41004);
        QCOMPARE(QByteArray(cam->szVersionInfo), QByteArray("F2"));
        QCOMPARE(QByteArray(cam->szVersionInfo + 128), QByteArray("FS"));
        QCOMPARE(QByteArray(cam->szVersionInfo + 160), QByteArray("DI"));
        // the wrong root stores nothing
        m_window->parseVersionInfo("<SystemInfo ProductModel=\"X\" />", 41004);
        QCOMPARE(QByteArray(cam->szVersionInfo), QByteArray("F2"));
        // a cloud answer finds its device by DevId
        DKV_DEV_INFO *cloud = record("CLOUD41V", DEV_KIND_CLOUD_NVR, 0);
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(1012, "<DevId>CLOUD41V</DevId><RESPONSE_PARAM KernelVersion=\"K\" "
                                                                   "FileSystemVersion=\"C3\" />")), 0);
        QCOMPARE(QByteArray(cloud->szVersionInfo), QByteArray("C3"));
    }

    void capabilityTokens()
    {
        DKV_DEV_INFO *nvr = record("10.41.0.4", DEV_KIND_LAN_NVR, 41005);
        DKV_DEV_INFO *cam = record("10.41.0.5", DEV_KIND_LAN_IPC, 41006);
        cam->feature |= DEV_FEATURE_TWO_LENSES;
        cam->iChannelCount = 2;
        DKV_DEV_INFO *lens = record("10.41.0.5-CH-1", DEV_KIND_LAN_IPC, 41006);
        lens->iChannel = 1;
        lens->feature |= DEV_FEATURE_TWO_LENSES;

        nvr->bGb28181Nvr = nvr->bGb28181AlarmInput = 1;
        nvr->bAudioSupport = 1;   // a camera token: the recorder's flag stays
        QCOMPARE(m_window->parseSystemConfigString(41005, "GB28181_ALARM_INPUT,Multiple_IP,iot_ptz_control"), 0);
        QCOMPARE(int(nvr->bGb28181Nvr), 0);
        QCOMPARE(int(nvr->bGb28181AlarmInput), 0);
        QCOMPARE(int(nvr->bMultipleIp), 1);
        QCOMPARE(int(nvr->bIotPtzControl), 1);
        QCOMPARE(int(nvr->bAudioSupport), 1);
        QCOMPARE(m_window->parseSystemConfigString(41005, "GB28181_NVR,GB28181_ALARM_INPUT,SupportRtspAdd"), 0);
        QCOMPARE(int(nvr->bGb28181Nvr), 1);
        QCOMPARE(int(nvr->bGb28181AlarmInput), 1);
        QCOMPARE(int(nvr->bRtspAdd), 1);

        cam->bMultipleIp = 1;   // a recorder token: the camera's flag stays
        QCOMPARE(m_window->parseSystemConfigString(41006, "audio_support,iot_drive_away,Ptz_Orbit_Locus_Locate,GB28181_NVR"), 0);
        QCOMPARE(int(cam->bAudioSupport), 1);
        QCOMPARE(int(cam->bGb28181Nvr), 0);
        QCOMPARE(int(cam->bMultipleIp), 1);
        QCOMPARE(int(lens->bAudioSupport), 1);
        QCOMPARE(int(lens->bIotDriveAway), 1);
        QCOMPARE(int(lens->bPtzOrbitLocate), 1);
        QCOMPARE(m_window->parseCapabilityV2(41006, "a,distributor_simple_restore"), 0);
        QCOMPARE(int(lens->bDistributorRestore), 1);
        QCOMPARE(m_window->parseSystemConfigString(49998, "x"), -2);

        // the LAN 1020 answer reaches the same parser through the window's answer path
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(41006, 1020, "<RESPONSE_PARAM SystemConfigString=\"stream_on_zel\" />")), 0);
        QCOMPARE(int(cam->bStreamOnZel), 1);
        QCOMPARE(int(cam->bAudioSupport), 0);
        QCOMPARE(int(lens->bStreamOnZel), 1);
    }

    void cloudCapabilities()
    {
        DKV_DEV_INFO *cam = record("CLOUD41C", DEV_KIND_CLOUD_IPC, 0);
        cam->feature |= DEV_FEATURE_TWO_LENSES;
        cam->iChannelCount = 2;
        DKV_DEV_INFO *lens = record("CLOUD41C-CH-2", DEV_KIND_CLOUD_IPC, 0);
        lens->iChannel = 2;
        const QByteArray answer = "<DevId>CLOUD41C</DevId><RESPONSE_PARAM SystemConfigString=\"iot_ptz_control,"
                                  "Ptz_Orbit_Locus_Locate,audio_support\" />";
        // without its playback object nothing is taken
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(1020, answer)), 0);
        QCOMPARE(int(cam->bIotPtzControl), 0);
        auto player = PlayerDevice::create();
        player->m_dev_id = "CLOUD41C";
        Global::instance()->addRecordWndDevice(player, false);
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(1020, answer)), 0);
        QCOMPARE(player->m_capability_text, QString("iot_ptz_control,Ptz_Orbit_Locus_Locate,audio_support"));
        QCOMPARE(int(cam->bIotPtzControl), 1);
        QCOMPARE(int(cam->bPtzOrbitLocate), 1);
        QCOMPARE(int(cam->bAudioSupport), 0);    // a LAN-only token
        QCOMPARE(int(lens->bIotPtzControl), 1);
        QCOMPARE(int(lens->bPtzOrbitLocate), 0); // not copied for cloud lenses
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(1800, "<DevId>CLOUD41C</DevId><RESPONSE_PARAM "
                                                                   "CapabilityV2List=\"x,distributor_simple_restore\" />")), 0);
        QCOMPARE(int(cam->bDistributorRestore), 1);
        QCOMPARE(int(lens->bDistributorRestore), 1);
        // a wrong root after the id changes nothing
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(1020, "<DevId>CLOUD41C</DevId><RESPONSE_PARAM/><X/>")), 0);
        QCOMPARE(int(cam->bIotPtzControl), 1);
        Global::instance()->removeRecordWndDevice(player);
    }

    void cloudNetworkModeAndPushes()
    {
        DKV_DEV_INFO *cloud = record("CLOUD41N", DEV_KIND_CLOUD_IPC, 0);
        QCOMPARE(m_window->onCloudDeviceResponse(
                     cloudRecord(1112, "<DevId>CLOUD41N</DevId><RESPONSE_PARAM NetWorkMode=\"2\" FunctionLimt=\"7\" />")), 0);
        QCOMPARE(cloud->NetWorkMode, 2);
        QCOMPARE(cloud->FunctionLimt, 7u);
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(1112, "<RESPONSE_PARAM NetWorkMode=\"3\" />")), 0);
        QCOMPARE(cloud->NetWorkMode, 2);

        struct Push { int code; uint32_t state; };
        for (const Push &p : {Push{8202, 1}, Push{8207, 0}, Push{8215, 2}, Push{8208, 1}, Push{8209, 0}}) {
            QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(p.code, "CLOUD41N")), 0);
            QVERIFY2(cloud->iOnlineState == p.state, qPrintable(QString::number(p.code)));
        }
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(8195, "[{\"devId\":\"X\"}]")), 0);
        // with the live-view page the list is taken at once (a text id is refused), not kept
        QCOMPARE(m_window->lastCloudDeviceListText(), QString());
        QVERIFY(registry()->getDevInfo("X", &cloud) != 0);
        cloud = nullptr;
        registry()->getDevInfo("CLOUD41N", &cloud);
        // the low-power report: the sleep bit follows superlowpower
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(3902, "<DevId>CLOUD41N</DevId><LOWER_REPORT_PARAM superlowpower=\"1\" />")), 0);
        QVERIFY(cloud->feature & DEV_FEATURE_LOW_POWER_STATE);
        QVERIFY(cloud->lastHeartTime > 0);
        QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(3902, "<DevId>CLOUD41N</DevId><LOWER_REPORT_PARAM superlowpower=\"0\" />")), 0);
        QVERIFY(!(cloud->feature & DEV_FEATURE_LOW_POWER_STATE));
    }

    // An expired cloud login: "Login again" restarts into the login, the other choice ends.
    void cloudLoginInvalid()
    {
        QSignalSpy closing(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp);
        // the window would really end: only the request is checked
        disconnect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp, m_window.get(), nullptr);
        const std::string seeded = R"({"LoginConfig":{"LocalUser":{"AutoLogin":true},)"
                                   R"("CloudUser":{"AutoLogin":true},"ScanCodeUser":{"AutoLogin":true}}})";
        auto autoLogins = [] {
            std::string json;
            cms_db_loadJsonData("SystemConfig", json);
            const QJsonObject login = QJsonDocument::fromJson(QByteArray::fromStdString(json))
                                          .object().value("LoginConfig").toObject();
            QList<bool> flags;
            for (const char *m : {"LocalUser", "CloudUser", "ScanCodeUser"})
                flags << login.value(m).toObject().value("AutoLogin").toBool();
            return flags;
        };
        for (const bool again : {true, false}) {
            QCOMPARE(cms_db_saveJsonData("SystemConfig", seeded), 0L);
            QString text;
            QTimer timer;
            connect(&timer, &QTimer::timeout, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || box->objectName() != "loginInvalidBox")
                    return;
                text = box->text();
                for (QAbstractButton *b : box->buttons())
                    if ((b->text() == "Login again") == again) {
                        b->click();
                        return;
                    }
                box->reject();
            });
            timer.start(20);
            QCOMPARE(m_window->onCloudDeviceResponse(cloudRecord(8240, "CLOUD41X")), 0);
            QCOMPARE(text, QString("Login status is invalid, please login again and use"));
            QCOMPARE(closing.size(), 1);
            QCOMPARE(closing.takeFirst().at(0).toBool(), again);
            // "Login again" is the user switch: no automatic login brings the old one back
            QCOMPARE(autoLogins(), again ? QList<bool>({false, false, false}) : QList<bool>({true, true, true}));
        }
    }

    // --- LAN rows ---------------------------------------------------------------------
    void lanHints_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("shown");
        const QByteArray none;
        QTest::newRow("207 sensor 5 uptime 0") << 1 << 207 << QByteArray("<RESPONSE_PARAM TSENSOR_TIME=\"5\" MAX_UPTIME=\"0\" />")
                                               << QStringList{"Aging time reset succeed"};
        QTest::newRow("207 sensor 5") << 1 << 207 << QByteArray("<RESPONSE_PARAM TSENSOR_TIME=\"5\" />")
                                      << QStringList{"Aging time reset failed"};
        QTest::newRow("207 neither") << 1 << 207 << QByteArray("<RESPONSE_PARAM />") << QStringList{"Get aging time failed"};
        QTest::newRow("207 malformed") << 1 << 207 << QByteArray("<RESPONSE_PARAM") << QStringList{"Get aging time failed"};
        QTest::newRow("1205 recorder ok") << 1 << 1205 << none << QStringList{"Aging time reset succeed"};
        QTest::newRow("1205 recorder failed") << 1 << int(0x05000000 | 1205) << none << QStringList{"Aging time reset failed"};
        QTest::newRow("1205 camera") << 0 << 1205 << none << QStringList{};
        QTest::newRow("1549 ok") << 0 << 1549 << none << QStringList{"Clear function code succeed"};
        QTest::newRow("1549 failed") << 0 << int(0xFF000000u | 1549) << none << QStringList{"Clear function code failed"};
        QTest::newRow("1549 other") << 0 << int(0x02000000 | 1549) << none << QStringList{"The clear function is not supported"};
    }
    void lanHints()
    {
        QFETCH(int, kind);
        QFETCH(int, word);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, shown);
        DKV_DEV_INFO *d = record(kind == 1 ? "10.41.1.1" : "10.41.1.2", kind, kind == 1 ? 41101 : 41102);
        int result = -9;
        const QStringList boxes = boxesDuring([&] { result = m_window->onLanDeviceResponse(lanRecord(d->lLoginHandle, word, text)); });
        QCOMPARE(result, 0);
        QCOMPARE(boxes, shown);
    }

    void factoryResetRebootsWhatever()
    {
        QVERIFY(m_cam && m_cam->lLoginHandle > 0);
        m_sim.device(0)->store().clearCommandLog();
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(m_cam->lLoginHandle, int(0xFF000000u | 1206))), 0);
        QNvrWebMessageBox *hint = m_window->mainView()->deviceList()->hintBox();
        QVERIFY(hint);
        QCOMPARE(hint->text(), QString("Factory reset failed(Failed to get the serial number)"));
        hint->close();
        QVERIFY(waitFor([&] { return loggedCodes(m_sim.device(0)).contains(1007); }, 5000));
    }

    void serialAndFunctionCodes()
    {
        // A serial number answer re-keys a device of the added-device table whose id differs.
        // The two devices were added by address and, not yet listed or stored, kept it at
        // login; now stored and listed as the adding dialogs leave them.
        QVERIFY(m_cam && m_nvr);
        for (DKV_DEV_INFO *dev : {m_cam, m_nvr}) {
            TDbDevInfo row, spare;
            DevNameManagement::toDbDeviceRecord(dev, &row, &spare);
            QCOMPARE(cms_db_saveDevices(localUserName.toUtf8().constData(), &row, 1, 0), 0);
        }
        m_window->deviceManagementPage()->reloadAddedDevices();
        QCOMPARE(QByteArray(m_cam->szDevId), QByteArray("127.0.41.1"));
        QCOMPARE(QByteArray(m_nvr->szDevId), QByteArray("127.0.41.2"));
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(m_cam->lLoginHandle, 1019, "<RESPONSE_PARAM SerialNumber=\"SIMANS01\" />")), 0);
        QCOMPARE(QByteArray(m_cam->szDevId), QByteArray("SIMANS01"));
        // devsim's recorder answer, which also names the model and cloud ID, is still a serial number answer
        const QByteArray info = m_sim.device(1)->store().document(3000);
        QVERIFY(info.startsWith("<SystemInfo ") && info.contains(" ProductModel=\"NVR-A4\"") && info.contains(" CloudID="));
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(m_nvr->lLoginHandle, 3000, info)), 0);
        QCOMPARE(QByteArray(m_nvr->szDevId), QByteArray("SIMANS02"));

        DKV_DEV_INFO *d = record("10.41.2.1", DEV_KIND_LAN_IPC, 41201);
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(41201, 1019, "<SystemInfo SerialNumber=\"SN42\" />")), -1);
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(41201, 3000, "<RESPONSE_PARAM SerialNumber=\"SN42\" />")), -1);
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(41201, 1700, "<RESPONSE_PARAM FuncCode=\"3,7\" />")), 0);
        QCOMPARE(d->funcCodes, (QStringList{"3", "7"}));
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(41201, 1700, "<RESPONSE_PARAM FuncCode=\"\" />")), 0);
        QCOMPARE(d->funcCodes, (QStringList{"3", "7"}));
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(41201, 1700, "not xml")), -1);
    }

    void unknownCodesReachTheHub()
    {
        QSignalSpy spy(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceAUXResponse);
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(41777, int(0x01000000 | 4242), "<A/>")), 0);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toInt(), 41777);
        QCOMPARE(spy[0][1].toInt(), int(0x01000000 | 4242));
        QCOMPARE(spy[0][2].toByteArray(), QByteArray("<A/>"));
        // a handled code does not
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(41777, 1700, "<RESPONSE_PARAM />")), 0);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(m_window->onLanDeviceResponse(nullptr), -1);
    }

    void channelListAgainAfterAWait()
    {
        QVERIFY(m_nvr && m_nvr->lLoginHandle > 0);
        for (int code : {3805, 3811}) {
            m_sim.device(1)->store().clearCommandLog();
            QElapsedTimer t;
            t.start();
            QCOMPARE(m_window->onLanDeviceResponse(lanRecord(m_nvr->lLoginHandle, code)), 0);
            QVERIFY(t.elapsed() >= (code == 3805 ? 100 : 200));
            QVERIFY(waitFor([&] { return loggedCodes(m_sim.device(1)).contains(3803); }, 5000));
        }
    }

    void maintenanceResultsReachTheBatchDialog()
    {
        QVERIFY(m_nvr && m_nvr->lLoginHandle > 0);
        BatchOperationDlg *batch = m_window->deviceManagementPage()->page()->batchOperationDlg;
        QVERIFY(batch);
        const auto answered = [&](int code, int word, const char *body = "") {
            const int sent = DVK_Loc_SendCommand(m_nvr->lLoginHandle, code, 0, body, -1);
            const bool ok = sent >= 0
                   && waitFor([&] { return batch->lastAnswers().value(m_nvr->lLoginHandle) == word; }, 5000);
            if (!ok)
                qWarning("answer word %x", unsigned(batch->lastAnswers().value(m_nvr->lLoginHandle)));
            return ok;
        };
        // the reboots (1007, 3010) come last: the recorder goes away after answering
        for (int code : {1096, 1801, 3022})
            QVERIFY2(answered(code, code), qPrintable(QString::number(code)));
        // the status byte comes with the answer: a clock set without its time is refused
        QVERIFY(answered(1005, int(0xFF000000u | 1005)));
        QVERIFY(answered(1005, 1005, "<REQUEST_PARAM Time=\"20261217 11:00:00\" />"));
        QVERIFY(answered(1007, 1007));
        QCOMPARE(m_window->onLanDeviceResponse(lanRecord(m_nvr->lLoginHandle, 3010)), 0);
        QCOMPARE(batch->lastAnswers().value(m_nvr->lLoginHandle), 3010);
    }
};

VANTORA_TEST_MAIN(TestMainWindowAnswers)
#include "tst_main_window_answers.moc"
