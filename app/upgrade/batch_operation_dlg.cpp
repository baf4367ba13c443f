#include "batch_operation_dlg.h"

#include "t_dev_response_info.h"

BatchOperationDlg::BatchOperationDlg(QWidget *parent) : QDialog(parent) {}

void BatchOperationDlg::addDeviceRow(qint64 loginHandle)
{
    if (!m_rows.contains(loginHandle))
        m_rows.append(loginHandle);
}

void BatchOperationDlg::onDeviceStateChanged(TDevResponseInfo *event)
{
    if (!event)
        return;
    switch (event->code) {
    case 2: case 3: case 5:
        m_rows.removeAll(event->loginHandle);
        break;
    case 4:
        addDeviceRow(event->loginHandle);
        break;
    default:
        break;
    }
}
