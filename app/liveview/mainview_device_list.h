#pragma once

#include <QVector>
#include <QWidget>

struct DKV_DEV_INFO;
class QTreeWidget;

// The live view's device list: the device tree of groups, devices and channels.
class MainviewDeviceList : public QWidget
{
    Q_OBJECT
public:
    explicit MainviewDeviceList(QWidget *parent = nullptr);

    // Replaces the shown devices (tree order is the given order within each group).
    void setDevices(const QVector<DKV_DEV_INFO *> &devices);
    QVector<DKV_DEV_INFO *> getDevicesInTreeOrder() const;
    // Refreshes the rows of the device from its record; 0 when it has a row, else -1.
    int updateDeviceStatus(DKV_DEV_INFO *device);

signals:
    // The operator asked for a second login from the list's login rows.
    void sigLoginAnother();

private:
    QTreeWidget *m_tree;
    QVector<DKV_DEV_INFO *> m_devices;
};
