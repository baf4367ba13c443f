// The network status answer (1026: wired link, wireless link, cloud login) and the
// access points a camera sees (1050).

#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

#include <QtGlobal>

using RemoteCfgXml::text;
using RemoteCfgXml::toInt;

int RemoteCfgStore::dealNetworkStatusXml(const char *answer, int)
{
    // The flags describe the last status answer, even one that does not parse: the
    // wireless values go first, the wired and cloud values keep their last answer.
    WIRELESS_NETWORK = TWirelessNetworkSection{};
    CLOUD.present = false;

    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("WIRE_NETWORK")) {
            // the status answer names the wired values otherwise than answer 305 does
            TLanConfigSection &s = LANConfig;
            s.MacAddress = text(e, "MacAddress");
            s.DHCP = text(e, "IPType");
            s.IPAddress = text(e, "IPAddress");
            s.Netmask = text(e, "Netmask");
            s.Gateway = text(e, "Gateway");
            s.DNS1 = text(e, "Dns1");
            s.DNS2 = text(e, "Dns2");
            s.MTU = text(e, "MTU");
            s.AllNetConnectEnable = text(e, "AllNetConnectEnable");
        } else if (tag == QLatin1String("WIRELESS_NETWORK")) {
            TWirelessNetworkSection &s = WIRELESS_NETWORK;
            s.present = true;
            s.MacAddress = text(e, "MacAddress");
            s.IPAddress = text(e, "IPAddress");
            s.Netmask = text(e, "Netmask");
            s.Gateway = text(e, "Gateway");
            s.ESSID = text(e, "ESSID");
            s.OperationMode = text(e, "OperationMode");
            s.AccessPoint = text(e, "AccessPoint");
            s.Bitrate = text(e, "Bitrate");
            s.Frequency = text(e, "Frequency");
            s.EncrptType = text(e, "EncrptType");
            s.LinkQuality = text(e, "LinkQuality");
            s.SignalLevel = text(e, "SignalLevel");
            s.Noise = text(e, "Noise");
        } else if (tag == QLatin1String("CLOUD")) {
            CLOUD.present = true;
            CLOUD.LoginStatus = text(e, "LoginStatus");
            CLOUD.ID = text(e, "ID");
        }
    }
    return 0;
}

int RemoteCfgStore::dealWifiApListXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    std::vector<std::unique_ptr<TWifiApInfo>> &list = WifiApList.entries;
    list.clear();
    size_t dropped = 0;
    for (QDomElement e = root.firstChildElement(QStringLiteral("WifiAp")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("WifiAp"))) {
        if (list.size() >= TWifiApListSection::kMaxEntries) {
            ++dropped;
            continue;
        }
        auto ap = std::make_unique<TWifiApInfo>();
        ap->Ssid = text(e, "Ssid");
        ap->WirelessMode = text(e, "WirelessMode");
        ap->AuthMode = text(e, "AuthMode");
        ap->EncryptType = text(e, "EncryptType");
        ap->Quality = toInt(e, "Quality");
        ap->SignalLevel = toInt(e, "SignalLevel");
        ap->NoiseLevel = toInt(e, "NoiseLevel");
        list.push_back(std::move(ap));
    }
    if (dropped)
        qWarning("access point list: kept %zu entries, dropped %zu more", list.size(), dropped);
    return 0;
}
