#include "zel_wait_widge.h"

#include <QLabel>
#include <QVBoxLayout>

ZEL_Wait_Widge::ZEL_Wait_Widge(DKV_DEV_INFO *dev, QWidget *parent)
    : RemoteCfg_Widget(dev, parent)
{
    m_label = new QLabel(tr("Get System Config Information..."), this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(25, 25, 25, 0);
    m_layout->addWidget(m_label);
    m_layout->setAlignment(Qt::AlignTop);
}

void ZEL_Wait_Widge::setWaitText(const QString &text)
{
    m_label->setText(text);
}

QString ZEL_Wait_Widge::waitText() const
{
    return m_label->text();
}
