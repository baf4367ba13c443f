// The grid's side of the panes' media actions: talkback answers from the devices and the
// cloud, the one shared microphone, one-click snapshot and recording of all panes, and
// the saved-file notice that lists their results.

#include "mainview_video_widget.h"

#include "app_globals.h"
#include "audio_input.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "live_pane_actions.h"
#include "log_printf.h"
#include "pane_media_paths.h"
#include "t_dev_response_info.h"
#include "vantora_client_function.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kNoticeDelayMs = 1500;

void execNotice(BatchPathDlg *notice, int, const QList<TSavedFileInfo> &)
{
    notice->exec();
}

LivePaneActions *actionsOf(QWidget *w) { return dynamic_cast<LivePaneActions *>(w); }

bool recorderKind(const DKV_DEV_INFO *d)
{
    return d && (d->eDevKind == DEV_KIND_LAN_NVR || d->eDevKind == DEV_KIND_CLOUD_NVR);
}

// The pane's device stands for the event's device in a talk: a recorder's channel only
// while the pane talks on that channel.
bool talkChannelMatches(const DKV_DEV_INFO *eventDevice, LivePaneActions *p)
{
    return !recorderKind(eventDevice) || int(p->paneDevice()->iChannel) == p->paneTalkChannel();
}

QByteArray textOf(const TDevResponseInfo *e)
{
    if (!e || !e->data)
        return QByteArray();
    return e->dataLength ? QByteArray(e->data, int(e->dataLength)) : QByteArray(e->data);
}

} // namespace

void (*MainviewVideoWidget::runSavedFilesNotice)(BatchPathDlg *, int, const QList<TSavedFileInfo> &) = execNotice;

// ---- talkback

void MainviewVideoWidget::onTalkResponse(DKV_DEV_INFO *d, const TDevResponseInfo *e)
{
    if (!d || !e)
        return;
    auto lanMatch = [d](LivePaneActions *p) {
        return p && p->paneDevice() && p->paneDevice()->lLoginHandle == d->lLoginHandle && talkChannelMatches(d, p);
    };
    const int multi = std::min<int>(m_lastMultiCount, kPaneCount);
    switch (e->code) {
    case DVK_EVENT_TALK_OPENED:
        for (int i = 0; i < kPaneCount; ++i) {
            LivePaneActions *p = actionsOf(pane(i));
            if (lanMatch(p) && p->paneDevice()->eTalkState == 2) {
                p->setGridTalkState(true);
                if (startTalkAudio(p->paneDevice(), textOf(e), i) == kNoMicrophone)
                    talkWithoutMicrophone(p);
                return;
            }
        }
        return;
    case DVK_EVENT_TALK_OPEN_FAILED:
        for (int i = 0; i < multi; ++i) {
            LivePaneActions *p = actionsOf(pane(i));
            if (!lanMatch(p))
                continue;
            if (d->bAudioSupport && p->paneDevice()->eTalkState == 2) {
                p->setGridTalkState(false);
                showTalkMessage(tr("Failed to open the talkback!"));
            }
            return;
        }
        return;
    case DVK_EVENT_TALK_CLOSED:
        for (int i = 0; i < multi; ++i) {
            LivePaneActions *p = actionsOf(pane(i));
            if (!lanMatch(p))
                continue;
            if (d->eTalkState == 1)
                p->setGridTalkState(false);
            return;
        }
        return;
    case DVK_EVENT_TALK_CLOSE_FAILED:
        for (int i = 0; i < multi; ++i) {
            LivePaneActions *p = actionsOf(pane(i));
            if (!lanMatch(p))
                continue;
            if (d->bAudioSupport && p->isTalking())
                showTalkMessage(tr("Close the talkback failed!"));
            return;
        }
        return;
    case 24:
        for (int i = 0; i < kPaneCount; ++i) {
            LivePaneActions *p = actionsOf(pane(i));
            if (!p || !p->paneDevice() || p->paneDevice()->lLoginHandle != d->lLoginHandle)
                continue;
            const DKV_DEV_INFO *pd = p->paneDevice();
            for (int s = 0; s < 2; ++s)
                if (pd->streamSlots[s].iStreamHandle != 0
                    && pd->streamSlots[s].iStreamHandle == d->streamSlots[s].iStreamHandle) {
                    p->resumeVideo();
                    return;
                }
        }
        return;
    case DVK_EVENT_RECORD_STOPPED: {
        // the file of a manual recording failed: the pane recording that stream says why
        const int code = textOf(e).split(' ').value(0).toInt();
        for (int i = 0; i < kPaneCount; ++i) {
            LivePaneActions *p = actionsOf(pane(i));
            const DKV_DEV_INFO *pd = p ? p->paneDevice() : nullptr;
            if (!pd)
                continue;
            const TStreamSlot &slot = pd->streamSlots[p->paneStreamIndex() & 1];
            if (slot.bManualRecording && slot.iStreamHandle == e->loginHandle) {
                p->recordingStopped(code);
                return;
            }
        }
        return;
    }
    case 76: {
        for (int i = 0; i < kPaneCount; ++i) {
            LivePaneActions *p = actionsOf(pane(i));
            if (!p || !p->paneDevice())
                continue;
            const DKV_DEV_INFO *pd = p->paneDevice();
            bool shares = false, carries = false;
            for (int s = 0; s < 2; ++s) {
                const int64_t h = pd->streamSlots[s].iStreamHandle;
                shares = shares || (h != 0 && (h == d->streamSlots[0].iStreamHandle || h == d->streamSlots[1].iStreamHandle));
                carries = carries || (h != 0 && h == e->loginHandle);
            }
            if (!shares || !carries)
                continue;
            QDomDocument doc;
            if (!doc.setContent(textOf(e)))
                return;
            const QDomElement header = doc.documentElement().firstChildElement(QStringLiteral("MESSAGE_HEADER"));
            if (header.isNull())
                return;
            if (header.hasAttribute(QStringLiteral("Msg_flag"))) {
                p->setPlayResult(header.attribute(QStringLiteral("Msg_flag")).toInt());
                return;
            }
        }
        return;
    }
    default:
        return;
    }
}

void MainviewVideoWidget::onCloudRecordStopped(const QByteArray &record)
{
    // key at +0 (up to 31 characters), status at +32
    if (record.size() < 36)
        return;
    const QByteArray key(record.constData(), int(strnlen(record.constData(), 31)));
    int32_t code = 0;
    std::memcpy(&code, record.constData() + 32, sizeof code);
    for (int i = 0; i < kPaneCount; ++i) {
        LivePaneActions *p = actionsOf(pane(i));
        const DKV_DEV_INFO *pd = p ? p->paneDevice() : nullptr;
        if (pd && isCloudDevice(pd) && key == QByteArray(pd->szDevKey, int(strnlen(pd->szDevKey, sizeof pd->szDevKey)))
            && pd->streamSlots[p->paneStreamIndex() & 1].bManualRecording) {
            p->recordingStopped(code);
            return;
        }
    }
}

void MainviewVideoWidget::onCloudTalkResponse(int type, const QByteArray &record)
{
    if ((type != DVK_CLOUD_MSG_TALK_OPEN && type != DVK_CLOUD_MSG_TALK_CLOSE)
        || record.size() < int(sizeof(DKV_CLOUD_TALK_RESULT)))
        return;
    DKV_CLOUD_TALK_RESULT r;
    std::memcpy(&r, record.constData(), sizeof r);
    const QString id = QString::fromLatin1(r.szDevId, int(strnlen(r.szDevId, sizeof r.szDevId)));
    DevInfoManager *devices = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    DKV_DEV_INFO *d = nullptr;
    if (id.isEmpty() || !devices || devices->getDevInfo(id, &d) != 0 || !d)
        return;
    for (int i = 0; i < kPaneCount; ++i) {
        LivePaneActions *p = actionsOf(pane(i));
        if (!p || !p->paneDevice() || deviceIdFromChannelKey(p->paneDevice()->szDevKey) != id
            || !talkChannelMatches(d, p))
            continue;
        if (type == DVK_CLOUD_MSG_TALK_OPEN) {
            if (r.iResult == 0) {
                p->setGridTalkState(true);
                const bool aac = std::strncmp(r.szAudioType, "AAC", sizeof r.szAudioType) == 0;
                if (m_audioInput
                    && m_audioInput->initializeAudio(d, 1, aac ? 1 : 0, r.iSampleRate, r.iBits, r.iChannels, i) != 0)
                    talkWithoutMicrophone(p);
            } else {
                p->setGridTalkState(false);
                showTalkMessage(tr("Failed to open the talkback!"));
            }
        } else if (r.iResult == 0) {
            p->setGridTalkState(false);
        } else {
            showTalkMessage(tr("Close the talkback failed!"));
        }
        return;
    }
}

int MainviewVideoWidget::startTalkAudio(DKV_DEV_INFO *device, const QByteArray &text, int slot)
{
    pane_media::TalkAudioFormat f;
    if (!device || !m_audioInput || !pane_media::parseTalkAudioText(text, &f)) {
        logPrintf(1, "startTalkAudio: no audio format in the talk answer");
        return -1;
    }
    return m_audioInput->initializeAudio(device, 1, f.audioType, f.sampleRate, f.bits, f.channels, slot) == 0
               ? 0
               : kNoMicrophone;
}

void MainviewVideoWidget::talkWithoutMicrophone(LivePaneActions *pane)
{
    // the device listens, but nothing could be sent: close it again and say why
    pane->closeTalk();
    // the alarm sound page's text for the same lack, translated once
    showTalkMessage(tr("Failed to open the talkback!") + QLatin1Char('\n')
                    + QCoreApplication::translate("AlarmSoundSettingWidget", "No microphone is available"));
}

void MainviewVideoWidget::showTalkMessage(const QString &text)
{
    if (!m_talkMessageBox) {
        m_talkMessageBox = new QMessageBox(this);
        m_talkMessageBox->setObjectName(QStringLiteral("talkMessageBox"));
        m_talkMessageBox->setTextFormat(Qt::PlainText);
        m_talkMessageBox->setModal(false);
    }
    m_talkMessageBox->setText(text);
    m_talkMessageBox->show();
}

// ---- one-click snapshot and recording

void MainviewVideoWidget::captureAllPanes()
{
    m_oneClickCapture = true;
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *w = pane(i);
        LivePaneActions *p = actionsOf(w);
        if (p && p->rendererPlaying() && !w->isHidden())
            p->capture(false);
    }
    QTimer::singleShot(kNoticeDelayMs, this, [this] { showCaptureNotice(); });
}

void MainviewVideoWidget::showCaptureNotice()
{
    m_oneClickCapture = false;
    QList<TSavedFileInfo> items;
    for (auto it = m_captureResults.cbegin(); it != m_captureResults.cend(); ++it) {
        TSavedFileInfo item;
        item.viewIndex = it.key();
        item.filePath = it.value();
        items << item;
    }
    m_captureResults.clear();
    if (!items.isEmpty())
        showSavedFiles(0, items);
}

void MainviewVideoWidget::recordAllPanes(bool start)
{
    if (start)
        m_pendingRecords.clear();
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *w = pane(i);
        LivePaneActions *p = actionsOf(w);
        if (!p || !p->rendererPlaying() || (start && w->isHidden()))
            continue;
        p->manualRecord(start, false);
    }
    if (!start)
        QTimer::singleShot(kNoticeDelayMs, this, [this] { showRecordNotice(); });
}

void MainviewVideoWidget::showRecordNotice()
{
    if (m_pendingRecords.isEmpty())
        return;
    showSavedFiles(1, m_pendingRecords);
    for (const QString &file : m_recordThumbnails)
        QFile::remove(file);
    m_recordThumbnails.clear();
    m_pendingRecords.clear();
}

void MainviewVideoWidget::showSavedFiles(int kind, const QList<TSavedFileInfo> &files)
{
    if (!m_savedFiles) {
        m_savedFiles = new BatchPathDlg(this);
        m_savedFiles->setObjectName(QStringLiteral("savedFilesNotice"));
    }
    m_savedFiles->setSavedFiles(kind, files);
    runSavedFilesNotice(m_savedFiles, kind, files);
}

void MainviewVideoWidget::onCaptured(bool success, QString path, int viewIndex, bool hint)
{
    if (hint) {
        TSavedFileInfo item;
        item.viewIndex = viewIndex;
        if (success)
            item.filePath = path;
        else
            item.failureText = tr("Failure!");
        showSavedFiles(0, {item});
        return;
    }
    if (!success)
        return;
    if (m_oneClickCapture)
        m_captureResults.insert(viewIndex, path);
    else
        m_recordThumbnails.insert(viewIndex, path);
}

void MainviewVideoWidget::onManualRecordFinished(QString path, int viewIndex, bool hint)
{
    TSavedFileInfo item;
    item.viewIndex = viewIndex;
    item.filePath = path;
    const QString thumbnail = m_recordThumbnails.value(viewIndex);
    if (!thumbnail.isEmpty())
        item.preview = QPixmap(thumbnail);
    if (item.preview.isNull())
        item.preview = QPixmap(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/no_image.png"));
    if (!hint) {
        m_pendingRecords << item;
        return;
    }
    if (!thumbnail.isEmpty()) {
        QFile::remove(thumbnail);
        removeRecordThumbnail(viewIndex);
        for (int i = 0; i < m_pendingRecords.size(); ++i)
            if (m_pendingRecords[i].filePath == path) {
                m_pendingRecords.removeAt(i);
                break;
            }
    }
    showSavedFiles(1, {item});
}

void MainviewVideoWidget::removeRecordThumbnail(int slot)
{
    m_recordThumbnails.remove(slot);
}

void MainviewVideoWidget::swapRecordThumbnails(int a, int b)
{
    if (m_recordThumbnails.isEmpty() || a == b)
        return;
    const QString atA = m_recordThumbnails.value(a);
    const QString atB = m_recordThumbnails.value(b);
    removeRecordThumbnail(a);
    removeRecordThumbnail(b);
    if (!atA.isEmpty())
        m_recordThumbnails.insert(b, atA);
    if (!atB.isEmpty())
        m_recordThumbnails.insert(a, atB);
}
