#pragma once

#include "player_device.h"

#include <QPointer>
#include <QWidget>

#include "record_wnd.h"
struct DKV_DEV_INFO;

// The main window's page for recordings on the devices: a thin container of RecordWnd.
class CDeviceVideoPlayback : public QWidget
{
    Q_OBJECT
public:
    explicit CDeviceVideoPlayback(QWidget *parent = nullptr);

    void stopAllReplay();
    void closeReplayWnd();
    bool isDownloading() const;
    void endDownload();
    // After the cloud device list changed: the cloud sort of the window's tree (cloud true).
    void sortDeviceTree(bool cloud);
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();
    void updateDownloadPanel(PlayerDevicePtr device);
    int refreshDevice(DKV_DEV_INFO *device);
    void onDataPlanChanged(DKV_DEV_INFO *device);
    void updateDeviceFeatures(DKV_DEV_INFO *device);

    RecordWnd *window() const { return m_wnd; }

private:
    QPointer<RecordWnd> m_wnd;
};
