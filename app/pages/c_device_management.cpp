#include "c_device_management.h"

#include "batch_operation_dlg.h"
#include "device_manage_widget.h"

CDeviceManagement::CDeviceManagement(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CDeviceManagement"));
    resize(400, 300);
    setWindowTitle(tr("CDeviceManagement"));
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(236, 236, 236)));
    setPalette(pal);
    setAutoFillBackground(true);
    m_page = new DeviceManageWidget(this);
}

CDeviceManagement::~CDeviceManagement()
{
    delete m_page;
}

void CDeviceManagement::updateLayout()
{
    if (!m_page)
        return;
    m_page->setGeometry(0, 0, width(), height());
    m_page->show();
}

void CDeviceManagement::reloadAddedDevices()
{
    if (m_page)
        m_page->reloadAddedDevices();
}

void CDeviceManagement::removeDeviceRows(DKV_DEV_INFO *records, int count)
{
    if (m_page && records)
        m_page->removeDeviceRows(records, count);
}

int CDeviceManagement::updateDeviceStatus(DKV_DEV_INFO *device)
{
    if (m_page)
        m_page->updateDeviceStatus(device);
    return 0;
}

int CDeviceManagement::onDeviceTypeResponse(TDevResponseInfo *response)
{
    if (m_page)
        m_page->onDeviceTypeResponse(response);
    return 0;
}

void CDeviceManagement::onBatchDeviceStateChanged(TDevResponseInfo *event)
{
    if (m_page && m_page->batchOperationDlg)
        m_page->batchOperationDlg->onDeviceStateChanged(event);
}
