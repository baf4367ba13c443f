#pragma once

#include <QPointer>
#include <QWidget>

#include "local_video_replay_wnd.h"
struct DKV_DEV_INFO;

// The main window's page for the PC's own recordings: a thin container of
// LocalVideoReplayWnd.
class CLocalVideoPlayback : public QWidget
{
    Q_OBJECT
public:
    explicit CLocalVideoPlayback(QWidget *parent = nullptr);

    void stopAllReplay();
    void closeReplayWnd();
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();
    int refreshDevice(DKV_DEV_INFO *device);

    LocalVideoReplayWnd *window() const { return m_wnd; }

private:
    QPointer<LocalVideoReplayWnd> m_wnd;
};
