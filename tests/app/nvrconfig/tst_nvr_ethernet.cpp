// The recorder's network page and its cloud password dialog against devsim: the form
// from the 2005 answer, the checks of Apply in order, the three-element write and its
// acknowledgement, the cloud password reader and writer, bad answers and the log.

#include "nvr_config_fixture.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "nvr_write_tracker.h"
#include "qethernet_cloud_pw_set.h"
#include "qnvr_web_message_box.h"
#include "qsys_cnf_ethernet_setting.h"
#include "qsys_cnf_gb28181_setting.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStackedWidget>
#include <QtTest>

#include <functional>
#include <memory>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

const int kDev = NvrConfigFixture::GbRecorder;

// the recorder's answer of the checks: LAN1 192.168.1.10/24, LAN2 192.168.2.88/24
QByteArray lanAnswer(const QByteArray &lan = {}, const QByteArray &mode = "Mode=\"0\" DefaultGateWayIndex=\"0\"",
                     const QByteArray &lan2 = "DHCP=\"0\" IPAddress=\"192.168.2.88\" Netmask=\"255.255.255.0\" "
                                              "Gateway=\"192.168.2.1\" MacAddress=\"02:00:00:00:02:01\" ConflictSelfAda=\"0\"")
{
    const QByteArray lan1 = lan.isEmpty() ? QByteArray("DHCP=\"0\" IPAddress=\"192.168.1.10\" Netmask=\"255.255.255.0\" "
                                                       "Gateway=\"192.168.1.1\" MacAddress=\"02:00:00:00:01:01\" "
                                                       "DNS1=\"8.8.8.8\" DNS2=\"8.8.4.4\" Login=\"1\" CloundID=\"880002\" "
                                                       "MTU=\"1500\" ConflictSelfAda=\"0\"")
                                          : lan;
    QByteArray out = "<LANConfig " + lan1 + " />\n";
    if (!mode.isEmpty())
        out += "<NetworkLanMode " + mode + " />\n";
    if (!lan2.isEmpty())
        out += "<LAN1Config " + lan2 + " />";
    return out;
}

template <typename T> T *child(QObject *o, const char *name)
{
    T *c = o->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

QLineEdit *edit(QObject *page, const char *name) { return child<QLineEdit>(page, name); }

// as the operator types: the field emptied, the text keyed in, Return (the validator lets
// editingFinished through only for a whole address)
void type(QLineEdit *e, const QString &text)
{
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

QString message(QObject *page) { return child<QLabel>(page, "m_lblTextInfo")->text(); }

QStringList g_logLines;
QMutex g_logMutex;
void tapLog(const char *line)
{
    QMutexLocker lock(&g_logMutex);
    g_logLines << QString::fromUtf8(line);
}
QtMessageHandler g_previousHandler = nullptr;
void tapDebug(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_logLines << text;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

class TestNvrEthernet : public QObject {
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_nvr = nullptr;

    CNVRConfig *w() { return f.window(); }
    QSysCnfEthernetSetting *page() { return w()->ethernetPage(); }
    QEthernetCloudPwSet *dialog() { return page()->cloudPasswordDialog(); }

    // a page of its own on the window, as the window makes it, never answered before
    std::unique_ptr<QSysCnfEthernetSetting> freshPage(const QByteArray &answer)
    {
        auto p = std::make_unique<QSysCnfEthernetSetting>(8, w());
        p->setWindowFlags(Qt::Window);
        p->show();
        if (!answer.isEmpty())
            p->parseLanConfig(answer.constData());
        return p;
    }

    // the body of the one 2025 write that reaches devsim after Apply; empty when none came
    QByteArray applyAndCapture(QSysCnfEthernetSetting *p, bool expectSend = true)
    {
        f.clearLogs();
        child<QPushButton>(p, "m_btnSave")->click();
        if (!f.waitForCommand(kDev, 2025, 1, expectSend ? 8000 : 300))
            return {};
        return f.sent(kDev, 2025).first().body;
    }

    // devsim's LAN1 made a valid address of its own (the seed's equals its gateway)
    void primeRecorder()
    {
        f.store(kDev).handle(ConfigStore::Call::Set, 2025, -1,
                             "<LANConfig DHCP=\"0\" IPAddress=\"127.0.0.13\" Gateway=\"127.0.0.1\" Netmask=\"255.0.0.0\" "
                             "MacAddress=\"02:00:00:00:01:0d\" DNS1=\"127.0.0.1\" DNS2=\"127.0.0.1\" MTU=\"1500\" />\n"
                             "<NetworkLanMode Mode=\"0\" DefaultGateWayIndex=\"0\" />\n"
                             "<LAN1Config IPAddress=\"192.168.2.88\" Netmask=\"255.255.255.0\" Gateway=\"192.168.2.1\" />",
                             true);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start(&error), qPrintable(error));
        m_nvr = f.lanRecorder(kDev);
        QVERIFY(m_nvr && m_nvr->bMultipleIp);
        primeRecorder();
        setLogTap(&tapLog);
        g_previousHandler = qInstallMessageHandler(&tapDebug);
    }

    void cleanupTestCase()
    {
        setLogTap(nullptr);
        qInstallMessageHandler(g_previousHandler);
        f.stop();
    }

    void init()
    {
        f.clearFaults();
        f.clearLogs();
        f.closeHint();
        w()->writeTracker()->dropAll();
        w()->writeTracker()->setAnswerTimeoutMs(0);
        w()->setDevice(m_nvr, 0);
        w()->show();   // the main window hands answers over only while it is shown
    }

    // ---- the round trip through the running window

    void readChangeWriteReadBack()
    {
        CNVRConfig *window = f.open(m_nvr, 0, 7);
        QSysCnfEthernetSetting *p = page();
        QCOMPARE(window->pageStack()->currentWidget(), p);
        QVERIFY(waitFor([&] { return edit(p, "m_lineEditIPAddress")->text() == "127.0.0.13"; }));
        QCOMPARE(edit(p, "m_lineEditSubnetMask")->text(), QString("255.0.0.0"));
        QCOMPARE(edit(p, "m_lineEditGateway")->text(), QString("127.0.0.1"));
        QCOMPARE(edit(p, "m_lineEditMTUSet")->text(), QString("1500"));
        QCOMPARE(edit(p, "m_lineEditMacAddress")->text(), QString("02:00:00:00:01:0d"));
        QVERIFY(!child<QComboBox>(p, "m_cbxLanMode")->isVisible());

        // the operator turns two addresses on and looks at the second port
        QCheckBox *multiple = child<QCheckBox>(p, "m_MultipleIPChkBox");
        QComboBox *port = child<QComboBox>(p, "m_cbxLanMode");
        multiple->click();
        QVERIFY(port->isVisible() && child<QComboBox>(p, "m_cbxDefaultRoute")->isVisible());
        port->setCurrentIndex(1);
        QCOMPARE(edit(p, "m_lineEditIPAddress")->text(), QString("192.168.2.88"));
        QCOMPARE(edit(p, "m_lineEditGateway")->text(), QString("192.168.2.1"));
        QVERIFY(!child<QCheckBox>(p, "m_AutoGetIPChkBox")->isEnabled());
        QCOMPARE(child<QLabel>(p, "m_labelConflictSelfAda")->text(), QString("ConflictSelf-adaption-LAN2"));
        type(edit(p, "m_lineEditIPAddress"), "192.168.2.90");
        type(edit(p, "m_lineEditGateway"), "192.168.2.254");
        port->setCurrentIndex(0);
        QCOMPARE(edit(p, "m_lineEditIPAddress")->text(), QString("127.0.0.13"));
        type(edit(p, "m_lineEditFirstDNS"), "9.9.9.9");
        type(edit(p, "m_lineEditSecondDNS"), "1.0.0.1");
        type(edit(p, "m_lineEditMTUSet"), "1400");

        QVERIFY(!window->gb28181Page()->networkLanMode());
        child<QPushButton>(p, "m_btnSave")->click();
        QVERIFY(f.waitForCommand(kDev, 2025));
        const QByteArray body = f.sent(kDev, 2025).first().body;
        QVERIFY2(body.startsWith("<LANConfig\r\nDHCP=\"0\"\r\nIPAddress=\"127.0.0.13\"\r\n"), body.constData());
        QVERIFY(body.contains("\r\n/>\r\n<NetworkLanMode\r\nMode=\"1\"\r\nDefaultGateWayIndex=\"0\"\r\n/>\r\n<LAN1Config\r\n"));
        QVERIFY(body.endsWith("ConflictSelfAda=\"0\"\r\n/>"));
        QVERIFY(waitFor([&] { return f.hintShown(); }));
        QCOMPARE(f.hintText(), QString("Config Success"));
        QVERIFY(window->networkLanMode() && window->gb28181Page()->networkLanMode());

        // devsim took every element
        const QByteArray doc = f.store(kDev).document(2005);
        for (const char *s : {"DNS1=\"9.9.9.9\"", "DNS2=\"1.0.0.1\"", "MTU=\"1400\"", "Mode=\"1\"", "IPAddress=\"192.168.2.90\"",
                              "Gateway=\"192.168.2.254\""})
            QVERIFY2(doc.contains(s), s);

        // entering the item again reads it all back
        f.closeHint();
        edit(p, "m_lineEditFirstDNS")->clear();
        p->parseLanConfig(lanAnswer().constData());   // another answer in between
        QCOMPARE(edit(p, "m_lineEditIPAddress")->text(), QString("192.168.1.10"));
        window->showPage(8);
        QVERIFY(waitFor([&] { return edit(p, "m_lineEditFirstDNS")->text() == "9.9.9.9"; }));
        QCOMPARE(edit(p, "m_lineEditMTUSet")->text(), QString("1400"));
        QVERIFY(multiple->isChecked());
        QCOMPARE(QByteArray(p->port(1).ipAddress), QByteArray("192.168.2.90"));
        QCOMPARE(QByteArray(p->port(1).gateway), QByteArray("192.168.2.254"));
        window->hide();
        primeRecorder();
    }

    // ---- the checks of Apply, in their order

    void checks_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("typed");   // field, text, field, text ...
        QTest::addColumn<QString>("expected");    // empty: the write goes out
        const QByteArray base = lanAnswer();
        const QByteArray dhcp = lanAnswer("DHCP=\"1\" IPAddress=\"192.168.1.10\" Netmask=\"255.255.255.0\" "
                                          "Gateway=\"192.168.1.1\" DNS1=\"\" DNS2=\"\" MTU=\"1500\"");
        const QByteArray twoPorts = lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"1\"");
        const QString scope = "The setting value is out of scope";
        const QString notLegal = "Input is not legal";
        auto row = [](const char *name, const QByteArray &a, const QStringList &t, const QString &e) {
            QTest::newRow(name) << a << t << e;
        };
        row("mtu 499", base, {"m_lineEditMTUSet", "499"}, scope);
        row("mtu 500", base, {"m_lineEditMTUSet", "500"}, "");
        row("mtu 1500", base, {}, "");
        row("mtu 1501", base, {"m_lineEditMTUSet", "1501"}, scope);
        row("mtu empty", base, {"m_lineEditMTUSet", ""}, scope);
        row("ip empty", base, {"m_lineEditIPAddress", ""}, "The IP address can not be empty");
        row("mask empty", base, {"m_lineEditSubnetMask", ""}, "The Subnet mask can not be empty");
        row("gateway empty", base, {"m_lineEditGateway", ""}, "The Gateway can not be empty");
        row("ip is gateway", base, {"m_lineEditIPAddress", "192.168.1.1"}, "The IP address is the same as the gateway");
        row("ip not whole", base, {"m_lineEditIPAddress", "192.168.1"}, notLegal);
        row("mask not whole", base, {"m_lineEditSubnetMask", "255.255."}, notLegal);
        row("gateway not whole", base, {"m_lineEditGateway", "192.168"}, notLegal);
        row("dns1 empty", base, {"m_lineEditFirstDNS", ""}, "The Primary DNS can not be empty");
        row("dns1 not whole", base, {"m_lineEditFirstDNS", "8.8"}, notLegal);
        row("dns2 empty", base, {"m_lineEditSecondDNS", ""}, "The Secondary DNS can not be empty");
        row("dns2 not whole", base, {"m_lineEditSecondDNS", "8.8.4"}, notLegal);
        row("dhcp skips dns", dhcp, {}, "");
        row("lan1 broadcast", base, {"m_lineEditIPAddress", "192.168.1.255"}, "LAN1 IP address is invalid");
        row("lan1 network", base, {"m_lineEditIPAddress", "192.168.1.0"}, "LAN1 IP address is invalid");
        row("lan1 other net", base, {"m_lineEditGateway", "192.168.2.1"},
            "LAN1  IP and Subnet mask is inconsistent,now use old settings!");
        row("lan2 broadcast", lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"0\"",
                                        "IPAddress=\"192.168.2.255\" Netmask=\"255.255.255.0\" Gateway=\"192.168.2.1\""),
            {}, "LAN2 IP address is invalid");
        row("lan2 other net", lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"0\"",
                                        "IPAddress=\"192.168.2.88\" Netmask=\"255.255.255.0\" Gateway=\"192.168.3.1\""),
            {}, "LAN2 IP and Subnet mask is inconsistent,now use old settings!");
        row("two ports valid", twoPorts, {}, "");
        // the second port is not tested with the box off, yet may not take the first's address
        row("lan2 broken, box off", lanAnswer({}, "Mode=\"0\" DefaultGateWayIndex=\"0\"", "IPAddress=\"1\""), {}, "");
        row("same address, box off", lanAnswer({}, "Mode=\"0\" DefaultGateWayIndex=\"0\"",
                                               "IPAddress=\"192.168.1.10\" Netmask=\"255.255.255.0\" Gateway=\"192.168.1.1\""),
            {}, "The LAN1 IP address is the same as LAN2 IP address");
        // never an answer for the second port: its empty address is all bits set
        row("no lan2 answered, box on", lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"0\"", ""), {},
            "LAN2 IP address is invalid");
    }
    void checks()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, typed);
        QFETCH(QString, expected);
        auto p = freshPage(answer);
        for (int i = 0; i + 1 < typed.size(); i += 2)
            type(edit(p.get(), typed[i].toLatin1().constData()), typed[i + 1]);
        const LanPortRecord before = p->port(0);
        const QByteArray body = applyAndCapture(p.get(), expected.isEmpty());
        if (expected.isEmpty()) {
            QVERIFY2(!body.isEmpty(), qPrintable(message(p.get())));
            QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));
        } else {
            QCOMPARE(message(p.get()), expected);
            QVERIFY(body.isEmpty());
            QCOMPARE(w()->writeTracker()->pendingCount(), 0);
            QVERIFY(!f.hintShown());
            // a refused save stores nothing (the MTU only after every check)
            QCOMPARE(p->port(0).mtu, before.mtu);
        }
        primeRecorder();
    }

    // ---- the form from the answer and what Apply sends of it

    void dhcpAnswerLocksAddressFields()
    {
        auto p = freshPage(lanAnswer("DHCP=\"1\" IPAddress=\"192.168.1.10\" Netmask=\"255.255.255.0\" "
                                     "Gateway=\"192.168.1.1\" ConflictSelfAda=\"1\" MTU=\"1500\""));
        QVERIFY(child<QCheckBox>(p.get(), "m_AutoGetIPChkBox")->isChecked());
        QVERIFY(child<QCheckBox>(p.get(), "m_ConflictSelfAdaChkBox")->isChecked());
        for (const char *name : {"m_lineEditIPAddress", "m_lineEditSubnetMask", "m_lineEditGateway", "m_lineEditFirstDNS",
                                 "m_lineEditSecondDNS"})
            QVERIFY2(!edit(p.get(), name)->isEnabled(), name);
        QVERIFY(!child<QCheckBox>(p.get(), "m_ConflictSelfAdaChkBox")->isEnabled());
        // the operator turns DHCP off: the fields open and the port's flag follows
        child<QCheckBox>(p.get(), "m_AutoGetIPChkBox")->click();
        QVERIFY(edit(p.get(), "m_lineEditIPAddress")->isEnabled());
        QCOMPARE(p->port(0).dhcp, 0);
        f.closeHint();
    }

    void loginStateShownAndSent_data()
    {
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("online") << QByteArray("Login=\"1\"") << "Online" << QByteArray("Login=\"1\"");
        QTest::newRow("offline") << QByteArray("Login=\"0\"") << "Offline" << QByteArray("Login=\"0\"");
        QTest::newRow("missing") << QByteArray() << "" << QByteArray("Login=\"0\"");
    }
    void loginStateShownAndSent()
    {
        QFETCH(QByteArray, login);
        QFETCH(QString, shown);
        QFETCH(QByteArray, sent);
        auto p = freshPage(lanAnswer("IPAddress=\"192.168.1.10\" Netmask=\"255.255.255.0\" Gateway=\"192.168.1.1\" "
                                     "DNS1=\"8.8.8.8\" DNS2=\"8.8.4.4\" MTU=\"1500\" CloundID=\"880002\" " +
                                     login));
        QCOMPARE(edit(p.get(), "m_lineEditCloudState")->text(), shown);
        QCOMPARE(edit(p.get(), "m_lineEditCloudID")->text(), QString("880002"));
        const QByteArray body = applyAndCapture(p.get());
        QVERIFY2(body.contains("\r\n" + sent + "\r\nCloundID=\"880002\"\r\n"), body.constData());
        primeRecorder();
    }

    void defaultRouteOutOfRangeSendsMinusOne()
    {
        auto p = freshPage(lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"5\""));
        QComboBox *route = child<QComboBox>(p.get(), "m_cbxDefaultRoute");
        QCOMPARE(route->currentIndex(), -1);
        QVERIFY(route->isVisible());
        const QByteArray body = applyAndCapture(p.get());
        QVERIFY2(body.contains("Mode=\"1\"\r\nDefaultGateWayIndex=\"-1\"\r\n"), body.constData());
        primeRecorder();
    }

    void secondPortStaysAfterBoxOff()
    {
        auto p = freshPage(lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"0\""));
        child<QComboBox>(p.get(), "m_cbxLanMode")->setCurrentIndex(1);
        child<QCheckBox>(p.get(), "m_MultipleIPChkBox")->click();   // off
        QVERIFY(!child<QComboBox>(p.get(), "m_cbxLanMode")->isVisible());
        QCOMPARE(edit(p.get(), "m_lineEditIPAddress")->text(), QString("192.168.2.88"));
        type(edit(p.get(), "m_lineEditIPAddress"), "192.168.2.77");
        child<QCheckBox>(p.get(), "m_ConflictSelfAdaChkBox")->click();
        QCOMPARE(QByteArray(p->port(1).ipAddress), QByteArray("192.168.2.77"));
        QCOMPARE(p->port(1).conflictSelfAdapt, 1);
        QCOMPARE(QByteArray(p->port(0).ipAddress), QByteArray("192.168.1.10"));
        QCOMPARE(p->port(0).conflictSelfAdapt, 0);

        // an answer shows the first port again: the selector follows, and so do the edits
        child<QCheckBox>(p.get(), "m_MultipleIPChkBox")->click();   // on, still at LAN2
        p->parseLanConfig(lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"0\"").constData());
        QCOMPARE(edit(p.get(), "m_lineEditIPAddress")->text(), QString("192.168.1.10"));
        QCOMPARE(child<QComboBox>(p.get(), "m_cbxLanMode")->currentIndex(), 0);
        QVERIFY(child<QCheckBox>(p.get(), "m_AutoGetIPChkBox")->isEnabled());
        type(edit(p.get(), "m_lineEditIPAddress"), "192.168.1.20");
        QCOMPARE(QByteArray(p->port(0).ipAddress), QByteArray("192.168.1.20"));
        QCOMPARE(QByteArray(p->port(1).ipAddress), QByteArray("192.168.2.88"));
    }

    // The page with two ports and the cloud password dialog as pictures, when asked for
    // (VANTORA_SCREENSHOT_DIR; under Xvfb through the _xvfb run).
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("no screenshot folder asked for");
        QDir().mkpath(dir);
        auto p = freshPage(lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"1\""));
        p->resize(560, 620);
        child<QComboBox>(p.get(), "m_cbxLanMode")->setCurrentIndex(1);
        QTest::qWait(300);
        QVERIFY(p->grab().save(dir + "/nvr_network_two_ports.png"));
        QEthernetCloudPwSet *d = dialog();
        d->passwordEdit()->setText("abcd1234");
        d->confirmEdit()->setText("abcd12");
        d->show();
        d->okButton()->click();   // the length rule in the tip line
        QTest::qWait(300);
        QVERIFY(d->grab().save(dir + "/nvr_cloud_password_dialog.png"));
        d->onCloseBtnClicked();
    }

    void modeOffToldAfterAcknowledgement()
    {
        auto p = freshPage(lanAnswer({}, "Mode=\"1\" DefaultGateWayIndex=\"0\""));
        QVERIFY(w()->networkLanMode());   // the answer told the window
        child<QCheckBox>(p.get(), "m_MultipleIPChkBox")->click();
        f.clearLogs();
        child<QPushButton>(p.get(), "m_btnSave")->click();
        QVERIFY(w()->networkLanMode());   // not before the recorder acknowledged
        QVERIFY(f.waitForCommand(kDev, 2025));
        QVERIFY(f.sent(kDev, 2025).first().body.contains("Mode=\"0\""));
        QVERIFY(waitFor([&] { return !w()->networkLanMode(); }));
        QVERIFY(!w()->gb28181Page()->networkLanMode());
        QCOMPARE(f.hintText(), QString("Config Success"));
        primeRecorder();
    }

    void outsideTextsEscapedAndCut()
    {
        // a recorder's MAC, cloud id and an over-long address go out escaped and cut to their fields
        const QString longText = QString(62, QLatin1Char('a')) + QString::fromUtf8("\xC3\xA9") + "tail";
        auto p = freshPage(lanAnswer("IPAddress=\"192.168.1.10\" Netmask=\"255.255.255.0\" Gateway=\"192.168.1.1\" "
                                     "DNS1=\"8.8.8.8\" DNS2=\"8.8.4.4\" MTU=\"1500\" "
                                     "MacAddress=\"" + QString(40, 'm').toLatin1() + "\" CloundID=\"a&quot;b&lt;c\"",
                                     "Mode=\"0\"", "IPAddress=\"" + longText.toUtf8() + "\""));
        QCOMPARE(QByteArray(p->port(0).macAddress), QByteArray(31, 'm'));
        QCOMPARE(QByteArray(p->port(1).ipAddress), QByteArray(62, 'a'));   // the two-byte letter does not fit whole
        const QByteArray body = applyAndCapture(p.get());
        QVERIFY2(body.contains("CloundID=\"a&quot;b&lt;c\""), body.constData());
        QVERIFY(body.contains("MacAddress=\"" + QByteArray(31, 'm') + "\""));
        primeRecorder();
    }

    // ---- bad answers and refused writes

    void refusedOrUnansweredWriteFails_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(ConfigStore::Fault::Status);
        QTest::newRow("unanswered") << int(ConfigStore::Fault::Silent);
    }
    void refusedOrUnansweredWriteFails()
    {
        QFETCH(int, fault);
        w()->writeTracker()->setAnswerTimeoutMs(1200);
        auto p = freshPage(lanAnswer({}, "Mode=\"0\" DefaultGateWayIndex=\"0\""));
        child<QCheckBox>(p.get(), "m_MultipleIPChkBox")->click();   // on: a successful save would tell the window
        type(edit(p.get(), "m_lineEditFirstDNS"), "9.9.9.9");
        f.store(kDev).setAnswerFault(2025, ConfigStore::Fault(fault), false, -3);
        const QByteArray before = f.store(kDev).document(2005);
        QVERIFY(!applyAndCapture(p.get()).isEmpty());
        QVERIFY(waitFor([&] { return f.hintShown(); }, 5000));
        QCOMPARE(f.hintText(), QString("Config Fail"));
        QVERIFY(!w()->networkLanMode());
        QCOMPARE(edit(p.get(), "m_lineEditFirstDNS")->text(), QString("9.9.9.9"));
        QCOMPARE(f.store(kDev).document(2005), before);

        // the same for the cloud password
        f.closeHint();
        QEthernetCloudPwSet *d = dialog();
        d->show();
        d->passwordEdit()->setText("abcd1234");
        d->confirmEdit()->setText("abcd1234");
        f.store(kDev).setAnswerFault(2535, ConfigStore::Fault(fault), false, -3);
        f.clearLogs();
        d->okButton()->click();
        QVERIFY(f.waitForCommand(kDev, 2535));
        QVERIFY(waitFor([&] { return d->hintBox()->isVisible(); }, 5000));
        QCOMPARE(d->hintBox()->text(), QString("Config Fail"));
        QVERIFY(d->isVisible());
        QCOMPARE(d->passwordEdit()->text(), QString("abcd1234"));
        d->hintBox()->hide();
        d->onCloseBtnClicked();
    }

    void brokenAnswersChangeOnlyTheMessageLine_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("fault");
        for (int code : {2005, 2515})
            for (auto [name, fault] : {std::pair{"malformed", int(ConfigStore::Fault::Malformed)},
                                       {"cut", int(ConfigStore::Fault::Cut)}})
                QTest::addRow("%d %s", code, name) << code << fault;
    }
    void brokenAnswersChangeOnlyTheMessageLine()
    {
        QFETCH(int, code);
        QFETCH(int, fault);
        QSysCnfEthernetSetting *p = page();
        edit(p, "m_lineEditIPAddress")->clear();   // shown again only by the opening's answer
        CNVRConfig *window = f.open(m_nvr, 0, 7);
        QVERIFY(waitFor([&] { return edit(p, "m_lineEditIPAddress")->text() == "127.0.0.13"; }));
        window->cloudPassword = "kept1234";
        dialog()->passwordEdit()->setText("kept1234");
        type(edit(p, "m_lineEditMTUSet"), "1");
        child<QPushButton>(p, "m_btnSave")->click();
        QCOMPARE(message(p), QString("The setting value is out of scope"));
        const bool multiple = child<QCheckBox>(p, "m_MultipleIPChkBox")->isChecked();
        const LanPortRecord lan2 = p->port(1);

        f.store(kDev).setAnswerFault(code, ConfigStore::Fault(fault));
        if (code == 2005)
            window->showPage(8);
        else
            p->onCloudPwSetBtnClicked();   // the window's own request would empty its copy first
        QVERIFY(f.waitForCommand(kDev, code));
        QTest::qWait(400);
        if (code == 2005)
            QVERIFY(message(p).isEmpty());   // the message line clears on every answer
        QCOMPARE(edit(p, "m_lineEditMTUSet")->text(), QString("1"));
        QCOMPARE(edit(p, "m_lineEditIPAddress")->text(), QString("127.0.0.13"));
        QCOMPARE(child<QCheckBox>(p, "m_MultipleIPChkBox")->isChecked(), multiple);
        QCOMPARE(QByteArray(p->port(1).ipAddress), QByteArray(lan2.ipAddress));
        QCOMPARE(window->cloudPassword, QString("kept1234"));
        QCOMPARE(dialog()->passwordEdit()->text(), QString("kept1234"));
        dialog()->onCloseBtnClicked();
        window->hide();
    }

    // ---- the cloud password dialog

    void cloudAnswerChoosesPassword_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");   // empty: nothing changes
        QTest::newRow("encode 0") << QByteArray("<CloudConfig Passwd=\"plain123\" CloudPasswd=\"cloud456\" PasswdEncode=\"0\" />")
                                  << "plain123";
        QTest::newRow("no encode") << QByteArray("<CloudConfig Passwd=\"plain123\" CloudPasswd=\"cloud456\" />") << "plain123";
        QTest::newRow("encode 1") << QByteArray("<CloudConfig Passwd=\"plain123\" CloudPasswd=\"cloud456\" PasswdEncode=\"1\" />")
                                  << "cloud456";
        QTest::newRow("encode 2") << QByteArray("<CloudConfig Passwd=\"plain123\" CloudPasswd=\"cloud456\" PasswdEncode=\"2\" />")
                                  << "";
        QTest::newRow("encode 1, none") << QByteArray("<CloudConfig Passwd=\"plain123\" PasswdEncode=\"1\" />") << "";
        QTest::newRow("second element") << QByteArray("<Other Passwd=\"x\" />\n<CloudConfig Passwd=\"two22222\" />")
                                        << "two22222";
        QTest::newRow("no CloudConfig") << QByteArray("<CloudConfigX Passwd=\"plain123\" />") << "";
        QTest::newRow("not closed") << QByteArray("<CloudConfig Passwd=\"plain123\"") << "";
    }
    void cloudAnswerChoosesPassword()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        w()->cloudPassword = "before00";
        dialog()->passwordEdit()->setText("before00");
        dialog()->confirmEdit()->setText("before00");
        dialog()->parseCloudConfig(answer.constData());
        const QString now = expected.isEmpty() ? QString("before00") : expected;
        QCOMPARE(w()->cloudPassword, now);
        QCOMPARE(dialog()->passwordEdit()->text(), now);
        QCOMPARE(dialog()->confirmEdit()->text(), now);
        // without a recorder the reader stops first
        w()->setDevice(nullptr, 0);
        dialog()->parseCloudConfig("<CloudConfig Passwd=\"none0000\" />");
        QCOMPARE(w()->cloudPassword, now);
    }

    void passwordChecks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("expected");   // empty: passes
        const QString rule = "Must contain numbers, letters(can not use special symbols)";
        QTest::newRow("empty") << "" << "abcd1234" << "Please enter your password";
        QTest::newRow("empty confirmation") << "abcd1234" << "" << "Please enter your password";
        QTest::newRow("seven") << "abcd123" << "abcd123" << "The length is 8-16 characters";
        QTest::newRow("seventeen") << "abcd1234abcd12345" << "abcd1234abcd12345" << "The length is 8-16 characters";
        QTest::newRow("letters only") << "abcdefgh" << "abcdefgh" << rule;
        QTest::newRow("digits only") << "12345678" << "12345678" << rule;
        QTest::newRow("blank") << "abcd 1234" << "abcd 1234" << rule;
        QTest::newRow("accented") << QString::fromUtf8("abcd\xC3\xA9" "123") << QString::fromUtf8("abcd\xC3\xA9" "123") << rule;
        QTest::newRow("symbol") << "abcd-1234" << "abcd-1234" << rule;
        QTest::newRow("case differs") << "Abcd1234" << "abcd1234" << "The secret of the two inputs is inconsistent";
        QTest::newRow("eight") << "abcd1234" << "abcd1234" << "";
        QTest::newRow("sixteen") << "ABCDabcd12345678" << "ABCDabcd12345678" << "";
    }
    void passwordChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, expected);
        QEthernetCloudPwSet *d = dialog();
        d->setTipText("tip");
        QCOMPARE(d->checkPasswords(password, confirmation), expected.isEmpty() ? 0 : -1);
        QCOMPARE(d->tipText(), expected.isEmpty() ? QString("tip") : expected);
        // the edits take 16 characters at most
        d->passwordEdit()->clear();
        QTest::keyClicks(d->passwordEdit(), "abcd1234abcd12345");
        QCOMPARE(d->passwordEdit()->text(), QString("abcd1234abcd1234"));
    }

    void okWritesPasswordToRecorder()
    {
        QEthernetCloudPwSet *d = dialog();
        page()->onCloudPwSetBtnClicked();   // the page's button (hidden in the program) opens it
        QVERIFY(f.waitForCommand(kDev, 2515));
        QVERIFY(d->isVisible());
        QCOMPARE(d->tipText(),
                 QString("The length is 8-16 characters,\nMust contain numbers, letters (can not use special symbols)"));
        QVERIFY(waitFor([&] { return d->passwordEdit()->text() == "cloud1234"; }));
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        QCOMPARE(d->pos(), QPoint((desktop.width() - d->width()) / 2, (desktop.height() - d->height()) / 2));

        // a refused check keeps the dialog open with its reason
        d->passwordEdit()->setText("Newpass99");
        d->confirmEdit()->setText("newpass99");
        d->okButton()->click();
        QCOMPARE(d->tipText(), QString("The secret of the two inputs is inconsistent"));
        QVERIFY(d->isVisible());

        d->confirmEdit()->setText("Newpass99");
        f.clearLogs();
        d->okButton()->click();
        QVERIFY(d->tipText().isEmpty());
        QVERIFY(f.waitForCommand(kDev, 2535));
        QCOMPARE(f.sent(kDev, 2535).first().body, QByteArray("<CloudConfig\r\nPasswd=\"Newpass99\"\r\n/>"));
        QVERIFY(waitFor([&] { return d->hintBox()->isVisible(); }));
        QCOMPARE(d->hintBox()->text(), QString("Config Success"));
        QVERIFY(!d->isVisible());
        QVERIFY(f.store(kDev).document(2515).contains("Passwd=\"Newpass99\""));
        QCOMPARE(w()->cloudPassword, QString("cloud1234"));   // a write leaves the window's copy
        d->hintBox()->hide();
        f.store(kDev).handle(ConfigStore::Call::Set, 2535, -1, "<CloudConfig Passwd=\"cloud1234\" />", true);
    }

    void okWithoutLoginAndCancel_data()
    {
        QTest::addColumn<qint64>("handle");
        QTest::addColumn<QString>("hint");   // empty: nothing at all
        QTest::newRow("handle 0") << qint64(0) << "";
        QTest::newRow("negative handle") << qint64(-1) << "Please Login Device First!";
    }
    void okWithoutLoginAndCancel()
    {
        QFETCH(qint64, handle);
        QFETCH(QString, hint);
        QEthernetCloudPwSet *d = dialog();
        d->show();
        d->hintBox()->hide();
        d->passwordEdit()->setText("abcd1234");
        d->confirmEdit()->setText("abcd1234");
        const int64_t saved = m_nvr->lLoginHandle;
        m_nvr->lLoginHandle = handle;
        d->okButton()->click();
        m_nvr->lLoginHandle = saved;
        QCOMPARE(d->hintBox()->isVisible(), !hint.isEmpty());
        if (!hint.isEmpty())
            QCOMPARE(d->hintBox()->text(), hint);
        QTest::qWait(200);
        QCOMPARE(f.count(kDev, 2535), 0);
        d->hintBox()->hide();
        // Cancel empties both edits and closes
        d->cancelButton()->click();
        QVERIFY(!d->isVisible());
        QVERIFY(d->passwordEdit()->text().isEmpty() && d->confirmEdit()->text().isEmpty());
    }

    // ---- secrets and random answers

    void noPasswordInAnyLogLine()
    {
        {
            QMutexLocker lock(&g_logMutex);
            g_logLines.clear();
        }
        QEthernetCloudPwSet *d = dialog();
        page()->onCloudPwSetBtnClicked();
        QVERIFY(waitFor([&] { return d->passwordEdit()->text() == "cloud1234"; }));
        d->passwordEdit()->setText("Secret77x");
        d->confirmEdit()->setText("Secret77x");
        d->okButton()->click();
        QVERIFY(waitFor([&] { return d->hintBox()->isVisible(); }));
        auto p = freshPage(lanAnswer());
        QVERIFY(!applyAndCapture(p.get()).isEmpty());
        QVERIFY(waitFor([&] { return f.hintShown(); }));
        QTest::qWait(200);
        QMutexLocker lock(&g_logMutex);
        QVERIFY(g_logLines.join('\n').contains("SetLanConfig xmlbody=<LANConfig"));   // the tap sees the log
        for (const QString &line : qAsConst(g_logLines))
            QVERIFY2(!line.contains("cloud1234") && !line.contains("Secret77x"), qPrintable(line));
        d->hintBox()->hide();
        f.store(kDev).handle(ConfigStore::Call::Set, 2535, -1, "<CloudConfig Passwd=\"cloud1234\" />", true);
        primeRecorder();
    }

    void randomAnswersDoNotCrash()
    {
        QRandomGenerator rng(20261218);
        const QByteArray docs[2] = {f.store(kDev).document(2005), f.store(kDev).document(2515)};
        QVERIFY(!docs[0].isEmpty() && !docs[1].isEmpty());
        const char bytes[] = "<>\"=/&;\r\n \xC3\xA9\x00";
        for (int round = 0; round < 3000; ++round) {
            QByteArray t = docs[round % 2];
            const int edits = 1 + int(rng.bounded(6));
            for (int e = 0; e < edits && !t.isEmpty(); ++e) {
                const int at = int(rng.bounded(t.size()));
                switch (rng.bounded(4)) {
                case 0: t[at] = bytes[rng.bounded(int(sizeof(bytes)) - 1)]; break;
                case 1: t.truncate(at); break;
                case 2: t.insert(at, t.mid(int(rng.bounded(t.size())), int(rng.bounded(40)))); break;
                default: t.remove(at, int(rng.bounded(8))); break;
                }
            }
            // the texts arrive NUL-terminated: an inner NUL ends them
            page()->parseLanConfig(t.constData());
            dialog()->parseCloudConfig(t.constData());
        }
        QVERIFY(page()->port(0).ipAddress[sizeof(LanPortRecord::ipAddress) - 1] == '\0');
    }
};

QTEST_MAIN(TestNvrEthernet)
#include "tst_nvr_ethernet.moc"
