#include "simple_dev_tree_model.h"

#include "dkv_dev_info.h"

#include <QStandardItem>
#include <QStandardItemModel>

#include <cstring>

SimpleDevTreeModel::SimpleDevTreeModel() : m_itemModel(new QStandardItemModel(this)) {}

SimpleDevTreeModel::~SimpleDevTreeModel()
{
    freeIndexedItems();
    // the two roots are not indexed; their items go with the model below
    for (QStandardItem *root : {m_localRoot, m_cloudRoot})
        if (root && root->model() == m_itemModel)
            freeItemData(root);
}

void SimpleDevTreeModel::freeIndexedItems()
{
    for (auto *index : {&m_lanGroupIndex, &m_lanDeviceIndex, &m_cloudGroupIndex, &m_cloudDeviceIndex}) {
        // an item indexed twice has its record freed at the first visit; the role is 0 after
        for (QStandardItem *item : qAsConst(*index))
            freeItemData(item);
        index->clear();
    }
}

QStandardItem *SimpleDevTreeModel::findItem(const QString &id, bool cloud) const
{
    const auto &devices = cloud ? m_cloudDeviceIndex : m_lanDeviceIndex;
    const auto &groups = cloud ? m_cloudGroupIndex : m_lanGroupIndex;
    if (QStandardItem *item = devices.value(id, nullptr))
        return item;
    return groups.value(id, nullptr);
}

DevTreeNodeData *SimpleDevTreeModel::nodeData(const QStandardItem *item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<DevTreeNodeData *>(item->data(DEV_TREE_NODE_ROLE).toLongLong());
}

void SimpleDevTreeModel::freeItemData(QStandardItem *item)
{
    DevTreeNodeData *data = nodeData(item);
    if (!data)
        return;
    delete data;
    item->setData(qint64(0), DEV_TREE_NODE_ROLE);
}

DevTreeNodeData *SimpleDevTreeModel::newNodeData(int kind, int order, const QString &text,
                                                 DKV_DEV_INFO *device)
{
    auto *data = new DevTreeNodeData;
    std::memset(data, 0, sizeof *data);
    data->kind = kind;
    data->order = order;
    copyText(data->text, text.toUtf8());
    data->device = device;
    return data;
}
