// The network configuration answers: the whole configuration (300) and the single
// answers of the wired LAN (305), Wi-Fi (306), ADSL (310), DDNS (311), PPTP (314) and cloud
// host (315).
// Answer 300 writes the same values as the single answers, with no required attributes;
// a single answer is stored only when its root carries its two required attributes.
// Values are never logged: several of them are passwords and keys.

#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

using RemoteCfgXml::text;

namespace {

void readLan(const QDomElement &e, TLanConfigSection *s)
{
    s->MacAddress = text(e, "MacAddress");
    s->DHCP = text(e, "DHCP");
    s->IPAddress = text(e, "IPAddress");
    s->Netmask = text(e, "Netmask");
    s->Gateway = text(e, "Gateway");
    s->DNS1 = text(e, "DNS1");
    s->DNS2 = text(e, "DNS2");
    s->MTU = text(e, "MTU");
    s->AllNetConnectEnable = text(e, "AllNetConnectEnable");
}

void readWirelessEncrypt(const QDomElement &e, TWirelessEncryptValues *s)
{
    s->Enable = text(e, "Enable");
    s->EncryptType = text(e, "EncryptType");
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == QLatin1String("WEPEncrypt")) {
            TWepEncryptValues &w = s->WEPEncrypt;
            w.AuthMode = text(c, "AuthMode");
            w.KeyIndex = text(c, "KeyIndex");
            w.EncryptType = text(c, "EncryptType");
            w.KeyMode = text(c, "KeyMode");
            w.KeyValue = text(c, "KeyValue");
        } else if (c.tagName() == QLatin1String("WPAEncrypt")) {
            TWpaEncryptValues &w = s->WPAEncrypt;
            w.EncryptType = text(c, "EncryptType");
            w.AuthMode = text(c, "AuthMode");
            w.KeyValue = text(c, "KeyValue");
        }
    }
}

// the WIFIConfig element; ping is null for answer 300, which does not carry the watchdog
void readWifi(const QDomElement &e, TWifiConfigSection *s, TPingWatchConfigSection *ping)
{
    s->Version = text(e, "Version");
    s->Enable = text(e, "Enable");
    s->DHCP = text(e, "DHCP");
    s->IPAddress = text(e, "IPAddress");
    s->Netmask = text(e, "Netmask");
    s->Gateway = text(e, "Gateway");
    s->OperationMode = text(e, "OperationMode");
    s->MacAddress = text(e, "MacAddress");
    s->ChannelNumber = text(e, "ChannelNumber");
    s->Region = text(e, "Region");
    s->ESSID = text(e, "ESSID");
    s->BitRate = text(e, "BitRate");
    s->MacMode = text(e, "MacMode");
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == QLatin1String("WirelessEncrypt")) {
            readWirelessEncrypt(c, &s->WirelessEncrypt);
        } else if (ping && c.tagName() == QLatin1String("PingWatchConfig")) {
            ping->Enable = text(c, "Enable");
            ping->PingAddress = text(c, "PingAddress");
            ping->Interval = text(c, "Interval");
            ping->MaxFail = text(c, "MaxFail");
        }
    }
}

void readAdsl(const QDomElement &e, TAdslConfigSection *s)
{
    s->Enable = text(e, "Enable");
    s->Username = text(e, "Username");
    s->Password = text(e, "Password");
}

void readDdns(const QDomElement &e, TDdnsConfigSection *s)
{
    s->Enable = text(e, "Enable");
    s->Server = text(e, "Server");
    s->Domain = text(e, "Domain");
    s->Username = text(e, "Username");
    s->Password = text(e, "Password");
    s->FreshInterval = text(e, "FreshInterval");
    s->DdnsTypeList = text(e, "DdnsTypeList");
}

void readPptp(const QDomElement &e, TPptpConfigSection *s)
{
    s->Enable = text(e, "Enable");
    s->Server = text(e, "Server");
    s->Username = text(e, "Username");
    s->Password = text(e, "Password");
    s->MTU = text(e, "MTU");
}

void readG3(const QDomElement &e, TG3ConfigSection *s)
{
    s->Enable = text(e, "Enable");
    s->Type = text(e, "Type");
    s->DialNumber = text(e, "DialNumber");
    s->APN = text(e, "APN");
    s->Username = text(e, "Username");
    s->Password = text(e, "Password");
    s->DialOption = text(e, "DialOption");
    s->CenterNumber = text(e, "CenterNumber");
    s->SMSC = text(e, "SMSC");
}

// Loads a single answer: -1 for another root (text that is not XML included), 0 with a
// null root when a required attribute is missing (nothing is stored), 0 with the root.
int loadSingle(const char *answer, const char *rootName, const char *required1, const char *required2,
               QDomDocument *doc, QDomElement *root)
{
    if (!RemoteCfgXml::load(answer, doc) || !RemoteCfgXml::hasRoot(*doc, rootName))
        return -1;
    const QDomElement r = doc->documentElement();
    if (r.hasAttribute(QLatin1String(required1)) && r.hasAttribute(QLatin1String(required2)))
        *root = r;
    return 0;
}

} // namespace

int RemoteCfgStore::dealNetworkConfigXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "NetworkConfig"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    // a node that is not an element (comment, text) has no tag and is skipped
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("LANConfig")) {
            readLan(e, &LANConfig);
        } else if (tag == QLatin1String("WIFIConfig")) {
            readWifi(e, &WIFIConfig, nullptr);
        } else if (tag == QLatin1String("ADSLConfig")) {
            readAdsl(e, &ADSLConfig);
        } else if (tag == QLatin1String("DDNSConfig")) {
            readDdns(e, &DDNSConfig);
        } else if (tag == QLatin1String("UPNPConfig")) {
            UPNPConfig.Enable = text(e, "Enable");
        } else if (tag == QLatin1String("G3Config")) {
            readG3(e, &G3Config);
        } else if (tag == QLatin1String("PPTPConfig")) {
            readPptp(e, &PPTPConfig);
        } else if (tag == QLatin1String("P2PConfig")) {
            // the cloud password comes only with answer 315
            P2PConfig.Enable = text(e, "Enable");
            P2PConfig.SyncTime = text(e, "SyncTime");
        }
    }
    return 0;
}

int RemoteCfgStore::dealLanConfigXml(const char *answer, int)
{
    QDomDocument doc;
    QDomElement root;
    const int r = loadSingle(answer, "LANConfig", "MacAddress", "Gateway", &doc, &root);
    if (!root.isNull())
        readLan(root, &LANConfig);
    return r;
}

int RemoteCfgStore::dealWifiConfigXml(const char *answer, int)
{
    QDomDocument doc;
    QDomElement root;
    const int r = loadSingle(answer, "WIFIConfig", "MacAddress", "Version", &doc, &root);
    if (!root.isNull())
        readWifi(root, &WIFIConfig, &PingWatchConfig);
    return r;
}

// The ADSL page's own read: its root is read as the ADSLConfig child of 300, which needs
// no attribute either.
int RemoteCfgStore::dealAdslConfigXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "ADSLConfig"))
        return -1;
    readAdsl(doc.documentElement(), &ADSLConfig);
    return 0;
}

int RemoteCfgStore::dealDdnsConfigXml(const char *answer, int)
{
    QDomDocument doc;
    QDomElement root;
    const int r = loadSingle(answer, "DDNSConfig", "Domain", "FreshInterval", &doc, &root);
    if (!root.isNull())
        readDdns(root, &DDNSConfig);
    return r;
}

int RemoteCfgStore::dealPptpConfigXml(const char *answer, int)
{
    QDomDocument doc;
    QDomElement root;
    const int r = loadSingle(answer, "PPTPConfig", "Server", "MTU", &doc, &root);
    if (!root.isNull())
        readPptp(root, &PPTPConfig);
    return r;
}

int RemoteCfgStore::dealP2pConfigXml(const char *answer, int)
{
    QDomDocument doc;
    QDomElement root;
    const int r = loadSingle(answer, "P2PConfig", "Enable", "SyncTime", &doc, &root);
    if (!root.isNull()) {
        P2PConfig.Enable = text(root, "Enable");
        P2PConfig.SyncTime = text(root, "SyncTime");
        P2PConfig.Passwd = text(root, "Passwd");
        P2PConfig.PasswdConfirm = P2PConfig.Passwd;
    }
    return r;
}
