// The device management page against devsim's devices on addresses of their own in
// 127.0.0.0/8: the LAN search and its ONVIF hold-back, the network operations on searched
// devices, the added-device table (delete, sorting, check marks, the 1030 answer) and the
// rules of the search entry. A small window stands in for the main window's events.

#include "app_globals.h"
#include "batch_operation_dlg.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "device_manage_widget.h"
#include "qnvr_web_message_box.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_window.h"
#include "module_signal_ctrl.h"
#include "network_adapters.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "virtual_device.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextCodec>
#include <QUdpSocket>
#include <QtTest>

#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

struct Sent {
    int type = 0;
    QList<QPair<QByteArray, QByteArray>> records;   // registry id, device id
    QList<int> channelCounts;
};

class Window : public MainWindow {
public:
    DevInfoManager *registry = nullptr;
    QList<Sent> sent;
    QList<Sent> of(int type) const
    {
        QList<Sent> out;
        for (const Sent &s : sent)
            if (s.type == type)
                out << s;
        return out;
    }

protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        const int type = int(e->type());
        if (type == EVT_DEVICE_STATUS || type == EVT_LAN_DEVICE_RESPONSE) {
            auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
            if (type == EVT_LAN_DEVICE_RESPONSE)
                answers << qMakePair(int(info->code & 0xFFFFFF), info->data ? QByteArray(info->data) : QByteArray());
            delete[] info->data;
            delete info;
            return;
        }
        if (type != EVT_DELETE_DEVICES && type != EVT_ADD_DEVICES)
            return;
        Sent s;
        s.type = type;
        auto *records = reinterpret_cast<DKV_DEV_INFO *>(ev->payload);
        for (int i = 0; i < int(ev->value); ++i) {
            s.records << qMakePair(fieldBytes(records[i].szDevKey), fieldBytes(records[i].szDevId));
            s.channelCounts << records[i].iChannelCount;
        }
        sent << s;
        if (type == EVT_DELETE_DEVICES && registry)
            for (const auto &r : qAsConst(s.records))
                registry->delDevInfo(QString::fromUtf8(r.first));   // the records stay the test's
        if (type == EVT_ADD_DEVICES)
            delete[] records;   // the window frees what it was given
    }

public:
    QList<QPair<int, QByteArray>> answers;
};

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return s.localPort();
}

DeviceConfig device(const QString &name, const QString &address, const QByteArray &serial, bool recorder = false)
{
    DeviceConfig d;
    d.name = name;
    d.address = address;
    d.serial = serial;
    d.password = "pw-" + serial;
    d.recorder = recorder;
    d.channels = recorder ? 4 : 0;
    d.model = recorder ? "NVR-S4" : "IPC-S2";
    return d;
}

enum { Dhcp = 0, Plain, Recorder, OnvifOnly, Both, TwoLens };
const char *kAddress[] = {"127.0.0.71", "127.0.0.72", "127.0.0.73", "127.0.0.74", "127.0.0.75", "127.0.0.76"};

DKV_DEV_INFO *makeRecord(const QByteArray &key, const QByteArray &devId, uint32_t kind = DEV_KIND_LAN_IPC)
{
    auto *d = new DKV_DEV_INFO;
    resetDevInfo(d);
    d->eDevKind = kind;
    copyText(d->szDevKey, key);
    copyText(d->szDevId, devId);
    copyText(d->szDevName, key);
    return d;
}

QString onlyModal;   // the text of the last modal box that the closer dismissed

} // namespace

class TestDeviceManageWidget : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    Window *m_window = nullptr;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<DeviceManageWidget> m_page;

    DevInfoManager *reg() const { return m_client->getDevInfoManager(); }
    QStandardItemModel *search() const { return m_page->searchModel(); }
    QStandardItemModel *added() const { return m_page->addedModel(); }
    int searchRow(const QString &ip) const
    {
        for (int r = 0; r < search()->rowCount(); ++r)
            if (search()->item(r, 0)->text() == ip)
                return r;
        return -1;
    }
    QString searchCell(const QString &ip, int column) const
    {
        const int r = searchRow(ip);
        return r < 0 ? QString("<none>") : search()->item(r, column)->text();
    }
    void check(QStandardItemModel *model, const QList<int> &rows)
    {
        for (int r = 0; r < model->rowCount(); ++r)
            model->item(r, 0)->setCheckState(rows.contains(r) ? Qt::Checked : Qt::Unchecked);
    }
    void checkSearch(const QStringList &ips)
    {
        QList<int> rows;
        for (const QString &ip : ips)
            rows << searchRow(ip);
        check(search(), rows);
    }
    VirtualDevice *dev(int i) const { return m_sim.device(i); }
    devkora::link::LinkSearchAnswer net(int i) const { return dev(i)->searchAnswer(0); }
    void searchOn()
    {
        if (!m_page->isSearching())
            m_page->onSearchDevBtnClicked();
    }
    void searchOff()
    {
        if (m_page->isSearching())
            m_page->onSearchDevBtnClicked();
    }
    // a fresh pass, and rows for the given addresses
    bool seen(const QStringList &ips, int timeoutMs = 6000)
    {
        return waitFor([&] {
            for (const QString &ip : ips)
                if (searchRow(ip) < 0)
                    return false;
            return true;
        }, timeoutMs);
    }
    static void closeModalsSoon()
    {
        QTimer::singleShot(200, [] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    onlyModal = box->text();
                w->close();
            }
        });
    }
    QStringList dbDevIds(const char *column = "dev_id")
    {
        QProcess p;
        p.start("sqlite3", {m_dir.filePath("Vantora.db"),
                            QString("SELECT CAST(%1 AS TEXT) FROM devices ORDER BY 1").arg(column)});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        VantoraClientFunction::setPingProgram("false");
        localUserName = "admin";
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/LanAdapters", "127.0.0.1/255.255.255.0");

        DevSimConfig sim;
        sim.dataDir = DevSim::builtInDataDir();
        sim.searchPort = freeUdpPort();
        sim.devices << device("Gate", kAddress[Dhcp], "PAGE0001") << device("Yard", kAddress[Plain], "PAGE0002")
                    << device("Hall recorder", kAddress[Recorder], "PAGE0003", true)
                    << device("Onvif only", kAddress[OnvifOnly], "PAGE0004")
                    << device("Both", kAddress[Both], "PAGE0005")
                    << device("Two lenses", kAddress[TwoLens], "PAGE0006");
        sim.devices[Dhcp].dhcp = true;
        sim.devices[OnvifOnly].onvif = "only";
        sim.devices[Both].onvif = "both";
        sim.devices[TwoLens].twoLens = true;
        QString error;
        QVERIFY2(m_sim.start(sim, &error), qPrintable(error));

        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/port", QByteArray::number(m_sim.searchPort()).constData());
        DVK_SetOption("search/duration_ms", "1200");
        // the ONVIF cameras answer WS-Discovery on their own addresses
        DVK_SetOption("search/onvif_address",
                      QByteArray(kAddress[OnvifOnly]) + "," + QByteArray(kAddress[Both]));
        m_window = new Window;
        m_window->registry = reg();
        DeviceManageWidget::setConfirmHook([](const QString &) { return true; });
        m_page = std::make_unique<DeviceManageWidget>();
        m_page->resize(1165, 610);
    }

    void cleanupTestCase()
    {
        m_page.reset();
        DVK_Loc_LogoutAll();
        m_client.reset();
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        m_sim.stop();
        cms_db_close();
    }

    // ---- the rules of the search entry ------------------------------------------------
    void kindOfModel_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("DVS prefix") << QByteArray("DVS-8") << 5 << "DVS";
        QTest::newRow("decoder") << QByteArray("LNB-KW418") << 6 << "Decoder";
        QTest::newRow("multi decoder") << QByteArray("PVGA-ZT671") << 7 << "Decoder";
        QTest::newRow("decoder with suffix") << QByteArray("LNB-KW4180") << 0 << "IPC";
        QTest::newRow("NVR prefix") << QByteArray("NVR-S4") << 1 << "NVR";
        QTest::newRow("ONVIF camera") << QByteArray("ONVIF_IPNC") << 4 << "IPC";
        QTest::newRow("other ONVIF text") << QByteArray("ONVIF_NVT") << 0 << "IPC";
        QTest::newRow("camera") << QByteArray("IPC-S2") << 0 << "IPC";
        QTest::newRow("empty") << QByteArray() << 0 << "IPC";
    }
    void kindOfModel()
    {
        QFETCH(QByteArray, model);
        QFETCH(int, kind);
        QFETCH(QString, label);
        QCOMPARE(DeviceManageWidget::deviceKindOfModel(model), kind);
        QCOMPARE(DeviceManageWidget::deviceTypeLabel(model), label);
    }

    void entryCells_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<quint32>("marker");
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("cloud");
        QTest::addColumn<QString>("title");
        const QByteArray gate = QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8("\xe5\xa4\xa7\xe9\x97\xa8")).toHex();
        QTest::newRow("cloud id and GBK title") << QByteArray("SN1") << 0x01020304u << gate << true << "77001" << QString::fromUtf8("\xe5\xa4\xa7\xe9\x97\xa8");
        QTest::newRow("other marker") << QByteArray("SN1") << 0x04030201u << QByteArray("4142") << true << "" << "AB";
        QTest::newRow("odd hex") << QByteArray("DV_1") << 0u << QByteArray("414") << false << "" << "";
        QTest::newRow("empty hex, placeholder serial") << QByteArray("FFFFFFFF12") << 0u << QByteArray() << false << "" << "";
        QTest::newRow("zero serial") << QByteArray("00000000AB") << 0u << QByteArray("41") << false << "" << "A";
        QTest::newRow("no serial") << QByteArray() << 0u << QByteArray("41") << false << "" << "A";
    }
    void entryCells()
    {
        QFETCH(QByteArray, serial);
        QFETCH(quint32, marker);
        QFETCH(QByteArray, hex);
        QFETCH(bool, usable);
        QFETCH(QString, cloud);
        QFETCH(QString, title);
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.szSerial, serial.constData(), size_t(serial.size()));
        std::strcpy(e.szModel, "IPC-S2");
        std::strcpy(e.szIp, "127.0.0.99");
        e.uCloudIdMarker = marker;
        std::strcpy(e.szCloudId, "77001");
        std::memcpy(e.szTitleHex, hex.constData(), size_t(hex.size()));
        QCOMPARE(isValidDeviceSerial(QString::fromLatin1(serial)), usable);
        DeviceManageWidget page;
        const int r = page.addSearchRow(e, 900);
        QCOMPARE(page.searchModel()->item(r, 4)->text(), cloud);
        QCOMPARE(page.searchModel()->item(r, 7)->text(), title);
        QCOMPARE(page.searchModel()->item(r, 0)->data(Qt::UserRole).toUInt(), DeviceManageWidget::addressKey("127.0.0.99"));
        QCOMPARE(page.checkedSearchEntries().size(), 0);
    }

    void fullNetcomRule_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("cap");
        QTest::addColumn<bool>("switchable");
        QTest::newRow("camera, 255") << QByteArray("IPC-S2") << 255 << true;
        QTest::newRow("camera, 1") << QByteArray("IPC-S2") << 1 << false;
        QTest::newRow("QXR7-HT280") << QByteArray("QXR7-HT280") << 255 << false;
        QTest::newRow("LNB-KW418") << QByteArray("LNB-KW418") << 255 << false;
        QTest::newRow("PVGA-ZT671") << QByteArray("PVGA-ZT671") << 255 << false;
        QTest::newRow("NVR exactly") << QByteArray("NVR") << 255 << false;
        QTest::newRow("contains NVR-") << QByteArray("X-NVR-8") << 255 << false;
        QTest::newRow("NVR prefix without dash") << QByteArray("NVR8") << 255 << true;
    }
    void fullNetcomRule()
    {
        QFETCH(QByteArray, model);
        QFETCH(int, cap);
        QFETCH(bool, switchable);
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.szModel, model.constData(), size_t(model.size()));
        e.iFullNetcomCap = cap;
        QCOMPARE(DeviceManageWidget::supportsFullNetcomSwitch(e), switchable);
    }

    // ---- the search ---------------------------------------------------------------------
    void searchShowsEachDeviceOnce()
    {
        QVERIFY(!m_page->onvifCheck()->isChecked());
        searchOn();
        QCOMPARE(m_page->searchButton()->text(), QString("Stop SearchDev"));
        QVERIFY(!m_page->oneClickAddButton()->isEnabled());
        QVERIFY(seen({kAddress[Dhcp], kAddress[Plain], kAddress[Recorder], kAddress[Both], kAddress[TwoLens]}));
        // a few more passes: every report of an index refreshes its row
        QTest::qWait(2500);
        QCOMPARE(search()->rowCount(), 5);
        QCOMPARE(searchRow(kAddress[OnvifOnly]), -1);   // asked without ONVIF
        QCOMPARE(m_page->searchCountLabel()->text(), QString("5"));
        const QString gate = kAddress[Dhcp];
        QCOMPARE(searchCell(gate, 1), QString("IPC"));
        QCOMPARE(searchCell(gate, 2), QString("ZEL"));
        QCOMPARE(searchCell(gate, 3), QString("PAGE0001"));
        QCOMPARE(searchCell(gate, 5), QString("Open"));
        QCOMPARE(searchCell(gate, 6), QString("Close"));
        QCOMPARE(searchCell(gate, 7), QString("Gate"));
        QVERIFY(searchCell(gate, 8).startsWith("V1.0.0.13"));
        QCOMPARE(searchCell(kAddress[Plain], 5), QString("Close"));
        QCOMPARE(searchCell(kAddress[Recorder], 1), QString("NVR"));
        QCOMPARE(searchCell(kAddress[Recorder], 6), QString("Not Support"));
        QCOMPARE(searchCell(kAddress[Recorder], 7), QString("Hall recorder"));
        // rows are sorted by address
        QCOMPARE(search()->item(0, 0)->text(), QString(kAddress[Dhcp]));
    }

    // the SDK index of a device's own (or ONVIF) result
    static int resultIndex(const char *ip, bool onvif)
    {
        for (int i = 0; i < DVK_Loc_GetSearchCount(); ++i) {
            __NetSDK_IPC_ENTRYV2 e;
            std::memset(&e, 0, sizeof e);
            if (DVK_Loc_GetSearchResult(i, &e) == 0 && QByteArray(e.szIp) == ip
                && QByteArray(e.szModel).contains("ONVIF") == onvif)
                return i;
        }
        return -1;
    }

    void onvifIsHeldBackFiveSeconds()
    {
        searchOn();
        QVERIFY(seen({kAddress[Dhcp]}));
        m_page->onvifCheck()->click();
        QVERIFY(m_page->onvifCheck()->isChecked());
        QVERIFY(LocalConfig::instance()->getOpenOnvif());
        QCOMPARE(search()->rowCount(), 0);   // the switch empties the table and starts again
        QVERIFY(waitFor([&] { return m_page->pendingOnvifAddresses().contains(kAddress[OnvifOnly]); }, 3000));
        QElapsedTimer held;
        held.start();
        QVERIFY(seen({kAddress[Both]}, 3000));
        QVERIFY(waitFor([&] { return resultIndex(kAddress[Both], true) >= 0; }, 3000));
        QCOMPARE(searchCell(kAddress[Both], 2), QString("ZEL"));

        // a held ONVIF result is dropped by the device's own result
        m_page->clearSearchTable();
        m_page->slotSDKSearchDeviceCallback(resultIndex(kAddress[Both], true));
        QVERIFY(m_page->pendingOnvifAddresses().contains(kAddress[Both]));
        QCOMPARE(searchRow(kAddress[Both]), -1);
        m_page->slotSDKSearchDeviceCallback(resultIndex(kAddress[Both], false));
        QVERIFY(!m_page->pendingOnvifAddresses().contains(kAddress[Both]));
        QCOMPARE(searchCell(kAddress[Both], 2), QString("ZEL"));

        // the ONVIF-only camera shows no earlier than 5 s after its first report
        QCOMPARE(searchRow(kAddress[OnvifOnly]), -1);
        QVERIFY(waitFor([&] { return searchRow(kAddress[OnvifOnly]) >= 0; }, 11000));
        QVERIFY2(held.elapsed() >= 4500, qPrintable(QString::number(held.elapsed())));
        QCOMPARE(searchCell(kAddress[OnvifOnly], 2), QString("ONVIF"));
        QCOMPARE(searchCell(kAddress[OnvifOnly], 3), QString());
        // back without ONVIF for the tests after this one
        m_page->onvifCheck()->click();
        QVERIFY(!LocalConfig::instance()->getOpenOnvif());
        searchOff();
    }

    void withoutAdaptersNoPassStarts()
    {
        searchOff();
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/LanAdapters", "");
        QVector<TLocalIPInfo> none;
        getLocalIPInfoList(none);
        QVERIFY(none.isEmpty());
        searchOn();
        QCOMPARE(m_page->searchButton()->text(), QString("Stop SearchDev"));
        QVERIFY(!m_page->oneClickAddButton()->isEnabled());
        // the search's start pass ends; an operation that ends a pass starts none after it
        QVERIFY(waitFor([] { return DVK_Loc_IsSearching() == 0; }, 4000));
        QVERIFY(seen({kAddress[Plain]}));
        checkSearch({kAddress[Plain]});
        m_page->onCloseAllNetBtnClicked();   // Yard's full netcom is already off: nothing is sent
        QTest::qWait(300);
        QCOMPARE(DVK_Loc_IsSearching(), 0);
        searchOff();
        QCOMPARE(m_page->searchButton()->text(), QString("Start SearchDev"));
        QVERIFY(m_page->oneClickAddButton()->isEnabled());
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/LanAdapters", "127.0.0.1/255.255.255.0, bad/pair");
        QVector<TLocalIPInfo> one;
        getLocalIPInfoList(one);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].mask, QString("255.255.255.0"));
        // with an adapter the same operation starts the next pass
        searchOn();
        QVERIFY(seen({kAddress[Plain]}));
        QVERIFY(waitFor([] { return DVK_Loc_IsSearching() == 0; }, 6000));
        checkSearch({kAddress[Plain]});
        m_page->onCloseAllNetBtnClicked();
        QVERIFY(DVK_Loc_IsSearching() != 0);
        searchOff();
    }

    // ---- network operations on searched devices ----------------------------------------
    void networkOperationsReachTheDevices()
    {
        searchOn();
        QVERIFY(seen({kAddress[Dhcp], kAddress[Plain]}));
        checkSearch({kAddress[Dhcp], kAddress[Plain]});
        m_page->slotCloseDHCPBtnClicked();
        QCOMPARE(net(Dhcp).dhcp, 0);
        QCOMPARE(searchCell(kAddress[Dhcp], 5), QString("Close"));
        m_page->onOpenAllNetBtnClicked();
        QCOMPARE(net(Dhcp).fullNetcom, 1);
        QCOMPARE(net(Plain).fullNetcom, 1);
        QCOMPARE(searchCell(kAddress[Plain], 6), QString("Open"));
        // the next pass reads the same back from the devices
        QTest::qWait(1500);
        QCOMPARE(searchCell(kAddress[Dhcp], 5), QString("Close"));
        QCOMPARE(searchCell(kAddress[Dhcp], 6), QString("Open"));
        checkSearch({kAddress[Plain]});
        m_page->onCloseAllNetBtnClicked();
        QCOMPARE(net(Plain).fullNetcom, 0);

        // a device that refuses (the entry would move it out of loopback) keeps cell and entry
        checkSearch({kAddress[Dhcp]});
        TSearchEntryCopy *copy = m_page->checkedSearchEntries().value(0).second;
        QVERIFY(copy);
        std::strcpy(copy->entry.szIp, "10.20.30.40");
        m_page->onCloseAllNetBtnClicked();
        QCOMPARE(copy->entry.iFullNetcom, 1);
        QCOMPARE(searchCell(kAddress[Dhcp], 6), QString("Open"));
        QCOMPARE(net(Dhcp).fullNetcom, 1);
        QCOMPARE(net(Dhcp).ip, QByteArray(kAddress[Dhcp]));
        std::strcpy(copy->entry.szIp, kAddress[Dhcp]);

        // the restore asks first; refused, nothing is sent
        DeviceManageWidget::setConfirmHook([](const QString &q) {
            onlyModal = q;
            return false;
        });
        m_page->onRestoreBtnClicked();
        QCOMPARE(onlyModal, QString("Restore 1 devices to their factory settings?"));
        QCOMPARE(net(Dhcp).fullNetcom, 1);
        DeviceManageWidget::setConfirmHook([](const QString &) { return true; });
        m_page->onRestoreBtnClicked();
        QCOMPARE(net(Dhcp).dhcp, 1);   // the seed again
        QCOMPARE(net(Dhcp).fullNetcom, 0);
        QVERIFY(waitFor([] { return DVK_Loc_IsSearching() == 0; }, 4000));
        m_page->slotCheckStartSearchTimeout();   // the restore leaves the pass alone: read back in a new one
        QVERIFY(waitFor([&] { return searchCell(kAddress[Dhcp], 5) == "Open" && searchCell(kAddress[Dhcp], 6) == "Close"; }, 4000));
        searchOff();
    }

    void onvifRowsCannotBeRestored()
    {
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.szModel, "ONVIF_IPNC");
        std::strcpy(e.szIp, "127.0.0.98");
        DeviceManageWidget page;
        page.addSearchRow(e, 901);
        page.searchModel()->item(0, 0)->setCheckState(Qt::Checked);
        onlyModal.clear();
        closeModalsSoon();
        page.onRestoreBtnClicked();
        QCOMPARE(onlyModal, QString("ONVIF devices do not support restoring factory settings"));
        onlyModal.clear();
        closeModalsSoon();
        page.onModifyIPBtnClicked();
        QCOMPARE(onlyModal, QString("ONVIF devices do not support modifying IP addresses"));
    }

    // the ONVIF box of Modify IP still starts the next pass while searching
    void modifyIpOfOnvifRowsRestartsThePass()
    {
        searchOn();
        QVERIFY(seen({kAddress[Dhcp]}));
        QVERIFY(waitFor([] { return DVK_Loc_IsSearching() == 0; }, 6000));
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.szModel, "ONVIF_NVT");
        std::strcpy(e.szIp, "127.0.0.93");
        m_page->addSearchRow(e, 4001);
        checkSearch({"127.0.0.93"});
        onlyModal.clear();
        closeModalsSoon();
        m_page->onModifyIPBtnClicked();
        QCOMPARE(onlyModal, QString("ONVIF devices do not support modifying IP addresses"));
        QVERIFY(DVK_Loc_IsSearching() != 0);
        searchOff();
    }

    // ---- the added-device table ---------------------------------------------------------
    void deleteRemovesRowsAndBringsTheSearchBack()
    {
        searchOn();
        QVERIFY(seen({kAddress[Plain]}));
        // the camera on .72 is added: its search row goes away
        DKV_DEV_INFO *yard = makeRecord(kAddress[Plain], "PAGE0002");
        DKV_DEV_INFO *noId = makeRecord("127.0.0.97", "");
        // an ONVIF camera as the search adds it: no serial, stored under its address alone
        DKV_DEV_INFO *gate = makeRecord("127.0.0.98", "", DEV_KIND_ONVIF_SEARCHED);
        QCOMPARE(reg()->addDevInfo(kAddress[Plain], yard), 0);
        QCOMPARE(reg()->addDevInfo("127.0.0.97", noId), 0);
        QCOMPARE(reg()->addDevInfo("127.0.0.98", gate), 0);
        TDbDevInfo rows[2], spare;
        DevNameManagement::toDbDeviceRecord(yard, &rows[0], &spare);
        DevNameManagement::toDbDeviceRecord(gate, &rows[1], &spare);
        QCOMPARE(cms_db_saveDevices("admin", rows, 2, 0), 0);
        m_page->reloadAddedDevices();
        QCOMPARE(added()->rowCount(), 3);
        QCOMPARE(searchRow(kAddress[Plain]), -1);
        QTest::qWait(1300);
        QCOMPARE(searchRow(kAddress[Plain]), -1);   // an added device is not shown again
        QCOMPARE(dbDevIds(), QStringList{"PAGE0002"});
        QCOMPARE(dbDevIds("dev_key"), (QStringList{"127.0.0.72", "127.0.0.98"}));

        // a database that refuses keeps the rows
        check(added(), {0, 1, 2});
        cms_db_close();
        m_page->onDelDevBtnClicked();
        QCOMPARE(added()->rowCount(), 3);
        QVERIFY(m_window->of(EVT_DELETE_DEVICES).isEmpty());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);

        m_page->onDelDevBtnClicked();
        QCOMPARE(m_window->of(EVT_DELETE_DEVICES).size(), 1);
        // the ONVIF camera goes too; a LAN row without any device id is skipped
        QCOMPARE(m_window->of(EVT_DELETE_DEVICES)[0].records,
                 (QList<QPair<QByteArray, QByteArray>>{{QByteArray(kAddress[Plain]), "PAGE0002"}, {"127.0.0.98", ""}}));
        QCOMPARE(added()->rowCount(), 1);
        QCOMPARE(added()->item(0, 1)->text(), QString("127.0.0.97"));
        QVERIFY(dbDevIds("dev_key").isEmpty());
        delete gate;
        // the window took it out of the registry; the search shows it again
        delete yard;
        QVERIFY(seen({kAddress[Plain]}, 4000));
        QCOMPARE(reg()->delDevInfo("127.0.0.97"), 0);
        delete noId;
        m_page->reloadAddedDevices();
        searchOff();
    }

    void sortingAndCheckMarks()
    {
        QList<DKV_DEV_INFO *> records;
        for (const char *ip : {"192.168.1.10", "192.168.1.9", "192.168.1.100"}) {
            DKV_DEV_INFO *d = makeRecord(ip, QByteArray("S-") + ip);
            records << d;
            m_page->addDeviceRow(d, 1);
        }
        auto column = [&](int c) {
            QStringList out;
            for (int r = 0; r < added()->rowCount(); ++r)
                out << added()->item(r, c)->text();
            return out;
        };
        // names that are addresses sort by number too
        QCOMPARE(column(0), (QStringList{"192.168.1.9", "192.168.1.10", "192.168.1.100"}));
        QHeaderView *header = m_page->addedView()->horizontalHeader();
        // the names are sorted up already: the next click on them sorts down
        m_page->onAddDevTableViewSort(0);
        QCOMPARE(column(0), (QStringList{"192.168.1.100", "192.168.1.10", "192.168.1.9"}));
        m_page->onAddDevTableViewSort(1);
        QCOMPARE(column(1), (QStringList{"192.168.1.9", "192.168.1.10", "192.168.1.100"}));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        m_page->onAddDevTableViewSort(1);
        QCOMPARE(column(1), (QStringList{"192.168.1.100", "192.168.1.10", "192.168.1.9"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        m_page->onAddDevTableViewSort(4);
        QVERIFY(!header->isSortIndicatorShown());

        // the check-all box follows clicks in column 0 only
        check(added(), {0, 1});
        m_page->AddViewTableItemClicked(added()->index(1, 2));
        QVERIFY(!m_page->addedAllCheck()->isChecked());
        added()->item(2, 0)->setCheckState(Qt::Checked);
        m_page->AddViewTableItemClicked(added()->index(2, 3));
        QVERIFY(!m_page->addedAllCheck()->isChecked());
        m_page->AddViewTableItemClicked(added()->index(2, 0));
        QVERIFY(m_page->addedAllCheck()->isChecked());
        added()->item(0, 0)->setCheckState(Qt::Unchecked);
        m_page->AddViewTableItemClicked(added()->index(0, 0));
        QVERIFY(!m_page->addedAllCheck()->isChecked());
        m_page->addedAllCheck()->setChecked(true);
        m_page->AddAllChkBoxStateChanged();
        QCOMPARE(added()->item(0, 0)->checkState(), Qt::Checked);
        m_page->removeDeviceRows(records[0], 1);
        m_page->removeDeviceRows(records[1], 1);
        m_page->removeDeviceRows(records[2], 1);
        QCOMPARE(added()->rowCount(), 0);
        qDeleteAll(records);
    }

    void connectionStateAndVersion()
    {
        DKV_DEV_INFO *d = makeRecord("127.0.0.96", "DV_123");
        m_page->addDeviceRow(d, 1);
        QCOMPARE(added()->item(0, 2)->text(), QString());   // "DV_" ids are not shown
        const struct { uint32_t state; const char *text; QColor colour; } states[] = {
            {1, "connection succeed", Qt::black}, {0, "Connection failed", Qt::black},
            {2, "user or password error", Qt::red}, {7, "", Qt::black}};
        for (const auto &s : states) {
            d->iOnlineState = s.state;
            QCOMPARE(m_page->updateDeviceStatus(d), 0);
            QCOMPARE(added()->item(0, 5)->text(), QString(s.text));
            QCOMPARE(added()->item(0, 5)->foreground().color(), s.colour);
        }
        copyText(d->szVersionInfo, "V2.0");
        d->lLoginHandle = 41;
        QCOMPARE(m_page->batchOperationDlg->addDeviceRow(d), 0);
        QCOMPARE(m_page->updateFileSystemVersion(d), 0);
        QCOMPARE(added()->item(0, 6)->text(), QString("V2.0"));
        QCOMPARE(m_page->batchOperationDlg->deviceModel()->item(0, 4)->text(), QString("V2.0"));
        QCOMPARE(m_page->updateDeviceStatus(nullptr), -1);
        m_page->removeDeviceRows(d, 1);
        delete d;
    }

    // a camera configured with two lenses reports it in its 1030 answer: it is stored and
    // shown again as a two-channel device
    void twoLensAnswerRecreatesTheDevice()
    {
        const QByteArray pw = dev(TwoLens)->config().password;
        const int64_t h = DVK_Loc_Login(kAddress[TwoLens], dev(TwoLens)->port(), "admin", pw.constData(), nullptr, "", -1);
        QVERIFY(h > 0);
        DKV_DEV_INFO *cam = makeRecord(kAddress[TwoLens], "PAGE0006");
        cam->lLoginHandle = h;
        QCOMPARE(reg()->addDevInfo(kAddress[TwoLens], cam), 0);
        m_page->addDeviceRow(cam, 1);
        int reply = 0;
        QCOMPARE(DVK_Loc_GetConfig(h, 1030, 0, nullptr, 0, &reply, -1), 0);
        QVERIFY(waitFor([&] {
            for (const auto &a : m_window->answers)
                if (a.first == 1030)
                    return true;
            return false;
        }));
        QByteArray answer;
        for (const auto &a : m_window->answers)
            if (a.first == 1030)
                answer = a.second;
        QVERIFY(answer.contains("Feature=\"1\""));
        m_window->sent.clear();
        TDevResponseInfo info;
        info.loginHandle = h;
        info.code = 1030;
        info.data = answer.data();
        QCOMPARE(m_page->onDeviceTypeResponse(&info), 0);
        info.data = nullptr;
        QCOMPARE(m_window->sent.size(), 2);
        QCOMPARE(m_window->sent[0].type, int(EVT_DELETE_DEVICES));   // the old one goes after the queue took the new
        QCOMPARE(m_window->sent[1].type, int(EVT_ADD_DEVICES));
        QCOMPARE(m_window->sent[1].channelCounts, QList<int>{2});
        QCOMPARE(m_window->sent[0].records[0].first, QByteArray(kAddress[TwoLens]));
        QCOMPARE(added()->rowCount(), 1);
        QCOMPARE(added()->item(0, 1)->text(), QString(kAddress[TwoLens]));
        QVERIFY(waitFor([&] { return dbDevIds().contains("PAGE0006"); }));   // the queue wrote the new row

        // the same answer for a device that has two channels only updates its channels
        QCOMPARE(reg()->addDevInfo(kAddress[TwoLens], cam), 0);
        cam->iChannelCount = 2;
        cam->feature = DEV_FEATURE_TWO_LENSES;
        m_window->sent.clear();
        info.data = answer.data();
        QCOMPARE(m_page->onDeviceTypeResponse(&info), 0);
        info.data = nullptr;
        QVERIFY(m_window->sent.isEmpty());
        // answers that are not 1030 go to the batch dialog
        TDevResponseInfo upgrade;
        upgrade.loginHandle = h;
        upgrade.code = 1009;
        QCOMPARE(m_page->onDeviceTypeResponse(&upgrade), 0);
        QCOMPARE(m_page->batchOperationDlg->lastAnswers().value(h), 1009);
        QCOMPARE(m_page->onDeviceTypeResponse(nullptr), -1);
        DVK_Loc_Logout(h);
        reg()->delDevInfo(kAddress[TwoLens]);
        delete cam;
        m_page->reloadAddedDevices();
    }

    void restoreReportsSuccessesAndFailures()
    {
        searchOn();
        QVERIFY(seen({kAddress[Recorder]}));
        __NetSDK_IPC_ENTRYV2 gone;
        std::memset(&gone, 0, sizeof gone);
        std::strcpy(gone.szModel, "IPC-S2");
        std::strcpy(gone.szIp, "127.0.0.94");
        m_page->addSearchRow(gone, 4000);   // an index the SDK does not hold
        checkSearch({kAddress[Recorder], "127.0.0.94"});
        m_page->onRestoreBtnClicked();
        auto *box = m_page->findChild<QNvrWebMessageBox *>();
        QVERIFY(box);
        QCOMPARE(box->text(), QString("Restored 1 devices, 1 failed"));
        box->close();
        searchOff();
    }

    void nameAndDeviceIdOfAnAddedDevice()
    {
        DKV_DEV_INFO *d = makeRecord("127.0.0.95", "OLDID95", DEV_KIND_LAN_NVR);
        d->iChannelCount = 1;
        DKV_DEV_INFO *ch = makeRecord("127.0.0.95-CH-1", "OLDID95", DEV_KIND_LAN_NVR);
        ch->iChannel = 1;
        QCOMPARE(reg()->addDevInfo("127.0.0.95", d), 0);
        QCOMPARE(reg()->addDevInfo("127.0.0.95-CH-1", ch), 0);
        TDbDevInfo row, spare;
        DevNameManagement::toDbDeviceRecord(d, &row, &spare);
        QCOMPARE(cms_db_saveDevices("admin", &row, 1, 0), 0);
        m_page->reloadAddedDevices();
        QCOMPARE(added()->rowCount(), 1);
        copyText(d->szDevName, "Porch");
        m_page->updateDeviceName(d);
        QCOMPARE(added()->item(0, 0)->text(), QString("Porch"));
        m_page->updateDeviceName(ch);   // a channel record names no row
        QCOMPARE(added()->item(0, 0)->text(), QString("Porch"));

        // a database that refuses keeps the old id everywhere
        cms_db_close();
        QCOMPARE(m_page->onDeviceIdChanged("NEWID95", "127.0.0.95"), 0);
        QCOMPARE(QByteArray(d->szDevId), QByteArray("OLDID95"));
        QCOMPARE(added()->item(0, 2)->text(), QString("OLDID95"));
        QCOMPARE(QByteArray(ch->szDevId), QByteArray("OLDID95"));
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        QCOMPARE(m_page->onDeviceIdChanged("NEWID95", "127.0.0.95"), 0);
        QCOMPARE(QByteArray(d->szDevId), QByteArray("NEWID95"));
        QCOMPARE(QByteArray(ch->szDevId), QByteArray("NEWID95"));
        QCOMPARE(added()->item(0, 2)->text(), QString("NEWID95"));
        QVERIFY(dbDevIds().contains("NEWID95"));
        QCOMPARE(m_page->onDeviceIdChanged(nullptr, "x"), -1);
        QCOMPARE(m_page->onDeviceIdChanged("A", "127.0.0.250"), 0);   // no such row

        // the batch dialog lists the online LAN devices on each show
        d->iOnlineState = 1;
        d->lLoginHandle = 77;
        m_page->batchOperationDlg->prepareShow();
        QCOMPARE(m_page->batchOperationDlg->deviceModel()->rowCount(), 1);
        QCOMPARE(m_page->batchOperationDlg->deviceModel()->item(0, 1)->text(), QString("127.0.0.95"));
        QCOMPARE(reg()->delDevInfo("127.0.0.95"), 0);
        QCOMPARE(reg()->delDevInfo("127.0.0.95-CH-1"), 0);
        delete d;
        delete ch;
        m_page->reloadAddedDevices();
    }

    // an accepted address change moves the device inside loopback; any other is refused
    void addressChangesStayOnLoopback()
    {
        searchOn();
        QVERIFY(seen({kAddress[Plain]}));
        searchOff();
        const int index = resultIndex(kAddress[Plain], false);
        QVERIFY(index >= 0);
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        QCOMPARE(DVK_Loc_GetSearchResult(index, &e), 0);
        std::strcpy(e.szIp, "192.0.2.10");
        QVERIFY(DVK_Loc_ModifyNetParam(index, &e, e.trailing) != 0);
        QCOMPARE(net(Plain).ip, QByteArray(kAddress[Plain]));
        std::strcpy(e.szIp, "127.0.0.77");
        QCOMPARE(DVK_Loc_ModifyNetParam(index, &e, e.trailing), 0);
        QCOMPARE(net(Plain).ip, QByteArray("127.0.0.77"));
        QCOMPARE(dev(Plain)->address(), QHostAddress("127.0.0.77"));
        const QByteArray pw = dev(Plain)->config().password;
        const int64_t moved = DVK_Loc_Login("127.0.0.77", dev(Plain)->port(), "admin", pw.constData(), nullptr, "", -1);
        QVERIFY(moved > 0);
        DVK_Loc_Logout(moved);
        QVERIFY(DVK_Loc_Login(kAddress[Plain], dev(Plain)->port(), "admin", pw.constData(), nullptr, "", -1) <= 0);
    }
};

QTEST_MAIN(TestDeviceManageWidget)
#include "tst_device_manage_widget.moc"
