// The main menu and the cloud account menu offscreen: the items by login state, start
// with the session, change of user, cloud logout, second logins, the upgrade notice,
// the LAN logins and pane restore after a login, and the export tool.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "devkora.h"
#include "local_config_records.h"
#include "virtual_device.h"
#include "dkv_dev_info.h"
#include "tool_page.h"
#include "global.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "stavel.h"
#include "t_action_widget.h"
#include "t_cloud_response_info.h"
#include "t_widget_action.h"
#include "test_support.h"
#include "upgrade_dlg.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QDateTime>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

class MenuWindow : public MainWindow
{
public:
    int oneClickAddRequests = 0;

protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
    // the search itself is the device additions' (its own tests)
    void startOneClickAdd() override { ++oneClickAddRequests; }
};

QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            out << "-";
        else if (auto *w = qobject_cast<TWidgetAction *>(a))
            out << w->actionWidget()->text();
        else
            out << a->text();
    }
    return out;
}

QList<int> tabOrder(MainWindow *w)
{
    auto *layout = w->findChild<QHBoxLayout *>("m_hlayoutToolPage");
    QList<int> ids;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (auto *tab = qobject_cast<ToolPage *>(layout->itemAt(i)->widget()))
            ids << tab->pageId();
    return ids;
}

QAction *menuItem(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (auto *w = qobject_cast<TWidgetAction *>(a))
            if (w->actionWidget()->text() == text)
                return a;
    return nullptr;
}

char *heapText(const QByteArray &text)
{
    char *p = new char[size_t(text.size()) + 1];
    std::memcpy(p, text.constData(), size_t(text.size()) + 1);
    return p;
}

QJsonObject cloudCamera(qint64 id)
{
    return QJsonObject{{"devId", id}, {"devSn", QString("SNM%1").arg(id)}, {"devType", 100}, {"devIsOnline", 1},
                       {"isCorrectPassword", 1}, {"groupId", 0}, {"devName", QString("Cam %1").arg(id)}};
}

QList<bool> autoLogins()
{
    std::string json;
    cms_db_loadJsonData("SystemConfig", json);
    const QJsonObject login =
        QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("LoginConfig").toObject();
    QList<bool> flags;
    for (const char *m : {"LocalUser", "CloudUser", "ScanCodeUser"})
        flags << login.value(m).toObject().value("AutoLogin").toBool();
    return flags;
}

void seedAutoLogins()
{
    QCOMPARE(cms_db_saveJsonData("SystemConfig",
                                 R"({"LoginConfig":{"LocalUser":{"AutoLogin":true,"LastUser":"admin"},)"
                                 R"("CloudUser":{"AutoLogin":true},"ScanCodeUser":{"AutoLogin":true}}})"),
             0L);
}

} // namespace

class TstMainMenu : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    QTemporaryDir m_xdg;
    std::unique_ptr<MenuWindow> m_window;
    DevSim m_sim;

    MainviewDeviceList *tree() const { return m_window->mainView()->deviceList(); }
    void postCloudList(const QJsonArray &list, int code = 8195)
    {
        auto *info = new TCloudResponseInfo;
        info->type = code;
        info->data = heapText(QJsonDocument(list).toJson(QJsonDocument::Compact));
        QCoreApplication::postEvent(m_window.get(),
                                    new VantoraEvent(EVT_CLOUD_DEVICE_RESPONSE, reinterpret_cast<qint64>(info), 0));
        QCoreApplication::sendPostedEvents(m_window.get());
    }
    int cloudRowsInTree() const
    {
        int n = 0;
        for (DKV_DEV_INFO *d : tree()->getDevicesInTreeOrder())
            n += d && isCloudDevice(d);
        return n;
    }
    static TUpgradeInfo offer(int code, int strategy)
    {
        TUpgradeInfo o;
        o.version = QString("1.0.%1").arg(code);
        o.versionCode = code;
        o.upgradeStrategy = strategy;
        o.releaseNotes = "notes";
        o.fileMd5 = "00";
        o.downloadUrl = "https://127.0.0.1/installer.run";
        return o;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_xdg.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        localUserLoggedIn = false;
        cloudAccountLoggedIn = true;
        localUserName = "admin";
        cloudAccountName = "menu@cloud.test";
        // no dialog runs for real: each test says what the user does
        MainWindow::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        m_window = std::make_unique<MenuWindow>();
        // the close request only: the window must not end the test program
        disconnect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp, m_window.get(), nullptr);
        m_window->slotCheckUpgradeVersionResult(0, QString(), TUpgradeInfo());
        QVERIFY(m_window->mainView());
    }
    void cleanupTestCase()
    {
        MainWindow::setDialogRunner({});
        m_window.reset();
        delete g_clientFunction;
        m_sim.stop();
        cms_db_close();
    }

    // Items by login state; the second login of each kind and a rejected one.
    void menuFollowsTheLogins()
    {
        m_window->buildMainMenu();
        QCOMPARE(menuTexts(m_window->mainMenu()),
                 (QStringList{"Boot Automatic", "Lock screen", "Change user", "login local account", "-", "About"}));

        // rejected: nothing changes
        int runs = 0;
        MainWindow::setDialogRunner([&](QDialog *) { ++runs; return int(QDialog::Rejected); });
        menuItem(m_window->mainMenu(), "login local account")->trigger();
        QCOMPARE(runs, 1);
        QVERIFY(!localUserLoggedIn);
        QCOMPARE(tabOrder(m_window.get()), (QList<int>{0, 3, 5}));

        // accepted: the local tabs and items join; the login row leaves the tree
        MainWindow::setDialogRunner([&](QDialog *) {
            localUserLoggedIn = true;
            return int(QDialog::Accepted);
        });
        QVERIFY(tree()->localLoginItem());
        menuItem(m_window->mainMenu(), "login local account")->trigger();
        QCOMPARE(tabOrder(m_window.get()), (QList<int>{0, 1, 2, 3, 4, 5}));
        QVERIFY(!tree()->localLoginItem());
        m_window->buildMainMenu();
        QCOMPARE(menuTexts(m_window->mainMenu()),
                 (QStringList{"Boot Automatic", "Lock screen", "Change user", "modify local password", "Lumexa", "-",
                              "About"}));
        MainWindow::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
    }

    void bootAutomaticTogglesEntryAndItem()
    {
        const QString entry = m_xdg.path() + "/autostart/Vantora.desktop";
        QFile::remove(entry);
        for (bool on : {true, false}) {
            m_window->buildMainMenu();
            QCOMPARE(m_window->bootAutomaticAction()->isChecked(), !on);
            m_window->bootAutomaticAction()->trigger();
            QCOMPARE(m_window->bootAutomaticAction()->isChecked(), on);
            QCOMPARE(g_bootAutomatic, on);
            QCOMPARE(QFile::exists(entry), on);
            int32_t item = -1;
            getLocalConfig(CFG_ITEM_BOOT_AUTOMATIC, &item);
            QCOMPARE(item, on ? 1 : 0);
        }
    }

    void lumexaStartsTheToolAndAMissingOneFailsSilently()
    {
        const QString marker = m_dir.filePath("lumexa.marker");
        m_window->onLumexa();   // not there yet: nothing happens
        QTest::qWait(200);
        QVERIFY(!QFile::exists(marker));
        const QString tool = m_dir.writeFile("Tool/Lumexia/Lumexa", QString("#!/bin/sh\necho ran > '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_window->buildMainMenu();
        menuItem(m_window->mainMenu(), "Lumexa")->trigger();
        QVERIFY(waitFor([&] { return QFile::exists(marker); }));
    }

    void upgradeNotice()
    {
        LocalConfig::instance()->setIgnoreVersion(0);
        QList<int> shown;
        MainWindow::setDialogRunner([&](QDialog *d) {
            if (auto *u = qobject_cast<UpgradeDlg *>(d))
                shown << u->upgradeInfo().versionCode;
            return int(QDialog::Rejected);
        });
        // started: an ordinary strategy gives only the notice
        m_window->slotCheckUpgradeVersionResult(0, QString(), offer(30, 0));
        QVERIFY(shown.isEmpty());
        QVERIFY(m_window->isNewVersionPending());
        m_window->buildMainMenu();
        QCOMPARE(m_window->aboutAction()->actionWidget()->text(),
                 QString("<span style='color:black;'>About</span><span style='color:red;'>(New Version)</span>"));
        QCOMPARE(m_window->pendingUpgradeInfo().versionCode, 30);
        // strategy 2 asks at every check
        m_window->slotCheckUpgradeVersionResult(0, QString(), offer(31, 2));
        m_window->slotCheckUpgradeVersionResult(0, QString(), offer(31, 2));
        QCOMPARE(shown, (QList<int>{31, 31}));

        // ignore stores the code; that offer then counts as none and clears the notice
        MainWindow::setDialogRunner([&](QDialog *d) {
            if (auto *u = qobject_cast<UpgradeDlg *>(d))
                QTest::mouseClick(u->ignoreLabel(), Qt::LeftButton);
            return int(QDialog::Rejected);
        });
        m_window->slotCheckUpgradeVersionResult(0, QString(), offer(31, 2));
        QCOMPARE(LocalConfig::instance()->getIgnoreVersion(), 31);
        QVERIFY(!m_window->isNewVersionPending());
        m_window->slotCancleUpgrateNewVer(offer(31, 0));
        QVERIFY(m_window->isNewVersionPending());
        MainWindow::setDialogRunner([&](QDialog *) { shown << -1; return int(QDialog::Rejected); });
        m_window->slotCheckUpgradeVersionResult(0, QString(), offer(31, 2));
        QCOMPARE(shown.size(), 2);
        QVERIFY(!m_window->isNewVersionPending());
        QVERIFY(m_window->pendingUpgradeInfo().downloadUrl.isEmpty());
        QCOMPARE(m_window->aboutAction()->actionWidget()->text(), QString("About"));
        MainWindow::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
    }

    // After a cloud login the panes of the last run wait for the low-power answer.
    void cloudRestoreWaitsForTheLowPowerAnswer()
    {
        MainviewVideoWidget *video = m_window->mainView()->videoWidget();
        const int cloudBefore = video->restoreCloudCount();
        const int localBefore = video->restoreLocalCount();
        QVERIFY(!m_window->isLowPowerStatusReceived());
        postCloudList(QJsonArray{cloudCamera(4701), cloudCamera(4702)});
        QCOMPARE(cloudRowsInTree(), 2);
        postCloudList(QJsonArray(), 8261);   // the share permissions start the restore
        QVERIFY(m_window->autoPlayTimerId() != 0);
        QTest::qWait(800);   // several 300-ms checks
        QVERIFY(m_window->autoPlayTimerId() != 0);
        QVERIFY(!m_window->isAutoPlayRestored());
        QCOMPARE(video->restoreCloudCount(), cloudBefore);
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_LOW_POWER_STATUS, 0, 0));
        QVERIFY(waitFor([&] { return m_window->isAutoPlayRestored(); }, 2000));
        QCOMPARE(m_window->autoPlayTimerId(), 0);
        QCOMPARE(video->restoreCloudCount(), cloudBefore + 1);
        QCOMPARE(video->restoreLocalCount(), localBefore + 1);
    }

    // A bought data plan asks the cloud for the plan of that serial's device only.
    void purchasedDataPlanIsQueried()
    {
        DKV_DEV_INFO *cam = nullptr;
        QCOMPARE(g_clientFunction->getDevInfoManager()->getDevInfoBySn("SNM4701", &cam), 0);
        cam->llComboQueryTime = 1;
        for (const char *sn : {"", "DV_4701", "FFFFFFFF4701", "000000004701", "SNM9999"}) {
            m_window->slotDevice4GPurchased(sn, "4701");
            QCOMPARE(cam->llComboQueryTime, qint64(1));
        }
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        m_window->slotDevice4GPurchased("SNM4701", QString());
        QVERIFY(cam->llComboQueryTime >= before);
    }

    // Cloud logout with a local login: the cloud devices go, the program stays.
    void cloudLogoutKeepsTheLocalLogin()
    {
        QVERIFY(localUserLoggedIn && cloudAccountLoggedIn);
        QCOMPARE(cloudRowsInTree(), 2);
        QVERIFY(Global::instance()->findRecordWndDevice("4701"));
        seedAutoLogins();
        QSignalSpy closing(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp);
        m_window->onActLogoutCloud();
        QVERIFY(closing.isEmpty());
        QVERIFY(!cloudAccountLoggedIn && localUserLoggedIn);
        QCOMPARE(cloudRowsInTree(), 0);
        QVERIFY(tree()->cloudLoginItem());
        QVERIFY(!Global::instance()->findRecordWndDevice("4701"));
        QVERIFY(Global::instance()->getDeviceMap(true).isEmpty());
        QCOMPARE(m_window->cloudUserButton()->text(), QString("Not Logged In"));
        QCOMPARE(m_window->dataPlanTimerId(), 0);
        QCOMPARE(autoLogins(), (QList<bool>{true, false, false}));
    }

    // The cloud button without a cloud login is the second login of the cloud.
    void cloudLoginAddedToTheLocalOne()
    {
        MainWindow::setDialogRunner([](QDialog *) {
            cloudAccountLoggedIn = true;
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(m_window->cloudUserButton(), Qt::LeftButton);
        MainWindow::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        QCOMPARE(m_window->cloudUserButton()->text(), cloudAccountName);
        QVERIFY(!tree()->cloudLoginItem());
        QVERIFY(m_window->dataPlanTimerId() != 0);
        // no pane restore for a login added later
        QVERIFY(m_window->isAutoPlayRestored());
    }

    // Without LAN devices and with a local login only, the one-click add runs at once.
    void noLanDevicesStartsTheOneClickAdd()
    {
        MainviewVideoWidget *video = m_window->mainView()->videoWidget();
        const int before = m_window->oneClickAddRequests;
        const int restores = video->restoreLocalCount();
        cloudAccountLoggedIn = true;
        m_window->onLoginTimer(true);   // a cloud login too: no search
        QCOMPARE(m_window->oneClickAddRequests, before);
        cloudAccountLoggedIn = false;
        m_window->onLoginTimer(true);
        QCOMPARE(m_window->oneClickAddRequests, before + 1);
        QCOMPARE(m_window->autoPlayTimerId(), 0);
        QTest::qWait(50);
        QCOMPARE(video->restoreLocalCount(), restores);
        cloudAccountLoggedIn = true;
    }

    // The LAN devices of the registry log in with the PC's time sync; lens and channel
    // records share their device's login; multi-lens cameras get their lens rows; the
    // panes of the last run come back only once per run.
    void lanDevicesLogInAfterTheLogin()
    {
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam;
        cam.name = "Menu Cam";
        cam.password = "menupw";
        cam.serial = "SIMMNU01";
        cam.model = "IPC-S2";
        cam.address = "127.0.147.1";
        cam.port = 8091;
        c.devices << cam;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_sim.device(0)->setClock(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000);
        TTimeSyncSettings sync {};
        sync.enabled = 1;
        sync.syncInterval = 1;
        sync.maxTimeError = 5;
        QCOMPARE(setLocalConfig(CFG_ITEM_TIME_SYNC, &sync), 0);

        DevInfoManager *devices = g_clientFunction->getDevInfoManager();
        auto record = [&](const QByteArray &key, const QByteArray &id, int channel, quint64 feature) {
            auto *d = new DKV_DEV_INFO;
            resetDevInfo(d);
            d->eDevKind = DEV_KIND_LAN_IPC;
            copyText(d->szDevKey, key);
            copyText(d->szDevId, id);
            copyText(d->szDevName, key);
            copyText(d->szGroupName, "Menu");
            copyText(d->devLoginUser, "admin");
            copyText(d->devLoginPassword, "menupw");
            d->iCmdPort = 8091;
            d->iChannel = channel;
            d->feature = feature;
            d->iChannelCount = feature ? 2 : 1;
            if (devices->addDevInfo(QString::fromUtf8(key), d) != 0) {
                delete d;
                return static_cast<DKV_DEV_INFO *>(nullptr);
            }
            return d;
        };
        DKV_DEV_INFO *camRecord = record("127.0.147.1", "127.0.147.1", 0, 0);
        // nothing listens on these: their logins fail on loopback
        DKV_DEV_INFO *twin = record("127.0.147.2", "127.0.147.2", 0, DEV_FEATURE_TWO_LENSES);
        DKV_DEV_INFO *lens = record("127.0.147.3-CH-1", "127.0.147.3", 1, DEV_FEATURE_TWO_LENSES);
        QVERIFY(camRecord && twin && lens);
        tree()->addGroupItem("Menu", 47, false);
        tree()->addDeviceItem(camRecord);
        tree()->addDeviceItem(twin);
        QCOMPARE(tree()->channelItemCount(twin), 0);

        MainviewVideoWidget *video = m_window->mainView()->videoWidget();
        const int restores = video->restoreLocalCount();
        const int searches = m_window->oneClickAddRequests;
        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        m_window->onLoginTimer(true);
        QCOMPARE(m_window->oneClickAddRequests, searches);
        QVERIFY(waitFor([&] { return camRecord->lLoginHandle > 0; }));
        QVERIFY(waitFor([&] { return std::llabs(m_sim.device(0)->clockOffsetMs()) < 5000; }, 8000));
        QVERIFY(Global::instance()->findRecordWndDevice("127.0.147.1"));
        QCOMPARE(lens->lLoginHandle, 0);   // no login of its own
        DKV_DEV_INFO *lensRow = nullptr;
        QCOMPARE(devices->getDevInfo("127.0.147.2-CH-2", &lensRow), 0);
        QCOMPARE(tree()->channelItemCount(twin), 2);

        // the panes of the last run came back once already (after the cloud lists): no
        // second restore, and the device list stays usable
        QWidget *treeView = tree()->findChild<QWidget *>("m_treeDevlist");
        QVERIFY(treeView);
        QVERIFY(m_window->isAutoPlayRestored());
        QCOMPARE(m_window->autoPlayTimerId(), 0);
        QVERIFY(treeView->isEnabled());
        QCOMPARE(video->restoreLocalCount(), restores);
        DVK_Loc_Logout(camRecord->lLoginHandle);
        camRecord->lLoginHandle = 0;
        cloudAccountLoggedIn = true;
    }

    void changeUserClearsAutoLoginsAndRestarts()
    {
        seedAutoLogins();
        QSignalSpy closing(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp);
        m_window->buildMainMenu();
        menuItem(m_window->mainMenu(), "Change user")->trigger();
        QCOMPARE(closing.size(), 1);
        QCOMPARE(closing.at(0).at(0).toBool(), true);
        QCOMPARE(autoLogins(), (QList<bool>{false, false, false}));
        // a missing record is not created: nothing to clear
        QCOMPARE(cms_db_saveJsonData("SystemConfig", ""), 0L);
        m_window->onActChangeUser();
        QCOMPARE(closing.size(), 2);
        std::string json;
        cms_db_loadJsonData("SystemConfig", json);
        QVERIFY(json.empty());
    }

    // The cloud was the only login: its logout is a change of user.
    void cloudLogoutWithoutLocalLoginRestarts()
    {
        localUserLoggedIn = false;
        cloudAccountLoggedIn = true;
        QSignalSpy closing(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp);
        m_window->onActLogoutCloud();
        QCOMPARE(closing.size(), 1);
        QCOMPARE(closing.at(0).at(0).toBool(), true);
    }
};

QTEST_MAIN(TstMainMenu)
#include "tst_main_menu.moc"
