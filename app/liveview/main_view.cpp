#include "main_view.h"

#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "skin_utils.h"
#include "vantora_client_function.h"

#include <QHBoxLayout>
#include <QMutexLocker>

MainView::MainView(QWidget *parent)
    : QWidget(parent), m_deviceList(new MainviewDeviceList(this)), m_videoWidget(new MainviewVideoWidget(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_deviceList);
    layout->addWidget(m_videoWidget, 1);
}

void MainView::refreshLeftPanel()
{
    ++m_leftPanelRefreshes;
    m_deviceList->setFixedWidth(mainWindowScreenWidth() >= 2560 ? 460 : 230);
    m_deviceList->show();
    m_videoWidget->setFullScreen(true);
}

void MainView::stopAllPlay(int reason)
{
    ++m_stopAllPlayCount;
    m_lastStopReason = reason;
    m_videoWidget->stopPatrol();
}

void MainView::stopAllPreview()
{
    ++m_stopAllPreviewCount;
    m_lastStopReason = 1;
    m_videoWidget->stopPatrol();
}

void MainView::updateOverlayPositions()
{
    ++m_overlayUpdates;
}

void MainView::updateDeviceWindows(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    for (TStreamSlot &slot : device->streamSlots) {
        QMutexLocker lock(&slot.wndMutex);
        for (QWidget *w : slot.lstStreamWnd)
            if (w)
                w->update();
    }
}

void MainView::copyNvrStateToChannels(DKV_DEV_INFO *device)
{
    if (!device || !isMultiChannelIpcDevice(device) || !g_clientFunction)
        return;
    DevInfoManager *registry = g_clientFunction->getDevInfoManager();
    if (!registry)
        return;
    for (int n = 1; n <= device->iChannelCount; ++n) {
        DKV_DEV_INFO *lens = nullptr;
        const QString key = QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(device->szDevKey)).arg(n);
        if (registry->getDevInfo(key, &lens) != 0 || !lens)
            continue;
        lens->NetWorkMode = device->NetWorkMode;
        lens->FunctionLimt = device->FunctionLimt;
        lens->feature = device->feature;
        lens->lastHeartTime = device->lastHeartTime;
    }
}

int MainView::refreshDeviceItem(DKV_DEV_INFO *device)
{
    return m_deviceList->updateDeviceStatus(device);
}
