// In-place edits of the device tree (new local group, group rename, device and channel
// rename), whole-group deletion and the two marks a group row keeps.

#include "mainview_device_list.h"
#include "ui_mainview_device_list.h"

#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "dev_tree_node_data.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "login_flags.h"
#include "simple_dev_tree_model.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_dev_group_info.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QTreeView>

#include <cstring>
#include <memory>
#include <vector>

namespace {

DevInfoManager *devices()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

TDevTreeNode *nodeOf(const QStandardItem *row) { return SimpleDevTreeModel::nodeData(row); }

void attach(QStandardItem *row, TDevTreeNode *n)
{
    row->setData(qint64(reinterpret_cast<quintptr>(n)), DEV_TREE_NODE_ROLE);
}

QByteArray ownerOf(bool cloud) { return (cloud ? cloudAccountName : localUserName).toUtf8().left(31); }

bool isGroupKind(int kind) { return kind == DEV_TREE_NODE_CLOUD_GROUP || kind == DEV_TREE_NODE_LAN_GROUP; }
bool isDeviceKind(int kind) { return kind == DEV_TREE_NODE_CLOUD_DEVICE || kind == DEV_TREE_NODE_LAN_DEVICE; }

// The registry's group record of a name, zeroed (with the name) when it has none.
TDevGroupInfo groupRecord(const QString &name, bool cloud)
{
    TDevGroupInfo g = TDevGroupInfo::make(name);
    TDevGroupInfo stored;
    if (DevInfoManager *reg = devices())
        if (reg->getGroupInfo(name, stored, cloud))
            g = stored;
    return g;
}

void sendToWindow(int type, qint64 payload, qint64 value)
{
    if (QObject *window = VantoraClientFunction::mainWindow()) {
        VantoraEvent event(type, payload, value);
        QCoreApplication::sendEvent(window, &event);
    }
}

constexpr int kGroupNameLimit = 42;
constexpr int kDeviceNameLimit = 16;

} // namespace

// ---- what the context menu sets up before each edit

QStandardItem *MainviewDeviceList::beginNewGroupEdit()
{
    QStandardItem *root = ensureRoot(false);
    const QString placeholder = tr("NewGroupName");
    if (QStandardItem *existing = m_model->m_lanGroupIndex.value(placeholder, nullptr))
        return existing;   // one unnamed group at a time
    auto *row = new QStandardItem(m_icons[IcnGroup], placeholder);
    row->setEditable(true);
    root->appendRow(row);
    QTreeView *tree = ui->m_treeDevlist;
    tree->expand(root->index());
    tree->setCurrentIndex(row->index());
    auto *edit = new QLineEdit(placeholder);
    edit->setMaxLength(kGroupNameLimit);
    tree->setIndexWidget(row->index(), edit);
    edit->setSelection(0, 12);
    edit->setFocus();
    connect(edit, &QLineEdit::editingFinished, this, &MainviewDeviceList::FinishEdit);
    return row;
}

void MainviewDeviceList::beginGroupRename(QStandardItem *row)
{
    const TDevTreeNode *n = nodeOf(row);
    if (!n || n->kind != DEV_TREE_NODE_LAN_GROUP)
        return;
    m_oldGroupName = row->text();
    openRowEditor(row, kGroupNameLimit, &MainviewDeviceList::GroupFinishEdit);
}

void MainviewDeviceList::beginDeviceRename(QStandardItem *row)
{
    const TDevTreeNode *n = nodeOf(row);
    if (!n || !isDeviceKind(n->kind) || !n->device)
        return;
    const bool channel = n->device->iChannel > 0;
    openRowEditor(row, kDeviceNameLimit,
                  channel ? &MainviewDeviceList::NvrChannelFinishEdit : &MainviewDeviceList::DevFinishEdit);
}

void MainviewDeviceList::openRowEditor(QStandardItem *row, int limit, void (MainviewDeviceList::*slot)())
{
    QTreeView *tree = ui->m_treeDevlist;
    row->setEditable(true);
    tree->setCurrentIndex(row->index());
    tree->openPersistentEditor(row->index());
    if (auto *edit = qobject_cast<QLineEdit *>(tree->indexWidget(row->index()))) {
        edit->setMaxLength(limit);
        edit->selectAll();
        edit->setFocus();
        connect(edit, &QLineEdit::editingFinished, this, slot);
    }
}

// Closes the current row's persistent editor, its text committed into the row first;
// null when the row has none.
QStandardItem *MainviewDeviceList::closeCurrentEditor()
{
    QTreeView *tree = ui->m_treeDevlist;
    QStandardItem *row = m_model->itemModel()->itemFromIndex(tree->currentIndex());
    // no editor open: the edit was completed already (a later signal must not undo it)
    if (!row || !tree->isPersistentEditorOpen(row->index()))
        return nullptr;
    if (auto *edit = qobject_cast<QLineEdit *>(tree->indexWidget(row->index())))
        row->setText(edit->text());
    tree->closePersistentEditor(row->index());
    row->setEditable(false);
    return row;
}

// ---- completions

void MainviewDeviceList::FinishEdit()
{
    QTreeView *tree = ui->m_treeDevlist;
    QStandardItem *row = m_model->itemModel()->itemFromIndex(tree->currentIndex());
    if (!row)
        return;
    row->setEditable(false);
    auto *edit = qobject_cast<QLineEdit *>(tree->indexWidget(row->index()));
    if (!edit)
        return;
    const QString name = edit->text().trimmed();
    disconnect(edit, nullptr, this, nullptr);
    edit->hide();
    tree->setIndexWidget(row->index(), nullptr);   // the view deletes it later

    QStandardItem *root = m_model->m_localRoot;
    auto dropRow = [&] {
        SimpleDevTreeModel::freeItemData(row);
        if (root)
            root->removeRow(row->row());
    };
    if (name.isEmpty() || name == tr("NewGroupName")) {
        dropRow();
        return;
    }
    TDevGroupInfo existing;
    DevInfoManager *reg = devices();
    if (reg && reg->getGroupInfo(name, existing, false)) {
        showHint(tr("The group has been added!"));
        dropRow();
        return;
    }
    TDevGroupInfo record = TDevGroupInfo::make(name);
    if (cms_db_saveDeviceGroup(ownerOf(false).constData(), &record, 1) != 0) {
        // nothing was stored: the placeholder goes and the operator is told
        dropRow();
        showHint(tr("The group could not be saved!"));
        return;
    }
    const QString stored = record.groupName();
    row->setText(stored);
    attach(row, SimpleDevTreeModel::newNodeData(DEV_TREE_NODE_LAN_GROUP, 0, stored, nullptr));
    setRowIcon(row, IcnGroup);
    m_model->m_lanGroupIndex.insert(stored, row);
    if (reg)
        reg->addGroup(record, false);
    emit m_model->signalAddGroup(row);
}

void MainviewDeviceList::GroupFinishEdit()
{
    QTreeView *tree = ui->m_treeDevlist;
    if (!tree->hasFocus())
        return;   // the editor still has the focus: its text is not in the row yet
    QStandardItem *row = closeCurrentEditor();
    if (!row)
        return;
    const QString name = row->text();
    const QString old = m_oldGroupName;
    if (name.isEmpty() || name == old) {
        row->setText(old);
        return;
    }
    TDevTreeNode *n = nodeOf(row);
    if (!n)
        return;
    const bool cloud = n->kind == DEV_TREE_NODE_CLOUD_GROUP;
    DevInfoManager *reg = devices();
    TDevGroupInfo existing;
    if (reg && reg->getGroupInfo(name, existing, false)) {
        showHint(tr("This group already exists!"));
        row->setText(old);
        return;
    }
    const TDevGroupInfo former = groupRecord(old, false);
    TDevGroupInfo record = TDevGroupInfo::make(name);
    record.iGroupValue1 = former.iGroupValue1;
    record.iGroupValue2 = former.iGroupValue2;
    if (cms_db_saveDeviceGroup(ownerOf(cloud).constData(), &record, 1) != 0) {
        row->setText(old);
        return;
    }
    if (reg)
        reg->addGroup(record, false);
    emit m_model->signalAddGroup(row);
    copyText(n->text, name.toUtf8());
    m_model->m_lanGroupIndex.insert(name, row);

    if (row->rowCount() > 0) {
        const int children = row->rowCount();
        std::unique_ptr<DKV_DEV_INFO[]> copies(new DKV_DEV_INFO[size_t(children)]);
        int count = 0;
        DevNameManagement *names = DevNameManagement::instance();
        for (int r = 0; r < children; ++r) {
            const TDevTreeNode *c = nodeOf(row->child(r));
            if (!c || !c->device)
                continue;
            const DKV_DEV_INFO *d = c->device;
            DKV_DEV_INFO &copy = copies[count++];
            if (reg)
                reg->initDevInfo(&copy);
            std::memcpy(copy.szDevId, d->szDevId, sizeof copy.szDevId);
            std::memcpy(copy.szDevKey, d->szDevKey, sizeof copy.szDevKey);
            std::memcpy(copy.szDevName, d->szDevName, sizeof copy.szDevName);
            copyText(copy.szGroupName, name.toUtf8());
            std::memcpy(copy.devLoginUser, d->devLoginUser, sizeof copy.devLoginUser);
            std::memcpy(copy.devLoginPassword, d->devLoginPassword, sizeof copy.devLoginPassword);
            copy.eDevKind = d->eDevKind;
            copy.iChannel = d->iChannel;
            copy.iChannelCount = d->iChannelCount;
            copy.lLoginHandle = d->lLoginHandle;
            copy.iPort = d->iPort;
            copy.iCmdPort = d->iCmdPort;
            copy.feature = d->feature;
            copy.lastHeartTime = d->lastHeartTime;
            copy.FunctionLimt = d->FunctionLimt;
            // the stored row carries the stored name; the changed row only a new group
            TDbDevInfo stored, changed;
            DevNameManagement::toDbDeviceRecord(d, &stored, nullptr);
            char localName[sizeof stored.szName] = {};
            names->getLocalName(d, localName, int(sizeof localName));
            if (localName[0])
                std::memcpy(stored.szName, localName, sizeof stored.szName);
            std::memcpy(&changed, &stored, sizeof changed);
            std::memset(changed.szGroupName, 0, sizeof changed.szGroupName);
            copyText(changed.szGroupName, sizeof changed.szGroupName, name.toUtf8());
            cms_db_modifyDevice(ownerOf(c->kind == DEV_TREE_NODE_CLOUD_DEVICE).constData(), &stored, &changed, 0);
        }
        names->clearNameCache();
        // the window is done with the array when the call returns
        if (count > 0)
            sendToWindow(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(copies.get()), count);
    }
    m_model->m_lanGroupIndex.remove(old);
    if (old != m_defaultGroupName) {
        cms_db_removeDeviceGroup(ownerOf(cloud).constData(), old.toUtf8().constData());
        if (reg)
            reg->removeGroup(old, false);
    } else {
        // the default group stays in the database and the registry; it gets a new row
        auto *fresh = new QStandardItem(m_icons[IcnGroup], m_defaultGroupName);
        setRowIcon(fresh, IcnGroup);
        fresh->setEditable(false);
        ensureRoot(false)->appendRow(fresh);
        attach(fresh, SimpleDevTreeModel::newNodeData(DEV_TREE_NODE_LAN_GROUP, 65535, m_defaultGroupName, nullptr));
        m_model->m_lanGroupIndex.insert(m_defaultGroupName, fresh);
        emit m_model->signalAddGroup(fresh);
    }
}

void MainviewDeviceList::finishRename(bool channel)
{
    if (!ui->m_treeDevlist->hasFocus())
        return;
    QStandardItem *row = closeCurrentEditor();
    const TDevTreeNode *n = nodeOf(row);
    if (!n || !n->device)
        return;
    DKV_DEV_INFO *d = n->device;
    const QString text = row->text();
    if (!text.isEmpty()) {
        if (channel)
            DevNameManagement::instance()->renameNvrChannel(d, text);
        else
            DevNameManagement::instance()->renameDevice(d, text);
        return;
    }
    const QByteArray bytes = fieldBytes(d->szDevName);
    QString name;
    if (channel) {
        static QTextCodec *const codec = QTextCodec::codecForName("GBK");
        name = codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
    } else {
        name = QString::fromUtf8(bytes);
    }
    row->setText(name);
    row->setToolTip(name);
}

void MainviewDeviceList::DevFinishEdit() { finishRename(false); }
void MainviewDeviceList::NvrChannelFinishEdit() { finishRename(true); }

// ---- whole groups

void MainviewDeviceList::deleteGroup(QStandardItem *group)
{
    TDevTreeNode *n = nodeOf(group);
    if (!n)
        return;
    const bool cloud = n->kind == DEV_TREE_NODE_CLOUD_GROUP;
    n->allRecording = 0;
    n->allPlaying = 0;
    const QByteArray owner = ownerOf(cloud);
    DevInfoManager *reg = devices();
    const int children = group->rowCount();
    if (children > 0) {
        std::unique_ptr<DKV_DEV_INFO[]> copies(new DKV_DEV_INFO[size_t(children)]);
        std::vector<TDbDevInfo> rows(static_cast<size_t>(children));
        int count = 0;
        for (int r = 0; r < children; ++r) {
            const TDevTreeNode *c = nodeOf(group->child(r));
            if (!c || !c->device)
                continue;
            const DKV_DEV_INFO *d = c->device;
            DKV_DEV_INFO &copy = copies[count];
            if (reg)
                reg->initDevInfo(&copy);
            std::memcpy(copy.szDevId, d->szDevId, sizeof copy.szDevId);
            std::memcpy(copy.szDevKey, d->szDevKey, sizeof copy.szDevKey);
            copy.eDevKind = d->eDevKind;
            copy.iChannel = d->iChannel;
            copy.iChannelCount = d->iChannelCount;
            DevNameManagement::toDbDeviceRecord(d, &rows[size_t(count)], nullptr);
            ++count;
        }
        if (count > 0) {
            if (cms_db_delDevices(owner.constData(), rows.data(), count) != 0) {
                // the devices stay, and so does the group that holds them
                showHint(tr("The devices of the group could not be deleted!"));
                return;
            }
            sendToWindow(EVT_DELETE_DEVICES, reinterpret_cast<qint64>(copies.get()), count);
            emit signalDeviceRowsRemoved(copies.get(), count);
        }
    }
    const QString text = group->text();
    if (!cloud && text == m_defaultGroupName)
        return;   // the local default group is never removed, only its devices
    if (cms_db_removeDeviceGroup(owner.constData(), text.toUtf8().constData()) != 0)
        return;
    auto &index = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    if (QStandardItem *row = index.value(text, nullptr)) {
        SimpleDevTreeModel::freeItemData(row);
        QStandardItem *root = row->parent() ? row->parent() : m_model->itemModel()->invisibleRootItem();
        root->removeRow(row->row());
        index.remove(text);
        m_model->itemModel()->submit();
    }
    if (reg)
        reg->removeGroup(text, cloud);
}

void MainviewDeviceList::clearCloudGroups()
{
    emit m_model->signalDisableProxyModel(true);
    // deleteGroup drops keys: walk a copy
    const QList<QStandardItem *> rows = m_model->m_cloudGroupIndex.values();
    for (QStandardItem *row : rows)
        deleteGroup(row);
    m_model->m_cloudGroupIndex.clear();
    emit m_model->signalDisableProxyModel(false);
}

// ---- group marks

void MainviewDeviceList::saveGroupMarks(bool cloud)
{
    const auto &index = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    const QByteArray owner = ownerOf(cloud);
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        const TDevTreeNode *n = nodeOf(it.value());
        if (!n)
            continue;
        TDevGroupInfo g = groupRecord(it.value()->text(), cloud);
        g.iGroupValue1 = n->allRecording ? 1 : 0;
        g.iGroupValue2 = n->allPlaying ? 1 : 0;
        cms_db_saveDeviceGroup(owner.constData(), &g, 1);
    }
}

void MainviewDeviceList::saveAllGroupMarks()
{
    saveGroupMarks(true);
    saveGroupMarks(false);
    ++m_groupMarkSaves;
}

void MainviewDeviceList::clearGroupPlayMarks(bool cloud)
{
    const auto &index = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    const QByteArray owner = ownerOf(cloud);
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        TDevTreeNode *n = nodeOf(it.value());
        if (!n)
            continue;
        n->allPlaying = 0;
        TDevGroupInfo g = groupRecord(it.value()->text(), cloud);
        g.iGroupValue2 = 0;
        cms_db_saveDeviceGroup(owner.constData(), &g, 1);
    }
}

void MainviewDeviceList::clearAllGroupPlayMarks()
{
    clearGroupPlayMarks(true);
    clearGroupPlayMarks(false);
}

void MainviewDeviceList::updateScheduleRecordMarks(QString, bool started)
{
    if (started)
        return;
    QStandardItem *root = m_model->m_localRoot;
    if (!root)
        return;
    for (int r = 0; r < root->rowCount(); ++r) {
        TDevTreeNode *n = nodeOf(root->child(r));
        if (!n)
            break;
        if (isGroupKind(n->kind) && n->text[0] != 0)
            n->allRecording = 0;
    }
}

void MainviewDeviceList::clearGroupMarksForRemoval(DKV_DEV_INFO *records, int count)
{
    if (!records || count <= 0)
        return;
    const bool cloud = isCloudDevice(&records[0]);
    const auto &index = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    const bool several = index.size() > 1;
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        QStandardItem *row = it.value();
        TDevTreeNode *n = nodeOf(row);
        if (!n)
            continue;
        if (several) {
            int removed = 0;
            for (int r = 0; r < row->rowCount(); ++r) {
                const TDevTreeNode *c = nodeOf(row->child(r));
                if (!c || !c->device)
                    continue;
                const QByteArray id = fieldBytes(c->device->szDevId);
                for (int i = 0; i < count; ++i)
                    if (fieldBytes(records[i].szDevId) == id) {
                        ++removed;
                        break;
                    }
            }
            if (removed == row->rowCount()) {
                n->allRecording = 0;
                n->allPlaying = 0;
            }
        } else {
            if (count == row->rowCount()) {
                n->allRecording = 0;
                n->allPlaying = 0;
            }
            break;
        }
    }
}
