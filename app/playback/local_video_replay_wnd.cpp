#include "local_video_replay_wnd.h"

LocalVideoReplayWnd::LocalVideoReplayWnd(QWidget *parent) : QWidget(parent) {}

void LocalVideoReplayWnd::stopAllReplay() { ++m_stopAllCount; }
void LocalVideoReplayWnd::closeWnd() { close(); }
void LocalVideoReplayWnd::updateOverlayPositions() { update(); }
void LocalVideoReplayWnd::enableDigitalZoom() { m_digitalZoom = true; }
void LocalVideoReplayWnd::disableDigitalZoom() { m_digitalZoom = false; }
