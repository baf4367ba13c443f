#pragma once
// One cloud login attempt off the GUI thread: the login dialog sets the parameters,
// starts the thread and gets the result back as a queued signal.

#include "login_method.h"

#include <QString>
#include <QThread>

#include <atomic>

class LoginWidget;
class VantoraClientFunction;

class LoginThread : public QThread
{
    Q_OBJECT
public:
    explicit LoginThread(QObject *parent = nullptr);

    // Set before start(); not touched while the attempt runs.
    void setLoginParam(int method, const QString &user, const QString &secret);
    void setOwner(LoginWidget *owner) { m_owner = owner; }
    void setStop(bool stop) { m_stop = stop; }
    bool isStopped() const { return m_stop.load(); }
    LoginMethod method() const { return m_method; }
    // The secret of the last attempt; read on the GUI thread once its result is there.
    QString secret() const { return m_secret; }

signals:
    // 999 first ("logging in") for every method but the QR-code one, then the result.
    void signalLoginResult(LoginMethod method, int ret, QString msg);

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{true};
    LoginWidget *m_owner = nullptr;
    VantoraClientFunction *m_client = nullptr;   // taken on the GUI thread with the parameters
    LoginMethod m_method = LOGIN_METHOD_PASSWORD;
    QString m_user;
    QString m_secret;
};
