#include "main_view.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "floating_window.h"
#include "local_config.h"
#include "local_config_records.h"
#include "live_pane_actions.h"
#include "log_printf.h"
#include "main_view_console_form.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "qnvr_web_message_box.h"
#include "skin_utils.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

MainView::MainView(QWidget *parent) : QWidget(parent), m_host(parent)
{
    if (VideoManagement *streams = g_clientFunction ? g_clientFunction->getVideoManagement() : nullptr)
        connect(streams, &VideoManagement::signalDeviceRowChanged, this, &MainView::refreshDeviceItem);
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalStopPatrol, this, [this] {
        if (videoWidget() && videoWidget()->isPatrolRunning() && consoleForm())
            consoleForm()->on_m_btnPatrol_clicked();
    });
    setObjectName(QStringLiteral("MainView"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1059, 756);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_4"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    grid->setContentsMargins(4, 0, 0, 0);
    m_leftPanel = new QWidget(this);
    m_leftPanel->setObjectName(QStringLiteral("widget_2"));
    auto *leftOuter = new QGridLayout(m_leftPanel);
    leftOuter->setObjectName(QStringLiteral("gridLayout_6"));
    leftOuter->setContentsMargins(0, 0, 0, 0);
    auto *listLayout = new QGridLayout;
    listLayout->setObjectName(QStringLiteral("gridLayout_deviceList"));
    leftOuter->addLayout(listLayout, 0, 0);
    grid->addWidget(m_leftPanel, 0, 0, 2, 1);
    auto *hbox = new QHBoxLayout;
    hbox->setObjectName(QStringLiteral("horizontalLayout"));
    hbox->setSpacing(0);
    m_btnLeftShow = new QPushButton(QStringLiteral("<"), this);
    m_btnLeftShow->setObjectName(QStringLiteral("m_btnLeftShow"));
    m_btnLeftShow->setMaximumWidth(8);
    hbox->addWidget(m_btnLeftShow);
    m_videoLayout = new QGridLayout;
    m_videoLayout->setObjectName(QStringLiteral("gridLayout_video"));
    hbox->addLayout(m_videoLayout, 1);
    grid->addLayout(hbox, 0, 1);
    m_consoleStrip = new QWidget(this);
    m_consoleStrip->setObjectName(QStringLiteral("widget"));
    m_consoleStrip->setMaximumHeight(40);
    auto *consoleOuter = new QGridLayout(m_consoleStrip);
    consoleOuter->setObjectName(QStringLiteral("gridLayout_5"));
    consoleOuter->setContentsMargins(0, 0, 0, 0);
    auto *consoleLayout = new QGridLayout;
    consoleLayout->setObjectName(QStringLiteral("gridLayout_ConsoleForm"));
    consoleLayout->setContentsMargins(8, 0, 0, 0);
    consoleOuter->addLayout(consoleLayout, 0, 0);
    grid->addWidget(m_consoleStrip, 1, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);

    m_hintBox = new QNvrWebMessageBox(this);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(235, 235, 235));
    setPalette(pal);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    m_deviceList = new MainviewDeviceList(this);
    m_videoWidget = new MainviewVideoWidget(this);
    m_console = new MainViewConsoleForm(this);

    connect(m_console, &MainViewConsoleForm::sigFloatingWindow, this, &MainView::doFloatingWindow);
    connect(m_console, &MainViewConsoleForm::sigOneClickCapture, this, &MainView::doOneClickCapture);
    connect(m_console, &MainViewConsoleForm::sigOneClickRecord, this, &MainView::doOneClickRecord);
    connect(m_videoWidget, SIGNAL(sig_stop_all_preview()), this, SLOT(on_stop_all_preview()));
    connect(m_console, &MainViewConsoleForm::sigPreviousPage, m_videoWidget, &MainviewVideoWidget::onPreviousPage);
    connect(m_console, &MainViewConsoleForm::sigNextPage, m_videoWidget, &MainviewVideoWidget::onNextPage);
    connect(m_console, &MainViewConsoleForm::sigSkipPage, m_videoWidget, &MainviewVideoWidget::onSkipPage);
    connect(m_videoWidget, &MainviewVideoWidget::signalUpdatePageInfo, m_console, &MainViewConsoleForm::onUpdatePageInfo);

    listLayout->addWidget(m_deviceList);
    m_videoLayout->addWidget(m_videoWidget);
    consoleLayout->addWidget(m_console);

    setButtonSkin(m_btnLeftShow, SkinMainWindow, QStringLiteral("mv_leftShow.png"), QStringLiteral("mv_leftShow.png"),
                  QStringLiteral("mv_leftShow.png"));
    connect(m_btnLeftShow, &QPushButton::clicked, this, &MainView::on_m_btnLeftShow_clicked);
}

MainView::~MainView()
{
    delete m_floating;
    m_floating = nullptr;
    delete m_deviceList;
    delete m_videoWidget;
    delete m_console;
}

void MainView::doOneClickCapture()
{
    if (m_videoWidget)
        m_videoWidget->captureAllPanes();
}

void MainView::doOneClickRecord(bool isRecord)
{
    if (m_videoWidget)
        m_videoWidget->recordAllPanes(isRecord);
}

void MainView::updateFloatingWindowButton(int split)
{
    if (m_console)
        m_console->updateFloatingWindowButton(split);
}

void MainView::refreshLeftPanel()
{
    ++m_leftPanelRefreshes;
    const bool wide = mainWindowScreenWidth() >= 2560;
    const QString skin = m_leftShown ? QStringLiteral("mv_leftShow.png") : QStringLiteral("mv_leftHide.png");
    if (m_leftShown) {
        m_leftPanel->setFixedWidth(wide ? 460 : 230);
        m_leftPanel->show();
        m_deviceList->show();
    } else {
        m_leftPanel->hide();
        m_deviceList->hide();
    }
    setButtonSkin(m_btnLeftShow, SkinMainWindow, skin, skin, skin);
    m_consoleStrip->setFixedHeight(wide ? 80 : 40);
    m_deviceList->refreshPtzArea();
    m_videoWidget->setFullScreen(true);
    m_console->adjustSizes();
    QTimer::singleShot(2, this, [this] { m_videoWidget->setFullScreen(true); });
}

void MainView::on_m_btnLeftShow_clicked()
{
    m_leftShown = !m_leftShown;
    m_btnLeftShow->setText(QString());
    refreshLeftPanel();
    QTimer::singleShot(2, this, [this] { m_videoWidget->setFullScreen(true); });
}

void MainView::on_stop_all_preview() { m_console->on_m_btnStop_clicked(); }

void MainView::stopEveryPane(int reason)
{
    m_videoWidget->stopPatrol();
    m_videoWidget->stopPlayByDevId(QString(), reason != 0);
}

void MainView::stopAllPlay(int reason)
{
    ++m_stopAllPlayCount;
    m_lastStopReason = reason;
    stopEveryPane(reason);
}

void MainView::stopAllPreview()
{
    ++m_stopAllPreviewCount;
    m_lastStopReason = 1;
    // what plays now is the memory of the next start; the stops below must not replace it
    m_videoWidget->stopTimers();
    m_videoWidget->savePlayStatus(true);
    m_deviceList->saveAllGroupMarks();
    stopEveryPane(1);
}

void MainView::updateOverlayPositions()
{
    ++m_overlayUpdates;
    m_videoWidget->updateOverlayPositions();
}

void MainView::updateDeviceWindows(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    for (TStreamSlot &slot : device->streamSlots) {
        QMutexLocker lock(&slot.wndMutex);
        for (QWidget *w : slot.lstStreamWnd)
            if (w)
                w->update();
    }
}

void MainView::copyNvrStateToChannels(DKV_DEV_INFO *device)
{
    if (!device || !isMultiChannelIpcDevice(device) || !g_clientFunction)
        return;
    DevInfoManager *registry = g_clientFunction->getDevInfoManager();
    if (!registry)
        return;
    for (int n = 1; n <= device->iChannelCount; ++n) {
        DKV_DEV_INFO *lens = nullptr;
        const QString key = QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(device->szDevKey)).arg(n);
        if (registry->getDevInfo(key, &lens) != 0 || !lens)
            continue;
        lens->NetWorkMode = device->NetWorkMode;
        lens->FunctionLimt = device->FunctionLimt;
        lens->feature = device->feature;
        lens->lastHeartTime = device->lastHeartTime;
    }
}

int MainView::refreshDeviceItem(DKV_DEV_INFO *device) { return m_deviceList->updateDeviceStatus(device); }

void MainView::repaintDeviceWindow(const char *deviceId)
{
    if (!deviceId)
        return;
    for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i) {
        QWidget *p = m_videoWidget->pane(i);
        auto *a = dynamic_cast<LivePaneActions *>(p);
        DKV_DEV_INFO *d = a ? a->paneDevice() : nullptr;
        if (d && qstrcmp(d->szDevId, deviceId) == 0) {
            p->update();
            return;
        }
    }
}

void MainView::setFullScreen(bool on)
{
    if (on) {
        m_windowModeChanged = true;
        m_fullScreen = true;
        m_videoWidget->setWindowFlags(Qt::Dialog);
        moveToCursorScreen(m_videoWidget);
        // Without a window manager nobody acts on the full-screen request: the window
        // takes the whole screen itself (a manager then keeps it there).
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            m_videoWidget->setGeometry(screen->geometry());
        m_videoWidget->showFullScreen();
        m_videoWidget->setFullScreen(true);
        return;
    }
    if (!m_fullScreen)
        return;
    m_windowModeChanged = true;
    m_fullScreen = false;
    m_videoWidget->setWindowFlags(Qt::SubWindow);
    m_videoWidget->showNormal();
    refreshLeftPanel();
}

void MainView::doFloatingWindow()
{
    // The old window may still hold the grid: deleting it would delete the grid too.
    if (m_floating && m_videoWidget->window() == m_floating) {
        m_videoWidget->setParent(this);
        m_videoLayout->addWidget(m_videoWidget);
    }
    delete m_floating;
    m_floating = new FloatingWindow(m_videoWidget, nullptr);
    connect(m_floating, &FloatingWindow::sigShowNormal, this, &MainView::returnFromFloating);
    if (m_host)
        m_host->hide();
    if (!m_floating->layout())
        new QHBoxLayout(m_floating);
    m_floating->layout()->setContentsMargins(0, 0, 0, 0);
    m_floating->layout()->addWidget(m_videoWidget);
    m_floating->setMinimumSize(504, 268);
    m_floating->show();
    if (renderMode == 1)
        m_videoWidget->setOverlaysOnTop(true);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    const QRect g = screen ? screen->geometry() : QRect();
    if (!g.isEmpty())
        m_floating->move(g.left() + g.width() - 990, g.top() + 40);
    m_floating->resize(840, 448);
}

void MainView::returnFromFloating()
{
    m_videoWidget->setParent(this);
    m_videoLayout->addWidget(m_videoWidget);
    m_videoWidget->show();
    if (m_host)
        m_host->show();
    // the grid comes back at the page's size: its panes are laid out for it again
    QTimer::singleShot(50, this, [this] { m_videoWidget->setFullScreen(true); });
    if (renderMode == 1)
        QTimer::singleShot(50, this, [this] { m_videoWidget->setOverlaysOnTop(false); });
}

void MainView::funcEventCallBack(const int *event)
{
    if (!event || event[1] != 9)
        return;
    logPrintf(0, "funcEventCallBack() EVENT_PLAYER_VIDEO_DECODE_THREAD_ABNORMAL nPort=%d,", event[0]);
    if (!m_hintBox || m_hintBox->isVisible())
        return;
    m_videoWidget->stopTimers();
    m_videoWidget->savePlayStatus(true);
    m_deviceList->saveAllGroupMarks();
    m_videoWidget->stopPatrol();
    m_videoWidget->stopPlayByDevId(QString(), true);
    m_deviceList->setTreeEnabled(false);
    m_videoWidget->restoreLocalPlayStatus(0);
    m_deviceList->setTreeEnabled(true);
    // the reopened panes are remembered again from here on
    m_videoWidget->startSaveTimer();
    TLiveViewState state{};
    if (getLocalConfig(CFG_ITEM_LIVE_VIEW, &state) == 0) {
        if (state.fullScreen == 1)
            setFullScreen(true);
        if (state.patrolRunning == 1)
            m_console->on_m_btnPatrol_clicked();
        if (state.displayMode == 1)
            m_console->on_m_btnDisplayMode_clicked();
    }
    m_hintBox->setTitle(tr("Hint"));
    m_hintBox->setText(tr("The current graphics card performance may be too low, hardware acceleration has been disabled"));
    m_hintBox->show();
}

void MainView::customEvent(QEvent *event)
{
    auto *e = static_cast<VantoraEvent *>(event);
    switch (int(event->type())) {
    case EVT_SET_SPLIT_SCREEN:
        m_videoWidget->setLayoutSwitching(true);
        m_videoWidget->setSplitScreen(int(e->payload), true);
        m_videoWidget->relayoutPanes();
        m_videoWidget->setLayoutSwitching(false);
        m_videoWidget->markPageMemoryChanged();
        m_videoWidget->markPlayStatusChanged();
        break;
    case EVT_FULL_SCREEN:
        setFullScreen(e->payload != 0);
        m_videoWidget->markPlayStatusChanged();
        break;
    case EVT_CALL_PRESET:
        m_deviceList->callPresetOnAllCameras(int(e->payload));
        break;
    default:
        break;
    }
}

void MainView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves over the page never reach the main window, which would drag itself.
    event->accept();
}
