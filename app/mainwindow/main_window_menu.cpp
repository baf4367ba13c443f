// The main menu, the cloud account menu and their actions; the second login, the
// upgrade notice, the auto-play restore after the start-up login and the periodic
// data-plan and recorder channel-list work.

#include "main_window.h"
#include "ui_main_window.h"

#include "about_widget.h"
#include "c_device_management.h"
#include "c_device_video_playback.h"
#include "c_system_config.h"
#include "device_kind.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "devkora.h"
#include "app_globals.h"
#include "global.h"
#include "local_config.h"
#include "lock_screen_widget.h"
#include "login_flags.h"
#include "login_widget.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "password_modify_dlg.h"
#include "record_schedule.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"
#include "system_config_record.h"
#include "system_integration.h"
#include "t_timer.h"
#include "t_action_widget.h"
#include "t_widget_action.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QProcess>

#include <cstring>

MainWindow::DialogRunner MainWindow::s_dialogRunner;

namespace {

QString menuSkin(const QString &name)
{
    return skinFilePath(SkinMainWindow, name);
}

constexpr int kAboutRecheckMs = 600000;
constexpr int kDataPlanMs = 60000;

} // namespace

QPushButton *MainWindow::menuButton() const { return ui->m_btnMenu; }
QPushButton *MainWindow::cloudUserButton() const { return ui->m_btnCloudUser; }

int MainWindow::runDialog(QDialog *dialog)
{
    return s_dialogRunner ? s_dialogRunner(dialog) : dialog->exec();
}

// ---- main menu

void MainWindow::buildMainMenu()
{
    // the action pointers belong to the menu: they go with it
    m_actBootAutomatic = nullptr;
    m_actAbout = nullptr;
    delete m_mainMenu;
    m_mainMenu = new QMenu(this);
    m_mainMenu->setObjectName(QStringLiteral("MainMenu"));

    auto add = [this](const QString &text, void (MainWindow::*slot)()) {
        auto *action = new TWidgetAction(text, m_mainMenu);
        connect(action, &QAction::triggered, this, slot);
        m_mainMenu->addAction(action);
        return action;
    };
    m_actBootAutomatic = new TWidgetAction(tr("Boot Automatic"), m_mainMenu);
    m_actBootAutomatic->setCheckable(true);
    m_actBootAutomatic->setChecked(g_bootAutomatic);
    connect(m_actBootAutomatic, &QAction::triggered, this, &MainWindow::onActBootAutomatic);
    m_mainMenu->addAction(m_actBootAutomatic);
    add(tr("Lock screen"), &MainWindow::onActLockScreen);
    add(tr("Change user"), &MainWindow::onActChangeUser);
    if (localUserLoggedIn) {
        add(tr("modify local password"), &MainWindow::onActModifyPassword);
        add(tr("Lumexa"), &MainWindow::onLumexa);
    } else {
        add(tr("login local account"), &MainWindow::onLoginAnother);
    }
    m_mainMenu->addSeparator();
    m_actAbout = add(tr("About"), &MainWindow::onActAbout);
    if (m_newVersionPending)
        showNewVersionNotice();
}

void MainWindow::onBtnMenuClicked()
{
    buildMainMenu();
    m_mainMenu->exec(QCursor::pos());
}

void MainWindow::onActBootAutomatic()
{
    if (m_mainMenu)
        m_mainMenu->hide();
    g_bootAutomatic = !g_bootAutomatic;
    if (m_actBootAutomatic)
        m_actBootAutomatic->setChecked(g_bootAutomatic);
    if (g_bootAutomatic)
        enableAutoStart();
    else
        disableAutoStart();
    if (m_systemConfig) {
        const int32_t value = g_bootAutomatic ? 1 : 0;
        setLocalConfig(CFG_ITEM_BOOT_AUTOMATIC, &value);
        m_loginSettings.bootAutomatic = value;
    }
}

void MainWindow::onActLockScreen()
{
    LockScreenWidget lock(this);
    runDialog(&lock);
}

void MainWindow::onActModifyPassword()
{
    PasswordModifyDlg dlg(this);
    runDialog(&dlg);
}

void MainWindow::onActChangeUser()
{
    // a missing or empty record is not created: nothing logs in by itself then anyway
    SystemConfigRecord::clearAutoLogins(
        {QStringLiteral("LocalUser"), QStringLiteral("CloudUser"), QStringLiteral("ScanCodeUser")}, false);
    emit ModuleSignalCtrl::instance()->signalCloseApp(true, QString());
}

void MainWindow::onLumexa()
{
    const QString folder = appRootDir + QStringLiteral("/Tool/Lumexia");
    // an argument list, never a command line: the program directory may hold blanks;
    // a missing tool fails silently
    QProcess::startDetached(folder + QStringLiteral("/Lumexa"), QStringList(), folder);
}

void MainWindow::onActAbout()
{
    if (m_upgradeRecheckTimer) {
        killTimer(m_upgradeRecheckTimer);
        m_upgradeRecheckTimer = 0;
    }
    {
        AboutWidget about(this);
        about.setUpgradeInfo(m_upgradeInfo);
        runDialog(&about);
    }
    if (!m_exiting && !m_upgradeRecheckTimer)
        m_upgradeRecheckTimer = startTimer(kAboutRecheckMs, Qt::CoarseTimer);
}

// ---- cloud account

void MainWindow::onBtnCloudUserClicked()
{
    if (!cloudAccountLoggedIn) {
        onLoginAnother();
        return;
    }
    if (!m_cloudUserMenu) {
        m_cloudUserMenu = new QMenu(this);
        m_cloudUserMenu->setObjectName(QStringLiteral("CloudUserMenu"));
        auto *logout = new TWidgetAction(tr("Log Out"), m_cloudUserMenu);
        connect(logout, &QAction::triggered, this, &MainWindow::onActLogoutCloud);
        m_cloudUserMenu->addAction(logout);
    }
    m_cloudUserMenu->exec(QCursor::pos());
}

void MainWindow::onActLogoutCloud()
{
    if (!localUserLoggedIn) {
        // the cloud login was the only one: back to the login dialog
        onActChangeUser();
        return;
    }
    if (m_cloudUserMenu)
        m_cloudUserMenu->hide();
    if (m_dataPlanTimer) {
        killTimer(m_dataPlanTimer);
        m_dataPlanTimer = 0;
    }
    if (m_devicePlayback)
        m_devicePlayback->endDownload();
    DVK_Logout();
    if (g_clientFunction) {
        QString msg;
        g_clientFunction->cloudLogout(&msg);
    }
    if (m_mainView)
        m_mainView->deviceList()->showCloudLoginButton();
    Global::instance()->removeAllDevices(true);
    cloudAccountLoggedIn = false;
    SystemConfigRecord::clearAutoLogins({QStringLiteral("CloudUser"), QStringLiteral("ScanCodeUser")}, true);
    if (m_systemConfig)
        m_systemConfig->updateLoginState();
    ui->m_btnCloudUser->setIcon(QIcon(menuSkin(QStringLiteral("CloudNotLogin.png"))));
    ui->m_btnCloudUser->setText(tr("Not Logged In"));
}

void MainWindow::onLoginAnother()
{
    const bool wasCloud = cloudAccountLoggedIn;
    LoginWidget login(nullptr);
    login.setLoginAnother(wasCloud ? 0 : 1);
    if (runDialog(&login) != QDialog::Accepted)
        return;
    const int added = wasCloud ? 0 : 1;
    if (m_mainView) {
        m_mainView->deviceList()->removeLoginButtonItems(added);
        // the saved panes of the side that just joined belong to an earlier session
        m_mainView->videoWidget()->onLoginAnother(added);
    }
    if (wasCloud) {
        // a local login joined: its tabs stand in place among the others
        createToolPages(false);
        if (m_deviceManagement)
            m_deviceManagement->reloadAddedDevices();
        if (m_recordSchedule)
            m_recordSchedule->reloadSchemeTree();
        onLoginTimer(false);
    } else if (cloudAccountLoggedIn) {
        ui->m_btnCloudUser->setIcon(QIcon(menuSkin(QStringLiteral("CloudLogin.png"))));
        ui->m_btnCloudUser->setText(cloudAccountName);
        char a[256] = {}, b[256] = {}, c[256] = {};
        // a failing call leaves the key as it was
        if (DVK_GetLoginInfo(a, b, c) == 0) {
            c[255] = '\0';
            cloudUserId = QString::fromUtf8(c);
        }
        std::memset(a, 0, sizeof a);
        std::memset(b, 0, sizeof b);
        if (!m_dataPlanTimer)
            m_dataPlanTimer = startTimer(kDataPlanMs, Qt::CoarseTimer);
    }
    if (m_systemConfig)
        m_systemConfig->updateLoginState();
}

// ---- after a login

void MainWindow::startOneClickAdd()
{
    // as the device page's button: the search dialogs run after this handler returns
    QCoreApplication::postEvent(this, new VantoraEvent(EVT_ONE_CLICK_ADD, 0, 0));
}

// ---- client upgrade notice

void MainWindow::slotIgnoreUpgrateNewVer(TUpgradeInfo info)
{
    if (LocalConfig::instance())
        LocalConfig::instance()->setIgnoreVersion(info.versionCode);
    clearNewVersionNotice();
}

void MainWindow::slotCancleUpgrateNewVer(TUpgradeInfo info)
{
    m_newVersionPending = true;
    m_upgradeInfo = info;
    showNewVersionNotice();
}

void MainWindow::showNewVersionNotice()
{
    if (m_actAbout)
        m_actAbout->setText(QStringLiteral("<span style='color:black;'>%1</span><span style='color:red;'>%2</span>")
                                .arg(tr("About"), tr("(New Version)")));
    ui->m_btnMenu->setIcon(QIcon(menuSkin(QStringLiteral("mw_user_update.png"))));
}

void MainWindow::clearNewVersionNotice()
{
    m_newVersionPending = false;
    m_upgradeInfo.version.clear();
    m_upgradeInfo.releaseNotes.clear();
    m_upgradeInfo.fileMd5.clear();
    m_upgradeInfo.downloadUrl.clear();
    if (m_actAbout)
        m_actAbout->setText(tr("About"));
    ui->m_btnMenu->setIcon(QIcon(menuSkin(QStringLiteral("mw_user.png"))));
}

// ---- data plans and recorder channel lists

void MainWindow::slotDevice4GPurchased(QString devSN, QString)
{
    if (!g_clientFunction || !isValidDeviceSerial(devSN) || !g_clientFunction->getDevInfoManager())
        return;
    DKV_DEV_INFO *d = nullptr;
    const QByteArray sn = devSN.toUtf8();
    if (g_clientFunction->getDevInfoManager()->getDevInfoBySn(sn.constData(), &d) != 0 || !d)
        return;
    g_clientFunction->requestGet4GComboInfo(devSN);
    d->llComboQueryTime = QDateTime::currentMSecsSinceEpoch();
}

void MainWindow::refreshDataPlanQueries()
{
    if (!g_clientFunction || !g_clientFunction->getDevInfoManager())
        return;
    QStringList serials;
    {
        DeviceEventLock lock(this);
        QMap<QString, DKV_DEV_INFO *> map;
        g_clientFunction->getDevInfoManager()->getDevInfoMap(map, true);
        for (DKV_DEV_INFO *d : qAsConst(map))
            queueDataPlanQuery(d, serials);
    }
    if (!serials.isEmpty())
        g_clientFunction->requestGet4GComboInfoList(serials);
}

void MainWindow::requestNvrChannelLists(bool cloud)
{
    if (!g_clientFunction || !g_clientFunction->getDevInfoManager())
        return;
    QMap<QString, DKV_DEV_INFO *> map;
    g_clientFunction->getDevInfoManager()->getDevInfoMap(map, cloud);
    for (DKV_DEV_INFO *record : qAsConst(map))
        RemoteCfgSender::instance()->requestNvrChannelList(record);
}

void MainWindow::slotGetNVRChannelListTimeout()
{
    if (m_nvrChannelListTimer)
        m_nvrChannelListTimer->stop();
    // the refresh is skipped while the cloud client goes away; then the timer stays off
    if (!g_clientFunction || g_clientFunction->isStopping() || !g_clientFunction->getDevInfoManager())
        return;
    ++m_nvrChannelListRuns;
    requestNvrChannelLists(true);
    requestNvrChannelLists(false);
    if (m_nvrChannelListTimer && !m_exiting)
        m_nvrChannelListTimer->start(-1);
}
