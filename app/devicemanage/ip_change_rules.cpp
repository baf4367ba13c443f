#include "ip_change_rules.h"

#include "dkv_dev_info.h"
#include "network_adapters.h"
#include "os_network_adapters.h"

#include <QMap>
#include <QRegularExpression>

#include <cstddef>
#include <cstring>

static_assert(offsetof(__NetSDK_IPC_ENTRYV2, netReserved) == DVK_SEARCH_NET_BLOCK_OFFSET, "net block offset");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, reserved2) + sizeof(__NetSDK_IPC_ENTRYV2::reserved2)
                      - offsetof(__NetSDK_IPC_ENTRYV2, netReserved) == DVK_SEARCH_NET_BLOCK_SIZE + 80,
              "net block size");
static_assert(sizeof(DKV_DEV_INFO::netBlock) == DVK_SEARCH_NET_BLOCK_SIZE, "record net block size");

namespace ipchange {

namespace {
bool parse(const QString &t, uint32_t *v) { return osIpv4FromText(t, v); }
}

bool isIPv4Text(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
        "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$"));
    return re.match(text).hasMatch();
}

bool sameSubnet(const QString &ip, const QString &gateway, const QString &mask)
{
    uint32_t a = 0, g = 0, m = 0;
    if (!parse(ip, &a) || !parse(gateway, &g) || !parse(mask, &m))
        return false;
    return (a & m) == (g & m);
}

bool hostPartValid(const QString &ip, const QString &mask)
{
    uint32_t a = 0, m = 0;
    if (!parse(ip, &a) || !parse(mask, &m))
        return false;
    const uint32_t host = a & ~m;
    return host != 0 && host != ~m;
}

void storeText(char (&field)[64], const QString &text)
{
    QByteArray b = text.toUtf8();
    int n = qMin(b.size(), 63);
    while (n > 0 && n < b.size() && (uchar(b[n]) & 0xC0) == 0x80)
        --n;   // do not split a character
    std::memset(field, 0, sizeof field);
    std::memcpy(field, b.constData(), size_t(n));
}

void setStaticAddress(__NetSDK_IPC_ENTRYV2 &entry, const QString &ip, const QString &mask,
                      const QString &gateway)
{
    entry.iDhcp = 0;
    storeText(entry.szIp, ip);
    storeText(entry.szMask, mask);
    storeText(entry.szGateway, gateway);
}

void copyNetBlock(DKV_DEV_INFO &record, const __NetSDK_IPC_ENTRYV2 &entry)
{
    std::memcpy(record.netBlock, entry.netReserved, sizeof record.netBlock);
}

QVector<AdapterSlot> adapterAddressList(const QVector<OsAdapter> &adapters,
                                        const QMap<QString, uint32_t> &gateways,
                                        const QVector<QString> &localAddresses)
{
    QVector<AdapterSlot> table(kAdapterSlots);
    int n = 0;
    for (const OsAdapter &a : adapters) {
        for (const OsAdapterAddress &addr : a.ipv4) {
            if (n >= kAdapterSlots)
                break;
            AdapterSlot &s = table[n++];
            s.ip = osIpv4ToText(addr.ip);
            s.mask = osIpv4ToText(osMaskFromPrefix(addr.prefixLength));
            // a Linux interface has one default gateway: its first address carries it
            if (&addr == &a.ipv4.first() && gateways.contains(a.name))
                s.gateway = osIpv4ToText(gateways.value(a.name));
        }
    }
    for (AdapterSlot &s : table)
        if (!s.ip.isEmpty() && !localAddresses.contains(s.ip))
            s = AdapterSlot();
    return table;
}

QVector<AdapterSlot> getAdapterAddressList()
{
    QVector<TLocalIPInfo> local;
    getLocalIPInfoList(local);
    QVector<QString> localAddresses;
    for (const TLocalIPInfo &l : local)
        localAddresses << l.ip;
    QVector<OsAdapter> adapters;
    if (!osListAdapters(&adapters))
        adapters.clear();
    // configured adapters take the place of the machine's: each pair is an adapter of its own
    bool configured = false;
    {
        QVector<OsAdapter> fromConfig;
        for (const TLocalIPInfo &l : local) {
            bool listed = false;
            for (const OsAdapter &a : adapters)
                for (const OsAdapterAddress &addr : a.ipv4)
                    if (osIpv4ToText(addr.ip) == l.ip && osIpv4ToText(osMaskFromPrefix(addr.prefixLength)) == l.mask)
                        listed = true;
            if (!listed)
                configured = true;
            OsAdapter a;
            a.name = l.name;
            uint32_t ip = 0, m = 0;
            parse(l.ip, &ip);
            parse(l.mask, &m);
            a.ipv4 << OsAdapterAddress{ip, osPrefixFromMask(m)};
            fromConfig << a;
        }
        if (configured)
            adapters = fromConfig;
    }
    return adapterAddressList(adapters, osDefaultGateways(), localAddresses);
}

} // namespace ipchange
