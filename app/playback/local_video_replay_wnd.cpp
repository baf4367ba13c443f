#include "local_video_replay_wnd.h"

#include "devkora_task.h"
#include "global.h"
#include "my_calendar.h"
#include "time_line.h"

LocalVideoReplayWnd::LocalVideoReplayWnd(QWidget *parent) : QWidget(parent)
{
    buildForm();
    Global::instance()->setLocalReplayWnd(this);
}

LocalVideoReplayWnd::~LocalVideoReplayWnd()
{
    auto g = Global::instance();
    if (g->localWorker()->receiver() == this)
        g->setLocalReplayWnd(nullptr);
}

void LocalVideoReplayWnd::stopAllReplay() { ++m_stopAllCount; }
void LocalVideoReplayWnd::closeWnd() { close(); }
void LocalVideoReplayWnd::updateOverlayPositions() { update(); }
void LocalVideoReplayWnd::enableDigitalZoom() { m_digitalZoom = true; }
void LocalVideoReplayWnd::disableDigitalZoom() { m_digitalZoom = false; }

void LocalVideoReplayWnd::removeDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    ++m_removed;
    if (device == m_curDevice) {
        m_timeLine->clearRecords();
        m_calendar->setRecordDays(std::string(), std::string());
        m_curDevice.reset();
    }
    device->m_gl_cell.clear();
    device->m_d3d_cell.clear();
    device->boundToCell = false;
}

void LocalVideoReplayWnd::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type < DEVT_DEVICE_EVENT || type > DEVT_CLOUD_MESSAGE) {
        QWidget::customEvent(event);
        return;
    }
    m_lastEventType = type;
    m_lastEventResult = static_cast<QDevkoraEvent *>(event)->word1;
    // the PC recordings of the shown device were read
    if (m_curDevice && type == DEVT_PLAY_STATUS)
        refreshRecordView();
    emit devkoraEvent(type, m_lastEventResult);
}
