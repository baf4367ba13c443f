// Device answers the event worker forwards to the device playback window, and the
// idle-monitor messages of its cells.

#include "record_wnd.h"

#include "app_globals.h"
#include "device_kind.h"
#include "player_kind.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "qnvr_web_message_box.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Cloud message record: device id at 0-31, status at 32-35, download text from 36.
constexpr int kIdSize = 32;
constexpr int kStatusOffset = 32;
constexpr int kTextOffset = 36;

bool readStatus(const QByteArray &record, int32_t *status)
{
    if (record.size() < kStatusOffset + 4)
        return false;
    std::memcpy(status, record.constData() + kStatusOffset, sizeof *status);
    return true;
}

QString readId(const QByteArray &record)
{
    const int n = std::min(record.size(), kIdSize - 1);
    const char *p = record.constData();
    const void *nul = std::memchr(p, '\0', size_t(n));
    return QString::fromUtf8(p, nul ? int(static_cast<const char *>(nul) - p) : n);
}

// The text from offset to its NUL or the record's end.
QString boundedText(const QByteArray &record, int offset)
{
    if (record.size() <= offset)
        return QString();
    const char *p = record.constData() + offset;
    const void *nul = std::memchr(p, '\0', size_t(record.size() - offset));
    return QString::fromUtf8(p, nul ? int(static_cast<const char *>(nul) - p) : record.size() - offset);
}

} // namespace

void RecordWnd::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type != DEVT_DEVICE_EVENT && type != DEVT_LAN_RESPONSE && type != DEVT_PLAY_STATUS
        && type != DEVT_CLOUD_MESSAGE) {
        QWidget::customEvent(event);
        return;
    }
    const auto *e = static_cast<QDevkoraEvent *>(event);
    m_lastEventType = type;
    m_lastEventResult = e->word1;
    switch (type) {
    case DEVT_DEVICE_EVENT: {
        // LAN device texts are single-byte
        const QByteArray text = e->text.toString().toLatin1();
        onDownloadEvent(qint64(e->word2), int(int64_t(e->word3)), e->text.isNull() ? nullptr : text.constData());
        break;
    }
    case DEVT_LAN_RESPONSE: {
        const QByteArray xml = e->text.toString().toUtf8();
        onLanResponse(int(e->word1), qint64(e->word2), unsigned(e->word3), xml.constData());
        break;
    }
    case DEVT_PLAY_STATUS: {
        const QString devId = e->extras.value(QStringLiteral("devId")).toString();
        if (e->word0 == 2)
            showDayRecords(Global::instance()->findRecordWndDevice(devId));
        else if (e->word0 == 3)
            onPlayFinished(devId.toStdString());
        break;
    }
    case DEVT_CLOUD_MESSAGE: {
        const QVariant &payload = e->text;
        const QByteArray record = payload.type() == QVariant::ByteArray ? payload.toByteArray() : QByteArray();
        // the carried length bounds every read, whatever the payload holds
        const int length = int(std::min<quint64>(e->word2, quint64(record.size())));
        onCloudMessage(int(e->word3), record.left(length), int(e->word1), payload.toString(), e->text2.toString());
        break;
    }
    default:
        break;
    }
    emit devkoraEvent(type, m_lastEventResult);
}

int RecordWnd::onLanResponse(int result, qint64 loginHandle, unsigned answerWord, const char *xml)
{
    const PlayerDevicePtr player = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    const int code = int(answerWord & 0xFFFFFF);
    const int status = int(int8_t(answerWord >> 24));
    if (code == 3013) {
        // only the running download's own controller ends it
        if (!m_downloadTask || m_downloadTask->m_login_handle != loginHandle)
            return -1;
        onDownloadOutcome(status);
        return 0;
    }
    if (!player)
        return -1;
    switch (code) {
    case 1021:
        onRecordFileAnswer(result, loginHandle);
        break;
    case 3001:
    case 3017:
        if (status == -12) {
            stopPlayer(player);
            showHint(tr("Hint"), tr("No remote permissions, the logged in user does not have corresponding remote permissions"));
        } else {
            onDayRecordAnswer(loginHandle, xml);
        }
        break;
    case 3002:
        onReplayError(player, status);
        break;
    case 3010:
        // the device refused a playback control: play on from the position reached
        // (replayFromCurrentTime only signals, and nothing acts on that signal)
        if (status != 0)
            player->restartAtCurrentTime();
        break;
    case 3016:
        onMonthRecordAnswer(player, xml);
        break;
    case 3500:
        onDiskStatusAnswer(player, xml);
        break;
    default:
        break;
    }
    return 0;
}

void RecordWnd::onReplayError(const PlayerDevicePtr &player, int status)
{
    QString text;
    switch (status) {
    case -16: text = tr("The playback data has ended and the video has been broadcast to the last time / latest time of the video on that day"); break;
    case -15: text = tr("Failed to get playback data, locate and play a video at a certain time on a certain day, no video at that time and no video at subsequent times."); break;
    case -14:
        text = player->isNvrChannel()
            ? tr("The total number of playback channels is full. The number of remote playback channels supported by the current NVR model has reached the upper limit.")
            : tr("The maximum number of connections has been reached");
        break;
    case -12: text = tr("No remote permissions, the logged in user does not have corresponding remote permissions"); break;
    case -8: text = tr("The device support simultaneous playback channels number is full"); break;
    case -7: text = tr("The current number of previews is full"); break;
    default: return;
    }
    if (status == -16) {
        // the end of the day's recordings: the players stay where they ended, ready to play again
        const std::vector<PlayerDevicePtr> ended = endedPlayers(player);
        bool kept = !ended.empty();
        for (const PlayerDevicePtr &p : ended)
            kept = endOfDay(p) && kept;
        if (kept) {
            showHint(tr("Hint"), text);
            return;
        }
    }
    if (isCloudPlayer(player))
        player->m_play_error = -1;
    stopPlayer(player);
    if (player == m_curDevice)
        onUpdatePlayButtons();
    showHint(tr("Hint"), text);
}

void RecordWnd::onDownloadOutcome(int status)
{
    switch (status) {
    case -101:
    case 0:
        return;
    case -14:
        failDownload(QStringLiteral("已达到最大连接数"), tr("Hint"), tr("The maximum number of connections has been reached"));
        return;
    case -15:
        failDownload(QStringLiteral("这段时间没有视频"), tr("Hint"), tr("There is no video in this time period."));
        return;
    case -16:
        completeDownload();
        return;
    default:
        // a failed write, a lost device or any other refusal: what was written is kept
        failDownload(QStringLiteral("Download failed, please download again![%1]").arg(status), tr("prompt"),
                     tr("Download failed, please download again!"));
        return;
    }
}

void RecordWnd::onCloudMessage(int type, const QByteArray &record, int result, const QString &text, const QString &id)
{
    switch (type) {
    case 3500:
        onCloudDiskStatusAnswer(text.toUtf8().constData());
        return;
    case 8217:
        showDayRecords(Global::instance()->findRecordWndDevice(readId(record)));
        return;
    case 8229:
        // the month text starts after the id and status fields
        if (record.size() <= kTextOffset) {
            qWarning("RecordWnd: short record-day record (%d bytes) dropped", int(record.size()));
            return;
        }
        onCloudMonthRecordAnswer(readId(record), boundedText(record, kTextOffset));
        return;
    case 8249: {
        // rebuilt into the common shape: id from the second payload, status from the result
        QByteArray rebuilt(kTextOffset, '\0');
        const QByteArray idBytes = id.toUtf8().left(kIdSize - 1);
        std::memcpy(rebuilt.data(), idBytes.constData(), size_t(idBytes.size()));
        const int32_t status = result;
        std::memcpy(rebuilt.data() + kStatusOffset, &status, sizeof status);
        rebuilt += text.toUtf8();
        showDayRecords(Global::instance()->findRecordWndDevice(readId(rebuilt)));
        return;
    }
    case 8227: {
        int32_t status = 0;
        if (!readStatus(record, &status)) {
            qWarning("RecordWnd: short playback-start record (%d bytes) dropped", int(record.size()));
            return;
        }
        const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(readId(record));
        if (player)
            onReplayError(player, status);
        return;
    }
    case 8236:
        onCloudDownloadError(record);
        return;
    case 8237:
        // progress of the cloud download only from the device being downloaded
        if (m_cloudDownload && record.size() > kTextOffset && !m_downloadDevId.empty()
            && readId(record).toStdString() == m_downloadDevId)
            onDownloadPos(record.constData());
        return;
    default:
        return;
    }
}

void RecordWnd::onCloudDownloadError(const QByteArray &record)
{
    int32_t status = 0;
    if (!readStatus(record, &status)) {
        qWarning("RecordWnd: short download-failure record (%d bytes) dropped", int(record.size()));
        return;
    }
    const QString id = readId(record);
    // only the running download's device ends it
    if (id.isEmpty() || m_downloadDevId.empty() || id.toStdString() != m_downloadDevId)
        return;
    if (m_downloadTimer)
        m_downloadTimer->stop();
    const QString reason = QStringLiteral("Download failed, please download again![%1]").arg(status);
    if (status == -8)
        failDownload(reason, tr("prompt"), tr("The maximum number of connections has been reached"));
    else if (status == -10)
        failDownload(reason, tr("prompt"), tr("No record!"));
    else
        failDownload(reason, QString(), QString());
}

void RecordWnd::onShowMouseMonitorMessage(QString message, bool isStopPlaying)
{
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i) {
        const PlayerDevicePtr p = cellPlayer(i);
        if (!p)
            continue;
        const VideoWnd::CellWidgets c = m_videoWnd->cell(i);
        bool shown = false;
        if (renderMode == 1 && c.d3d && c.d3d->needIdleMonitor()) {
            c.d3d->showMonitorMessage(message);
            shown = true;
        } else if (renderMode != 1 && c.gl && c.gl->needIdleMonitor()) {
            c.gl->showMonitorMessage(message);
            shown = true;
        }
        if (shown && isStopPlaying)
            stopPlayer(p);
    }
}

void RecordWnd::onClearMonitorMessage()
{
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i) {
        if (!cellPlayer(i))
            continue;
        const VideoWnd::CellWidgets c = m_videoWnd->cell(i);
        if (renderMode == 1 && c.d3d && c.d3d->needIdleMonitor())
            c.d3d->hideMonitorMessage();
        else if (renderMode != 1 && c.gl && c.gl->needIdleMonitor())
            c.gl->hideMonitorMessage();
    }
}
