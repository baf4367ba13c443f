#include "mainview_device_list.h"

#include "app_globals.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "video_management.h"

#include <QHeaderView>
#include <QMap>
#include <QTreeWidget>
#include <QMutexLocker>
#include <QVBoxLayout>

#include <cstring>

MainviewDeviceList::MainviewDeviceList(QWidget *parent) : QWidget(parent), m_tree(new QTreeWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->header()->hide();
    setMinimumWidth(220);
    createMenuActions();
}

void MainviewDeviceList::setDevices(const QVector<DKV_DEV_INFO *> &devices)
{
    m_tree->clear();
    m_devices.clear();
    m_rows.clear();
    // groups in first-seen order, devices in the given order within their group
    QMap<QString, QTreeWidgetItem *> groups;
    QVector<QString> order;
    QMap<QString, QVector<DKV_DEV_INFO *>> members;
    for (DKV_DEV_INFO *d : devices) {
        if (!d)
            continue;
        const QString g = QString::fromUtf8(d->szGroupName);
        if (!members.contains(g))
            order.append(g);
        members[g].append(d);
    }
    for (const QString &g : order) {
        auto *groupItem = new QTreeWidgetItem(m_tree, QStringList(g));
        for (DKV_DEV_INFO *d : members[g]) {
            // a channel record goes under its device's row when that one is listed
            QTreeWidgetItem *parent = groupItem;
            if (d->iChannel > 0)
                for (DKV_DEV_INFO *p : members[g])
                    if (p != d && p->iChannel == 0 && std::strcmp(p->szDevId, d->szDevId) == 0 && m_rows.contains(p)) {
                        parent = m_rows.value(p);
                        break;
                    }
            auto *row = new QTreeWidgetItem(parent, QStringList(QString::fromUtf8(d->szDevName)));
            m_rows.insert(d, row);
            m_devices.append(d);
            refreshRow(row, d);
        }
        groupItem->setExpanded(true);
    }
}

int MainviewDeviceList::updateDeviceStatus(DKV_DEV_INFO *device)
{
    QTreeWidgetItem *row = m_rows.value(device, nullptr);
    if (!row)
        return -1;
    refreshRow(row, device);
    for (int i = 0; i < row->childCount(); ++i) {
        QTreeWidgetItem *child = row->child(i);
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            if (it.value() == child)
                refreshRow(child, const_cast<DKV_DEV_INFO *>(it.key()));
    }
    return 0;
}

void MainviewDeviceList::refreshRow(QTreeWidgetItem *row, DKV_DEV_INFO *device)
{
    bool playing = false, recording = false;
    for (TStreamSlot &slot : device->streamSlots) {
        // the slots' windows and flags are written by other threads under the slot's lock
        QMutexLocker lock(&slot.wndMutex);
        for (QWidget *w : qAsConst(slot.lstStreamWnd))
            playing = playing || w != VideoManagement::recorderEntry(device);
        recording = recording || slot.bManualRecording || slot.bScheduleRecording;
    }
    const bool online = device->iOnlineState == 1 || (isLowPowerDevice(device) && device->onlineStatus4g == 1);
    RowState state = RowOffline;
    if (online)
        state = playing && recording ? RowPlayingRecording : recording ? RowRecording : playing ? RowPlaying : RowOnline;
    static const char *const kIcons[] = {"icnOffline.png", "icnOnline.png", "icnPlay.png", "icnRecord.png",
                                         "icnPlayRecord.png"};
    row->setData(0, RowStateRole, int(state));
    row->setIcon(0, QIcon(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QLatin1String(kIcons[state])));
    row->setForeground(0, online ? palette().brush(QPalette::Text) : QBrush(Qt::gray));
}

QVector<DKV_DEV_INFO *> MainviewDeviceList::getDevicesInTreeOrder() const { return m_devices; }

void MainviewDeviceList::requestPtzLists(DKV_DEV_INFO *) {}

void MainviewDeviceList::selectDeviceItem(DKV_DEV_INFO *device)
{
    if (QTreeWidgetItem *row = rowOf(device))
        m_tree->setCurrentItem(row);
}

void MainviewDeviceList::setTreeEnabled(bool enabled) { m_tree->setEnabled(enabled); }
