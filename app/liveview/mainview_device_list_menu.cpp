// The device tree's right-click menu: the actions, which rows offer which, and what
// each one does. Everything runs on the GUI thread; events go to the main window
// synchronously, so it has handled each before the slot goes on.

#include "mainview_device_list.h"
#include "ui_mainview_device_list.h"

#include "alarm/alarm_sound_dialog.h"
#include "dev_capability_manager.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "factory_mode.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config_records.h"
#include "log_printf.h"
#include "login_flags.h"
#include "main_view.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "prompt_waiting_dlg.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "simple_dev_tree_model.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_dev_group_info.h"
#include "universal_list_selector_dialog.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kCmdReboot = 1007;
constexpr int kCmdFullRecovery = 1002;
constexpr int kCmdRestoreHardwareParam = 1100;
constexpr int kCmdFactoryReset = 1206;
constexpr int kCmdSetAgingTime = 1205;
constexpr int kCmdGetAgingTime = 207;
constexpr int kCmdClearFuncCode = 1549;

int s_writeAnswerTimeoutMs = 5000;

struct ActionSpec {
    const char *text;
    void (MainviewDeviceList::*slot)();
};

// In the order the list creates them (the index is MainviewDeviceList::MenuAction).
const ActionSpec kActions[MainviewDeviceList::MenuActionCount] = {
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Add group"), &MainviewDeviceList::onMenuAddGroup},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Refresh list"), &MainviewDeviceList::onMenuRefreshList},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Open all video preview"), &MainviewDeviceList::onMenuAllPlay},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Close all video preview"), &MainviewDeviceList::onMenuAllPlay},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Open all video record"), &MainviewDeviceList::onMenuAllRecord},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Close all video record"), &MainviewDeviceList::onMenuAllRecord},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Rename the group"), &MainviewDeviceList::onMenuRenameGroup},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Delete the group"), &MainviewDeviceList::onMenuDelGroup},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Ascending sort"), &MainviewDeviceList::onMenuAscOrder},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Descending sort"), &MainviewDeviceList::onMenuDesOrder},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Cloud sort"), &MainviewDeviceList::onMenuCloudOrder},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Rename device"), &MainviewDeviceList::onMenuDevRename},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Delete device"), &MainviewDeviceList::onMenuDevDel},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Remote configuration"), &MainviewDeviceList::onMenuDevRemote},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Switch groups"), &MainviewDeviceList::onMenuDevSwitchGroups},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Reboot device"), &MainviewDeviceList::onMenuDevReboot},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Restore factory"), &MainviewDeviceList::onMenuDevRestore},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Video Manage"), &MainviewDeviceList::onMenuDevVideoManage},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "HWDefRecovery"), &MainviewDeviceList::onMenuDevHardWareRestore},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Reset the aging time"), &MainviewDeviceList::onMenuDevResetAgingTime},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Clear Function Code"), &MainviewDeviceList::onNVRDevClearFunCodeTriggered},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Open all video preview"), &MainviewDeviceList::onMenuDevAllPlay},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Rename NVR channel"), &MainviewDeviceList::onMenuNvrChannelRename},
    {QT_TRANSLATE_NOOP("MainviewDeviceList", "Alarm sound"), &MainviewDeviceList::onMenuDevAlarmSound},
};

TDevTreeNode *nodeOf(const QStandardItem *row) { return row ? SimpleDevTreeModel::nodeData(row) : nullptr; }

DevInfoManager *registry() { return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr; }

QByteArray ownerKey(bool cloud) { return (cloud ? cloudAccountName : localUserName).toUtf8().left(31); }

bool onlineOr4g(const DKV_DEV_INFO *d) { return d->iOnlineState == 1 || d->onlineStatus4g == 1; }

bool isRecorderOrMultiLens(const DKV_DEV_INFO *d) { return isNvrDevice(d) || isMultiChannelIpcDevice(d); }

DKV_DEV_INFO *channelRecord(const DKV_DEV_INFO *d, int channel)
{
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *c = nullptr;
    if (!devices)
        return nullptr;
    devices->getDevInfo(QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(fieldBytes(d->szDevKey))).arg(channel), &c);
    return c;
}


// The fields a main-window event reads of a device, copied into a record of its own (the
// registry's record may be freed while the event runs).
std::unique_ptr<DKV_DEV_INFO> eventCopy(const DKV_DEV_INFO *d)
{
    auto c = std::make_unique<DKV_DEV_INFO>();
    if (DevInfoManager *devices = registry())
        devices->initDevInfo(c.get());
    copyText(c->szDevKey, 64, fieldBytes(d->szDevKey));
    copyText(c->szDevId, 32, fieldBytes(d->szDevId));
    copyText(c->szDevName, 264, fieldBytes(d->szDevName));
    copyText(c->szGroupName, 128, fieldBytes(d->szGroupName));
    copyText(c->devLoginUser, 64, fieldBytes(d->devLoginUser));
    copyText(c->devLoginPassword, 64, fieldBytes(d->devLoginPassword));
    c->eDevKind = d->eDevKind;
    c->iChannel = d->iChannel;
    c->iChannelCount = d->iChannelCount;
    c->lLoginHandle = d->lLoginHandle;
    c->iPort = d->iPort;
    c->iCmdPort = d->iCmdPort;
    c->feature = d->feature;
    c->lastHeartTime = d->lastHeartTime;
    c->FunctionLimt = d->FunctionLimt;
    c->iOnlineState = d->iOnlineState;
    c->onlineStatus4g = d->onlineStatus4g;
    return c;
}

bool sendToMainWindow(int type, qint64 payload, qint64 value)
{
    QObject *window = VantoraClientFunction::mainWindow();
    if (!window)
        return false;
    VantoraEvent event(type, payload, value);
    // the handler accepts the event when it did what was asked
    event.setAccepted(false);
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
}

} // namespace

void MainviewDeviceList::setWriteAnswerTimeoutMs(int ms) { s_writeAnswerTimeoutMs = ms; }

void MainviewDeviceList::createMenuActions()
{
    // the maintenance actions exist only when the program started in repair mode
    const bool factoryBits = factoryModeStored();
    const bool repair = g_runMode == 2;
    for (int i = 0; i < MenuActionCount; ++i) {
        if ((i == ActHardwareRestore && !factoryBits) ||
            ((i == ActResetAgingTime || i == ActClearFunctionCode) && !repair))
            continue;
        m_menuActions[i] = new QAction(tr(kActions[i].text), this);
        connect(m_menuActions[i], &QAction::triggered, this, kActions[i].slot);
    }
    m_actRemoteConfig = m_menuActions[ActRemoteConfig];
}

QAction *MainviewDeviceList::menuAction(int which) const
{
    return which >= 0 && which < MenuActionCount ? m_menuActions[which] : nullptr;
}

DKV_DEV_INFO *MainviewDeviceList::deviceAt(const QPoint &viewportPos) const
{
    return deviceOfIndex(ui->m_treeDevlist->indexAt(viewportPos));
}

DKV_DEV_INFO *MainviewDeviceList::currentDevice() const
{
    return deviceOfIndex(ui->m_treeDevlist->currentIndex());
}

QStandardItem *MainviewDeviceList::currentRow() const
{
    return m_model->itemModel()->itemFromIndex(ui->m_treeDevlist->currentIndex());
}

QList<QAction *> MainviewDeviceList::menuActionsFor(DKV_DEV_INFO *device) const
{
    return device ? menuActionsForRow(rowOfRecord(device)) : QList<QAction *>();
}

QList<QAction *> MainviewDeviceList::menuActionsForRow(QStandardItem *row) const
{
    QList<QAction *> out;
    const TDevTreeNode *n = nodeOf(row);
    if (!n)
        return out;
    auto add = [&](std::initializer_list<int> which) {
        for (int a : which)
            if (m_menuActions[a])
                out << m_menuActions[a];
    };
    switch (n->kind) {
    case DEV_TREE_NODE_CLOUD_ROOT:
        add({ActRefreshList});
        return out;
    case DEV_TREE_NODE_LOCAL_ROOT:
        add({ActAddGroup});
        return out;
    case DEV_TREE_NODE_CLOUD_GROUP:
        add({ActGroupPlay, ActGroupClose, ActCloudSort, ActAscSort, ActDesSort});
        return out;
    case DEV_TREE_NODE_LAN_GROUP:
        add({ActGroupPlay, ActGroupClose, ActRecordOpen, ActRecordClose, ActRenameGroup, ActDelGroup, ActAscSort,
             ActDesSort});
        return out;
    default:
        break;
    }
    const DKV_DEV_INFO *d = n->device;
    if (!d)
        return out;
    const bool onvif = isOnvifDevice(d);
    const bool channelRow = d->iChannel > 0;
    if (n->kind == DEV_TREE_NODE_LAN_DEVICE) {
        if (isMultiChannelIpcDevice(d)) {
            if (!channelRow) {
                add({ActDevRename, ActDevDelete, ActSwitchGroups, ActReboot});
                if (!onvif)
                    add({ActRestoreFactory, ActHardwareRestore, ActResetAgingTime});
            } else {
                add({ActNvrChannelRename});
                if (!onvif)
                    add({ActRemoteConfig});
            }
        } else if (isNvrDevice(d)) {
            if (!channelRow)
                add({ActDevRename, ActDevDelete, ActRemoteConfig, ActSwitchGroups, ActReboot, ActRestoreFactory,
                     ActVideoManage, ActResetAgingTime, ActClearFunctionCode});
            else
                add({ActNvrChannelRename});
        } else {
            add({ActDevRename, ActDevDelete});
            if (!onvif)
                add({ActRemoteConfig});
            if (!onvif && d->iOnlineState == 1)
                add({ActAlarmSound});
            add({ActSwitchGroups, ActReboot});
            if (!onvif)
                add({ActRestoreFactory});
            add({ActHardwareRestore, ActResetAgingTime});
        }
        return out;
    }
    if (n->kind != DEV_TREE_NODE_CLOUD_DEVICE)
        return out;
    const bool engineer = g_engineerStatus.load() == 1;
    const bool share = hasSharePermission(d, QStringLiteral("003"));
    const bool allowed = engineer && (!isIpcDevice(d) || !isPlayBlockedByDataPlan(d)) && share;
    if (isMultiChannelIpcDevice(d)) {
        if (!channelRow) {
            add({ActDevRename, ActDevAllPlay});
            if (allowed)
                add({ActReboot});
        } else {
            add({ActNvrChannelRename});
            if (allowed)
                add({ActRemoteConfig});
        }
    } else if (isNvrDevice(d)) {
        if (!channelRow) {
            add({ActDevRename, ActDevAllPlay});
            if (engineer && share)
                add({ActReboot, ActRemoteConfig, ActVideoManage});
        } else {
            add({ActNvrChannelRename});
        }
    } else {
        add({ActDevRename});
        if (allowed)
            add({ActReboot, ActRemoteConfig});
    }
    return out;
}

void MainviewDeviceList::on_m_treeDevlist_customContextMenuRequested(const QPoint &pos)
{
    const QModelIndex index = ui->m_treeDevlist->indexAt(pos);
    QStandardItem *row = m_model->itemModel()->itemFromIndex(index);
    const TDevTreeNode *n = nodeOf(row);
    if (!n)
        return;
    ui->m_treeDevlist->setCurrentIndex(index);
    if (!m_menu)
        m_menu = new QMenu(this);
    m_menu->clear();
    if (n->kind == DEV_TREE_NODE_LAN_DEVICE && m_menuActions[ActHardwareRestore])
        m_menuActions[ActHardwareRestore]->setText(g_runMode == 2 && n->device && n->device->bMaintainRestore
                                                       ? tr("Factory hardware restored")
                                                       : tr("HWDefRecovery"));
    m_menu->addActions(menuActionsForRow(row));
    if (m_menu->isEmpty())
        return;
    m_menu->exec(QCursor::pos());
}

// ---- groups

void MainviewDeviceList::onMenuRefreshList()
{
    if (g_clientFunction)
        g_clientFunction->refreshDeviceListNow();
}

void MainviewDeviceList::onMenuAddGroup()
{
    const QString name = tr("NewGroupName");
    // one unnamed new group at a time
    if (m_model->m_lanGroupIndex.value(name, nullptr))
        return;
    auto *row = new QStandardItem(name);
    setRowIcon(row, IcnGroup);
    row->setData(qint64(reinterpret_cast<quintptr>(
                     SimpleDevTreeModel::newNodeData(DEV_TREE_NODE_LAN_GROUP, 0, name, nullptr))),
                 DEV_TREE_NODE_ROLE);
    row->setEditable(true);
    ensureRoot(false)->appendRow(row);
    m_model->m_lanGroupIndex.insert(name, row);
    ui->m_treeDevlist->setCurrentIndex(row->index());

    auto *edit = new QLineEdit(this);
    edit->setMaxLength(42);
    edit->setFocus();
    connectEditFinished(edit, "FinishEdit()");
    ui->m_treeDevlist->setIndexWidget(row->index(), edit);
    edit->setText(name);
    edit->setSelection(0, 12);
}

void MainviewDeviceList::connectEditFinished(QLineEdit *edit, const char *slot)
{
    // the edit's completion belongs to the list's edit slots
    if (metaObject()->indexOfSlot(slot) >= 0)
        connect(edit, SIGNAL(editingFinished()), this, QByteArray("1").append(slot).constData());
    else
        logPrintf(2, "device list: no %s to finish the edit", slot);
}

void MainviewDeviceList::openRowEditor(QStandardItem *row, int maxLength, const char *slot)
{
    ui->m_treeDevlist->openPersistentEditor(row->index());
    if (auto *edit = qobject_cast<QLineEdit *>(ui->m_treeDevlist->indexWidget(row->index()))) {
        edit->setFocus();
        edit->setMaxLength(maxLength);
        connectEditFinished(edit, slot);
    }
}

void MainviewDeviceList::onMenuRenameGroup()
{
    QStandardItem *row = currentRow();
    if (!nodeOf(row))
        return;
    m_oldGroupName = row->text();
    openRowEditor(row, 42, "GroupFinishEdit()");
}

void MainviewDeviceList::onMenuDevRename()
{
    QStandardItem *row = currentRow();
    if (nodeOf(row) && nodeOf(row)->device)
        openRowEditor(row, 16, "DevFinishEdit()");
}

void MainviewDeviceList::onMenuNvrChannelRename()
{
    QStandardItem *row = currentRow();
    if (nodeOf(row) && nodeOf(row)->device)
        openRowEditor(row, 16, "NvrChannelFinishEdit()");
}

void MainviewDeviceList::onMenuDelGroup()
{
    QStandardItem *row = currentRow();
    if (!nodeOf(row))
        return;
    // no question: the operator chose the group's own action
    if (!QMetaObject::invokeMethod(this, "deleteGroup", Qt::DirectConnection, Q_ARG(QStandardItem *, row)))
        logPrintf(2, "device list: no group deletion available");
}

void MainviewDeviceList::sortRow(QStandardItem *row, Qt::SortOrder order)
{
    row->sortChildren(0, order);
    // a device's channel rows always read ascending
    for (int i = 0; i < row->rowCount(); ++i)
        if (QStandardItem *child = row->child(i))
            child->sortChildren(0, Qt::AscendingOrder);
}

void MainviewDeviceList::onMenuAscOrder()
{
    if (QStandardItem *row = currentRow())
        sortRow(row, Qt::AscendingOrder);
}

void MainviewDeviceList::onMenuDesOrder()
{
    if (QStandardItem *row = currentRow())
        sortRow(row, Qt::DescendingOrder);
}

void MainviewDeviceList::onMenuCloudOrder()
{
    if (QStandardItem *row = currentRow())
        sortByCloudOrder(row);
}

void MainviewDeviceList::storeGroupFlags(QStandardItem *row, bool cloudOwner, bool playing)
{
    TDevTreeNode *n = nodeOf(row);
    DevInfoManager *devices = registry();
    if (!n || !devices)
        return;
    TDevGroupInfo group {};
    const bool cloud = n->kind == DEV_TREE_NODE_CLOUD_GROUP;
    // the recording flag lives in the LAN group record
    if (!devices->getGroupInfo(row->text(), group, playing ? cloud : false))
        group = TDevGroupInfo::make(row->text());
    copyText(group.szGroupName, sizeof group.szGroupName, row->text().toUtf8());
    if (playing)
        group.iGroupValue2 = n->allPlaying ? 1 : 0;
    else
        group.iGroupValue1 = n->allRecording ? 1 : 0;
    cms_db_saveDeviceGroup(ownerKey(cloudOwner).constData(), &group, 1);
}

void MainviewDeviceList::onMenuAllPlay()
{
    QStandardItem *row = currentRow();
    TDevTreeNode *n = nodeOf(row);
    MainviewVideoWidget *grid = m_mainView ? m_mainView->videoWidget() : nullptr;
    if (!n || !grid)
        return;
    const QString group = row->text();
    if (sender() == m_menuActions[ActGroupClose]) {
        grid->stopPlayByDevId(group, true);
        grid->clearPlayStatus(1, 3, group);
        n->allPlaying = 0;
    } else {
        const int limit = grid->splitCount();
        int opened = 0;
        for (int r = 0; r < row->rowCount() && opened < limit; ++r) {
            const TDevTreeNode *child = nodeOf(row->child(r));
            DKV_DEV_INFO *d = child ? child->device : nullptr;
            if (!d)
                continue;
            if (!isRecorderOrMultiLens(d)) {
                if (onlineOr4g(d) && openDeviceVideo(d) == 0)
                    ++opened;
                continue;
            }
            for (int k = 1; k <= d->iChannelCount && opened < limit; ++k) {
                DKV_DEV_INFO *c = channelRecord(d, k);
                if (c && onlineOr4g(c) && openDeviceVideo(c) == 0)
                    ++opened;
            }
        }
        n->allPlaying = 1;
    }
    storeGroupFlags(row, n->kind == DEV_TREE_NODE_CLOUD_GROUP, true);
    grid->markPlayStatusChanged();
}

void MainviewDeviceList::onMenuAllRecord()
{
    QStandardItem *row = currentRow();
    TDevTreeNode *n = nodeOf(row);
    if (!n)
        return;
    const bool open = sender() != m_menuActions[ActRecordClose];
    const QByteArray group = row->text().toUtf8();
    // the mark follows what the main window did: a cancelled choice keeps it
    if (!sendToMainWindow(EVT_GROUP_RECORD, reinterpret_cast<qint64>(group.constData()), open ? 1 : 0))
        return;
    n->allRecording = open ? 1 : 0;
    storeGroupFlags(row, n->kind == DEV_TREE_NODE_CLOUD_GROUP, false);
}

void MainviewDeviceList::onMenuDevAllPlay()
{
    const TDevTreeNode *n = nodeOf(currentRow());
    DKV_DEV_INFO *d = n ? n->device : nullptr;
    MainviewVideoWidget *grid = m_mainView ? m_mainView->videoWidget() : nullptr;
    if (!d || !grid)
        return;
    grid->stopPlayByDevId(QString(), true);
    grid->clearPlayStatus(1, 3, QString());
    const int split = splitForChannelCount(d->iChannelCount);
    if (split != grid->splitCount())
        grid->setSplitScreen(split, true);
    grid->relayoutPanes();
    if (isRecorderOrMultiLens(d)) {
        int k = 0;
        for (int i = 1; i <= d->iChannelCount; ++i) {
            DKV_DEV_INFO *c = channelRecord(d, i);
            if (c && onlineOr4g(c))
                openDeviceInPane(c, k++);
        }
    }
    grid->markPlayStatusChanged();
}

int MainviewDeviceList::splitForChannelCount(int channels)
{
    if (channels <= 1)
        return 1;
    if (channels == 2)
        return 2;
    for (int split : {4, 6, 9, 16, 25, 36, 49})
        if (channels <= split)
            return split;
    return 64;
}

// ---- devices

void MainviewDeviceList::onMenuDevDel()
{
    const TDevTreeNode *n = nodeOf(currentRow());
    DKV_DEV_INFO *d = n ? n->device : nullptr;
    if (!d)
        return;
    TDbDevInfo row {};
    DevNameManagement::toDbDeviceRecord(d, &row, nullptr);
    if (cms_db_delDevices(ownerKey(n->kind == DEV_TREE_NODE_CLOUD_DEVICE).constData(), &row, 1) != 0)
        return;
    std::unique_ptr<DKV_DEV_INFO> copy = eventCopy(d);
    emit signalDeviceRowsRemoved(copy.get(), 1);
    sendToMainWindow(EVT_DELETE_DEVICES, reinterpret_cast<qint64>(copy.get()), 1);
    // the record may be gone now; its rows go by the copy's key
    removeDeviceItem(copy.get());
}

void MainviewDeviceList::onMenuDevRemote()
{
    DKV_DEV_INFO *device = currentDevice();
    if (!device)
        return;
    if (isIpcDevice(device)) {
        if (isWakeableLowPowerDevice(device)) {
            if (g_clientFunction) {
                QString message;
                if (g_clientFunction->wakeLowPowerDevices({QString::fromUtf8(device->szDevId).toInt()}, &message) == -1)
                    qWarning() << "MainviewDeviceList::onMenuDevRemote" << message;
            }
            DVK_WakeUpDevice(device->szDevId);
            if (!m_waiting)
                m_waiting = new PromptWaiting_Dlg(this);
            m_waiting->setPromptText(tr("The device is being awakened from sleep mode, \nPlease wait."));
            m_waiting->startWaiting(device, 30000);
            if (m_waiting->exec() != 1)
                return;
        }
        const int channel = isMultiChannelIpcDevice(device) ? int(device->iChannel) - 1 : -1;
        if (QObject *window = VantoraClientFunction::mainWindow()) {
            VantoraEvent event(EVT_SET_CONFIG_CHANNEL, channel, 0);
            QCoreApplication::sendEvent(window, &event);
        }
        RemoteCfgSender *sender = RemoteCfgSender::instance();
        // the capability record usually comes after the login; the dialog's page tree needs it
        if (!DevCapabilityManager::instance()->hasCapability(device))
            sender->sendCommand(device, CMD_GET_SYSTEM_CONFIG_STRING, 0, nullptr, -1);
        sender->getConfig(device, CMD_GET_NETWORK_CONFIG, nullptr, channel);
        return;
    }
    if (isNvrDevice(device) && m_mainView && m_mainView->videoWidget()) {
        DevInfoManager *devices = registry();
        DKV_DEV_INFO *record = nullptr;
        if (devices)
            devices->getDevInfo(QString::fromUtf8(fieldBytes(device->szDevKey)), &record);
        if (record)
            m_mainView->videoWidget()->showNvrConfigWindow(record, 1, isCloudDevice(record) ? 4 : 0);
    }
}

// The alarm sound page of a LAN camera, in its own window, for the device's login.
void MainviewDeviceList::onMenuDevAlarmSound()
{
    const DKV_DEV_INFO *device = currentDevice();
    if (!device)
        return;
    AlarmSoundDialog dialog(device->lLoginHandle, QString::fromUtf8(fieldBytes(device->szDevName)), this);
    dialog.exec();
}

void MainviewDeviceList::onMenuDevSwitchGroups()
{
    const TDevTreeNode *n = nodeOf(currentRow());
    DKV_DEV_INFO *d = n ? n->device : nullptr;
    DevInfoManager *devices = registry();
    if (!d || !devices)
        return;
    const QString current = QString::fromUtf8(fieldBytes(d->szGroupName));
    QStringList groups;
    devices->getGroupNames(groups, false);
    QString chosen = current;
    if (groups.size() > 1) {
        UniversalListSelectorDialog chooser(nullptr);
        chooser.setObjectName(QStringLiteral("groupSwitchDialog"));
        chooser.setTitleAndDescription(tr("Group Switch"), tr("Please select a group:"));
        chooser.setItems(groups);
        chooser.setCurrentItem(current);
        if (chooser.exec() != QDialog::Accepted)
            return;
        chosen = chooser.currentItem();
    }
    if (chosen == current)
        return;
    std::unique_ptr<DKV_DEV_INFO> copy = eventCopy(d);
    TDbDevInfo oldRow {}, newRow {};
    DevNameManagement::toDbDeviceRecord(copy.get(), &oldRow, &newRow);
    copyText(newRow.szGroupName, sizeof newRow.szGroupName, chosen.toUtf8());
    DevNameManagement *names = DevNameManagement::instance();
    names->getLocalName(copy.get(), newRow.szName, sizeof newRow.szName);
    names->clearNameCache();
    if (cms_db_modifyDevice(ownerKey(isCloudDevice(d)).constData(), &oldRow, &newRow, 0) != 0)
        return;
    copyText(copy->szGroupName, 128, chosen.toUtf8());
    const QString key = QString::fromUtf8(fieldBytes(d->szDevKey));
    sendToMainWindow(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(copy.get()), 1);
    // the row follows the record into its new group, unless the event moved it already
    DKV_DEV_INFO *moved = nullptr;
    if (devices->findDevInfo(key, &moved, isCloudDevice(copy.get())) != 0 || !moved)
        return;
    QStandardItem *row = rowOfRecord(moved);
    QStandardItem *target = m_model->m_lanGroupIndex.value(chosen, nullptr);
    if (row && target && row->parent() != target) {
        copyText(moved->szGroupName, 128, chosen.toUtf8());
        removeDeviceItem(moved);
        addDeviceItem(moved);
        addChannelItems(moved);
    }
}

void MainviewDeviceList::onMenuDevReboot()
{
    if (DKV_DEV_INFO *d = currentDevice())
        RemoteCfgSender::instance()->sendCommand(d, kCmdReboot, 0, "", -1);
}

void MainviewDeviceList::onMenuDevRestore()
{
    DKV_DEV_INFO *d = currentDevice();
    if (!d)
        return;
    DVK_Loc_RestoreFactory(d->lLoginHandle);
    // the device takes the reset before it is told to restart
    QThread::msleep(100);
    DVK_Loc_Reboot(d->lLoginHandle);
}

void MainviewDeviceList::onMenuDevVideoManage()
{
    DKV_DEV_INFO *d = currentDevice();
    if (d && m_mainView && m_mainView->videoWidget())
        m_mainView->videoWidget()->showNvrChannelManager(d);
}

bool MainviewDeviceList::confirmAction(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, tr("Tips"), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("deviceListConfirm"));
    QPushButton *yes = box.addButton(tr("yes"), QMessageBox::YesRole);
    box.addButton(tr("no"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void MainviewDeviceList::showListHint(const QString &text)
{
    m_hintBox->close();
    m_hintBox->setTitle(tr("Hint"));
    m_hintBox->setText(text);
    m_hintBox->show();
}

void MainviewDeviceList::showWriteResult(bool ok)
{
    if (ok)
        QMessageBox::information(this, tr("Successe"), tr("Configuration successe"));
    else
        QMessageBox::information(this, tr("Error"), tr("Configuration failure"));
}

int MainviewDeviceList::waitForDeviceAnswer(const DKV_DEV_INFO *device, int code, int timeoutMs)
{
    // the status the device answers with, or INT_MIN when none came in time; only that
    // device's answer counts
    int status = INT_MIN;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    const int handle = int(device->lLoginHandle);
    const QMetaObject::Connection c = connect(
        ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceAUXResponse, &loop,
        [&](int login, int word, const QByteArray &) {
            if (login != handle || (word & 0xFFFFFF) != code)
                return;
            status = int(int8_t(uint32_t(word) >> 24));
            loop.quit();
        });
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    disconnect(c);
    return status;
}

void MainviewDeviceList::onMenuDevHardWareRestore()
{
    DKV_DEV_INFO *d = currentDevice();
    if (!d || !confirmAction(tr("Is the default recovery of hardware parameters?")))
        return;
    const bool face = d->funcCodes.contains(QStringLiteral("4"));
    const bool plate = d->funcCodes.contains(QStringLiteral("5"));
    RemoteCfgSender *sender = RemoteCfgSender::instance();
    if (g_runMode == 2 && d->bMaintainRestore && !face && !plate) {
        sender->sendLanCommand(d, kCmdFactoryReset, 0, "");
        showListHint(tr("Reseting..."));
        return;
    }
    if (face || plate)
        showListHint(face && plate ? tr("dev contain humanface and licesplate funcode, please confirm")
                     : face        ? tr("dev contain humanface funcode, please confirm")
                                   : tr("dev contain licesplate funcode, please confirm"));
    sender->sendCommand(d, kCmdFullRecovery, 0, "", -1);
    const QByteArray key(d->szDevKey);
    if (sender->sendCommand(d, kCmdRestoreHardwareParam, 0, "", -1) < 0) {
        showWriteResult(false);
        return;
    }
    // the result is the device's answer, not the hand-over of the request
    const int status = waitForDeviceAnswer(d, kCmdRestoreHardwareParam, s_writeAnswerTimeoutMs);
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *still = nullptr;
    if (status != 0 || !devices || devices->getDevInfo(QString::fromUtf8(key), &still) != 0 || still != d) {
        showWriteResult(false);
        return;
    }
    sender->sendCommand(d, kCmdReboot, 0, "", -1);
    showWriteResult(true);
}

void MainviewDeviceList::onMenuDevResetAgingTime()
{
    DKV_DEV_INFO *d = currentDevice();
    if (!d || !confirmAction(tr("Are you sure to reset the aging time?")))
        return;
    if (d->eDevKind == DEV_KIND_LAN_NVR && !d->bAgingDataReset) {
        QMessageBox::warning(this, tr("Tips"), tr("The current device firmware does not support this function"));
        return;
    }
    const int channel = isMultiChannelIpcDevice(d) ? int(d->iChannel) - 1 : -1;
    char body[64] = {};
    std::snprintf(body, sizeof body, "<REQUEST_PARAM\r\nMaxUptimeConfig=\"%d\"\r\n/>", 2);
    if (DVK_Loc_SendData(d->lLoginHandle, kCmdSetAgingTime, 0, body, channel) < 0) {
        showWriteResult(false);
        return;
    }
    QThread::msleep(100);
    if (d->eDevKind == DEV_KIND_LAN_IPC)
        DVK_Loc_GetConfig(d->lLoginHandle, kCmdGetAgingTime, 0, nullptr, 0, nullptr, -1);
}

void MainviewDeviceList::onNVRDevClearFunCodeTriggered()
{
    DKV_DEV_INFO *d = currentDevice();
    if (!d || !confirmAction(tr("Are you sure to clear fuction code?")))
        return;
    if (d->funcCodes.isEmpty()) {
        QMessageBox::warning(this, tr("Tips"), tr("The current device firmware does not support this function"));
        return;
    }
    if (DVK_Loc_SendData(d->lLoginHandle, kCmdClearFuncCode, 0, "", -1) < 0)
        showWriteResult(false);
}
