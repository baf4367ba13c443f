#include "login_widget.h"

#include "app_globals.h"
#include "login_flags.h"

LoginWidget::LoginWidget(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(appName);
}

int LoginWidget::autoLogin()
{
    localUserName = QStringLiteral("admin");
    localUserLoggedIn = true;
    return 0;
}

void LoginWidget::setLoginAnother(int loginType)
{
    m_loginAnother = loginType;
}
