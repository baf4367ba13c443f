// The network, Wi-Fi, DDNS, PPTP, cloud host, GB28181, platform, stream access, network
// status and access point sections of the configuration store. The answer tables list
// the values an answer changes on a store filled beforehand; every other value of these
// sections must keep its text. Then devsim's documents of these codes over the SDK, its
// malformed and cut answers, one camera's values after another camera was adopted, the
// access point cap and the secrets.

#include "devkora_recorder.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remotecfg_fixture.h"
#include "test_support.h"

#include <QByteArrayList>
#include <QMap>

using vantora::test::waitFor;

namespace {

using Values = QMap<QString, QByteArray>;

const QStringList kLan = {"MacAddress", "DHCP", "IPAddress", "Netmask", "Gateway", "DNS1", "DNS2", "MTU",
                          "AllNetConnectEnable"};
const QStringList kWifi = {"Version", "Enable", "DHCP", "IPAddress", "Netmask", "Gateway", "OperationMode",
                           "MacAddress", "ChannelNumber", "Region", "ESSID", "BitRate", "MacMode"};
const QStringList kEncrypt = {"Enable", "EncryptType"};
const QStringList kWep = {"AuthMode", "KeyIndex", "EncryptType", "KeyMode", "KeyValue"};
const QStringList kWpa = {"EncryptType", "AuthMode", "KeyValue"};
const QStringList kPing = {"Enable", "PingAddress", "Interval", "MaxFail"};
const QStringList kAdsl = {"Enable", "Username", "Password"};
const QStringList kDdns = {"Enable", "Server", "Domain", "Username", "Password", "FreshInterval", "DdnsTypeList"};
const QStringList kG3 = {"Enable", "Type", "DialNumber", "APN", "Username", "Password", "DialOption",
                         "CenterNumber", "SMSC"};
const QStringList kPptp = {"Enable", "Server", "Username", "Password", "MTU"};
const QStringList kGb = {"Enable", "DevPort", "ServerID", "ServerName", "ServerIP", "ServerPort", "DevName",
                         "DevID", "Passwd", "Expires", "KeepAlive", "KeepAliveNum", "StreamIdx", "AlarmID"};
const QStringList kMarlix = {"Enable", "Server", "Port", "Username", "Password"};
const QStringList kStream = {"Auth", "VideoPort", "RTPOverRTSP", "PTZPort", "WEBPort"};
const QStringList kWireless = {"MacAddress", "IPAddress", "Netmask", "Gateway", "ESSID", "OperationMode",
                               "AccessPoint", "Bitrate", "Frequency", "EncrptType", "LinkQuality",
                               "SignalLevel", "Noise"};

QStringList without(QStringList names, const QString &name)
{
    names.removeAll(name);
    return names;
}

// <tag a="prefix.a" ...>children</tag>, extra added as raw attribute text
QByteArray el(const char *tag, const QStringList &names, const char *prefix, const QByteArray &children = {},
              const QByteArray &extra = {})
{
    QByteArray t = QByteArray("<") + tag;
    for (const QString &n : names)
        t += " " + n.toLatin1() + "=\"" + prefix + "." + n.toLatin1() + "\"";
    t += extra;
    return children.isEmpty() ? t + " />" : t + ">" + children + "</" + tag + ">";
}

// the changes: "section.name=prefix.name" for each name
QByteArrayList set(const char *section, const QStringList &names, const char *prefix)
{
    QByteArrayList out;
    for (const QString &n : names)
        out << QByteArray(section) + "." + n.toLatin1() + "=" + prefix + "." + n.toLatin1();
    return out;
}

QByteArrayList cleared(const char *section, const QStringList &names)
{
    QByteArrayList out;
    for (const QString &n : names)
        out << QByteArray(section) + "." + n.toLatin1() + "=";
    return out;
}

// what every answer 1026 does first
QByteArrayList statusReset()
{
    return QByteArrayList{"Wireless.present=0", "Cloud.present=0"} + cleared("Wireless", kWireless);
}

QByteArray step(int code, const QByteArray &answer) { return QByteArray::number(code) + "|" + answer; }

QByteArray full300(const char *p)
{
    const QByteArray encrypt = el("WirelessEncrypt", kEncrypt, p, el("WEPEncrypt", kWep, p) + el("WPAEncrypt", kWpa, p));
    return "<NetworkConfig>" + el("LANConfig", kLan, p) + el("WIFIConfig", kWifi, p, encrypt) +
           el("ADSLConfig", kAdsl, p) + el("DDNSConfig", kDdns, p) + el("UPNPConfig", {"Enable"}, p) +
           el("G3Config", kG3, p) + el("PPTPConfig", kPptp, p) + el("P2PConfig", {"Enable", "SyncTime"}, p) +
           "</NetworkConfig>";
}

// WIFIConfig with WEP then WPA and a ping watchdog
QByteArray wifiElement(const char *p)
{
    const QByteArray encrypt = el("WirelessEncrypt", kEncrypt, p, el("WEPEncrypt", kWep, p) + el("WPAEncrypt", kWpa, p));
    return el("WIFIConfig", kWifi, p, encrypt + el("PingWatchConfig", kPing, p));
}

QByteArrayList wifiChanges(const char *p)
{
    return set("WIFI", kWifi, p) + set("Encrypt", kEncrypt, p) + set("WEP", kWep, p) + set("WPA", kWpa, p);
}

#define PUT(section, object, field) v[QStringLiteral(section "." #field)] = QByteArray::fromStdString((object).field)

Values snapshot(const RemoteCfgStore &s)
{
    Values v;
    const TLanConfigSection &l = s.LANConfig;
    PUT("LAN", l, MacAddress); PUT("LAN", l, DHCP); PUT("LAN", l, IPAddress); PUT("LAN", l, Netmask);
    PUT("LAN", l, Gateway); PUT("LAN", l, DNS1); PUT("LAN", l, DNS2); PUT("LAN", l, MTU);
    PUT("LAN", l, AllNetConnectEnable);
    const TWifiConfigSection &w = s.WIFIConfig;
    PUT("WIFI", w, Version); PUT("WIFI", w, Enable); PUT("WIFI", w, DHCP); PUT("WIFI", w, IPAddress);
    PUT("WIFI", w, Netmask); PUT("WIFI", w, Gateway); PUT("WIFI", w, OperationMode); PUT("WIFI", w, MacAddress);
    PUT("WIFI", w, ChannelNumber); PUT("WIFI", w, Region); PUT("WIFI", w, ESSID); PUT("WIFI", w, BitRate);
    PUT("WIFI", w, MacMode);
    PUT("Encrypt", w.WirelessEncrypt, Enable); PUT("Encrypt", w.WirelessEncrypt, EncryptType);
    const TWepEncryptValues &wep = w.WirelessEncrypt.WEPEncrypt;
    PUT("WEP", wep, AuthMode); PUT("WEP", wep, KeyIndex); PUT("WEP", wep, EncryptType); PUT("WEP", wep, KeyMode);
    PUT("WEP", wep, KeyValue);
    const TWpaEncryptValues &wpa = w.WirelessEncrypt.WPAEncrypt;
    PUT("WPA", wpa, EncryptType); PUT("WPA", wpa, AuthMode); PUT("WPA", wpa, KeyValue);
    const TPingWatchConfigSection &pw = s.PingWatchConfig;
    PUT("Ping", pw, Enable); PUT("Ping", pw, PingAddress); PUT("Ping", pw, Interval); PUT("Ping", pw, MaxFail);
    PUT("ADSL", s.ADSLConfig, Enable); PUT("ADSL", s.ADSLConfig, Username); PUT("ADSL", s.ADSLConfig, Password);
    const TDdnsConfigSection &d = s.DDNSConfig;
    PUT("DDNS", d, Enable); PUT("DDNS", d, Server); PUT("DDNS", d, Domain); PUT("DDNS", d, Username);
    PUT("DDNS", d, Password); PUT("DDNS", d, FreshInterval); PUT("DDNS", d, DdnsTypeList);
    PUT("UPNP", s.UPNPConfig, Enable);
    const TG3ConfigSection &g = s.G3Config;
    PUT("G3", g, Enable); PUT("G3", g, Type); PUT("G3", g, DialNumber); PUT("G3", g, APN); PUT("G3", g, Username);
    PUT("G3", g, Password); PUT("G3", g, DialOption); PUT("G3", g, CenterNumber); PUT("G3", g, SMSC);
    const TPptpConfigSection &pp = s.PPTPConfig;
    PUT("PPTP", pp, Enable); PUT("PPTP", pp, Server); PUT("PPTP", pp, Username); PUT("PPTP", pp, Password);
    PUT("PPTP", pp, MTU);
    const TP2PConfigSection &p2p = s.P2PConfig;
    PUT("P2P", p2p, Enable); PUT("P2P", p2p, SyncTime); PUT("P2P", p2p, Passwd); PUT("P2P", p2p, PasswdConfirm);
    const TMarlixConfigSection &m = s.MarlixConfig;
    PUT("Marlix", m, Enable); PUT("Marlix", m, Server); PUT("Marlix", m, Port); PUT("Marlix", m, Username);
    PUT("Marlix", m, Password);
    const TStreamAccessSection &st = s.StreamAccess;
    PUT("Stream", st, Auth); PUT("Stream", st, VideoPort); PUT("Stream", st, RTPOverRTSP); PUT("Stream", st, PTZPort);
    PUT("Stream", st, WEBPort); PUT("Stream", st, RTPPacketSize);
    const TGb28181Section &gb = s.GB28181;
    const QString *gbValues[] = {&gb.Enable, &gb.DevPort, &gb.ServerID, &gb.ServerName, &gb.ServerIP,
                                 &gb.ServerPort, &gb.DevName, &gb.DevID, &gb.Passwd, &gb.Expires,
                                 &gb.KeepAlive, &gb.KeepAliveNum, &gb.StreamIdx, &gb.AlarmID};
    for (int i = 0; i < kGb.size(); ++i)
        v["GB." + kGb[i]] = gbValues[i]->toUtf8();
    const TWirelessNetworkSection &wn = s.WIRELESS_NETWORK;
    v["Wireless.present"] = wn.present ? "1" : "0";
    PUT("Wireless", wn, MacAddress); PUT("Wireless", wn, IPAddress); PUT("Wireless", wn, Netmask);
    PUT("Wireless", wn, Gateway); PUT("Wireless", wn, ESSID); PUT("Wireless", wn, OperationMode);
    PUT("Wireless", wn, AccessPoint); PUT("Wireless", wn, Bitrate); PUT("Wireless", wn, Frequency);
    PUT("Wireless", wn, EncrptType); PUT("Wireless", wn, LinkQuality); PUT("Wireless", wn, SignalLevel);
    PUT("Wireless", wn, Noise);
    v["Cloud.present"] = s.CLOUD.present ? "1" : "0";
    PUT("Cloud", s.CLOUD, LoginStatus); PUT("Cloud", s.CLOUD, ID);
    const auto &aps = s.wifiApList();
    v["Ap.count"] = QByteArray::number(int(aps.size()));
    for (size_t i = 0; i < aps.size(); ++i)
        v["Ap" + QString::number(i)] = QByteArrayList{QByteArray::fromStdString(aps[i]->Ssid),
                                                      QByteArray::fromStdString(aps[i]->WirelessMode),
                                                      QByteArray::fromStdString(aps[i]->AuthMode),
                                                      QByteArray::fromStdString(aps[i]->EncryptType),
                                                      QByteArray::number(aps[i]->Quality),
                                                      QByteArray::number(aps[i]->SignalLevel),
                                                      QByteArray::number(aps[i]->NoiseLevel)}.join(',');
    return v;
}

#undef PUT

const char kSeedAps[] = "<RESPONSE_PARAM><WifiAp Ssid=\"s1\" WirelessMode=\"m\" AuthMode=\"a\" EncryptType=\"e\" "
                        "Quality=\"1\" SignalLevel=\"-2\" NoiseLevel=\"-3\" /><WifiAp Ssid=\"s2\" /></RESPONSE_PARAM>";

// every value of these sections set from an answer, prefix "s"
bool seedStore()
{
    RemoteCfgStore *store = RemoteCfgStore::instance();
    store->reset();
    const QList<QPair<int, QByteArray>> answers = {
        {300, full300("s")},
        {306, wifiElement("s")},
        {315, el("P2PConfig", {"Enable", "SyncTime", "Passwd"}, "s")},
        {316, el("GB28181", kGb, "s")},
        {650, "<PlatformConfig>" + el("MarlixConfig", kMarlix, "s") + "</PlatformConfig>"},
        {600, "<MediaStreamConfig>" + el("StreamAccess", kStream, "s", {}, " RTPPacketSize=\"1500\"") +
                  "</MediaStreamConfig>"},
        {1026, "<RESPONSE_PARAM>" + el("WIRELESS_NETWORK", kWireless, "s") + el("CLOUD", {"LoginStatus", "ID"}, "s") +
                   "</RESPONSE_PARAM>"},
        {1050, kSeedAps},
    };
    for (const auto &a : answers)
        if (store->parseResponse(a.second.constData(), a.first) != 0)
            return false;
    return store->WIRELESS_NETWORK.present && store->CLOUD.present && store->wifiApList().size() == 2;
}

// compares value by value, so a failure names the value
bool sameValues(const Values &actual, const Values &expected, QByteArray *diff)
{
    QStringList keys = actual.keys() + expected.keys();
    keys.removeDuplicates();
    for (const QString &k : keys) {
        if (actual.value(k, "<none>") != expected.value(k, "<none>"))
            *diff += k.toLatin1() + ": \"" + actual.value(k, "<none>") + "\", expected \"" +
                     expected.value(k, "<none>") + "\"\n";
    }
    return diff->isEmpty();
}

Values applied(Values v, const QByteArrayList &changes)
{
    for (const QByteArray &c : changes) {
        const int eq = c.indexOf('=');
        v[QString::fromLatin1(c.left(eq))] = c.mid(eq + 1);
    }
    return v;
}

QStringList g_log;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text) { g_log << text; }

} // namespace

class TestRemoteCfgNetwork : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    int64_t m_cameras[2] = {0, 0};

private slots:
    void initTestCase()
    {
        const QList<int> codes = RemoteCfgStore::dispatchedCodes();
        for (int code : {300, 305, 306, 311, 314, 315, 316, 600, 650, 1026, 1050})
            QVERIFY2(codes.contains(code), qPrintable(QString::number(code)));
        QVERIFY(seedStore());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArrayList>("steps");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArrayList>("changes");

        // stream access: every row also writes the five other values
        auto stream = [](const char *name, const QByteArray &size, const QByteArray &kept) {
            QTest::newRow(name) << QByteArrayList{step(600, "<MediaStreamConfig>" +
                                                  el("StreamAccess", kStream, "n", {}, " RTPPacketSize=\"" + size + "\"") +
                                                  "</MediaStreamConfig>")}
                                << 0 << set("Stream", kStream, "n") + QByteArrayList{"Stream.RTPPacketSize=" + kept};
        };
        stream("600 size 1400 kept", "1400", "1400");
        stream("600 size 100000 to the maximum", "100000", "65536");
        stream("600 size 100 to the minimum", "100", "576");
        stream("600 negative size", "-1400", "576");
        stream("600 number then letters kept", "1400abc", "1400abc");
        stream("600 size beyond 32 bits", "99999999999", "65536");
        stream("600 lower bound kept", "576", "576");
        stream("600 upper bound kept", "65536", "65536");
        stream("600 one above the maximum", "65537", "65536");
        stream("600 one below the minimum", "575", "576");
        stream("600 letters", "abc", "576");
        QTest::newRow("600 attributes missing") << QByteArrayList{step(600, "<MediaStreamConfig><StreamAccess /></MediaStreamConfig>")}
                                                << 0 << cleared("Stream", kStream) + QByteArrayList{"Stream.RTPPacketSize=576"};
        QTest::newRow("600 only another child") << QByteArrayList{step(600, "<MediaStreamConfig><StreamInfo Auth=\"1\" /></MediaStreamConfig>")}
                                                << 0 << QByteArrayList{};
        QTest::newRow("600 the last StreamAccess wins")
            << QByteArrayList{step(600, "<MediaStreamConfig><StreamAccess Auth=\"1\" /><StreamAccess Auth=\"2\" RTPPacketSize=\"999\" /></MediaStreamConfig>")}
            << 0 << cleared("Stream", kStream) + QByteArrayList{"Stream.Auth=2", "Stream.RTPPacketSize=999"};
        QTest::newRow("600 empty root") << QByteArrayList{step(600, "<MediaStreamConfig />")} << -2 << QByteArrayList{};
        QTest::newRow("600 other root") << QByteArrayList{step(600, "<MediaConfig><StreamAccess Auth=\"1\" /></MediaConfig>")}
                                        << -1 << QByteArrayList{};

        // network configuration and its single answers
        QTest::newRow("305 without Gateway") << QByteArrayList{step(305, "<LANConfig MacAddress=\"m\" DHCP=\"1\" />")}
                                             << 0 << QByteArrayList{};
        QTest::newRow("305 without MacAddress") << QByteArrayList{step(305, "<LANConfig Gateway=\"g\" DHCP=\"1\" />")}
                                                << 0 << QByteArrayList{};
        QTest::newRow("305 without DNS2") << QByteArrayList{step(305, el("LANConfig", without(kLan, "DNS2"), "n"))}
                                          << 0 << set("LAN", without(kLan, "DNS2"), "n") + QByteArrayList{"LAN.DNS2="};
        QTest::newRow("305 lower-case root") << QByteArrayList{step(305, el("lanconfig", kLan, "n"))} << -1 << QByteArrayList{};
        QTest::newRow("305 not XML") << QByteArrayList{step(305, "<LANConfig MacAddress=\"m\" Gateway=")} << -1 << QByteArrayList{};
        QTest::newRow("305 byte E9 as UTF-8") << QByteArrayList{step(305, "<LANConfig MacAddress=\"caf\xe9\" Gateway=\"g\" />")}
                                              << 0 << cleared("LAN", kLan) + QByteArrayList{"LAN.MacAddress=caf\xc3\xa9", "LAN.Gateway=g"};
        QTest::newRow("300 only LANConfig") << QByteArrayList{step(300, "<NetworkConfig>" + el("LANConfig", kLan, "n") + "</NetworkConfig>")}
                                            << 0 << set("LAN", kLan, "n");
        QTest::newRow("300 child without its attributes")
            << QByteArrayList{step(300, "<NetworkConfig><DDNSConfig Enable=\"1\" /></NetworkConfig>")}
            << 0 << cleared("DDNS", kDdns) + QByteArrayList{"DDNS.Enable=1"};
        QTest::newRow("300 every child")
            << QByteArrayList{step(300, full300("n"))} << 0
            << set("LAN", kLan, "n") + wifiChanges("n") + set("ADSL", kAdsl, "n") + set("DDNS", kDdns, "n") +
                   set("UPNP", {"Enable"}, "n") + set("G3", kG3, "n") + set("PPTP", kPptp, "n") +
                   set("P2P", {"Enable", "SyncTime"}, "n");
        QTest::newRow("300 empty NetworkConfig") << QByteArrayList{step(300, "<NetworkConfig></NetworkConfig>")} << -2 << QByteArrayList{};
        QTest::newRow("300 root LANConfig") << QByteArrayList{step(300, el("LANConfig", kLan, "n"))} << -1 << QByteArrayList{};
        QTest::newRow("300 comment only") << QByteArrayList{step(300, "<NetworkConfig><!-- none --></NetworkConfig>")} << 0 << QByteArrayList{};
        QTest::newRow("300 P2PConfig leaves Passwd")
            << QByteArrayList{step(300, "<NetworkConfig>" + el("P2PConfig", {"Enable", "SyncTime", "Passwd"}, "n") + "</NetworkConfig>")}
            << 0 << set("P2P", {"Enable", "SyncTime"}, "n");
        QTest::newRow("300 WEP then WPA, ping not read")
            << QByteArrayList{step(300, "<NetworkConfig>" + wifiElement("n") + "</NetworkConfig>")} << 0 << wifiChanges("n");
        QTest::newRow("306 WEP then WPA and ping") << QByteArrayList{step(306, wifiElement("n"))} << 0
                                                   << wifiChanges("n") + set("Ping", kPing, "n");
        QTest::newRow("306 without Version") << QByteArrayList{step(306, el("WIFIConfig", without(kWifi, "Version"), "n"))}
                                             << 0 << QByteArrayList{};
        QTest::newRow("306 encryption without its children")
            << QByteArrayList{step(306, "<WIFIConfig MacAddress=\"m\" Version=\"v\"><WirelessEncrypt Enable=\"e\" /></WIFIConfig>")}
            << 0 << cleared("WIFI", kWifi) + QByteArrayList{"WIFI.MacAddress=m", "WIFI.Version=v", "Encrypt.Enable=e", "Encrypt.EncryptType="};
        QTest::newRow("311 stored") << QByteArrayList{step(311, el("DDNSConfig", kDdns, "n"))} << 0 << set("DDNS", kDdns, "n");
        QTest::newRow("311 without FreshInterval") << QByteArrayList{step(311, el("DDNSConfig", without(kDdns, "FreshInterval"), "n"))}
                                                   << 0 << QByteArrayList{};
        QTest::newRow("314 stored") << QByteArrayList{step(314, el("PPTPConfig", kPptp, "n"))} << 0 << set("PPTP", kPptp, "n");
        QTest::newRow("314 without MTU") << QByteArrayList{step(314, el("PPTPConfig", without(kPptp, "MTU"), "n"))} << 0 << QByteArrayList{};
        QTest::newRow("315 stores both copies") << QByteArrayList{step(315, "<P2PConfig Enable=\"1\" SyncTime=\"0\" Passwd=\"pw\" />")}
                                                << 0 << QByteArrayList{"P2P.Enable=1", "P2P.SyncTime=0", "P2P.Passwd=pw", "P2P.PasswdConfirm=pw"};
        QTest::newRow("315 without Passwd clears both") << QByteArrayList{step(315, "<P2PConfig Enable=\"1\" SyncTime=\"0\" />")}
                                                        << 0 << QByteArrayList{"P2P.Enable=1", "P2P.SyncTime=0", "P2P.Passwd=", "P2P.PasswdConfirm="};
        QTest::newRow("315 without SyncTime") << QByteArrayList{step(315, "<P2PConfig Enable=\"1\" Passwd=\"pw\" />")} << 0 << QByteArrayList{};

        // GB28181 and platform access
        QTest::newRow("316 bare ampersand and less-than")
            << QByteArrayList{step(316, el("GB28181", without(kGb, "ServerName"), "n", {}, " ServerName=\"a&b<c>d\""))}
            << 0 << set("GB", without(kGb, "ServerName"), "n") + QByteArrayList{"GB.ServerName=a&b<c>d"};
        QTest::newRow("316 written entity stays")
            << QByteArrayList{step(316, el("GB28181", without(kGb, "ServerName"), "n", {}, " ServerName=\"a&amp;b\""))}
            << 0 << set("GB", without(kGb, "ServerName"), "n") + QByteArrayList{"GB.ServerName=a&amp;b"};
        QTest::newRow("316 without AlarmID") << QByteArrayList{step(316, el("GB28181", without(kGb, "AlarmID"), "n"))}
                                             << 0 << set("GB", without(kGb, "AlarmID"), "n") + QByteArrayList{"GB.AlarmID="};
        QTest::newRow("316 without Enable") << QByteArrayList{step(316, el("GB28181", without(kGb, "Enable"), "n"))} << 0 << QByteArrayList{};
        QTest::newRow("316 other root") << QByteArrayList{step(316, el("GB28182", kGb, "n"))} << -1 << QByteArrayList{};
        QTest::newRow("316 cut") << QByteArrayList{step(316, "<GB28181 Enable=\"1\" DevPort=\"50")} << -1 << QByteArrayList{};
        QTest::newRow("650 two MarlixConfig keep the second")
            << QByteArrayList{step(650, "<PlatformConfig>" + el("MarlixConfig", kMarlix, "a") + "<Other />" +
                                            el("MarlixConfig", {"Enable", "Server"}, "n") + "</PlatformConfig>")}
            << 0 << cleared("Marlix", kMarlix) + set("Marlix", {"Enable", "Server"}, "n");
        QTest::newRow("650 comment only") << QByteArrayList{step(650, "<PlatformConfig><!-- none --></PlatformConfig>")} << 0 << QByteArrayList{};
        QTest::newRow("650 no MarlixConfig") << QByteArrayList{step(650, "<PlatformConfig><Other Enable=\"1\" /></PlatformConfig>")} << 0 << QByteArrayList{};
        QTest::newRow("650 empty") << QByteArrayList{step(650, "<PlatformConfig />")} << -2 << QByteArrayList{};
        QTest::newRow("650 other root") << QByteArrayList{step(650, "<MarlixConfig Enable=\"1\" />")} << -1 << QByteArrayList{};

        // network status: the wireless values and both flags go before anything is read
        const QByteArray wire = "<WIRE_NETWORK MacAddress=\"w.m\" IPType=\"w.ip\" IPAddress=\"w.a\" Netmask=\"w.n\" Gateway=\"w.g\" "
                                "Dns1=\"w.d1\" Dns2=\"w.d2\" MTU=\"w.mtu\" AllNetConnectEnable=\"w.all\" DHCP=\"w.wrong\" DNS1=\"w.wrong\" />";
        const QByteArrayList wireChanges = {"LAN.MacAddress=w.m", "LAN.DHCP=w.ip", "LAN.IPAddress=w.a", "LAN.Netmask=w.n",
                                            "LAN.Gateway=w.g", "LAN.DNS1=w.d1", "LAN.DNS2=w.d2", "LAN.MTU=w.mtu",
                                            "LAN.AllNetConnectEnable=w.all"};
        QTest::newRow("1026 only CLOUD") << QByteArrayList{step(1026, "<RESPONSE_PARAM><CLOUD LoginStatus=\"1\" ID=\"c\" /></RESPONSE_PARAM>")}
                                         << 0 << statusReset() + QByteArrayList{"Cloud.present=1", "Cloud.LoginStatus=1", "Cloud.ID=c"};
        QTest::newRow("1026 wired names") << QByteArrayList{step(1026, "<RESPONSE_PARAM>" + wire + "</RESPONSE_PARAM>")}
                                          << 0 << statusReset() + wireChanges;
        QTest::newRow("1026 then 305 overwrites DHCP")
            << QByteArrayList{step(1026, "<RESPONSE_PARAM>" + wire + "</RESPONSE_PARAM>"), step(305, el("LANConfig", kLan, "n"))}
            << 0 << statusReset() + set("LAN", kLan, "n");
        QTest::newRow("1026 without Noise")
            << QByteArrayList{step(1026, "<RESPONSE_PARAM>" + el("WIRELESS_NETWORK", without(kWireless, "Noise"), "n") + "</RESPONSE_PARAM>")}
            << 0 << statusReset() + set("Wireless", without(kWireless, "Noise"), "n") + QByteArrayList{"Wireless.present=1"};
        QTest::newRow("1026 repeated element: the last wins")
            << QByteArrayList{step(1026, "<RESPONSE_PARAM><CLOUD LoginStatus=\"1\" ID=\"c\" /><CLOUD ID=\"d\" /></RESPONSE_PARAM>")}
            << 0 << statusReset() + QByteArrayList{"Cloud.present=1", "Cloud.LoginStatus=", "Cloud.ID=d"};
        QTest::newRow("1026 not XML resets") << QByteArrayList{step(1026, "<RESPONSE_PARAM><CLOUD")} << -1 << statusReset();
        QTest::newRow("1026 other root resets") << QByteArrayList{step(1026, "<NetworkStatus>" + wire + "</NetworkStatus>")} << -1 << statusReset();
        QTest::newRow("1026 empty resets") << QByteArrayList{step(1026, "<RESPONSE_PARAM />")} << -2 << statusReset();
    }

    void answers()
    {
        QFETCH(QByteArrayList, steps);
        QFETCH(QByteArrayList, changes);
        QVERIFY(seedStore());
        RemoteCfgStore *store = RemoteCfgStore::instance();
        const Values before = snapshot(*store);
        int result = 0;
        for (const QByteArray &s : steps) {
            const int bar = s.indexOf('|');
            result = store->parseResponse(s.mid(bar + 1).constData(), s.left(bar).toInt());
        }
        QTEST(result, "result");
        QByteArray diff;
        QVERIFY2(sameValues(snapshot(*store), applied(before, changes), &diff), diff.constData());
    }

    void accessPoints_data()
    {
        QTest::addColumn<QByteArrayList>("answers");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArrayList>("entries");
        auto ap = [](const QByteArray &attrs) { return "<WifiAp " + attrs + " />"; };
        const QByteArray three = "<RESPONSE_PARAM>" + ap("Ssid=\"a\" WirelessMode=\"11n\" AuthMode=\"WPA2\" EncryptType=\"AES\" Quality=\"90\" SignalLevel=\"-40\" NoiseLevel=\"-95\"") +
                                 "<Other Ssid=\"x\" />" + ap("Ssid=\"b\"") + "<!-- c -->" + ap("Ssid=\"c\" Quality=\"7\"") + "</RESPONSE_PARAM>";
        const QByteArrayList seeded = {"s1,m,a,e,1,-2,-3", "s2,,,,0,0,0"};
        QTest::newRow("three in document order") << QByteArrayList{three} << 0
                                                 << QByteArrayList{"a,11n,WPA2,AES,90,-40,-95", "b,,,,0,0,0", "c,,,,7,0,0"};
        QTest::newRow("three then one") << QByteArrayList{three, "<RESPONSE_PARAM>" + ap("Ssid=\"z\"") + "</RESPONSE_PARAM>"}
                                        << 0 << QByteArrayList{"z,,,,0,0,0"};
        QTest::newRow("numbers") << QByteArrayList{"<RESPONSE_PARAM>" + ap("Ssid=\"n\" SignalLevel=\"-67\" NoiseLevel=\"abc\"") +
                                                   ap("Ssid=\"o\" Quality=\"2147483648\" SignalLevel=\"12x\" NoiseLevel=\"-2147483648\"") + "</RESPONSE_PARAM>"}
                                 << 0 << QByteArrayList{"n,,,,0,-67,0", "o,,,,0,0,-2147483648"};
        QTest::newRow("Latin-1 name") << QByteArrayList{"<RESPONSE_PARAM>" + ap("Ssid=\"caf\xe9\"") + "</RESPONSE_PARAM>"}
                                      << 0 << QByteArrayList{"caf\xc3\xa9,,,,0,0,0"};
        QTest::newRow("no WifiAp empties the list") << QByteArrayList{"<RESPONSE_PARAM><Other /></RESPONSE_PARAM>"} << 0 << QByteArrayList{};
        QTest::newRow("empty keeps the list") << QByteArrayList{"<RESPONSE_PARAM />"} << -2 << seeded;
        QTest::newRow("other root keeps the list") << QByteArrayList{"<WifiApList>" + ap("Ssid=\"a\"") + "</WifiApList>"} << -1 << seeded;
        QTest::newRow("cut keeps the list") << QByteArrayList{"<RESPONSE_PARAM>" + ap("Ssid=\"a\"")} << -1 << seeded;
    }

    void accessPoints()
    {
        QFETCH(QByteArrayList, answers);
        QFETCH(QByteArrayList, entries);
        QVERIFY(seedStore());
        RemoteCfgStore *store = RemoteCfgStore::instance();
        const Values before = snapshot(*store);
        int result = 0;
        for (const QByteArray &a : answers)
            result = store->parseResponse(a.constData(), CMD_SEARCH_WIFI_AP);
        QTEST(result, "result");
        Values expected = before;
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().startsWith("Ap") ? expected.erase(it) : ++it;
        expected["Ap.count"] = QByteArray::number(entries.size());
        for (int i = 0; i < entries.size(); ++i)
            expected["Ap" + QString::number(i)] = entries[i];
        QByteArray diff;
        QVERIFY2(sameValues(snapshot(*store), expected, &diff), diff.constData());
    }

    // GB28181 keeps the answer's Latin-1 characters; the 8-bit sections hold their UTF-8
    void latin1Forms()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        QCOMPARE(store->parseResponse("<GB28181 Enable=\"1\" ServerName=\"\xe9\" />", CMD_GET_GB28181_CONFIG), 0);
        QCOMPARE(store->GB28181.ServerName, QString(QChar(0xe9)));
        QCOMPARE(store->parseResponse("<PlatformConfig><MarlixConfig Server=\"\xe9\" /></PlatformConfig>", CMD_GET_PLATFORM_CONFIG), 0);
        QCOMPARE(store->MarlixConfig.Server, std::string("\xc3\xa9"));
    }

    // texts the kit refuses before the DOM sees them: no value changes (1026 resets only)
    void refusedTexts()
    {
        QByteArray deep = "<RESPONSE_PARAM>";
        for (int i = 0; i < 40; ++i)
            deep += "<a>";
        const QList<QByteArray> texts = {QByteArray(), "", "<!DOCTYPE GB28181><GB28181 Enable=\"1\" DevPort=\"1\" />", deep};
        for (int code : {300, 305, 306, 311, 314, 315, 316, 600, 650, 1026, 1050}) {
            for (const QByteArray &t : texts) {
                QVERIFY(seedStore());
                RemoteCfgStore *store = RemoteCfgStore::instance();
                const Values before = snapshot(*store);
                QCOMPARE(store->parseResponse(t.isNull() ? nullptr : t.constData(), code), -1);
                QByteArray diff;
                QVERIFY2(sameValues(snapshot(*store), code == 1026 ? applied(before, statusReset()) : before, &diff),
                         (QByteArray::number(code) + "\n" + diff).constData());
            }
        }
    }

    void devsimDocumentsOverTheSdk()
    {
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        DevSimConfig config;
        config.dataDir = DevSim::builtInDataDir();
        for (int i = 0; i < 2; ++i) {
            DeviceConfig d;
            d.name = "Camera " + QString::number(i + 1);
            d.password = "pw" + QByteArray::number(i);
            d.serial = "SIMNW" + QByteArray::number(100 + i);
            d.model = "IPC-S2";
            d.mac = "02:00:00:00:08:0" + QByteArray::number(i);
            config.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(config, &error), qPrintable(error));
        for (int i = 0; i < 2; ++i) {
            m_cameras[i] = loginTo(m_sim, i);
            QVERIFY(m_cameras[i] > 0);
        }
        auto camera = makeDevice(0, m_cameras[0]);
        RemoteCfgStore *store = RemoteCfgStore::instance();
        store->adoptDevice(camera.get());
        const QByteArray mac = "02:00:00:00:08:00";
        const QList<QPair<int, QByteArrayList>> filled = {
            {300, {"LAN.MacAddress=" + mac, "LAN.AllNetConnectEnable=0", "WIFI.Version=2.0", "WEP.KeyIndex=1",
                   "WPA.EncryptType=0", "ADSL.Enable=0", "DDNS.FreshInterval=60", "UPNP.Enable=1", "G3.DialNumber=*99#",
                   "PPTP.MTU=1400", "P2P.SyncTime=1"}},
            {305, {"LAN.MacAddress=" + mac, "LAN.Gateway=127.0.0.1", "LAN.AllNetConnectEnable=0"}},
            {306, {"WIFI.MacAddress=" + mac, "WIFI.OperationMode=managed", "WEP.KeyIndex=1", "Ping.Interval=30"}},
            {311, {"DDNS.FreshInterval=60", "DDNS.DdnsTypeList=DynDNS;No-IP"}},
            {314, {"PPTP.MTU=1400"}},
            {315, {"P2P.Enable=1", "P2P.SyncTime=1"}},
            {316, {"GB.DevPort=5060", "GB.DevName=IPC-S2", "GB.AlarmID=34020000001340000001"}},
            {600, {"Stream.WEBPort=80", "Stream.VideoPort=554", "Stream.RTPPacketSize=1400"}},
            {650, {"Marlix.Server=127.0.0.1", "Marlix.Port=7000"}},
            {1026, {"LAN.MacAddress=" + mac, "LAN.DHCP=0", "LAN.DNS1=127.0.0.1", "LAN.MTU=1500", "Wireless.present=1",
                    "Wireless.OperationMode=managed", "Cloud.present=1", "Cloud.LoginStatus=0"}},
            {1050, {"Ap.count=3", "Ap0=devsim-lab,11bgn,WPA2PSK,AES,80,-48,-92", "Ap2=devsim-old,11bg,SHARED,WEP,20,-83,-88"}},
        };
        for (const auto &f : filled) {
            store->reset();
            QCOMPARE(read(camera.get(), f.first), 0);
            const Values v = snapshot(*store);
            for (const QByteArray &c : f.second) {
                const int eq = c.indexOf('=');
                QVERIFY2(v.value(QString::fromLatin1(c.left(eq))) == c.mid(eq + 1),
                         (QByteArray::number(f.first) + " " + c + ": " + v.value(QString::fromLatin1(c.left(eq)))).constData());
            }
        }
    }

    // a malformed or cut answer of each code leaves the sections as they were
    void devsimFaultyAnswers()
    {
        auto camera = makeDevice(0, m_cameras[0]);
        RemoteCfgStore *store = RemoteCfgStore::instance();
        for (int code : {300, 305, 306, 311, 314, 315, 316, 600, 650, 1026, 1050}) {
            for (ConfigStore::Fault fault : {ConfigStore::Fault::Malformed, ConfigStore::Fault::Cut}) {
                QCOMPARE(read(camera.get(), code), 0);
                const Values before = snapshot(*store);
                m_sim.device(0)->store().setAnswerFault(code, fault);
                QCOMPARE(read(camera.get(), code), -1);
                QByteArray diff;
                QVERIFY2(sameValues(snapshot(*store), code == 1026 ? applied(before, statusReset()) : before, &diff),
                         (QByteArray::number(code) + "\n" + diff).constData());
            }
        }
    }

    // the second camera's 305 without Gateway stores nothing: the first camera's values
    // are gone with the adoption, not shown for the second
    void adoptionKeepsCamerasApart()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        auto first = makeDevice(0, m_cameras[0]);
        auto second = makeDevice(0, m_cameras[1]);
        store->adoptDevice(first.get());
        QCOMPARE(read(first.get(), CMD_GET_LAN_CONFIG), 0);
        QCOMPARE(store->LANConfig.MacAddress, std::string("02:00:00:00:08:00"));
        QVERIFY(store->adoptDevice(second.get()));
        m_sim.device(1)->store().setAnswerFault(CMD_GET_LAN_CONFIG, ConfigStore::Fault::Body, false, 0,
                                                "<LANConfig MacAddress=\"02:00:00:00:08:01\" DHCP=\"1\" />");
        QCOMPARE(read(second.get(), CMD_GET_LAN_CONFIG), 0);
        const Values v = snapshot(*store);
        for (const QString &n : kLan)
            QVERIFY2(v.value("LAN." + n).isEmpty(), qPrintable(n));
    }

    void accessPointCap()
    {
        QByteArray answer = "<RESPONSE_PARAM>";
        for (int i = 0; i < 300; ++i)
            answer += "<WifiAp Ssid=\"ap" + QByteArray::number(i) + "\" Quality=\"" + QByteArray::number(i) + "\" />";
        answer += "</RESPONSE_PARAM>";
        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        RemoteCfgStore *store = RemoteCfgStore::instance();
        const int result = store->parseResponse(answer.constData(), CMD_SEARCH_WIFI_AP);
        qInstallMessageHandler(previous);
        QCOMPARE(result, 0);
        QCOMPARE(store->wifiApList().size(), size_t(256));
        QCOMPARE(store->wifiApList().front()->Ssid, std::string("ap0"));
        QCOMPARE(store->wifiApList().back()->Ssid, std::string("ap255"));
        QCOMPARE(store->wifiApList().back()->Quality, 255);
        QVERIFY(store->listsWithinCaps());
        QCOMPARE(g_log.size(), 1);
        QVERIFY2(g_log.first().contains("256") && g_log.first().contains("44"), qPrintable(g_log.first()));
    }

    void secrets()
    {
        // no parser writes a secret to the log, whatever it reads
        const char secret[] = "S3cr3t-value";
        const QList<QPair<int, QByteArray>> answers = {
            {300, full300(secret)}, {306, wifiElement(secret)},
            {315, el("P2PConfig", {"Enable", "SyncTime", "Passwd"}, secret)}, {316, el("GB28181", kGb, secret)},
            {650, "<PlatformConfig>" + el("MarlixConfig", kMarlix, secret) + "</PlatformConfig>"},
            {311, el("DDNSConfig", kDdns, secret)}, {314, el("PPTPConfig", kPptp, secret)}};
        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        RemoteCfgStore *store = RemoteCfgStore::instance();
        for (const auto &a : answers)
            store->parseResponse(a.second.constData(), a.first);
        qInstallMessageHandler(previous);
        for (const QString &line : g_log)
            QVERIFY2(!line.contains(secret), qPrintable(line));

        // every secret is overwritten in its own buffer before the record lets it go
        TRemoteCfgSections sections;
        std::string *texts[] = {&sections.P2PConfig.Passwd, &sections.P2PConfig.PasswdConfirm,
                                &sections.WIFIConfig.WirelessEncrypt.WEPEncrypt.KeyValue,
                                &sections.WIFIConfig.WirelessEncrypt.WPAEncrypt.KeyValue,
                                &sections.ADSLConfig.Password, &sections.DDNSConfig.Password,
                                &sections.G3Config.Password, &sections.PPTPConfig.Password,
                                &sections.MarlixConfig.Password};
        std::vector<std::pair<const char *, size_t>> buffers;
        for (std::string *t : texts) {
            *t = "a-secret-long-enough-to-live-on-the-heap";
            buffers.emplace_back(t->data(), t->size());
        }
        sections.GB28181.Passwd = QString::fromLatin1(secret);
        sections.wipeSecrets();
        for (size_t i = 0; i < buffers.size(); ++i) {
            QVERIFY(texts[i]->empty());
            QCOMPARE(static_cast<const char *>(texts[i]->data()), buffers[i].first);
            for (size_t j = 0; j < buffers[i].second; ++j)
                QCOMPARE(int(buffers[i].first[j]), 0);
        }
        QVERIFY(sections.GB28181.Passwd.isEmpty());

        // and the store's reset leaves none of them, nor any other value of these sections
        QVERIFY(!store->P2PConfig.Passwd.empty() && !store->GB28181.Passwd.isEmpty());
        store->reset();
        const Values v = snapshot(*store);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const bool flag = it.key().endsWith(".present") || it.key() == "Ap.count";
            QVERIFY2(it.value() == (flag ? "0" : ""), qPrintable(it.key()));
        }
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        m_sim.stop();
    }

private:
    // reads code from the device as its page does and hands the answer to the store
    int read(DKV_DEV_INFO *device, int code)
    {
        rec.clear();
        RemoteCfgSender *sender = RemoteCfgSender::instance();
        const bool command = code == CMD_GET_NETWORK_STATUS || code == CMD_SEARCH_WIFI_AP;
        const int sent = command ? sender->sendCommand(device, code, 0, nullptr, -1)
                                 : sender->getConfig(device, code, nullptr, -1);
        if (sent != 0)
            return -100;
        const int64_t handle = device->lLoginHandle;
        if (!waitFor([&] { return !rec.answersFor(handle, code).isEmpty(); }))
            return -101;
        const Received r = rec.answersFor(handle, code).first();
        if (DVK_ANSWER_STATUS(r.value) != 0)
            return -102;
        return RemoteCfgStore::instance()->parseResponse(r.hasData ? r.data.constData() : nullptr, code);
    }
};

VANTORA_TEST_MAIN_CORE(TestRemoteCfgNetwork)
#include "tst_remotecfg_network.moc"
