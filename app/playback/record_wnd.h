#pragma once

#include "archive_record.h"
#include "frame_buffer.h"
#include "player_device.h"

#include <QModelIndex>
#include <QWidget>

class DeviceTree;
class MultipleListWidget;
class MyCalendar;
class QLabel;
class QMouseEvent;
class QPushButton;
class TimeLine;
class VideoWnd;

// The window that plays recordings kept on the devices.
class RecordWnd : public QWidget
{
    Q_OBJECT
public:
    explicit RecordWnd(QWidget *parent = nullptr);
    ~RecordWnd() override;

    // Stops and forgets a device the registry removed.
    void removeDevice(PlayerDevicePtr device);
    int removedCount() const { return m_removed; }
    // The last event forwarded by the event worker: its type and handling result.
    int lastEventType() const { return m_lastEventType; }
    qint64 lastEventResult() const { return m_lastEventResult; }

    PlayerDevicePtr downloadingDevice;   // set while a download runs
    bool downloadRunning = false;
    QString downloadText;

    DeviceTree *deviceTree() const { return m_deviceTree; }
    TimeLine *timeLine() const { return m_timeLine; }
    MyCalendar *calendar() const { return m_calendar; }
    VideoWnd *videoWnd() const { return m_videoWnd; }
    MultipleListWidget *speedList() const { return m_speedList; }
    QPushButton *speedButton() const { return m_btnSpeed; }
    PlayerDevicePtr currentDevice() const { return m_curDevice; }
    // The day shown, "yyyyMMdd".
    QString currentDay() const;
    // Selects a device for playback: its segments of the shown day go to the time line and
    // its recording days of the shown month to the calendar once the device answers.
    void selectDevice(PlayerDevicePtr device);
    // Copies the current device's segments and month mask into the time line and calendar.
    void refreshRecordView();
    // Binds the player to a cell and starts its recording at time (ms since the epoch).
    int playInCell(const PlayerDevicePtr &player, int cellIndex, int64_t time);
    // The time line follows the play position of the current device.
    void followPlayTime();

    void stopAllReplay();
    void releaseWokenDevices();
    void closeWnd();
    void onBtnEndDownoadClicked(bool checked);
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();
    void updateDownloadPanel(PlayerDevicePtr device);
    // Stops the device's playback, keeps its cell bound, shows the state in the cell
    // and disables download.
    void onDeviceOffline(PlayerDevicePtr device, int state);
    // Opens the device for playback again.
    void openDevice(PlayerDevicePtr device);

    bool isDigitalZoomEnabled() const { return m_digitalZoom; }
    bool isDownloadEnabled() const { return m_downloadEnabled; }
    int stopAllCount() const { return m_stopAllCount; }
    int releaseWokenCount() const { return m_releaseWokenCount; }
    int overlayUpdateCount() const { return m_overlayUpdates; }
    int offlineCount() const { return m_offlineCount; }
    int openCount() const { return m_openCount; }

public slots:
    // The cells' signals (VideoWnd connects them by name).
    void onRenderChecked();
    void onCaptured(char *path, FrameBufferPtr frameBuf, int viewIndex);
    void onRenderCustomContextMenuRequested(const QPoint &pos);
    void onRenderMousePress(QMouseEvent *event);
    void onRenderTimeout(int index);
    void onRenderMouseDoubleClick();
    void onDeviceTreeClicked(const QModelIndex &index);
    void onRecordSelected(ArchiveRecordPtr record, int index, int64_t time);
    void onSpeedItemClicked(QString name, int speed);

signals:
    void devDataChange(PlayerDevicePtr device, PlayerDevicePtr old_dev);
    void devDataChange();
    void devSNChange(QString oldDevSN, PlayerDevicePtr device);
    void devStatusChange(PlayerDevicePtr device);
    void devStatusChange();
    void devkoraEvent(int type, qint64 result);

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void queryDay(const PlayerDevicePtr &device);

    DeviceTree *m_deviceTree = nullptr;
    MyCalendar *m_calendar = nullptr;
    VideoWnd *m_videoWnd = nullptr;
    TimeLine *m_timeLine = nullptr;
    QPushButton *m_btnSpeed = nullptr;
    QLabel *m_dayLabel = nullptr;
    MultipleListWidget *m_speedList = nullptr;
    PlayerDevicePtr m_curDevice;
    std::vector<PlayerDevicePtr> m_cellPlayers;   // bound to a cell by playInCell
    int m_renderChecked = 0;
    int m_removed = 0;
    int m_lastEventType = 0;
    qint64 m_lastEventResult = 0;
    bool m_digitalZoom = false;
    bool m_downloadEnabled = true;
    int m_stopAllCount = 0;
    int m_releaseWokenCount = 0;
    int m_overlayUpdates = 0;
    int m_offlineCount = 0;
    int m_openCount = 0;
};
