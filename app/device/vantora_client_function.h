#pragma once
// The one client object of the main program. It owns the device registry; every
// other part reaches the registry through g_clientFunction, which is null until
// the login page or the main window creates the client.

#include "t_upgrade_info.h"

#include <QObject>

#include <atomic>

class DevInfoManager;
class QWidget;
class VideoManagement;

class VantoraClientFunction : public QObject {
    Q_OBJECT
public:
    explicit VantoraClientFunction(QWidget *receiver);
    ~VantoraClientFunction() override;

    DevInfoManager *getDevInfoManager() const { return m_devInfoManager; }
    VideoManagement *getVideoManagement() const { return m_videoManagement; }
    QWidget *receiver() const { return m_receiver; }

    // Asks the worker for a client upgrade check; the answer comes as
    // signalCheckUpgradeVersionResult.
    void requestCheckUpgradeVersion();
    bool isUpgradeCheckRequested() const { return m_upgradeCheckRequested; }

signals:
    // code 0 when the service answered 200 (the offer in the record), else the
    // service's code and message, or the HTTP result with an empty record.
    void signalCheckUpgradeVersionResult(int code, QString msg, TUpgradeInfo upgradeVerInfo);

private:
    QWidget *m_receiver = nullptr;
    DevInfoManager *m_devInfoManager = nullptr;
    VideoManagement *m_videoManagement = nullptr;
    std::atomic<bool> m_upgradeCheckRequested{false};
};

extern VantoraClientFunction *g_clientFunction;
