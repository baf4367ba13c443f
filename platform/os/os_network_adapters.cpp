#include "os_network_adapters.h"

#include <QFile>
#include <QMap>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

bool osListAdapters(QVector<OsAdapter> *out)
{
    if (!out)
        return false;
    out->clear();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    QMap<QString, int> index;   // one adapter per name, in first-seen order
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        if (!it->ifa_name)
            continue;
        const QString name = QString::fromLocal8Bit(it->ifa_name);
        int i = index.value(name, -1);
        if (i < 0) {
            OsAdapter a;
            a.name = name;
            a.operational = (it->ifa_flags & IFF_UP) && (it->ifa_flags & IFF_RUNNING);
            a.loopback = it->ifa_flags & IFF_LOOPBACK;
            out->append(a);
            i = out->size() - 1;
            index.insert(name, i);
        }
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET) {
            OsAdapterAddress addr;
            addr.ip = ntohl(reinterpret_cast<const sockaddr_in *>(it->ifa_addr)->sin_addr.s_addr);
            if (it->ifa_netmask)
                addr.prefixLength = osPrefixFromMask(
                    ntohl(reinterpret_cast<const sockaddr_in *>(it->ifa_netmask)->sin_addr.s_addr));
            (*out)[i].ipv4.append(addr);
        }
    }
    freeifaddrs(list);
    return true;
}

bool osAdapterNameIsVirtual(const QString &text)
{
    static const char *const words[] = {"Virtual", "VPN", "Hyper-V", "Docker", "Loopback",
                                        "Tunnel", "veth", "virbr", "br-", "tun", "tap", "wg"};
    for (const char *w : words) {
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int osPrefixFromMask(uint32_t mask)
{
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n)))
        ++n;
    return n;
}

uint32_t osMaskFromPrefix(int prefixLength)
{
    if (prefixLength <= 0)
        return 0;
    if (prefixLength >= 32)
        return 0xFFFFFFFFu;
    return ~((1u << (32 - prefixLength)) - 1u);
}

QString osIpv4ToText(uint32_t ip)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF);
}

bool osIpv4FromText(const QString &text, uint32_t *ip)
{
    in_addr a{};
    const QByteArray bytes = text.trimmed().toLatin1();
    if (inet_pton(AF_INET, bytes.constData(), &a) != 1)
        return false;
    if (ip)
        *ip = ntohl(a.s_addr);
    return true;
}

QMap<QString, uint32_t> osDefaultGateways(const QString &routeFile)
{
    QMap<QString, uint32_t> out;
    QFile f(routeFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    f.readLine();   // header
    while (!f.atEnd()) {
        const QList<QByteArray> cols = f.readLine().simplified().split(' ');
        if (cols.size() < 4)
            continue;
        bool okDest = false, okGw = false, okFlags = false;
        const uint32_t dest = cols[1].toUInt(&okDest, 16);
        const uint32_t gw = cols[2].toUInt(&okGw, 16);
        const uint32_t flags = cols[3].toUInt(&okFlags, 16);
        // the kernel prints the addresses as network-order words in host order
        if (!okDest || !okGw || !okFlags || dest != 0 || !(flags & 0x2) || gw == 0)
            continue;
        const QString name = QString::fromLatin1(cols[0]);
        if (!out.contains(name))
            out.insert(name, ntohl(gw));
    }
    return out;
}
