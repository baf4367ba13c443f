#include "main_view.h"

#include "mainview_device_list.h"
#include "mainview_video_widget.h"

#include <QHBoxLayout>

MainView::MainView(QWidget *parent)
    : QWidget(parent), m_deviceList(new MainviewDeviceList(this)), m_videoWidget(new MainviewVideoWidget(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_deviceList);
    layout->addWidget(m_videoWidget, 1);
}
