#pragma once

#include <QWidget>

class MainviewDeviceList;
class MainviewVideoWidget;
struct DKV_DEV_INFO;

// The live-view page: the device list on the left and the video grid.
class MainView : public QWidget
{
    Q_OBJECT
public:
    explicit MainView(QWidget *parent = nullptr);

    MainviewVideoWidget *videoWidget() const { return m_videoWidget; }
    MainviewDeviceList *deviceList() const { return m_deviceList; }

    // What the main window asks of the page.
    // Applies the left panel's width for the screen and lays the grid out again.
    void refreshLeftPanel();
    // Every live pane stops (device playback is about to start).
    void stopAllPlay(int reason);
    // The program closes: timers stop and every pane stops.
    void stopAllPreview();
    // The frameless window moved: separate overlay windows follow it.
    void updateOverlayPositions();
    // Repaints every window bound to either stream slot of the device.
    void updateDeviceWindows(DKV_DEV_INFO *device);
    // A multi-lens camera's network state goes to its lens records.
    void copyNvrStateToChannels(DKV_DEV_INFO *device);
    // Refreshes the device's tree rows.
    int refreshDeviceItem(DKV_DEV_INFO *device);

    int stopAllPlayCount() const { return m_stopAllPlayCount; }
    int stopAllPreviewCount() const { return m_stopAllPreviewCount; }
    int lastStopReason() const { return m_lastStopReason; }
    int overlayUpdateCount() const { return m_overlayUpdates; }
    int leftPanelRefreshCount() const { return m_leftPanelRefreshes; }

private:
    MainviewDeviceList *m_deviceList;
    MainviewVideoWidget *m_videoWidget;
    int m_stopAllPlayCount = 0;
    int m_stopAllPreviewCount = 0;
    int m_lastStopReason = 0;
    int m_overlayUpdates = 0;
    int m_leftPanelRefreshes = 0;
};
