#include "record_wnd.h"

#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "my_calendar.h"
#include "time_line.h"
#include "video_wnd.h"

#include <QHBoxLayout>

#include "stavel.h"

RecordWnd::RecordWnd(QWidget *parent) : QWidget(parent)
{
    buildForm();
    Global::instance()->setRecordWnd(this);
    // The SDK's replay data reaches the players only once the facade is started. It opens
    // the database the program already uses, never a second one beside it.
    const std::string open = cms_db_path();
    if (!open.empty())
        Global::instance()->setDatabasePath(QString::fromStdString(open));
    if (DevkoraImpl::instance()->init() != 0)
        qWarning("RecordWnd: the playback facade did not start");
}

RecordWnd::~RecordWnd()
{
    // no decode thread may draw into a cell of this window once it is gone
    stopAllReplay();
    auto g = Global::instance();
    if (g->recordWorker()->receiver() == this)
        g->setRecordWnd(nullptr);
}

void RecordWnd::removeDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    ++m_removed;
    if (downloadingDevice == device)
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

void RecordWnd::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type < DEVT_DEVICE_EVENT || type > DEVT_CLOUD_MESSAGE) {
        QWidget::customEvent(event);
        return;
    }
    m_lastEventType = type;
    m_lastEventResult = static_cast<QDevkoraEvent *>(event)->word1;
    // a recording answer of the shown device reached its lists: show them
    if (m_curDevice && (type == DEVT_LAN_RESPONSE || type == DEVT_CLOUD_MESSAGE))
        refreshRecordView();
    emit devkoraEvent(type, m_lastEventResult);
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
void RecordWnd::releaseWokenDevices() { ++m_releaseWokenCount; }

void RecordWnd::closeWnd()
{
    if (downloadRunning)
        onBtnEndDownoadClicked(true);
    close();
}

void RecordWnd::onBtnEndDownoadClicked(bool)
{
    downloadRunning = false;
    downloadingDevice.reset();
}

void RecordWnd::updateOverlayPositions() { ++m_overlayUpdates; }
void RecordWnd::enableDigitalZoom() { m_digitalZoom = true; }
void RecordWnd::disableDigitalZoom() { m_digitalZoom = false; }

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
}
