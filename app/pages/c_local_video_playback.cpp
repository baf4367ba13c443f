#include "c_local_video_playback.h"

#include "dkv_dev_info.h"
#include "global.h"
#include "playback_device_sync.h"
#include "local_video_replay_wnd.h"

#include <QHBoxLayout>

CLocalVideoPlayback::CLocalVideoPlayback(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Global::instance()->reloadSystemConfig();
    m_wnd = new LocalVideoReplayWnd(this);
    layout->addWidget(m_wnd);
}

void CLocalVideoPlayback::stopAllReplay()
{
    if (m_wnd)
        m_wnd->stopAllReplay();
}

void CLocalVideoPlayback::closeReplayWnd()
{
    if (!m_wnd)
        return;
    m_wnd->stopAllReplay();
    m_wnd->closeWnd();
    m_wnd = nullptr;
}

void CLocalVideoPlayback::updateOverlayPositions()
{
    if (m_wnd)
        m_wnd->updateOverlayPositions();
}

void CLocalVideoPlayback::enableDigitalZoom()
{
    if (m_wnd)
        m_wnd->enableDigitalZoom();
}

void CLocalVideoPlayback::disableDigitalZoom()
{
    if (m_wnd)
        m_wnd->disableDigitalZoom();
}

int CLocalVideoPlayback::refreshDevice(DKV_DEV_INFO *device)
{
    if (!device || !m_wnd)
        return -1;
    PlayerDevicePtr player = playerForRecord(
        Global::instance()->findLocalReplayDevice(QString::fromUtf8(device->szDevId)), device);
    if (!player)
        return -1;
    player->recording = isRecordStreamRecording(device);
    player->liveViewing = isRecordStreamLive(device);
    Global::instance()->emitLocalReplayDevStatusChange(player);
    return 0;
}
