#include "mainview_device_list.h"

#include "dkv_dev_info.h"

#include <QHeaderView>
#include <QMap>
#include <QTreeWidget>
#include <QVBoxLayout>

MainviewDeviceList::MainviewDeviceList(QWidget *parent) : QWidget(parent), m_tree(new QTreeWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->header()->hide();
    setMinimumWidth(220);
}

void MainviewDeviceList::setDevices(const QVector<DKV_DEV_INFO *> &devices)
{
    m_tree->clear();
    m_devices.clear();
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
            new QTreeWidgetItem(groupItem, QStringList(QString::fromUtf8(d->szDevName)));
            m_devices.append(d);
        }
        groupItem->setExpanded(true);
    }
}

QVector<DKV_DEV_INFO *> MainviewDeviceList::getDevicesInTreeOrder() const { return m_devices; }

int MainviewDeviceList::updateDeviceStatus(DKV_DEV_INFO *device)
{
    if (!device || !m_devices.contains(device))
        return -1;
    m_tree->viewport()->update();
    return 0;
}
