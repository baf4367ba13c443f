#include "device_tree.h"

#include <QStandardItemModel>
#include <QTreeView>

void DeviceTree::sortGroups(QTreeView *view, bool ascending)
{
    if (!view)
        return;
    auto *model = qobject_cast<QStandardItemModel *>(view->model());
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *group = model->item(row);
        if (!group)
            continue;
        const bool expanded = view->isExpanded(group->index());
        group->sortChildren(0, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        if (expanded)
            view->expand(group->index());
    }
}
