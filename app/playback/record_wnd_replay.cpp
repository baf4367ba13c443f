// The device playback window's replay control: starting a segment in a cell, play and
// pause, steps, speeds, stopping, seeks from the time line and their arrival check,
// synchronous cells, the end of a segment or of the day, render time-outs, the play
// buttons, the volume, blocked and removed devices.

#include "record_wnd.h"

#include "../video/audio_player.h"   // fundara has a header of the same name
#include "app_globals.h"
#include "data_acquision_ctrl.h"
#include "device_tree.h"
#include "device_kind.h"
#include "player_kind.h"
#include "devkora.h"
#include "error_texts.h"
#include "global.h"
#include "local_config.h"
#include "log_printf.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "qnvr_web_message_box.h"
#include "time_line.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

constexpr int kRestartDelayMs = 300;
constexpr int64_t kSeekArrivedMs = 5000;
constexpr int64_t kSeekWaitMs = 5000;
constexpr int kSeekIssues = 5;   // the count at which a seek is given up

QByteArray nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss.zzz")).toUtf8();
}

QByteArray timeText(int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8();
}

// Runs f on the player's cell widget of the render type in force.
template <class F>
void onPlayerCell(const PlayerDevicePtr &p, F f)
{
    if (!p)
        return;
    if (renderMode == 1) {
        if (VideoWidget_D3D *c = p->m_d3d_cell.data())
            f(c);
    } else if (VideoWidget *c = p->m_gl_cell.data()) {
        f(c);
    }
}

// The cell's message label, where the speed shows: a GL cell's own bottom label (its centre
// label shows only under the wait mark), a Direct3D cell's label window.
void setCellMessage(VideoWidget *c, const QString &text) { c->setMessageText(text); }
void setCellMessage(VideoWidget_D3D *c, const QString &text) { c->ctrlMessageLabel(text); }

bool isCloudRecorderChannel(const PlayerDevicePtr &p) { return p && p->m_kind == 3 && p->m_parent; }

} // namespace

// ---------------------------------------------------------------- wiring and helpers

void RecordWnd::connectReplayControls()
{
    // unique: the frame may make the same connections
    const auto unique = Qt::UniqueConnection;
    auto button = [this](const char *name) { return findChild<QPushButton *>(QLatin1String(name)); };
    if (m_btnPlay)
        connect(m_btnPlay, &QPushButton::clicked, this, &RecordWnd::onBtnPlayClicked, unique);
    if (QPushButton *b = button("btn_stop"))
        connect(b, &QPushButton::clicked, this, &RecordWnd::onBtnStopClicked, unique);
    if (QPushButton *b = button("btn_frame_skip"))
        connect(b, &QPushButton::clicked, this, &RecordWnd::onBtnFrameSkipClicked, unique);
    if (QPushButton *b = button("btn_prev"))
        connect(b, &QPushButton::clicked, this, &RecordWnd::onBtnPrevClicked, unique);
    if (QPushButton *b = button("btn_next"))
        connect(b, &QPushButton::clicked, this, &RecordWnd::onBtnNextClicked, unique);
    if (QPushButton *b = button("btn_volume"))
        connect(b, &QPushButton::clicked, this, &RecordWnd::onBtnVolumeClicked, unique);
    if (auto *slider = findChild<QSlider *>(QStringLiteral("sld_volume")))
        connect(slider, &QSlider::valueChanged, this, &RecordWnd::onVolumeChanged, unique);
    if (auto *syn = findChild<QCheckBox *>(QStringLiteral("checkBox_syn"))) {
        TPlaySettings play{};
        if (getLocalConfig(CFG_ITEM_PLAY, &play) == 0)
            syn->setChecked(play.synchronousReplay != 0);
        m_syncReplay = syn->isChecked();
        connect(syn, &QCheckBox::clicked, this, &RecordWnd::slotSynchronousCheckBoxClicked, unique);
    }
    connect(m_timeLine, &TimeLine::recordSelected, this, &RecordWnd::onTimeLineRecordSelected, unique);
    connect(m_timeLine, &TimeLine::timestampOverAllRecord, this, &RecordWnd::onTimestampOverAllRecord, unique);
    connect(m_speedList, &MultipleListWidget::signalMultipleItemClicked, this, &RecordWnd::slotMultipleItemClicked,
            unique);
    connect(AudioPlayer::instance(), &AudioPlayer::volumeEnable, this, &RecordWnd::onVolumeEnable, unique);
    onUpdatePlayButtons();
}

void RecordWnd::setTickSource(std::function<int64_t()> source) { m_tickSource = std::move(source); }

int64_t RecordWnd::tickCount() const
{
    if (m_tickSource)
        return m_tickSource();
    using namespace std::chrono;
    // 0 means "no pending seek": a tick is never 0
    return std::max<int64_t>(1, duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::vector<std::pair<int, PlayerDevicePtr>> RecordWnd::boundPlayers()
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    std::vector<std::pair<int, PlayerDevicePtr>> out;
    for (const auto &entry : m_cellPlayers)
        if (entry.second)
            out.emplace_back(entry.first, entry.second);
    return out;
}

std::vector<PlayerDevicePtr> RecordWnd::replayTargets(bool withSelected)
{
    std::vector<PlayerDevicePtr> out;
    if (m_syncReplay) {
        for (const auto &entry : boundPlayers())
            out.push_back(entry.second);
        if (!withSelected)
            return out;
    }
    if (m_curDevice && m_curCellIndex >= 0 && m_curCellIndex < int(VideoWnd::kCellCount)
        && std::find(out.begin(), out.end(), m_curDevice) == out.end())
        out.push_back(m_curDevice);
    return out;
}

PlayerDevicePtr RecordWnd::requeryCell(int index) const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex &>(m_cellMutex));
    const auto it = m_requeryCells.find(index);
    return it == m_requeryCells.end() ? PlayerDevicePtr() : it->second;
}

void RecordWnd::selectCell(int index, PlayerDevicePtr device)
{
    if (index < 0 || index >= int(VideoWnd::kCellCount))
        return;
    m_videoWnd->setCellChecked(m_curCellIndex, false);
    m_curCellIndex = index;
    m_videoWnd->setCellChecked(index, true);
    m_curDevice = device;
    m_curDevId = device ? device->m_dev_id.toStdString() : std::string();
    if (device && device->m_cell_index < 0)
        device->m_cell_index = index;
    updateSpeedButton();
}

bool RecordWnd::downloadRunsFor(const PlayerDevicePtr &player) const
{
    if (!player || !m_downloadTask)
        return false;
    return m_downloadTask->m_dev_id == player->m_dev_id && m_downloadTask->m_channel_index == player->m_channel_index;
}

QString RecordWnd::speedLabel(int speed)
{
    if (speed == 0)
        return QStringLiteral("1X");
    if (speed < 0)
        return QStringLiteral("1/%1X").arg(-speed);
    return QStringLiteral("%1X").arg(speed);
}

// ---------------------------------------------------------------- start, bind and stop

void RecordWnd::startReplay(int cellIndex, ArchiveRecordPtr record, int64_t start)
{
    if (!record)
        return;
    const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(QString::fromStdString(record->m_deviceId));
    if (!player || !canOperatePlayer(player, nullptr))
        return;
    if (downloadRunsFor(player)) {
        showHint(tr("Hint"), tr("Video is downloading, please stop downloading video first."));
        return;
    }
    player->m_frame_shown = false;
    player->m_day_played_out = false;
    // the segment started is the current one; seeks and restarts count from it
    const QByteArray day = player->m_day.toUtf8();
    const QList<ArchiveRecordPtr> records = player->getRecords(day.constData());
    for (int i = 0; i < records.size(); ++i)
        if (records.at(i) == record
            || (records.at(i)->m_startTime == record->m_startTime && records.at(i)->m_duration == record->m_duration)) {
            player->setCurrentRecord(i);
            break;
        }

    // the cell's previous player stops drawing into it before this one starts
    const VideoWnd::CellWidgets cell = m_videoWnd->cell(cellIndex);
    if (const PlayerDevicePtr old = cellPlayer(cellIndex))
        if (old != player)
            stopReplay(old);
    if (renderMode == 1 && cell.d3d) {
        player->m_d3d_cell = cell.d3d;
        player->d3dRender = cell.d3d;
        cell.d3d->recordPlayVideo();
        cell.d3d->setStopped(false);
        cell.d3d->setPaused(false);
    } else if (cell.gl) {
        player->m_gl_cell = cell.gl;
        player->glRender = cell.gl;
        cell.gl->recordPlayVideo();
        cell.gl->setStopped(false);
        cell.gl->setPaused(false);
    }
    player->m_cell_index = cellIndex;
    // a running playback of the player is replaced, never started twice
    if (player->m_replay_active && !player->m_local_source)
        player->stopReplay();

    int rc = 0;
    if (player->m_local_source) {
        rc = player->startLocalReplay(record->m_filePath.c_str());
        if (rc != 0) {
            QMessageBox box(QMessageBox::Information, tr("Hint"), tr("Local video playback failed"),
                            QMessageBox::Ok | QMessageBox::Cancel, this);
            box.exec();
        }
    } else {
        start = std::max(start, record->m_startTime);
        const QByteArray at = timeText(start);
        logPrintf(2, "[%s]startReplay:devId=%s,time=%s", nowText().constData(), player->m_dev_id.toUtf8().constData(),
                  at.constData());
        rc = player->startReplayAt(at.constData());
        adoptSpeed(player);
        updateSpeedButton();
    }
    if (rc != 0) {
        eraseCellPlayer(player->m_cell_index);
        player->m_cell_index = -1;
        player->boundToCell = false;
        player->m_sound_on = false;
        player->m_play_status = 7;
        player->glRender = nullptr;
        player->d3dRender = nullptr;
        onPlayerCell(player, [](auto *c) { c->setStopped(true); });
        return;
    }
    bindCellPlayer(player, cellIndex);
    player->m_play_status = 0;
    if (player->m_cell_index == m_curCellIndex) {
        player->m_sound_on = true;
        AudioPlayer *audio = AudioPlayer::instance();
        audio->setAudioSourceId(m_curCellIndex);
        audio->pausePlay(false);
        m_timeLine->setCurrentTime(start);
        onUpdatePlayButtons();
    }
    const std::string id = player->m_dev_id.toStdString();
    onPlayerCell(player, [&id](auto *c) {
        c->setDevId(id);
        c->startIdleMonitor();
    });
}

void RecordWnd::bindCellPlayer(const PlayerDevicePtr &player, int index)
{
    if (!player)
        return;
    if (index < 0 || index >= int(VideoWnd::kCellCount)) {
        stopReplay(player);
        return;
    }
    const PlayerDevicePtr old = cellPlayer(index);
    if (old && old != player)
        stopReplay(old);
    {
        std::lock_guard<std::mutex> lock(m_cellMutex);
        // one cell per player: a binding elsewhere goes
        for (auto it = m_cellPlayers.begin(); it != m_cellPlayers.end();)
            it = (it->first != index && it->second == player) ? m_cellPlayers.erase(it) : std::next(it);
        m_cellPlayers[index] = player;
        const auto r = m_requeryCells.find(index);
        if (r != m_requeryCells.end() && r->second != player)
            m_requeryCells.erase(r);
    }
    player->m_cell_index = index;
    player->boundToCell = true;
    if (index == m_curCellIndex && player != m_curDevice)
        QTimer::singleShot(1, this, &RecordWnd::onRenderChecked);
    if (isLowPowerPlayer(player))
        m_wokenDevIds.removeAll(player->m_dev_id.toStdString());
}

void RecordWnd::stopReplay(PlayerDevicePtr player)
{
    if (!player)
        return;
    logPrintf(2, "stopReplay:devId=%s", player->m_dev_id.toUtf8().constData());
    // only the cell's entry of this player goes
    if (cellPlayer(player->m_cell_index) == player)
        eraseCellPlayer(player->m_cell_index);
    stopCellRecording(player);
    player->m_play_status = 7;
    player->stopReplay();
    player->m_frame_shown = false;
    player->m_replay_active = false;
    player->m_sound_on = false;
    player->m_seek_tick = 0;
    player->m_seek_tries = 0;
    player->m_seek_target = 0;
    player->m_day_played_out = false;
    player->setSpeed(0);
    player->glRender = nullptr;
    player->d3dRender = nullptr;
    Global::instance()->emitRecordWndDevStatusChange(player);
    onPlayerCell(player, [](auto *c) {
        c->setDevId(std::string());
        setCellMessage(c, QString());
        c->setStopped(true);
    });
    player->m_cell_index = -1;
    player->boundToCell = false;
    queueWakeRelease(player);
}

void RecordWnd::stopPlayer(const PlayerDevicePtr &player)
{
    if (!player)
        return;
    // such a recorder cannot stop one remote playback channel alone
    if (isCloudRecorderChannel(player) && !player->m_parent->m_capability_text.contains(QLatin1String("RemotePbStopCtrl"))
        && player->m_play_error == 0) {
        for (const auto &entry : player->m_parent->getChannelDevices())
            if (entry.second && entry.second != player && entry.second->m_replay_active)
                stopReplay(entry.second);
    }
    stopReplay(player);
    if (player == m_curDevice) {
        m_btnPlay->setChecked(false);
        onUpdatePlayButtons();
        m_timeLine->clearRecords();
        m_timeLine->setCurrentTime(0);
    }
    player->setSpeed(0);
    onPlayerCell(player, [](auto *c) {
        c->setDevId(std::string());
        setCellMessage(c, QString());
        c->update();
    });
}

void RecordWnd::onBtnStopClicked(bool)
{
    if (m_syncReplay) {
        m_curPlayTime = 0;
        {
            std::lock_guard<std::mutex> lock(m_cellMutex);
            m_requeryCells.clear();
        }
        for (const auto &entry : boundPlayers())
            stopPlayer(entry.second);
        m_btnPlay->setChecked(false);
        onUpdatePlayButtons();
        m_timeLine->clearRecords();
        m_timeLine->setCurrentTime(0);
        return;
    }
    if (boundPlayers().size() == 1)
        m_curPlayTime = 0;
    {
        std::lock_guard<std::mutex> lock(m_cellMutex);
        m_requeryCells.erase(m_curCellIndex);
    }
    stopPlayer(m_curDevice);
}

void RecordWnd::onActStop()
{
    if (m_menuDevice)
        m_menuDevice->stopRealPlay();
}

void RecordWnd::stopAllReplay()
{
    ++m_stopAllCount;
    {
        std::lock_guard<std::mutex> lock(m_cellMutex);
        m_requeryCells.clear();
    }
    DataAcquisionCtrl::instance()->setReplayMultiplier(0);
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i) {
        const PlayerDevicePtr p = cellPlayer(i);
        if (!p)
            continue;
        stopReplay(p);
        const QByteArray day = p->m_day.toUtf8();
        p->clearRecords(day.constData());
    }
    if (!m_videoWnd)
        return;   // the window is being built or destroyed
    m_videoWnd->resetCells();
    if (QWidget *cell0 = m_videoWnd->cellWidget(0))
        cell0->update();
    AudioPlayer::instance()->stopPlay(m_curCellIndex);
    m_timeLine->setCurrentTime(0);
    m_timeLine->clearRecords();
    m_calendar->setRecordDays(std::string(), std::string());
    m_curCellIndex = 0;
    m_curDevice.reset();
    m_curDevId.clear();
    updateSpeedButton();
    if (m_deviceTree)
        m_deviceTree->setCurrentIndex(QModelIndex());
    onUpdatePlayButtons();
    onBtnEndDownoadClicked(true);
    setDownloadEnabled(false);   // no device: nothing to download
    m_curPlayTime = 0;
    m_downloadProgressText.clear();
    if (m_lblDownloadProgress)
        m_lblDownloadProgress->clear();
    update();
}

int RecordWnd::stopCellRecording(PlayerDevicePtr player)
{
    if (!player || !player->m_manual_recording)
        return -1;
    player->m_manual_recording = false;
    const int rc = isCloudPlayer(player) ? DVK_StopRecord(player->m_dev_id.toUtf8().constData())
                                         : DVK_Loc_StopPlayBackRecord(player->m_parent && player->m_parent->m_login_handle
                                                                          ? player->m_parent->m_login_handle
                                                                          : player->m_login_handle);
    if (rc == 0)
        onPlayerCell(player, [](auto *c) { c->setRecordStatus(false); });
    return rc;
}

// ---------------------------------------------------------------- play, pause, step

bool RecordWnd::playPauseCell(const PlayerDevicePtr &p, bool play)
{
    if (p->m_speed != 0) {
        applySpeed(p, 0);
        shareNvrSpeed(p);
    }
    const bool recording = p->m_manual_recording;
    if (play) {
        if (p->isAboutToFinish())
            return false;
        p->m_play_status = 0;
        onPlayerCell(p, [recording](auto *c) {
            c->setPaused(false);
            if (recording)
                c->setRecordTimePaused(false);
        });
        p->playControl(2, 0);
        p->setSoundPaused(false);
        return true;
    }
    p->m_play_status = 1;
    p->m_shown_playing = false;
    onPlayerCell(p, [recording](auto *c) {
        c->setPaused(true);
        if (recording)
            c->setRecordTimePaused(true);
    });
    p->playControl(1, 0);
    p->setSoundPaused(true);
    return true;
}

void RecordWnd::onBtnPlayClicked(bool checked)
{
    int acted = 0;
    for (const PlayerDevicePtr &p : replayTargets()) {
        if (!canOperatePlayer(p, nullptr))
            continue;
        if (p->m_day_played_out) {
            // its stream ended with the day: play starts its current segment (the day's
            // last) again from its start
            if (checked) {
                if (const ArchiveRecordPtr r = p->currentRecord()) {
                    replayAgain(p, r, r->m_startTime);
                    ++acted;
                }
            }
            continue;
        }
        if (playPauseCell(p, checked))
            ++acted;
    }
    if (acted > 0)
        updateSpeedButton();
    else
        m_btnPlay->setChecked(!checked);
}

void RecordWnd::onBtnFrameSkipClicked(bool)
{
    const PlayerDevicePtr p = m_curDevice;
    if (!p || !canOperatePlayer(p, nullptr))
        return;
    p->setSpeed(0);
    p->setSoundPaused(true);
    p->playControl(6, 0);
    onUpdatePlayButtons();
}

void RecordWnd::onBtnPrevClicked(bool)
{
    if (!m_curDevice || m_curDevice->m_kind != 0)
        return;
    if (const ArchiveRecordPtr r = m_timeLine->prevRecord(m_curDevice->currentRecordIndex()))
        m_timeLine->selectRecordAt(r->m_startTime);
}

void RecordWnd::onBtnNextClicked(bool)
{
    if (!m_curDevice || m_curDevice->m_kind != 0)
        return;
    if (const ArchiveRecordPtr r = m_timeLine->nextRecord(m_curDevice->currentRecordIndex()))
        m_timeLine->selectRecordAt(r->m_startTime);
}

// ---------------------------------------------------------------- speed

void RecordWnd::slotMultipleItemClicked(QString name, int speed)
{
    m_btnMultiple->setText(name);
    m_speedList->hide();
    bool changed = false;
    for (const PlayerDevicePtr &p : replayTargets())
        if (canOperatePlayer(p, nullptr) && p->m_play_status == 0 && p->m_speed != speed) {
            applySpeed(p, speed);
            changed = true;
        }
    if (changed) {
        DataAcquisionCtrl::instance()->setReplayMultiplier(speed);
        if (!m_syncReplay)
            shareNvrSpeed(m_curDevice);
    }
    onUpdatePlayButtons();
    // slow playback is not recorded
    if (speed < 0)
        for (const PlayerDevicePtr &p : replayTargets())
            if (p->m_manual_recording)
                stopCellRecording(p);
}

void RecordWnd::applySpeed(PlayerDevicePtr player, int speed)
{
    if (!player || !canOperatePlayer(player, nullptr))
        return;
    if (speed > 16 && isCloudPlayer(player))
        speed = 16;
    if (speed == player->m_speed)
        return;
    player->setSpeed(speed);
    if (!isCloudPlayer(player)) {
        int32_t frameMode = 0;
        if (speed >= 4)
            frameMode = 1;   // key frames only
        else if (getLocalConfig(CFG_ITEM_NVR_FAST_FRAME, &frameMode) != 0)
            frameMode = 0;
        player->m_frame_mode = frameMode;
    }
    player->playControl(3, speed);
    const QString label = speed == 0 ? QString() : speedLabel(speed);
    player->setSoundPaused(speed != 0);
    onPlayerCell(player, [&label](auto *c) { setCellMessage(c, label); });
}

void RecordWnd::shareNvrSpeed(PlayerDevicePtr player)
{
    if (!isCloudRecorderChannel(player))
        return;
    for (const auto &entry : player->m_parent->getChannelDevices())
        if (entry.second && entry.second != player && entry.second->m_replay_active)
            applySpeed(entry.second, player->m_speed);
}

void RecordWnd::adoptSpeed(PlayerDevicePtr player)
{
    if (!player)
        return;
    bool found = false;
    int speed = 0;
    if (m_syncReplay) {
        for (const auto &entry : boundPlayers())
            if (entry.second->m_frame_shown) {
                speed = entry.second->m_speed;
                found = true;
                break;
            }
    } else if (isCloudRecorderChannel(player)) {
        for (const auto &entry : player->m_parent->getChannelDevices())
            if (entry.second && entry.second != player && entry.second->m_replay_active) {
                speed = entry.second->m_speed;
                found = true;
                break;
            }
    }
    if (found)
        applySpeed(player, speed);
}

void RecordWnd::updateSpeedButton()
{
    QString label = QStringLiteral("1X");
    if (m_curDevice) {
        m_speedList->setSpeedMode(isCloudPlayer(m_curDevice) ? 2 : 3, m_btnMultiple->width());
        label = speedLabel(m_curDevice->m_speed);
    }
    onUpdatePlayButtons();
    m_btnMultiple->setText(label);
}

// ---------------------------------------------------------------- synchronous mode

void RecordWnd::slotSynchronousCheckBoxClicked(bool checked)
{
    if (checked == m_syncReplay)
        return;
    m_syncReplay = checked;
    TPlaySettings play{};
    if (getLocalConfig(CFG_ITEM_PLAY, &play) == 0) {
        play.synchronousReplay = checked ? 1 : 0;
        setLocalConfig(CFG_ITEM_PLAY, &play);
    }
    if (!checked)
        return;
    if (boundPlayers().size() <= 1) {
        onUpdatePlayButtons();
        return;
    }
    int64_t time = m_curPlayTime;
    QString label = QStringLiteral("1X");
    int speed = 0;
    if (m_curDevice && m_curDevice->m_play_status != 7 && m_curDevice->m_play_status >= 0
        && canOperatePlayer(m_curDevice, nullptr)) {
        time = int64_t(m_curDevice->currentPlayTime());
        label = m_btnMultiple->text();
        speed = m_curDevice->m_speed;
    }
    slotMultipleItemClicked(label, speed);
    onTimeLineRecordSelected(ArchiveRecordPtr(), -1, time);
    onUpdatePlayButtons();
}

// ---------------------------------------------------------------- seeks

void RecordWnd::onTimeLineRecordSelected(ArchiveRecordPtr record, int, int64_t time)
{
    setFocus(Qt::OtherFocusReason);
    m_curPlayTime = time;
    // a selected device that is not playing yet starts at the chosen time
    if (record && m_curDevice && (m_curDevice->m_play_status < 0 || m_curDevice->m_play_status == 7)
        && !m_syncReplay) {
        startReplay(m_curDevice->m_cell_index >= 0 ? m_curDevice->m_cell_index : m_curCellIndex, record, time);
        return;
    }
    for (const PlayerDevicePtr &p : replayTargets(true)) {
        p->m_seek_tries = 1;
        p->m_seek_tick = tickCount();
        p->m_seek_target = time;
        seekPlayer(p, time);
    }
}

void RecordWnd::seekPlayer(PlayerDevicePtr player, int64_t time)
{
    if (!player || !canOperatePlayer(player, nullptr) || downloadRunsFor(player))
        return;
    if (player->m_cell_index < 0 || cellPlayer(player->m_cell_index) != player)
        return;
    int i = player->indexOfRecordAt(time);
    if (i < 0) {
        const QString day = QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("yyyyMMdd"));
        if (m_syncReplay && day != player->m_day) {
            // another day: the player is stopped and its records of that day queried
            m_calendar->setSelectedDate(QDate::fromString(day, QStringLiteral("yyyyMMdd")));
            const int cell = player->m_cell_index;
            const int64_t tick = player->m_seek_tick, tries = player->m_seek_tries, target = player->m_seek_target;
            stopPlayer(player);
            player->m_cell_index = cell;
            player->m_seek_tick = tick;
            player->m_seek_tries = tries;
            player->m_seek_target = target;
            {
                std::lock_guard<std::mutex> lock(m_cellMutex);
                m_requeryCells.emplace(cell, player);
            }
            startRecordQuery(player);
            return;
        }
        i = player->findRecordIndex(time);
        if (i < 0) {
            stopPlayer(player);
            return;
        }
    }
    player->setCurrentRecord(i);
    if (player->m_day_played_out) {
        // nothing plays that a seek could move: the segment starts again at the time
        replayAgain(player, player->currentRecord(), time);
        return;
    }
    const int status = player->m_play_status;
    if (status == 7 || status < 0)
        return;
    if (status == 1)
        onBtnPlayClicked(true);
    logPrintf(2, "seekPlayer:devId=%s,time=%s", player->m_dev_id.toUtf8().constData(), timeText(time).constData());
    player->playControl(5, time / 1000);
}

bool RecordWnd::checkPendingSeek(PlayerDevicePtr player)
{
    if (!player || player->m_seek_tick == 0)
        return false;
    if (std::llabs(int64_t(player->currentPlayTime()) - player->m_seek_target) <= kSeekArrivedMs) {
        player->m_seek_tick = 0;
        player->m_seek_tries = 0;
        return false;
    }
    const int64_t now = tickCount();
    const int64_t elapsed = now - player->m_seek_tick;
    if (elapsed <= kSeekWaitMs)
        return true;
    ++player->m_seek_tries;
    if (player->m_seek_tries >= kSeekIssues) {
        player->m_seek_tick = 0;
        player->m_seek_tries = 0;
        return false;
    }
    // the device went on playing meanwhile: the target moves with it
    const int speed = player->m_speed;
    int64_t advance = elapsed;
    if (speed > 0)
        advance *= speed;
    else if (speed < 0)
        advance /= -speed;
    player->m_seek_tick = now;
    player->m_seek_target += advance;
    seekPlayer(player, player->m_seek_target);
    return true;
}

void RecordWnd::onUpdateSurface()
{
    int drawing = 0, recording = 0;
    bool pending = false;
    int64_t earliest = 0;
    std::vector<PlayerDevicePtr> drawers;
    for (const PlayerDevicePtr &p : replayTargets()) {
        if (!p->m_frame_shown)
            continue;
        const int64_t t = int64_t(p->currentPlayTime());
        earliest = drawing == 0 ? t : std::min(earliest, t);
        ++drawing;
        drawers.push_back(p);
        if (p->m_manual_recording)
            ++recording;
        if (checkPendingSeek(p))
            pending = true;
    }
    if (drawing == 0)
        return;
    if (!pending) {
        m_curPlayTime = earliest;
        if (m_syncReplay && recording > 0 && recording < drawing)
            for (const PlayerDevicePtr &p : drawers)
                if (!p->m_manual_recording) {
                    ++m_manualRecordCount;
                    m_manualRecords.remove(p->m_cell_index);
                    toggleManualRecord(p);
                }
    }
    const PlayerDevicePtr cur = m_curDevice;
    if (!cur || !cur->m_frame_shown || cur->m_play_status != 0)
        return;
    const int64_t t = int64_t(cur->currentPlayTime());
    if (t != m_timeLine->currentTime()) {
        m_timeLine->setCurrentTime(t);
        m_timeLine->followPlayTime(t);   // past the day's last segment it ends the day's play
        if (cur != m_curDevice || !cur->m_frame_shown || cur->m_play_status != 0)
            return;
    }
    if (!cur->m_shown_playing) {
        cur->m_shown_playing = true;
        m_btnPlay->setChecked(true);
    }
}

// ---------------------------------------------------------------- ends and recovery

void RecordWnd::onTimestampOverAllRecord()
{
    // Stopped, the player lost its cell and the time line its segments: play, a click and
    // a seek had nothing left to act on. It stays bound, at "Play", until played again.
    if (!endOfDay(m_curDevice))
        stopPlayer(m_curDevice);
    showHint(tr("Hint"), tr("The playback data has ended and the video has been broadcast to the last time / "
                            "latest time of the video on that day"));
}

bool RecordWnd::endOfDay(const PlayerDevicePtr &player)
{
    if (!player || player->m_day_played_out)
        return player && player->m_day_played_out;
    if (player->m_cell_index < 0 || cellPlayer(player->m_cell_index) != player || player->m_local_source)
        return false;
    if (player->m_play_status != 0 && player->m_play_status != 1)
        return false;
    stopCellRecording(player);
    // the device's stream has ended: its session is let go, the binding and segments stay
    player->stopReplay();
    player->m_replay_active = false;
    player->m_frame_shown = false;
    player->m_shown_playing = false;
    player->m_seek_tick = 0;
    player->m_seek_tries = 0;
    player->m_seek_target = 0;
    player->setSpeed(0);
    player->m_play_status = 1;
    player->m_day_played_out = true;
    onPlayerCell(player, [](auto *c) {
        setCellMessage(c, QString());
        c->setStopped(true);
    });
    if (player == m_curDevice) {
        onUpdatePlayButtons();
        updateSpeedButton();
    }
    return true;
}

std::vector<PlayerDevicePtr> RecordWnd::endedPlayers(const PlayerDevicePtr &player)
{
    std::vector<PlayerDevicePtr> out;
    if (!player)
        return out;
    const auto playsInCell = [this](const PlayerDevicePtr &p) {
        return p && p->m_cell_index >= 0 && cellPlayer(p->m_cell_index) == p && p->m_replay_active
            && (p->m_play_status == 0 || p->m_play_status == 1);
    };
    if (playsInCell(player)) {
        out.push_back(player);
        return out;
    }
    // a recorder answers for its channels with its own login: the channels at their day's end
    std::vector<PlayerDevicePtr> playing;
    for (const auto &entry : player->getChannelDevices())
        if (playsInCell(entry.second))
            playing.push_back(entry.second);
    for (const PlayerDevicePtr &p : playing)
        if (p->isAboutToFinish())
            out.push_back(p);
    if (out.empty() && playing.size() == 1)
        out = playing;
    return out;
}

void RecordWnd::replayAgain(const PlayerDevicePtr &player, const ArchiveRecordPtr &record, int64_t time)
{
    if (!player || !record)
        return;
    const int cell = player->m_cell_index >= 0 ? player->m_cell_index : m_curCellIndex;
    if (time < record->m_startTime || time >= record->m_startTime + record->m_duration)
        time = record->m_startTime;
    startReplay(cell, record, time);
    if (player == m_curDevice) {
        m_timeLine->setCurrentTime(time);
        onUpdatePlayButtons();
    }
}

void RecordWnd::onPlayFinished(const std::string &devId)
{
    const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(devId.c_str());
    if (!player)
        return;
    if (player->nextRecord()) {
        const int cell = player->m_cell_index;
        stopReplay(player);
        std::weak_ptr<PlayerDevice> weak = player;
        QTimer::singleShot(kRestartDelayMs, this, [this, weak, cell] {
            const PlayerDevicePtr p = weak.lock();
            // nothing else took the player or its cell meanwhile
            if (!p || p->m_cell_index >= 0 || (cellPlayer(cell) && cellPlayer(cell) != p))
                return;
            p->m_cell_index = cell;
            const ArchiveRecordPtr next = p->currentRecord();
            if (next)
                startReplay(cell, next, next->m_startTime);
        });
        return;
    }
    player->m_play_status = 1;
    onPlayerCell(player, [](auto *c) { c->setStopped(true); });
    player->playControl(1, 0);
    if (player == m_curDevice) {
        m_btnPlay->setChecked(false);
        m_btnPlay->setToolTip(tr("Play"));
    }
}

void RecordWnd::onRenderTimeout(int index)
{
    const PlayerDevicePtr p = cellPlayer(index);
    if (!p)
        return;
    if (p->m_live_active) {
        p->stopRealPlay();
        p->startRealPlay();
    }
    if (!p->m_replay_active || !canOperatePlayer(p, nullptr) || (p->m_local_source && p->m_play_state == 6)
        || p->m_kind == 3)
        return;
    int64_t restart = 0;
    if (p->isAboutToFinish()) {
        if (!p->nextRecord()) {
            p->setSpeed(0);
            onPlayerCell(p, [](auto *c) { setCellMessage(c, QString()); });
            stopReplay(p);
            onUpdatePlayButtons();
            return;
        }
        restart = p->currentRecord()->m_startTime;
    } else {
        // the position reached, as the controller keeps it
        restart = int64_t(p->currentPlayTime());
    }
    const int cell = p->m_cell_index;
    stopReplay(p);
    std::weak_ptr<PlayerDevice> weak = p;
    QTimer::singleShot(kRestartDelayMs, this, [this, weak, cell, restart] {
        const PlayerDevicePtr player = weak.lock();
        if (!player || player->m_cell_index >= 0 || (cellPlayer(cell) && cellPlayer(cell) != player))
            return;
        player->m_cell_index = cell;
        runAfterWake(player, [](RecordWnd *w, PlayerDevicePtr d, QVariant arg) { w->restartAfterTimeout(d, arg); },
                     QVariant(qlonglong(restart)));
    });
}

void RecordWnd::restartAfterTimeout(PlayerDevicePtr player, QVariant arg)
{
    if (!player)
        return;
    logPrintf(2, "[%s]RecordWnd::onRenderTimeout.proc,devId=%s,", nowText().constData(),
              player->m_dev_id.toUtf8().constData());
    startReplay(player->m_cell_index, player->currentRecord(), arg.toLongLong());
    const int speed = player->m_speed;
    if (speed != 0) {
        applySpeed(player, 0);
        applySpeed(player, speed);
    }
}

// ---------------------------------------------------------------- buttons and volume

void RecordWnd::onUpdatePlayButtons()
{
    bool active = false, stoppable = false, playing = false;
    for (const PlayerDevicePtr &p : replayTargets()) {
        const int status = p->m_play_status;
        const bool isActive = status != 7 && status >= 0;
        active = active || isActive;
        stoppable = stoppable || isActive || p->m_replay_active;
        playing = playing || status == 0;
    }
    auto button = [this](const char *name) { return findChild<QPushButton *>(QLatin1String(name)); };
    m_btnPlay->setChecked(false);
    m_btnPlay->setEnabled(active);
    for (const char *name : {"btn_frame_skip", "btn_prev", "btn_next", "btn_full_screen", "btn_volume"})
        if (QPushButton *b = button(name))
            b->setEnabled(active);
    if (QPushButton *b = button("btn_stop"))
        b->setEnabled(stoppable);
    if (QPushButton *b = button("btn_volume"))
        b->setChecked(!AudioPlayer::instance()->isVolumeEnabled());
    m_btnPlay->setChecked(playing);
    m_btnPlay->setToolTip(playing ? tr("Pause") : tr("Play"));
    QPushButton *capture = button("btn_capture");
    QPushButton *record = button("btn_manual_record");
    if (!active || !playing) {
        for (QPushButton *b : {capture, m_btnMultiple, record})
            if (b)
                b->setEnabled(false);
        if (record)
            record->setToolTip(tr("Record"));
        return;
    }
    if (capture)
        capture->setEnabled(true);
    m_btnMultiple->setEnabled(true);
    if (!record)
        return;
    const bool slow = m_curDevice && m_curDevice->m_speed < 0;
    record->setEnabled(!slow);
    record->setToolTip(slow ? tr("Slow playback does not support recording") : tr("Record"));
}

void RecordWnd::onBtnVolumeClicked(bool checked)
{
    AudioPlayer::instance()->setVolumeEnable(!checked);
    if (auto *slider = findChild<QSlider *>(QStringLiteral("sld_volume")))
        slider->setValue(checked ? 0 : 100);
}

void RecordWnd::onVolumeChanged(int value)
{
    AudioPlayer::instance()->setVolume(value / 100.0);
    QPushButton *b = findChild<QPushButton *>(QStringLiteral("btn_volume"));
    if (!b)
        return;
    if (value == 0 && !b->isChecked())
        b->setChecked(true);
    else if (value > 0 && b->isChecked())
        b->setChecked(false);
}

void RecordWnd::onVolumeEnable(bool enable)
{
    if (QPushButton *b = findChild<QPushButton *>(QStringLiteral("btn_volume")))
        b->setChecked(!enable);
}

// ---------------------------------------------------------------- blocked and removed devices

void RecordWnd::onDeviceOffline(PlayerDevicePtr device, int)
{
    if (!device)
        return;
    ++m_offlineCount;
    const int cell = device->m_cell_index;
    if (device == m_curDevice)
        stopPlayer(device);
    else
        stopReplay(device);
    if (canOperatePlayer(device, nullptr) || cell < 0)
        return;
    // the cell stays in use and shows the device's state instead of video
    device->m_cell_index = cell;
    bindCellPlayer(device, cell);
    device->setSpeed(0);
    device->m_live_stream = 0;
    // its cell pointer stays (or is the grid's cell again) and names the device
    const VideoWnd::CellWidgets c = m_videoWnd->cell(cell);
    if (renderMode == 1 && !device->m_d3d_cell)
        device->m_d3d_cell = c.d3d;
    else if (renderMode != 1 && !device->m_gl_cell)
        device->m_gl_cell = c.gl;
    const std::string id = device->m_dev_id.toStdString();
    onPlayerCell(device, [&id](auto *w) {
        w->setDevId(id);
        w->hideMonitorMessage();
        w->update();
    });
    device->m_replay_active = true;
    setDownloadEnabled(false);
    onUpdatePlayButtons();
}

void RecordWnd::removeDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    ++m_removed;
    if (m_downloadTask && m_downloadTask->m_dev_id == device->m_dev_id)
        onBtnEndDownoadClicked(true);
    device->m_channel_name.clear();
    if (device->m_cell_index >= 0 && cellPlayer(device->m_cell_index) == device) {
        device->setSpeed(0);
        stopReplay(device);
        onUpdatePlayButtons();
    }
    if (device == m_curDevice) {
        m_timeLine->clearRecords();
        m_timeLine->setCurrentTime(0);
        m_calendar->setRecordDays(std::string(), std::string());
        m_curDevice.reset();   // no later action reaches a device that is gone
    }
    device->m_gl_cell.clear();
    device->m_d3d_cell.clear();
    emit removeDev(device);
}

void RecordWnd::removeDeviceById(const QString &devId)
{
    if (const PlayerDevicePtr p = Global::instance()->findRecordWndDevice(devId))
        removeDevice(p);
}
