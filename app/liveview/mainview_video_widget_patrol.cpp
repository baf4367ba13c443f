// Patrol in the grid: each step fills the current page with the next online devices of
// the tour list; the patrol timer asks the main window for the next step.

#include "mainview_video_widget.h"

#include "data_acquision_ctrl.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "page_turn_manager.h"
#include "patrol_scheme_manager.h"
#include "video_form.h"
#include "video_form_d3d.h"

bool MainviewVideoWidget::isPatrollable(const DKV_DEV_INFO *d)
{
    if (!d)
        return false;
    if (isIpcDevice(d) && !(d->feature & 1))
        return true;
    return (isNvrDevice(d) || isMultiChannelIpcDevice(d)) && d->iChannel != 0;
}

namespace {

bool patrolOnline(const DKV_DEV_INFO *d) { return d->iOnlineState == 1 || d->onlineStatus4g == 1; }

} // namespace

void MainviewVideoWidget::startPatrol(const QVector<DKV_DEV_INFO *> &devices, int split)
{
    m_patrolRunning = true;
    for (int i = 0; i < kPaneCount; ++i) {
        if (m_gl[i])
            m_gl[i]->setRemindAllowed(true);
        if (m_d3d[i])
            m_d3d[i]->setRemindAllowed(true);
    }
    if (split > 0)
        m_split = split;
    const int size = m_split == 3 ? 2 : m_split;
    m_pages->setPageSize(size);
    const int page = m_pages->pageOfItem(m_selected);
    showPage(m_split, m_pages->pageItems(page), true);
    m_pages->setCurrentPage(page);
    m_patrolPosition = nullptr;
    playNextPatrolGroup(devices);
    if (m_patrolTimer)
        killTimer(m_patrolTimer);
    m_patrolIntervalMs = PatrolSchemeManager::instance()->getEnableSchemeIntervalTime() * 1000;
    if (m_patrolIntervalMs <= 0)
        m_patrolIntervalMs = 20000;
    m_patrolTimer = startTimer(m_patrolIntervalMs, Qt::CoarseTimer);
    saveLiveViewFlags();
}

void MainviewVideoWidget::playNextPatrolGroup(const QVector<DKV_DEV_INFO *> &devices)
{
    // a step posted just before the patrol stopped must not replace the last group
    if (devices.isEmpty() || !m_patrolRunning)
        return;
    const int n = devices.size();
    int start = 0;
    if (m_patrolPosition) {
        const int k = devices.indexOf(m_patrolPosition);
        // a position that left the list starts the walk at the first device
        start = k < 0 ? 0 : (k + 1) % n;
    }
    const int perPage = std::max(1, m_panesPerPage);
    for (int pass = 0; pass < 2; ++pass) {
        QVector<DKV_DEV_INFO *> group;
        for (int i = start; i < n && group.size() < perPage; ++i) {
            DKV_DEV_INFO *d = devices.at(i);
            if (!d)
                continue;
            if (isCloudDevice(d) && !hasSharePermission(d, QStringLiteral("001"))) {
                m_patrolPosition = d;
                continue;
            }
            if (!isPatrollable(d))
                continue;
            m_patrolPosition = d;
            if (patrolOnline(d))
                group << d;
        }
        if (!group.isEmpty()) {
            if (group != m_patrolDevices) {
                stopPlayByDevId(QString(), true);
                m_patrolDevices = group;
                for (DKV_DEV_INFO *d : group)
                    openDevice(d);
                DataAcquisionCtrl::instance()->setPatrolState(m_patrolRunning);
            }
            return;
        }
        if (start == 0)
            return;
        start = 0;
    }
}

void MainviewVideoWidget::stopPatrol()
{
    if (!m_patrolRunning)
        return;
    m_patrolRunning = false;
    DataAcquisionCtrl::instance()->setPatrolState(false);
    for (int i = 0; i < kPaneCount; ++i) {
        if (m_gl[i])
            m_gl[i]->setRemindAllowed(false);
        if (m_d3d[i])
            m_d3d[i]->setRemindAllowed(false);
    }
    if (m_patrolTimer)
        killTimer(m_patrolTimer);
    m_patrolTimer = 0;
    m_patrolDevices.clear();
    saveLiveViewFlags();
}
