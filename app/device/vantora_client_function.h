#pragma once
// The one client object of the main program. It owns the device registry; every
// other part reaches the registry through g_clientFunction, which is null until
// the login page or the main window creates the client.

#include <QObject>

class DevInfoManager;
class QWidget;

class VantoraClientFunction : public QObject {
    Q_OBJECT
public:
    explicit VantoraClientFunction(QWidget *receiver);
    ~VantoraClientFunction() override;

    DevInfoManager *getDevInfoManager() const { return m_devInfoManager; }
    QWidget *receiver() const { return m_receiver; }

private:
    QWidget *m_receiver = nullptr;
    DevInfoManager *m_devInfoManager = nullptr;
};

extern VantoraClientFunction *g_clientFunction;
