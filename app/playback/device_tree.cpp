#include "device_tree.h"

#include "dev_tree_node_data.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "player_device.h"
#include "simple_dev_tree_model.h"

#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>

namespace {
const DKV_DEV_INFO *deviceOf(const QStandardItem *item)
{
    const DevTreeNodeData *n = item ? SimpleDevTreeModel::nodeData(item) : nullptr;
    return n ? n->device : nullptr;
}
} // namespace

bool MySortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    auto *model = qobject_cast<QStandardItemModel *>(sourceModel());
    if (!model)
        return false;
    const QModelIndex index = model->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    if (index.data(Qt::UserRole).toString() == QLatin1String("LoginButton"))
        return false;
    if (!sourceParent.isValid() && m_showCloud == 0) {
        const DevTreeNodeData *n = SimpleDevTreeModel::nodeData(model->itemFromIndex(index));
        if (n && n->kind == DEV_TREE_NODE_CLOUD_ROOT)
            return false;
    }
    if (model->hasChildren(index))
        return true;
    return index.data(Qt::DisplayRole).toString().contains(filterRegExp().pattern(), Qt::CaseSensitive);
}

bool deviceItemLessThan(const QStandardItem *a, const QStandardItem *b)
{
    const DKV_DEV_INFO *da = deviceOf(a), *db = deviceOf(b);
    if (da && db) {
        if (da->isTop != db->isTop)
            return db->isTop != 0;
        if (da->seq != db->seq)
            return db->seq < da->seq;
    }
    return a->text() < b->text();
}

DeviceTree::DeviceTree(QWidget *parent, int showCloud, SimpleDevTreeModel *model)
    : QTreeView(parent), m_model(model ? model : &SimpleDevTreeModel::_instance()), m_showCloud(showCloud)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_emptyModel = new QStandardItemModel(this);
    m_proxy = new MySortFilterProxyModel(this);
    m_proxy->m_showCloud = m_showCloud;
    m_proxy->setFilterRole(Qt::DisplayRole);
    m_proxy->setSourceModel(m_model->itemModel());
    setModel(m_proxy);
    connect(m_model, &SimpleDevTreeModel::signalAddGroup, this, &DeviceTree::slotAddGroup);
    connect(m_model, &SimpleDevTreeModel::signalDisableProxyModel, this, &DeviceTree::slotDisableProxyModel);
    if (m_model->m_localRoot)
        slotAddGroup(m_model->m_localRoot);
    if (m_model->m_cloudRoot)
        slotAddGroup(m_model->m_cloudRoot);
}

QVariant DeviceTree::nodeDataAt(const QModelIndex &proxyIndex) const
{
    const QStandardItem *item = sourceItem(proxyIndex);
    return item ? item->data(DEV_TREE_NODE_ROLE) : QVariant();
}

QStandardItem *DeviceTree::sourceItem(const QModelIndex &proxyIndex) const
{
    QStandardItemModel *model = m_model->itemModel();
    if (!model || m_proxy->sourceModel() != model)
        return nullptr;
    return model->itemFromIndex(m_proxy->mapToSource(proxyIndex));
}

void DeviceTree::setFilterText(const QString &text) { m_proxy->setFilterFixedString(text); }

void DeviceTree::selectDevice(const DKV_DEV_INFO *record)
{
    if (!record) {
        clearSelection();
        return;
    }
    const QString key = QString::fromUtf8(record->szDevKey);
    const bool cloud = isCloudDevice(record);
    if (cloud && m_showCloud == 0)
        return;
    QString lookup = key;
    if (!cloud && record->iChannelCount >= 2 && record->iChannel >= 1)
        lookup = QStringLiteral("%1-CH-%2").arg(key).arg(record->iChannel);
    QStandardItem *item = m_model->findItem(lookup, cloud);
    if (!item)
        return;
    const QModelIndex index = m_proxy->mapFromSource(item->index());
    if (index.isValid())
        setCurrentIndex(index);
}

void DeviceTree::expandItem(const QStandardItem *item)
{
    if (!item || !m_model->itemModel())
        return;
    const QModelIndex index = m_proxy->mapFromSource(item->index());
    if (index.isValid())
        expand(index);
}

void DeviceTree::slotAddGroup(const QStandardItem *pGroupItem)
{
    // the row is added to the model now; the proxy knows it once the model's signals ran
    QPointer<QStandardItemModel> model(m_model->itemModel());
    const QPersistentModelIndex index = pGroupItem ? QPersistentModelIndex(pGroupItem->index()) : QPersistentModelIndex();
    QTimer::singleShot(0, this, [this, model, index] {
        if (!model || !index.isValid())
            return;
        const QModelIndex p = m_proxy->mapFromSource(index);
        if (p.isValid())
            expand(p);
    });
}

void DeviceTree::slotDisableProxyModel(bool bDisable)
{
    if (bDisable) {
        m_proxy->setSourceModel(m_emptyModel);
        return;
    }
    m_proxy->setSourceModel(m_model->itemModel());
    slotAddGroup(m_model->m_cloudRoot);
    slotAddGroup(m_model->m_localRoot);
    for (QStandardItem *g : m_model->m_lanGroupIndex)
        slotAddGroup(g);
    for (QStandardItem *g : m_model->m_cloudGroupIndex)
        slotAddGroup(g);
}

void DeviceTree::sortCurrent(Qt::SortOrder order)
{
    QStandardItem *item = sourceItem(currentIndex());
    if (!item)
        return;
    item->sortChildren(0, order);
    // channels stay ascending under every device
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem *child = item->child(r))
            child->sortChildren(0, Qt::AscendingOrder);
}

void DeviceTree::onGroupAscOrder() { sortCurrent(Qt::AscendingOrder); }
void DeviceTree::onGroupDesOrder() { sortCurrent(Qt::DescendingOrder); }

void DeviceTree::onMenuCloudOrder() { sortGroupChildren(sourceItem(currentIndex())); }

void DeviceTree::sortGroupChildren(QStandardItem *group)
{
    if (!group)
        return;
    QList<QList<QStandardItem *>> rows;
    while (group->rowCount() > 0)
        rows.append(group->takeRow(0));
    // An insertion sort: the comparator is no strict weak order when some rows lack a
    // device record, and std::sort may then run out of the range; this stays defined.
    for (int i = 1; i < rows.size(); ++i) {
        QList<QStandardItem *> row = rows[i];
        int j = i;
        while (j > 0 && deviceItemLessThan(row.first(), rows[j - 1].first())) {
            rows[j] = rows[j - 1];
            --j;
        }
        rows[j] = row;
    }
    for (const QList<QStandardItem *> &row : rows)
        group->insertRow(0, row);
    for (const QList<QStandardItem *> &row : rows)
        if (isMultiChannelIpcDevice(deviceOf(row.first())))
            expandItem(row.first());
}

void DeviceTree::sortGroups(bool cloud)
{
    if (cloud && m_showCloud == 0)
        return;
    const QHash<QString, QStandardItem *> &groups = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    for (QStandardItem *g : groups)
        sortGroupChildren(g);
}

void DeviceTree::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        QStandardItem *item = sourceItem(indexAt(event->pos()));
        const DevTreeNodeData *n = item ? SimpleDevTreeModel::nodeData(item) : nullptr;
        if (!n)
            return;   // empty space keeps the selection
        if ((n->kind == DEV_TREE_NODE_CLOUD_DEVICE || n->kind == DEV_TREE_NODE_LAN_DEVICE) && n->device) {
            // the registry keys players by device id; a LAN channel's by id and channel
            QString key = QString::fromUtf8(n->device->szDevId);
            if (!isCloudDevice(n->device) && n->device->iChannelCount >= 2 && n->device->iChannel >= 1)
                key = makeChannelKey(key, int(n->device->iChannel) - 1);
            const PlayerDevicePtr player = m_showCloud ? Global::instance()->findRecordWndDevice(key)
                                                       : Global::instance()->findLocalReplayDevice(key);
            if (player)
                ++player->m_trace_clicks;
        }
    }
    QTreeView::mousePressEvent(event);
}
