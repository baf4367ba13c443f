#pragma once
// The definitions of LivePane, included by the two pane classes' sources only.

#include "live_pane.h"

#include "app_globals.h"
#include "combo_remind_widget.h"
#include "dev_cmd_helper.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "drive_away_management.h"
#include "error_texts.h"
#include "heap_trim.h"
#include "log_printf.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "mouse_monitor.h"
#include "qnvr_web_message_box.h"
#include "real_play_menu.h"
#include "skin_utils.h"
#include "vantora_client_function.h"
#include "video_form_console.h"
#include "video_management.h"
#include "vantora_event.h"
#include "video_record_status.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>

namespace live_pane_detail {
constexpr int kTalkCloseMs = 3000;
constexpr int kRepaintMs = 1000;
constexpr int kWakeFirstMs = 10;
constexpr int kWakeStepMs = 6000;
constexpr int kWaitWakeMs = 300;
constexpr int kSwitchDelayMs = 300;
constexpr int kIdleMs = 900000;
constexpr int kMaxWakeAttempts = 3;

// A device id is sent to the cloud as a number only when it is one.
inline bool decimalId(const QByteArray &id, int *out)
{
    if (id.isEmpty())
        return false;
    for (char c : id)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    const int v = id.toInt(&ok);
    if (ok)
        *out = v;
    return ok;
}
} // namespace live_pane_detail

template <class Render>
LivePane<Render>::LivePane(MainviewVideoWidget *grid, int viewIndex)
    : Render(grid), m_viewIndex(viewIndex), m_grid(grid)
{
    Render::m_viewIndex = viewIndex;   // the index the renderer reports with its snapshots
    QPalette pal = this->palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    this->setPalette(pal);
    this->setAutoFillBackground(true);
}

template <class Render>
LivePane<Render>::~LivePane()
{
    MouseMonitor::instance()->stopMonitor(this, false);
    delete m_logoPixmap;
}

template <class Render>
void LivePane<Render>::finishConstruction()
{
    using namespace live_pane_detail;
    m_console = new VideoFormConsole(this);
    QObject::connect(m_console, &VideoFormConsole::signalDriveAwayBtnClicked, this,
                     [this] { slotConsoleDriveAwayBtnClicked(); });
    m_console->hide();
    m_recordStatus = new VideoRecordStatus(this);
    m_recordStatus->hide();
    m_messageBox = new QNvrWebMessageBox(this);
    m_driveAwayLabel = new QLabel(this);
    m_driveAwayLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_driveAwayLabel->setAttribute(Qt::WA_TransparentForMouseEvents);   // the banner only shows
    m_driveAwayLabel->hide();

    m_logoPixmap = new QPixmap;
    setLogo(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("video_logo.png"));

    m_remindWidget = new ComboRemindWidget(this);
    QObject::connect(m_remindWidget, &ComboRemindWidget::signalPurchaseBtnClicked, this, [this] { onPurchaseClicked(); });
    m_remindWidget->hide();
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    QObject::connect(m_retryTimer, &QTimer::timeout, this, [this] { onRetryTimer(); });
    m_talkCloseTimer = new QTimer(this);
    m_talkCloseTimer->setSingleShot(true);
    m_talkCloseTimer->setTimerType(Qt::PreciseTimer);   // a coarse one ends the closing state early
    QObject::connect(m_talkCloseTimer, &QTimer::timeout, this, [this] { onTalkCloseTimer(); });

    m_messageLabel = new QLabel(this);
    m_messageLabel->setStyleSheet(QStringLiteral(
        "background: rgba(0, 0, 0, 40%);color: #a86f0c;font-size: 12px;font-weight: Bold;"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->hide();

    QObject::connect(this, &Render::captured, this,
                     [this](bool success, QString path, int index) { emitCaptured(success, path, index, m_captureHint); },
                     Qt::QueuedConnection);
    m_driveAwayManager = nullptr;
    m_driveAwayDirty = false;
    QObject::connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalLowPowerDeviceSleep, this,
                     [this](QString devId) { onLowPowerDeviceSleep(devId); });
    m_repaintTimer = this->startTimer(kRepaintMs, Qt::CoarseTimer);
}

template <class Render>
void LivePane<Render>::releaseStreams()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    VideoManagement *vm = LivePaneServices::videoManagement();
    if (!d || !vm)
        return;
    if (d->eTalkState == 1 && m_talkCloseTimer && m_talkCloseTimer->isActive())
        d->eTalkState = 0;
    if (m_soundOn && d->streamSlots[m_streamIndex & 1].bSoundOn) {
        d->streamSlots[m_streamIndex & 1].bSoundOn = 0;
        vm->stopAudioPlay();
    }
    m_recordAwaiting = false;
    for (int slot = 0; slot < 2; ++slot) {
        if (d->streamSlots[slot].bManualRecording)
            vm->stopRecordToFile(d, slot);
        vm->stopVideo(d, this, slot, true);
    }
    this->setDevInfo(nullptr);
}

template <class Render>
MainviewDeviceList *LivePane<Render>::deviceList() const
{
    MainView *view = liveView();
    return view ? view->deviceList() : nullptr;
}

template <class Render>
MainView *LivePane<Render>::liveView() const
{
    return m_grid ? m_grid->page() : nullptr;
}

template <class Render>
int LivePane<Render>::slotResult() const
{
    const DKV_DEV_INFO *d = this->m_devInfo;
    return d ? d->streamSlots[m_streamIndex & 1].iStreamError : 0;
}

template <class Render>
void LivePane<Render>::setSlotResult(int code)
{
    if (DKV_DEV_INFO *d = this->m_devInfo)
        d->streamSlots[m_streamIndex & 1].iStreamError = code;
}

template <class Render>
void LivePane<Render>::stopCurrentRecording()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    VideoManagement *vm = LivePaneServices::videoManagement();
    endAwaitedRecording(false);
    if (!d || !vm || !d->streamSlots[m_streamIndex & 1].bManualRecording)
        return;
    if (vm->stopRecordToFile(d, m_streamIndex) == 0) {
        d->llManualRecordStart = 0;
        m_recordStatus->hide();
    }
}

template <class Render>
void LivePane<Render>::scheduleHealthCheck()
{
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_checkQueued = false;
        runHealthCheck();
    }, Qt::QueuedConnection);
}

template <class Render>
void LivePane<Render>::setDevice(DKV_DEV_INFO *device)
{
    if (m_waitWakeTimer)
        m_waitWakeTimer->stop();
    if (m_wakeTimer)
        m_wakeTimer->stop();
    this->setDevInfo(device);
}

template <class Render>
int LivePane<Render>::playDevice(DKV_DEV_INFO *device, int streamIndex)
{
    VideoManagement *vm = LivePaneServices::videoManagement();
    if (!LivePaneServices::clientUsable() || !vm)
        return -1;
    if (!device || streamIndex < 0 || streamIndex > 1)
        return -1;   // a slot outside the record's two would index past them
    if (!m_retrying) {
        m_retryRound = 0;   // a new viewing starts with the shortest pause
        m_deviceAway = false;
    }
    m_deviceIdText = QString::fromUtf8(fieldBytes(device->szDevKey));
    this->setStopped(false);
    setLogoShown(false);
    setDevice(device);
    device->streamSlots[streamIndex].bStartIssued = 1;

    bool woke = false;
    int result = -1;
    if (canOperateDevice(device, nullptr, true)) {
        device->streamSlots[streamIndex].iStreamError = 0;
        if (isLowPowerDevice(device)) {
            DVK_WakeUpDevice(device->szDevId);
            if (device->onlineStatus4g == 1 && device->iOnlineState == 0) {
                m_streamIndex = streamIndex;
                startWakeUp();
                woke = true;
            }
        }
        ++m_starts;
        HeapTrim::instance()->streamStarted();
        result = vm->startVideo(device, this, streamIndex);
        if (result == 0)
            streamIndex = VideoManagement::windowStream(device, this, streamIndex);
    }
    this->m_playTracker.start(woke);
    m_streamIndex = streamIndex;
    setRealPlaying(true);
    if (isCloudDevice(device) && result == 0)
        this->showWaiting();
    emit this->sigIsRealPlaying(this, false);
    attachDriveAway(true);
    if (MainviewDeviceList *list = deviceList()) {
        list->requestPtzLists(device);
        list->updateDeviceStatus(device);
    }
    this->repaintPicture();
    scheduleHealthCheck();
    return 0;
}

template <class Render>
int LivePane<Render>::stopPlay(bool release)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!m_realPlaying || !d)
        return -1;
    this->m_playTracker.finishRealPlay(d, m_streamIndex);
    attachDriveAway(false);
    endAwaitedRecording(false);   // nothing was recording since the outage
    if (m_soundOn) {
        closeSound();
        if (m_grid)
            m_grid->setSoundOnFlag(false);
    }
    if (d->eTalkState == 3) {
        if (m_grid)
            m_grid->stopMicrophone();
        closeTalk();
    }
    if (d->eTalkState == 1 && m_talkCloseTimer->isActive()) {
        // the closing talk ends now: its timer would find the pane unbound and leave the
        // device "closing" for good
        m_talkCloseTimer->stop();
        onTalkCloseTimer();
    }
    m_recordStatus->setStatus(0, false);
    m_recordStatus->hide();
    resetZoom();
    setLogo(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/video_logo.png"));
    m_retryTimer->stop();
    if (m_waitWakeTimer)
        m_waitWakeTimer->stop();
    if (m_wakeTimer)
        m_wakeTimer->stop();
    VideoManagement *vm = LivePaneServices::videoManagement();
    for (int slot = 0; slot < 2; ++slot) {
        if (vm && d->streamSlots[slot].bManualRecording && vm->stopRecordToFile(d, slot) == 0)
            m_recordStatus->hide();
        d->streamSlots[slot].bStartIssued = 0;
        if (vm)
            vm->stopVideo(d, this, slot, release);
    }
    if (MainviewDeviceList *list = deviceList())
        list->updateDeviceStatus(d);
    emit this->sigIsRealPlaying(this, false);
    setRealPlaying(false);
    if (m_waitWakeTimer)
        m_waitWakeTimer->stop();
    if (m_wakeTimer)
        m_wakeTimer->stop();
    this->setDevInfo(nullptr);
    m_deviceIdText.clear();
    this->setStopped(true);
    if (m_grid)
        m_grid->markPlayStatusChanged();
    m_console->hide();
    scheduleHealthCheck();
    return 0;
}

template <class Render>
void LivePane<Render>::suspendOutputs(bool stopStream, bool keepRecording)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return;
    if (keepRecording)
        holdManualRecording();
    else
        stopCurrentRecording();
    closeOwnSound();
    if (d->eTalkState == 3) {
        if (m_grid)
            m_grid->stopMicrophone();
        closeTalk();
    }
    m_recordStatus->setStatus(0, false);
    if (m_recordAwaiting) {
        m_recordStatus->setWaiting(true);   // the badge says the recording waits
        showRecordStatus();
    } else {
        m_recordStatus->hide();
    }
    m_console->hide();
    if (stopStream) {
        m_retryTimer->stop();
        if (VideoManagement *vm = LivePaneServices::videoManagement())
            vm->stopVideo(d, this, m_streamIndex, true);
    }
}

template <class Render>
int LivePane<Render>::changeStream(int streamIndex)
{
    using namespace live_pane_detail;
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d || streamIndex == m_streamIndex || streamIndex < 0 || streamIndex > 1)
        return -1;
    if (streamIndex != 0 && (d->feature & DEV_FEATURE_MAIN_STREAM_ONLY))
        return -1;
    stopCurrentRecording();
    menuTalkClose();
    closeOwnSound();
    m_recordStatus->setStatus(0, false);
    m_recordStatus->hide();
    resetZoom();
    if (!canOperateDevice(d, nullptr, true))
        return 0;
    this->setStopped(false);
    setLogoShown(false);
    m_streamIndex = streamIndex;
    setRealPlaying(true);
    // The device is checked again when the switch runs: the pane may have stopped or
    // moved to another device in the 300 ms.
    QTimer::singleShot(kSwitchDelayMs, this, [this, d, streamIndex] {
        if (this->m_devInfo != d || !m_realPlaying)
            return;
        if (VideoManagement *vm = LivePaneServices::videoManagement())
            vm->switchStream(d, this, streamIndex);
        if (MainviewDeviceList *list = deviceList())
            list->updateDeviceStatus(d);
    });
    scheduleHealthCheck();
    return 0;
}

template <class Render>
int LivePane<Render>::toggleStream()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return -1;
    closeTalk();
    closeOwnSound();
    stopCurrentRecording();
    m_recordStatus->setStatus(0, false);
    m_recordStatus->hide();
    if (canOperateDevice(d, nullptr, true)) {
        const int next = m_streamIndex == 1 ? 0 : 1;
        if (VideoManagement *vm = LivePaneServices::videoManagement())
            vm->switchStream(d, this, next);
        m_streamIndex = next;
        if (MainviewDeviceList *list = deviceList())
            list->updateDeviceStatus(d);
    }
    scheduleHealthCheck();
    return 0;
}

template <class Render>
int LivePane<Render>::getGroupName(QString &out) const
{
    const DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return -1;
    out = QString::fromUtf8(fieldBytes(d->szGroupName));
    return 0;
}

template <class Render>
bool LivePane<Render>::needsIdleMonitor() const
{
    const DKV_DEV_INFO *d = this->m_devInfo;
    // a manual recording waiting for its device to return records too: stopping the pane
    // would end it
    return m_realPlaying && d && (isLowPowerDevice(d) || is4GDevice(d))
        && !d->streamSlots[m_streamIndex & 1].bManualRecording && !m_recordAwaiting
        && !isDataPlanBlocked(d->remind, d->comboType);
}

template <class Render>
void LivePane<Render>::setRealPlaying(bool on)
{
    using namespace live_pane_detail;
    m_realPlaying = on;
    m_messageLabel->clear();
    m_messageLabel->hide();
    if (on) {
        if (needsIdleMonitor())
            MouseMonitor::instance()->startMonitor(this, kIdleMs);
    } else {
        MouseMonitor::instance()->stopMonitor(this, false);
    }
}

template <class Render>
void LivePane<Render>::placeMessageLabel()
{
    m_messageLabel->setGeometry(6, this->height() - 56, this->width() - 12, 36);
}

template <class Render>
void LivePane<Render>::showMessage(const QString &text)
{
    m_messageLabel->setText(text);
    placeMessageLabel();
    m_messageLabel->show();
}

template <class Render>
void LivePane<Render>::hideMessage()
{
    m_messageLabel->hide();
}

template <class Render>
void LivePane<Render>::retryNow()
{
    m_retryTimer->stop();
    m_retryTimer->start(1);
}

template <class Render>
void LivePane<Render>::setRemindAllowed(bool patrolRunning)
{
    m_remindWidget->setShowAllowed(!patrolRunning);
}

template <class Render>
void LivePane<Render>::setPlayResult(int code)
{
    setSlotResult(code);
    if (code == -12)
        setLogo(skinFilePath(SkinMainWindow, QStringLiteral("No_Authority.png")));
    this->repaintPicture();
    scheduleHealthCheck();
}

template <class Render>
void LivePane<Render>::resumeVideo()
{
    setLogo(skinFilePath(SkinMainWindow, QStringLiteral("video_logo.png")));
    this->repaintPicture();
    this->setStopped(false);
    afterResume();
    scheduleHealthCheck();
}

template <class Render>
QString LivePane<Render>::paneText(const char *text) const
{
    return QCoreApplication::translate(this->metaObject()->className(), text);
}

template <class Render>
void LivePane<Render>::setLogo(const QString &path)
{
    if (!m_logoPixmap)
        return;
    if (path != m_logoPath && !path.isEmpty()) {
        m_logoPath = path;
        m_scaledLogoFor = QSize();
        if (!m_logoPixmap->load(path))
            logPrintf(1, "VideoForm::setLogo, cannot load %s", qPrintable(path));
    }
    if (m_logoPixmap->width() <= 0 || m_logoPixmap->height() <= 0)
        return;
    // the logo takes a third of the pane along the side that limits it
    const int w = this->width(), h = this->height();
    if (w <= 0 || h <= 0)
        return;
    // scaled again only for a new image or a new pane size, not on every move
    if (m_scaledLogoFor != this->size()) {
        const bool wider = double(w) / h > double(m_logoPixmap->width()) / m_logoPixmap->height();
        m_scaledLogoCache = wider ? m_logoPixmap->scaledToHeight(h / 3, Qt::SmoothTransformation)
                                  : m_logoPixmap->scaledToWidth(w / 3, Qt::SmoothTransformation);
        m_scaledLogoFor = this->size();
        placeLogo(m_scaledLogoCache);
        this->repaintPicture();
    }
}

template <class Render>
void LivePane<Render>::setLogoImage(const QString &name)
{
    setLogo(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + name);
}

template <class Render>
bool LivePane<Render>::checkDataPlan()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    const bool blocked = d && isPlayBlockedByDataPlan(d);
    if (blocked) {
        if (m_realPlaying && !this->m_stopped) {
            this->setStopped(true);
            suspendOutputs(true);
        }
        return true;
    }
    // (a watch that failed to start waits for its paced retry instead)
    if (d && slotResult() == 0 && d->eWatchError == 0 && !(d->feature & DEV_FEATURE_LOW_POWER_STATE)
        && (d->iOnlineState == 1 || d->onlineStatus4g == 1) && d->iChannelProtocol != 3 && m_realPlaying
        && this->m_stopped && d->iOnlineState != 2) {
        // the plan just became usable (a refused login stays with the health check's text)
        this->setStopped(false);
        setSlotResult(0);
        ++m_starts;
        HeapTrim::instance()->streamStarted();
        if (isWakeableLowPowerDevice(d))
            startWakeUp();
        else if (VideoManagement *vm = LivePaneServices::videoManagement())
            vm->startVideo(d, this, m_streamIndex);
    }
    return false;
}

template <class Render>
int LivePane<Render>::checkPlayState()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!m_realPlaying || !d) {
        m_retryTimer->stop();
        return 0;
    }
    const bool online = d->iOnlineState == 1 || d->onlineStatus4g == 1;
    const bool reachable = online && !(d->feature & DEV_FEATURE_LOW_POWER_STATE) && d->iChannelProtocol != 3
        && d->iOnlineState != 2;
    if (!reachable) {
        // also a pane stopped for another reason lets its stream and its retries go
        if (!this->m_stopped || !m_deviceAway) {
            this->setStopped(true);
            suspendOutputs(true, true);
        }
        m_deviceAway = true;
        if (d->iOnlineState == 2)
            return d->isBindVersion ? -305 : -301;
        if (d->iOnlineState == 0 && d->onlineStatus4g == 0)
            return -302;
        if (d->feature & DEV_FEATURE_LOW_POWER_STATE)
            return -304;
        if (d->iChannelProtocol == 3)
            return -306;
    } else {
        if (m_deviceAway) {
            // back: the result of the stream lost with the device goes with it, and the
            // retries of the new viewing start again from the shortest pause
            m_deviceAway = false;
            m_retryRound = 0;
            if (this->m_stopped) {
                setSlotResult(0);
                d->eWatchError = 0;
            }
        }
        if (d->eWatchError != 0) {
            // the watch did not start: shown, and tried again after the pause
            if (!this->m_stopped) {
                this->setStopped(true);
                suspendOutputs(false, true);
            }
            // (a battery camera being woken keeps to the wake-up's own timing)
            const bool waking = (m_wakeTimer && m_wakeTimer->isActive())
                || (m_waitWakeTimer && m_waitWakeTimer->isActive());
            if (m_retryTimer && !m_retryTimer->isActive() && !waking)
                m_retryTimer->start(paneRetryPauseMs(isCloudDevice(d), m_retryRound));
            return d->eWatchError;
        }
        if (slotResult() == 0 && this->m_stopped) {
            playDevice(d, m_streamIndex);
            d = this->m_devInfo;
            if (!d)
                return 0;
        }
    }
    const int code = slotResult();
    if (streamDeliversFrames())
        m_retryRound = 0;   // frames: the viewing settled
    if (m_retryTimer) {
        if (code == 0 && (!m_realPlaying || streamDeliversFrames() || d->supportPlatform != 6)) {
            m_retryTimer->stop();
            if (this->m_stopped)
                this->setStopped(false);
            return 0;
        }
        if (!m_retryTimer->isActive())
            m_retryTimer->start(paneRetryPauseMs(isCloudDevice(d), m_retryRound));
    }
    if (isPaneStoppingResult(code)) {
        if (!this->m_stopped) {
            this->setStopped(true);
            suspendOutputs(false, true);
        }
        return code;
    }
    if (this->m_stopped)
        this->setStopped(false);
    return 0;
}

template <class Render>
void LivePane<Render>::runHealthCheck()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    const int starts = m_starts;
    const bool blocked = checkDataPlan();
    const int code = blocked ? 0 : checkPlayState();
    d = this->m_devInfo;
    // the stream of a recording that waited for its device delivers frames again, whether
    // or not the pane is shown
    if (m_recordAwaiting && d && m_realPlaying && !this->m_stopped && streamDeliversFrames())
        resumeManualRecording();
    if (!this->m_stopped) {
        setLogoShown(false);
        if (!m_remindWidget->isHidden()) {
            m_remindWidget->hide();
            // a stream this check has just started is not restarted again
            if (m_starts == starts)
                onReminderHiddenWhilePlaying();
        }
    } else if (blocked || code != 0) {
        setLogoShown(false);
        QString text;
        bool purchase = false;
        if (code != 0) {
            text = deviceErrorText(code, d ? qint64(d->lastHeartTime) : 0);
        } else if (d) {
            text = dataPlanStateText(d->remind, d->isBinder, d->comboType, d->isLifeFree != 0);
            purchase = d->isLifeFree != 0;
        }
        m_remindWidget->setRemindText(text, purchase);
        m_remindWidget->show();
        m_remindWidget->raise();
        hideMessage();
    } else {
        m_remindWidget->hide();
        setLogoShown(true);
    }
    this->repaintPicture();
}

template <class Render>
void LivePane<Render>::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_repaintTimer) {
        Render::timerEvent(event);
        return;
    }
    runHealthCheck();
}

template <class Render>
void LivePane<Render>::paintEvent(QPaintEvent *event)
{
    Render::paintEvent(event);
    if (m_driveAwayManager && m_driveAwayDirty && m_driveAwayLabel) {
        m_driveAwayDirty = false;
        QImage image(m_driveAwayLabel->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_driveAwayManager->paint(&painter, image.size());
        painter.end();
        m_driveAwayLabel->setPixmap(QPixmap::fromImage(image));
    }
}

template <class Render>
void LivePane<Render>::resizeEvent(QResizeEvent *event)
{
    Render::resizeEvent(event);
    layoutOverlays();
}

template <class Render>
void LivePane<Render>::layoutOverlays()
{
    const int w = this->width(), h = this->height();
    if (m_console)
        m_console->setGeometry(0, h - kConsoleHeight, w, kConsoleHeight);
    if (m_recordStatus)
        m_recordStatus->setGeometry(0, 3, w, 20);
    if (m_messageLabel && !m_messageLabel->isHidden())
        placeMessageLabel();
    if (m_driveAwayLabel) {
        m_driveAwayLabel->setGeometry(0, 0, w, h - kConsoleHeight);
        m_driveAwayDirty = true;
    }
    if (m_remindWidget)
        m_remindWidget->updateLayout();
    setLogo(QString());
}

template <class Render>
void LivePane<Render>::onRetryTimer()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (streamDeliversFrames() || !d)
        return;
    ++m_retryRound;   // the pause after this retry is longer, if it fails too
    restartOwnStream(false);
}

template <class Render>
void LivePane<Render>::restartOwnStream(bool release)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return;
    const int stream = m_streamIndex;
    // the restart is the pane's own, not the operator's: a manual recording waits for it
    holdManualRecording();
    const bool awaiting = m_recordAwaiting;
    const qint64 started = d->llManualRecordStart;
    m_recordAwaiting = false;
    m_retrying = true;
    stopPlay(release);
    playDevice(d, stream);
    m_retrying = false;
    if (awaiting && this->m_devInfo == d) {
        m_recordAwaiting = true;
        d->llManualRecordStart = started;
        m_recordStatus->setWaiting(true);
        showRecordStatus();
    }
}

template <class Render>
bool LivePane<Render>::startWakeUp()
{
    using namespace live_pane_detail;
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return false;
    if (!m_wakeTimer) {
        m_wakeTimer = new QTimer(this);
        m_wakeTimer->setSingleShot(true);
        QObject::connect(m_wakeTimer, &QTimer::timeout, this, [this] { onWakeLowPowerTimeOut(); });
    }
    if (!m_wakeTimer->isActive()) {
        m_wakeAttempts = 0;
        d->iWakeState = 1;
        m_wakeTimer->start(kWakeFirstMs);
    }
    return true;
}

template <class Render>
void LivePane<Render>::onWakeLowPowerTimeOut()
{
    using namespace live_pane_detail;
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return;
    if (d->iOnlineState == 1) {
        d->iWakeState = 2;
        return;
    }
    if (m_wakeAttempts < kMaxWakeAttempts) {
        ++m_wakeAttempts;
        int id = 0;
        if (decimalId(fieldBytes(d->szDevKey), &id)) {
            QString msg;
            if (LivePaneServices::wakeRequest && LivePaneServices::wakeRequest({id}, &msg) == -1)
                logPrintf(1, "VideoForm::onWakeLowPowerTimeOut%s", qPrintable(msg));
        } else {
            logPrintf(1, "VideoForm::onWakeLowPowerTimeOut, device id %s is not a number, no wake request",
                      fieldBytes(d->szDevKey).constData());
        }
        m_wakeTimer->start(m_wakeAttempts * kWakeStepMs);
        if (m_wakeAttempts == 1) {
            if (!m_waitWakeTimer) {
                m_waitWakeTimer = new QTimer(this);
                m_waitWakeTimer->setSingleShot(true);
                QObject::connect(m_waitWakeTimer, &QTimer::timeout, this, [this] { onWaitWakeUpTimeOut(); });
            }
            m_waitWakeTimer->start(kWaitWakeMs);
        }
        return;
    }
    if (m_waitWakeTimer)
        m_waitWakeTimer->stop();
    d->iWakeState = 3;
    stopPlay(true);
    showMessage(paneText("Device wake up failure"));
}

template <class Render>
void LivePane<Render>::onWaitWakeUpTimeOut()
{
    using namespace live_pane_detail;
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return;
    if (d->iOnlineState == 0 && !streamDeliversFrames()) {
        m_waitWakeTimer->start(kWaitWakeMs);
        return;
    }
    if (m_wakeTimer)
        m_wakeTimer->stop();
    if (LivePaneServices::clientUsable() && !streamDeliversFrames())
        if (VideoManagement *vm = LivePaneServices::videoManagement())
            vm->startVideo(d, this, m_streamIndex);
}

template <class Render>
void LivePane<Render>::onLowPowerDeviceSleep(const QString &devId)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (m_realPlaying && d && QString::fromUtf8(fieldBytes(d->szDevKey)) == devId)
        playDevice(d, m_streamIndex);
}

template <class Render>
void LivePane<Render>::onPurchaseClicked()
{
    const DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return;
    // The playback entries carry no name of their own: the record's name serves both.
    emitPurchase(m_viewIndex, QString::fromUtf8(fieldBytes(d->szDevName)), QString::fromUtf8(fieldBytes(d->devSn)),
                 QString::fromUtf8(fieldBytes(d->szDevId)));
}

template <class Render>
void LivePane<Render>::attachDriveAway(bool attach)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (attach) {
        if (!m_driveAwayManager && d) {
            m_driveAwayDirty = false;
            m_driveAwayManager = DriveAwayManagement::acquire(d);
            if (m_driveAwayManager) {
                connectDriveAway();
                m_driveAwayManager->refresh();
                showDriveAwayLabel();
            }
        }
        m_console->setDriveAwayVisible(d && hasDriveAwayCapability(d));
        m_console->setTalkVisible(!isOnvifDevice(d));
    } else {
        disconnectDriveAway();
        if (m_driveAwayManager)
            DriveAwayManagement::release(m_driveAwayManager);
        m_driveAwayManager = nullptr;
        m_driveAwayLabel->clear();
        m_driveAwayLabel->hide();
    }
}

template <class Render>
void LivePane<Render>::connectDriveAway()
{
    if (!m_driveAwayManager)
        return;
    m_driveAwayDirty = true;
    QObject::connect(m_driveAwayManager, &DriveAwayManager::signalUpdateDriveAwayStatus, this,
                     [this] { slotUpdateDriveAwayStatus(); });
    QObject::connect(m_driveAwayManager, &DriveAwayManager::signalStartRefused, this, [this] {
        m_messageBox->setTitle(paneText("Hint"));
        m_messageBox->setText(paneText("The device refused to start driving away"));
        m_messageBox->show();
    });
    // a manager dropped with its device record leaves no dangling binding behind
    QObject::connect(m_driveAwayManager, &QObject::destroyed, this, [this](QObject *gone) {
        if (gone != m_driveAwayManager)
            return;
        m_driveAwayManager = nullptr;
        m_driveAwayLabel->clear();
        m_driveAwayLabel->hide();
    });
}

template <class Render>
void LivePane<Render>::slotUpdateDriveAwayStatus()
{
    m_driveAwayDirty = true;
    showDriveAwayLabel();
    this->repaintPicture();
}

template <class Render>
void LivePane<Render>::showDriveAwayLabel()
{
    // only a running drive-away has a banner; the Direct3D banner is a window of its own
    // that would cover the video without one, and shows only with its pane
    const bool shown = m_driveAwayManager && m_driveAwayManager->isActive()
                       && (!m_driveAwayLabel->isWindow() || this->isVisible());
    m_driveAwayLabel->setVisible(shown);
    if (shown)
        m_driveAwayLabel->raise();
}

template <class Render>
void LivePane<Render>::slotConsoleDriveAwayBtnClicked()
{
    if (!m_driveAwayManager)
        return;
    if (m_driveAwayManager->isActive()) {
        m_driveAwayManager->stop();
        m_driveAwayLabel->clear();
    } else {
        m_driveAwayManager->requestStart();
    }
}

template <class Render>
void LivePane<Render>::disconnectDriveAway()
{
    if (m_driveAwayManager)
        QObject::disconnect(m_driveAwayManager, nullptr, this, nullptr);
}

// ---- pane swap

template <class Render>
int LivePane<Render>::swapStreamWindow(LivePane *other)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d || !other)
        return -1;
    if (!other->m_realPlaying) {
        setRealPlaying(false);
        this->setStopped(true);
        other->setStopped(false);
    }
    if (VideoManagement *vm = LivePaneServices::videoManagement())
        vm->replaceStreamWindow(d, this, other, m_streamIndex);
    return 0;
}

template <class Render>
void LivePane<Render>::swapDriveAway(LivePane *other)
{
    if (!other || other == this)
        return;
    disconnectDriveAway();
    other->disconnectDriveAway();
    std::swap(m_driveAwayManager, other->m_driveAwayManager);
    connectDriveAway();
    other->connectDriveAway();
    m_driveAwayLabel->clear();
    showDriveAwayLabel();
    other->showDriveAwayLabel();
    swapZoomWith(other);
}

// ---- mouse

template <class Render>
QString LivePane<Render>::locateCommand(const QPoint &press, const QPoint &release, const QSize &pane)
{
    const int w = std::max(0, pane.width()), h = std::max(0, pane.height());
    // every value inside the pane: a press or release outside it cannot widen the area
    const int px = qBound(0, press.x(), w), py = qBound(0, press.y(), h);
    const int x = release.x(), y = release.y();
    int left, right, top, bottom, status;
    if (x > px) {
        left = px;
        right = std::min(x, w);
    } else {
        left = std::max(x, 0);
        right = px;
    }
    if (y > py) {
        top = py;
        bottom = std::min(y, h);
        status = 1;
    } else {
        top = std::max(y, 0);
        bottom = py;
        status = 2;
    }
    const QPair<const char *, int> fields[] = {{"status", status},       {"left_top_x", left}, {"left_top_y", top},
                                               {"right_down_x", right}, {"right_down_y", bottom},
                                               {"width", w},             {"height", h}};
    QString text = QStringLiteral("\t\t<xml>\t\t<ManualLocate\n");
    for (const auto &f : fields)
        text += QStringLiteral("\t\t%1=\"%2\"").arg(QLatin1String(f.first)).arg(f.second);
    text += QStringLiteral("\t\t/>\t\t</xml>");
    return text;
}

template <class Render>
void LivePane<Render>::mousePressEvent(QMouseEvent *event)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (event->button() == Qt::LeftButton) {
        if (m_grid) {
            m_grid->setDragging(true);
            m_grid->selectPane(m_viewIndex);
        }
        if (d && d->iLocateStatus == 1) {
            m_locatePress = event->pos();
            m_locating = true;
            this->setZoomStartPoint(event);
            this->setZoomDragging(true);
        }
    } else if (event->button() == Qt::RightButton) {
        MainView *view = liveView();
        if (view && view->isFullScreen())
            return;
        createMenu();
        prepareMenu();
        LivePaneServices::runMenu(m_menu->menu(), event->globalPos());
    }
    Render::mousePressEvent(event);
}

template <class Render>
void LivePane<Render>::mouseMoveEvent(QMouseEvent *event)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (d && d->iLocateStatus == 1)
        this->updateZoomEndPoint(event);
    Render::mouseMoveEvent(event);
}

template <class Render>
void LivePane<Render>::mouseReleaseEvent(QMouseEvent *event)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    // only the release of a drag begun here: a stray release sends no locate
    if (d && d->iLocateStatus == 1 && m_locating && event->button() == Qt::LeftButton) {
        m_locating = false;
        const QString text = locateCommand(m_locatePress, event->pos(), this->size());
        this->clearZoomPoints();
        this->setZoomDragging(false);
        VantoraClientFunction *c = g_clientFunction;
        DevCmdHelper *helper = c ? c->getDevCmdHelper() : nullptr;
        const int r = helper ? helper->sendPtzXmlCmd(d, text.toLatin1().constData()) : -1;
        if (r != 0)
            logPrintf(1, "VideoForm::mouseReleaseEvent, 3D locate not sent: %d", r);
        this->repaintPicture();
    }
    Render::mouseReleaseEvent(event);
}

template <class Render>
void LivePane<Render>::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_dblClickArmed)
        return;
    m_dblClickArmed = false;
    QTimer::singleShot(1000, this, [this] { m_dblClickArmed = true; });
    if (m_grid)
        m_grid->setDragging(false);
    MainView *view = liveView();
    if (view && view->isFullScreen()) {
        QCoreApplication::postEvent(view, new VantoraEvent(EVT_FULL_SCREEN, 0, 0));
        return;
    }
    if (m_grid && view) {
        if (!m_grid->isSinglePaneMode()) {
            m_grid->setSplitToRestore(m_grid->splitScreen());
            QCoreApplication::postEvent(view, new VantoraEvent(EVT_SET_SPLIT_SCREEN, 1, 0));
        } else if (m_grid->splitToRestore() > 0) {
            QCoreApplication::postEvent(view, new VantoraEvent(EVT_SET_SPLIT_SCREEN, m_grid->splitToRestore(), 0));
            m_grid->setSplitToRestore(0);
        }
    }
    Render::mouseDoubleClickEvent(event);
}

template <class Render>
void LivePane<Render>::enterEvent(QEvent *event)
{
    Render::enterEvent(event);
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!m_realPlaying || !d || checkDataPlan() || checkPlayState() != 0)
        return;
    m_console->setTalkVisible(!isOnvifDevice(d));
    m_console->setDriveAwayVisible(hasDriveAwayCapability(d));
    m_console->show();
    m_console->raise();
}

template <class Render>
void LivePane<Render>::leaveEvent(QEvent *event)
{
    Render::leaveEvent(event);
    if (leaveHidesConsole())
        m_console->hide();
}

// ---- context menu

template <class Render>
void LivePane<Render>::createMenu()
{
    delete m_menu;
    DKV_DEV_INFO *d = this->m_devInfo;
    m_menu = new RealPlayMenu(this, d && !isCloudDevice(d));
    RealPlayMenu *m = m_menu;
    QObject::connect(m, &RealPlayMenu::signalMainStreamTriggered, this, [this] { onMenuActMainStream(); });
    QObject::connect(m, &RealPlayMenu::signalSubStreamTriggered, this, [this] { onMenuActSubStream(); });
    QObject::connect(m, &RealPlayMenu::signalStopRealPlayTriggered, this, [this] { onMenuActStop(); });
    QObject::connect(m, &RealPlayMenu::signalStopAllRealPlayTriggered, this, [this] { onMenuActStopAllPreview(); });
    QObject::connect(m, &RealPlayMenu::signalOpenManualRecordTriggered, this, [this] { onMenuActRecordOpen(); });
    QObject::connect(m, &RealPlayMenu::signalCloseManualRecordTriggered, this, [this] { onMenuActRecordClose(); });
    QObject::connect(m, &RealPlayMenu::signalSnapTriggered, this, [this] { onMenuActSnap(); });
    QObject::connect(m, &RealPlayMenu::signalOpenTalkTriggered, this, [this] { onMenuActTalkOpen(); });
    QObject::connect(m, &RealPlayMenu::signalCloseTalkTriggered, this, [this] { menuTalkClose(); });
    QObject::connect(m, &RealPlayMenu::signalOpenVoiceTriggered, this, [this] { onMenuActVoiceOpen(); });
    QObject::connect(m, &RealPlayMenu::signalCloseVoiceTriggered, this, [this] { onMenuActVoiceClose(); });
    QObject::connect(m, &RealPlayMenu::signalOpenDriveAwayTriggered, this, [this] { slotOpenDriveAwayTriggered(); });
    QObject::connect(m, &RealPlayMenu::signalCloseDriveAwayTriggered, this, [this] { slotCloseDriveAwayTriggered(); });
    QObject::connect(m, &RealPlayMenu::signalRemoteConfigTriggered, this, [this] { onMenuActRemote(); });
    QObject::connect(m, &RealPlayMenu::signalSysTimeTriggered, this, [this] { onMenuSysTime(); });
    QObject::connect(m, &RealPlayMenu::signalNVRVideoManageTriggered, this, [this] { onMenuChannel(); });
}

template <class Render>
void LivePane<Render>::prepareMenu()
{
    if (!m_menu)
        return;
    DKV_DEV_INFO *d = this->m_devInfo;
    auto show = [this](RealPlayMenu::Item item, bool visible) {
        if (QAction *a = m_menu->action(item))
            a->setVisible(visible);
    };
    show(RealPlayMenu::VideoManage, d && isNvrDevice(d));
    show(RealPlayMenu::DriveAway, d && hasDriveAwayCapability(d));
    bool remote = d && isIpcDevice(d) && !isOnvifDevice(d);
    if (remote && isCloudDevice(d))
        remote = g_engineerStatus == 1 && !isPlayBlockedByDataPlan(d) && hasSharePermission(d, QStringLiteral("003"));
    show(RealPlayMenu::RemoteSetting, remote);
    show(RealPlayMenu::Intercom, !(d && isOnvifDevice(d)));
    m_menu->setStreamChecked(d ? m_streamIndex : 2);
    const bool recording = d && (d->streamSlots[m_streamIndex & 1].bManualRecording || m_recordAwaiting);
    m_menu->subAction(RealPlayMenu::RecordOpen)->setChecked(recording);
    m_menu->subAction(RealPlayMenu::SoundOpen)->setChecked(d && m_soundOn);
    m_menu->subAction(RealPlayMenu::TalkOpen)->setChecked(d && d->eTalkState != 0);
    m_menu->subAction(RealPlayMenu::DriveAwayOpen)->setChecked(d && m_driveAwayManager && m_driveAwayManager->isActive());
    for (RealPlayMenu::SubItem close : {RealPlayMenu::RecordClose, RealPlayMenu::TalkClose, RealPlayMenu::SoundClose,
                                        RealPlayMenu::DriveAwayClose})
        m_menu->subAction(close)->setChecked(false);
}

template <class Render>
void LivePane<Render>::onMenuActMainStream()
{
    qDebug("%d on Menu onStream", m_viewIndex);
    if (m_streamIndex != 0)
        toggleStream();
}

template <class Render>
void LivePane<Render>::onMenuActSubStream()
{
    qDebug("%d on Menu onStream", m_viewIndex);
    if (m_streamIndex != 1)
        toggleStream();
}

template <class Render>
void LivePane<Render>::onMenuActStop()
{
    stopPlay(true);
    hideMessage();
}

template <class Render>
void LivePane<Render>::onMenuActStopAllPreview()
{
    if (m_grid)
        emit m_grid->sig_stop_all_preview();
}

template <class Render>
void LivePane<Render>::onMenuActRecordOpen()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (d && !d->streamSlots[m_streamIndex & 1].bManualRecording && !m_recordAwaiting)
        toggleManualRecord();
}

template <class Render>
void LivePane<Render>::onMenuActRecordClose()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (d && (d->streamSlots[m_streamIndex & 1].bManualRecording || m_recordAwaiting))
        toggleManualRecord();
}

template <class Render>
void LivePane<Render>::onMenuActSnap()
{
    qDebug("%d on Menu onSnap", m_viewIndex);
    capture(true);
}

template <class Render>
void LivePane<Render>::onMenuActTalkOpen()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d || talkState() != 0 || !m_grid)
        return;
    if (m_grid->isSoundOnFlag())
        m_grid->closeSoundPane();
    if (DKV_DEV_INFO *other = m_grid->talkingDevice()) {
        m_grid->stopAllTalk();
        // two lenses of one camera talk over one login: the closed talk was this one's
        if (isMultiChannelIpcDevice(other) && isMultiChannelIpcDevice(d) && other->lLoginHandle == d->lLoginHandle)
            return;
    }
    openTalk();
}

template <class Render>
void LivePane<Render>::onMenuActVoiceOpen()
{
    qDebug("%d on Menu onVoice", m_viewIndex);
    if (m_soundOn)
        return;
    if (m_grid)
        m_grid->stopAllTalk();
    openSound();
}

template <class Render>
void LivePane<Render>::onMenuActVoiceClose()
{
    qDebug("%d on Menu onVoice", m_viewIndex);
    if (m_soundOn)
        closeSound();
}

template <class Render>
void LivePane<Render>::onMenuActRemote()
{
    remoteSetting();
}

template <class Render>
void LivePane<Render>::onMenuSysTime()
{
    syncDeviceTime();
}

template <class Render>
void LivePane<Render>::onMenuChannel()
{
    if (m_grid && this->m_devInfo)
        m_grid->showNvrChannelManager(this->m_devInfo);
}

template <class Render>
void LivePane<Render>::slotOpenDriveAwayTriggered()
{
    if (m_driveAwayManager)
        m_driveAwayManager->requestStart();
}

template <class Render>
void LivePane<Render>::slotCloseDriveAwayTriggered()
{
    if (m_driveAwayManager)
        m_driveAwayManager->stop();
    m_driveAwayLabel->clear();
}

// ---- media actions used by stop, stream change and the button bar

template <class Render>
void LivePane<Render>::closeOwnSound()
{
    // only a pane that plays the sound clears the grid's flag: another pane may play it
    if (!m_soundOn)
        return;
    closeSound();
    if (m_grid)
        m_grid->setSoundOnFlag(false);
}

template <class Render>
int LivePane<Render>::openSound()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return -1;
    if (m_grid && m_grid->isSoundOnFlag())
        m_grid->closeSoundPane();
    if (isPlayBlockedByDataPlan(d))
        return -1;
    TStreamSlot &slot = d->streamSlots[m_streamIndex & 1];
    if (d->bAudioSupport && d->audioParams[0] && d->audioParams[1] && d->audioParams[2]) {
        if (!slot.bSoundOn) {
            m_soundOn = true;
            slot.bSoundOn = 1;
            if (VideoManagement *vm = LivePaneServices::videoManagement()) {
                vm->stopAudioPlay();
                vm->SetFormat(d);
                vm->startAudioPlay();
            }
            if (m_grid)
                m_grid->setSoundOnFlag(true);
            m_recordStatus->setStatus(2, true);
            showRecordStatus();
        }
    } else {
        m_messageBox->setTitle(paneText("Hint"));
        m_messageBox->setText(paneText("The device does not support audio!"));
        m_messageBox->show();
    }
    return 0;
}

template <class Render>
int LivePane<Render>::closeSound()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return -1;
    TStreamSlot &slot = d->streamSlots[m_streamIndex & 1];
    if (!d->bAudioSupport || !slot.bSoundOn)
        return 0;
    m_soundOn = false;
    slot.bSoundOn = 0;
    slot.bSoundSpare = 0;
    if (m_grid)
        m_grid->setSoundOnFlag(false);
    if (VideoManagement *vm = LivePaneServices::videoManagement())
        vm->stopAudioPlay();
    m_recordStatus->setStatus(2, false);
    return 0;
}

template <class Render>
void LivePane<Render>::onTalkCloseTimer()
{
    m_talkChannel = -1;
    if (DKV_DEV_INFO *d = this->m_devInfo)
        d->eTalkState = 0;
    m_recordStatus->setStatus(3, false);
}

template <class Render>
int LivePane<Render>::talkState() const
{
    const DKV_DEV_INFO *d = this->m_devInfo;
    return d ? d->eTalkState : 0;
}

template <class Render>
void LivePane<Render>::setGridTalkState(bool open)
{
    m_talkCloseTimer->stop();
    DKV_DEV_INFO *d = this->m_devInfo;
    if (open) {
        if (d)
            d->eTalkState = 3;
        m_recordStatus->setStatus(3, true);
        showRecordStatus();
    } else {
        m_talkChannel = -1;
        if (d)
            d->eTalkState = 0;
        m_recordStatus->setStatus(3, false);
    }
}

template <class Render>
void LivePane<Render>::setTalkState(int state)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (d)
        d->eTalkState = state;
    if (state == 0 || state == 3)
        setGridTalkState(state == 3);
}

template <class Render>
void LivePane<Render>::menuTalkClose()
{
    if (!isTalking() || !m_grid)
        return;
    // with sound on elsewhere both end: a stream change must leave no talk running
    if (m_grid->isSoundOnFlag())
        m_grid->closeSoundPane();
    if (m_grid->hasTalkingPane())
        m_grid->stopAllTalk();
}

template <class Render>
void LivePane<Render>::setSoundState(bool on)
{
    m_soundOn = on;
    if (on && m_grid)
        m_grid->setSoundOnFlag(true);
    DKV_DEV_INFO *d = this->m_devInfo;
    if (d) {
        if (d->streamSlots[m_streamIndex & 1].bManualRecording)
            m_recordStatus->setStatus(1, true, d->llManualRecordStart);
        else if (m_recordAwaiting)
            m_recordStatus->setWaiting(true);
        else
            m_recordStatus->setStatus(1, false);
        m_recordStatus->setStatus(2, on);
        showRecordStatus();
    } else {
        if (m_grid)
            m_grid->setSoundOnFlag(on);
        m_recordStatus->setStatus(1, false);
        m_recordStatus->setStatus(2, false);
        m_recordStatus->hide();
    }
}

#include "live_pane_media_impl.h"
