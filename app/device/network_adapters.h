#pragma once
// The PC's own IPv4 adapters, subnet tests, free-address search by ping and the
// address-conflict test of LAN search. Reentrant; the searches block (300 ms or
// more per silent address) and run on worker threads.

#include "os_network_adapters.h"
#include "t_local_ip_info.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>

struct DKV_DEV_INFO;
class OsIcmpSocket;

// The usable IPv4 adapters; DEFAULT_CONFIG/LanAdapters ("address/mask" pairs), when set,
// takes the place of the machine's list (an empty value: no adapters).
void getLocalIPInfoList(QVector<TLocalIPInfo> &out);
// The listing rule applied to adapters the caller supplies: virtual and loopback
// adapters and those not up and running give nothing.
void localIPInfoFromAdapters(const QVector<OsAdapter> &adapters, QVector<TLocalIPInfo> &out);

bool isOnLocalSubnet(const QString &ip, const QString &mask, const QVector<TLocalIPInfo> &adapters);
bool hasAddressConflict(const QString &ip, const QString &serial, const DKV_DEV_INFO *records,
                        int count);

// 0 the host answered, 1 no answer to three requests, -1 a socket error (also when
// the ICMP socket cannot be opened).
int pingHost(uint32_t addrNetworkOrder);
int pingHost(uint32_t addrNetworkOrder, OsIcmpSocket &socket);

using PingHostFunction = std::function<int(uint32_t addrNetworkOrder)>;

// Replaces the echo requests of pingHost(uint32_t) (an empty function restores them).
// On loopback every address answers, so tests install a stand-in here.
void setPingHostHook(PingHostFunction hook);

int findFreeIPsFrom(const QString &startIp, const QString &mask, const QString &gateway, int count,
                    QVector<TLocalIPInfo> &out);
int findFreeIPsFrom(const QString &startIp, const QString &mask, const QString &gateway, int count,
                    QVector<TLocalIPInfo> &out, const PingHostFunction &ping);

int findFreeIPAddresses(int count, QVector<TLocalIPInfo> &out, const std::atomic_uchar *stop);
int findFreeIPAddressesOn(const QVector<TLocalIPInfo> &adapters, int count,
                          QVector<TLocalIPInfo> &out, const std::atomic_uchar *stop,
                          const PingHostFunction &ping);
