// The IP change dialogs of searched devices against devsim's devices on 127.0.68.0/24,
// with a ping stand-in: an address answers when a devsim device listens there (and
// 127.0.68.12, taken by "someone else").

#include "app_globals.h"
#include "c_auto_modify_ip_dlg.h"
#include "dev_sim.h"
#include "device_manage_widget.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "ip_change_rules.h"
#include "os_network_adapters.h"
#include "local_config.h"
#include "modify_all_ip_dlg.h"
#include "modify_net_info_dlg.h"
#include "network_adapters.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <memory>

using vantora::test::waitFor;

namespace {

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return s.localPort();
}

// Runs `fn` on the dialog of type T once it is the active modal widget.
template <typename T> void onModal(std::function<void(T *)> fn)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(d);
        }
    });
    timer->start(50);
}

QStringList boxTexts;
void dismissBoxes()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxTexts << b->text();
            b->close();
        }
    });
    timer->start(50);
}

} // namespace

class TestIpChangeDialogs : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<DeviceManageWidget> m_page;
    enum { kDevices = 5 };

    QStandardItemModel *search() const { return m_page->searchModel(); }
    int row(const QString &ip) const
    {
        for (int r = 0; r < search()->rowCount(); ++r)
            if (search()->item(r, 0)->text() == ip)
                return r;
        return -1;
    }
    void checkOnly(const QStringList &ips)
    {
        for (int r = 0; r < search()->rowCount(); ++r)
            search()->item(r, 0)->setCheckState(ips.contains(search()->item(r, 0)->text()) ? Qt::Checked : Qt::Unchecked);
    }
    QStringList simAddresses() const
    {
        QStringList out;
        for (int i = 0; i < kDevices; ++i)
            out << m_sim.address(i);
        return out;
    }
    // a fresh search that lists every device at its present address
    bool searchedAll()
    {
        m_page->restartSearch();
        return waitFor([&] {
            for (const QString &ip : simAddresses())
                if (row(ip) < 0)
                    return false;
            return true;
        }, 8000);
    }
    TSearchEntryCopy entryOf(const QString &ip) const
    {
        for (const auto &c : m_page->checkedSearchEntries())
            if (QString::fromUtf8(c.second->entry.szIp) == ip)
                return *c.second;
        return TSearchEntryCopy{};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        VantoraClientFunction::setPingProgram("false");
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/LanAdapters", "127.0.68.1/255.255.255.0");
        setPingHostHook([this](uint32_t a) {
            const QString text = QHostAddress(ntohl(a)).toString();
            return text == "127.0.68.12" || simAddresses().contains(text) ? 0 : 1;
        });
        DevSimConfig sim;
        sim.dataDir = DevSim::builtInDataDir();
        sim.searchPort = freeUdpPort();
        for (int i = 0; i < kDevices; ++i) {
            DeviceConfig d;
            d.name = QString("Cam %1").arg(i);
            d.address = QString("127.0.68.%1").arg(101 + i);
            d.serial = "IPCH000" + QByteArray::number(i);
            d.password = "pw";
            d.model = "IPC-S2";
            sim.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(sim, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/port", QByteArray::number(m_sim.searchPort()).constData());
        DVK_SetOption("search/duration_ms", "1000");
        m_page = std::make_unique<DeviceManageWidget>();
        dismissBoxes();
        m_page->onSearchDevBtnClicked();
        QVERIFY(searchedAll());
    }

    void cleanupTestCase()
    {
        if (m_page->isSearching())
            m_page->onSearchDevBtnClicked();
        m_page.reset();
        setPingHostHook(nullptr);
        m_client.reset();
        m_sim.stop();
        cms_db_close();
    }

    // ---- one device -----------------------------------------------------------------
    void networkChecks_data()
    {
        QTest::addColumn<QStringList>("fields");   // address, mask, gateway, DNS1, DNS2
        QTest::addColumn<QString>("message");
        const QString m = "255.255.255.0", g = "127.0.68.1", d = "8.8.8.8";
        QTest::newRow("no address") << QStringList{"", m, g, d, d} << "The IP address can not be empty";
        QTest::newRow("no mask") << QStringList{"127.0.68.40", "", g, d, d} << "The Subnet mask can not be empty";
        QTest::newRow("no gateway") << QStringList{"127.0.68.40", m, "", d, d} << "The Gateway can not be empty";
        QTest::newRow("no DNS1") << QStringList{"127.0.68.40", m, g, "", d} << "The DNS1 can not be empty";
        QTest::newRow("no DNS2") << QStringList{"127.0.68.40", m, g, d, ""} << "The DNS2 can not be empty";
        QTest::newRow("gateway") << QStringList{g, m, g, d, d} << "The IP address is the same as the gateway";
        QTest::newRow("its own") << QStringList{"127.0.68.101", m, g, d, d} << "The input IP address has been assigned to the device";
        QTest::newRow("another's") << QStringList{"127.0.68.102", m, g, d, d} << "The input IP address has been assigned to the device";
        QTest::newRow("other subnet") << QStringList{"127.0.68.40", m, "127.0.69.1", d, d} << "IP and Subnet mask is inconsistent,now use old settings!";
        QTest::newRow("host zeros") << QStringList{"127.0.68.0", m, g, d, d} << "IP address is invalid";
        QTest::newRow("host ones") << QStringList{"127.0.68.255", m, g, d, d} << "IP address is invalid";
        QTest::newRow("malformed DNS") << QStringList{"127.0.68.40", m, g, "8.8.8", d} << "Input is not legal";
    }
    void networkChecks()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        checkOnly({"127.0.68.101"});
        TSearchEntryCopy c = entryOf("127.0.68.101");
        const TSearchEntryCopy before = c;
        ModifyNetInfoDlg dlg(m_page.get());
        dlg.setSearchInfo(&c.entry, c.index);
        QCOMPARE(dlg.addressEdit()->text(), QString("127.0.68.101"));
        QLineEdit *edits[] = {dlg.addressEdit(), dlg.maskEdit(), dlg.gatewayEdit(), dlg.dns1Edit(), dlg.dns2Edit()};
        for (int i = 0; i < 5; ++i)
            edits[i]->setText(fields[i]);
        dlg.onbtnOkClicked();
        QCOMPARE(dlg.tipLabel()->text(), message);
        QCOMPARE(std::memcmp(&c, &before, sizeof c), 0);   // nothing written, nothing sent
        QCOMPARE(m_sim.address(0), QString("127.0.68.101"));
    }

    void oneDeviceMovesOrKeepsItsAddress()
    {
        // devsim refuses an address outside loopback: the row and the entry stay
        checkOnly({"127.0.68.102"});
        QString refusal;
        onModal<ModifyNetInfoDlg>([&](ModifyNetInfoDlg *d) {
            d->addressEdit()->setText("10.0.68.40");
            d->gatewayEdit()->setText("10.0.68.1");
            d->dns1Edit()->setText("8.8.8.8");
            d->dns2Edit()->setText("8.8.4.4");
            d->onbtnOkClicked();
            refusal = d->tipLabel()->text();
            d->onbtnCancleClicked();
        });
        m_page->onModifyIPBtnClicked();
        QCOMPARE(refusal, QString("The device refused the new network settings"));
        QVERIFY(row("127.0.68.102") >= 0);
        QCOMPARE(QString::fromUtf8(entryOf("127.0.68.102").entry.szIp), QString("127.0.68.102"));
        QCOMPARE(m_sim.address(1), QString("127.0.68.102"));

        checkOnly({"127.0.68.102"});
        onModal<ModifyNetInfoDlg>([](ModifyNetInfoDlg *d) {
            d->addressEdit()->setText("127.0.68.40");
            d->gatewayEdit()->setText("127.0.68.1");
            d->maskEdit()->setText("255.255.255.0");
            d->dns1Edit()->setText("8.8.8.8");
            d->dns2Edit()->setText("8.8.4.4");
            d->onbtnOkClicked();
        });
        m_page->onModifyIPBtnClicked();
        QCOMPARE(m_sim.address(1), QString("127.0.68.40"));
        QVERIFY(row("127.0.68.40") >= 0);
        const int64_t there = DVK_Loc_Login("127.0.68.40", m_sim.port(1), "admin", "pw", nullptr, "", -1);
        QVERIFY(there > 0);
        DVK_Loc_Logout(there);
        QVERIFY(DVK_Loc_Login("127.0.68.102", m_sim.port(1), "admin", "pw", nullptr, "", -1) <= 0);
        QVERIFY(searchedAll());   // the next search finds it there
    }

    // ---- several devices --------------------------------------------------------------
    void batchTakesTheFirstFreeAddresses()
    {
        QVERIFY(searchedAll());
        checkOnly(simAddresses());
        QStringList proposal;
        int workers = 0;
        onModal<ModifyAllIPDlg>([&](ModifyAllIPDlg *d) {
            proposal << d->startEdit()->text() << d->maskEdit()->text() << d->gatewayEdit()->text();
            d->gatewayEdit()->setText("127.0.68.1");
            d->onbtnOkClicked();
            d->onbtnOkClicked();   // a second OK during the run
            QTimer::singleShot(0, d, [&workers, d] { workers = d->workersStarted(); });
        });
        m_page->onModifyIPBtnClicked();
        // the configured adapter has no gateway: slot 0
        QCOMPARE(proposal, (QStringList{"127.0.68.11", "255.255.255.0", ""}));
        QCOMPARE(workers, 1);
        QStringList moved = simAddresses();
        std::sort(moved.begin(), moved.end(), [](const QString &a, const QString &b) {
            return DeviceManageWidget::addressKey(a) < DeviceManageWidget::addressKey(b);
        });
        QCOMPARE(moved, (QStringList{"127.0.68.11", "127.0.68.13", "127.0.68.14", "127.0.68.15", "127.0.68.16"}));
        for (const QString &ip : moved)
            QVERIFY2(row(ip) >= 0, qPrintable(ip));
    }

    void batchNearTheTopReportsTheShortfall()
    {
        QVERIFY(searchedAll());
        checkOnly(simAddresses());
        boxTexts.clear();
        onModal<ModifyAllIPDlg>([](ModifyAllIPDlg *d) {
            d->startEdit()->setText("127.0.68.252");
            d->gatewayEdit()->setText("127.0.68.1");
            d->onbtnOkClicked();
        });
        m_page->onModifyIPBtnClicked();
        QVERIFY(boxTexts.contains("Insufficient available IP addresses, some devices have not been modified!"));
        int top = 0;
        for (const QString &ip : simAddresses())
            top += ip >= QString("127.0.68.252") ? 1 : 0;
        QCOMPARE(top, 3);
    }

    void batchCancelStopsTheWorker()
    {
        QVERIFY(searchedAll());
        checkOnly(simAddresses());
        const QStringList before = simAddresses();
        bool stillRunning = true;
        // a slow ping keeps the run busy long enough to cancel it
        setPingHostHook([this](uint32_t a) {
            QThread::msleep(40);
            const QString text = QHostAddress(ntohl(a)).toString();
            return simAddresses().contains(text) ? 0 : 1;
        });
        ModifyAllIPDlg *seen = nullptr;
        onModal<ModifyAllIPDlg>([&](ModifyAllIPDlg *d) {
            seen = d;
            d->startEdit()->setText("127.0.68.150");
            d->gatewayEdit()->setText("127.0.68.1");
            d->onbtnOkClicked();
            d->onbtnCancleClicked();
            stillRunning = d->workerRunning();
        });
        m_page->onModifyIPBtnClicked();
        QVERIFY(seen);
        QVERIFY(!stillRunning);
        QCOMPARE(simAddresses(), before);   // stopped before its first device
        setPingHostHook([this](uint32_t a) {
            const QString text = QHostAddress(ntohl(a)).toString();
            return text == "127.0.68.12" || simAddresses().contains(text) ? 0 : 1;
        });
    }

    // a field keeps its terminating NUL and never ends in half a character
    void storedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("short") << "8.8.8.8" << QByteArray("8.8.8.8");
        QTest::newRow("63 bytes") << QString(63, 'a') << QByteArray(63, 'a');
        QTest::newRow("64 bytes") << QString(64, 'a') << QByteArray(63, 'a');
        QTest::newRow("split character") << QString(62, 'a') + QString::fromUtf8("\xc3\xa9") << QByteArray(62, 'a');
    }
    void storedTexts()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        char field[64];
        std::memset(field, 'x', sizeof field);
        ipchange::storeText(field, text);
        QCOMPARE(QByteArray(field), stored);
        QCOMPARE(field[63], '\0');
    }

    // the proposal slots: every address in order, the interface's default gateway on its
    // first address, addresses the local list does not know emptied, 32 at most
    void adapterSlots()
    {
        QVector<OsAdapter> adapters(2);
        adapters[0].name = "eth0";
        adapters[0].ipv4 << OsAdapterAddress{0xC0A80117u, 24} << OsAdapterAddress{0x0A000005u, 8};
        adapters[1].name = "eth1";
        for (uint32_t i = 0; i < 40; ++i)
            adapters[1].ipv4 << OsAdapterAddress{0xAC100000u + i + 1, 16};
        const QMap<QString, uint32_t> gateways{{"eth0", 0xC0A80101u}, {"eth1", 0xAC100001u}};
        const auto table = ipchange::adapterAddressList(adapters, gateways, {"192.168.1.23", "172.16.0.1"});
        QCOMPARE(table.size(), 32);
        QCOMPARE(table[0].ip, QString("192.168.1.23"));
        QCOMPARE(table[0].mask, QString("255.255.255.0"));
        QCOMPARE(table[0].gateway, QString("192.168.1.1"));
        QVERIFY(table[1].ip.isEmpty());   // not a local address
        QCOMPARE(table[2].ip, QString("172.16.0.1"));
        QCOMPARE(table[2].gateway, QString("172.16.0.1"));
        QVERIFY(table[31].ip.isEmpty());
    }

    // ---- the automatic dialog -------------------------------------------------------------
    void automaticEmptyListIsAccepted()
    {
        CAutoModifyIPDlg dlg;
        dlg.setDevices({}, nullptr, 0);
        QElapsedTimer t;
        t.start();
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(t.elapsed() < 2500);
        QCOMPARE(dlg.countLabel()->text(), QString("Total:0Finish:0"));
    }

    void automaticMatchesRecordsBySerial()
    {
        QVERIFY(searchedAll());
        checkOnly(QStringList{m_sim.address(0), m_sim.address(1)});
        const auto checked = m_page->checkedSearchEntries();
        QCOMPARE(checked.size(), 2);
        QList<TSearchEntryCopy> list{*checked[0].second, *checked[1].second};
        // records in the other order than the list
        DKV_DEV_INFO records[2];
        for (int i = 0; i < 2; ++i) {
            resetDevInfo(&records[i]);
            copyText(records[i].szDevId, list[1 - i].entry.szSerial);
            copyText(records[i].szDevKey, list[1 - i].entry.szIp);
        }
        // free addresses come from the top of the adapter's subnet down, in list order
        QStringList expected;
        for (int host = 254; host > 1 && expected.size() < 2; --host) {
            const QString ip = QString("127.0.68.%1").arg(host);
            if (!simAddresses().contains(ip) && host != 12)
                expected << ip;
        }
        CAutoModifyIPDlg::setPauseMs(100);
        CAutoModifyIPDlg dlg;
        dlg.setDevices(list, records, 2);
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(dlg.progressLabel()->text().startsWith("Modifying device's IP..."));
        QCOMPARE(QString(records[1].szDevKey), expected[0]);
        QCOMPARE(QString(records[0].szDevKey), expected[1]);
        QCOMPARE(QString(records[1].szDevName), expected[0]);
        for (int i = 0; i < 2; ++i) {
            const char *ip = reinterpret_cast<const char *>(records[i].netBlock) + 36;   // the address inside the block
            QCOMPARE(QByteArray(ip), QByteArray(records[i].szDevKey));
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(records[i].netBlock) + 164), QByteArray("127.0.68.1"));
        }
        QVERIFY(simAddresses().contains(expected[0]));
        QVERIFY(simAddresses().contains(expected[1]));
    }

    void automaticCloseWaitsForTheWorker()
    {
        QVERIFY(searchedAll());
        checkOnly(simAddresses());
        QList<TSearchEntryCopy> list;
        for (const auto &c : m_page->checkedSearchEntries())
            list << *c.second;
        DKV_DEV_INFO records[kDevices];
        for (int i = 0; i < list.size(); ++i) {
            resetDevInfo(&records[i]);
            copyText(records[i].szDevId, list[i].entry.szSerial);
            copyText(records[i].szDevKey, list[i].entry.szIp);
        }
        CAutoModifyIPDlg::setPauseMs(3000);
        CAutoModifyIPDlg dlg;
        dlg.setDevices(list, records, list.size());
        bool running = true;
        QTimer::singleShot(1500, &dlg, [&] { dlg.onbtnCloseclicked(); running = dlg.workerRunning(); });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QVERIFY(!running);
        // each record carries the address its device has now
        for (int i = 0; i < list.size(); ++i)
            QVERIFY2(simAddresses().contains(QString::fromUtf8(records[i].szDevKey)), records[i].szDevKey);
        QVERIFY(dlg.finishedCount() < list.size());
        CAutoModifyIPDlg::setPauseMs(2500);
    }
};

QTEST_MAIN(TestIpChangeDialogs)
#include "tst_ip_change_dialogs.moc"
