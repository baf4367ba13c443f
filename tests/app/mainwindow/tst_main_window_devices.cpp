// Opening devices in the grid and the main window's device events under Xvfb: the
// stream rule, pane look-ups and stops, the custom events, group recording, device adds
// (LAN ones log in to devsim on loopback) and online states.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "c_sys_basic_config.h"
#include "c_system_config.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "player_device.h"
#include "live_pane.h"
#include "local_config.h"
#include "local_config_records.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "dev_name_management.h"
#include "module_signal_ctrl.h"
#include "page_turn_manager.h"
#include "patrol_scheme_manager.h"
#include "qnvr_web_message_box.h"
#include "record_schedule.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "simple_dev_tree_model.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "universal_list_selector_dialog.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_form.h"
#include "video_management.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

QList<QPointer<QTimer>> g_watchers;

// Runs the action on the first modal dialog of that class that comes up.
template <class W>
void onModal(std::function<void(W *)> action)
{
    auto *timer = new QTimer;
    g_watchers << timer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start(20);
}

// A window that never runs a start-up login.
class DeviceWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

} // namespace

class TestMainWindowDevices : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    std::unique_ptr<DeviceWindow> m_window;
    QList<QByteArray> m_keys;

    DevInfoManager *registry() const { return g_clientFunction->getDevInfoManager(); }
    MainView *view() const { return m_window->mainView(); }
    MainviewVideoWidget *grid() const { return view()->videoWidget(); }
    MainviewDeviceList *list() const { return view()->deviceList(); }

    // An offline record in the registry: a pane binds it and stays active without a stream.
    DKV_DEV_INFO *idle(const QByteArray &key, const QByteArray &group = "Idle", int kind = DEV_KIND_LAN_IPC)
    {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = uint32_t(kind);
        copyText(d->szDevKey, key);
        copyText(d->szDevId, key);
        copyText(d->szDevName, key);
        copyText(d->szGroupName, group);
        if (registry()->addDevInfo(QString::fromUtf8(key), d) != 0) {
            delete d;
            return nullptr;
        }
        m_keys << key;
        return d;
    }
    VideoForm *pane(int slot) const { return grid()->videoForm(slot); }
    void stopAll()
    {
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (pane(i) && pane(i)->isRealPlaying())
                pane(i)->stopPlay(true);
    }
    // The records made from the array of an add.
    static DKV_DEV_INFO *addArray(int n)
    {
        auto *a = new DKV_DEV_INFO[n];
        for (int i = 0; i < n; ++i)
            resetDevInfo(&a[i]);
        return a;
    }
    void post(int type, qint64 payload, qint64 value)
    {
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(type, payload, value));
        QCoreApplication::sendPostedEvents(m_window.get());
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam;
        cam.name = "Added Cam";
        cam.password = "addpw";
        cam.serial = "SIMADD01";
        cam.model = "IPC-S2";
        // the login port of a LAN camera is 8091: the camera has an address of its own
        cam.address = "127.0.40.1";
        cam.port = 8091;
        cam.main = {320, 180, 15, 200000};
        cam.sub = {192, 108, 15, 100000};
        c.devices << cam;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));

        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        m_window = std::make_unique<DeviceWindow>();
        m_window->createPages();
        QVERIFY(view());
        m_window->resize(1400, 900);
        m_window->show();
        view()->setGeometry(0, 82, 1400, 800);
        view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        stopAll();
        for (const QPointer<QTimer> &t : g_watchers)
            delete t.data();
        g_watchers.clear();
    }
    void cleanupTestCase()
    {
        stopAll();
        m_window.reset();
        // a client made without a parent goes with the program's shutdown, not the window
        delete g_clientFunction;
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // --- the grid ---------------------------------------------------------------------
    void streamRule_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint64>("feature");
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("stream");
        QTest::newRow("LAN split 9") << int(DEV_KIND_LAN_IPC) << quint64(0) << 9 << 0 << 1;
        QTest::newRow("LAN split 4") << int(DEV_KIND_LAN_IPC) << quint64(0) << 4 << 1 << 0;
        QTest::newRow("LAN split 6 slot 12") << int(DEV_KIND_LAN_IPC) << quint64(0) << 6 << 12 << 0;
        QTest::newRow("LAN split 6 slot 13") << int(DEV_KIND_LAN_IPC) << quint64(0) << 6 << 13 << 1;
        QTest::newRow("LAN split 8 slot 8") << int(DEV_KIND_LAN_NVR) << quint64(0) << 8 << 8 << 0;
        QTest::newRow("LAN split 8 slot 9") << int(DEV_KIND_LAN_NVR) << quint64(0) << 8 << 9 << 1;
        QTest::newRow("cloud split 4") << int(DEV_KIND_CLOUD_IPC) << quint64(0) << 4 << 0 << 1;
        QTest::newRow("cloud split 1") << int(DEV_KIND_CLOUD_NVR) << quint64(0) << 1 << 0 << 0;
        QTest::newRow("main only") << int(DEV_KIND_CLOUD_IPC) << quint64(0x10) << 16 << 3 << 0;
    }
    void streamRule()
    {
        QFETCH(int, kind);
        QFETCH(quint64, feature);
        QFETCH(int, split);
        QFETCH(int, slot);
        QFETCH(int, stream);
        DKV_DEV_INFO d;
        resetDevInfo(&d);
        d.eDevKind = uint32_t(kind);
        d.feature = feature;
        QCOMPARE(MainviewVideoWidget::streamForDevice(&d, split, slot), stream);
    }

    void openingAndLocating()
    {
        grid()->setSplitScreen(9, false);
        grid()->selectPane(0);
        QVector<DKV_DEV_INFO *> devices;
        for (int i = 0; i < 10; ++i)
            devices << idle("10.9.0." + QByteArray::number(i + 1));
        QSignalSpy opened(grid(), &MainviewVideoWidget::streamRuleApplied);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(grid()->openDevice(devices[i]), 0);
        QCOMPARE(opened.size(), 6);
        QCOMPARE(pane(5)->device(), devices[5]);
        QCOMPARE(opened.last().at(1).toInt(), 1);   // split 9: sub stream

        // already shown in slot 5: that slot is selected, nothing else
        grid()->selectPane(2);
        QCOMPARE(grid()->openDevice(devices[5]), 0);
        QCOMPARE(opened.size(), 6);
        QCOMPARE(grid()->selectedSlot(), 5);
        QVERIFY(pane(2)->isChecked());
        QVERIFY(!pane(5)->isChecked());
        QCOMPARE(grid()->activePaneCount(), 6);

        // a full page replaces the selected pane's video
        for (int i = 6; i < 9; ++i)
            grid()->openDevice(devices[i]);
        QCOMPARE(grid()->activePaneCount(), 9);
        QCOMPARE(grid()->openDevice(devices[9]), 0);
        QCOMPARE(pane(5)->device(), devices[9]);
        QCOMPARE(grid()->activePaneCount(), 9);
        QCOMPARE(grid()->openDevice(nullptr), -1);

        // locate: selects the pane and turns to its page; a device shown nowhere unchecks the page
        QCOMPARE(grid()->locateDevicePane(devices[3]), 0);
        QCOMPARE(grid()->selectedSlot(), 3);
        QVERIFY(pane(3)->isChecked());
        QCOMPARE(list()->ptzDevice(), devices[3]);
        QCOMPARE(grid()->locateDevicePane(devices[5]), 0);   // replaced: not shown any more
        for (int i = 0; i < 9; ++i)
            QVERIFY(!pane(i)->isChecked());

        // a pane of page 2 is reached by turning to it
        pane(12)->playDevice(devices[5], 1);
        QCOMPARE(grid()->locateDevicePane(devices[5]), 0);
        QCOMPARE(grid()->pageTurnManager()->currentPage(), 2);
        QCOMPARE(grid()->selectedSlot(), 12);
        grid()->onSkipPage(1);

        // stopping one device's pane
        QCOMPARE(grid()->findDeviceWindow(devices[2]), 0);
        QVERIFY(!pane(2)->isRealPlaying());
        QCOMPARE(grid()->findDeviceWindow(devices[2]), -2);
        QCOMPARE(grid()->findDeviceWindow(nullptr), -1);

        // counts count per pane; recording counts the manual mark
        devices[0]->streamSlots[1].bManualRecording = 1;
        QCOMPARE(grid()->recordingPaneCount(), 1);
        devices[0]->streamSlots[1].bManualRecording = 0;
        QCOMPARE(grid()->livePaneCount(), 0);   // none of them draws a frame
    }

    void stoppingByGroupAndRestart()
    {
        grid()->setSplitScreen(9, false);
        DKV_DEV_INFO *a1 = idle("10.8.0.1", "A"), *a2 = idle("10.8.0.2", "A"), *b = idle("10.8.0.3", "B");
        pane(0)->playDevice(a1, 1);
        pane(1)->playDevice(b, 1);
        pane(2)->playDevice(a2, 1);
        pane(3)->playDevice(b, 1);   // shown twice
        for (int i = 0; i < 4; ++i)
            pane(i)->showMessage("note");
        grid()->stopPlayByDevId("A", true);
        QVERIFY(!pane(0)->isRealPlaying());
        QVERIFY(!pane(2)->isRealPlaying());
        QVERIFY(pane(1)->isRealPlaying() && pane(3)->isRealPlaying());
        for (int i = 0; i < 4; ++i)
            QVERIFY(pane(i)->messageLabel()->isHidden());

        // the lower slot of a device shown twice restarts at once, the other is left
        pane(1)->retryTimer()->stop();
        pane(3)->retryTimer()->stop();
        grid()->stopDeviceVideo(b->szDevId);
        QVERIFY(pane(1)->retryTimer()->isActive());
        QVERIFY(!pane(3)->retryTimer()->isActive());
        QCOMPARE(grid()->activePaneCount(), 2);
        grid()->stopPlayByDevId(QString(), true);
        QCOMPARE(grid()->activePaneCount(), 0);
    }

    // --- events -----------------------------------------------------------------------
    void eventsWithoutDevices()
    {
        post(EVT_SET_CONFIG_CHANNEL, 3, 0);
        QCOMPARE(m_window->configChannel(), 3);

        auto *groups = new QJsonArray{QJsonObject{{"groupName", "G1"}}};
        post(EVT_CLOUD_GROUP_LIST, reinterpret_cast<qint64>(groups), 1);
        QCOMPARE(m_window->lastCloudGroups().size(), 1);

        QVERIFY(!m_window->isLowPowerStatusReceived());
        post(EVT_LOW_POWER_STATUS, 0, 0);
        QVERIFY(m_window->isLowPowerStatusReceived());

        // decoder failure: hardware acceleration goes off in the saved play settings
        TPlaySettings s {};
        getLocalConfig(CFG_ITEM_PLAY, &s);
        s.hwaccelMode = 1;
        setLocalConfig(CFG_ITEM_PLAY, &s);
        auto *other = new TPlayerEventInfo {};
        other->event = 3;
        post(EVT_PLAYER_EVENT, reinterpret_cast<qint64>(other), 0);
        getLocalConfig(CFG_ITEM_PLAY, &s);
        QCOMPARE(s.hwaccelMode, 1);
        auto *failed = new TPlayerEventInfo {};
        failed->event = 9;
        post(EVT_PLAYER_EVENT, reinterpret_cast<qint64>(failed), 0);
        getLocalConfig(CFG_ITEM_PLAY, &s);
        QCOMPARE(s.hwaccelMode, 0);
        view()->hintBox()->close();

        // a count an add cannot carry is refused whole, the array still freed
        DKV_DEV_INFO *bogus = addArray(1);
        copyText(bogus[0].szDevKey, "10.7.7.7");
        post(EVT_ADD_DEVICES, reinterpret_cast<qint64>(bogus), 1LL << 40);
        DKV_DEV_INFO *found = nullptr;
        registry()->getDevInfo("10.7.7.7", &found);
        QVERIFY(!found);
    }

    void addsAgainstDevsim()
    {
        DKV_DEV_INFO *batch = addArray(3);
        copyText(batch[0].szDevKey, m_sim.address(0).toUtf8());
        copyText(batch[0].szDevId, m_sim.address(0).toUtf8());
        copyText(batch[0].szDevName, "Added Cam");
        copyText(batch[0].szGroupName, "Added");
        copyText(batch[0].devLoginUser, "admin");
        copyText(batch[0].devLoginPassword, "addpw");
        batch[0].eDevKind = DEV_KIND_LAN_IPC;
        // a two-lens camera and, alone, a lens record of another one
        copyText(batch[1].szDevKey, "10.6.0.1");
        copyText(batch[1].szDevId, "10.6.0.1");
        copyText(batch[1].szDevName, "Twin");
        copyText(batch[1].szGroupName, "Added");
        batch[1].eDevKind = DEV_KIND_LAN_IPC;
        batch[1].feature = DEV_FEATURE_TWO_LENSES;
        batch[1].iChannelCount = 2;
        copyText(batch[2].szDevKey, "10.6.0.2-CH-1");
        copyText(batch[2].szDevId, "10.6.0.2");
        copyText(batch[2].szDevName, "Lens");
        copyText(batch[2].szGroupName, "Added");
        batch[2].eDevKind = DEV_KIND_LAN_IPC;
        batch[2].feature = DEV_FEATURE_TWO_LENSES;
        batch[2].iChannel = 1;
        post(EVT_ADD_DEVICES, reinterpret_cast<qint64>(batch), 3);

        DKV_DEV_INFO *cam = nullptr;
        QCOMPARE(registry()->getDevInfo(m_sim.address(0), &cam), 0);
        QVERIFY(cam);
        m_keys << m_sim.address(0).toUtf8();
        QCOMPARE(cam->iOrder, 1);
        QStandardItem *row = list()->treeModel()->findItem(m_sim.address(0), false);
        QVERIFY(row);
        QCOMPARE(row->parent(), list()->treeModel()->findItem("Added", false));
        QVERIFY(waitFor([&] { return cam->lLoginHandle > 0; }, 20000));

        DKV_DEV_INFO *twin = nullptr;
        QCOMPARE(registry()->getDevInfo("10.6.0.1", &twin), 0);
        m_keys << "10.6.0.1" << "10.6.0.1-CH-1" << "10.6.0.1-CH-2" << "10.6.0.2-CH-1";
        QCOMPARE(list()->channelItemCount(twin), 2);
        DKV_DEV_INFO *lens = nullptr;
        QCOMPARE(registry()->getDevInfo("10.6.0.2-CH-1", &lens), 0);
        QVERIFY(!list()->treeModel()->findItem("10.6.0.2-CH-1-CH-1", false));
        QCOMPARE(list()->channelItemCount(lens), 0);

        // adding the id again: new user, password and name only; one row, no new login
        const qint64 handle = cam->lLoginHandle;
        DKV_DEV_INFO *again = addArray(1);
        copyText(again[0].szDevKey, m_sim.address(0).toUtf8());
        copyText(again[0].szDevName, "Renamed");
        copyText(again[0].szGroupName, "Elsewhere");
        copyText(again[0].devLoginUser, "admin");
        copyText(again[0].devLoginPassword, "addpw");
        post(EVT_ADD_DEVICES, reinterpret_cast<qint64>(again), 1);
        QCOMPARE(QByteArray(cam->szDevName), QByteArray("Renamed"));
        QCOMPARE(QByteArray(cam->szGroupName), QByteArray("Added"));
        QCOMPARE(cam->lLoginHandle, handle);
        QCOMPARE(list()->treeModel()->findItem("Added", false)->rowCount(), 3);
        QVERIFY(!list()->treeModel()->findItem("Elsewhere", false));

        // the login's status event marks it online; it opens from its tree row and draws
        QVERIFY(waitFor([&] { return cam->iOnlineState == 1; }, 20000));
        QCOMPARE(list()->rowIcon(row), int(MainviewDeviceList::IcnOnline));
        // with name sync on, coming online (and only that) writes the name into the title
        DevNameManagement *names = DevNameManagement::instance();
        emit ModuleSignalCtrl::instance()->signalSetDevNameSynDevOSD(true);
        // switching it on syncs every device once: let that finish first
        QVERIFY(waitFor([&] { return names->operationCount() == 0; }, 10000));
        const int running = 0;
        cam->iOnlineState = 0;
        m_window->setDevOnlineStatus(cam->szDevKey, 1, false);
        QCOMPARE(names->operationCount(), running + 1);
        QVERIFY(waitFor([&] { return names->operationCount() == running; }, 10000));
        m_window->setDevOnlineStatus(cam->szDevKey, 1, false);
        QCOMPARE(names->operationCount(), running);
        emit ModuleSignalCtrl::instance()->signalSetDevNameSynDevOSD(false);
        cam->iOnlineState = 0;
        m_window->setDevOnlineStatus(cam->szDevKey, 1, false);
        QCOMPARE(names->operationCount(), running);
        grid()->setSplitScreen(4, false);
        grid()->selectPane(0);
        QMetaObject::invokeMethod(list(), "on_m_treeDevlist_doubleClicked", Q_ARG(QModelIndex, row->index()));
        const bool drawn = waitFor([&] { return grid()->livePaneCount() == 1; }, 20000);
        QTest::qWait(500);
        if (!qEnvironmentVariableIsEmpty("VANTORA_SCREENSHOT_DIR")) {
            // the screen, as the operator sees it: the panes draw with OpenGL
            QDir().mkpath(qEnvironmentVariable("VANTORA_SCREENSHOT_DIR"));
            m_window->windowHandle()->screen()->grabWindow(0).save(
                qEnvironmentVariable("VANTORA_SCREENSHOT_DIR") + "/main_window_device_open.png");
        }
        QVERIFY2(drawn, qPrintable(QString("pane device %1 active %2 message '%3' result %4/%5 windows %6")
                                       .arg(pane(0)->device() ? pane(0)->device()->szDevKey : "none")
                                       .arg(pane(0)->isRealPlaying())
                                       .arg(pane(0)->messageLabel()->text())
                                       .arg(cam->streamSlots[0].iStreamError)
                                       .arg(cam->streamSlots[1].iStreamError)
                                       .arg(cam->streamSlots[0].lstStreamWnd.size())));
        stopAll();
        DVK_Loc_Logout(cam->lLoginHandle);
        cam->lLoginHandle = 0;
    }

    // --- online states ----------------------------------------------------------------
    void onlineStates()
    {
        DKV_DEV_INFO *nvr = idle("10.5.0.1", "NVRs", DEV_KIND_LAN_NVR);
        nvr->iChannelCount = 3;
        nvr->iOnlineState = 1;
        QCOMPARE(m_window->addChannelRows(nvr), 0);
        m_keys << "10.5.0.1-CH-1" << "10.5.0.1-CH-2" << "10.5.0.1-CH-3";
        nvr->strChannelStates = "11";
        m_window->setDevOnlineStatus("10.5.0.1-CH-3", 0, true);
        QCOMPARE(nvr->strChannelStates, std::string("110"));
        DKV_DEV_INFO *ch3 = nullptr;
        registry()->getDevInfo("10.5.0.1-CH-3", &ch3);
        QVERIFY(ch3);
        QCOMPARE(ch3->iOnlineState, 0u);
        QCOMPARE(int(ch3->bStatePushed), 1);

        nvr->strChannelStates = "111";
        QCOMPARE(m_window->updateChannelStates(nvr), 0);
        m_window->setDevOnlineStatus("10.5.0.1", 0, false);
        QCOMPARE(nvr->iOnlineState, 0u);
        QCOMPARE(nvr->strChannelStates, std::string("000"));
        for (int k = 1; k <= 3; ++k) {
            DKV_DEV_INFO *c = nullptr;
            registry()->getDevInfo(QStringLiteral("10.5.0.1-CH-%1").arg(k), &c);
            QCOMPARE(c->iOnlineState, 0u);
        }
        QCOMPARE(m_window->updateChannelStates(idle("10.5.0.2")), -1);

        // the sleep signal: online to offline of a low-power camera on 4G, bit 3 clear
        DKV_DEV_INFO *battery = idle("990001", "Cloud", DEV_KIND_CLOUD_IPC);
        battery->feature = DEV_FEATURE_BATTERY;
        battery->NetWorkMode = 2;
        battery->onlineStatus4g = 1;
        QSignalSpy sleep(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalLowPowerDeviceSleep);
        struct Case { int from, to; uint64_t extra; bool emits; };
        for (const Case &c : {Case{1, 0, 0, true}, Case{0, 0, 0, false}, Case{1, 1, 0, false},
                              Case{1, 0, DEV_FEATURE_LOW_POWER_STATE, false}}) {
            battery->iOnlineState = uint32_t(c.from);
            battery->feature = DEV_FEATURE_BATTERY | c.extra;
            sleep.clear();
            m_window->setDevOnlineStatus("990001", c.to, true);
            QCOMPARE(sleep.size(), c.emits ? 1 : 0);
        }
        // an id only the playback registry knows: only its playback object changes
        auto player = PlayerDevice::create();
        player->m_dev_id = "880077";
        player->m_kind = DEV_KIND_CLOUD_IPC;
        Global::instance()->addRecordWndDevice(player, true);
        m_window->setDevOnlineStatus("880077", 1, true);
        QCOMPARE(int(player->m_online), 1);
        DKV_DEV_INFO *none = nullptr;
        QCOMPARE(registry()->getDevInfo("880077", &none), -1);
        m_window->setDevOnlineStatus("nobody", 1, true);   // unknown everywhere: nothing

        // the data-plan answer reaches the device and its lenses
        DKV_DEV_INFO *twin = idle("990002", "Cloud", DEV_KIND_CLOUD_IPC);
        copyText(twin->devSn, "SN990002");
        twin->feature = DEV_FEATURE_TWO_LENSES;
        twin->iChannelCount = 2;
        m_window->addChannelRows(twin);
        m_keys << "990002-CH-1" << "990002-CH-2";
        T4GComboInfo plan;
        plan.isTstCard = 1;
        plan.comboType = 2;
        plan.remind = 5;
        plan.isLifeFree = false;
        emit g_clientFunction->signalGet4GComboInfoResult("SN990002", plan);
        QCoreApplication::processEvents();
        DKV_DEV_INFO *lens2 = nullptr;
        registry()->getDevInfo("990002-CH-2", &lens2);
        for (DKV_DEV_INFO *d : {twin, lens2}) {
            QCOMPARE(d->comboType, 2);
            QCOMPARE(d->remind, 5);
            QCOMPARE(int(d->isLifeFree), 0);
        }
        // a low-power list: the 4G state goes to device and lenses
        auto *status = new QJsonArray{QJsonObject{{"devSn", "SN990002"}, {"onlineStatus4g", 1}}};
        post(EVT_LOW_POWER_STATUS, reinterpret_cast<qint64>(status), 1);
        QCOMPARE(twin->onlineStatus4g, 1);
        QCOMPARE(lens2->onlineStatus4g, 1);

        // a cloud recorder from the device list: the registry's own record carries on,
        // with its channel rows and states; the caller's record is freed by the call
        auto *temp = new DKV_DEV_INFO;
        resetDevInfo(temp);
        temp->eDevKind = DEV_KIND_CLOUD_NVR;
        copyText(temp->szDevKey, "880099");
        copyText(temp->szDevId, "880099");
        copyText(temp->szGroupName, "Cloud list");
        temp->iOnlineState = 1;
        temp->strChannelStates = "10";
        m_window->addCloudDevice(temp, 2);
        DKV_DEV_INFO *own = nullptr;
        QCOMPARE(registry()->getDevInfo("880099", &own), 0);
        QCOMPARE(own->iChannelCount, 2);
        QCOMPARE(list()->channelItemCount(own), 2);
        DKV_DEV_INFO *cloudCh1 = nullptr, *cloudCh2 = nullptr;
        registry()->getDevInfo("880099-CH-1", &cloudCh1);
        registry()->getDevInfo("880099-CH-2", &cloudCh2);
        QVERIFY(cloudCh1 && cloudCh2);
        QCOMPARE(cloudCh1->iOnlineState, 1u);
        QCOMPARE(cloudCh2->iOnlineState, 0u);
    }

    // A reader that takes the device-event mutex, as the recording threads do, never sees
    // a record of an add that is only half done (in the registry, its order not yet set).
    void addsUnderTheDeviceEventMutex()
    {
        std::atomic<bool> stop{false};
        std::atomic<int> half{0}, reads{0};
        QMutex *mutex = m_window->deviceEventMutex();
        DevInfoManager *devices = registry();
        std::thread reader([&] {
            while (!stop.load()) {
                QMutexLocker lock(mutex);
                QMap<QString, DKV_DEV_INFO *> map;
                devices->getDevInfoMap(map, true);
                for (const DKV_DEV_INFO *d : qAsConst(map))
                    if (fieldBytes(d->szGroupName) == "Busy" && d->iOrder == 0)
                        ++half;
                ++reads;
            }
        });
        for (int round = 0; round < 20; ++round) {
            // each add meets a reader that is reading
            const int seen = reads.load();
            QVERIFY(waitFor([&] { return reads.load() > seen; }, 10000));
            DKV_DEV_INFO *batch = addArray(10);
            for (int i = 0; i < 10; ++i) {
                // cloud records: an add logs nothing in anywhere
                batch[i].eDevKind = DEV_KIND_CLOUD_IPC;
                const QByteArray id = QByteArray::number(770000 + round * 10 + i);
                copyText(batch[i].szDevKey, id);
                copyText(batch[i].szDevId, id);
                copyText(batch[i].szGroupName, "Busy");
            }
            post(EVT_ADD_DEVICES, reinterpret_cast<qint64>(batch), 10);
        }
        stop = true;
        reader.join();
        QVERIFY(reads.load() > 0);
        QCOMPARE(half.load(), 0);
        QCOMPARE(list()->treeModel()->findItem("Busy", true)->rowCount(), 200);
    }

    // --- the enabled patrol scheme ---------------------------------------------------
    void enabledPatrolScheme()
    {
        PatrolSchemeManager *patrols = PatrolSchemeManager::instance();
        QSignalSpy changed(patrols, &PatrolSchemeManager::updateEnableScheme);
        patrols->setEnableScheme(QStringLiteral("no such scheme"));
        QCOMPARE(patrols->getEnableSchemeIntervalTime(), 20);   // none enabled
        QCOMPARE(patrols->getEnableSchemeName(), QString());
        QCOMPARE(patrols->getEnableSchemeSplitScreen(), 9);
        PatrolScheme yard = patrols->addScheme();
        yard.schemeName = "Yard";
        yard.splitScreen = 4;
        yard.intervalTime = 30;
        patrols->modifyScheme(yard);
        PatrolScheme other = patrols->addScheme();
        other.schemeName = "Other";
        patrols->modifyScheme(other);
        QCOMPARE(changed.size(), 1);   // only the enabling signalled
        patrols->setEnableScheme(yard.schemeId);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().at(0).toString(), yard.schemeId);
        QCOMPARE(patrols->getEnableSchemeIntervalTime(), 30);
        QCOMPARE(patrols->getEnableSchemeName(), QString("Yard"));
        QCOMPARE(patrols->getEnableSchemeSplitScreen(), 4);
        yard.intervalTime = 12;
        patrols->modifyScheme(yard);   // the enabled one changed
        QCOMPARE(changed.size(), 3);
        QCOMPARE(patrols->getEnableSchemeIntervalTime(), 12);
        patrols->deleteScheme(yard.schemeId);
        patrols->deleteScheme(other.schemeId);
        patrols->setEnableScheme("0");
    }

    // The patrol timer's event steps the grid through the enabled scheme's devices; an
    // add or a removal sends the next step back to the first device.
    void patrolEvents()
    {
        DKV_DEV_INFO *a = idle("patrol-a"), *b = idle("patrol-b");
        QVERIFY(a && b);
        a->iOnlineState = b->iOnlineState = 1;
        PatrolSchemeManager *patrols = PatrolSchemeManager::instance();
        PatrolScheme tour = patrols->addScheme();
        tour.devices = {PatrolDevice{"patrol-a", false, 0}, PatrolDevice{"patrol-b", false, 0}};
        patrols->modifyScheme(tour);
        patrols->setEnableScheme(tour.schemeId);
        stopAll();
        grid()->startPatrol(patrols->getEnableSchemeDevices(), 1);
        QCOMPARE(grid()->patrolDevices(), (QVector<DKV_DEV_INFO *>{a}));
        post(EVT_PATROL_TURN_PAGE, 0, 0);
        QCOMPARE(grid()->patrolDevices(), (QVector<DKV_DEV_INFO *>{b}));
        post(EVT_ADD_DEVICES, 0, 0);   // nothing to add; the position is cleared all the same
        QCOMPARE(grid()->patrolPosition(), nullptr);
        post(EVT_PATROL_TURN_PAGE, 0, 0);
        QCOMPARE(grid()->patrolDevices(), (QVector<DKV_DEV_INFO *>{a}));
        grid()->stopPatrol();
        stopAll();
        patrols->deleteScheme(tour.schemeId);
        patrols->setEnableScheme("0");
    }

    // --- group recording --------------------------------------------------------------
    void groupRecording()
    {
        RecordScheduleManager *engine = g_clientFunction->recordScheduleManager();
        QVERIFY(engine);
        engine->loadSchemes();
        QCOMPARE(engine->addScheme("Night"), 0);
        QCOMPARE(engine->addScheme("Day"), 0);
        // a storage path each, so that the page can start the strategy it filled
        for (const char *name : {"Night", "Day"}) {
            auto s = std::make_unique<RecordScheme>();
            QCOMPARE(engine->getScheme(name, s.get()), 0);
            std::memset(s->storagePath, 0, sizeof s->storagePath);
            copyText(s->storagePath[0], sizeof s->storagePath[0], (m_dir.path() + "/records").toUtf8());
            s->iStoragePathCount = 1;
            QCOMPARE(engine->updateScheme(s.get()), 0);
        }
        m_window->recordSchedulePage()->reloadSchemeTree();
        QVector<DKV_DEV_INFO *> big;
        for (int i = 0; i < 25; ++i) {
            big << idle("10.4.0." + QByteArray::number(i + 1), "Big");
            big.last()->iOnlineState = 1;   // only online devices take part
        }
        QByteArray group("Big");

        auto schemeCount = [engine](const QString &name) {
            auto s = std::make_unique<RecordScheme>();
            return engine->getScheme(name, s.get()) == 0 ? int(s->iDevCount) : -1;
        };
        auto choose = [](const QString &name) {
            onModal<UniversalListSelectorDialog>([name](UniversalListSelectorDialog *dlg) {
                dlg->setCurrentItem(name);
                dlg->accept();
            });
        };
        auto answer = [](QMessageBox::StandardButton button, QString *text = nullptr) {
            onModal<QMessageBox>([button, text](QMessageBox *box) {
                if (text)
                    *text = box->text();
                box->button(button)->click();
            });
        };
        VantoraEvent record(EVT_GROUP_RECORD, reinterpret_cast<qint64>(group.constData()), 1);

        // a cancelled choice changes nothing
        onModal<UniversalListSelectorDialog>([](UniversalListSelectorDialog *dlg) { dlg->reject(); });
        QCoreApplication::sendEvent(m_window.get(), &record);
        QCOMPARE(schemeCount("Night"), 0);

        // 25 devices into an empty strategy: 20 fit, and the limit is shown
        choose("Night");
        QString limitText;
        answer(QMessageBox::Ok, &limitText);
        QCoreApplication::sendEvent(m_window.get(), &record);
        QCOMPARE(schemeCount("Night"), 20);
        QCOMPARE(limitText, QString("The device in the policy has reached the upper limit(20)"));
        QCOMPARE(m_window->recordSchedulePage()->currentSchemeName(), QString("Night"));

        // into another strategy: the conflict question; Cancel leaves both as they were
        choose("Day");
        QString question;
        answer(QMessageBox::No, &question);
        QCoreApplication::sendEvent(m_window.get(), &record);
        QVERIFY2(question.startsWith("20 devices in the group already exist in other policies."), qPrintable(question));
        QCOMPARE(schemeCount("Night"), 20);
        QCOMPARE(schemeCount("Day"), 0);

        // Continue moves them (and the limit shows again)
        choose("Day");
        answer(QMessageBox::Yes);
        QTimer::singleShot(400, [&] { answer(QMessageBox::Ok); });
        QCoreApplication::sendEvent(m_window.get(), &record);
        QCOMPARE(schemeCount("Night"), 0);
        QCOMPARE(schemeCount("Day"), 20);

        // stopping: the event with 0 asks the page to stop the group's strategies
        VantoraEvent stop(EVT_GROUP_RECORD, reinterpret_cast<qint64>(group.constData()), 0);
        QCoreApplication::sendEvent(m_window.get(), &stop);
    }
};

QTEST_MAIN(TestMainWindowDevices)
#include "tst_main_window_devices.moc"
