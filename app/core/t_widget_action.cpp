#include "t_widget_action.h"

#include "t_action_widget.h"

TWidgetAction::TWidgetAction(const QString &text, QWidget *parent)
    : QWidgetAction(parent), m_widget(new TActionWidget(parent))
{
    m_widget->setText(text);
    setDefaultWidget(m_widget);
    connect(m_widget, qOverload<bool>(&TActionWidget::signalActionClicked), this,
            [this] { activate(QAction::Trigger); });
}

TWidgetAction::~TWidgetAction()
{
    // QWidgetAction deletes its default widget itself; nothing else to release.
}

void TWidgetAction::setCheckable(bool checkable)
{
    if (m_widget)
        m_widget->setCheckable(checkable);
}

void TWidgetAction::setChecked(bool checked)
{
    if (m_widget)
        m_widget->setChecked(checked);
}

void TWidgetAction::setText(const QString &text)
{
    if (m_widget)
        m_widget->setText(text);
}

bool TWidgetAction::isChecked() const { return m_widget ? m_widget->isChecked() : false; }
