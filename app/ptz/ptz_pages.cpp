#include "ptz_pages.h"

#include "mainview_ptz_widget.h"

#include <QPushButton>
#include <QVBoxLayout>

PTZPageBase::PTZPageBase(MainviewPTZWidget *panel) : QWidget(panel), m_panel(panel) {}

PTZPresetWidget::PTZPresetWidget(MainviewPTZWidget *panel)
    : PTZPageBase(panel), m_btnPresetWatch(new QPushButton(tr("Watch guard"), this))
{
    m_btnPresetWatch->setObjectName(QStringLiteral("m_btnPresetWatch"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addStretch(1);
    layout->addWidget(m_btnPresetWatch);
    m_btnPresetWatch->hide();
}
