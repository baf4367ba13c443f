// The wired network page from the dialog against devsim: its rows by capability, the fill
// from 305, the checks in their order, the 325 body byte for byte and escaped, Save with
// the restart cycle read back from devsim, the write's failures, late and unreadable
// answers, and a page without a capability copy.

#include "remotecfg_dialog_fixture.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "network/nw_ethernet_widget.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"
#include "test_support.h"
#include "zel_wait_widge.h"

#include <QComboBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QtTest>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

const QByteArray kFullKeys = "ALL_NET_CONNECT,NETWORK_MTU_ADD";
const QByteArray kMac = "02:00:00:00:0e:01";

// the edits in the order of their fields in the table below
QList<QLineEdit *> edits(NW_Ethernet_Widget *p)
{
    return {p->macEdit(), p->ipEdit(), p->maskEdit(), p->gatewayEdit(), p->dns1Edit(), p->dns2Edit(), p->mtuEdit()};
}

} // namespace

class TestRemoteCfgEthernet : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_full = nullptr;    // with the all-net and MTU rows
    DKV_DEV_INFO *m_plain = nullptr;   // without

    NW_Ethernet_Widget *openPage(DKV_DEV_INFO *device)
    {
        f.openDialog(device);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        if (!f.pickPage("Ethernet Setup"))
            return nullptr;
        auto *page = qobject_cast<NW_Ethernet_Widget *>(f.dialog()->currentPage());
        if (!page || !f.waitForPage(page))
            return nullptr;
        f.presenter().boxes.clear();
        return page;
    }

    QByteArray lastBody(int device, int code)
    {
        const auto log = f.simStore(device).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return log[i].body;
        return {};
    }

    QDomElement storedLan(int device)
    {
        QDomDocument doc;
        doc.setContent(f.simStore(device).document(CMD_GET_LAN_CONFIG));
        return doc.documentElement();
    }

private slots:
    void initTestCase()
    {
        DeviceConfig full = remotecfg_test::camera("Wired full", kFullKeys);
        full.mac = kMac;
        DeviceConfig plain = remotecfg_test::camera("Wired plain", "");
        plain.mac = "02:00:00:00:0e:02";
        QString error;
        QVERIFY2(f.start({full, plain}, &error), qPrintable(error));
        m_full = f.loginDevice(0);
        m_plain = f.loginDevice(1);
        QVERIFY(m_full && m_plain);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).restore();
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }

    // ---- rows, fill and body

    void rowsFillAndBody_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("all-net and MTU") << 0 << 9
                                         << QByteArray("<LANConfig\nMacAddress=\"02:00:00:00:0e:01\"\nDHCP=\"0\"\n"
                                                       "AllNetConnectEnable=\"1\"\nMTU=\"1400\"\nIPAddress=\"127.0.0.1\"\n"
                                                       "Netmask=\"255.0.0.0\"\nGateway=\"127.0.0.1\"\nDNS1=\"127.0.0.1\"\n"
                                                       "DNS2=\"127.0.0.53\"\n/>");
        QTest::newRow("neither") << 1 << 7
                                 << QByteArray("<LANConfig\nMacAddress=\"02:00:00:00:0e:02\"\nDHCP=\"0\"\n"
                                               "IPAddress=\"127.0.0.1\"\nNetmask=\"255.0.0.0\"\nGateway=\"127.0.0.1\"\n"
                                               "DNS1=\"127.0.0.1\"\nDNS2=\"127.0.0.53\"\n/>");
    }
    void rowsFillAndBody()
    {
        QFETCH(int, device);
        QFETCH(int, rows);
        QFETCH(QByteArray, body);
        NW_Ethernet_Widget *page = openPage(device == 0 ? m_full : m_plain);
        QVERIFY(page);
        QCOMPARE(page->grid()->rowCount(), rows);
        QCOMPARE(page->allNetBox() != nullptr, device == 0);
        QCOMPARE(page->mtuEdit() != nullptr, device == 0);
        // devsim's seed: its own address, an empty DNS2, MTU 1500, all-net off
        QCOMPARE(page->macEdit()->text(), device == 0 ? QString(kMac) : QString("02:00:00:00:0e:02"));
        QCOMPARE(page->ipEdit()->text(), QString("127.0.0.1"));
        QCOMPARE(page->dhcpBox()->currentIndex(), 0);
        QVERIFY(page->ipEdit()->isEnabled());
        QVERIFY(page->dns2Edit()->text().isEmpty());
        if (device == 0) {
            QCOMPARE(page->mtuEdit()->text(), QString("1500"));
            QCOMPARE(page->allNetBox()->currentIndex(), 0);
            page->allNetBox()->setCurrentIndex(1);
            page->mtuEdit()->setText("1400");
        }
        // the seed's empty DNS2 stops Save until one is typed
        page->onSaveBtnClicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Illegal dns2"));
        QCOMPARE(f.commandCount(device, CMD_SET_LAN_CONFIG), 0);
        f.presenter().boxes.clear();

        page->dns2Edit()->setText("127.0.0.53");
        QCOMPARE(page->lanBody(), body);
        const int answered = f.answers().size();
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(device, CMD_SET_LAN_CONFIG));
        QCOMPARE(lastBody(device, CMD_SET_LAN_CONFIG), body);
        // the device took it: the waiting text, the restart, and the page back
        QVERIFY(f.waitForCommand(device, CMD_RESTART_NETWORK));
        QCOMPARE(f.dialog()->waitPage()->waitText(), QString("Restarting the network, please wait..."));
        const auto log = f.simStore(device).commandLog();
        int write = -1, restart = -1;
        for (int i = 0; i < log.size(); ++i) {
            if (log[i].code == CMD_SET_LAN_CONFIG)
                write = i;
            if (log[i].code == CMD_RESTART_NETWORK)
                restart = i;
        }
        QVERIFY(write >= 0 && restart > write);
        QCOMPARE(log[restart].channel, -1);
        QVERIFY(log[restart].body.isEmpty());
        QVERIFY(f.waitForAnswer(CMD_RESTART_NETWORK, 15000, answered));
        QVERIFY(waitFor([&] { return f.dialog()->pageStack()->currentWidget() == page; }));
        QVERIFY(f.presenter().boxes.isEmpty());   // no success box: the restart is the success

        const QDomElement lan = storedLan(device);
        QCOMPARE(lan.attribute("DNS2"), QString("127.0.0.53"));
        QCOMPARE(lan.attribute("MTU"), device == 0 ? QString("1400") : QString("1500"));
        QCOMPARE(lan.attribute("AllNetConnectEnable"), device == 0 ? QString("1") : QString("0"));

        // another page and back: read again, the new values
        QVERIFY(f.pickPage("Network Status"));
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.pickPage("Ethernet Setup"));
        QVERIFY(f.waitForPage(page));
        QCOMPARE(page->dns2Edit()->text(), QString("127.0.0.53"));
        if (device == 0) {
            QCOMPARE(page->mtuEdit()->text(), QString("1400"));
            QCOMPARE(page->allNetBox()->currentIndex(), 1);
        }
        if (DialogFixture::onRealDisplay())
            f.grab(device == 0 ? "ethernet_setup_full.png" : "ethernet_setup_plain.png");
    }

    // ---- checks, each row one field changed from values that pass

    void checks_data()
    {
        QTest::addColumn<int>("field");   // 0 MAC, 1 IP, 2 mask, 3 gateway, 4 DNS1, 5 DNS2, 6 MTU; -1 none
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString mac = "Illegal mac address", ip = "Illegal IP address", mask = "Illegal subnet mask",
                      gw = "Illegal gateway address", dns1 = "Illegal dns1", dns2 = "Illegal dns2",
                      mtu = "MTU can only be between 576 and 1500";
        QTest::newRow("all pass") << -1 << "" << "";
        QTest::newRow("mac upper case") << 0 << "0A:1B:2C:3D:4E:5F" << "";
        QTest::newRow("mac dashes") << 0 << "00-11-22-33-44-55" << mac;
        QTest::newRow("mac one-digit group") << 0 << "0:11:22:33:44:555" << mac;
        QTest::newRow("mac last groups joined") << 0 << "00:11:22:33:44555" << mac;
        QTest::newRow("mac not hex") << 0 << "00:11:22:33:44:5G" << mac;
        QTest::newRow("ip zero last") << 1 << "192.168.1.0" << ip;
        QTest::newRow("ip 0.1.2.3") << 1 << "0.1.2.3" << ip;
        QTest::newRow("ip 6 characters") << 1 << "1.2.34" << ip;
        QTest::newRow("ip 16 characters") << 1 << "192.168.100.1000" << ip;
        QTest::newRow("ip 256") << 1 << "192.168.1.256" << ip;
        QTest::newRow("ip negative") << 1 << "192.-1.1.10" << ip;
        QTest::newRow("mask 0.1.2.3") << 2 << "0.1.2.3" << mask;
        QTest::newRow("mask zero last") << 2 << "255.255.255.0" << "";
        QTest::newRow("gateway 0.1.2.3") << 3 << "0.1.2.3" << gw;
        QTest::newRow("gateway zero last") << 3 << "192.168.1.0" << gw;
        QTest::newRow("gateway elsewhere") << 3 << "192.168.2.1" << "IP, Gateway and Subnet mask is inconsistent";
        QTest::newRow("dns1 0.1.2.3") << 4 << "0.1.2.3" << dns1;
        QTest::newRow("dns2 0.1.2.3") << 5 << "0.1.2.3" << dns2;
        QTest::newRow("dns2 empty") << 5 << "" << dns2;
        QTest::newRow("mtu 575") << 6 << "575" << mtu;
        QTest::newRow("mtu 576") << 6 << "576" << "";
        QTest::newRow("mtu 1500") << 6 << "1500" << "";
        QTest::newRow("mtu 1501") << 6 << "1501" << mtu;
        QTest::newRow("mtu empty") << 6 << "" << mtu;
        QTest::newRow("mtu beyond 32 bits") << 6 << "99999999999" << mtu;
    }
    void checks()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // the page of the open dialog when it is the full camera's, else a new one
        auto *page = f.dialog() ? qobject_cast<NW_Ethernet_Widget *>(f.dialog()->currentPage()) : nullptr;
        if (!page || !page->mtuEdit())
            page = openPage(m_full);
        QVERIFY(page);
        const QStringList good = {"00:11:22:33:44:55", "192.168.1.10", "255.255.255.0", "192.168.1.1",
                                  "192.168.1.1", "8.8.8.8", "1500"};
        const QList<QLineEdit *> e = edits(page);
        for (int i = 0; i < e.size(); ++i)
            e[i]->setText(i == field ? text : good[i]);
        QCOMPARE(page->checkFailure(), message);
    }

    void addressMismatch_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("mismatch");
        QTest::newRow("same subnet") << "192.168.1.10" << "192.168.1.1" << "255.255.255.0" << false;
        QTest::newRow("other subnet") << "192.168.1.10" << "192.168.2.1" << "255.255.255.0" << true;
        // an empty text converts to all bits set
        QTest::newRow("empty mask compares whole addresses") << "10.0.0.1" << "10.0.0.2" << "" << true;
        QTest::newRow("empty addresses agree") << "" << "" << "255.255.255.0" << false;
        QTest::newRow("empty gateway") << "255.255.255.1" << "" << "255.255.255.0" << false;
    }
    void addressMismatch()
    {
        QFETCH(QString, ip);
        QFETCH(QString, gateway);
        QFETCH(QString, mask);
        QTEST(NW_Ethernet_Widget::isSubnetMismatch(ip, gateway, mask), "mismatch");
    }

    // ---- DHCP and device values

    void dhcpDisablesTheAddressesThatAreStillChecked()
    {
        f.simStore(1).setAnswerFault(CMD_GET_LAN_CONFIG, Fault::Body, true, 0,
                                     "<LANConfig DHCP=\"1\" IPAddress=\"\" Netmask=\"255.255.255.0\" Gateway=\"10.0.0.1\" "
                                     "MacAddress=\"02:00:00:00:0e:02\" DNS1=\"10.0.0.1\" DNS2=\"10.0.0.2\" />");
        NW_Ethernet_Widget *page = openPage(m_plain);
        QVERIFY(page);
        QCOMPARE(page->dhcpBox()->currentIndex(), 1);
        for (QLineEdit *e : {page->ipEdit(), page->maskEdit(), page->gatewayEdit(), page->dns1Edit(), page->dns2Edit()})
            QVERIFY(!e->isEnabled());
        QVERIFY(page->macEdit()->isEnabled());
        page->onSaveBtnClicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Illegal IP address"));
        QCOMPARE(f.commandCount(1, CMD_SET_LAN_CONFIG), 0);
        // "Disable" gives the edits back
        page->dhcpBox()->setCurrentIndex(0);
        QVERIFY(page->ipEdit()->isEnabled());
        page->dhcpBox()->setCurrentIndex(1);
        QVERIFY(!page->ipEdit()->isEnabled());
    }

    void deviceTextIsSentEscaped()
    {
        // under DHCP the edits carry what the device sent, which no validator saw
        f.simStore(1).setAnswerFault(CMD_GET_LAN_CONFIG, Fault::Body, true, 0,
                                     "<LANConfig DHCP=\"1\" IPAddress=\"10.0.0.5\" Netmask=\"255.255.255.0\" "
                                     "Gateway=\"10.0.0.1\" MacAddress=\"02:00:00:00:0e:02\" "
                                     "DNS1=\"10.0.0.1&quot;&lt;x\" DNS2=\"10.0.0.2\" />");
        NW_Ethernet_Widget *page = openPage(m_plain);
        QVERIFY(page);
        QCOMPARE(page->dns1Edit()->text(), QString("10.0.0.1\"<x"));
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(1, CMD_SET_LAN_CONFIG));
        QCOMPARE(lastBody(1, CMD_SET_LAN_CONFIG),
                 QByteArray("<LANConfig\nMacAddress=\"02:00:00:00:0e:02\"\nDHCP=\"1\"\nIPAddress=\"10.0.0.5\"\n"
                            "Netmask=\"255.255.255.0\"\nGateway=\"10.0.0.1\"\nDNS1=\"10.0.0.1&quot;&lt;x\"\n"
                            "DNS2=\"10.0.0.2\"\n/>"));
        // devsim parsed the write: the value arrived whole
        QVERIFY(f.waitForCommand(1, CMD_RESTART_NETWORK));
        QCOMPARE(storedLan(1).attribute("DNS1"), QString("10.0.0.1\"<x"));
        QCOMPARE(storedLan(1).attribute("DHCP"), QString("1"));
    }

    // ---- the write's failures and late answers

    void failedWriteShowsTheFailureAndRestartsNothing_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("not answered") << int(Fault::Silent);
    }
    void failedWriteShowsTheFailureAndRestartsNothing()
    {
        QFETCH(int, fault);
        NW_Ethernet_Widget *page = openPage(m_plain);
        QVERIFY(page);
        page->dns2Edit()->setText("127.0.0.53");
        const bool silent = Fault(fault) == Fault::Silent;
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "500");   // the wait ends 2.5 s after the send
        f.simStore(1).setAnswerFault(CMD_SET_LAN_CONFIG, Fault(fault), false, -1);
        page->onSaveBtnClicked();
        const bool boxed = waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 8000);
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(boxed);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(1, CMD_SET_LAN_CONFIG), 1);
        QCOMPARE(f.commandCount(1, CMD_RESTART_NETWORK), 0);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        QCOMPARE(page->dns2Edit()->text(), QString("127.0.0.53"));
        QCOMPARE(page->pendingWriteCount(), 0);
    }

    void waitingTextStaysUntilTheRestartIsAnswered()
    {
        NW_Ethernet_Widget *page = openPage(m_plain);
        QVERIFY(page);
        page->dns2Edit()->setText("127.0.0.53");
        f.simStore(1).setAnswerFault(CMD_RESTART_NETWORK, Fault::Silent);
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(1, CMD_RESTART_NETWORK));
        QTest::qWait(300);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), f.dialog()->waitPage());
        QCOMPARE(f.dialog()->waitPage()->waitText(), QString("Restarting the network, please wait..."));
        // the answer, whatever its status, brings the page back as saved
        f.deliver(m_plain, CMD_RESTART_NETWORK, -1, QByteArray());
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        QCOMPARE(page->dns2Edit()->text(), QString("127.0.0.53"));
        QVERIFY(f.presenter().boxes.isEmpty());
    }

    void acknowledgementAfterLeavingThePageRestartsNothing()
    {
        NW_Ethernet_Widget *page = openPage(m_plain);
        QVERIFY(page);
        page->dns2Edit()->setText("127.0.0.53");
        f.simStore(1).setAnswerFault(CMD_SET_LAN_CONFIG, Fault::Silent);
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(1, CMD_SET_LAN_CONFIG));
        QVERIFY(f.pickPage("Time Setup"));
        QVERIFY(f.waitForPage(PAGE_TIME_SETUP));
        f.deliver(m_plain, CMD_SET_LAN_CONFIG, 0, QByteArray());
        QTest::qWait(300);
        QCOMPARE(f.commandCount(1, CMD_RESTART_NETWORK), 0);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), f.dialog()->registeredPage(PAGE_TIME_SETUP));
        QVERIFY(f.presenter().boxes.isEmpty());
    }

    void unreadableAnswersKeepTheShownValues_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("malformed") << int(Fault::Malformed) << QByteArray();
        QTest::newRow("cut") << int(Fault::Cut) << QByteArray();
        QTest::newRow("no MacAddress") << int(Fault::Body)
                                       << QByteArray("<LANConfig IPAddress=\"10.9.9.9\" Gateway=\"10.9.9.1\" DNS2=\"10.9.9.2\" />");
        QTest::newRow("no Gateway") << int(Fault::Body)
                                    << QByteArray("<LANConfig IPAddress=\"10.9.9.9\" MacAddress=\"02:00:00:00:0e:09\" />");
    }
    void unreadableAnswersKeepTheShownValues()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        NW_Ethernet_Widget *page = openPage(m_full);
        QVERIFY(page);
        QVERIFY(f.pickPage("Time Setup"));
        QVERIFY(f.waitForPage(PAGE_TIME_SETUP));
        f.presenter().boxes.clear();
        f.simStore(0).setAnswerFault(CMD_GET_LAN_CONFIG, Fault(fault), false, 0, body);
        QVERIFY(f.pickPage("Ethernet Setup"));
        QVERIFY(f.waitForAnswer(CMD_GET_LAN_CONFIG));
        QTest::qWait(100);
        QCOMPARE(page->macEdit()->text(), QString(kMac));
        QCOMPARE(page->ipEdit()->text(), QString("127.0.0.1"));
        QVERIFY(page->dns2Edit()->text().isEmpty());
        QCOMPARE(RemoteCfgStore::instance()->LANConfig.MacAddress, kMac.toStdString());
        if (Fault(fault) != Fault::Body) {
            // the dialog's notice, and the waiting page stays
            QCOMPARE(f.presenter().boxes.size(), 1);
            QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
            QCOMPARE(f.dialog()->pageStack()->currentWidget(), f.dialog()->waitPage());
        }
    }

    // ---- without a capability copy

    void withoutCapabilityNothingRefreshesOrSaves()
    {
        NW_Ethernet_Widget page(m_plain, nullptr);
        QCOMPARE(page.setCapability(nullptr), -1);
        QVERIFY(!page.hasCapability());
        RemoteCfgStore::instance()->LANConfig.MacAddress = "02:00:00:00:0e:02";
        page.onRefreshUI();
        QVERIFY(!page.isBuilt());
        QVERIFY(!page.macEdit());
        page.onSaveBtnClicked();
        page.onClickedComboBoxAllNet(1);
        QVERIFY(page.checkFailure().isEmpty());
        QVERIFY(page.lanBody().isEmpty());
        QTest::qWait(200);
        QCOMPARE(f.commandCount(1, CMD_SET_LAN_CONFIG), 0);
        QVERIFY(f.presenter().boxes.isEmpty());
        // with one, the first refresh builds the rows the flags give
        TDevCapabilityInfo caps;
        caps.NETWORK_MTU_ADD = 1;
        QCOMPARE(page.setCapability(&caps), 0);
        page.onRefreshUI();
        QVERIFY(page.isBuilt());
        QCOMPARE(page.grid()->rowCount(), 8);
        QCOMPARE(page.macEdit()->text(), QString("02:00:00:00:0e:02"));
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgEthernet)
#include "tst_remotecfg_ethernet.moc"
