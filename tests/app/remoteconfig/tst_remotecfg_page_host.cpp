// The page host with the wired network page against devsim: the page filled from its own
// device's 305, a refused or unreadable read keeping the values with the notice, another
// device's answers kept from the page, a second device's page showing its own values,
// and a write's result reaching the page.

#include "remotecfg_page_host.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "network/nw_ethernet_widget.h"
#include "remote_cfg_commands.h"
#include "test_support.h"

#include <QLineEdit>
#include <QtTest>

using remotecfg_test::DialogFixture;
using remotecfg_test::RemoteCfgPageHost;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

class TestRemoteCfgPageHost : public QObject {
    Q_OBJECT

    DialogFixture f;
    std::unique_ptr<RemoteCfgPageHost> host;
    DKV_DEV_INFO *m_first = nullptr;
    DKV_DEV_INFO *m_second = nullptr;

    // the page whose refresh is its onRefreshUI(), as the dialog calls it for 305
    NW_Ethernet_Widget *openPage(DKV_DEV_INFO *device)
    {
        return host->open<NW_Ethernet_Widget>(device, {CMD_GET_LAN_CONFIG}, [this](int code, const QByteArray &) {
            QCOMPARE(code, int(CMD_GET_LAN_CONFIG));
            static_cast<NW_Ethernet_Widget *>(host->page())->onRefreshUI();
        });
    }

private slots:
    void initTestCase()
    {
        DeviceConfig a = remotecfg_test::camera("Host first", "");
        a.mac = "02:00:00:00:0f:01";
        DeviceConfig b = remotecfg_test::camera("Host second", "");
        b.mac = "02:00:00:00:0f:02";
        QString error;
        QVERIFY2(f.start({a, b}, &error), qPrintable(error));
        m_first = f.loginDevice(0);
        m_second = f.loginDevice(1);
        QVERIFY(m_first && m_second);
        host = std::make_unique<RemoteCfgPageHost>(f);
    }
    void cleanupTestCase()
    {
        host.reset();
        f.stop();
    }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).restore();
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }

    void pageShowsItsDeviceValuesAndTheNextDevicesOwn()
    {
        NW_Ethernet_Widget *page = openPage(m_first);
        QVERIFY(page);
        QCOMPARE(host->page(), page);
        QVERIFY(host->waitForRefresh());
        QCOMPARE(page->macEdit()->text(), QString("02:00:00:00:0f:01"));
        QCOMPARE(f.commandCount(0, CMD_GET_LAN_CONFIG), 1);
        QVERIFY(f.presenter().boxes.isEmpty());
        QVERIFY(!host->grab("page_host_ethernet.png").isNull());

        // another device's answer never reaches it, whatever it carries
        host->deliver(m_second, CMD_GET_LAN_CONFIG, 0, "<LANConfig MacAddress=\"02:00:00:00:0f:09\" />");
        host->deliver(m_second, CMD_GET_LAN_CONFIG, 1, QByteArray());
        QCOMPARE(host->refreshCount(), 1);
        QCOMPARE(host->unreadableCount(), 0);

        // a page opened for the second device reads and shows the second one's values only
        page = openPage(m_second);
        QVERIFY(page);
        QVERIFY(host->waitForRefresh());
        QCOMPARE(page->macEdit()->text(), QString("02:00:00:00:0f:02"));
        host->close();
    }

    void unreadableReadKeepsTheValues_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("malformed") << int(Fault::Malformed);
        QTest::newRow("cut") << int(Fault::Cut);
    }
    void unreadableReadKeepsTheValues()
    {
        QFETCH(int, fault);
        f.simStore(0).setAnswerFault(CMD_GET_LAN_CONFIG, Fault(fault), false, -1);
        NW_Ethernet_Widget *page = openPage(m_first);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return host->unreadableCount() == 1; }));
        QTest::qWait(100);
        QCOMPARE(host->refreshCount(), 0);
        QVERIFY(!page->isBuilt());
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
        host->close();
    }

    void writeResultReachesThePage()
    {
        NW_Ethernet_Widget *page = openPage(m_first);
        QVERIFY(page && host->waitForRefresh());
        f.presenter().boxes.clear();
        page->dns2Edit()->setText("127.0.0.53");
        f.simStore(0).setAnswerFault(CMD_SET_LAN_CONFIG, Fault::Status, false, -1);
        // a refusal of the other device's write is not this page's result
        page->onSaveBtnClicked();
        QCOMPARE(page->pendingWriteCount(), 1);
        host->deliver(m_second, CMD_SET_LAN_CONFIG, 1, QByteArray());
        QCOMPARE(page->pendingWriteCount(), 1);
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QCOMPARE(page->pendingWriteCount(), 0);
        QCOMPARE(f.commandCount(0, CMD_SET_LAN_CONFIG), 1);
        host->close();
    }
};

QTEST_MAIN(TestRemoteCfgPageHost)
#include "tst_remotecfg_page_host.moc"
