#pragma once
// The login dialog of the start-up sequence and of a second login. This form signs the
// local user "admin" in without asking; the full dialog replaces it.

#include <QDialog>

class LoginWidget : public QDialog
{
    Q_OBJECT
public:
    explicit LoginWidget(QWidget *parent = nullptr);

    // 0 when an automatic login succeeded; the caller then does not run the dialog.
    int autoLogin();
    // The login type (0 local, 1 cloud, 2 QR code) of a login added to a running one.
    void setLoginAnother(int loginType);

private:
    int m_loginAnother = -1;
};
