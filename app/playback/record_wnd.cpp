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

void RecordWnd::closeWnd()
{
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    // no pause is awaited here: the download stops and its login ends now
    dropDownloadTask();
    for (int id : m_queryTimers.keys())
        killTimer(id);
    m_queryTimers.clear();
    Global::instance()->setRecordWnd(nullptr);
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
