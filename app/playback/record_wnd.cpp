#include "record_wnd.h"

#include <QHBoxLayout>
#include <QTreeView>

RecordWnd::RecordWnd(QWidget *parent) : QWidget(parent), m_tree(new QTreeView(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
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
