#pragma once

#include "player_device.h"

#include <QWidget>

class QTreeView;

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

    QTreeView *deviceTreeView() const { return m_tree; }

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
    QTreeView *m_tree;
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
