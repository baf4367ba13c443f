#pragma once
// The data-plan and device-error reminder shown over a live pane. This form keeps and
// shows its text and the purchase button; the guidance it leads to comes later.

#include <QWidget>

class QLabel;
class QPushButton;

class ComboRemindWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ComboRemindWidget(QWidget *parent = nullptr);

    // Plain text: device and plan texts never format the reminder.
    void setRemindText(const QString &text, bool purchaseVisible);
    // The playback cells' form: the text alone, the panel sized to it and centred.
    void setRemindText(const QString &text);
    void setPurchaseVisible(bool visible);
    // Sizes the panel to its text (and button) and centres it in the parent widget.
    void updateLayout();
    QString remindText() const;
    bool isPurchaseVisible() const;
    // While a patrol runs the reminder stays hidden.
    void setShowAllowed(bool allowed);
    bool isShowAllowed() const { return m_showAllowed; }

signals:
    void signalPurchaseBtnClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_text;
    QPushButton *m_purchase;
    bool m_showAllowed = true;
};
