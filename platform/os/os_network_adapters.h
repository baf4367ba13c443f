#pragma once
// The PC's network adapters with their IPv4 addresses, from getifaddrs.

#include <QMap>
#include <QString>
#include <QVector>

#include <cstdint>

struct OsAdapterAddress {
    uint32_t ip = 0;       // host byte order
    int prefixLength = 0;  // on-link prefix, from the netmask
};

struct OsAdapter {
    QString name;          // interface name, e.g. "enp3s0"
    QString description;   // empty on Linux (no separate description)
    bool operational = false;   // up and running
    bool loopback = false;
    QVector<OsAdapterAddress> ipv4;
};

// Lists every interface; false when the system refuses the list.
bool osListAdapters(QVector<OsAdapter> *out);

// True when a name or description marks a virtual, VPN, container, bridge, tunnel
// or loopback adapter: the Windows words ("Virtual", "VPN", "Hyper-V", "Docker",
// "Loopback", "Tunnel") and the Linux names ("docker", "veth", "virbr", "br-",
// "tun", "tap", "wg"), ignoring letter case.
bool osAdapterNameIsVirtual(const QString &text);

// Number of leading one bits of a host-order mask (a mask with holes counts its
// leading ones only), and the mask of a prefix length (0..32).
int osPrefixFromMask(uint32_t mask);
uint32_t osMaskFromPrefix(int prefixLength);

// Dotted text of a host-order address, and the host-order value of a dotted text
// (false for anything else).
QString osIpv4ToText(uint32_t ip);
bool osIpv4FromText(const QString &text, uint32_t *ip);

// Gateways of the default routes (destination 0.0.0.0) of a route table in the form of
// /proc/net/route, by interface name, host byte order; the first route of a name counts.
QMap<QString, uint32_t> osDefaultGateways(const QString &routeFile = QStringLiteral("/proc/net/route"));
