// The Wi-Fi page: its form as built, the fill from 306 (each method's own key set), the
// 326 body byte for byte, the checks, Save's results from the device's answer, the
// access-point table with its sorts and picks, against devsim cameras with a WPA and a
// WEP document, and no key in any log line.

#include "remotecfg_page_host.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "network/nw_wifi_widget.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "test_support.h"

#include <QComboBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <memory>

using remotecfg_test::DialogFixture;
using remotecfg_test::RemoteCfgPageHost;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

// every message of the run, to look for keys in it
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log << message;
    }
    if (g_previousHandler && type != QtDebugMsg)
        g_previousHandler(type, context, message);
}

const char *const kWpaKey = "wpa-secret-one";
const char *const kWepKey = "abcde";
const char *const kWepHexKey = "0123456789";

// One 306 document; overrides name "Element.Attribute".
QByteArray wifiDoc(const QMap<QString, QString> &set = {})
{
    const QList<QPair<QString, QStringList>> layout = {
        {"WIFIConfig", {"Version=2.0", "Enable=1", "DHCP=0", "IPAddress=127.0.0.20", "Netmask=255.0.0.0",
                        "Gateway=127.0.0.1", "OperationMode=managed", "MacAddress=02:00:00:00:0f:01",
                        "ChannelNumber=6", "Region=US", "ESSID=devsim-lab", "BitRate=33", "MacMode=9"}},
        {"WirelessEncrypt", {"Enable=1", "EncryptType=wpa"}},
        {"WEPEncrypt", {"AuthMode=OPEN", "KeyIndex=2", "EncryptType=WEP", "KeyMode=HEX",
                        QString("KeyValue=") + kWepHexKey}},
        {"WPAEncrypt", {"EncryptType=AES", "AuthMode=WPA2PSK", QString("KeyValue=") + kWpaKey}},
        {"PingWatchConfig", {"Enable=1", "PingAddress=127.0.0.1", "Interval=30", "MaxFail=20"}},
    };
    QDomDocument doc;
    QDomElement elems[5];
    for (int i = 0; i < layout.size(); ++i) {
        elems[i] = doc.createElement(layout[i].first);
        for (const QString &pair : layout[i].second) {
            const QString name = pair.section('=', 0, 0);
            const QString key = layout[i].first + '.' + name;
            elems[i].setAttribute(name, set.contains(key) ? set[key] : pair.section('=', 1));
        }
    }
    doc.appendChild(elems[0]);
    elems[0].appendChild(elems[1]);
    elems[1].appendChild(elems[2]);
    elems[1].appendChild(elems[3]);
    elems[0].appendChild(elems[4]);
    return doc.toByteArray(-1);
}

const QMap<QString, QString> kWepCamera = {
    {"WirelessEncrypt.EncryptType", "wep"}, {"WEPEncrypt.AuthMode", "SHARED"}, {"WEPEncrypt.KeyIndex", "3"},
    {"WEPEncrypt.KeyValue", kWepKey},       {"WIFIConfig.ESSID", "devsim-old"}, {"WIFIConfig.DHCP", "1"},
    {"WIFIConfig.MacMode", "1"},            {"WIFIConfig.Region", "JP"},        {"WIFIConfig.BitRate", "7"},
    {"PingWatchConfig.Enable", "0"},        {"PingWatchConfig.Interval", "10"}, {"PingWatchConfig.MaxFail", "10"},
};

// every attribute of a document by its element path
QMap<QString, QString> attributesOf(const QByteArray &text)
{
    QMap<QString, QString> out;
    QDomDocument doc;
    doc.setContent(text);
    std::function<void(const QDomElement &, const QString &)> walk = [&](const QDomElement &e, const QString &path) {
        const QString here = path + '/' + e.tagName();
        const QDomNamedNodeMap a = e.attributes();
        for (int i = 0; i < a.count(); ++i)
            out[here + '.' + a.item(i).nodeName()] = a.item(i).nodeValue();
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            walk(c, here);
    };
    walk(doc.documentElement(), QString());
    return out;
}

// the store as a host leaves it after this 306 answer
void storeAnswer(const QByteArray &doc)
{
    RemoteCfgStore::instance()->reset();
    QCOMPARE(RemoteCfgStore::instance()->parseResponse(doc.constData(), CMD_GET_WIFI_CONFIG), 0);
}

QStringList comboValues(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemData(i).toString();
    return out;
}

QString line(const QByteArray &body, int n)   // 1-based
{
    return QString::fromUtf8(body.split('\n').value(n - 1));
}

} // namespace

class TestRemoteCfgWifi : public QObject {
    Q_OBJECT

    DialogFixture f;
    std::unique_ptr<RemoteCfgPageHost> host;
    DKV_DEV_INFO *m_wpa = nullptr;   // device 0
    DKV_DEV_INFO *m_wep = nullptr;   // device 1

    DKV_DEV_INFO *record(int device) { return device == 0 ? m_wpa : m_wep; }

    // The page in the host, refreshed with 306 and 1050 as their answers are parsed; with
    // `read`, once the 306 answer refreshed it.
    NW_WiFi_Widget *openPage(int device, bool read = true)
    {
        auto *page = static_cast<NW_WiFi_Widget *>(host->open(
            record(device),
            [](DKV_DEV_INFO *d, QWidget *parent) -> RemoteCfg_Widget * { return new NW_WiFi_Widget(d, parent, true); },
            {CMD_GET_WIFI_CONFIG, CMD_SEARCH_WIFI_AP},
            [this](int code, const QByteArray &) { static_cast<NW_WiFi_Widget *>(host->page())->onRefreshUI(code); }));
        if (!page || (read && !host->waitForRefresh()))
            return nullptr;
        f.presenter().boxes.clear();
        return page;
    }

    // Save, the device's answer to the page; the box it showed
    remotecfg_test::Box saveAndSettle(NW_WiFi_Widget *page)
    {
        page->saveButton()->click();
        waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000);
        return f.presenter().boxes.value(0);
    }

    QByteArray lastBody(int device)
    {
        const auto log = f.simStore(device).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == CMD_SET_WIFI_CONFIG)
                return log[i].body;
        return {};
    }

    void seed(int device, const QByteArray &doc)
    {
        f.simStore(device).handle(ConfigStore::Call::Set, CMD_SET_WIFI_CONFIG, -1, doc, true);
        f.simStore(device).clearCommandLog();
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("vantora.remoteconfig.wifi.debug=true"));
        g_previousHandler = qInstallMessageHandler(recordMessage);
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Wifi WPA", ""), remotecfg_test::camera("Wifi WEP", "")}, &error),
                 qPrintable(error));
        m_wpa = f.loginDevice(0);
        m_wep = f.loginDevice(1);
        QVERIFY(m_wpa && m_wep);
        host = std::make_unique<RemoteCfgPageHost>(f);
    }
    void cleanupTestCase()
    {
        host.reset();
        f.stop();
        qInstallMessageHandler(g_previousHandler);
        // the debug lines were written, and none of them carries a key
        QMutexLocker lock(&g_logMutex);
        QVERIFY(g_log.filter("326 body:").size() > 0);
        QVERIFY(!g_log.filter("KeyValue=\"***\"").isEmpty());
        for (const QString &key : {QString(kWpaKey), QString(kWepKey), QString(kWepHexKey), QString("abcdefghijklm"),
                                   QString("790581")})
            QVERIFY2(g_log.filter(key).isEmpty(), qPrintable(g_log.filter(key).value(0)));
    }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).restore();
            f.simStore(i).clearAnswerFaults();
        }
        seed(0, wifiDoc());
        seed(1, wifiDoc(kWepCamera));
        f.presenter().boxes.clear();
    }
    void cleanup() { host->close(); }

    // ---- the form as built

    void construction()
    {
        NW_WiFi_Widget page(nullptr, nullptr, true);
        QCOMPARE(page.grid()->rowCount(), 19);
        QCOMPARE(page.regionBox()->count(), 74);
        QCOMPARE(page.regionBox()->itemData(0).toString(), QString("AG"));
        QCOMPARE(page.regionBox()->itemData(58).toString(), QString("CS"));
        QCOMPARE(page.regionBox()->itemData(73).toString(), QString("VE"));
        QCOMPARE(page.macModeBox()->count(), 10);
        QCOMPARE(page.macModeBox()->itemText(9), QString("802.11b/g/n"));
        QCOMPARE(page.rateBox()->count(), 17);
        QCOMPARE(page.rateBox()->itemText(15), QString("MCS15"));
        QCOMPARE(page.rateBox()->itemText(16), QString("Auto"));
        QCOMPARE(comboValues(page.pingIntervalBox()), QStringList({"3", "5", "10", "20", "30", "40", "50", "60"}));
        QCOMPARE(comboValues(page.maxTimeoutBox()), QStringList({"10", "20", "30"}));
        QCOMPARE(page.startBox()->currentIndex(), 0);
        // the default key setting, in a password field; the key controls wait for a method
        QCOMPARE(page.keyEdit()->text(), QString("790581"));
        QCOMPARE(page.keyEdit()->echoMode(), QLineEdit::Password);
        for (QWidget *w : QList<QWidget *>{page.keyTypeBox(), page.authModeBox(), page.keyEdit(), page.keyIndexBox(),
                                           page.pingAddressEdit(), page.pingIntervalBox(), page.maxTimeoutBox()})
            QVERIFY(!w->isEnabled());
        QVERIFY(page.ipEdit()->isEnabled() && page.essidEdit()->isEnabled());
        QCOMPARE(page.keyTypeBox()->count(), 0);
        QCOMPARE(page.apModel()->columnCount(), 4);
        QCOMPARE(page.apModel()->horizontalHeaderItem(1)->text(), QString("Signal quality"));
        QVERIFY(!page.apTable()->isHidden() && !page.searchButton()->isHidden());
        QCOMPARE(page.wifiControls().size(), 18);

        NW_WiFi_Widget hidden(nullptr, nullptr, false);
        QVERIFY(hidden.apTable()->isHidden() && hidden.searchHint()->isHidden() && hidden.searchButton()->isHidden());

        // the address validator takes whole dotted quads only
        QString text = "127.0.0.256";
        int pos = 0;
        QVERIFY(page.ipEdit()->validator()->validate(text, pos) != QValidator::Acceptable);
        text = "192.168.1.10";
        QCOMPARE(page.ipEdit()->validator()->validate(text, pos), QValidator::Acceptable);
    }

    // ---- refresh

    void refreshEncryption_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("keyType");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("keyIndex");
        QTest::newRow("wpa") << wifiDoc() << 1 << "AES" << "WPA2PSK" << kWpaKey << 1;
        QTest::newRow("WPA tkip") << wifiDoc({{"WirelessEncrypt.EncryptType", "WPA"}, {"WPAEncrypt.EncryptType", "tkip"},
                                              {"WPAEncrypt.AuthMode", "WPAPSK"}})
                                  << 1 << "TKIP" << "WPAPSK" << kWpaKey << 1;
        QTest::newRow("Wep") << wifiDoc({{"WirelessEncrypt.EncryptType", "Wep"}, {"WEPEncrypt.AuthMode", "SHARED"},
                                         {"WEPEncrypt.KeyIndex", "4"}})
                             << 2 << "WEP" << "SHARED" << kWepHexKey << 3;
        QTest::newRow("unencrypted, stored wpa") << wifiDoc({{"WirelessEncrypt.Enable", "0"}}) << 0 << "" << ""
                                                 << kWpaKey << 1;
        QTest::newRow("unknown type") << wifiDoc({{"WirelessEncrypt.EncryptType", "0"}}) << 1 << "" << "WPA2PSK"
                                      << kWpaKey << 1;
        QTest::newRow("key index 9 ignored") << wifiDoc({{"WirelessEncrypt.EncryptType", "wep"}, {"WEPEncrypt.KeyIndex", "9"}})
                                             << 2 << "WEP" << "OPEN" << kWepHexKey << 0;
    }
    void refreshEncryption()
    {
        QFETCH(QByteArray, doc);
        QFETCH(int, method);
        QFETCH(QString, keyType);
        QFETCH(QString, auth);
        QFETCH(QString, key);
        QFETCH(int, keyIndex);
        storeAnswer(doc);
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        QCOMPARE(page.startBox()->currentIndex(), 1);
        QCOMPARE(page.encryptBox()->currentIndex(), method);
        if (method != 1 || !keyType.isEmpty())   // the unknown type leaves the first cipher
            QCOMPARE(page.keyTypeBox()->currentData().toString(), keyType);
        QCOMPARE(page.authModeBox()->currentData().toString(), auth);
        QCOMPARE(page.keyEdit()->text(), key);
        QCOMPARE(page.keyIndexBox()->currentIndex(), keyIndex);
        QCOMPARE(page.keyEdit()->isEnabled(), method != 0);
        QCOMPARE(page.keyTypeBox()->isEnabled(), method != 0);
        QCOMPARE(page.keyIndexBox()->isEnabled(), method == 2);
    }

    void refreshCombos_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("macMode");
        // the combos start elsewhere (MCS3, 802.11a) so "left as it was" is seen
        QTest::newRow("rate 33") << "WIFIConfig.BitRate" << "33" << 16 << 9;
        QTest::newRow("rate 16") << "WIFIConfig.BitRate" << "16" << 16 << 9;
        QTest::newRow("rate 15") << "WIFIConfig.BitRate" << "15" << 15 << 9;
        QTest::newRow("rate 17") << "WIFIConfig.BitRate" << "17" << 3 << 9;
        QTest::newRow("rate auto") << "WIFIConfig.BitRate" << "auto" << 0 << 9;   // not a number: 0
        QTest::newRow("mac mode 9") << "WIFIConfig.MacMode" << "9" << 16 << 9;
        QTest::newRow("mac mode 10") << "WIFIConfig.MacMode" << "10" << 16 << 2;
        QTest::newRow("mac mode -1") << "WIFIConfig.MacMode" << "-1" << 16 << 2;
    }
    void refreshCombos()
    {
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QFETCH(int, rate);
        QFETCH(int, macMode);
        storeAnswer(wifiDoc({{attribute, value}}));
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.rateBox()->setCurrentIndex(3);
        page.macModeBox()->setCurrentIndex(2);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        QCOMPARE(page.rateBox()->currentIndex(), rate);
        QCOMPARE(page.macModeBox()->currentIndex(), macMode);
    }

    void refreshDisabledAndDhcp()
    {
        // Wi-Fi off: every control locked; DHCP on: the address edits locked; ping off
        storeAnswer(wifiDoc({{"WIFIConfig.Enable", "0"}, {"WIFIConfig.DHCP", "1"}, {"WIFIConfig.Region", "xx"},
                             {"PingWatchConfig.Enable", "0"}, {"PingWatchConfig.Interval", "7"}}));
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.regionBox()->setCurrentIndex(5);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        QCOMPARE(page.startBox()->currentIndex(), 0);
        for (QWidget *w : page.wifiControls())
            QVERIFY(!w->isEnabled());
        QCOMPARE(page.regionBox()->currentIndex(), 5);         // no such region
        QCOMPARE(page.pingIntervalBox()->currentIndex(), 0);   // no such interval
        page.startBox()->setCurrentIndex(1);
        QVERIFY(!page.ipEdit()->isEnabled() && !page.pingAddressEdit()->isEnabled());
        QVERIFY(page.essidEdit()->isEnabled() && page.keyEdit()->isEnabled());
        page.dhcpBox()->setCurrentIndex(0);
        QVERIFY(page.ipEdit()->isEnabled());
        page.pingBox()->setCurrentIndex(1);
        QVERIFY(page.pingAddressEdit()->isEnabled() && page.maxTimeoutBox()->isEnabled());
    }

    // ---- the body

    void bodyGolden()
    {
        storeAnswer(wifiDoc());
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        page.essidEdit()->setText("Lab \"A\" & <B>");
        page.rateBox()->setCurrentIndex(15);
        page.regionBox()->setCurrentIndex(page.regionBox()->findData("DE"));
        QVERIFY(page.checkFailure().isEmpty());
        const QByteArray expected =
            "<WIFIConfig\nEnable=\"1\"\nVersion=\"2.0\"\nDHCP=\"0\"\nIPAddress=\"127.0.0.20\"\nNetmask=\"255.0.0.0\"\n"
            "Gateway=\"127.0.0.1\"\nOperationMode=\"managed\"\nMacAddress=\"02:00:00:00:0f:01\"\nRegion=\"DE\"\n"
            "ChannelNumber=\"6\"\nESSID=\"Lab &quot;A&quot; &amp; &lt;B&gt;\"\nBitRate=\"15\"\nMacMode=\"9\">\n"
            "<WirelessEncrypt\nEnable=\"1\"\nEncryptType=\"wpa\">\n"
            "<WEPEncrypt\nAuthMode=\"OPEN\"\nEncryptType=\"WEP\"\nKeyMode=\"HEX\"\nKeyValue=\"0123456789\"\nKeyIndex=\"2\" />\n"
            "<WPAEncrypt\nEncryptType=\"AES\"\nAuthMode=\"WPA2PSK\"\nKeyValue=\"wpa-secret-one\" />\n"
            "</WirelessEncrypt>\n"
            "<PingWatchConfig\nEnable=\"1\"\nPingAddress=\"127.0.0.1\"\nInterval=\"30\"\nMaxFail=\"20\" />\n"
            "</WIFIConfig>";
        const QByteArray body = page.wifiBody();
        QCOMPARE(body, expected);
        QCOMPARE(body.count('\n'), 33);
        // the log's form hides both keys and nothing else
        const QByteArray masked = NW_WiFi_Widget::maskedForLog(body);
        QVERIFY(!masked.contains(kWpaKey) && !masked.contains(kWepHexKey));
        QCOMPARE(masked.count("KeyValue=\"***\""), 2);
        QCOMPARE(masked.size(), body.size() - int(strlen(kWpaKey)) - int(strlen(kWepHexKey)) + 6);
    }

    void bodyWep()
    {
        storeAnswer(wifiDoc());
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        page.encryptBox()->setCurrentIndex(2);   // stored key index 2 selected
        QCOMPARE(page.keyIndexBox()->currentIndex(), 1);
        page.authModeBox()->setCurrentIndex(1);
        page.keyIndexBox()->setCurrentIndex(3);
        page.keyEdit()->setText("abcdefghijklm");
        page.rateBox()->setCurrentIndex(16);
        const QByteArray body = page.wifiBody();
        QCOMPARE(line(body, 13), QString("BitRate=\"33\""));
        QCOMPARE(line(body, 17), QString("EncryptType=\"wep\">"));
        QCOMPARE(body.split('\n').mid(18, 5),
                 QList<QByteArray>({"AuthMode=\"SHARED\"", "EncryptType=\"WEP\"", "KeyMode=\"HEX\"",
                                    "KeyValue=\"abcdefghijklm\"", "KeyIndex=\"4\" />"}));
        // the WPA set goes back as the device sent it
        QCOMPARE(body.split('\n').mid(24, 3),
                 QList<QByteArray>({"EncryptType=\"AES\"", "AuthMode=\"WPA2PSK\"", "KeyValue=\"wpa-secret-one\" />"}));
    }

    void bodyStartupDisabled()
    {
        // whatever was edited, only Enable, Version and OperationMode are the page's
        const QByteArray doc = wifiDoc({{"WIFIConfig.Version", "1.5"}, {"WIFIConfig.OperationMode", "adhoc"},
                                        {"WIFIConfig.BitRate", "auto"}, {"WIFIConfig.Region", "0"}});
        storeAnswer(doc);
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        page.essidEdit()->setText("edited");
        page.encryptBox()->setCurrentIndex(2);
        page.keyEdit()->setText("x");   // a WEP key that would be refused
        page.dhcpBox()->setCurrentIndex(0);
        page.ipEdit()->setText("10.");
        page.pingBox()->setCurrentIndex(0);
        page.startBox()->setCurrentIndex(0);
        QVERIFY(page.checkFailure().isEmpty());
        QMap<QString, QString> expected = attributesOf(doc);
        expected["/WIFIConfig.Enable"] = "0";
        expected["/WIFIConfig.Version"] = "2.0";
        expected["/WIFIConfig.OperationMode"] = "managed";
        const QByteArray body = page.wifiBody();
        QCOMPARE(body.count('\n'), 33);
        QCOMPARE(attributesOf(body), expected);
    }

    void bodyDeviceBytes()
    {
        // an ESSID above 0x7F and a quote in a key go back as the device's bytes
        QByteArray doc = wifiDoc({{"WPAEncrypt.KeyValue", "k\"&y"}});
        doc.replace("devsim-lab", "caf\xc3\xa9-\xe9");
        storeAnswer(doc);
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        const QByteArray body = page.wifiBody();
        QCOMPARE(body.split('\n').value(11), QByteArray("ESSID=\"caf\xc3\xa9-\xe9\""));
        QCOMPARE(body.split('\n').value(26), QByteArray("KeyValue=\"k&quot;&amp;y\" />"));
    }

    // ---- checks

    void keyChecks_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        const QString empty = "The password can not be empty";
        QTest::newRow("wpa empty") << 1 << "" << false;
        QTest::newRow("wpa one") << 1 << "x" << true;
        for (const char *k : {"abcde", "abcdefghijklm", "abcdefghijklmnop", "0123456789", "0123456789abcdefABCDEF0123",
                              "0123456789abcdef0123456789ABCDEF", "\xc3\xa9\xc3\xa9" "a"})
            QTest::newRow(qPrintable(QString("wep %1").arg(QString::fromUtf8(k).size()))) << 2 << QString::fromUtf8(k)
                                                                                         << true;
        QTest::newRow("wep 7") << 2 << "abcdefg" << false;
        QTest::newRow("wep 10 not hex") << 2 << "g123456789" << false;
        QTest::newRow("wep empty") << 2 << "" << false;
        QTest::newRow("unencrypted empty") << 0 << "" << true;
    }
    void keyChecks()
    {
        QFETCH(int, method);
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        storeAnswer(wifiDoc());
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        page.encryptBox()->setCurrentIndex(method);
        page.keyEdit()->setText(key);
        QCOMPARE(page.keyEdit()->text(), key);   // the field holds the longest keys whole
        const QString failure = page.checkFailure();
        QCOMPARE(failure.isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(failure, method == 1 ? QString("The password can not be empty")
                                          : QString("The WEP password can only be 5, 13, 16 ASCII characters, or 10, "
                                                    "26, 32 sixteen characters."));
        if (method == 0) {
            // both sets as stored, and the stored method name
            const QByteArray body = page.wifiBody();
            QCOMPARE(line(body, 16), QString("Enable=\"0\""));
            QCOMPARE(line(body, 17), QString("EncryptType=\"wpa\">"));
            QCOMPARE(line(body, 27), QString("KeyValue=\"%1\" />").arg(kWpaKey));
            QCOMPARE(line(body, 22), QString("KeyValue=\"%1\"").arg(kWepHexKey));
        }
    }

    void addressesAndPing_data()
    {
        QTest::addColumn<int>("dhcp");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("pingAddress");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sentIp");
        QTest::addColumn<QString>("sentPing");
        QTest::newRow("edited, dhcp off") << 0 << "192.168.7.9" << "127.0.0.9" << true << "192.168.7.9" << "127.0.0.9";
        QTest::newRow("incomplete") << 0 << "192.168.7." << "" << false << "" << "";
        QTest::newRow("empty") << 0 << "" << "" << false << "" << "";
        QTest::newRow("dhcp on: stored") << 1 << "192.168." << "" << true << "127.0.0.20" << "127.0.0.1";
    }
    void addressesAndPing()
    {
        QFETCH(int, dhcp);
        QFETCH(QString, ip);
        QFETCH(QString, pingAddress);
        QFETCH(bool, accepted);
        QFETCH(QString, sentIp);
        QFETCH(QString, sentPing);
        storeAnswer(wifiDoc());
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        page.dhcpBox()->setCurrentIndex(dhcp);
        page.ipEdit()->setText(ip);
        page.pingAddressEdit()->setText(pingAddress);
        page.pingIntervalBox()->setCurrentIndex(-1);   // no interval chosen: the stored one
        QCOMPARE(page.checkFailure(), accepted ? QString() : QString("Input data is not legal!"));
        if (!accepted)
            return;
        const QByteArray body = page.wifiBody();
        QCOMPARE(line(body, 4), QString("DHCP=\"%1\"").arg(dhcp));
        QCOMPARE(line(body, 5), QString("IPAddress=\"%1\"").arg(sentIp));
        QCOMPARE(line(body, 31), QString("PingAddress=\"%1\"").arg(sentPing));
        QCOMPARE(line(body, 32), QString("Interval=\"30\""));
    }

    // ---- against devsim

    void camerasShowTheirOwnAndUnchangedSaveKeepsAll_data()
    {
        QTest::addColumn<int>("device");
        QTest::newRow("wpa camera") << 0;
        QTest::newRow("wep camera") << 1;
    }
    void camerasShowTheirOwnAndUnchangedSaveKeepsAll()
    {
        QFETCH(int, device);
        NW_WiFi_Widget *page = openPage(device);
        QVERIFY(page);
        if (device == 0) {
            QCOMPARE(page->encryptBox()->currentIndex(), 1);
            QCOMPARE(page->keyTypeBox()->currentData().toString(), QString("AES"));
            QCOMPARE(page->authModeBox()->currentData().toString(), QString("WPA2PSK"));
            QCOMPARE(page->keyEdit()->text(), QString(kWpaKey));
        } else {
            QCOMPARE(page->encryptBox()->currentIndex(), 2);
            QCOMPARE(page->keyTypeBox()->currentData().toString(), QString("WEP"));
            QCOMPARE(page->authModeBox()->currentData().toString(), QString("SHARED"));
            QCOMPARE(page->keyEdit()->text(), QString(kWepKey));
            QCOMPARE(page->keyIndexBox()->currentIndex(), 2);
            QVERIFY(!page->ipEdit()->isEnabled() && !page->pingAddressEdit()->isEnabled());
        }
        const QMap<QString, QString> before = attributesOf(f.simStore(device).document(CMD_GET_WIFI_CONFIG));
        const remotecfg_test::Box box = saveAndSettle(page);
        QCOMPARE(box.title, QString("Success"));
        QCOMPARE(box.text, QString("Configuration success"));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(lastBody(device).count('\n'), 33);
        QCOMPARE(attributesOf(f.simStore(device).document(CMD_GET_WIFI_CONFIG)), before);
    }

    void wpaCameraToWep()
    {
        NW_WiFi_Widget *page = openPage(0);
        QVERIFY(page);
        page->encryptBox()->setCurrentIndex(2);
        page->keyEdit()->setText("abcdefghijklm");
        page->keyIndexBox()->setCurrentIndex(3);
        const remotecfg_test::Box box = saveAndSettle(page);
        QCOMPARE(box.text, QString("Configuration success"));
        // read again on a new page: WEP with the new key
        NW_WiFi_Widget *again = openPage(0);
        QVERIFY(again);
        QCOMPARE(again->encryptBox()->currentIndex(), 2);
        QCOMPARE(again->keyEdit()->text(), QString("abcdefghijklm"));
        QCOMPARE(again->keyIndexBox()->currentIndex(), 3);
        QCOMPARE(again->authModeBox()->currentData().toString(), QString("OPEN"));
        const QMap<QString, QString> doc = attributesOf(f.simStore(0).document(CMD_GET_WIFI_CONFIG));
        QCOMPARE(doc["/WIFIConfig/WirelessEncrypt/WPAEncrypt.KeyValue"], QString(kWpaKey));
        QCOMPARE(doc["/WIFIConfig/WirelessEncrypt/WEPEncrypt.KeyMode"], QString("HEX"));
    }

    void deviceBytesSurviveUnchangedSave()
    {
        QByteArray doc = wifiDoc();
        doc.replace("devsim-lab", "caf\xc3\xa9 &quot;&amp;&quot;");
        seed(0, doc);
        const QByteArray before = attributesOf(f.simStore(0).document(CMD_GET_WIFI_CONFIG))["/WIFIConfig.ESSID"].toUtf8();
        QCOMPARE(before, QByteArray("caf\xc3\xa9 \"&\""));
        NW_WiFi_Widget *page = openPage(0);
        QVERIFY(page);
        QCOMPARE(saveAndSettle(page).title, QString("Success"));
        QVERIFY(lastBody(0).contains("ESSID=\"caf\xc3\xa9 &quot;&amp;&quot;\""));
        QCOMPARE(attributesOf(f.simStore(0).document(CMD_GET_WIFI_CONFIG))["/WIFIConfig.ESSID"].toUtf8(), before);
    }

    void saveRefusedUntilAnswered_data()
    {
        QTest::addColumn<int>("fault");   // -1: no answer parsed yet
        QTest::newRow("before the answer") << -1;
        QTest::newRow("malformed") << int(Fault::Malformed);
        QTest::newRow("cut") << int(Fault::Cut);
        QTest::newRow("refused") << int(Fault::Status);
    }
    void saveRefusedUntilAnswered()
    {
        QFETCH(int, fault);
        if (fault >= 0)
            f.simStore(0).setAnswerFault(CMD_GET_WIFI_CONFIG, Fault(fault));
        NW_WiFi_Widget *page = openPage(0, false);
        QVERIFY(page);
        if (fault >= 0) {
            // the notice, and the page as built
            QVERIFY(waitFor([&] { return host->unreadableCount() == 1; }, 15000));
            QCOMPARE(f.presenter().boxes.size(), 1);
            QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
            QCOMPARE(host->refreshCount(), 0);
            f.presenter().boxes.clear();
        }
        QCOMPARE(page->essidEdit()->text(), QString("abc"));
        QCOMPARE(page->encryptBox()->currentIndex(), 0);
        page->saveButton()->click();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("The device configuration has not been read yet"));
        QTest::qWait(200);
        QCOMPARE(f.commandCount(0, CMD_SET_WIFI_CONFIG), 0);
        // a good answer lets Save through
        f.presenter().boxes.clear();
        if (fault < 0)
            QVERIFY(host->waitForRefresh());
        const int refreshed = host->refreshCount();
        page->requestConfig(m_wpa);
        QVERIFY(host->waitForRefresh(refreshed));
        QCOMPARE(page->essidEdit()->text(), QString("devsim-lab"));
        QCOMPARE(saveAndSettle(page).text, QString("Configuration success"));
        QCOMPARE(f.commandCount(0, CMD_SET_WIFI_CONFIG), 1);
        if (fault < 0)
            return;

        // a bad answer after a good one keeps what the page shows, and Save waits again
        f.presenter().boxes.clear();
        f.simStore(0).setAnswerFault(CMD_GET_WIFI_CONFIG, Fault(fault));
        page->essidEdit()->setText("edited");
        page->requestConfig(m_wpa);
        QVERIFY(waitFor([&] { return host->unreadableCount() == 2; }, 15000));
        QCOMPARE(page->essidEdit()->text(), QString("edited"));
        QCOMPARE(page->keyEdit()->text(), QString(kWpaKey));
        f.presenter().boxes.clear();
        page->saveButton()->click();
        QCOMPARE(f.presenter().boxes.value(0).text, QString("The device configuration has not been read yet"));
        QCOMPARE(f.commandCount(0, CMD_SET_WIFI_CONFIG), 1);
    }

    void writeFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("no answer") << int(Fault::Silent);
    }
    void writeFailures()
    {
        QFETCH(int, fault);
        NW_WiFi_Widget *page = openPage(0);
        QVERIFY(page);
        const bool silent = Fault(fault) == Fault::Silent;
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "1000");
        f.simStore(0).setAnswerFault(CMD_SET_WIFI_CONFIG, Fault(fault));
        page->saveButton()->click();
        // a refusal comes as an answer, the silent write as the SDK's time-out or the page's deadline
        const bool shown = waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000);
        DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(shown);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QCOMPARE(page->keyEdit()->text(), QString(kWpaKey));
    }

    void pageWithoutDeviceFails()
    {
        storeAnswer(wifiDoc());
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        page.saveButton()->click();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
    }

    // ---- the access-point search

    void searchSortAndPick()
    {
        NW_WiFi_Widget *page = openPage(0);
        QVERIFY(page);
        QStandardItemModel *model = page->apModel();
        // right after the read the list is empty, whatever an earlier scan left
        int refreshed = host->refreshCount();
        page->searchButton()->click();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(f.waitForCommand(0, CMD_SEARCH_WIFI_AP));
        QVERIFY(host->waitForRefresh(refreshed));
        QCOMPARE(model->rowCount(), 3);
        auto column = [&](int c) {
            QStringList out;
            for (int r = 0; r < model->rowCount(); ++r)
                out << model->item(r, c)->text();
            return out;
        };
        QCOMPARE(column(0), QStringList({"devsim-lab", "devsim-guest", "devsim-old"}));
        QCOMPARE(column(1), QStringList({"80", "45", "20"}));
        QCOMPARE(column(3), QStringList({"-48", "-71", "-83"}));

        // a cut scan leaves the table and the store's list as they were
        if (DialogFixture::onRealDisplay())
            host->grab("wifi_search.png");
        f.simStore(0).setAnswerFault(CMD_SEARCH_WIFI_AP, Fault::Cut);
        refreshed = host->refreshCount();
        page->searchButton()->click();
        QVERIFY(waitFor([&] { return host->unreadableCount() == 1; }, 15000));
        QCOMPARE(host->refreshCount(), refreshed);
        QCOMPARE(RemoteCfgStore::instance()->wifiApList().size(), size_t(3));
        QCOMPARE(column(0), QStringList({"devsim-lab", "devsim-guest", "devsim-old"}));

        // numbers sort as numbers; each column keeps its own state
        QHeaderView *header = page->apTable()->horizontalHeader();
        page->onWifiSearchSort(1);
        QCOMPARE(column(1), QStringList({"20", "45", "80"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        page->onWifiSearchSort(1);
        QCOMPARE(column(1), QStringList({"80", "45", "20"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        page->onWifiSearchSort(0);
        QCOMPARE(column(0), QStringList({"devsim-guest", "devsim-lab", "devsim-old"}));
        QCOMPARE(page->sortState(0), 2);
        QCOMPARE(page->sortState(1), 1);
        page->onWifiSearchSort(4);
        QVERIFY(!header->isSortIndicatorShown());

        // after the sort a click fills the access point of the clicked row
        page->onTableViewClicked(model->index(2, 1));   // devsim-old, WEP
        QCOMPARE(page->essidEdit()->text(), QString("devsim-old"));
        QCOMPARE(page->encryptBox()->currentIndex(), 2);
        QCOMPARE(page->keyTypeBox()->currentData().toString(), QString("WEP"));
        QCOMPARE(page->authModeBox()->currentData().toString(), QString("SHARED"));
        QCOMPARE(page->keyIndexBox()->currentIndex(), 1);   // the stored key index 2
        QVERIFY(page->keyIndexBox()->isEnabled());
        page->onTableViewClicked(model->index(0, 3));   // devsim-guest, NONE
        QCOMPARE(page->essidEdit()->text(), QString("devsim-guest"));
        QCOMPARE(page->encryptBox()->currentIndex(), 0);
        // a row whose entry is gone does nothing
        refreshed = host->refreshCount();
        page->requestConfig(m_wpa);
        QVERIFY(RemoteCfgStore::instance()->wifiApList().empty());
        QVERIFY(host->waitForRefresh(refreshed));
        QCOMPARE(model->rowCount(), 3);
        page->essidEdit()->setText("kept");
        page->onTableViewClicked(model->index(1, 0));
        QCOMPARE(page->essidEdit()->text(), QString("kept"));
    }

    void pick_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("startMethod");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("keyType");
        QTest::addColumn<bool>("keysEnabled");
        QTest::newRow("none") << "none" << 1 << 0 << "" << false;
        QTest::newRow("NoNe") << "NoNe" << 2 << 0 << "" << false;
        QTest::newRow("AES from unencrypted") << "AES" << 0 << 1 << "TKIP" << true;
        QTest::newRow("AES from WPA") << "aes" << 1 << 1 << "AES" << true;
        QTest::newRow("TKIP from WEP") << "TKIP" << 2 << 1 << "TKIP" << true;
        QTest::newRow("WEP from WPA") << "WEP" << 1 << 2 << "WEP" << true;
        QTest::newRow("unknown from WPA") << "CCMP" << 1 << 2 << "WEP" << true;
        QTest::newRow("unknown from WEP") << "CCMP" << 2 << 2 << "" << true;
    }
    void pick()
    {
        QFETCH(QString, type);
        QFETCH(int, startMethod);
        QFETCH(int, method);
        QFETCH(QString, keyType);
        QFETCH(bool, keysEnabled);
        storeAnswer(wifiDoc());
        auto &list = RemoteCfgStore::instance()->wifiApList();
        auto ap = std::make_unique<WifiApEntry>();
        ap->Ssid = "picked";
        ap->WirelessMode = "802.11g";
        ap->AuthMode = type.toUpper() == "WEP" ? "SHARED" : "WPAPSK";
        ap->EncryptType = type.toStdString();
        list.push_back(std::move(ap));
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        page.encryptBox()->setCurrentIndex(startMethod);
        page.onRefreshUI(CMD_SEARCH_WIFI_AP);
        page.onTableViewClicked(page.apModel()->index(0, 0));
        QCOMPARE(page.essidEdit()->text(), QString("picked"));
        QCOMPARE(page.macModeBox()->currentIndex(), 4);
        QCOMPARE(page.encryptBox()->currentIndex(), method);
        QCOMPARE(page.keyTypeBox()->currentData().toString(), keyType);
        QCOMPARE(page.keyTypeBox()->isEnabled(), keysEnabled);
        QCOMPARE(page.authModeBox()->isEnabled(), keysEnabled);
        QCOMPARE(page.keyEdit()->isEnabled(), keysEnabled);
        QCOMPARE(page.keyIndexBox()->isEnabled(), method == 2);
        if (method == 1)
            QCOMPARE(page.authModeBox()->currentData().toString(), QString("WPAPSK"));

        // with Start-up wifi on "Disable" the pick fills but unlocks nothing
        page.startBox()->setCurrentIndex(0);
        page.essidEdit()->setText("x");
        page.onTableViewClicked(page.apModel()->index(0, 0));
        QCOMPARE(page.essidEdit()->text(), QString("picked"));
        for (QWidget *w : page.wifiControls())
            QVERIFY(!w->isEnabled());
        // a row beyond the list does nothing
        page.onTableViewClicked(page.apModel()->index(5, 0));
        page.onTableViewClicked(QModelIndex());
        QCOMPARE(page.essidEdit()->text(), QString("picked"));
    }

    void pickedNameGoesBackAsScanned()
    {
        // the scan's byte 0xE9 (held as its Latin-1 character) goes out as that byte
        storeAnswer(wifiDoc());
        auto ap = std::make_unique<WifiApEntry>();
        ap->Ssid = "caf\xc3\xa9";
        ap->EncryptType = "AES";
        RemoteCfgStore::instance()->wifiApList().push_back(std::move(ap));
        NW_WiFi_Widget page(nullptr, nullptr, true);
        page.onRefreshUI(CMD_GET_WIFI_CONFIG);
        page.onRefreshUI(CMD_SEARCH_WIFI_AP);
        page.onTableViewClicked(page.apModel()->index(0, 0));
        QCOMPARE(page.essidEdit()->text(), QString::fromLatin1("caf\xe9"));
        QCOMPARE(page.wifiBody().split('\n').value(11), QByteArray("ESSID=\"caf\xe9\""));
        // typed over, it goes as typed
        page.essidEdit()->setText(QString::fromUtf8("caf\xc3\xa9 2"));
        QCOMPARE(page.wifiBody().split('\n').value(11), QByteArray("ESSID=\"caf\xc3\xa9 2\""));
    }
};

QTEST_MAIN(TestRemoteCfgWifi)
#include "tst_remotecfg_wifi.moc"
