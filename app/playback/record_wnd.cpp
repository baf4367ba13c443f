#include "record_wnd.h"

#include "devkora_task.h"
#include "global.h"

#include <QHBoxLayout>
#include <QTreeView>

RecordWnd::RecordWnd(QWidget *parent) : QWidget(parent), m_tree(new QTreeView(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    Global::instance()->setRecordWnd(this);
}

RecordWnd::~RecordWnd()
{
    auto g = Global::instance();
    if (g->recordWorker()->receiver() == this)
        g->setRecordWnd(nullptr);
}

void RecordWnd::removeDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    ++m_removed;
    if (downloadingDevice == device)
        onBtnEndDownoadClicked(true);
    device->openglCell.clear();
    device->d3dCell.clear();
    device->boundToCell = false;
}

void RecordWnd::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type < DEVT_DEVICE_EVENT || type > DEVT_CLOUD_MESSAGE) {
        QWidget::customEvent(event);
        return;
    }
    m_lastEventType = type;
    m_lastEventResult = static_cast<QDevkoraEvent *>(event)->word1;
    emit devkoraEvent(type, m_lastEventResult);
}

void RecordWnd::stopAllReplay() { ++m_stopAllCount; }
void RecordWnd::releaseWokenDevices() { ++m_releaseWokenCount; }

void RecordWnd::closeWnd()
{
    if (downloadRunning)
        onBtnEndDownoadClicked(true);
    close();
}

void RecordWnd::onBtnEndDownoadClicked(bool)
{
    downloadRunning = false;
    downloadingDevice.reset();
}

void RecordWnd::updateOverlayPositions() { ++m_overlayUpdates; }
void RecordWnd::enableDigitalZoom() { m_digitalZoom = true; }
void RecordWnd::disableDigitalZoom() { m_digitalZoom = false; }

void RecordWnd::updateDownloadPanel(PlayerDevicePtr device)
{
    m_downloadEnabled = device && device->isOnline;
}

void RecordWnd::onDeviceOffline(PlayerDevicePtr device, int state)
{
    if (!device)
        return;
    ++m_offlineCount;
    PlaybackCell *cell = device->openglCell ? device->openglCell.data() : device->d3dCell.data();
    if (cell) {
        cell->statusShown = true;
        cell->statusText = tr("Device offline (%1)").arg(state);
    }
    m_downloadEnabled = false;
}

void RecordWnd::openDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    ++m_openCount;
    for (PlaybackCell *cell : {device->openglCell.data(), device->d3dCell.data()}) {
        if (cell) {
            cell->statusShown = false;
            cell->statusText.clear();
        }
    }
    m_downloadEnabled = true;
}
