#pragma once
// Queries about the local network adapters and reachability of hosts.

#include "t_local_ip_info.h"
#include "t_singleton.h"

#include <QString>
#include <QStringList>
#include <QVector>

class NetworkFundara : public TSingleton<NetworkFundara>
{
    friend class TSingleton<NetworkFundara>;

public:
    // MAC addresses ("AA:BB:CC:DD:EE:FF") of Ethernet and wireless adapters, physical
    // adapters first, each group in name order; possibly empty.
    static QStringList getEthernetMacAddr();
    // True when `host` (name or address) answers an ICMP echo (or, where ICMP sockets
    // are not allowed, a TCP connection attempt) within `timeoutMs`, in up to `tries`
    // attempts. Blocks the calling thread.
    static bool isOnline(const QString &host, int tries, int timeoutMs);
    // Replaces `out` with one record per IPv4 address of every running, non-loopback
    // adapter (gateway: the adapter's default route, when there is one).
    static void getNetworkInfo(QVector<TLocalIPInfo> &out);

private:
    NetworkFundara() = default;
    ~NetworkFundara() = default;
};
