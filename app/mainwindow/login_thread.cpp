#include "login_thread.h"

#include "vantora_client_function.h"

LoginThread::LoginThread(QObject *parent) : QThread(parent) {}

void LoginThread::setLoginParam(int method, const QString &user, const QString &secret)
{
    m_method = LoginMethod(method);
    m_user = user;
    m_secret = secret;
    m_client = g_clientFunction;
}

void LoginThread::run()
{
    m_stop = false;
    if (m_method != LOGIN_METHOD_QRCODE_ENCRYPT)
        emit signalLoginResult(m_method, 999, QString());
    QString msg;
    int ret = -1;
    try {
        ret = m_client ? m_client->cloudLogin(m_method, m_user, m_secret, &msg) : -1;
    } catch (...) {
        // nothing may leave the thread; the attempt counts as failed
        ret = -1;
    }
    emit signalLoginResult(m_method, ret, msg);
    m_stop = true;
}
