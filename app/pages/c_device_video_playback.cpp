#include "c_device_video_playback.h"

#include "video_widget.h"
#include "video_widget_d3d.h"

#include "app_globals.h"
#include "device_kind.h"
#include "player_kind.h"
#include "device_tree.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "playback_device_sync.h"
#include "record_wnd.h"

#include <QHBoxLayout>

CDeviceVideoPlayback::CDeviceVideoPlayback(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Global::instance()->reloadSystemConfig();
    m_wnd = new RecordWnd(this);
    layout->addWidget(m_wnd);
}

void CDeviceVideoPlayback::stopAllReplay()
{
    if (!m_wnd)
        return;
    m_wnd->stopAllReplay();
    m_wnd->releaseWokenDevices();
}

void CDeviceVideoPlayback::closeReplayWnd()
{
    if (!m_wnd)
        return;
    m_wnd->stopAllReplay();
    m_wnd->releaseWokenDevices();
    m_wnd->closeWnd();
    m_wnd = nullptr;
}

bool CDeviceVideoPlayback::isDownloading() const
{
    return m_wnd && m_wnd->m_downloadTask;
}

void CDeviceVideoPlayback::endDownload()
{
    if (!m_wnd || !m_wnd->m_downloadTask)
        return;
    m_wnd->m_downloadProgressText.clear();
    m_wnd->onBtnEndDownoadClicked(true);
}

void CDeviceVideoPlayback::sortDeviceTree(bool cloud)
{
    if (m_wnd)
        m_wnd->deviceTree()->sortGroups(cloud);
}

void CDeviceVideoPlayback::updateOverlayPositions()
{
    if (m_wnd)
        m_wnd->updateOverlayPositions();
}

void CDeviceVideoPlayback::enableDigitalZoom()
{
    if (m_wnd)
        m_wnd->enableDigitalZoom();
}

void CDeviceVideoPlayback::disableDigitalZoom()
{
    if (m_wnd)
        m_wnd->disableDigitalZoom();
}

void CDeviceVideoPlayback::updateDownloadPanel(PlayerDevicePtr device)
{
    if (m_wnd)
        m_wnd->updateDownloadPanel(PlayerDevicePtr(device));
}

int CDeviceVideoPlayback::refreshDevice(DKV_DEV_INFO *device)
{
    if (!device || !m_wnd)
        return -1;
    PlayerDevicePtr player = playerForRecord(
        Global::instance()->findRecordWndDevice(QString::fromUtf8(device->szDevId)), device);
    if (!player)
        return -1;
    player->recording = isRecordStreamRecording(device);
    player->liveViewing = isRecordStreamLive(device);
    player->dormant = device->iSleepState == 1;
    player->boundVersion = device->isBindVersion;
    if (isCloudPlayer(player))
        player->m_password_ok = device->iOnlineState != 2 && device->isCorrectPassword;
    Global::instance()->emitRecordWndDevStatusChange(player);
    return 0;
}

void CDeviceVideoPlayback::onDataPlanChanged(DKV_DEV_INFO *device)
{
    if (!device || !m_wnd)
        return;
    PlayerDevicePtr player = Global::instance()->findRecordWndDevice(QString::fromUtf8(device->szDevKey));
    if (!player)
        return;
    const bool blocked = isDataPlanBlocked(device->remind, device->comboType);
    player->remind = device->remind;
    player->isTstCard = device->isTstCard;
    player->comboType = device->comboType;
    player->isLifeFree = device->isLifeFree;
    QWidget *cell = nullptr;
    bool playing = false;
    if (renderMode == 1 && player->m_d3d_cell) {
        cell = player->m_d3d_cell.data();
        playing = player->m_d3d_cell->isPlaying();
    } else if (renderMode != 1 && player->m_gl_cell) {
        cell = player->m_gl_cell.data();
        playing = player->m_gl_cell->isPlaying();
    }
    if (!cell)
        return;
    if (blocked && player->boundToCell && playing)
        m_wnd->onDeviceOffline(player, blocked);
    else if (!blocked && player->boundToCell && !playing)
        m_wnd->openDevice(player);
    cell->update();
}

void CDeviceVideoPlayback::updateDeviceFeatures(DKV_DEV_INFO *device)
{
    if (!device || !m_wnd)
        return;
    PlayerDevicePtr player = Global::instance()->findRecordWndDevice(QString::fromUtf8(device->szDevKey));
    if (!player)
        return;
    player->m_kind = int32_t(device->eDevKind);
    player->m_feature = device->feature;
    player->lastHeartTime = device->lastHeartTime;
    if (!player->isMultiChannelIpc())
        return;
    for (int ch = 0; ch < 2; ++ch) {
        if (PlayerDevicePtr c = player->getChannelDevice(ch)) {
            c->m_kind = player->m_kind;
            c->m_feature = device->feature;
            c->lastHeartTime = device->lastHeartTime;
        }
    }
}
