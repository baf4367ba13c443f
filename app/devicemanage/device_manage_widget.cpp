#include "device_manage_widget.h"

#include "dev_info_manager.h"
#include "vantora_client_function.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>

DeviceManageWidget::DeviceManageWidget(QWidget *parent) : QWidget(parent), m_table(new QTableWidget(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({tr("Device Name"), tr("Address"), tr("Status")});
    m_table->horizontalHeader()->setStretchLastSection(true);
}

int DeviceManageWidget::rowOf(const QString &key) const
{
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->item(r, 1) && m_table->item(r, 1)->text() == key)
            return r;
    return -1;
}

void DeviceManageWidget::reloadAddedDevices()
{
    m_table->setRowCount(0);
    if (!g_clientFunction || !g_clientFunction->getDevInfoManager())
        return;
    QMap<QString, DKV_DEV_INFO *> lan;
    g_clientFunction->getDevInfoManager()->getDevInfoMap(lan, false);
    for (auto it = lan.cbegin(); it != lan.cend(); ++it) {
        if (!it.value() || !DevInfoManager::isDeviceLevel(it.value()))
            continue;
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        m_table->setItem(r, 0, new QTableWidgetItem(QString::fromUtf8(it.value()->szDevName)));
        m_table->setItem(r, 1, new QTableWidgetItem(it.key()));
        m_table->setItem(r, 2, new QTableWidgetItem());
        updateDeviceStatus(it.value());
    }
}

void DeviceManageWidget::removeDeviceRows(DKV_DEV_INFO *records, int count)
{
    if (!records)
        return;
    for (int i = 0; i < count; ++i) {
        const int r = rowOf(QString::fromUtf8(records[i].szDevKey));
        if (r >= 0)
            m_table->removeRow(r);
    }
}

void DeviceManageWidget::updateDeviceStatus(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    const int r = rowOf(QString::fromUtf8(device->szDevKey));
    if (r < 0)
        return;
    m_table->item(r, 2)->setText(device->iOnlineState == 1 ? tr("Online") : tr("Offline"));
}

void DeviceManageWidget::onDeviceTypeResponse(TDevResponseInfo *)
{
    // The device type answer refreshes the added device's kind when the page handles
    // device answers; the table shows nothing of it.
}
