#pragma once

#include <QWidget>

namespace Ui { class TActionWidget; }

// The widget of a menu entry: a 24-pixel check area and a text label, highlighted while
// the mouse is over it. A press on it reports a click (and flips the mark when checkable).
class TActionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TActionWidget(QWidget *parent = nullptr);
    ~TActionWidget() override;

    void setChecked(bool checked);
    bool isChecked() const;
    void setCheckable(bool checkable);
    bool isCheckable() const { return m_checkable; }
    void setText(const QString &text);
    QString text() const;
    // Whether the check mark page is the one shown.
    bool isMarkVisible() const;

signals:
    void signalActionClicked(bool checked = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Ui::TActionWidget *ui;
    bool m_checkable = false;
};
