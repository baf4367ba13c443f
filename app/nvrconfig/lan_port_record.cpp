#include "lan_port_record.h"

#include <QDomDocument>

#include <cstring>

void clearLanPort(LanPortRecord *port)
{
    std::memset(port, 0, sizeof(*port));
}

void copyLanText(char *field, int size, const QByteArray &utf8)
{
    int n = std::min(int(utf8.size()), size - 1);
    // step back over continuation bytes so a multi-byte character is never cut in half
    if (n < utf8.size())
        while (n > 0 && (uchar(utf8[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, utf8.constData(), size_t(n));
    field[n] = '\0';
}

namespace {

int lanAttrInt(const QDomElement &e, const char *name)
{
    return e.attribute(QLatin1String(name)).toInt();   // missing or not a number: 0
}

void readLanPort(const QDomElement &e, LanPortRecord *port)
{
    port->dhcp = lanAttrInt(e, "DHCP");
    port->conflictSelfAdapt = lanAttrInt(e, "ConflictSelfAda");
    copyLanText(port->ipAddress, sizeof(port->ipAddress), e.attribute(QStringLiteral("IPAddress")).toUtf8());
    copyLanText(port->netmask, sizeof(port->netmask), e.attribute(QStringLiteral("Netmask")).toUtf8());
    copyLanText(port->gateway, sizeof(port->gateway), e.attribute(QStringLiteral("Gateway")).toUtf8());
    copyLanText(port->macAddress, sizeof(port->macAddress), e.attribute(QStringLiteral("MacAddress")).toUtf8());
}

} // namespace

bool readLanAnswer(const char *xml, LanAnswer *out)
{
    if (!xml)
        return false;
    // answers carry several elements side by side: they are read as one body
    QDomDocument doc;
    if (!doc.setContent(QByteArray("<MESSAGE_BODY>") + QByteArray(xml) + QByteArray("</MESSAGE_BODY>")))
        return false;
    LanAnswer a;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("LANConfig")) {
            a.hasLan = true;
            readLanPort(e, &a.lan1);
            a.lan1.mtu = lanAttrInt(e, "MTU");
            a.mtuText = e.attribute(QStringLiteral("MTU"));
            a.dns1 = e.attribute(QStringLiteral("DNS1"));
            a.dns2 = e.attribute(QStringLiteral("DNS2"));
            a.cloudId = e.attribute(QStringLiteral("CloundID"));
            a.login = e.attribute(QStringLiteral("Login"));
        } else if (tag == QLatin1String("NetworkLanMode")) {
            a.hasMode = true;
            a.mode = lanAttrInt(e, "Mode");
            a.defaultGateway = lanAttrInt(e, "DefaultGateWayIndex");
        } else if (tag == QLatin1String("LAN1Config")) {
            a.hasLan2 = true;
            readLanPort(e, &a.lan2);
        }
    }
    if (!a.hasLan && !a.hasMode && !a.hasLan2)
        return false;
    *out = a;
    return true;
}
