#pragma once

#include <QPointer>
#include <QWidgetAction>

class TActionWidget;

// A menu action shown as a TActionWidget; a click on the widget triggers the action.
class TWidgetAction : public QWidgetAction
{
    Q_OBJECT
public:
    explicit TWidgetAction(const QString &text, QWidget *parent = nullptr);
    ~TWidgetAction() override;

    void setCheckable(bool checkable);
    void setChecked(bool checked);
    void setText(const QString &text);
    bool isChecked() const;

    TActionWidget *actionWidget() const { return m_widget; }

private:
    QPointer<TActionWidget> m_widget;
};
