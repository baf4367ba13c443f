// The device tree's right-click menu under Xvfb: which rows offer which actions, and what
// the actions do, chosen from the menu the tree shows for the row under the cursor, with
// a devsim camera and recorder on loopback for the device commands.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "c_nvr_config.h"
#include "qsys_cnf_preview_setting.h"
#include "qsys_cnf_system_info.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "config_store.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_channel_manage_widget.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "prompt_waiting_dlg.h"
#include "qnvr_web_message_box.h"
#include "record_schedule.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "simple_dev_tree_model.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_db_dev_info.h"
#include "t_dev_group_info.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "universal_list_selector_dialog.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_form.h"
#include "virtual_device.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>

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

// Answers the next modal message box with the button of that text; the box's text is kept.
void answerBox(const QString &button, QString *text = nullptr, QString *title = nullptr)
{
    onModal<QMessageBox>([button, text, title](QMessageBox *box) {
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button) {
                b->click();
                return;
            }
        box->reject();
    });
}

class MenuWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

// The main window's device events, as they arrive.
class EventLog : public QObject
{
public:
    struct Status {
        int64_t handle;
        int code;
    };
    QList<Status> statuses;
    QList<int> types;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Type(EVT_DEVICE_STATUS)) {
            auto *v = static_cast<VantoraEvent *>(e);
            if (auto *info = reinterpret_cast<TDevResponseInfo *>(v->payload))
                statuses << Status{info->loginHandle, int(info->code)};
        }
        if (e->type() >= QEvent::User)
            types << int(e->type());
        return false;
    }
};

bool setFactoryBits(bool on)
{
    TSystemConfig system {};
    cms_db_getSystemConfig("admin", &system);
    system.modeWord = on ? (system.modeWord | 0x0F) : (system.modeWord & ~0x0F);
    return cms_db_saveSystemConfig("admin", &system) == 0;
}

// One value from the database file, read by the sqlite3 shell.
QString sqlite(const QString &sql)
{
    QProcess p;
    p.start("sqlite3", {QString::fromStdString(cms_db_path()), sql});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestDeviceListMenu : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    std::unique_ptr<MenuWindow> m_window;
    EventLog m_events;
    DKV_DEV_INFO *m_camera = nullptr;
    DKV_DEV_INFO *m_nvr = nullptr;
    QList<QByteArray> m_keys;

    DevInfoManager *registry() const { return g_clientFunction->getDevInfoManager(); }
    MainView *view() const { return m_window->mainView(); }
    MainviewDeviceList *list() const { return view()->deviceList(); }
    MainviewVideoWidget *grid() const { return view()->videoWidget(); }
    SimpleDevTreeModel *model() const { return list()->treeModel(); }
    ConfigStore &store(int i) { return m_sim.device(i)->store(); }

    int sent(int device, int code, qint64 *atMs = nullptr)
    {
        int n = 0;
        for (const ConfigStore::LoggedCommand &c : store(device).commandLog())
            if (c.code == code) {
                ++n;
                if (atMs)
                    *atMs = c.timeMs;
            }
        return n;
    }
    QList<int> sentCodes(int device)
    {
        QList<int> codes;
        for (const ConfigStore::LoggedCommand &c : store(device).commandLog())
            codes << c.code;
        return codes;
    }

    // A record in the registry; recorders and two-lens cameras get their channel records.
    DKV_DEV_INFO *record(int kind, const QByteArray &key, const QByteArray &group, int channels = 0,
                         uint64_t feature = 0, const QByteArray &name = {})
    {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = uint32_t(kind);
        copyText(d->szDevKey, key);
        copyText(d->szDevId, key);
        copyText(d->szDevName, name.isEmpty() ? key : name);
        copyText(d->szGroupName, group);
        d->iChannelCount = channels;
        d->feature = feature;
        d->iOnlineState = 1;
        d->isBinder = 1;
        if (registry()->addDevInfo(QString::fromUtf8(key), d) != 0) {
            delete d;
            return nullptr;
        }
        m_keys << key;
        for (int k = 1; k <= channels; ++k) {
            auto *c = new DKV_DEV_INFO;
            resetDevInfo(c);
            c->eDevKind = d->eDevKind;
            const QByteArray ck = key + "-CH-" + QByteArray::number(k);
            copyText(c->szDevKey, isCloudDevice(d) ? ck : key);
            copyText(c->szDevId, key);
            copyText(c->szGroupName, group);
            copyText(c->szDevName, "CH" + QByteArray::number(k));
            c->iChannel = uint32_t(k);
            c->iChannelCount = channels;
            c->feature = feature;
            c->iOnlineState = 1;
            c->isBinder = 1;
            registry()->addDevInfo(QString::fromUtf8(ck), c);
            m_keys << ck;
        }
        return d;
    }
    DKV_DEV_INFO *listed(MainviewDeviceList *l, int kind, const QByteArray &key, const QByteArray &group,
                         int channels = 0, uint64_t feature = 0)
    {
        DKV_DEV_INFO *d = record(kind, key, group, channels, feature);
        l->addGroupItem(QString::fromUtf8(group), 65535, isCloudDevice(d));
        l->addDeviceItem(d);
        l->addChannelItems(d);
        return d;
    }
    DKV_DEV_INFO *channelOf(DKV_DEV_INFO *d, int k) const
    {
        DKV_DEV_INFO *c = nullptr;
        registry()->getDevInfo(QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(d->szDevKey)).arg(k), &c);
        return c;
    }
    QStandardItem *rowOf(const DKV_DEV_INFO *d) const
    {
        const QString key = QString::fromUtf8(d->szDevKey);
        if (!isCloudDevice(d) && d->iChannel > 0)
            return model()->findItem(QStringLiteral("%1-CH-%2").arg(key).arg(d->iChannel), false);
        return model()->findItem(key, isCloudDevice(d));
    }
    QStandardItem *groupRow(const QString &name, bool cloud = false) const
    {
        return (cloud ? model()->m_cloudGroupIndex : model()->m_lanGroupIndex).value(name, nullptr);
    }

    // Right-clicks the row in the list's tree; reads the menu's texts and, when asked,
    // chooses the action of that text (nth of equal texts) with the mouse.
    QStringList menuOf(MainviewDeviceList *l, QStandardItem *row, const QString &choose = {}, int nth = 0)
    {
        auto *tree = l->findChild<QTreeView *>("m_treeDevlist");
        tree->expandAll();
        tree->scrollTo(row->index());
        struct State {
            QStringList texts;
            QTimer poll;
            int ticks = 0;
        };
        auto state = std::make_shared<State>();
        // the menu runs modally: look for it while it is up
        QObject::connect(&state->poll, &QTimer::timeout, [raw = state.get(), choose, nth] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) {
                if (++raw->ticks > 100)
                    raw->poll.stop();
                return;
            }
            raw->poll.stop();
            QAction *target = nullptr;
            int k = 0;
            for (QAction *a : menu->actions()) {
                raw->texts << a->text();
                if (!target && a->text() == choose && k++ == nth)
                    target = a;
            }
            if (target)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
            else
                menu->close();
        });
        state->poll.start(20);
        const QRect r = tree->visualRect(row->index());
        QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), tree->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(tree->viewport(), &e);
        state->poll.stop();
        QTest::qWait(150);
        return state->texts;
    }
    QStringList menuOf(QStandardItem *row, const QString &choose = {}, int nth = 0)
    {
        return menuOf(list(), row, choose, nth);
    }

    int activePanes() const
    {
        int n = 0;
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (VideoForm *p = grid()->videoForm(i))
                n += p->isRealPlaying();
        return n;
    }
    void stopAllPanes()
    {
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (VideoForm *p = grid()->videoForm(i))
                if (p->isRealPlaying())
                    p->stopPlay(true);
    }
    DKV_DEV_INFO *loginSim(int i, int kind, const QByteArray &group)
    {
        const DeviceConfig &config = m_sim.device(i)->config();
        const QByteArray key = "127.0.0.1:" + QByteArray::number(m_sim.port(i));
        DKV_DEV_INFO *d = record(kind, key, group, config.recorder ? config.channels : 0, 0, config.name.toUtf8());
        if (!d)
            return nullptr;
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, config.password);
        d->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", config.password.constData(), nullptr, "", -1);
        if (d->lLoginHandle <= 0)
            return nullptr;
        for (int k = 1; k <= d->iChannelCount; ++k)
            channelOf(d, k)->lLoginHandle = d->lLoginHandle;
        list()->addGroupItem(QString::fromUtf8(group), 65535, false);
        list()->addDeviceItem(d);
        list()->addChannelItems(d);
        return d;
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
        QVERIFY(setFactoryBits(true));

        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        c.rebootMs = 300;
        DeviceConfig cam;
        cam.name = "Menu Cam";
        cam.password = "menupw";
        cam.serial = "SIMMENU01";
        cam.model = "IPC-S2";
        cam.capabilityKeys = "support_maintian_restore";
        cam.main = {320, 180, 15, 200000};
        cam.sub = {192, 108, 15, 100000};
        DeviceConfig nvr;
        nvr.name = "Menu NVR";
        nvr.recorder = true;
        nvr.channels = 4;
        nvr.password = "nvrpw";
        nvr.serial = "SIMMENUNVR";
        nvr.model = "NVR-4";
        c.devices << cam << nvr;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));

        localUserLoggedIn = true;
        localUserName = "admin";
        cloudAccountLoggedIn = false;
        g_runMode = 2;   // the list is made in repair mode: actions 20 and 21 exist
        m_window = std::make_unique<MenuWindow>();
        m_window->createPages();
        QVERIFY(view());
        m_window->resize(1400, 900);
        m_window->show();
        view()->setGeometry(0, 82, 1400, 800);
        view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->installEventFilter(&m_events);

        m_camera = loginSim(0, DEV_KIND_LAN_IPC, "Lab");
        QVERIFY(m_camera);
        m_nvr = loginSim(1, DEV_KIND_LAN_NVR, "Lab");
        QVERIFY(m_nvr);
        // the capability answer marks the camera's restore flag (the main window reads it)
        DVK_Loc_SendCommand(m_camera->lLoginHandle, 1020, 0, nullptr, -1);
        QVERIFY(waitFor([&] { return m_camera->bMaintainRestore == 1; }));
        MainviewDeviceList::setWriteAnswerTimeoutMs(1500);
    }
    void cleanup()
    {
        for (const QPointer<QTimer> &t : g_watchers)
            delete t.data();
        g_watchers.clear();
        g_runMode = 2;
        g_engineerStatus = 0;
        store(0).clearAnswerFaults();
        store(1).clearAnswerFaults();
    }
    void cleanupTestCase()
    {
        m_window->removeEventFilter(&m_events);
        stopAllPanes();
        m_window.reset();
        DVK_Loc_LogoutAll();
        // a client made without a parent goes with the program's shutdown, not the window
        delete g_clientFunction;
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // ---- which row offers what

    void switchWithOneGroup()
    {
        QStringList groups;
        registry()->getGroupNames(groups, false);
        QCOMPARE(groups, QStringList{"Lab"});
        bool asked = false;
        onModal<UniversalListSelectorDialog>([&](UniversalListSelectorDialog *dlg) {
            asked = true;
            dlg->reject();
        });
        const int events = m_events.types.count(EVT_MODIFY_DEVICES);
        menuOf(rowOf(m_camera), "Switch groups");
        QTest::qWait(200);
        QVERIFY(!asked);
        QCOMPARE(m_events.types.count(EVT_MODIFY_DEVICES), events);
        QCOMPARE(QByteArray(m_camera->szGroupName), QByteArray("Lab"));
    }

    void rowActionsTable()
    {
        QVERIFY(list()->menuAction(MainviewDeviceList::ActHardwareRestore));
        QVERIFY(list()->menuAction(MainviewDeviceList::ActClearFunctionCode));

        cloudAccountLoggedIn = true;
        DKV_DEV_INFO *lanTwo = listed(list(), 0, "10.48.0.2", "Rows", 2, DEV_FEATURE_TWO_LENSES);
        DKV_DEV_INFO *lanOnvifTwo = listed(list(), 4, "10.48.0.3", "Rows", 2, DEV_FEATURE_TWO_LENSES);
        DKV_DEV_INFO *lanNvr = listed(list(), 1, "10.48.0.4", "Rows", 2);
        DKV_DEV_INFO *lanCam = listed(list(), 0, "10.48.0.5", "Rows");
        DKV_DEV_INFO *onvif = listed(list(), 8, "10.48.0.6", "Rows");
        DKV_DEV_INFO *cloudTwo = listed(list(), 2, "CLOUDTWO48", "Cloud rows", 2, DEV_FEATURE_TWO_LENSES);
        DKV_DEV_INFO *cloudNvr = listed(list(), 3, "CLOUDNVR48", "Cloud rows", 2);
        DKV_DEV_INFO *cloudCam = listed(list(), 2, "CLOUDCAM48", "Cloud rows");
        for (DKV_DEV_INFO *d : {cloudTwo, cloudNvr, cloudCam}) {
            d->isBinder = 0;   // shared: the "003" right decides
            copyText(d->sharePermission, "001,003");
        }
        // data plan of a 4G card that ran out
        auto block = [](DKV_DEV_INFO *d, bool on) {
            d->devSubType = on ? 3 : 0;
            d->comboType = 1;
            d->isTstCard = 1;
            d->NetWorkMode = 2;
        };

        const QStringList lanTwoDevice{"Rename device", "Delete device", "Switch groups", "Reboot device",
                                       "Restore factory", "Factory hardware restored", "Reset the aging time"};
        struct Case {
            const char *name;
            std::function<QStandardItem *()> row;
            std::function<void()> setUp;
            QStringList want;
        };
        const QList<Case> cases = {
            {"cloud root", [&] { return model()->m_cloudRoot; }, [] {}, {"Refresh list"}},
            {"local root", [&] { return model()->m_localRoot; }, [] {}, {"Add group"}},
            {"cloud group", [&] { return groupRow("Cloud rows", true); }, [] {},
             {"Open all video preview", "Close all video preview", "Cloud sort", "Ascending sort", "Descending sort"}},
            {"local group", [&] { return groupRow("Rows"); }, [] {},
             {"Open all video preview", "Close all video preview", "Open all video record", "Close all video record",
              "Rename the group", "Delete the group", "Ascending sort", "Descending sort"}},
            {"LAN two-lens device, restore flag", [&] { return rowOf(lanTwo); }, [&] { lanTwo->bMaintainRestore = 1; },
             lanTwoDevice},
            {"LAN two-lens device, no flag", [&] { return rowOf(lanTwo); }, [&] { lanTwo->bMaintainRestore = 0; },
             {"Rename device", "Delete device", "Switch groups", "Reboot device", "Restore factory", "HWDefRecovery",
              "Reset the aging time"}},
            {"LAN two-lens channel", [&] { return rowOf(channelOf(lanTwo, 2)); }, [] {},
             {"Rename NVR channel", "Remote configuration"}},
            {"ONVIF two-lens device", [&] { return rowOf(lanOnvifTwo); }, [] {},
             {"Rename device", "Delete device", "Switch groups", "Reboot device"}},
            {"ONVIF two-lens channel", [&] { return rowOf(channelOf(lanOnvifTwo, 1)); }, [] {}, {"Rename NVR channel"}},
            {"LAN NVR", [&] { return rowOf(lanNvr); }, [] {},
             {"Rename device", "Delete device", "Remote configuration", "Switch groups", "Reboot device",
              "Restore factory", "Video Manage", "Reset the aging time", "Clear Function Code"}},
            {"LAN NVR channel", [&] { return rowOf(channelOf(lanNvr, 1)); }, [] {}, {"Rename NVR channel"}},
            {"LAN camera", [&] { return rowOf(lanCam); }, [] {},
             {"Rename device", "Delete device", "Remote configuration", "Alarm sound", "Switch groups",
              "Reboot device", "Restore factory", "HWDefRecovery", "Reset the aging time"}},
            {"LAN camera offline", [&] { return rowOf(lanCam); }, [&] { lanCam->iOnlineState = 0; },
             {"Rename device", "Delete device", "Remote configuration", "Switch groups", "Reboot device",
              "Restore factory", "HWDefRecovery", "Reset the aging time"}},
            {"ONVIF camera", [&] { return rowOf(onvif); }, [] {},
             {"Rename device", "Delete device", "Switch groups", "Reboot device", "HWDefRecovery",
              "Reset the aging time"}},
            {"cloud two-lens, engineer", [&] { return rowOf(cloudTwo); }, [] { g_engineerStatus = 1; },
             {"Rename device", "Open all video preview", "Reboot device"}},
            {"cloud two-lens, not engineer", [&] { return rowOf(cloudTwo); }, [] { g_engineerStatus = 0; },
             {"Rename device", "Open all video preview"}},
            {"cloud two-lens channel, engineer", [&] { return rowOf(cloudTwo)->child(0); },
             [] { g_engineerStatus = 1; }, {"Rename NVR channel", "Remote configuration"}},
            {"cloud two-lens channel, plan blocked", [&] { return rowOf(cloudTwo)->child(0); },
             [&] { g_engineerStatus = 1; block(channelOf(cloudTwo, 1), true); }, {"Rename NVR channel"}},
            {"cloud NVR, engineer", [&] { return rowOf(cloudNvr); }, [] { g_engineerStatus = 1; },
             {"Rename device", "Open all video preview", "Reboot device", "Remote configuration", "Video Manage"}},
            {"cloud NVR, plan bits do not count", [&] { return rowOf(cloudNvr); },
             [&] { g_engineerStatus = 1; block(cloudNvr, true); },
             {"Rename device", "Open all video preview", "Reboot device", "Remote configuration", "Video Manage"}},
            {"cloud NVR without 003", [&] { return rowOf(cloudNvr); },
             [&] { g_engineerStatus = 1; copyText(cloudNvr->sharePermission, "001"); },
             {"Rename device", "Open all video preview"}},
            {"cloud NVR channel", [&] { return rowOf(cloudNvr)->child(0); }, [] { g_engineerStatus = 1; },
             {"Rename NVR channel"}},
            {"cloud camera, engineer", [&] { return rowOf(cloudCam); }, [] { g_engineerStatus = 1; },
             {"Rename device", "Reboot device", "Remote configuration"}},
            {"cloud camera, not engineer", [&] { return rowOf(cloudCam); }, [] { g_engineerStatus = 0; },
             {"Rename device"}},
            {"cloud camera, plan blocked", [&] { return rowOf(cloudCam); },
             [&] { g_engineerStatus = 1; block(cloudCam, true); }, {"Rename device"}},
            {"cloud camera without 003", [&] { return rowOf(cloudCam); },
             [&] { g_engineerStatus = 1; block(cloudCam, false); copyText(cloudCam->sharePermission, "001"); },
             {"Rename device"}},
        };
        for (const Case &c : cases) {
            c.setUp();
            QStandardItem *row = c.row();
            QVERIFY2(row, c.name);
            QCOMPARE(menuOf(row), c.want);
        }
        // outside repair mode the flag no longer names the action
        g_runMode = 0;
        QCOMPARE(menuOf(rowOf(lanTwo)).at(5), QString("HWDefRecovery"));
        g_runMode = 2;
        cloudAccountLoggedIn = false;
    }

    // ---- groups

    void sorts()
    {
        listed(list(), 0, "10.48.1.1", "Sorted");
        DKV_DEV_INFO *nvr = listed(list(), 1, "10.48.1.2", "Sorted", 3);
        listed(list(), 0, "10.48.1.3", "Sorted");
        QStandardItem *group = groupRow("Sorted");
        QStandardItem *nvrRow = rowOf(nvr);
        nvrRow->child(0)->setText("B");
        nvrRow->child(1)->setText("C");
        nvrRow->child(2)->setText("A");
        auto texts = [](QStandardItem *row) {
            QStringList t;
            for (int i = 0; i < row->rowCount(); ++i)
                t << row->child(i)->text();
            return t;
        };
        menuOf(group, "Descending sort");
        QCOMPARE(texts(group), QStringList({"10.48.1.3", "10.48.1.2", "10.48.1.1"}));
        QCOMPARE(texts(nvrRow), QStringList({"A", "B", "C"}));
        nvrRow->sortChildren(0, Qt::DescendingOrder);
        menuOf(group, "Ascending sort");
        QCOMPARE(texts(group), QStringList({"10.48.1.1", "10.48.1.2", "10.48.1.3"}));
        QCOMPARE(texts(nvrRow), QStringList({"A", "B", "C"}));
    }

    void cloudSort()
    {
        cloudAccountLoggedIn = true;
        DKV_DEV_INFO *a = listed(list(), 2, "CLSORTA", "Cloud sorted");
        DKV_DEV_INFO *b = listed(list(), 2, "CLSORTB", "Cloud sorted");
        DKV_DEV_INFO *c = listed(list(), 2, "CLSORTC", "Cloud sorted");
        a->seq = 1;
        b->seq = 2;
        c->seq = 3;
        c->isTop = 1;
        QStandardItem *group = groupRow("Cloud sorted", true);
        menuOf(group, "Cloud sort");
        QCOMPARE(group->child(0)->text(), QString("CLSORTC"));
        QCOMPARE(group->child(1)->text(), QString("CLSORTA"));
        QCOMPARE(group->child(2)->text(), QString("CLSORTB"));
        cloudAccountLoggedIn = false;
    }

    void groupPlayAndClose()
    {
        grid()->setSplitScreen(4, false);
        QCOMPARE(grid()->splitCount(), 4);
        DKV_DEV_INFO *off = listed(list(), 0, "10.48.2.1", "Play");
        off->iOnlineState = 0;
        listed(list(), 0, "10.48.2.2", "Play");
        DKV_DEV_INFO *nvr = listed(list(), 1, "10.48.2.3", "Play", 4);
        channelOf(nvr, 2)->iOnlineState = 0;
        listed(list(), 0, "10.48.2.4", "Play");
        listed(list(), 0, "10.48.2.5", "Play");
        const int marks = grid()->playStatusChangeCount();
        menuOf(groupRow("Play"), "Open all video preview");
        // camera 2, recorder channels 1, 3 and 4: one page, channels one by one
        QCOMPARE(activePanes(), 4);
        TDevTreeNode *n = SimpleDevTreeModel::nodeData(groupRow("Play"));
        QCOMPARE(int(n->allPlaying), 1);
        // the stored group carries the playing flag beside the recording one
        const QString flags = "select hex(substr(record,137,8)) from device_groups where cast(name as text)='Play'";
        QCOMPARE(sqlite(flags), QString("0000000001000000"));
        QVERIFY(grid()->playStatusChangeCount() > marks);

        const int clears = grid()->clearPlayStatusCount();
        menuOf(groupRow("Play"), "Close all video preview");
        QCOMPARE(activePanes(), 0);
        QCOMPARE(int(n->allPlaying), 0);
        QCOMPARE(grid()->clearPlayStatusCount(), clears + 1);
        QCOMPARE(sqlite(flags), QString("0000000000000000"));
        stopAllPanes();
    }

    void deviceOpenAll()
    {
        cloudAccountLoggedIn = true;
        g_engineerStatus = 1;
        DKV_DEV_INFO *eight = listed(list(), 3, "CLOUD8CH48", "Open all", 8);
        DKV_DEV_INFO *ten = listed(list(), 3, "CLOUD10CH48", "Open all", 10);
        channelOf(ten, 4)->iOnlineState = 0;
        grid()->setSplitScreen(4, false);
        menuOf(rowOf(eight), "Open all video preview");
        QCOMPARE(grid()->splitCount(), 9);
        QCOMPARE(activePanes(), 8);
        menuOf(rowOf(ten), "Open all video preview");
        QCOMPARE(grid()->splitCount(), 16);
        QCOMPARE(activePanes(), 9);   // the others stopped first; the offline channel stays out
        stopAllPanes();
        const QList<QPair<int, int>> splits = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 6}, {7, 9}, {8, 9},
                                               {10, 16}, {17, 25}, {30, 36}, {40, 49}, {50, 64}};
        for (const auto &[channels, split] : splits)
            QCOMPARE(MainviewDeviceList::splitForChannelCount(channels), split);
        cloudAccountLoggedIn = false;
    }

    void addGroupOnce()
    {
        QStandardItem *root = model()->m_localRoot;
        const int rows = root->rowCount();
        menuOf(root, "Add group");
        menuOf(root, "Add group");
        QCOMPARE(root->rowCount(), rows + 1);
        QStandardItem *added = root->child(rows);
        QCOMPARE(added->text(), QString("NewGroupName"));
        auto *edit = qobject_cast<QLineEdit *>(
            list()->findChild<QTreeView *>("m_treeDevlist")->indexWidget(added->index()));
        QVERIFY(edit);
        QCOMPARE(edit->maxLength(), 42);
        QCOMPARE(edit->selectedText(), QString("NewGroupName"));
        // the placeholder goes again (its own edit slot stores or drops it)
        list()->findChild<QTreeView *>("m_treeDevlist")->setIndexWidget(added->index(), nullptr);
        model()->m_lanGroupIndex.remove("NewGroupName");
        SimpleDevTreeModel::freeItemData(added);
        root->removeRow(rows);
    }

    void switchGroups()
    {
        DKV_DEV_INFO *mover = listed(list(), 0, "10.48.3.1", "From");
        TDbDevInfo row {};
        DevNameManagement::toDbDeviceRecord(mover, &row, nullptr);
        QCOMPARE(cms_db_saveDevices(localUserName.toUtf8().constData(), &row, 1), 0);
        const QString group = "select hex(substr(record,137,5)) from devices where cast(dev_key as text)='10.48.3.1'";
        QCOMPARE(sqlite(group), QString("46726F6D00"));   // "From"

        bool asked = false;
        onModal<UniversalListSelectorDialog>([&](UniversalListSelectorDialog *dlg) {
            asked = dlg->currentItem() == "From";
            dlg->setCurrentItem("Lab");
            dlg->accept();
        });
        menuOf(rowOf(mover), "Switch groups");
        QVERIFY(asked);
        QCOMPARE(sqlite(group), QString("4C61620000"));   // "Lab"
        QStandardItem *moved = model()->findItem("10.48.3.1", false);
        QVERIFY(moved);
        QCOMPARE(moved->parent(), groupRow("Lab"));
    }

    void deleteDevice()
    {
        DKV_DEV_INFO *gone = listed(list(), 0, "10.48.4.1", "Lab");
        TDbDevInfo row {};
        DevNameManagement::toDbDeviceRecord(gone, &row, nullptr);
        QCOMPARE(cms_db_saveDevices(localUserName.toUtf8().constData(), &row, 1), 0);
        const QString stored = "select count(*) from devices where cast(dev_key as text)='10.48.4.1'";
        QCOMPARE(sqlite(stored), QString("1"));
        menuOf(rowOf(gone), "Delete device");
        QCOMPARE(sqlite(stored), QString("0"));
        QVERIFY(!model()->findItem("10.48.4.1", false));
        DKV_DEV_INFO *left = nullptr;
        QCOMPARE(registry()->getDevInfo("10.48.4.1", &left), -1);
        m_keys.removeAll("10.48.4.1");
    }

    void groupRecording()
    {
        RecordScheduleManager *engine = g_clientFunction->recordScheduleManager();
        QVERIFY(engine);
        engine->loadSchemes();
        QCOMPARE(engine->addScheme("Menu night"), 0);
        auto s = std::make_unique<RecordScheme>();
        QCOMPARE(engine->getScheme("Menu night", s.get()), 0);
        std::memset(s->storagePath, 0, sizeof s->storagePath);
        copyText(s->storagePath[0], sizeof s->storagePath[0], (m_dir.path() + "/records").toUtf8());
        s->iStoragePathCount = 1;
        QCOMPARE(engine->updateScheme(s.get()), 0);
        m_window->recordSchedulePage()->reloadSchemeTree();
        listed(list(), 0, "10.48.5.1", "Rec");
        QStandardItem *group = groupRow("Rec");
        TDevTreeNode *n = SimpleDevTreeModel::nodeData(group);
        auto storedFlag = [&] {
            return sqlite("select hex(substr(record,137,4)) from device_groups where cast(name as text)='Rec'");
        };
        const QString before = storedFlag();

        onModal<UniversalListSelectorDialog>([](UniversalListSelectorDialog *dlg) { dlg->reject(); });
        menuOf(group, "Open all video record");
        QCOMPARE(int(n->allRecording), 0);
        QCOMPARE(storedFlag(), before);

        onModal<UniversalListSelectorDialog>([](UniversalListSelectorDialog *dlg) {
            dlg->setCurrentItem("Menu night");
            dlg->accept();
        });
        menuOf(group, "Open all video record");
        QCOMPARE(int(n->allRecording), 1);
        QCOMPARE(storedFlag(), QString("01000000"));

        menuOf(group, "Close all video record");
        QCOMPARE(int(n->allRecording), 0);
        QCOMPARE(storedFlag(), QString("00000000"));
    }

    // ---- device commands against devsim

    void rebootAndRestore()
    {
        m_events.statuses.clear();
        const int before = sent(0, 1007);
        menuOf(rowOf(m_camera), "Reboot device");
        QVERIFY(waitFor([&] { return sent(0, 1007) == before + 1; }));
        // the device goes away and comes back: the SDK reports it lost, then logged in
        QVERIFY(waitFor(
            [&] {
                int lost = -1;
                for (int i = 0; i < m_events.statuses.size(); ++i) {
                    if (m_events.statuses[i].handle != m_camera->lLoginHandle)
                        continue;
                    if (m_events.statuses[i].code == 5)
                        lost = i;
                    if (m_events.statuses[i].code == 4 && lost >= 0)
                        return true;
                }
                return false;
            },
            15000));

        // a changed document goes back to its seed
        store(0).handle(ConfigStore::Call::Set, 1205, -1, "<REQUEST_PARAM MaxUptimeConfig=\"9\" />", true);
        QVERIFY(store(0).document(207).contains("MaxUptimeConfig=\"9\""));
        QVERIFY(waitFor([&] { return m_camera->iOnlineState == 1; }, 10000));
        QElapsedTimer t;
        t.start();
        menuOf(rowOf(m_camera), "Restore factory");
        QVERIFY(t.elapsed() >= 100);
        QVERIFY(waitFor([&] { return !store(0).document(207).contains("MaxUptimeConfig=\"9\""); }));
        QVERIFY(waitFor([&] { return m_camera->iOnlineState == 1; }, 15000));
    }

    void hardwareRecovery()
    {
        QVERIFY(waitFor([&] { return m_camera->iOnlineState == 1; }, 15000));
        g_runMode = 0;
        store(0).clearCommandLog();
        // a "no" sends nothing
        answerBox("no");
        menuOf(rowOf(m_camera), "HWDefRecovery");
        QTest::qWait(300);
        QVERIFY(sentCodes(0).isEmpty());

        // the device's answer decides: success reboots
        answerBox("yes");
        QString result, title;
        QTimer::singleShot(300, [&] { answerBox("OK", &result, &title); });
        menuOf(rowOf(m_camera), "HWDefRecovery");
        QVERIFY(waitFor([&] { return !result.isEmpty(); }));
        QCOMPARE(result, QString("Configuration successe"));
        QCOMPARE(title, QString("Successe"));
        QVERIFY(waitFor([&] { return sent(0, 1007) == 1; }));
        QCOMPARE(sentCodes(0).mid(0, 3), QList<int>({1002, 1100, 1007}));
        QVERIFY(waitFor([&] { return m_camera->iOnlineState == 1; }, 15000));

        // refused or never answered: a failure and no reboot
        for (ConfigStore::Fault fault : {ConfigStore::Fault::Status, ConfigStore::Fault::Silent}) {
            store(0).clearCommandLog();
            store(0).setAnswerFault(1100, fault, false, -1);
            answerBox("yes");
            result.clear();
            QTimer::singleShot(300, [&] { answerBox("OK", &result, &title); });
            menuOf(rowOf(m_camera), "HWDefRecovery");
            QVERIFY(waitFor([&] { return !result.isEmpty(); }, 4000));
            QCOMPARE(result, QString("Configuration failure"));
            QCOMPARE(title, QString("Error"));
            QTest::qWait(300);
            QCOMPARE(sent(0, 1100), 1);
            QCOMPARE(sent(0, 1007), 0);
        }

        // function codes: their hint, then the recovery as before
        const QList<QPair<QStringList, QString>> hints = {
            {{"4"}, "dev contain humanface funcode, please confirm"},
            {{"5"}, "dev contain licesplate funcode, please confirm"},
            {{"4", "5"}, "dev contain humanface and licesplate funcode, please confirm"}};
        for (const auto &[codes, hint] : hints) {
            QVERIFY(waitFor([&] { return m_camera->iOnlineState == 1; }, 15000));
            m_camera->funcCodes = codes;
            store(0).setAnswerFault(1100, ConfigStore::Fault::Status, false, -1);
            answerBox("yes");
            QTimer::singleShot(300, [&] { answerBox("OK"); });
            menuOf(rowOf(m_camera), "HWDefRecovery");
            QVERIFY(waitFor([&] { return list()->hintBox()->isVisible(); }, 4000));
            QCOMPARE(list()->hintBox()->text(), hint);
            list()->hintBox()->close();
            QTest::qWait(300);
        }
        m_camera->funcCodes.clear();

        // repair mode with the restore flag: the factory reset of the maintenance tool
        g_runMode = 2;
        store(0).clearCommandLog();
        // no answer: the main window's reset message does not replace the hint
        store(0).setAnswerFault(1206, ConfigStore::Fault::Silent);
        answerBox("yes");
        menuOf(rowOf(m_camera), "Factory hardware restored");
        QCOMPARE(list()->hintBox()->text(), QString("Reseting..."));
        QVERIFY(waitFor([&] { return sent(0, 1206) == 1; }));
        QVERIFY(!sentCodes(0).contains(1100));
        list()->hintBox()->close();
        QVERIFY(waitFor([&] { return m_camera->iOnlineState == 1; }, 15000));
    }

    void agingReset()
    {
        // a recorder without the firmware flag is refused before anything is sent
        store(1).clearCommandLog();
        m_nvr->bAgingDataReset = 0;
        QString refusal;
        answerBox("yes");
        QTimer::singleShot(300, [&] { answerBox("OK", &refusal); });
        menuOf(rowOf(m_nvr), "Reset the aging time");
        QVERIFY(waitFor([&] { return !refusal.isEmpty(); }));
        QCOMPARE(refusal, QString("The current device firmware does not support this function"));
        QCOMPARE(sent(1, 1205), 0);

        // a camera: 1205, then 207 100 ms later, and the main window's message
        QVERIFY(waitFor([&] { return m_camera->iOnlineState == 1; }, 15000));
        store(0).clearCommandLog();
        QString shown;
        onModal<QMessageBox>([&](QMessageBox *box) {
            if (box->text() == "Are you sure to reset the aging time?") {
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == "yes")
                        b->click();
                QTimer::singleShot(50, [&] { answerBox("OK", &shown); });
            }
        });
        menuOf(rowOf(m_camera), "Reset the aging time");
        QVERIFY(waitFor([&] { return !shown.isEmpty(); }));
        QCOMPARE(shown, QString("Aging time reset succeed"));
        qint64 setAt = 0, readAt = 0;
        QCOMPARE(sent(0, 1205, &setAt), 1);
        QCOMPARE(sent(0, 207, &readAt), 1);
        QVERIFY(readAt - setAt >= 90);
        for (const ConfigStore::LoggedCommand &c : store(0).commandLog())
            if (c.code == 1205)
                QCOMPARE(c.body, QByteArray("<REQUEST_PARAM\r\nMaxUptimeConfig=\"2\"\r\n/>"));
    }

    void clearFunctionCode()
    {
        store(1).clearCommandLog();
        m_nvr->funcCodes.clear();
        QString text;
        answerBox("yes");
        QTimer::singleShot(300, [&] { answerBox("OK", &text); });
        menuOf(rowOf(m_nvr), "Clear Function Code");
        QVERIFY(waitFor([&] { return !text.isEmpty(); }));
        QCOMPARE(text, QString("The current device firmware does not support this function"));
        QCOMPARE(sent(1, 1549), 0);

        m_nvr->funcCodes = QStringList{"4"};
        text.clear();
        answerBox("yes");
        QTimer::singleShot(300, [&] { answerBox("OK", &text); });
        menuOf(rowOf(m_nvr), "Clear Function Code");
        QVERIFY(waitFor([&] { return !text.isEmpty(); }));
        QCOMPARE(text, QString("Clear function code succeed"));
        QCOMPARE(sent(1, 1549), 1);
    }

    // ---- remote configuration

    void remoteConfigOfSleepingCamera()
    {
        cloudAccountLoggedIn = true;
        g_engineerStatus = 1;
        DKV_DEV_INFO *sleeper = listed(list(), 2, "48001", "Cloud battery");
        sleeper->feature |= DEV_FEATURE_BATTERY;
        sleeper->NetWorkMode = 2;
        sleeper->onlineStatus4g = 1;
        sleeper->iOnlineState = 0;
        int waited = 0;
        QString prompt;
        onModal<PromptWaiting_Dlg>([&](PromptWaiting_Dlg *dlg) {
            prompt = dlg->promptText();
            waited = dlg->tickLimit();
            dlg->reject();
        });
        const int configEvents = m_events.types.count(EVT_SET_CONFIG_CHANNEL);
        menuOf(rowOf(sleeper), "Remote configuration");
        QCOMPARE(prompt, QString("The device is being awakened from sleep mode, \nPlease wait."));
        QCOMPARE(waited, 100);
        // rejected: no configuration is asked for
        QCOMPARE(m_events.types.count(EVT_SET_CONFIG_CHANNEL), configEvents);
        cloudAccountLoggedIn = false;
    }

    void remoteConfigOfRecorders()
    {
        cloudAccountLoggedIn = true;
        g_engineerStatus = 1;
        DKV_DEV_INFO *cloudNvr = listed(list(), 3, "CLOUDNVRCFG48", "Cloud cfg", 2);
        QList<QPair<DKV_DEV_INFO *, int>> opened;
        auto watch = [&] {
            QTimer::singleShot(300, [&] {
                if (CNVRConfig *w = grid()->nvrConfigWindow()) {
                    opened << qMakePair(w->device(), w->currentGroup());
                    QVERIFY(grid()->isConfigDialogOpen());
                    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
                    if (!dir.isEmpty())
                        w->grab().save(dir + QStringLiteral("/nvr_config_%1.png").arg(opened.size()));
                    w->closeButton()->click();
                }
            });
        };
        watch();
        menuOf(rowOf(cloudNvr), "Remote configuration");
        QVERIFY(waitFor([&] { return opened.size() == 1; }));
        watch();
        menuOf(rowOf(m_nvr), "Remote configuration");
        QVERIFY(waitFor([&] { return opened.size() == 2; }));
        QCOMPARE(opened[0], qMakePair(cloudNvr, 4));
        QCOMPARE(opened[1], qMakePair(m_nvr, 0));
        QVERIFY(!grid()->isConfigDialogOpen());
        cloudAccountLoggedIn = false;
    }

    void videoManageOpensChannelManager()
    {
        QString firstChannel;
        int found = -1;
        QTimer::singleShot(1500, [&] {
            if (MainChannelManageWidget *w = grid()->channelManager()) {
                if (QTableWidgetItem *cell = w->channelTable()->item(0, 1))
                    firstChannel = cell->text();
                found = w->cameraList().size();
                const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
                if (!dir.isEmpty())
                    w->grab().save(dir + "/nvr_channel_manager.png");
                w->closeButton()->click();
            }
        });
        menuOf(rowOf(m_nvr), "Video Manage");
        // devsim's channel list and the cameras of its search reached the window through
        // the main window
        QVERIFY2(!firstChannel.isEmpty(), "no channel row");
        QVERIFY2(found > 0, qPrintable(QString::number(found)));
        // closing empties the channel table, the search side stays
        QCOMPARE(grid()->channelManager()->channelTable()->rowCount(), 0);
        QCOMPARE(grid()->channelManager()->cameraList().size(), found);
    }

    // ---- the grid's recorder windows

    void nvrWindowGeometry_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QRect>("want");
        QTest::newRow("1920 manager") << QSize(1920, 1080) << QRect(0, 0, 1920, 1040) << true
                                      << QRect(384, 115, 1152, 810);
        QTest::newRow("1920 config") << QSize(1920, 1080) << QRect(0, 0, 1920, 1040) << false
                                     << QRect(384, 115, 1152, 810);
        QTest::newRow("2560 manager") << QSize(2560, 1440) << QRect(0, 0, 2560, 1400) << true
                                      << QRect(515, 90, 1530, 1220);
        QTest::newRow("2560 config") << QSize(2560, 1440) << QRect(0, 0, 2560, 1400) << false
                                     << QRect(640, 280, 1280, 840);
        // a second screen to the right: centred on its own area, odd sizes rounded down
        QTest::newRow("1366 right") << QSize(1366, 768) << QRect(1920, 0, 1366, 738) << false
                                    << QRect(1920 + 273, 81, 819, 576);
    }
    void nvrWindowGeometry()
    {
        QFETCH(QSize, screen);
        QFETCH(QRect, available);
        QFETCH(bool, manager);
        QFETCH(QRect, want);
        QCOMPARE(MainviewVideoWidget::nvrWindowGeometry(screen, available, manager), want);
    }

    void channelManagerReusedAndAnswers()
    {
        // the window opened again from the menu: the same window, a new list request,
        // sized to the 1920 x 1080 screen under the cursor
        MainChannelManageWidget *first = grid()->channelManager();
        QVERIFY(first);
        const int lists = sent(1, 3803);
        QSize shownSize;
        QTimer::singleShot(800, [&] {
            shownSize = first->size();
            QVERIFY(grid()->isConfigDialogOpen());
            first->closeButton()->click();
        });
        menuOf(rowOf(m_nvr), "Video Manage");
        QCOMPARE(grid()->channelManager(), first);
        QVERIFY(waitFor([&] { return sent(1, 3803) == lists + 1; }));
        QCOMPARE(shownSize, QSize(1152, 810));
        QVERIFY(!grid()->isConfigDialogOpen());

        // refusals and drops of the forwarders change nothing
        const int cameras = first->cameraList().size();
        QCOMPARE(grid()->onCloudNvrChannelListResponse("<ChannelInfo ChannelId=\"1\" />"), -1);
        QCOMPARE(grid()->onCloudNvrChannelListResponse(QString()), -1);
        QCOMPARE(grid()->onNvrChannelModifyIpResponse(m_nvr->lLoginHandle, "ab"), -1);
        QCOMPARE(grid()->onNvrChannelModifyIpResponse(m_nvr->lLoginHandle, nullptr), -1);
        QCOMPARE(grid()->onNvrChannelListResponse(987654, "<ChannelInfo />"), -1);
        QCOMPARE(grid()->onIpcSearchResponse(0, nullptr), -1);
        // a cloud answer without its marker is dropped quietly; an unknown device refused
        QCOMPARE(grid()->onCloudNvrChannelListResponse("<DevId>CLOUDNVR48</DevId><Other />"), 0);
        QCOMPARE(grid()->onCloudNvrChannelModifyIpResponse("<DevId>NOSUCH48</DevId><REQUEST_PARAM A=\"1\" />"), -1);
        QCOMPARE(grid()->onCloudNvrChannelListResponse("<DevId>NOSUCH48</DevId><ChannelInfo />"), -1);
        // another recorder's camera is not taken
        QCOMPARE(grid()->onCloudIpcSearchResponse("<DevId>X</DevId><IPCINFO Protocol=\"ZEL\" IPAddress=\"127.0.0.96\" />"), 0);
        QCOMPARE(grid()->onIpcSearchResponse(987654, "<IPCINFO Protocol=\"ZEL\" IPAddress=\"127.0.0.96\" />"), 0);
        QCOMPARE(first->cameraList().size(), cameras);
        // the recorder's own answers reach the manager: LAN by login handle, cloud by id
        // from their marker on
        QCOMPARE(grid()->onIpcSearchResponse(m_nvr->lLoginHandle, "<IPCINFO Protocol=\"ZEL\" IPAddress=\"127.0.0.97\" />"), 0);
        const QString key = QString::fromUtf8(m_nvr->szDevKey);
        QCOMPARE(grid()->onCloudIpcSearchResponse("<DevId>" + key + "</DevId><IPCINFO Protocol=\"ZEL\" IPAddress=\"127.0.0.98\" />"), 0);
        QCOMPARE(first->cameraList().size(), cameras + 2);

        // the main window's cloud handler hands the recorder answers to the grid; channel
        // names only while the manager is shown
        auto cloudAnswer = [&](int type, const QByteArray &text) {
            auto *info = new TCloudResponseInfo;
            info->type = type;
            info->data = new char[text.size() + 1];
            std::memcpy(info->data, text.constData(), size_t(text.size()) + 1);
            return m_window->onCloudDeviceResponse(info);
        };
        const QByteArray id = "<DevId>" + QByteArray(m_nvr->szDevKey) + "</DevId>";
        cloudAnswer(3801, id + "<IPCINFO Protocol=\"ZEL\" IPAddress=\"127.0.0.95\" />");
        QCOMPARE(first->cameraList().size(), cameras + 3);
        cloudAnswer(3810, id + "<REQUEST_PARAM IsChangIP=\"1\" IPAddressOld=\"127.0.0.95\" IPAddressNew=\"127.0.0.94\" />");
        QCOMPARE(QByteArray(first->cameraList().last()->address), QByteArray("127.0.0.94"));
        cloudAnswer(3809, id + "<REQUEST_PARAM IsChangIP=\"1\" IPAddressOld=\"127.0.0.94\" IPAddressNew=\"127.0.0.93\" />");
        QCOMPARE(QByteArray(first->cameraList().last()->address), QByteArray("127.0.0.93"));
    }

    void configWindowTakesAnswersWhileShown()
    {
        // while the configuration window is up, the recorder's LAN answers reach the page
        // that reads them, and a cloud version answer arrives as the window's 3030
        const QByteArray marked = "<Overlay ChannelId=\"0\" Enable=\"1\" Transparency=\"2\"></Overlay>";
        QByteArray osd, version;
        QTimer::singleShot(500, [&] {
            CNVRConfig *w = grid()->nvrConfigWindow();
            store(1).setAnswerFault(2550, ConfigStore::Fault::Body, false, 0, marked);
            DVK_Loc_GetConfig(m_nvr->lLoginHandle, 2550, 0, nullptr, 0, nullptr, 0);
            waitFor([&] { return w->previewPage()->lastAnswer() == marked; }, 3000);
            osd = w->previewPage()->lastAnswer();
            auto *info = new TCloudResponseInfo;
            info->type = 1012;
            const QByteArray text = "<DevId>" + QByteArray(m_nvr->szDevKey) +
                                    "</DevId><RESPONSE_PARAM DeviceIdentify=\"NVR-S4-V1\" />";
            info->data = new char[text.size() + 1];
            std::memcpy(info->data, text.constData(), size_t(text.size()) + 1);
            m_window->onCloudDeviceResponse(info);
            version = w->systemInfoPage()->findChild<QLineEdit *>("m_lineEditSoftVersion")->text().toUtf8();
            w->closeButton()->click();
        });
        menuOf(rowOf(m_nvr), "Remote configuration");
        QVERIFY(waitFor([&] { return !osd.isEmpty(); }, 5000));
        QCOMPARE(osd, marked);
        QCOMPARE(version, QByteArray("NVR-S4-V1"));   // the identity stands in for the missing version
        // closed: nothing more reaches it
        DVK_Loc_GetConfig(m_nvr->lLoginHandle, 2550, 0, nullptr, 0, nullptr, 0);
        QTest::qWait(500);
        QCOMPARE(grid()->nvrConfigWindow()->previewPage()->lastAnswer(), marked);
    }

    // Last: a second list on the shared tree model.
    void maintenanceActionsNeedTheirModes()
    {
        // made outside repair mode and without the factory bits: none of the three, and
        // a later mode change adds none
        g_runMode = 0;
        QVERIFY(setFactoryBits(false));
        MainView plainView;
        QVERIFY(setFactoryBits(true));
        g_runMode = 2;
        MainviewDeviceList *plain = plainView.deviceList();
        for (int a : {MainviewDeviceList::ActHardwareRestore, MainviewDeviceList::ActResetAgingTime,
                      MainviewDeviceList::ActClearFunctionCode})
            QVERIFY(!plain->menuAction(a));
        QList<QAction *> actions = plain->menuActionsForRow(rowOf(m_camera));
        QStringList texts;
        for (QAction *a : actions)
            texts << a->text();
        QCOMPARE(texts, QStringList({"Rename device", "Delete device", "Remote configuration", "Alarm sound",
                                     "Switch groups", "Reboot device", "Restore factory"}));
    }
};

QTEST_MAIN(TestDeviceListMenu)
#include "tst_device_list_menu.moc"
