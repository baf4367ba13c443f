// Stand-in bodies of the device playback window's replay-control, download, capture and
// wake slots: the landed play path and otherwise nothing, until the replay and download
// code replaces this file.

#include "record_wnd.h"

#include "global.h"
#include "multiple_list_widget.h"
#include "time_line.h"

#include <QPushButton>

#include <algorithm>

void RecordWnd::startReplay(int cellIndex, ArchiveRecordPtr record, int64_t start)
{
    if (!record)
        return;
    const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(QString::fromStdString(record->m_deviceId));
    if (!player)
        return;
    playInCell(player, cellIndex, std::max(start, record->m_startTime));
}

void RecordWnd::onTimeLineRecordSelected(ArchiveRecordPtr record, int, int64_t time)
{
    if (!record || !m_curDevice)
        return;
    m_timeLine->setCurrentTime(time);
    playInCell(m_curDevice, m_curCellIndex, time);
}

void RecordWnd::slotMultipleItemClicked(QString name, int speed)
{
    m_speedList->hide();
    m_btnMultiple->setText(name);
    if (m_curDevice)
        m_curDevice->setSpeed(speed);
}

void RecordWnd::updateSpeedButton()
{
    if (!m_curDevice || m_curDevice->m_speed == 0)
        m_btnMultiple->setText(tr("1X"));
    onUpdatePlayButtons();
}

void RecordWnd::slotSynchronousCheckBoxClicked(bool checked) { m_syncReplay = checked; }
void RecordWnd::onUpdateSurface() {}
void RecordWnd::onRenderTimeout(int) {}
void RecordWnd::onTimestampOverAllRecord() {}
void RecordWnd::onBtnPlayClicked(bool) {}
void RecordWnd::onBtnStopClicked(bool) {}
void RecordWnd::onBtnFrameSkipClicked(bool) {}
void RecordWnd::onBtnPrevClicked(bool) {}
void RecordWnd::onBtnNextClicked(bool) {}
void RecordWnd::onBtnVolumeClicked(bool) {}
void RecordWnd::onVolumeChanged(int) {}
void RecordWnd::onVolumeEnable(bool) {}
void RecordWnd::onUpdatePlayButtons() {}
void RecordWnd::onActStop() {}
void RecordWnd::onPlayFinished(const std::string &) {}

void RecordWnd::onCaptured(char *, FrameBufferPtr, int) {}
void RecordWnd::onBtnCaptureClicked(bool) {}
void RecordWnd::onBtnManualRecordClicked(bool) {}
void RecordWnd::onActCapture() {}
void RecordWnd::onBtnStartDownloadClicked(bool) {}
void RecordWnd::onBtnOpenDownoadClicked() {}
void RecordWnd::onStartDownloadTimeout() {}
void RecordWnd::slotLowPowerDeviceSleep(QString) {}
void RecordWnd::onDownloadPos(const char *) {}
void RecordWnd::onDownloadEvent(int64_t, int, const char *) {}
