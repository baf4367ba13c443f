#include "record_wnd.h"

#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "my_calendar.h"
#include "time_line.h"
#include "video_wnd.h"
#include "app_globals.h"
#include "device_kind.h"
#include "devkora.h"

#include <QTimer>

#include <QHBoxLayout>

#include "stavel.h"

void RecordWnd::removeDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    ++m_removed;
    if (m_downloadTask == device)
        onBtnEndDownoadClicked(true);
    if (device == m_curDevice) {
        m_timeLine->clearRecords();
        m_timeLine->setCurrentTime(0);
        m_calendar->setRecordDays(std::string(), std::string());
        m_curDevice.reset();
    }
    device->m_gl_cell.clear();
    device->m_d3d_cell.clear();
    device->boundToCell = false;
}

void RecordWnd::stopAllReplay()
{
    ++m_stopAllCount;
    for (const PlayerDevicePtr &p : m_cellPlayers) {
        if (p->m_replay_active)
            p->stopReplay();
        p->glRender = nullptr;
        p->d3dRender = nullptr;
        p->boundToCell = false;
        p->m_cell_index = -1;
        p->m_play_status = 7;
    }
    m_cellPlayers.clear();
    if (m_videoWnd)
        m_videoWnd->resetCells();
}

void RecordWnd::closeWnd()
{
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    // no pause is awaited here: the download stops and its login ends now
    dropDownloadTask();
    Global::instance()->setRecordWnd(nullptr);
}

// Simple forms of replay control's stop and manual-recording stop; replay control's own
// replace them.
void RecordWnd::stopReplay(PlayerDevicePtr player)
{
    if (!player)
        return;
    if (player->m_cell_index >= 0)
        eraseCellPlayer(player->m_cell_index);
    stopCellRecording(player);
    player->m_play_status = 7;
    if (player->m_replay_active)
        player->stopReplay();
    player->m_frame_shown = false;
    player->m_replay_active = false;
    player->m_sound_on = false;
    player->m_seek_tick = player->m_seek_tries = player->m_seek_target = 0;
    player->setSpeed(0);
    Global::instance()->emitRecordWndDevStatusChange(player);
    player->boundToCell = false;
    player->m_cell_index = -1;
    queueWakeRelease(player);
}

int RecordWnd::stopCellRecording(PlayerDevicePtr player)
{
    if (!player || !player->m_manual_recording)
        return -1;
    player->m_manual_recording = false;
    int rc;
    if (isCloudPlayer(player)) {
        rc = DVK_StopRecord(player->m_dev_id.toUtf8().constData());
    } else {
        const int64_t login = player->m_login_handle ? player->m_login_handle
                                                     : (player->m_parent ? player->m_parent->m_login_handle : 0);
        rc = DVK_Loc_StopPlayBackRecord(login);
    }
    if (rc == 0) {
        if (VideoWidget *cell = player->m_gl_cell.data())
            cell->setRecordStatus(false);
        if (VideoWidget_D3D *cell = player->m_d3d_cell.data())
            cell->setRecordStatus(false);
    }
    return rc;
}

// Digital zoom and overlay windows exist only with the Direct3D cells.
void RecordWnd::updateOverlayPositions()
{
    ++m_overlayUpdates;
    if (renderMode != 1)
        return;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i)
        if (VideoWidget_D3D *c = m_videoWnd->cell(i).d3d)
            c->updateOverlaysIfVisible();
}

void RecordWnd::enableDigitalZoom()
{
    if (renderMode != 1)
        return;
    m_digitalZoom = true;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i)
        if (VideoWidget_D3D *c = m_videoWnd->cell(i).d3d)
            c->setZoomMode(true);
}

void RecordWnd::disableDigitalZoom()
{
    if (renderMode != 1)
        return;
    m_digitalZoom = false;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i)
        if (VideoWidget_D3D *c = m_videoWnd->cell(i).d3d)
            c->setZoomMode(false);
}

void RecordWnd::updateDownloadPanel(PlayerDevicePtr device)
{
    m_downloadEnabled = device && device->m_online;
}

void RecordWnd::onDeviceOffline(PlayerDevicePtr device, int state)
{
    if (!device)
        return;
    ++m_offlineCount;
    // the cell stays bound and shows the device's state instead of video
    const QString text = tr("Device offline (%1)").arg(state);
    if (VideoWidget *cell = device->m_gl_cell.data()) {
        cell->setStopped(true);
        cell->setMessageText(text);
    }
    if (VideoWidget_D3D *cell = device->m_d3d_cell.data()) {
        cell->setStopped(true);
        cell->ctrlMessageLabel(text);
    }
    m_downloadEnabled = false;
}

void RecordWnd::openDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    ++m_openCount;
    if (VideoWidget *cell = device->m_gl_cell.data()) {
        cell->setMessageText(QString());
        cell->setStopped(false);
    }
    if (VideoWidget_D3D *cell = device->m_d3d_cell.data()) {
        cell->ctrlMessageLabel(QString());
        cell->setStopped(false);
    }
    m_downloadEnabled = true;
    if (device != m_curDevice)
        return;
    // a LAN device logs in on first use; the recorder's login serves its channels
    const PlayerDevicePtr top = device->m_parent ? device->m_parent : device;
    if (!isCloudPlayer(top) && top->m_login_handle == 0)
        top->login();
    selectDevice(device);
}
