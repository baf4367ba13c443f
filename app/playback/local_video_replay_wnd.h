#pragma once

#include <QWidget>

// The window that plays the recordings this PC made.
class LocalVideoReplayWnd : public QWidget
{
    Q_OBJECT
public:
    explicit LocalVideoReplayWnd(QWidget *parent = nullptr);

    void stopAllReplay();
    void closeWnd();
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();

    bool isDigitalZoomEnabled() const { return m_digitalZoom; }
    int stopAllCount() const { return m_stopAllCount; }

private:
    bool m_digitalZoom = false;
    int m_stopAllCount = 0;
};
