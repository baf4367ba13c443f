#pragma once
// The pane's media actions: snapshot, manual recording, talkback open and close, the
// device clock sync and the remote configuration. Included by live_pane_impl.h only.

#include "live_pane.h"

#include "dev_info_manager.h"
#include "file_utils.h"
#include "pane_media_paths.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QDateTime>
#include <QFile>
#include <QMessageBox>

namespace live_pane_detail {
constexpr qint64 kShortestManualRecordMs = 10000;

inline DKV_DEV_INFO *wholeDeviceOf(const DKV_DEV_INFO *channel)
{
    DevInfoManager *devices = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    DKV_DEV_INFO *whole = nullptr;
    if (!devices || devices->getDevInfo(deviceIdFromChannelKey(channel->szDevKey), &whole) != 0)
        return nullptr;
    return whole;
}
} // namespace live_pane_detail

template <class Render>
void LivePane<Render>::showHint(const char *text)
{
    m_messageBox->setTitle(paneText("Hint"));
    m_messageBox->setText(paneText(text));
    m_messageBox->show();
}

// ---- snapshot

template <class Render>
int LivePane<Render>::capture(bool hint)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d || isPlayBlockedByDataPlan(d))
        return -1;
    m_captureHint = hint;
    int format = 0;
    const QString base = pane_media::pictureBaseFolder(&format);
    const QString folder = pane_media::snapshotFolder(base, d, QDate::currentDate());
    if (folder.isEmpty() || !ensureDirExists(QFile::encodeName(folder).constData())) {
        showHint("Failed to create file directory");
        return -1;
    }
    const QString path = folder + pane_media::snapshotFileName(m_viewIndex, QDateTime::currentDateTime(), format);
    Render::capture(path.toUtf8().constData());
    return 1;
}

// ---- manual recording

template <class Render>
int LivePane<Render>::toggleManualRecord()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (d && m_recordAwaiting)
        return manualRecord(false, true);   // the operator ends a recording that waits for its device
    if (!d || !Render::isRealPlaying())
        return -1;
    return manualRecord(!d->streamSlots[m_streamIndex & 1].bManualRecording, true);
}

template <class Render>
int LivePane<Render>::manualRecord(bool start, bool hint)
{
    using namespace live_pane_detail;
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return -1;
    VideoManagement *vm = LivePaneServices::videoManagement();
    TStreamSlot &slot = d->streamSlots[m_streamIndex & 1];
    int result = -1;
    if (start && !slot.bManualRecording && !m_recordAwaiting) {
        QString path = buildManualRecordDir(d);
        // nothing is made outside the recording folder, whatever the device's id
        if (!pane_media::liesInside(pane_media::recordBaseFolder(), path))
            path.clear();
        d->strManualRecordPath = path;
        if (path.isEmpty())
            return -1;
        capture(false);   // the recording's thumbnail
        if (!ensureDirExists(QFile::encodeName(path).constData())) {
            showHint("Failed to create file directory");
            return -1;
        }
        result = vm ? vm->startRecordToFile(d, m_streamIndex, path.toUtf8().constData()) : -1;
        if (result == 0) {
            showRecordStatus();
            d->llManualRecordStart = QDateTime::currentMSecsSinceEpoch();
            m_recordStatus->setStatus(1, true, d->llManualRecordStart);
        } else if (const char *why = recordFailureText(result, false)) {
            showHint(why);
        }
    } else {
        if (d->llManualRecordStart != 0
            && QDateTime::currentMSecsSinceEpoch() - d->llManualRecordStart <= kShortestManualRecordMs) {
            QMessageBox::information(this, paneText("Error"),
                                     paneText("The recording time is too short. Please stop after 10 seconds"));
            return -1;
        }
        if (slot.bManualRecording) {
            result = vm ? vm->stopRecordToFile(d, m_streamIndex) : -1;
            if (result == 0) {
                d->llManualRecordStart = 0;
                m_recordStatus->setStatus(1, start, 0);
                emitManualRecord(d->strManualRecordPath, m_viewIndex, hint);
            }
        } else if (m_recordAwaiting) {
            // stopped while the device is away: what was recorded before the outage stays
            endAwaitedRecording(hint);
            result = 0;
        }
    }
    if (MainviewDeviceList *list = deviceList())
        list->updateDeviceStatus(d);
    return result;
}

template <class Render>
const char *LivePane<Render>::recordFailureText(int code, bool stopped)
{
    switch (code) {
    case DVK_ERR_DISK_FULL:
        return stopped ? "The recording stopped: disk full" : "The recording cannot start: disk full";
    case DVK_ERR_NOT_WRITABLE:
        return stopped ? "The recording stopped: folder cannot be written"
                       : "The recording cannot start: folder cannot be written";
    case DVK_ERR_WRITE_FAILED:
        return stopped ? "The recording stopped: write failed" : "The recording cannot start: write failed";
    default:
        return stopped ? "The recording stopped: write failed" : nullptr;
    }
}

template <class Render>
void LivePane<Render>::holdManualRecording()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    VideoManagement *vm = LivePaneServices::videoManagement();
    if (!d || !vm || !d->streamSlots[m_streamIndex & 1].bManualRecording)
        return;
    // the file of the stream that went away is finished whole; the next one starts with
    // the stream's return
    vm->stopRecordToFile(d, m_streamIndex);
    m_recordAwaiting = true;
    m_recordStatus->setWaiting(true);
    showRecordStatus();
}

template <class Render>
void LivePane<Render>::resumeManualRecording()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    VideoManagement *vm = LivePaneServices::videoManagement();
    if (!m_recordAwaiting || !d || !vm)
        return;
    // the same folder as before the outage; the SDK names the new file by its time
    const QString path = d->strManualRecordPath;
    const int result = path.isEmpty() ? -1 : vm->startRecordToFile(d, m_streamIndex, path.toUtf8().constData());
    if (result == 0) {
        m_recordAwaiting = false;
        m_recordStatus->setStatus(1, true, d->llManualRecordStart);
        showRecordStatus();
    } else {
        logPrintf(0, "manual recording of %s not resumed (%d)", d->szDevKey, result);
        endAwaitedRecording(true);
        showHint(recordFailureText(result, true));
    }
    if (MainviewDeviceList *list = deviceList())
        list->updateDeviceStatus(d);
}

template <class Render>
void LivePane<Render>::endAwaitedRecording(bool notice)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!m_recordAwaiting)
        return;
    m_recordAwaiting = false;
    m_recordStatus->setStatus(1, false);
    m_recordStatus->hide();
    if (!d)
        return;
    d->llManualRecordStart = 0;
    if (notice)
        emitManualRecord(d->strManualRecordPath, m_viewIndex, true);
}

template <class Render>
void LivePane<Render>::recordingStopped(int code)
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return;
    TStreamSlot &slot = d->streamSlots[m_streamIndex & 1];
    if (!slot.bManualRecording)
        return;
    // the SDK has ended it already: only the pane's side is left to end
    slot.bManualRecording = 0;
    emit ModuleSignalCtrl::instance()->signalStopManualRecord();
    d->llManualRecordStart = 0;
    m_recordStatus->setStatus(1, false);
    m_recordStatus->hide();
    showHint(recordFailureText(code, true));
    if (MainviewDeviceList *list = deviceList())
        list->updateDeviceStatus(d);
}

// ---- talkback

template <class Render>
DKV_DEV_INFO *LivePane<Render>::talkTarget()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return nullptr;
    const bool recorderChannel = d->eDevKind == DEV_KIND_LAN_NVR || d->eDevKind == DEV_KIND_CLOUD_NVR;
    const bool cloudLens = d->eDevKind == DEV_KIND_CLOUD_IPC && (d->feature & DEV_FEATURE_TWO_LENSES);
    if ((recorderChannel || cloudLens) && d->iChannel != 0) {
        DKV_DEV_INFO *whole = live_pane_detail::wholeDeviceOf(d);
        if (!whole)
            return nullptr;
        whole->bAudioSupport = 1;
        m_talkChannel = int(d->iChannel);
        return whole;
    }
    if (d->eDevKind == DEV_KIND_LAN_IPC || d->eDevKind == DEV_KIND_CLOUD_IPC)
        return d;
    return nullptr;
}

template <class Render>
int LivePane<Render>::openTalk()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return -1;
    if (d->eTalkState != 0)
        return 0;
    if (isPlayBlockedByDataPlan(d))
        return -1;
    const QString restriction = talkRestrictionText(d);
    if (!restriction.isEmpty()) {
        QMessageBox::warning(this, paneText("Tips"), restriction);
        return -2;
    }
    DKV_DEV_INFO *target = talkTarget();
    if (!target)
        return -1;
    const bool cloud = isCloudDevice(target);
    if (cloud && !hasSharePermission(target, QStringLiteral("004")) && !target->isBinder) {
        QMessageBox::information(this, paneText("Error"), paneText("No intercom permission"));
        return -1;
    }
    if (!target->bAudioSupport || !target->audioParams[0] || !target->audioParams[1] || !target->audioParams[2]) {
        showHint("The device does not support intercom!");
        return -1;
    }
    if (VideoManagement *vm = LivePaneServices::videoManagement()) {
        vm->stopAudioPlay();
        vm->SetFormat(d);
        vm->startAudioPlay();
    }
    const int code = cloud ? DVK_StartSpeak(target->szDevKey) : DVK_Loc_StartSpeak(target->lLoginHandle, 0);
    if (code == 0) {
        d->eTalkState = 2;
        return 0;
    }
    // the device may have half-opened it
    if (cloud)
        DVK_StopSpeak(target->szDevKey, 0);
    else
        DVK_Loc_StopSpeak(target->lLoginHandle, 0);
    m_talkCloseTimer->stop();
    m_talkChannel = -1;
    d->eTalkState = 0;
    m_recordStatus->setStatus(3, false);
    logPrintf(0, "DVK_Loc_StartSpeak return error code=%d,", code);
    showHint("Enable talkback failure!");
    return code;
}

template <class Render>
int LivePane<Render>::closeTalk()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return -1;
    if (d->eTalkState == 0 || d->eTalkState == 1)
        return 0;
    DKV_DEV_INFO *target = talkTarget();
    if (!target || !target->bAudioSupport)
        return -1;
    d->streamSlots[m_streamIndex & 1].bSoundOn = 0;
    target->streamSlots[m_streamIndex & 1].bSoundOn = 0;
    if (VideoManagement *vm = LivePaneServices::videoManagement())
        vm->stopAudioPlay();
    const int code = isCloudDevice(target) ? DVK_StopSpeak(target->szDevKey, 0) : DVK_Loc_StopSpeak(target->lLoginHandle, 0);
    if (code != 0) {
        logPrintf(0, "DVK_Loc_StopSpeak return error code=%d,", code);
        showHint("Close the talkback failed!");
        return code;
    }
    if (m_talkCloseTimer) {
        d->eTalkState = 1;
        m_talkCloseTimer->start(live_pane_detail::kTalkCloseMs);
    }
    return 0;
}

// ---- device clock and remote configuration

template <class Render>
int LivePane<Render>::syncDeviceTime()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    if (!d)
        return -1;
    DKV_DEV_INFO *target = isNvrDevice(d) ? live_pane_detail::wholeDeviceOf(d) : d;
    if (!target)
        return -1;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    const QTime time = now.time();
    // devices read the zone as the fixed text "1200"; the local time itself is what counts
    const QByteArray body = QString::asprintf("<REQUEST_PARAM\r\nTime=\"%04d%02d%02d %02d:%02d:%02d\"\r\n"
                                              "TimeZone=\"1200\"\n/>",
                                              day.year(), day.month(), day.day(), time.hour(), time.minute(),
                                              time.second())
                                .toLatin1();
    DVK_Loc_SendCommand(target->lLoginHandle, CMD_SYNC_TIME, 0, body.constData(), -1);
    return 0;
}

template <class Render>
int LivePane<Render>::remoteSetting()
{
    DKV_DEV_INFO *d = this->m_devInfo;
    // a configuration dialog opened from the grid keeps the pane's remote setting away
    if (!d || (m_grid && m_grid->isConfigDialogOpen()))
        return -1;
    if (isIpcDevice(d)) {
        const int channel = isMultiChannelIpcDevice(d) ? int(d->iChannel) - 1 : -1;
        if (QObject *window = VantoraClientFunction::mainWindow()) {
            VantoraEvent event(EVT_SET_CONFIG_CHANNEL, channel, 0);
            QCoreApplication::sendEvent(window, &event);
        }
        return RemoteCfgSender::instance()->getConfig(d, CMD_GET_NETWORK_CONFIG, nullptr, channel);
    }
    if (isNvrDevice(d)) {
        DKV_DEV_INFO *nvr = live_pane_detail::wholeDeviceOf(d);
        if (!nvr || !m_grid)
            return -1;
        return m_grid->showNvrConfigWindow(nvr, int(d->iChannel), 0);
    }
    return -1;
}
