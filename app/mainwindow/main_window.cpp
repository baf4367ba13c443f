#include "main_window.h"
#include "text_fit.h"
#include "ui_main_window.h"

#include "app_globals.h"
#include "c_device_management.h"
#include "c_device_video_playback.h"
#include "c_local_video_playback.h"
#include "c_system_config.h"
#include "daemon_management.h"
#include "data_acquision_ctrl.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "device_kind.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "dkv_dev_info.h"
#include "factory_mode.h"
#include "global.h"
#include "local_config.h"
#include "upgrade_dlg.h"
#include "log_printf.h"
#include "login_flags.h"
#include "login_widget.h"
#include "main_view.h"
#include "main_view_console_form.h"
#include "mode_tips.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "play_management.h"
#include "purchase_guidance_dlg.h"
#include "live_pane.h"
#include "record_schedule.h"
#include "record_schedule_manager.h"
#include "remote_cfg_sender.h"
#include "remote_config_setting.h"
#include "skin_utils.h"
#include "t_timer.h"
#include "t_timer_manager.h"
#include "tool_page.h"
#include "vantora_event.h"
#include "vantora_client_function.h"
#include "video_management.h"
#include "window_metrics.h"
#include "window_stacking.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTimerEvent>

#include <exception>

bool g_bootAutomatic = false;

MainWindow::ShutdownHook MainWindow::s_shutdownHook;

namespace {

constexpr int kTitleHeight = 80;
constexpr int kUpgradeRecheckMs = 600000;
constexpr int kNvrChannelListMs = 600000;

QString mainSkin(const QString &name)
{
    return skinFilePath(SkinMainWindow, name);
}

void processPendingEvents()
{
    QCoreApplication::processEvents();
}

// The cloud user key is the third text of the SDK's login information; a failed read
// keeps the previous key.
void refreshCloudUserKey()
{
    char a[256] = {}, b[256] = {}, c[256] = {};
    if (DVK_GetLoginInfo(a, b, c) == 0) {
        c[255] = '\0';
        cloudUserId = QString::fromUtf8(c);
    }
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindowClass)
{
    // 2. the form; the window is the target of every posted event from here on
    ui->setupUi(this);
    // fixed sizes were chosen for short texts: longer translations grow their widgets
    TextFit::install();
    __atomic_store_n(&mainWindowInstance, this, __ATOMIC_RELEASE);
    setMainWindowWidget(this);
    // dialogs and popups come above the window and its video also without a window manager
    WindowStacking::install();

    // 3. the play-port pool
    PlayManagement::instance();

    // the live panes' buy button opens the purchase dialog of this folder
    LivePaneServices::runPurchaseGuidance = &PurchaseGuidanceDlg::run;

    // 4. the cloud client, unless the login page has created it already
    if (!g_clientFunction)
        new VantoraClientFunction(this);
    if (g_clientFunction) {
        connect(g_clientFunction, &VantoraClientFunction::signalCheckUpgradeVersionResult, this,
                &MainWindow::slotCheckUpgradeVersionResult);
        connect(g_clientFunction, &VantoraClientFunction::signalGet4GComboInfoResult, this,
                &MainWindow::slotGet4GComboInfoResult);
        connect(g_clientFunction, &VantoraClientFunction::signalGetNVRChannelNameResult, this,
                &MainWindow::slotGetNVRChannelNameResult);
        // a purchase may have changed the camera's plan: ask the cloud for it again
        connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDevice4GPurchased, this,
                &MainWindow::slotDevice4GPurchased);
        if (RecordScheduleManager *recorder = g_clientFunction->recordScheduleManager()) {
            // the recording threads report through the window; rows repaint on this thread
            connect(recorder, &RecordScheduleManager::recordScheduleToStop, this, &MainWindow::recordScheduleToStop,
                    Qt::QueuedConnection);
            connect(recorder, &RecordScheduleManager::signalUpdateDeviceStatus, this,
                    [this](DKV_DEV_INFO *device) {
                        DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
                        if (m_mainView && registry && registry->isDevInfoValid(device))
                            m_mainView->deviceList()->updateDeviceStatus(device);
                    },
                    Qt::QueuedConnection);
        }
    }

    // 6. palette
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(235, 235, 235));
    setPalette(pal);
    setAutoFillBackground(true);

    // 7. title-bar buttons, then the hub
    connect(ui->m_btnClose, &QPushButton::clicked, this, &MainWindow::onBtnCloseClicked);
    connect(ui->m_btnMax, &QPushButton::clicked, this, &MainWindow::onBtnMaxClicked);
    connect(ui->m_btnMin, &QPushButton::clicked, this, &MainWindow::onBtnMinClicked);
    connect(ui->m_btnMenu, &QPushButton::clicked, this, &MainWindow::onBtnMenuClicked);
    connect(ui->m_btnCloudUser, &QPushButton::clicked, this, &MainWindow::onBtnCloudUserClicked);
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp, this, &MainWindow::slotCloseApp);
    // the push channel's removals (auto: queued only when they come from another thread)
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceRemoved, this, &MainWindow::slotDeviceRemoved,
            Qt::UniqueConnection);

    // 8. title and program directory (start-up has set it; a window made without it
    // uses the folder of the executable)
    setWindowTitle(appName);
    if (appRootDir.isEmpty()) {
        appRootDir = QCoreApplication::applicationDirPath();
        initLocalConfig(appRootDir.toUtf8().toStdString());
    }

    // 9. skins (a missing image leaves it empty)
    applySkins();

    // 10.-11.
    loadLocalSettings();

    // 12. frameless; a saved full-screen start puts the window on top
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    if (m_liveViewState.fullScreen == 1) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
    }

    // 13.-14.
    ui->centralWidget->setMouseTracking(true);
    setMouseTracking(true);
    g_bootAutomatic = m_loginSettings.bootAutomatic != 0;

    // 15.
    ui->m_lbFactorymodetips->hide();
    ui->m_btnMenu->setToolTip(tr("More features"));
    ui->m_btnMenu->setStyleSheet(QStringLiteral("border: none;"));
    ui->m_btnMenu->setIcon(QIcon(mainSkin(QStringLiteral("mw_user.png"))));
    ui->m_btnCloudUser->setIcon(QIcon(mainSkin(QStringLiteral("CloudNotLogin.png"))));
    ui->m_btnCloudUser->setText(tr("Not Logged In"));

    // 16. the hub's setting change only stores a bool, on the emitter's thread
    m_devNameSyncOsd = LocalConfig::instance() && LocalConfig::instance()->isDevNameSynOsdEnabled();
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalSetDevNameSynDevOSD, ModuleSignalCtrl::instance(),
            [this](bool enable) { m_devNameSyncOsd = enable; }, Qt::DirectConnection);

    // 17.
    m_titlePixmap = QPixmap(mainSkin(QStringLiteral("mw_title.png")));

    // 18. the timer fires once per start: its handler starts it again
    m_nvrChannelListTimer = TTimerManager::createTimer(kNvrChannelListMs);
    if (m_nvrChannelListTimer) {
        connect(m_nvrChannelListTimer, &TTimer::signalTimeout, this, &MainWindow::slotGetNVRChannelListTimeout);
        m_nvrChannelListTimer->start(-1);
    }
}

MainWindow::~MainWindow()
{
    // no SDK callback may post to a window that is going away
    if (g_clientFunction)
        g_clientFunction->unregisterSdkCallbacks();
    if (g_clientFunction && g_clientFunction->parent() == this)
        delete g_clientFunction;
    TTimerManager::releaseTimer(m_nvrChannelListTimer);
    m_nvrChannelListTimer = nullptr;
    if (mainWindowInstance == this)
        __atomic_store_n(&mainWindowInstance, static_cast<MainWindow *>(nullptr), __ATOMIC_RELEASE);
    if (mainWindowWidget() == this)
        setMainWindowWidget(nullptr);
    delete ui;
}

void MainWindow::applySkins()
{
    setButtonSkin(ui->m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"));
    setButtonSkin(ui->m_btnMax, SkinMainWindow, QStringLiteral("mw_maxsize.png"),
                  QStringLiteral("mw_maxsizeA.png"), QStringLiteral("mw_maxsizeA.png"));
    setButtonSkin(ui->m_btnMin, SkinMainWindow, QStringLiteral("mw_minsize.png"),
                  QStringLiteral("mw_minsizeA.png"), QStringLiteral("mw_minsizeA.png"));
    ui->m_lblImage->setPixmap(QPixmap(mainSkin(QStringLiteral("login_logo.png"))));
    ui->m_lblImage->setAlignment(Qt::AlignCenter);
}

QWidget *MainWindow::page(int pageId) const
{
    return pageId >= 0 && pageId < PAGE_COUNT ? m_pages[pageId] : nullptr;
}

ToolPage *MainWindow::toolPage(int pageId) const
{
    return pageId >= 0 && pageId < PAGE_COUNT ? m_toolPages[pageId] : nullptr;
}

void MainWindow::requestUpgradeCheck()
{
    m_started = false;
    if (g_clientFunction)
        g_clientFunction->requestCheckUpgradeVersion();
}

void MainWindow::slotCheckUpgradeVersionResult(int, QString, TUpgradeInfo upgradeVerInfo)
{
    if (m_upgradeRecheckTimer) {
        killTimer(m_upgradeRecheckTimer);
        m_upgradeRecheckTimer = 0;
    }
    const bool offer = !upgradeVerInfo.downloadUrl.isEmpty() && LocalConfig::instance()
        && upgradeVerInfo.versionCode != LocalConfig::instance()->getIgnoreVersion();
    if (offer && m_started && upgradeVerInfo.upgradeStrategy != 2) {
        slotCancleUpgrateNewVer(upgradeVerInfo);
    } else if (offer) {
        UpgradeDlg dlg(m_started ? this : nullptr);
        dlg.setUpgradeInfo(upgradeVerInfo);
        connect(&dlg, &UpgradeDlg::signalIgnoreBtnBtnClicked, this, &MainWindow::slotIgnoreUpgrateNewVer);
        connect(&dlg, &UpgradeDlg::signalCancleBtnBtnClicked, this, &MainWindow::slotCancleUpgrateNewVer);
        runDialog(&dlg);
    } else {
        clearNewVersionNotice();
    }
    runStartUpSequence();
}

void MainWindow::runStartUpSequence()
{
    // the program is ending: no login, no pages
    if (m_exiting)
        return;
    if (!m_started) {
        m_started = true;
        showModeBanner();
        // a rejected start-up login has asked the program to end already; the window
        // still shows while it closes
        if (runStartUpLogin() != LOGIN_REJECTED) {
            initMainWindow();
            // cloud lists that came while the login ran wait for the live-view page
            if (cloudAccountLoggedIn) {
                onCloudGroupList(QJsonArray());
                if (!m_lastCloudDeviceListText.isEmpty())
                    onCloudDeviceList(nullptr);
                if (!m_lastSharePermissionText.isEmpty())
                    onCloudSharePermissions(nullptr);
            }
        }
        show();
    }
    if (!m_exiting)
        m_upgradeRecheckTimer = startTimer(kUpgradeRecheckMs, Qt::CoarseTimer);
}

MainWindow::StartUpLogin MainWindow::runStartUpLogin()
{
    LoginWidget login(nullptr);
    if (login.autoLogin() == 0)
        return LOGIN_AUTOMATIC;
    // the cloud lists of an accepted cloud login are taken in by the cloud list intake
    return login.exec() == QDialog::Accepted ? LOGIN_ACCEPTED : LOGIN_REJECTED;
}

void MainWindow::initMainWindow()
{
    const QRect avail = WindowMetrics::primaryAvailableGeometry();
    setGeometry(0, 0, avail.width(), avail.height());
    createPages();
    if (!m_loginTimer)
        m_loginTimer = startTimer(300, Qt::CoarseTimer);

    if (cloudAccountLoggedIn) {
        refreshCloudUserKey();
        if (!m_dataPlanTimer)
            m_dataPlanTimer = startTimer(60000, Qt::CoarseTimer);
    }
    if (cloudAccountLoggedIn) {
        ui->m_btnCloudUser->setIcon(QIcon(mainSkin(QStringLiteral("CloudLogin.png"))));
        ui->m_btnCloudUser->setText(cloudAccountName);
    } else {
        ui->m_btnCloudUser->setIcon(QIcon(mainSkin(QStringLiteral("CloudNotLogin.png"))));
        ui->m_btnCloudUser->setText(tr("Not Logged In"));
    }

    m_maximized = true;
    layoutPages(true);
    updateToolPageSkins();
    showCurrentPage();

    // by its absolute path: the current directory is never changed
    QFile css(appRootDir + QStringLiteral("/replay.css"));
    setStyleSheet(css.open(QIODevice::ReadOnly) ? QString::fromUtf8(css.readAll()) : QString());

    if (LocalConfig *config = LocalConfig::instance())
        config->setInstallFlag(false);
}

void MainWindow::createPages()
{
    m_currentPage = PAGE_LIVE_VIEW;
    createToolPages(true);
    // pages are made once per run and only shown or hidden afterwards
    if (!m_localPlayback) {
        m_localPlayback = new CLocalVideoPlayback(this);
        m_localPlayback->hide();
        m_pages[PAGE_LOCAL_PLAYBACK] = m_localPlayback;
    }
    if (!m_devicePlayback) {
        m_devicePlayback = new CDeviceVideoPlayback(this);
        m_devicePlayback->hide();
        m_pages[PAGE_DEVICE_PLAYBACK] = m_devicePlayback;
    }
    MainViewConsoleForm::setPlaybackZoomHook([](bool on) {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *w = qobject_cast<MainWindow *>(top)) {
                if (CLocalVideoPlayback *local = w->localPlaybackPage())
                    on ? local->enableDigitalZoom() : local->disableDigitalZoom();
                if (CDeviceVideoPlayback *device = w->devicePlaybackPage())
                    on ? device->enableDigitalZoom() : device->disableDigitalZoom();
            }
    });
    if (!m_mainView) {
        m_mainView = new MainView(this);
        m_mainView->hide();
        connect(m_mainView->deviceList(), &MainviewDeviceList::sigLoginAnother, this, &MainWindow::onLoginAnother);
        connect(m_mainView->deviceList(), &MainviewDeviceList::signalDeviceStatusUpdated, this,
                [this](DKV_DEV_INFO *device) {
                    if (m_localPlayback)
                        m_localPlayback->refreshDevice(device);
                    if (m_devicePlayback)
                        m_devicePlayback->refreshDevice(device);
                });
        m_pages[PAGE_LIVE_VIEW] = m_mainView;
    }
    if (!m_deviceManagement) {
        m_deviceManagement = new CDeviceManagement(this);
        m_deviceManagement->hide();
        m_pages[PAGE_DEVICE_MANAGE] = m_deviceManagement;
        if (m_mainView)
            connect(m_mainView->deviceList(), &MainviewDeviceList::signalDeviceRowsRemoved, m_deviceManagement,
                    &CDeviceManagement::removeDeviceRows);
    }
    if (!m_recordSchedule) {
        m_recordSchedule = new RecordSchedule(this);
        m_recordSchedule->hide();
        // recording threads emit through the window: the call reaches the page queued
        connect(this, &MainWindow::recordScheduleToStop, m_recordSchedule, &RecordSchedule::onRecordScheduleToStop,
                Qt::QueuedConnection);
        if (m_mainView)
            connect(m_recordSchedule, &RecordSchedule::scheduleRecordMarksChanged, m_mainView->deviceList(),
                    &MainviewDeviceList::updateScheduleRecordMarks);
        m_pages[PAGE_RECORD_SCHEDULE] = m_recordSchedule;
    }
    if (!m_systemConfig) {
        m_systemConfig = new CSystemConfig(this);
        m_systemConfig->hide();
        m_pages[PAGE_SYSTEM_CONFIG] = m_systemConfig;
    }
}

void MainWindow::createToolPages(bool hideAll)
{
    const int w = WindowMetrics::mainWindowScreenWidth();
    int minWidth = 120;
    if (m_maximized) {
        if (w >= 2560)
            minWidth = 180;
        else if (w >= 1280)
            minWidth = 145;
        else if (w <= 800)
            minWidth = 80;
    }
    for (int id = 0; id < PAGE_COUNT; ++id) {
        if (!localUserLoggedIn && id != PAGE_LIVE_VIEW && id != PAGE_DEVICE_PLAYBACK && id != PAGE_SYSTEM_CONFIG)
            continue;
        ToolPage *&tab = m_toolPages[id];
        if (!tab) {
            tab = new ToolPage(id, this);
            tab->setAutoFillBackground(true);
        }
        tab->setMinimumWidth(minWidth);
        tab->setFixedHeight(kTitleHeight);
        // in id order: after the tabs of lower ids, wherever a tab joins
        int position = 0;
        for (int lower = 0; lower < id; ++lower)
            if (m_toolPages[lower] && ui->m_hlayoutToolPage->indexOf(m_toolPages[lower]) >= 0)
                ++position;
        if (ui->m_hlayoutToolPage->indexOf(tab) != position) {
            ui->m_hlayoutToolPage->removeWidget(tab);
            ui->m_hlayoutToolPage->insertWidget(position, tab);
        }
        if (hideAll) {
            tab->setShown(false);
            tab->hide();
        }
    }
    ui->m_lblImage->setFixedWidth(w < 2560 ? 230 : 460);
    updateToolPageSkins();
}

void MainWindow::updateToolPageSkins()
{
    for (ToolPage *tab : m_toolPages) {
        if (!tab)
            continue;
        if (tab->pageId() == m_currentPage) {
            tab->refreshLook(true);
        } else {
            tab->refreshLook(false);
            QPalette pal = tab->palette();
            pal.setColor(QPalette::All, QPalette::Window, QColor(233, 233, 233, 0));
            tab->setPalette(pal);
            tab->update();
        }
        tab->show();
        tab->setShown(true);
    }
}

void MainWindow::showCurrentPage()
{
    for (int id = 0; id < PAGE_COUNT; ++id) {
        QWidget *p = m_pages[id];
        if (!p)
            continue;
        if (id == m_currentPage) {
            if (id == PAGE_LIVE_VIEW && m_mainView)
                m_mainView->videoWidget()->repaintPageWindows();
            p->show();
            p->setFocus();
        } else {
            p->hide();
        }
    }
}

int MainWindow::switchPage(int pageId)
{
    if (pageId < 0 || pageId >= PAGE_COUNT)
        return 0;
    if (m_currentPage == PAGE_DEVICE_PLAYBACK && (pageId == PAGE_LIVE_VIEW || pageId == PAGE_LOCAL_PLAYBACK)
        && m_devicePlayback && m_devicePlayback->isDownloading()) {
        QMessageBox box(QMessageBox::Information, tr("Hint"),
                        tr("Currently downloading, do you want to end the download and jump to the interface?"),
                        QMessageBox::Yes | QMessageBox::No);
        box.setButtonText(QMessageBox::Yes, tr("Yes"));
        box.setButtonText(QMessageBox::No, tr("No"));
        if (box.exec() == QMessageBox::No)
            return 0;
    }
    switch (pageId) {
    case PAGE_LOCAL_PLAYBACK:
        if (cloudAccountLoggedIn)   // cloud data now go to the playback cells
            DVK_SetCloudStreamCallBack(&DevkoraImpl::CloudStreamData_CB);
        if (m_devicePlayback)
            m_devicePlayback->stopAllReplay();
        break;
    case PAGE_DEVICE_PLAYBACK:
        if (cloudAccountLoggedIn)
            DVK_SetCloudStreamCallBack(&DevkoraImpl::CloudStreamData_CB);
        if (m_localPlayback)
            m_localPlayback->stopAllReplay();
        break;
    case PAGE_LIVE_VIEW:
        if (cloudAccountLoggedIn)
            DVK_SetCloudStreamCallBack(funCloudRealDataCallBack);
        if (m_localPlayback)
            m_localPlayback->stopAllReplay();
        if (m_devicePlayback)
            m_devicePlayback->stopAllReplay();
        if (m_liveViewSuspended && m_mainView) {
            m_mainView->videoWidget()->setLiveSuspended(false);
            m_mainView->videoWidget()->restoreLocalPlayStatus(1);
            m_mainView->videoWidget()->restoreCloudPlayStatus();
        }
        m_liveViewSuspended = false;
        break;
    default:
        break;
    }
    m_currentPage = pageId;
    updateToolPageSkins();
    showCurrentPage();
    return 0;
}

void MainWindow::stopLiveForPlayback(int reason)
{
    // The device playback window puts its own cloud stream callback in place before it
    // plays; this side stops what would compete with it.
    if (m_localPlayback)
        m_localPlayback->stopAllReplay();
    if (!m_mainView)
        return;
    m_liveViewSuspended = true;
    m_mainView->videoWidget()->setLiveSuspended(true);
    m_mainView->stopAllPlay(reason);
    if (m_mainView->videoWidget()->isPatrolRunning())
        m_mainView->videoWidget()->stopPatrol();
}

void MainWindow::openRemoteConfig(DKV_DEV_INFO *device, int channel)
{
    if (!device)
        return;
    delete m_remoteConfig;
    m_remoteConfig = nullptr;
    m_configDialogOpen = false;

    QWidget *parent = m_mainView ? static_cast<QWidget *>(m_mainView->videoWidget()) : this;
    m_remoteConfig = new RemoteConfigSetting(parent, device, channel);
    m_configDialogOpen = true;
    m_remoteConfig->hide();

    const int sw = WindowMetrics::screenWidthAtCursor();
    const int sh = WindowMetrics::screenHeightAtCursor();
    QSize size(1530, 1220);
    if (sw < 2560)
        size = QSize(sw * 3 / 5, sh * 3 / 4);
    size = size.expandedTo(QSize(950, 710));
    m_remoteConfig->resize(size);
    const QRect avail = WindowMetrics::availableGeometryAtCursor();
    m_remoteConfig->move(avail.x() + (avail.width() - size.width()) / 2,
                         avail.y() + (avail.height() - size.height()) / 2);

    const bool mainWasOpen = device->streamSlots[0].iStreamHandle != 0;
    const bool subWasOpen = device->streamSlots[1].iStreamHandle != 0;
    m_remoteConfig->setDevice(device, channel);
    RemoteConfigSetting *dialog = m_remoteConfig;
    dialog->exec();
    // the dialog is closed: answers stop going to it (the object is kept)
    if (m_remoteConfig == dialog)
        m_configDialogOpen = false;

    if (isCloudDevice(device)) {
        const bool mainOpen = device->streamSlots[0].iStreamHandle != 0;
        const bool subOpen = device->streamSlots[1].iStreamHandle != 0;
        VideoManagement *video = g_clientFunction ? g_clientFunction->getVideoManagement() : nullptr;
        if (mainOpen || subOpen) {
            if (video && mainWasOpen && subOpen)
                video->switchAllStream(device, 0);
            else if (video && subWasOpen && mainOpen)
                video->switchAllStream(device, 1);
        } else if (isLowPowerDevice(device) && m_liveViewState.patrolRunning != 1
                   && (device->NetWorkMode == 0 || (device->NetWorkMode == 2 && device->onlineStatus4g == 1))) {
            DVK_ReleaseWakeUp(device->szDevId);
        }
    }
    if (m_mainView)
        m_mainView->deviceList()->updateDeviceStatus(device);
}

void MainWindow::refreshDataPlanState(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    if (m_mainView)
        m_mainView->updateDeviceWindows(device);
    if (m_devicePlayback)
        m_devicePlayback->onDataPlanChanged(device);
    refreshDeviceViews(device);
}

void MainWindow::refreshNetworkState(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    if (m_mainView)
        m_mainView->copyNvrStateToChannels(device);
    if (m_devicePlayback)
        m_devicePlayback->updateDeviceFeatures(device);
}

void MainWindow::refreshDeviceViews(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    if (m_mainView)
        m_mainView->refreshDeviceItem(device);
    if (m_localPlayback)
        m_localPlayback->refreshDevice(device);
    if (m_devicePlayback)
        m_devicePlayback->refreshDevice(device);
}

void MainWindow::loadLocalSettings()
{
    m_loginSettings = TLoginSettings {};
    m_liveViewState = TLiveViewState {};
    getLocalConfig(CFG_ITEM_LOGIN, &m_loginSettings);
    getLocalConfig(CFG_ITEM_LIVE_VIEW, &m_liveViewState);
    TPlaySettings play {};
    if (getLocalConfig(CFG_ITEM_PLAY, &play) == 0)
        applyVideoOutputMode(play.videoOutput);
}

bool MainWindow::isFactoryMode() const
{
    return (m_loginSettings.modeWord & 0x0F) != 0;
}

// ---- exit

void MainWindow::closeEvent(QCloseEvent *event)
{
    // the same path as the close button; the event stays accepted
    event->accept();
    if (!m_exiting)
        emit ModuleSignalCtrl::instance()->signalCloseApp(false, QString());
}

void MainWindow::onBtnCloseClicked()
{
    close();
}

void MainWindow::slotCloseApp(bool bRestartApp, QString upgradeFile)
{
    TSingleton<DaemonManagement>::_instance().stopDaemon();
    m_exiting = true;
    shutdown();
    if (bRestartApp)
        exitForRestart();
    else
        QCoreApplication::exit(0);
    // a program with an empty argument list, never a command line
    if (!upgradeFile.isEmpty() && !QProcess::startDetached(upgradeFile, QStringList()))
        logPrintf(1, "the installer %s could not be started", qPrintable(upgradeFile));
}

void MainWindow::runShutdownStep(const char *name, const std::function<void()> &step)
{
    m_shutdownLog << QString::fromLatin1(name);
    if (s_shutdownHook)
        s_shutdownHook(m_shutdownLog.last());
    step();
}

void MainWindow::shutdown()
{
    m_shutdownLog.clear();
    try {
        runShutdownStep("timers", [this] {
            for (int *id : {&m_autoPlayTimer, &m_loginTimer, &m_oneClickPlayTimer, &m_oneClickPatrolTimer,
                            &m_osdNameSyncTimer}) {
                if (*id)
                    killTimer(*id);
                *id = 0;
            }
            if (m_nvrChannelListTimer)
                m_nvrChannelListTimer->stop();
            hide();
        });
        runShutdownStep("video", [] {
            PlayManagement::instance()->stopAllVideo();
            processPendingEvents();
        });
        runShutdownStep("sdk", [] {
            if (g_clientFunction)
                g_clientFunction->unregisterSdkCallbacks();
            DVK_StopAllTasks();
        });
        if (m_localPlayback)
            runShutdownStep("localPlayback", [this] {
                m_localPlayback->closeReplayWnd();
                processPendingEvents();
            });
        if (m_devicePlayback)
            runShutdownStep("devicePlayback", [this] {
                m_devicePlayback->closeReplayWnd();
                processPendingEvents();
            });
        if (m_recordSchedule)
            runShutdownStep("recordSchedule", [this] {
                m_recordSchedule->stopAllSchedules();
                processPendingEvents();
            });
        if (m_mainView)
            runShutdownStep("liveView", [this] {
                m_mainView->stopAllPreview();
                processPendingEvents();
            });
        if (cloudAccountLoggedIn)
            runShutdownStep("cloud", [this] {
                DVK_StopAllWatch();
                if (m_dataPlanTimer)
                    killTimer(m_dataPlanTimer);
                m_dataPlanTimer = 0;
                DVK_Logout();
                if (g_clientFunction) {
                    QString msg;
                    g_clientFunction->cloudLogout(&msg);
                }
                processPendingEvents();
            });
        if (localUserLoggedIn)
            runShutdownStep("lan", [] { DVK_Loc_LogoutAll(); });
        runShutdownStep("registries", [] {
            DevNameManagement::instance()->stopAll();
            Global::instance()->shutdown();
            DevkoraImpl::instance()->uninit();
            DataAcquisionCtrl::instance()->onApplicationExit();
        });
        runShutdownStep("client", [this] {
            m_closing = true;
            delete g_clientFunction;
            processPendingEvents();
        });
    } catch (const std::exception &) {
        // the remaining steps are skipped; the exit still happens
    }
}

// ---- title bar

void MainWindow::onBtnMinClicked()
{
    showMinimized();
}

void MainWindow::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id == m_upgradeRecheckTimer) {
        if (g_clientFunction)
            g_clientFunction->requestCheckUpgradeVersion();
    } else if (id == m_loginTimer) {
        killTimer(id);
        m_loginTimer = 0;
        onLoginTimer();
    } else if (id == m_osdNameSyncTimer) {
        killTimer(id);
        m_osdNameSyncTimer = 0;
        DevNameManagement::instance()->syncAllDevNamesToOsd();
    } else if (id == m_oneClickPlayTimer) {
        killTimer(id);
        m_oneClickPlayTimer = 0;
        onOneClickPlayTimer();
    } else if (id == m_oneClickPatrolTimer) {
        killTimer(id);
        m_oneClickPatrolTimer = 0;
        onOneClickPatrolTimer();
    } else if (id == m_autoPlayTimer) {
        onAutoPlayTimer();
    } else if (id == m_dataPlanTimer) {
        refreshDataPlanQueries();
    } else {
        QMainWindow::timerEvent(event);
    }
}

// ---- frameless geometry

void MainWindow::layoutPages(bool usePrimaryScreen)
{
    int s = (usePrimaryScreen ? WindowMetrics::primaryScreenWidth() : WindowMetrics::mainWindowScreenWidth()) / 100;
    if (s < 16)
        s = 15;
    for (QPushButton *b : {ui->m_btnClose, ui->m_btnMax, ui->m_btnMin, ui->m_btnMenu})
        b->setFixedSize(s, s);

    QPalette pal = ui->m_lbFactorymodetips->palette();
    pal.setColor(QPalette::All, QPalette::WindowText, Qt::red);
    ui->m_lbFactorymodetips->setPalette(pal);
    QFont font = ui->m_lbFactorymodetips->font();
    font.setPixelSize(20);
    ui->m_lbFactorymodetips->setFont(font);
    ui->m_lbFactorymodetips->setFixedHeight(kTitleHeight - s);

    const QSize pageSize = m_maximized ? QSize(width() - 2, height() - 82) : QSize(width() - 7, height() - 87);
    for (QWidget *p : m_pages)
        if (p)
            p->setGeometry(1, 82, pageSize.width(), pageSize.height());
    if (m_mainView)
        m_mainView->refreshLeftPanel();
    if (m_deviceManagement)
        m_deviceManagement->updateLayout();
    if (m_systemConfig) {
        m_systemConfig->refresh();
        m_systemConfig->updateLoginState();
    }
}

void MainWindow::onBtnMaxClicked()
{
    if (WindowMetrics::mainWindowScreenWidth() < 1280)
        return;
    const QRect avail = WindowMetrics::availableGeometryAtCursor();
    if (m_maximized) {
        QSize size(1176, 664);
        if (avail.width() >= 2560)
            size = QSize(avail.width() / 2, avail.height() * 2 / 3);
        setGeometry(QRect(avail.x() + (avail.width() - size.width()) / 2,
                          avail.y() + (avail.height() - size.height()) / 2, size.width(), size.height()));
        m_maximized = false;
    } else {
        setGeometry(avail);
        m_maximized = true;
    }
    createToolPages(false);
    layoutPages(false);
}

void MainWindow::updateResizeRegion(const QPoint &globalPos)
{
    const QRect frame = frameGeometry();
    const int L = frame.left(), T = frame.top(), R = frame.right(), B = frame.bottom();
    const int x = globalPos.x(), y = globalPos.y();
    const bool left = L <= x && x <= L + 2;
    const bool top = T <= y && y <= T + 2;
    const bool right = R - 2 <= x && x <= R;
    const bool bottom = B - 2 <= y && y <= B;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (left && top) {
        m_resizeRegion = REGION_TOP_LEFT;
        shape = Qt::SizeFDiagCursor;
    } else if (right && bottom) {
        m_resizeRegion = REGION_BOTTOM_RIGHT;
        shape = Qt::SizeFDiagCursor;
    } else if (left && bottom) {
        m_resizeRegion = REGION_BOTTOM_LEFT;
        shape = Qt::SizeBDiagCursor;
    } else if (right && top) {
        m_resizeRegion = REGION_TOP_RIGHT;
        shape = Qt::SizeBDiagCursor;
    } else if (left) {
        m_resizeRegion = REGION_LEFT;
        shape = Qt::SizeHorCursor;
    } else if (right) {
        m_resizeRegion = REGION_RIGHT;
        shape = Qt::SizeHorCursor;
    } else if (top) {
        m_resizeRegion = REGION_TOP;
        shape = Qt::SizeVerCursor;
    } else if (!bottom) {
        m_resizeRegion = REGION_NONE;
    } else {
        m_resizeRegion = REGION_BOTTOM;
        shape = Qt::SizeVerCursor;
    }
    setCursor(shape);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_maximized) {
        QMainWindow::mousePressEvent(event);
        return;
    }
    m_mousePressed = true;
    if (m_resizeRegion == REGION_NONE)
        m_pressOffset = event->globalPos() - frameGeometry().topLeft();
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_maximized) {
        QMainWindow::mouseReleaseEvent(event);
        return;
    }
    m_mousePressed = false;
    if (m_resizeRegion != REGION_NONE) {
        releaseMouse();
        setCursor(Qt::ArrowCursor);
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_maximized) {
        QMainWindow::mouseMoveEvent(event);
        return;
    }
    const QPoint g = event->globalPos();
    if (!m_mousePressed || !(event->buttons() & Qt::LeftButton)) {
        updateResizeRegion(g);
        QMainWindow::mouseMoveEvent(event);
        return;
    }
    if (m_resizeRegion == REGION_NONE) {
        // only a press on the title bar drags
        if (m_pressOffset.y() <= kTitleHeight) {
            move(g - m_pressOffset);
            if (m_mainView)
                m_mainView->updateOverlayPositions();
            if (m_localPlayback)
                m_localPlayback->updateOverlayPositions();
            if (m_devicePlayback)
                m_devicePlayback->updateOverlayPositions();
        }
        event->accept();
        return;
    }
    const QRect frame = frameGeometry();
    const int L = frame.left(), T = frame.top(), R = frame.right(), B = frame.bottom();
    QRect r(frame.topLeft(), frame.bottomRight());
    const int x = g.x(), y = g.y();
    switch (m_resizeRegion) {
    case REGION_LEFT:
        if (R - x > minimumWidth())
            r.setLeft(x);
        break;
    case REGION_TOP:
        if (B - y > minimumHeight())
            r.setTop(y);
        break;
    case REGION_TOP_LEFT:
        if (R - x > minimumWidth())
            r.setLeft(x);
        if (B - y > minimumHeight())
            r.setTop(y);
        break;
    case REGION_RIGHT:
        r.setWidth(x - L);
        break;
    case REGION_BOTTOM:
        r.setHeight(y - T);
        break;
    case REGION_BOTTOM_RIGHT:
        r.setWidth(x - L);
        r.setHeight(y - T);
        break;
    case REGION_BOTTOM_LEFT:
        r.setLeft(x);
        r.setHeight(y - T);
        break;
    case REGION_TOP_RIGHT:
        r.setTop(y);
        r.setWidth(x - L);
        break;
    default:
        break;
    }
    const QRect desktop = WindowMetrics::primaryAvailableGeometry();
    if (r.width() < desktop.width() && r.height() < desktop.height() - 40 && r.width() >= 1024 && r.height() >= 768)
        setGeometry(r);
    layoutPages(false);
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    if (m_titlePixmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), kTitleHeight), m_titlePixmap);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const bool large = WindowMetrics::mainWindowScreenWidth() >= 2560;
    for (QWidget *w : findChildren<QWidget *>()) {
        QFont f = w->font();
        if (f.family().isEmpty() || (f.pointSize() != 12 && f.pixelSize() != 12))
            continue;
        if (large)
            f.setPointSize(12);
        else
            f.setPixelSize(12);
        w->setFont(f);
    }
    QFont app(QStringLiteral("Arial"));
    if (large)
        app.setPointSize(12);
    else
        app.setPixelSize(12);
    // every change of the application font reaches every widget: only real changes
    if (QApplication::font() != app)
        QApplication::setFont(app);
    if (font() != app)
        setFont(app);
    layoutPages(false);
    createToolPages(false);
}

// ---- repair mode

void MainWindow::showModeBanner()
{
    if (isFactoryMode()) {
        g_runMode = 2;
        if ((m_loginSettings.modeWord & 0xF0) == 0) {
            ModeTips tips(2, nullptr);
            tips.exec();
            // the dialog may have changed the mode word
            loadLocalSettings();
        }
        if (isFactoryMode()) {
            ui->m_lbFactorymodetips->setText(tr("RepairMode\n%1").arg(QStringLiteral("1.0.13.4")));
            ui->m_lbFactorymodetips->show();
        } else {
            g_runMode = 0;
        }
    }
    setProgramFactoryMode(g_runMode == 2);
    ui->m_btnCloudUser->setVisible(g_runMode == 0);
    layoutPages(false);
}
