#pragma once

#include <QWidget>

class DeviceManageWidget;
struct DKV_DEV_INFO;
struct TDevResponseInfo;

// The main window's device management page: a thin container of DeviceManageWidget.
class CDeviceManagement : public QWidget
{
    Q_OBJECT
public:
    explicit CDeviceManagement(QWidget *parent = nullptr);
    ~CDeviceManagement() override;

    void updateLayout();
    void reloadAddedDevices();
    void removeDeviceRows(DKV_DEV_INFO *records, int count);
    int updateDeviceStatus(DKV_DEV_INFO *device);
    int onDeviceTypeResponse(TDevResponseInfo *response);
    void onBatchDeviceStateChanged(TDevResponseInfo *event);

    DeviceManageWidget *page() const { return m_page; }

private:
    DeviceManageWidget *m_page;
};
