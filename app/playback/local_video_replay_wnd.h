#pragma once

#include "frame_buffer.h"
#include "player_device.h"

#include <QModelIndex>
#include <QWidget>

class DeviceTree;
class MultipleListWidget;
class MyCalendar;
class QMouseEvent;
class QPushButton;
class TimeLine;
class VideoWnd;

// The window that plays the recordings this PC made.
class LocalVideoReplayWnd : public QWidget
{
    Q_OBJECT
public:
    explicit LocalVideoReplayWnd(QWidget *parent = nullptr);
    ~LocalVideoReplayWnd() override;

    void stopAllReplay();
    void closeWnd();
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();
    // Stops and forgets a device the registry removed.
    void removeDevice(PlayerDevicePtr device);

    DeviceTree *deviceTree() const { return m_deviceTree; }
    TimeLine *timeLine() const { return m_timeLine; }
    MyCalendar *calendar() const { return m_calendar; }
    VideoWnd *videoWnd() const { return m_videoWnd; }
    MultipleListWidget *speedList() const { return m_speedList; }
    PlayerDevicePtr currentDevice() const { return m_curDevice; }
    // The PC recordings of the device on the shown day go to the time line, its recording
    // days of the shown month to the calendar.
    void selectDevice(PlayerDevicePtr device);
    void refreshRecordView();

    bool isDigitalZoomEnabled() const { return m_digitalZoom; }
    int stopAllCount() const { return m_stopAllCount; }
    int removedCount() const { return m_removed; }
    int lastEventType() const { return m_lastEventType; }
    qint64 lastEventResult() const { return m_lastEventResult; }

public slots:
    // The cells' signals (VideoWnd connects them by name).
    void onRenderChecked() {}
    void onCaptured(char *, FrameBufferPtr, int) {}
    void onRenderCustomContextMenuRequested(const QPoint &) {}
    void onRenderMousePress(QMouseEvent *) {}
    void onRenderTimeout(int) {}
    void onRenderMouseDoubleClick() {}
    void onDeviceTreeClicked(const QModelIndex &index);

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
    MultipleListWidget *m_speedList = nullptr;
    PlayerDevicePtr m_curDevice;
    bool m_digitalZoom = false;
    int m_stopAllCount = 0;
    int m_removed = 0;
    int m_lastEventType = 0;
    qint64 m_lastEventResult = 0;
};
