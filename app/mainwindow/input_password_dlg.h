#pragma once
// A plain prompt for a user name and a password. The caller gives the title and two
// outputs with their capacity; they are written only when both fields were filled.

#include "drop_shadow_widget.h"

#include <cstddef>

class QLabel;
class QLineEdit;
class QPushButton;

class InputPasswordDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit InputPasswordDlg(QWidget *parent = nullptr);

    // The outputs receive NUL-terminated UTF-8 texts cut to their capacity (bytes,
    // the NUL included, never inside a character); null outputs are not written.
    void setPrompt(const char *title, char *userName, size_t userNameCapacity, char *password,
                   size_t passwordCapacity);

    QLineEdit *userNameEdit() const { return m_UserNamelineEdit; }
    QLineEdit *passwordEdit() const { return m_PassWdlineEdit; }
    QLabel *textInfoLabel() const { return m_lblTextInfo; }
    QPushButton *okButton() const { return m_OKBtn; }

public slots:
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_lblIPTitle;
    QLabel *m_lblUserName;
    QLineEdit *m_UserNamelineEdit;
    QLabel *m_lblPassword;
    QLineEdit *m_PassWdlineEdit;
    QLabel *m_lblTextInfo;
    QPushButton *m_OKBtn;
    QPushButton *m_CancelBtn;
    QPushButton *m_btnClose;
    char *m_userOut = nullptr;
    size_t m_userCapacity = 0;
    char *m_passwordOut = nullptr;
    size_t m_passwordCapacity = 0;
};
