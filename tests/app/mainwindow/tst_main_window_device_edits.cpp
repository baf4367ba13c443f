// One-click add by a real LAN search on loopback (devsim devices on addresses of their
// own), and the deletions, edits and cloud removals of the main window, under Xvfb.

#include "device_manage_widget.h"
#include "c_device_management.h"
#include "../video/render_fixture.h"

#include "app_globals.h"
#include "c_auto_modify_ip_dlg.h"
#include "c_count_down_dlg.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_view_console_form.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "player_device.h"
#include "simple_dev_tree_model.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "test_support.h"
#include "universal_list_selector_dialog.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_form.h"
#include "virtual_device.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStandardItem>
#include <QTimer>
#include <QUdpSocket>

#include <cstring>
#include <functional>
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

// Accepts the search count-down once the search had time to hear every device.
void acceptCountDown(int *shown = nullptr)
{
    onModal<CCountDownDlg>([shown](CCountDownDlg *d) {
        if (shown)
            *shown = d->remainingSeconds();
        QTimer::singleShot(1800, d, [d] { d->accept(); });
    });
}

class DeviceWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return s.localPort();
}

DeviceConfig camera(const QString &name, const QString &address, const QByteArray &serial,
                    const QByteArray &model = "IPC-S2")
{
    DeviceConfig c;
    c.name = name;
    c.address = address;
    c.port = 8091;
    c.password = "790581";
    c.serial = serial;
    c.model = model;
    c.main = {320, 180, 15, 200000};
    c.sub = {192, 108, 15, 100000};
    return c;
}

} // namespace

class TestMainWindowDeviceEdits : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_lan;     // cameras and a recorder on the PC's subnet
    DevSim m_far;     // a camera on another subnet
    DevSim m_twelve;  // twelve more cameras
    std::unique_ptr<DeviceWindow> m_window;
    QStringList m_questions, m_questionLines;
    bool m_answer = false;

    DevInfoManager *registry() const { return g_clientFunction->getDevInfoManager(); }
    MainView *view() const { return m_window->mainView(); }
    MainviewDeviceList *list() const { return view()->deviceList(); }
    MainviewVideoWidget *grid() const { return view()->videoWidget(); }
    DKV_DEV_INFO *find(const QString &key) const
    {
        DKV_DEV_INFO *d = nullptr;
        registry()->getDevInfo(key, &d);
        return d;
    }
    QStringList lanKeys() const
    {
        QMap<QString, DKV_DEV_INFO *> map;
        registry()->getDevInfoMap(map, false);
        return map.keys();
    }
    QStringList storedKeys() const
    {
        QVector<TDbDevInfo> rows(64);
        int count = rows.size();
        QStringList keys;
        if (cms_db_getDevices("admin", rows.data(), &count, 0) == 0)
            for (int i = 0; i < count; ++i)
                keys << QString::fromUtf8(rows[i].szId);
        keys.sort();
        return keys;
    }
    void searchOn(quint16 port) { DVK_SetOption("search/port", QByteArray::number(port).constData()); }
    bool runOneClickAdd()
    {
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_ONE_CLICK_ADD, 0, 0));
        QCoreApplication::sendPostedEvents(m_window.get());
        return m_window->oneClickPatrolTimerId() != 0;
    }
    void stopAll()
    {
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (VideoForm *p = grid()->videoForm(i))
                if (p->isRealPlaying())
                    p->stopPlay(true);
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
        localUserName = "admin";
        // devsim's devices report the loopback mask 255.0.0.0: on this adapter's subnet
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/LanAdapters", "127.0.43.1/255.0.0.0");
        CAutoModifyIPDlg::setPauseMs(0);

        DevSimConfig lan;
        lan.dataDir = DevSim::builtInDataDir();
        lan.searchPort = freeUdpPort();
        lan.devices << camera("Gate", "127.0.43.1", "OCA00001") << camera("Lenses", "127.0.43.2", "OCA00002")
                    << camera("Server", "127.0.43.4", "OCA00004", "DVS-100");
        lan.devices[1].twoLens = true;
        DeviceConfig nvr = camera("Hall", "127.0.43.3", "OCA00003", "NVR-S4");
        nvr.recorder = true;
        nvr.channels = 4;
        nvr.port = 0;   // a free port above 1024, reported by the search answer
        lan.devices << nvr;
        QString error;
        QVERIFY2(m_lan.start(lan, &error), qPrintable(error));
        DevSimConfig far;
        far.dataDir = DevSim::builtInDataDir();
        far.searchPort = freeUdpPort();
        // a second camera answers with the same address: an address conflict
        far.devices << camera("Far", "127.0.143.1", "OCB00001") << camera("Twin", "127.0.143.1", "OCB00002");
        far.devices[1].port = 0;
        QVERIFY2(m_far.start(far, &error), qPrintable(error));
        DevSimConfig twelve;
        twelve.dataDir = DevSim::builtInDataDir();
        twelve.searchPort = freeUdpPort();
        for (int i = 1; i <= 12; ++i) {
            DeviceConfig c = camera(QStringLiteral("Cam%1").arg(i), QStringLiteral("127.0.43.%1").arg(100 + i),
                                    "OCC000" + QByteArray::number(10 + i));
            c.main = c.sub = {160, 90, 10, 60000};
            twelve.devices << c;
        }
        QVERIFY2(m_twelve.start(twelve, &error), qPrintable(error));

        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        m_window = std::make_unique<DeviceWindow>();
        m_window->createPages();
        QVERIFY(view());
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/duration_ms", "1200");
        MainWindow::setReaddressQuestionHook([this](const QString &q, const QString &lines) {
            m_questions << q;
            m_questionLines << lines;
            return m_answer;
        });
        m_window->resize(1400, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        stopAll();
        for (const QPointer<QTimer> &t : g_watchers)
            delete t.data();
        g_watchers.clear();
        m_questions.clear();
        m_questionLines.clear();
    }
    void cleanupTestCase()
    {
        MainWindow::setReaddressQuestionHook({});
        stopAll();
        m_window.reset();
        delete g_clientFunction;
        m_lan.stop();
        m_far.stop();
        m_twelve.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // ---- one-click add ----------------------------------------------------------------
    void nothingFoundChangesNothing()
    {
        searchOn(freeUdpPort());   // nobody answers there
        int nested = -1;
        bool nestedResult = true;
        onModal<CCountDownDlg>([&](CCountDownDlg *d) {
            // a second request while the first one's dialog runs is refused
            nestedResult = m_window->oneClickAdd(&nested);
            QTimer::singleShot(1800, d, [d] { d->accept(); });
        });
        int count = -1;
        QVERIFY(!m_window->oneClickAdd(&count));
        QVERIFY(!nestedResult);
        QCOMPARE(nested, 0);
        QCOMPARE(count, 0);
        QVERIFY(lanKeys().isEmpty());
        QCOMPARE(m_window->oneClickPlayTimerId(), 0);
    }

    void addsEveryDeviceTheSearchFinds()
    {
        searchOn(m_lan.searchPort());
        int remaining = 0;
        acceptCountDown(&remaining);
        QVERIFY(runOneClickAdd());
        // the group opens 2.5 s after the add; the list is disabled until then
        QVERIFY(!list()->findChild<QWidget *>("m_treeDevlist")->isEnabled());
        QCOMPARE(remaining, 10);   // the count-down ran
        // every device is on the PC's subnet: nothing asked
        QVERIFY2(m_questions.isEmpty(), qPrintable(m_questions.join('|') + m_questionLines.join('|')));
        QCOMPARE(m_window->currentPageId(), int(MainWindow::PAGE_LIVE_VIEW));

        // the search entry read as records: kind, ports, channels, serial, name, group
        struct Row { const char *key; uint32_t kind; int cmdPort; int channels; const char *serial; };
        const Row rows[] = {
            {"127.0.43.1", DEV_KIND_LAN_IPC, 8091, 1, "OCA00001"},
            {"127.0.43.2", DEV_KIND_LAN_IPC, 8091, 2, "OCA00002"},
            {"127.0.43.3", DEV_KIND_LAN_NVR, int(m_lan.port(3)), 4, "OCA00003"},
            {"127.0.43.4", DEV_KIND_DVS, 8091, 1, "OCA00004"},
        };
        QCOMPARE(lanKeys().filter("-CH-").size() + 4, lanKeys().size());
        const QString group = LocalConfig::instance()->getDefaultGroupName();
        for (const Row &r : rows) {
            DKV_DEV_INFO *d = find(r.key);
            QVERIFY2(d, r.key);
            QCOMPARE(d->eDevKind, r.kind);
            QCOMPARE(d->iCmdPort, r.cmdPort);
            QCOMPARE(QByteArray(d->szDevId), QByteArray(r.serial));
            QCOMPARE(QByteArray(d->devLoginUser), QByteArray("admin"));
            QCOMPARE(QString::fromUtf8(d->szDevName), QString(r.key));
            QCOMPARE(QString::fromUtf8(d->szGroupName), group);
            if (d->eDevKind != DEV_KIND_LAN_NVR)
                QCOMPARE(d->iChannelCount, r.channels);
        }
        QVERIFY(find("127.0.43.2")->feature & DEV_FEATURE_TWO_LENSES);
        QVERIFY(waitFor([&] { return storedKeys().size() == 4; }, 10000));
        QVERIFY(waitFor([&] {
            for (const Row &r : rows)
                if (find(r.key)->iOnlineState != 1)
                    return false;
            return true;
        }, 15000));
        QVERIFY(waitFor([&] { return list()->channelItemCount(find("127.0.43.3")) == 4; }, 10000));
        QVERIFY(waitFor([&] { return grid()->activePaneCount() > 0; }, 6000));
        QVERIFY(list()->findChild<QWidget *>("m_treeDevlist")->isEnabled());
        QCOMPARE(m_window->oneClickGroupName(), group);
        // nine or fewer devices: the patrol is reset, not started
        QVERIFY(waitFor([&] { return m_window->oneClickPatrolTimerId() == 0; }, 5000));
        QVERIFY(!grid()->isPatrolRunning());
    }

    void aNamedDeviceFoundAgainKeepsItsNameAndGroup()
    {
        DKV_DEV_INFO *gate = find("127.0.43.1");
        QVERIFY(gate);
        const int64_t handle = gate->lLoginHandle;
        QVERIFY(handle > 0);
        // a name-only edit changes the row and the playback entry without a new login
        DKV_DEV_INFO edit;
        resetDevInfo(&edit);
        std::memcpy(edit.szDevKey, gate->szDevKey, sizeof edit.szDevKey);
        std::memcpy(edit.devLoginUser, gate->devLoginUser, sizeof edit.devLoginUser);
        std::memcpy(edit.devLoginPassword, gate->devLoginPassword, sizeof edit.devLoginPassword);
        std::memcpy(edit.szGroupName, gate->szGroupName, sizeof edit.szGroupName);
        edit.iPort = gate->iPort;
        edit.iCmdPort = gate->iCmdPort;
        edit.eDevKind = gate->eDevKind;
        copyText(edit.szDevName, QByteArray("Front gate"));
        const int connections = m_lan.device(0)->connectionCount();
        VantoraEvent e(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(&edit), 1);
        QCoreApplication::sendEvent(m_window.get(), &e);
        QCOMPARE(QByteArray(gate->szDevName), QByteArray("Front gate"));
        QCOMPARE(gate->lLoginHandle, handle);
        QCOMPARE(m_lan.device(0)->connectionCount(), connections);
        PlayerDevicePtr player = Global::instance()->findRecordWndDevice(QStringLiteral("OCA00001"));
        QVERIFY(player);
        QCOMPARE(QString::fromStdString(player->m_dev_name), QString("Front gate"));

        // the device page's own rows: the stored twin goes and its name comes along; with
        // two groups the group is chosen and a cancel keeps everything as it was
        registry()->addGroup(TDevGroupInfo::make("Yard"), false);
        const QStringList before = lanKeys();
        acceptCountDown();
        onModal<UniversalListSelectorDialog>([](UniversalListSelectorDialog *d) { d->on_pushButton_cancel_clicked(); });
        QVERIFY(!runOneClickAdd());
        QVERIFY2(lanKeys() == before, qPrintable(lanKeys().join(' ') + " / " + before.join(' ')));
        QCOMPARE(storedKeys().size(), 4);
        QCOMPARE(QByteArray(find("127.0.43.1")->szDevName), QByteArray("Front gate"));
        registry()->removeGroup("Yard", false);

        // one group: no choice; the earlier entry goes and gives its name to the new record
        acceptCountDown();
        QVERIFY(runOneClickAdd());
        QVERIFY(m_questions.isEmpty());
        // the recorder's channels come back with its login
        QVERIFY(waitFor([&] { return lanKeys() == before; }, 10000));
        QCOMPARE(QByteArray(find("127.0.43.1")->szDevName), QByteArray("Front gate"));
        QVERIFY(waitFor([&] { return storedKeys().size() == 4; }, 10000));
        QVERIFY(waitFor([&] { return m_window->oneClickPatrolTimerId() == 0; }, 5000));
    }

    void anotherSubnetAsksAndNoMovesNothing()
    {
        searchOn(m_far.searchPort());
        // the far camera is given a /24 mask of its own: 127.0.143.0/24 is not the PC's subnet
        DVK_Loc_StartSearch();
        QVERIFY(waitFor([] { return DVK_Loc_GetSearchCount() == 2; }, 5000));
        DVK_Loc_StopSearch();
        __NetSDK_IPC_ENTRYV2 entry;
        int far = -1;
        for (int i = 0; i < 2 && far < 0; ++i)
            if (DVK_Loc_GetSearchResult(i, &entry) == 0 && QByteArray(entry.szSerial) == "OCB00001")
                far = i;
        QVERIFY(far >= 0);
        qstrncpy(entry.szMask, "255.255.255.0", sizeof entry.szMask);
        QCOMPARE(DVK_Loc_ModifyNetParam(far, &entry, entry.trailing), 0);
        bool moved = false;
        onModal<CAutoModifyIPDlg>([&moved](CAutoModifyIPDlg *d) {
            moved = true;
            d->reject();
        });
        acceptCountDown();
        m_answer = false;
        int count = 0;
        QVERIFY(m_window->oneClickAdd(&count));
        QCOMPARE(count, 2);
        // the other subnet is asked first; the address conflict is asked as well after a No
        QCOMPARE(m_questions.size(), 2);
        QCOMPARE(m_questions[0], QString("There are different network segment, modify these device's IP?"));
        QCOMPARE(m_questionLines[0], QString("127.0.143.1  OCB00001"));
        QVERIFY(m_questions[1].contains("modify these device's IP?"));
        QVERIFY(m_questionLines[1].startsWith("127.0.143.1  OCB0000"));
        QVERIFY(!moved);
        QVERIFY(find("127.0.143.1"));   // added with the address it was found at
        QVERIFY(m_window->otherSubnetEntries().isEmpty());
        QVERIFY(m_window->addressConflictEntries().isEmpty());
        QVERIFY(waitFor([&] { return m_window->oneClickPlayTimerId() == 0; }, 5000));

        // results, but no usable local address: -2 and no records
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/LanAdapters", "");
        DKV_DEV_INFO *records = reinterpret_cast<DKV_DEV_INFO *>(1);
        int n = -1;
        const int rc = m_window->searchResultsToDevices(&records, &n);
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/LanAdapters", "127.0.43.1/255.0.0.0");
        QCOMPARE(rc, -2);
        QVERIFY(!records);
        QCOMPARE(n, 0);
    }

    // ---- deletions and edits ---------------------------------------------------------
    void passwordEditOfAPlayingCameraLogsInAgain()
    {
        DKV_DEV_INFO *gate = find("127.0.43.1");
        QVERIFY(gate);
        QVERIFY(waitFor([&] { return gate->iOnlineState == 1; }, 10000));
        QCOMPARE(grid()->openDevice(gate), 0);
        QVERIFY(waitFor([&] { return gate->streamSlots[0].lstStreamWnd.size() + gate->streamSlots[1].lstStreamWnd.size() > 0; }, 5000));
        const int64_t handle = gate->lLoginHandle;
        QVERIFY(handle > 0);
        DKV_DEV_INFO edit;
        resetDevInfo(&edit);
        std::memcpy(edit.szDevKey, gate->szDevKey, sizeof edit.szDevKey);
        std::memcpy(edit.szDevName, gate->szDevName, sizeof edit.szDevName);
        std::memcpy(edit.szGroupName, gate->szGroupName, sizeof edit.szGroupName);
        std::memcpy(edit.devLoginUser, gate->devLoginUser, sizeof edit.devLoginUser);
        copyText(edit.devLoginPassword, QByteArray("changed"));
        edit.iPort = gate->iPort;
        edit.iCmdPort = gate->iCmdPort;
        edit.eDevKind = gate->eDevKind;
        VantoraEvent e(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(&edit), 1);
        QCoreApplication::sendEvent(m_window.get(), &e);
        QCOMPARE(find("127.0.43.1"), gate);
        QCOMPARE(QByteArray(gate->devLoginPassword), QByteArray("changed"));
        QCOMPARE(gate->streamSlots[0].lstStreamWnd.size() + gate->streamSlots[1].lstStreamWnd.size(), 0);
        // logged out and in again: a new login handle
        QVERIFY(gate->lLoginHandle > 0);
        QVERIFY(gate->lLoginHandle != handle);
        QVERIFY(Global::instance()->findRecordWndDevice(QStringLiteral("OCA00001")));
    }

    void idChangeLeavesOneEntryUnderTheNewId()
    {
        DKV_DEV_INFO *server = find("127.0.43.4");
        QVERIFY(server);
        DKV_DEV_INFO edit;
        resetDevInfo(&edit);
        std::memcpy(edit.szDevKey, server->szDevKey, sizeof edit.szDevKey);
        std::memcpy(edit.szDevName, server->szDevName, sizeof edit.szDevName);
        std::memcpy(edit.szGroupName, server->szGroupName, sizeof edit.szGroupName);
        std::memcpy(edit.devLoginUser, server->devLoginUser, sizeof edit.devLoginUser);
        std::memcpy(edit.devLoginPassword, server->devLoginPassword, sizeof edit.devLoginPassword);
        edit.iPort = server->iPort;
        edit.iCmdPort = server->iCmdPort;
        edit.eDevKind = server->eDevKind;
        edit.bAddressEdited = 1;
        copyText(edit.szEditedAddress, QByteArray("127.0.43.40"));
        // an id another record holds is refused: the record stays under its own
        copyText(edit.szEditedAddress, QByteArray("127.0.43.1"));
        {
            VantoraEvent e(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(&edit), 1);
            QCoreApplication::sendEvent(m_window.get(), &e);
        }
        QCOMPARE(find("127.0.43.4"), server);
        QCOMPARE(QByteArray(find("127.0.43.1")->szDevId), QByteArray("OCA00001"));
        copyText(edit.szEditedAddress, QByteArray("127.0.43.40"));
        VantoraEvent e(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(&edit), 1);
        QCoreApplication::sendEvent(m_window.get(), &e);
        QVERIFY(!find("127.0.43.4"));
        DKV_DEV_INFO *moved = find("127.0.43.40");
        QVERIFY(moved);
        QCOMPARE(moved->iOnlineState, 0u);
        QCOMPARE(moved->bStatePushed, uint8_t(0));
        QCOMPARE(QByteArray(moved->szDevId), QByteArray("OCA00004"));
        QCOMPARE(lanKeys().filter("127.0.43.4").size(), 1);
    }

    void deletingARecorderRemovesItsChannelsFirst()
    {
        DKV_DEV_INFO *hall = find("127.0.43.3");
        QVERIFY(hall);
        QVERIFY(waitFor([&] { return list()->channelItemCount(hall) == 4; }, 5000));
        const int rowsBefore = list()->treeModel()->m_lanDeviceIndex.size();
        DKV_DEV_INFO gone;
        resetDevInfo(&gone);
        std::memcpy(gone.szDevKey, hall->szDevKey, sizeof gone.szDevKey);
        std::memcpy(gone.szDevId, hall->szDevId, sizeof gone.szDevId);
        gone.eDevKind = hall->eDevKind;
        VantoraEvent e(EVT_DELETE_DEVICES, reinterpret_cast<qint64>(&gone), 1);
        QCoreApplication::sendEvent(m_window.get(), &e);
        QVERIFY(!find("127.0.43.3"));
        QVERIFY(lanKeys().filter("127.0.43.3-CH-").isEmpty());
        QCOMPARE(list()->treeModel()->m_lanDeviceIndex.size(), rowsBefore - 5);
        QVERIFY(!list()->treeModel()->m_lanDeviceIndex.contains("127.0.43.3-CH-1"));
        QVERIFY(!Global::instance()->findRecordWndDevice(QStringLiteral("OCA00003")));
        // an id the registry does not hold is skipped
        QCOMPARE(m_window->deleteDevices(&gone, 1), 0);
        QCOMPARE(m_window->deleteDevices(nullptr, 1), -1);
        QCOMPARE(m_window->deleteDevices(&gone, 0), -1);
    }

    void deletingFromTheLiveListDropsTheManagementRow()
    {
        DKV_DEV_INFO *gate = find("127.0.43.1");
        QVERIFY(gate);
        m_window->deviceManagementPage()->reloadAddedDevices();
        QStandardItemModel *added = m_window->deviceManagementPage()->page()->addedModel();
        const auto listed = [added](const QString &address) {
            return !added->findItems(address, Qt::MatchExactly, 1).isEmpty()
                || !added->findItems(address, Qt::MatchContains | Qt::MatchRecursive, 0).isEmpty();
        };
        QVERIFY(listed("127.0.43.1"));
        QCOMPARE(list()->selectDeviceItem(gate), 0);
        list()->onMenuDevDel();
        QVERIFY(!listed("127.0.43.1"));
        QVERIFY(!storedKeys().contains("127.0.43.1"));
    }

    // ---- cloud removals --------------------------------------------------------------
    void cloudRemovalSaysSoOnlyForADeviceInUse()
    {
        cloudAccountName = "cloud@vantora.test";
        auto cloudRecord = [this](const QByteArray &id, const QByteArray &name) {
            auto *d = new DKV_DEV_INFO;
            resetDevInfo(d);
            d->eDevKind = DEV_KIND_CLOUD_IPC;
            copyText(d->szDevKey, id);
            copyText(d->szDevId, id);
            copyText(d->szDevName, name);
            copyText(d->szGroupName, QByteArray("Cloud group"));
            registry()->addDevInfo(QString::fromUtf8(id), d);
            return d;
        };
        cloudRecord("770001", "Idle cam");
        QStringList boxes;
        onModal<QMessageBox>([&boxes](QMessageBox *b) {
            boxes << b->text();
            b->accept();
        });
        m_window->slotDeviceRemoved("770001", QString());
        QVERIFY(!find("770001"));
        QTest::qWait(100);
        QVERIFY(boxes.isEmpty());

        // "<b>" stays text: names in messages are plain
        DKV_DEV_INFO *busy = cloudRecord("770002", "<b>Busy</b> cam");
        QWidget pane;
        busy->streamSlots[1].lstStreamWnd << &pane;
        // the name is read after the record is freed: a copy goes into the box
        emit ModuleSignalCtrl::instance()->signalDeviceRemoved("770002", "device_remove");
        QVERIFY(!find("770002"));
        QCOMPARE(boxes, QStringList{"Device[<b>Busy</b> cam] has been deleted"});
    }

    void moreThanNineDevicesStartThePatrol()
    {
        searchOn(m_twelve.searchPort());
        acceptCountDown();
        QVERIFY(runOneClickAdd());
        QVERIFY(m_window->isMoreThanNine());
        for (int i = 1; i <= 12; ++i)
            QVERIFY(find(QStringLiteral("127.0.43.%1").arg(100 + i)));
        QVERIFY(waitFor([&] { return storedKeys().filter("127.0.43.1").size() >= 12; }, 10000));
        // the group opens after 2.5 s, the patrol starts after 3 s
        QVERIFY(!grid()->isPatrolRunning());
        QVERIFY(waitFor([&] { return grid()->isPatrolRunning(); }, 8000));
        QVERIFY(view()->consoleForm()->isPatrolRunning());
        // the device management page's one-click add stops the running tour before it adds
        DeviceManageWidget *page = m_window->deviceManagementPage() ? m_window->deviceManagementPage()->page() : nullptr;
        QVERIFY(page);
        auto *oneClick = page->findChild<QPushButton *>(QStringLiteral("m_OneClickAddBtn"));
        QVERIFY(oneClick);
        oneClick->click();
        QVERIFY(!grid()->isPatrolRunning());
        QVERIFY(!view()->consoleForm()->isPatrolRunning());
    }
};

QTEST_MAIN(TestMainWindowDeviceEdits)
#include "tst_main_window_device_edits.moc"
