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
    {
        std::lock_guard<std::mutex> lock(m_cellMutex);
        for (auto i = m_cellPlayers.begin(); i != m_cellPlayers.end();)
            i = i->second == device ? m_cellPlayers.erase(i) : std::next(i);
    }
    for (auto i = m_requeryCells.begin(); i != m_requeryCells.end();)
        i = i->second == device ? m_requeryCells.erase(i) : std::next(i);
    m_pendingDevices.removeAll(device->m_dev_id.toStdString());
}

void RecordWnd::stopAllReplay()
{
    ++m_stopAllCount;
    std::map<int, PlayerDevicePtr> cells;
    {
        std::lock_guard<std::mutex> lock(m_cellMutex);
        cells.swap(m_cellPlayers);
    }
    for (const auto &entry : cells) {
        const PlayerDevicePtr &p = entry.second;
        if (p->m_replay_active)
            p->stopReplay();
        p->glRender = nullptr;
        p->d3dRender = nullptr;
        p->boundToCell = false;
        p->m_cell_index = -1;
        p->m_play_status = 7;
    }
    m_requeryCells.clear();
    if (m_videoWnd)
        m_videoWnd->resetCells();
}
void RecordWnd::releaseWokenDevices() { ++m_releaseWokenCount; }

void RecordWnd::closeWnd()
{
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    if (m_downloadTask)
        onBtnEndDownoadClicked(true);
    for (int id : m_queryTimers.keys())
        killTimer(id);
    m_queryTimers.clear();
    Global::instance()->setRecordWnd(nullptr);
}

void RecordWnd::onBtnEndDownoadClicked(bool)
{
    m_downloadTask.reset();
    m_downloadDevId.clear();
    if (m_downloadStartTimer)
        m_downloadStartTimer->stop();
    if (m_downloadTimer)
        m_downloadTimer->stop();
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
    setDownloadEnabled(false);
}
