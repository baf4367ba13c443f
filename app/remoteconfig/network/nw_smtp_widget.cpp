#include "nw_smtp_widget.h"

#include <QHBoxLayout>
#include <QLabel>

NW_SMTP_Widget::NW_SMTP_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    auto *label = new QLabel(QStringLiteral("NW_SMTP_Widget"));   // the class name, never translated
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    layout->addWidget(label);
    layout->addStretch();
    setLayout(layout);
}

NW_SMTP_Widget::~NW_SMTP_Widget() = default;
