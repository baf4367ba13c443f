#include "network_adapters.h"

#include "dkv_dev_info.h"
#include "local_config.h"
#include "os_icmp_socket.h"
#include "os_tick_count.h"

#include <QMutex>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>

#include <cstring>

namespace {

bool parse(const QString &text, uint32_t *value) { return osIpv4FromText(text, value); }

void fallbackListing(QVector<TLocalIPInfo> &out)
{
    out.clear();
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
        | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if ((flags & wanted) != wanted || (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QString hw = iface.hardwareAddress();
        if (hw == QLatin1String("00:50:56:C0:00:01") || hw == QLatin1String("00:50:56:C0:00:08"))
            continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            out.append({e.ip().toString(), e.netmask().toString(), QString(), iface.humanReadableName()});
        }
    }
}

} // namespace

void localIPInfoFromAdapters(const QVector<OsAdapter> &adapters, QVector<TLocalIPInfo> &out)
{
    out.clear();
    for (const OsAdapter &a : adapters) {
        // the loopback flag stands in for the "Loopback" word of the adapter names
        if (a.loopback || osAdapterNameIsVirtual(a.name) || osAdapterNameIsVirtual(a.description))
            continue;
        if (!a.operational)
            continue;
        for (const OsAdapterAddress &addr : a.ipv4)
            out.append({osIpv4ToText(addr.ip), osIpv4ToText(osMaskFromPrefix(addr.prefixLength)),
                        QString(), QString()});
    }
}

bool configuredLanAdapters(QVector<TLocalIPInfo> &out)
{
    LocalConfig *config = LocalConfig::instance();
    if (!config)
        return false;
    const QVariant value = config->iniValue(QStringLiteral("DEFAULT_CONFIG/LanAdapters"));
    if (!value.isValid())
        return false;
    // "address/mask" pairs, separated by commas or semicolons (a list when written by QSettings)
    const QString textValue = value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                                   : value.toString();
    out.clear();
    for (const QString &pair : textValue.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const QStringList parts = pair.trimmed().split(QLatin1Char('/'));
        uint32_t ip = 0, mask = 0;
        if (parts.size() != 2 || !parse(parts[0].trimmed(), &ip) || !parse(parts[1].trimmed(), &mask))
            continue;   // a pair that does not read is left out
        out.append({parts[0].trimmed(), parts[1].trimmed(), QString(), QString()});
    }
    return true;
}

void getLocalIPInfoList(QVector<TLocalIPInfo> &out)
{
    // the configured adapters take the place of the machine's (tests and the demo: loopback)
    if (configuredLanAdapters(out))
        return;
    QVector<OsAdapter> adapters;
    if (osListAdapters(&adapters))
        localIPInfoFromAdapters(adapters, out);
    else
        out.clear();
    if (out.isEmpty())
        fallbackListing(out);
}

bool isOnLocalSubnet(const QString &ip, const QString &mask, const QVector<TLocalIPInfo> &adapters)
{
    uint32_t a = 0, m = 0;
    if (!parse(ip, &a) || !parse(mask, &m))
        return false;
    for (const TLocalIPInfo &info : adapters) {
        uint32_t b = 0, bm = 0;
        if (parse(info.ip, &b) && parse(info.mask, &bm) && (a & m) == (b & bm))
            return true;
    }
    return false;
}

bool hasAddressConflict(const QString &ip, const QString &serial, const DKV_DEV_INFO *records,
                        int count)
{
    if (ip.isEmpty() || serial.isEmpty() || !records)
        return false;
    const QByteArray ipBytes = ip.toUtf8();
    const QByteArray serialBytes = serial.toUtf8();
    for (int i = 0; i < count; ++i) {
        const DKV_DEV_INFO &r = records[i];
        if (fieldBytes(r.szDevKey) == ipBytes && fieldBytes(r.szDevId) != serialBytes)
            return true;
    }
    return false;
}

namespace {
QMutex s_pingHookMutex;
PingHostFunction s_pingHook;
} // namespace

void setPingHostHook(PingHostFunction hook)
{
    QMutexLocker lock(&s_pingHookMutex);
    s_pingHook = std::move(hook);
}

int pingHost(uint32_t addr)
{
    PingHostFunction hook;
    {
        QMutexLocker lock(&s_pingHookMutex);
        hook = s_pingHook;
    }
    if (hook)
        return hook(addr);
    OsIcmpSocket socket;
    return pingHost(addr, socket);
}

int pingHost(uint32_t addr, OsIcmpSocket &socket)
{
    if (!socket.open())
        return -1;
    for (uint16_t attempt = 0; attempt < 3; ++attempt) {
        uint8_t req[12] = {};
        req[0] = 8;   // echo request
        const uint16_t word = htons(attempt);
        std::memcpy(req + 4, &word, 2);   // identifier (the kernel replaces it)
        std::memcpy(req + 6, &word, 2);   // sequence
        const uint32_t tick = static_cast<uint32_t>(osTickCount64());
        for (int i = 0; i < 4; ++i)
            req[8 + i] = static_cast<uint8_t>(tick >> (8 * i));
        const uint16_t sum = osInternetChecksum(req, sizeof req);
        std::memcpy(req + 2, &sum, 2);
        if (socket.sendTo(req, sizeof req, addr) != static_cast<int>(sizeof req)) {
            socket.close();
            return -1;
        }
        const int ready = socket.waitReadable(100);
        if (ready < 0) {
            socket.close();
            return -1;
        }
        if (ready == 0)
            continue;
        uint8_t reply[256];
        uint32_t from = 0;
        const int n = socket.receiveFrom(reply, sizeof reply, &from);
        if (n <= 0) {
            socket.close();
            return -1;
        }
        // datagram sockets hand over the ICMP message alone; the sender comes apart
        if (from == addr && n >= 8 && reply[0] == 0) {
            socket.close();
            return 0;
        }
        QThread::msleep(100);
    }
    socket.close();
    return 1;
}

int findFreeIPsFrom(const QString &startIp, const QString &mask, const QString &gateway, int count,
                    QVector<TLocalIPInfo> &out)
{
    return findFreeIPsFrom(startIp, mask, gateway, count, out,
                           [](uint32_t a) { return pingHost(a); });
}

int findFreeIPsFrom(const QString &startIp, const QString &mask, const QString &gateway, int count,
                    QVector<TLocalIPInfo> &out, const PingHostFunction &ping)
{
    uint32_t start = 0, m = 0;
    if (!parse(startIp, &start) || !parse(mask, &m) || out.size() >= count)
        return out.size();
    const uint32_t network = start & m;
    const uint32_t broadcast = start | ~m;
    QString gw = gateway;
    uint64_t first = uint64_t(network) + 2;
    if (!gw.isEmpty()) {
        first = uint64_t(network) + 1;
    } else {
        gw = osIpv4ToText(network + 1);
    }
    for (uint64_t a = first; a + 1 <= uint64_t(broadcast); ++a) {
        const uint32_t addr = static_cast<uint32_t>(a);
        if (addr < start)
            continue;
        const QString text = osIpv4ToText(addr);
        if (text == gw)
            continue;
        if (ping(htonl(addr)) == 1) {
            out.append({text, mask, gw, QString()});
            if (out.size() >= count)
                break;
        }
    }
    return out.size();
}

int findFreeIPAddresses(int count, QVector<TLocalIPInfo> &out, const std::atomic_uchar *stop)
{
    QVector<TLocalIPInfo> adapters;
    getLocalIPInfoList(adapters);
    return findFreeIPAddressesOn(adapters, count, out, stop, [](uint32_t a) { return pingHost(a); });
}

int findFreeIPAddressesOn(const QVector<TLocalIPInfo> &adapters, int count,
                          QVector<TLocalIPInfo> &out, const std::atomic_uchar *stop,
                          const PingHostFunction &ping)
{
    auto stopped = [stop] { return stop && stop->load() != 0; };
    for (const TLocalIPInfo &adapter : adapters) {
        if (stopped() || out.size() >= count)
            break;
        uint32_t own = 0, m = 0;
        if (!parse(adapter.ip, &own) || !parse(adapter.mask, &m))
            continue;
        const uint32_t network = own & m;
        const uint32_t broadcast = own | ~m;
        const QString gw = osIpv4ToText(network + 1);
        for (int64_t a = int64_t(broadcast) - 1; a >= int64_t(network) + 2; --a) {
            const uint32_t addr = static_cast<uint32_t>(a);
            if (addr == own)
                continue;
            if (stopped())
                return out.size();
            if (ping(htonl(addr)) == 1) {
                out.append({osIpv4ToText(addr), adapter.mask, gw, adapter.name});
                if (out.size() >= count)
                    return out.size();
            }
        }
    }
    return out.size();
}
