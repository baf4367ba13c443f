// The device rows' right-click menu.

#include "mainview_device_list.h"

#include "dev_capability_manager.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "prompt_waiting_dlg.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QTreeWidget>

void MainviewDeviceList::createMenuActions()
{
    m_actRemoteConfig = new QAction(tr("Remote configuration"), this);
    connect(m_actRemoteConfig, &QAction::triggered, this, &MainviewDeviceList::onMenuDevRemote);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &MainviewDeviceList::onTreeContextMenu);
}

namespace {

DKV_DEV_INFO *deviceOfRow(const QHash<const DKV_DEV_INFO *, QTreeWidgetItem *> &rows, const QTreeWidgetItem *row)
{
    if (!row)
        return nullptr;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (it.value() == row)
            return const_cast<DKV_DEV_INFO *>(it.key());
    return nullptr;
}

} // namespace

DKV_DEV_INFO *MainviewDeviceList::deviceAt(const QPoint &viewportPos) const
{
    return deviceOfRow(m_rows, m_tree->itemAt(viewportPos));
}

DKV_DEV_INFO *MainviewDeviceList::currentDevice() const
{
    return deviceOfRow(m_rows, m_tree->currentItem());
}

QList<QAction *> MainviewDeviceList::menuActionsFor(DKV_DEV_INFO *device) const
{
    QList<QAction *> actions;
    if (!device)
        return actions;
    // cameras reach their configuration here (ONVIF devices have none to offer)
    if (isIpcDevice(device) && !isOnvifDevice(device)) {
        const bool allowed = !isCloudDevice(device)
                             || (!isPlayBlockedByDataPlan(device) && hasSharePermission(device, QStringLiteral("003")));
        if (allowed && (!isMultiChannelIpcDevice(device) || device->iChannel > 0))
            actions << m_actRemoteConfig;
    }
    return actions;
}

void MainviewDeviceList::onTreeContextMenu(const QPoint &pos)
{
    DKV_DEV_INFO *device = deviceAt(pos);
    const QList<QAction *> actions = menuActionsFor(device);
    if (actions.isEmpty())
        return;
    m_tree->setCurrentItem(m_tree->itemAt(pos));
    QMenu menu(this);
    menu.addActions(actions);
    menu.exec(QCursor::pos());
}

void MainviewDeviceList::onMenuDevRemote()
{
    DKV_DEV_INFO *device = currentDevice();
    if (!menuActionsFor(device).contains(m_actRemoteConfig))
        return;
    if (isWakeableLowPowerDevice(device)) {
        if (g_clientFunction) {
            QString message;
            if (g_clientFunction->wakeLowPowerDevices({QString::fromUtf8(device->szDevId).toInt()}, &message) == -1)
                qWarning() << "MainviewDeviceList::onMenuDevRemote" << message;
        }
        DVK_WakeUpDevice(device->szDevId);
        PromptWaiting_Dlg waiting(this);
        waiting.setPromptText(tr("The device is being awakened from sleep mode, \nPlease wait."));
        waiting.startWaiting(device, 30000);
        if (waiting.exec() != 1)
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
}
