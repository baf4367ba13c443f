#pragma once

#include "player_device.h"

#include <QWidget>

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

    bool isDigitalZoomEnabled() const { return m_digitalZoom; }
    int stopAllCount() const { return m_stopAllCount; }
    int removedCount() const { return m_removed; }
    int lastEventType() const { return m_lastEventType; }
    qint64 lastEventResult() const { return m_lastEventResult; }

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
    bool m_digitalZoom = false;
    int m_stopAllCount = 0;
    int m_removed = 0;
    int m_lastEventType = 0;
    qint64 m_lastEventResult = 0;
};
