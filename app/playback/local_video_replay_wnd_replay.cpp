// The local playback window's replay control: starting and stopping a PC file in a cell,
// the control bar, the seek from the time line, the render time-out, the end of a file,
// the play position, full screen, removal and the Direct3D overlays and zoom.

#include "local_video_replay_wnd.h"

#include "app_globals.h"
#include "../video/audio_player.h"   // fundara has a header of the same name
#include "device_tree.h"
#include "global.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "skin_utils.h"
#include "time_line.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"

#include <algorithm>

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QThread>
#include <QTimer>

namespace {

// The restart waits keep the player's thread and the decoder port time to wind down.
constexpr unsigned long kRestartWaitMs = 300;

void setCellMessage(QWidget *cell, const QString &text)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        d3d->ctrlMessageLabel(text);
    else if (auto *gl = qobject_cast<VideoWidget *>(cell))
        gl->setMessageText(text);
}

// The render's paused state: play and pause of the control bar.
void setRenderPaused(QWidget *cell, bool paused)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        d3d->D3DRender2::setPaused(paused);
    else if (auto *gl = qobject_cast<VideoWidget *>(cell))
        gl->OpenglRender2::setPaused(paused);
}

// The widget's paused state: kept while the cell's player draws into the full-screen grid.
void setWidgetPaused(QWidget *cell, bool paused)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        d3d->setPaused(paused);
    else if (auto *gl = qobject_cast<VideoWidget *>(cell))
        gl->setPaused(paused);
}

bool isWidgetPaused(QWidget *cell)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        return d3d->isPaused();
    auto *gl = qobject_cast<VideoWidget *>(cell);
    return gl && gl->isPaused();
}

void setCellStopped(QWidget *cell, bool stopped)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        d3d->setStopped(stopped);
    else if (auto *gl = qobject_cast<VideoWidget *>(cell))
        gl->setStopped(stopped);
}

bool isRenderPaused(QWidget *cell)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        return d3d->D3DRender2::isPaused();
    auto *gl = qobject_cast<VideoWidget *>(cell);
    return gl && gl->OpenglRender2::isPaused();
}

bool isCellPlaying(QWidget *cell)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        return d3d->isPlaying();
    auto *gl = qobject_cast<VideoWidget *>(cell);
    return gl && gl->isPlaying();
}

QString cellDevId(QWidget *cell)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        return d3d->getDevId();
    auto *gl = qobject_cast<VideoWidget *>(cell);
    return gl ? gl->getDevId() : QString();
}

void setCellDevId(QWidget *cell, const std::string &id)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        d3d->setDevId(id);
    else if (auto *gl = qobject_cast<VideoWidget *>(cell))
        gl->setDevId(id);
}

int cellDisplayMode(QWidget *cell)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        return d3d->displayMode();
    auto *gl = qobject_cast<VideoWidget *>(cell);
    return gl ? gl->displayMode() : OpenglRender2::kModeStandard;
}

void setCellDisplayMode(QWidget *cell, int mode)
{
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        d3d->setDisplayMode(mode);
    else if (auto *gl = qobject_cast<VideoWidget *>(cell))
        gl->setDisplayMode(mode);
}

bool isCameraOrLens(const PlayerDevicePtr &d) { return d->isIpc() || d->isMultiChannelIpcChannel(); }

int64_t secondsInto(const ArchiveRecordPtr &record, int64_t time)
{
    return std::max<int64_t>(0, (time - record->m_startTime) / 1000);
}

} // namespace

QString LocalVideoReplayWnd::speedText(int speed)
{
    if (speed == 0)
        return QStringLiteral("1X");
    if (speed < 0)
        return QStringLiteral("1/%1X").arg(-speed);
    return QStringLiteral("%1X").arg(speed);
}

void LocalVideoReplayWnd::updateSpeedButton()
{
    m_btnMultiple->setText(m_curDevice ? speedText(m_curDevice->m_speed) : QStringLiteral("1X"));
}

// ---------------------------------------------------------------- start and stop

void LocalVideoReplayWnd::startReplay(int cell, ArchiveRecordPtr record, int64_t startMs)
{
    if (!record)
        return;
    const PlayerDevicePtr d = Global::instance()->findLocalReplayDevice(QString::fromStdString(record->m_deviceId));
    if (!d)
        return;
    d->m_frame_shown = false;
    d->m_sound_on = true;
    QWidget *view = playerCell(d);
    setCellStopped(view, false);
    const int rc = d->startLocalReplay(record->m_filePath.c_str());
    if (rc != 0) {
        qWarning("startReplay: %s failed to open %s (%d)", qPrintable(d->m_dev_id), record->m_filePath.c_str(), rc);
        QMessageBox box(QMessageBox::Information, tr("Hint"), tr("Local video playback failed"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.setButtonText(QMessageBox::Ok, tr("OK"));
        box.setButtonText(QMessageBox::Cancel, tr("Cancel"));
        box.exec();
        eraseCellPlayer(d->m_cell_index);
        d->m_cell_index = -1;
        d->m_sound_on = false;
        d->m_play_status = 7;
        // the cell is free again: it shows nothing and names no device
        setCellStopped(view, true);
        setCellDevId(view, std::string());
        setPlayerCell(d, nullptr);
        onUpdatePlayButtons();
        return;
    }
    d->m_base_time = double(record->m_startTime);
    d->m_shown_playing = false;
    updateSpeedButton();
    bindCellPlayer(cell, d);
    d->m_cell_index = cell;
    d->m_play_status = 0;
    if (d->m_cell_index == m_curCellIndex) {
        m_timeLine->setCurrentTime(startMs);
        onUpdatePlayButtons();
    }
}

void LocalVideoReplayWnd::stopReplay(PlayerDevicePtr device)
{
    if (!device)
        return;
    qDebug("stopReplay:devId=%s", qPrintable(device->m_dev_id));
    device->m_play_status = 7;
    device->stopReplay();
    setCellStopped(playerCell(device), true);
    device->m_frame_shown = false;
    device->m_replay_active = 0;
    device->m_sound_on = false;
    device->m_shown_playing = false;
    device->setSpeed(0);
    eraseCellPlayer(device->m_cell_index);
    Global::instance()->emitLocalReplayDevStatusChange(device);
    setCellMessage(playerCell(device), QString());
    device->m_cell_index = -1;
}

// ---------------------------------------------------------------- control bar

void LocalVideoReplayWnd::onBtnStopClicked(bool)
{
    if (!m_curDevice)
        return;
    stopReplay(m_curDevice);
    QPushButton *play = button("btn_play");
    play->setChecked(false);
    play->setToolTip(tr("Play"));
    button("btn_capture")->setEnabled(false);
    m_btnMultiple->setEnabled(false);
    m_timeLine->setCurrentTime(0);
    m_curDevice->setSpeed(0);
    setCellMessage(playerCell(m_curDevice), QString());
}

void LocalVideoReplayWnd::onBtnPlayClicked(bool checked)
{
    const PlayerDevicePtr d = m_curDevice;
    if (!d)
        return;
    d->setSpeed(0);   // every press returns to normal speed; the speed button keeps its text
    setCellMessage(playerCell(d), QString());
    if (!d->currentRecord()) {
        const ArchiveRecordPtr first = m_timeLine->firstRecord();
        if (!first)
            return;
        d->setCurrentRecord(first, 0);
    }
    for (const char *name : {"btn_stop", "btn_prev", "btn_next", "btn_capture"})
        button(name)->setEnabled(true);
    m_btnMultiple->setEnabled(true);
    if (d->m_play_status == 7) {
        // the time line answers with recordSelected, which starts the segment
        m_timeLine->selectRecordAt(d->currentRecord()->m_startTime);
        return;
    }
    QPushButton *play = button("btn_play");
    if (d->m_day_played_out) {
        // The day's last file was played to its end: play opens it again from its start,
        // through the time line's selection as for a stopped player. Left paused, the button
        // said "Pause" over a cell that nothing would fill.
        if (checked)
            m_timeLine->selectRecordAt(d->currentRecord()->m_startTime);
        onUpdatePlayButtons();
        return;
    }
    if (checked) {
        if (d->m_play_status == 0 && d->isAboutToFinish()) {
            // playing into the end of the file, whose end takes over; the button says so
            play->setChecked(true);
            play->setToolTip(tr("Pause"));
            return;
        }
        d->m_play_status = 0;
        setRenderPaused(playerCell(d), false);
        d->playControl(2, 0);
        d->setSoundPaused(false);
        play->setChecked(true);
        play->setToolTip(tr("Pause"));
    } else {
        d->m_play_status = 1;
        d->m_shown_playing = false;
        setRenderPaused(playerCell(d), true);
        d->playControl(1, 0);
        d->setSoundPaused(true);
        play->setChecked(false);
        play->setToolTip(tr("Play"));
        button("btn_capture")->setEnabled(false);
        m_btnMultiple->setEnabled(false);
    }
}

void LocalVideoReplayWnd::slotMultipleItemClicked(QString name, int speed)
{
    if (!m_curDevice)
        return;
    m_btnMultiple->setText(name);
    m_speedList->hide();
    m_curDevice->setSpeed(speed);
    m_curDevice->playControl(3, m_curDevice->m_speed);
    if (speed != 0) {
        setCellMessage(playerCell(m_curDevice), speedText(speed));
        m_curDevice->setSoundPaused(true);
    } else {
        setCellMessage(playerCell(m_curDevice), QString());
        m_curDevice->setSoundPaused(false);
    }
}

void LocalVideoReplayWnd::onBtnFrameSkipClicked(bool)
{
    if (!m_curDevice)
        return;
    m_curDevice->setSpeed(0);
    QPushButton *play = button("btn_play");
    play->setChecked(false);
    play->setToolTip(tr("Play"));
    for (const char *name : {"btn_prev", "btn_next", "btn_capture"})
        button(name)->setEnabled(false);
    m_btnMultiple->setEnabled(false);
    m_curDevice->setSoundPaused(true);
    m_curDevice->playControl(6, 0);
}

void LocalVideoReplayWnd::onBtnPrevClicked(bool)
{
    if (!m_curDevice || !isCameraOrLens(m_curDevice))
        return;
    if (const ArchiveRecordPtr r = m_timeLine->prevRecord(m_curDevice->currentRecordIndex()))
        m_timeLine->selectRecordAt(r->m_startTime);
}

void LocalVideoReplayWnd::onBtnNextClicked(bool)
{
    if (!m_curDevice || !isCameraOrLens(m_curDevice))
        return;
    if (const ArchiveRecordPtr r = m_timeLine->nextRecord(m_curDevice->currentRecordIndex()))
        m_timeLine->selectRecordAt(r->m_startTime);
}

void LocalVideoReplayWnd::onBtnFullScreenClicked(bool) { setFullScreen(true); }

void LocalVideoReplayWnd::onBtnVolumeClicked(bool checked)
{
    AudioPlayer::instance()->setVolumeEnable(!checked);
    m_sldVolume->setValue(checked ? 0 : 100);
}

void LocalVideoReplayWnd::onVolumeChanged(int value)
{
    AudioPlayer::instance()->setVolume(value / 100.0);
    QPushButton *volume = button("btn_volume");
    if (volume->isChecked() && value > 0)
        volume->setChecked(false);
    else if (!volume->isChecked() && value == 0)
        volume->setChecked(true);
}

void LocalVideoReplayWnd::onVolumeEnable(bool enable) { button("btn_volume")->setChecked(!enable); }

void LocalVideoReplayWnd::onUpdatePlayButtons()
{
    const bool off = !m_curDevice || m_curDevice->m_play_status < 0 || m_curDevice->m_play_status == 7;
    QPushButton *play = button("btn_play");
    play->setChecked(false);
    play->setEnabled(!off);
    for (const char *name : {"btn_frame_skip", "btn_stop", "btn_prev", "btn_next", "btn_capture", "btn_full_screen",
                             "btn_volume"})
        button(name)->setEnabled(!off);
    m_btnMultiple->setEnabled(!off);
    button("btn_volume")->setChecked(!AudioPlayer::instance()->isVolumeEnabled());
    if (m_curDevice) {
        const bool playing = m_curDevice->m_play_status == 0;
        play->setChecked(playing);
        play->setToolTip(playing ? tr("Pause") : tr("Play"));
    }
}

void LocalVideoReplayWnd::onUpdateSurface()
{
    const PlayerDevicePtr d = m_curDevice;
    if (!d || d->m_play_status != 0)
        return;
    const double inFile = d->currentFileTime();
    if (inFile > 0) {
        const ArchiveRecordPtr r = d->currentRecord();
        const int64_t origin = (isCameraOrLens(d) || d->m_kind == 1) && r ? r->m_startTime : 0;
        m_curPlayTime = origin + int64_t(inFile);
        m_timeLine->setCurrentTime(m_curPlayTime);
    }
    if (!d->m_shown_playing) {
        d->m_shown_playing = true;
        button("btn_play")->setChecked(true);
    }
}

// ---------------------------------------------------------------- seek

void LocalVideoReplayWnd::seekInFile(const PlayerDevicePtr &device, const ArchiveRecordPtr &record, int64_t time)
{
    if (device->m_play_status == 0 || device->m_play_status == 1)
        device->playControl(5, secondsInto(record, time));
}

bool LocalVideoReplayWnd::switchFile(const PlayerDevicePtr &device, const ArchiveRecordPtr &record, int64_t time)
{
    if (!device->m_replay_active || !device->isRunning())
        return false;
    // Stopping first would join the replay thread and hand the port back, and the file would
    // open at its start, read there until the seek came; this costs what a seek in one file does.
    const bool playedOut = device->m_day_played_out;   // its cell was marked stopped, paused or not
    if (device->startLocalReplay(record->m_filePath.c_str(), int(secondsInto(record, time))) != 0)
        return false;
    // what a stop and a start leave behind: normal speed, nothing shown yet of the new file,
    // and a cell that draws again (the end of the day's last file marked it stopped; a cell
    // still showing a picture keeps it until the new file's first one)
    device->setSpeed(0);
    QWidget *cell = playerCell(device);
    if (playedOut || (!isCellPlaying(cell) && !isRenderPaused(cell)))
        setCellStopped(cell, false);
    setCellMessage(cell, QString());
    device->m_frame_shown = false;
    device->m_shown_playing = false;
    device->m_sound_on = true;
    updateSpeedButton();
    bindCellPlayer(device->m_cell_index, device);
    Global::instance()->emitLocalReplayDevStatusChange(device);
    if (device->m_cell_index == m_curCellIndex) {
        m_timeLine->setCurrentTime(time);
        onUpdatePlayButtons();
    }
    return true;
}

void LocalVideoReplayWnd::onTimeLineRecordSelected(ArchiveRecordPtr record, int index, int64_t time)
{
    setFocus(Qt::OtherFocusReason);
    if (!record)
        return;
    // once the seek below dropped the cell's old picture, the window's repaints wait for the new one
    struct HoldRepaints {
        LocalVideoReplayWnd *w;
        ~HoldRepaints() { w->holdRepaintsForSeek(); }
    } hold{this};
    const PlayerDevicePtr d = Global::instance()->findLocalReplayDevice(QString::fromStdString(record->m_deviceId));
    if (!d)
        return;
    QWidget *cell = m_videoWnd->cellWidget(m_curCellIndex);
    if (!cell)
        return;
    setPlayerCell(d, cell);
    setCellDevId(cell, d->m_dev_id.toStdString());
    d->m_cell_index = m_curCellIndex;
    m_curDevice = d;
    updateSpeedButton();
    AudioPlayer::instance()->setAudioSourceId(m_curCellIndex);
    const ArchiveRecordPtr old = d->currentRecord();
    d->setCurrentRecord(record, index);
    d->m_base_time = double(record->m_startTime);
    const QString at = QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("yyyyMMddHHmmss"));

    if (d->m_play_status < 0 || d->m_play_status == 7) {
        if (d->m_replay_active)
            stopReplay(d);
        startReplay(m_curCellIndex, record, time);
        // a stopped recorder channel is sought like a camera, not only logged
        if (d->m_kind == 1 && !isCameraOrLens(d))
            qDebug("replay seek: time=%s", qPrintable(at));
        if (isCameraOrLens(d) || d->m_kind == 1)
            seekInFile(d, record, time);
        return;
    }
    if (d->m_day_played_out && (isCameraOrLens(d) || d->m_kind == 1)) {
        // The day's last file was played to its end: the chosen file (that one again, or
        // another) opens at the chosen time and plays, as a seek into another file does.
        if (!switchFile(d, record, time)) {
            stopReplay(d);
            startReplay(m_curCellIndex, record, time);
            seekInFile(d, record, time);
            if (d->m_play_status == 0)
                setRenderPaused(playerCell(d), false);   // paused before the end, it plays now
        }
        if (d->m_play_status == 1)
            onBtnPlayClicked(true);
        return;
    }
    if (isCameraOrLens(d)) {
        // a paused player is paused still after the switch, and is resumed below
        const bool switched = record != old && switchFile(d, record, time);
        if (record != old && !switched) {
            stopReplay(d);
            startReplay(m_curCellIndex, record, time);
        }
        if (d->m_play_status == 1)
            onBtnPlayClicked(true);
        if (!switched)   // a switched file opened at the time already
            seekInFile(d, record, time);
    } else if (d->m_kind == 1) {
        if (d->m_play_status == 1)
            onBtnPlayClicked(true);
        if (record == old) {
            qDebug("replay seek: time=%s", qPrintable(at));
            seekInFile(d, record, time);
        } else if (!switchFile(d, record, time)) {
            stopReplay(d);
            startReplay(m_curCellIndex, record, time);
            seekInFile(d, record, time);
        }
    }
}

// ---------------------------------------------------------------- time-out and end of file

void LocalVideoReplayWnd::onRenderTimeout(int index)
{
    // the cell reports from inside its paint: the restart waits and may open a message box
    QTimer::singleShot(0, this, [this, index] { restartAfterTimeout(index); });
}

void LocalVideoReplayWnd::restartAfterTimeout(int index)
{
    const PlayerDevicePtr d = cellPlayer(index);
    if (!d || !d->m_replay_active || d->m_play_state == 6)
        return;
    const int cell = d->m_cell_index;
    int64_t t = 0;
    bool resume = false;
    if (d->isAboutToFinish()) {
        if (!d->nextRecord()) {
            d->setSpeed(0);
            setCellMessage(playerCell(d), QString());
            stopReplay(d);
            onUpdatePlayButtons();
            return;
        }
        stopReplay(d);
        QThread::msleep(kRestartWaitMs);
        d->m_cell_index = cell;
        t = d->currentRecord()->m_startTime;
    } else {
        t = int64_t(d->m_base_time + d->currentFileTime());
        stopReplay(d);
        QThread::msleep(kRestartWaitMs);
        d->m_cell_index = cell;
        resume = true;
    }
    const int speed = d->m_speed;
    const ArchiveRecordPtr record = d->currentRecord();
    startReplay(d->m_cell_index, record, t);
    // the file opens at its start: go back to where it stalled, as the time line shows
    if (resume && record)
        seekInFile(d, record, t);
    if (speed != 0) {
        d->playControl(3, speed);
        setCellMessage(playerCell(d), speedText(speed));
    }
}

void LocalVideoReplayWnd::onReplayFinished(const char *devId)
{
    const PlayerDevicePtr d = Global::instance()->findLocalReplayDevice(devId);
    if (!d)
        return;
    // a play end that arrives after the player left its cell belongs to no replay
    if (d->m_cell_index < 0 || !d->m_replay_active)
        return;
    if (d->nextRecord()) {
        const int cell = d->m_cell_index;
        const int speed = d->m_speed;
        stopReplay(d);
        QThread::msleep(kRestartWaitMs);
        d->m_cell_index = cell;
        d->setSpeed(speed);
        const ArchiveRecordPtr next = d->currentRecord();
        startReplay(d->m_cell_index, next, next->m_startTime);
        setCellMessage(playerCell(d), speed != 0 ? speedText(speed) : QString());
        if (speed != 0)
            d->setSoundPaused(true);
        return;
    }
    d->m_play_status = 1;
    d->m_day_played_out = true;
    setCellStopped(playerCell(d), true);
    d->playControl(1, 0);
    // the button shows the selected cell: another cell's end leaves it as it is
    if (d != m_curDevice)
        return;
    QPushButton *play = button("btn_play");
    play->setChecked(false);
    play->setToolTip(tr("Play"));
}

// ---------------------------------------------------------------- full screen

void LocalVideoReplayWnd::setFullScreen(bool on)
{
    if (on && !m_fullScreenWnd) {
        m_fullScreenWnd = new VideoWnd(this, 0);
        connectSeekHold(m_fullScreenWnd);
        m_fullScreenWnd->setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
        const QList<QScreen *> screens = QGuiApplication::screens();
        const int at = screenIndexAt(QCursor::pos());
        if (at >= 0 && at < screens.size())
            m_fullScreenWnd->setGeometry(screens.at(at)->availableGeometry());
        m_fullScreenWnd->show();
        m_isFullScreen = true;
        int visibleMoved = 0;
        for (int i = 0; i < int(VideoWnd::kCellCount); ++i) {
            QWidget *embedded = m_videoWnd->cellWidget(i);
            if (!isCellPlaying(embedded))
                continue;
            const PlayerDevicePtr d = Global::instance()->findLocalReplayDevice(cellDevId(embedded));
            if (!d)
                continue;
            QWidget *full = m_fullScreenWnd->cellWidget(i);
            setWidgetPaused(embedded, true);
            setCellStopped(full, false);
            setCellDisplayMode(full, cellDisplayMode(embedded));
            setCellDevId(full, d->m_dev_id.toStdString());
            setPlayerCell(d, full);
            setCellMessage(full, d->m_speed != 0 ? speedText(d->m_speed) : QString());
            if (embedded->isVisible())
                ++visibleMoved;
        }
        m_fullScreenWnd->setSingleCell(visibleMoved == 1 ? m_curCellIndex : -1);
    } else if (!on && m_fullScreenWnd) {
        for (int i = 0; i < int(VideoWnd::kCellCount); ++i) {
            QWidget *embedded = m_videoWnd->cellWidget(i);
            if (!isWidgetPaused(embedded))
                continue;
            const PlayerDevicePtr d = Global::instance()->findLocalReplayDevice(cellDevId(embedded));
            if (!d)
                continue;
            setWidgetPaused(embedded, false);
            setPlayerCell(d, embedded);
            setCellMessage(embedded, d->m_speed != 0 ? speedText(d->m_speed) : QString());
            // its day ended while full screen: black, as the full-screen cell was, not the
            // picture the grid cell kept from before
            if (d->m_day_played_out)
                setCellStopped(embedded, true);
        }
        // the grid may be inside its own key or mouse handler (Esc, double click)
        m_fullScreenWnd->hide();
        m_fullScreenWnd->deleteLater();
        m_fullScreenWnd = nullptr;
        m_isFullScreen = false;
    }
}

void LocalVideoReplayWnd::onRenderMousePress(QMouseEvent *) {}

void LocalVideoReplayWnd::onRenderMouseDoubleClick()
{
    if (m_isFullScreen) {
        setFullScreen(false);
        m_videoWnd->setSingleCell(-1);
    } else if (m_videoWnd->singleCell() < 0) {
        m_videoWnd->setSingleCell(m_curCellIndex);
    } else {
        m_videoWnd->setSingleCell(-1);
    }
}

// ---------------------------------------------------------------- page and registry

void LocalVideoReplayWnd::stopAllReplay()
{
    ++m_stopAllCount;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i) {
        const PlayerDevicePtr d = cellPlayer(i);
        if (d && d->m_replay_active)
            stopReplay(d);
    }
    m_videoWnd->resetCells();
    m_videoWnd->setCellChecked(0, true);
    AudioPlayer::instance()->stopPlay(m_curCellIndex);
    m_timeLine->setCurrentTime(0);
    m_timeLine->clearRecords();
    m_curCellIndex = 0;
    m_curDevice.reset();
    updateSpeedButton();
    m_curDevId.clear();
    m_treeDevice.reset();
    m_deviceTree->selectDevice(nullptr);
    onUpdatePlayButtons();
    update();
}

void LocalVideoReplayWnd::removeDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    device->setChannelName(QString());
    bool bound = false;
    for (const auto &entry : m_cellPlayers)
        bound = bound || entry.second == device;
    if (bound) {
        device->setSpeed(0);
        stopReplay(device);
        onUpdatePlayButtons();
    }
    setPlayerCell(device, nullptr);   // the leaving player draws nowhere any more
    if (device == m_curDevice) {
        m_timeLine->clearRecords();
        m_timeLine->setCurrentTime(0);
        m_calendar->setRecordDays(std::string(), std::string());
    }
    emit removeDev(device);
}

void LocalVideoReplayWnd::updateOverlayPositions()
{
    if (renderMode != 1)
        return;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i)
        if (VideoWidget_D3D *cell = m_videoWnd->cell(i).d3d)
            cell->updateOverlaysIfVisible();
}

void LocalVideoReplayWnd::enableDigitalZoom()
{
    m_digitalZoom = true;
    if (renderMode != 1)
        return;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i)
        if (VideoWidget_D3D *cell = m_videoWnd->cell(i).d3d)
            cell->setZoomMode(true);
}

void LocalVideoReplayWnd::disableDigitalZoom()
{
    m_digitalZoom = false;
    if (renderMode != 1)
        return;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i)
        if (VideoWidget_D3D *cell = m_videoWnd->cell(i).d3d)
            cell->setZoomMode(false);
}
