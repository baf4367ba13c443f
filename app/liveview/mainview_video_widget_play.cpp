// Opening devices in the grid: the stream rule, finding a device's pane, locating it.

#include "mainview_video_widget.h"

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "live_pane.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "page_turn_manager.h"
#include "video_form.h"
#include "video_form_d3d.h"

#include <cstring>

namespace {

// Calls f with the pane of the active renderer, whichever class it is; false without one.
template <class F>
bool withPane(QWidget *w, F &&f)
{
    if (auto *gl = dynamic_cast<VideoForm *>(w)) {
        f(gl);
        return true;
    }
    if (auto *d3d = dynamic_cast<VideoForm_D3D *>(w)) {
        f(d3d);
        return true;
    }
    return false;
}

bool paneActive(QWidget *w)
{
    bool active = false;
    withPane(w, [&](auto *p) { active = p->isRealPlaying(); });
    return active;
}

DKV_DEV_INFO *paneRecord(QWidget *w)
{
    DKV_DEV_INFO *d = nullptr;
    withPane(w, [&](auto *p) { d = p->device(); });
    return d;
}

bool sameId(const DKV_DEV_INFO *a, const DKV_DEV_INFO *b)
{
    return std::strncmp(a->szDevKey, b->szDevKey, sizeof a->szDevKey) == 0;
}

} // namespace

int MainviewVideoWidget::streamForDevice(const DKV_DEV_INFO *device, int n, int s)
{
    if (device->feature & DEV_FEATURE_MAIN_STREAM_ONLY)
        return 0;
    if (device->eDevKind == DEV_KIND_CLOUD_IPC || device->eDevKind == DEV_KIND_CLOUD_NVR)
        return n == 1 ? 0 : 1;
    // the large pane of the split-6 and split-8 layouts plays the main stream
    if ((n == 6 && s % 6 == 0) || (n == 8 && s % 8 == 0))
        return 0;
    return n > 4 ? 1 : 0;
}

bool MainviewVideoWidget::findDevicePane(const DKV_DEV_INFO *device, int &slot) const
{
    if (!device)
        return false;
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *w = pane(i);
        const DKV_DEV_INFO *d = paneRecord(w);
        if (d && paneActive(w) && sameId(d, device) && d->iChannel == device->iChannel) {
            slot = i;
            return true;
        }
    }
    return false;
}

int MainviewVideoWidget::firstFreePane(QWidget *&free, int &slot) const
{
    for (int i : m_pages->currentPageItems()) {
        QWidget *w = pane(i);
        if (w && !paneActive(w)) {
            free = w;
            slot = i;
            return 0;
        }
    }
    return -1;
}

int MainviewVideoWidget::openDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    int slot = -1;
    if (findDevicePane(device, slot)) {
        m_selected = slot;
        update();
        return 0;
    }
    QWidget *target = nullptr;
    if (firstFreePane(target, slot) != 0) {
        slot = m_selected;
        target = pane(slot);
    }
    if (!target)
        return 0;
    const int stream = streamForDevice(device, m_panesPerPage, slot);
    withPane(target, [&](auto *p) {
        if (p->isRealPlaying())
            p->stopPlay(true);
        p->playDevice(device, stream);
    });
    emit streamRuleApplied(slot, stream);
    markPlayStatusChanged();
    return 0;
}

int MainviewVideoWidget::locateDevicePane(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool byChannel = isNvrDevice(device) || isMultiChannelIpcDevice(device);
    int found = -1;
    for (int i = 0; i < kPaneCount && found < 0; ++i) {
        QWidget *w = pane(i);
        const DKV_DEV_INFO *d = paneRecord(w);
        if (d && paneActive(w) && sameId(d, device) && (!byChannel || d->iChannel == device->iChannel))
            found = i;
    }
    bool live = false;
    if (found >= 0) {
        setPaneChecked(m_selected, false);
        m_selected = found;
        setPaneChecked(found, true);
        live = paneRealPlaying(found);
        const int page = m_pages->pageOfItem(found);
        showPage(m_split, m_pages->pageItems(page), true);
        m_pages->setCurrentPage(page);
        markPageMemoryChanged();
        update();
    } else {
        for (int i : m_pages->currentPageItems())
            if (pane(i)) {
                setPaneChecked(i, false);
                update();
            }
    }
    if (m_page) {
        m_page->deviceList()->updatePtzPanel(device, live);
        m_page->deviceList()->requestPtzLists(device);
    }
    return 0;
}

int MainviewVideoWidget::findDeviceWindow(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *w = pane(i);
        const DKV_DEV_INFO *d = paneRecord(w);
        if (d && paneActive(w) && d->eDevKind == device->eDevKind && sameId(d, device)
            && d->iChannel == device->iChannel) {
            withPane(w, [](auto *p) { p->stopPlay(true); });
            w->repaint();
            return 0;
        }
    }
    return -2;
}

void MainviewVideoWidget::stopPlayByDevId(const QString &groupName, bool release)
{
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *w = pane(i);
        if (!w)
            continue;
        withPane(w, [&](auto *p) {
            if (!groupName.isEmpty() && !p->device())
                return;
            QString group;
            if (p->device())
                p->getGroupName(group);
            if ((groupName.isEmpty() || group == groupName) && p->isRealPlaying())
                p->stopPlay(release);
            p->hideMessage();
            p->update();
        });
    }
}

void MainviewVideoWidget::stopDeviceVideo(const char *deviceId)
{
    if (!deviceId)
        return;
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *w = pane(i);
        const DKV_DEV_INFO *d = paneRecord(w);
        if (d && paneActive(w) && std::strncmp(d->szDevId, deviceId, sizeof d->szDevId) == 0) {
            withPane(w, [](auto *p) { p->retryNow(); });
            return;
        }
    }
}

void MainviewVideoWidget::repaintDevicePane(const char *deviceId)
{
    if (!deviceId)
        return;
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *w = pane(i);
        const DKV_DEV_INFO *d = paneRecord(w);
        if (d && paneActive(w) && std::strncmp(d->szDevId, deviceId, sizeof d->szDevId) == 0) {
            w->update();
            return;
        }
    }
}

int MainviewVideoWidget::activePaneCount() const
{
    int n = 0;
    for (int i = 0; i < kPaneCount; ++i)
        n += paneActive(pane(i));
    return n;
}

int MainviewVideoWidget::livePaneCount() const
{
    int n = 0;
    for (int i = 0; i < kPaneCount; ++i)
        n += pane(i) && paneRealPlaying(i);
    return n;
}

int MainviewVideoWidget::recordingPaneCount() const
{
    int n = 0;
    for (int i = 0; i < kPaneCount; ++i)
        if (const DKV_DEV_INFO *d = paneRecord(pane(i)))
            n += d->streamSlots[0].bManualRecording || d->streamSlots[1].bManualRecording;
    return n;
}
