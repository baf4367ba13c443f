#pragma once
// The data-plan and device-error reminder laid over a live pane or a playback cell: a
// centred plain-text message and, when the plan can be bought, the "activate now"
// button. The panel sizes itself to its text (at least as wide as the button, at most
// as wide as its parent, where it wraps) and stays centred in its parent.

#include <QWidget>

namespace Ui {
class ComboRemindWidget;
}

class QLabel;
class QPushButton;

class ComboRemindWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ComboRemindWidget(QWidget *parent = nullptr);
    ~ComboRemindWidget() override;

    // Plain text: device and plan texts never format the reminder.
    void setRemindText(const QString &text);
    // setPurchaseVisible and setRemindText in one call.
    void setRemindText(const QString &text, bool purchaseVisible);
    // The plan can be bought: the button shows, unless a patrol runs.
    void setPurchaseVisible(bool visible);
    // False while a patrol runs: the button hides, the text stays.
    void setShowAllowed(bool allowed);
    void updateLayout();

    QString remindText() const;
    bool isPurchaseVisible() const { return m_purchaseVisible; }
    bool isShowAllowed() const { return m_showAllowed; }
    bool isBuyRowShown() const;
    QLabel *label() const;
    QPushButton *buyButton() const;

signals:
    void signalPurchaseBtnClicked();

private:
    void applyBuyRow(bool wasShown);

    Ui::ComboRemindWidget *ui;
    bool m_purchaseVisible = true;
    bool m_showAllowed = true;
};
