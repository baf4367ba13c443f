#pragma once

#include <QPointer>
#include <QWidget>

class BatchOperationDlg;
class QTableWidget;
struct DKV_DEV_INFO;
struct TDevResponseInfo;

// The device management page: the table of added devices.
class DeviceManageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceManageWidget(QWidget *parent = nullptr);

    // The batch operation dialog open on this page, null when none.
    QPointer<BatchOperationDlg> batchOperationDlg;

    void reloadAddedDevices();
    void removeDeviceRows(DKV_DEV_INFO *records, int count);
    void updateDeviceStatus(DKV_DEV_INFO *device);
    void onDeviceTypeResponse(TDevResponseInfo *response);
    void updateLayout() {}

    QTableWidget *table() const { return m_table; }
    int rowOf(const QString &key) const;

private:
    QTableWidget *m_table;
};
