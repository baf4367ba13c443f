#pragma once
// A worker thread of the library's device layer: every 100 ms it answers queued
// requests for free IPv4 addresses in a subnet, and on two periods it checks whether the
// cloud service is reachable and re-reads the local network adapters.

#include "ostrel_global.h"

#include "t_local_ip_info.h"
#include "t_singleton.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

struct OSTREL_EXPORT TRequestFreeIPBody {
    QString requestId;
    TLocalIPInfo ipInfo;   // the address to start from, its mask, the gateway (may be empty)
    int direction = 1;     // non-zero: upward
    int count = 1;         // free addresses wanted
};

class OSTREL_EXPORT NetworkManager : public QThread, public TSingleton<NetworkManager>
{
    Q_OBJECT
    friend class TSingleton<NetworkManager>;

public:
    // (host, tries, time-out ms) -> reachable; the default asks NetworkFundara::isOnline
    using Probe = std::function<bool(const QString &, int, int)>;

    void setOnlineCheckIntervalTime(int ms);
    void setGetNetworkInfoIntervalTime(int ms);
    bool isOnline();
    void getFreeIPAddr(const TRequestFreeIPBody &request);

    // The host of the cloud service whose reachability is checked.
    void setReachabilityHost(const QString &host);
    QString reachabilityHost() const;
    // Replaces the reachability test of every check and scan (tests, diagnostics).
    void setProbe(Probe probe);
    bool isStopped() const { return m_stop; }

signals:
    void signalCheckOnlineResult(bool isOnline);
    void signalGetNetworkInfoResult(QVector<TLocalIPInfo> outIpInfoList);
    void signalGetFreeIPAddrResult(QString requestId, QVector<TLocalIPInfo> outIpInfoList);

public slots:
    void slotCloseApp();

protected:
    void run() override;

private:
    NetworkManager();
    ~NetworkManager() override;

    bool probe(const QString &host, int tries, int timeoutMs);
    // false when stopped during the scan (no result is emitted then)
    bool scanFreeAddresses(const TRequestFreeIPBody &request, QVector<TLocalIPInfo> *out);

    QMutex m_requestMutex;   // guards m_requestList
    QList<TRequestFreeIPBody> m_requestList;
    std::atomic<int> m_onlineCheckIntervalMs{10000};
    std::atomic<int> m_networkInfoIntervalMs{10000};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};

    mutable QMutex m_settingsMutex;   // guards m_host and m_probe
    QString m_host;
    Probe m_probe;
};
