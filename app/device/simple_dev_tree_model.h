#pragma once
// The one item model behind every device tree: the live-view list builds its items,
// the playback tree shows them through a proxy. The model keeps four index tables
// (group name or device/channel id -> item) and owns the node records of indexed
// items and of its two roots. GUI thread only.

#include "dev_tree_node_data.h"
#include "t_singleton.h"

#include <QHash>
#include <QObject>
#include <QString>

class QStandardItem;
class QStandardItemModel;

class SimpleDevTreeModel : public QObject, public TSingleton<SimpleDevTreeModel> {
    Q_OBJECT
    friend class TSingleton<SimpleDevTreeModel>;

public:
    QStandardItemModel *itemModel() const { return m_itemModel; }

    // cloud: the cloud device index, then the cloud group index; otherwise the LAN
    // ones. Exact match; null when absent.
    QStandardItem *findItem(const QString &id, bool cloud) const;
    // Deletes the item's node record (role 257) and sets the role to 0; children are
    // not visited. A null item or an empty role does nothing.
    static void freeItemData(QStandardItem *item);

    // A new, zeroed node record with the given kind, order, text and device.
    static DevTreeNodeData *newNodeData(int kind, int order, const QString &text,
                                        DKV_DEV_INFO *device);
    static DevTreeNodeData *nodeData(const QStandardItem *item);

    QHash<QString, QStandardItem *> m_lanGroupIndex;
    QHash<QString, QStandardItem *> m_lanDeviceIndex;
    QHash<QString, QStandardItem *> m_cloudGroupIndex;
    QHash<QString, QStandardItem *> m_cloudDeviceIndex;
    QStandardItem *m_localRoot = nullptr;
    QStandardItem *m_cloudRoot = nullptr;

    // Destroys the node records of every indexed item once (what the destructor does);
    // public so that a model that is not the process-wide one can be released.
    void freeIndexedItems();

    // Only the process-wide instance is used by the program; tests build their own.
    SimpleDevTreeModel();
    ~SimpleDevTreeModel() override;

signals:
    // A group (or root) item was added or changed.
    void signalAddGroup(const QStandardItem *pGroupItem);
    // true right before many items go at once, false right after.
    void signalDisableProxyModel(bool bDisable);

private:
    QStandardItemModel *m_itemModel = nullptr;
};
