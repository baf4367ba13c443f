#pragma once
// The lock screen: a small modal dialog over the main window that stays until the
// password of this run's login is typed. While it is shown the whole program takes no
// mouse or key input anywhere else (floating and full-screen windows included);
// window-system close requests are refused.

#include "drop_shadow_widget.h"

#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class LockScreenWidget : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit LockScreenWidget(QWidget *parent = nullptr);
    ~LockScreenWidget() override;

    // Whether the text is the cloud account's password, asked of the cloud; used after a
    // sign-in by QR code, when no password of the account is known. Tests replace it.
    using CloudPasswordCheck = std::function<bool(const QString &account, const QString &password)>;
    static void setCloudPasswordCheck(CloudPasswordCheck check) { s_cloudCheck = std::move(check); }
    // Equal texts, in a time that does not depend on where they differ.
    static bool secretEquals(const QString &a, const QString &b);

    QLineEdit *passwordEdit() const { return m_password; }
    QPushButton *okButton() const { return m_btnOk; }
    bool isUnlocked() const { return m_unlocked; }
    // A shake of the edit is running.
    bool isShaking() const { return m_shaking; }

public slots:
    void onOKBtnClicked();
    void onbtnCloseclicked();
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool matches(const QString &text) const;
    void shake();

    QLabel *m_title;
    QLineEdit *m_password;
    QPushButton *m_btnOk;
    QPushButton *m_btnClose;
    bool m_unlocked = false;
    bool m_filtering = false;
    bool m_shaking = false;

    static CloudPasswordCheck s_cloudCheck;
};
