#pragma once

#include <QWidget>

class MainviewDeviceList;
class MainviewVideoWidget;

// The live-view page: the device list on the left and the video grid.
class MainView : public QWidget
{
    Q_OBJECT
public:
    explicit MainView(QWidget *parent = nullptr);

    MainviewVideoWidget *videoWidget() const { return m_videoWidget; }
    MainviewDeviceList *deviceList() const { return m_deviceList; }

private:
    MainviewDeviceList *m_deviceList;
    MainviewVideoWidget *m_videoWidget;
};
