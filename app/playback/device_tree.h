#pragma once
// The device tree of the playback windows: the one shared device model, seen through a
// filter of its own (prompt rows hidden, the cloud root optional, a text filter). Groups
// stay expanded; groups sort on request; a right-click on a device row turns on the data
// trace of that device's player.

#include <QSortFilterProxyModel>
#include <QTreeView>

struct DKV_DEV_INFO;
class QStandardItem;
class QStandardItemModel;
class SimpleDevTreeModel;

class MySortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit MySortFilterProxyModel(QObject *parent = nullptr) : QSortFilterProxyModel(parent) {}
    int m_showCloud = 1;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// The cloud sort's order: pinned before not pinned, then the larger order number first,
// else (and whenever a row has no device record) by display text.
bool deviceItemLessThan(const QStandardItem *a, const QStandardItem *b);

class DeviceTree : public QTreeView
{
    Q_OBJECT
public:
    // model: the shared model when null.
    DeviceTree(QWidget *parent, int showCloud, SimpleDevTreeModel *model = nullptr);

    QVariant nodeDataAt(const QModelIndex &proxyIndex) const;
    QStandardItem *sourceItem(const QModelIndex &proxyIndex) const;
    void setFilterText(const QString &text);
    void selectDevice(const DKV_DEV_INFO *record);
    void sortGroups(bool cloud);
    void sortGroupChildren(QStandardItem *group);
    MySortFilterProxyModel *proxy() const { return m_proxy; }
    int showCloud() const { return m_showCloud; }

public slots:
    void onGroupAscOrder();
    void onGroupDesOrder();
    void onMenuCloudOrder();
    void slotAddGroup(const QStandardItem *pGroupItem);
    void slotDisableProxyModel(bool bDisable);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void sortCurrent(Qt::SortOrder order);
    void expandItem(const QStandardItem *item);

    MySortFilterProxyModel *m_proxy = nullptr;
    SimpleDevTreeModel *m_model = nullptr;
    int m_showCloud = 1;
    QStandardItemModel *m_emptyModel = nullptr;
};
