// Adding devices to the client's list: checked search rows against devsim's devices on
// 127.0.0.181 to .189 (logins, clashes, re-addressing, the 512 limit), and the manual add
// and edit dialogs. The main window's own device list handlers take the events.

#include "add_client_dev_dlg.h"
#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "dev_sim.h"
#include "device_manage_widget.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "edit_client_dev_dlg.h"
#include "local_config.h"
#include "local_config_records.h"
#include "login_flags.h"
#include "main_window.h"
#include "stavel.h"
#include "t_dev_group_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"
#include "virtual_device.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItemModel>
#include <QUdpSocket>
#include <QtTest>

#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

// The real window's device list handlers; the rest of the window is not started.
class Window : public MainWindow {
protected:
    void customEvent(QEvent *e) override { MainWindow::customEvent(e); }
};

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return s.localPort();
}

DeviceConfig device(const QString &address, const QByteArray &serial, const QByteArray &password = "790581")
{
    DeviceConfig d;
    d.name = QString::fromLatin1(serial);
    d.address = address;
    d.serial = serial;
    d.password = password;
    d.model = "IPC-S2";
    d.port = 8091;   // the command port the registry gives a LAN camera
    return d;
}

enum { Single, Twin, ClashUpper, ClashLower, WrongPassword, Edited, EditTarget, Kinds };

QStringList s_questions;
bool s_answer = true;
bool answer(const QString &q)
{
    s_questions << q;
    return s_answer;
}

} // namespace

class TestDeviceAdding : public QObject {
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
    int searchRow(const QString &ip, const QString &serial = QString()) const
    {
        for (int r = 0; r < search()->rowCount(); ++r)
            if (search()->item(r, 0)->text() == ip && (serial.isEmpty() || search()->item(r, 3)->text() == serial))
                return r;
        return -1;
    }
    int addedRow(const QString &ip) const
    {
        for (int r = 0; r < added()->rowCount(); ++r)
            if (added()->item(r, 1)->text() == ip)
                return r;
        return -1;
    }
    bool seen(const QList<QPair<QString, QString>> &devices)
    {
        return waitFor([&] {
            for (const auto &d : devices)
                if (searchRow(d.first, d.second) < 0)
                    return false;
            return true;
        }, 8000);
    }
    DKV_DEV_INFO *record(const QString &key) const
    {
        DKV_DEV_INFO *d = nullptr;
        reg()->findDevInfo(key, &d, false);
        return d;
    }
    bool onlineState(const QString &key, uint32_t state)
    {
        return waitFor([&] {
            QCoreApplication::sendPostedEvents(m_window);
            DKV_DEV_INFO *d = record(key);
            return d && d->iOnlineState == state;
        }, 8000);
    }
    QString sql(const QString &query)
    {
        QProcess p;
        p.start("sqlite3", {m_dir.filePath("Vantora.db"), query});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    bool stored(const QString &key)
    {
        return waitFor([&] {
            return sql(QString("SELECT COUNT(*) FROM devices WHERE CAST(dev_key AS TEXT)='%1'").arg(key)) == "1";
        }, 5000);
    }
    void removeAdded(const QString &key)
    {
        const int r = addedRow(key);
        if (r >= 0) {
            for (int i = 0; i < added()->rowCount(); ++i)
                added()->item(i, 0)->setCheckState(i == r ? Qt::Checked : Qt::Unchecked);
            m_page->onDelDevBtnClicked();
        }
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
        sim.devices << device("127.0.0.181", "ADD00001") << device("127.0.0.182", "ADD00002")
                    << device("127.0.0.183", "ADD00003") << device("127.0.0.183", "ADD00004")
                    << device("127.0.0.185", "ADD00005", "other-pw") << device("127.0.0.186", "ADD00006")
                    << device("127.0.0.187", "ADD00007") << device("127.0.0.188", "ADD00008");
        sim.devices[ClashUpper].port = 8092;   // two devices on one address
        QString error;
        QVERIFY2(m_sim.start(sim, &error), qPrintable(error));

        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/port", QByteArray::number(m_sim.searchPort()).constData());
        DVK_SetOption("search/duration_ms", "1200");
        m_window = new Window;
        DeviceManageWidget::setAddQuestionHook(answer);
        reg()->addGroup(TDevGroupInfo::make("Yard"), false);
        m_page = std::make_unique<DeviceManageWidget>();
        m_page->onSearchDevBtnClicked();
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

    // checked rows become logged-in devices with the default login, stored in the database
    void addsCheckedRows()
    {
        QVERIFY(seen({{"127.0.0.181", "ADD00001"}}));
        m_page->addSearchedDevices({searchRow("127.0.0.181")});
        QCOMPARE(m_page->lastHintText(), QString("Add device success"));
        DKV_DEV_INFO *d = record("127.0.0.181");
        QVERIFY(d);
        QCOMPARE(fieldBytes(d->devLoginUser), QByteArray("admin"));
        QCOMPARE(fieldBytes(d->devLoginPassword), QByteArray("790581"));
        QCOMPARE(fieldBytes(d->szGroupName), QByteArray("Yard"));
        QVERIFY(onlineState("127.0.0.181", 1));
        QVERIFY(stored("127.0.0.181"));
        // the password column holds no clear text
        const QString hex = sql("SELECT hex(password) || hex(record) FROM devices WHERE CAST(dev_key AS TEXT)='127.0.0.181'");
        QVERIFY(!hex.isEmpty());
        QVERIFY(!hex.contains(QString(QByteArray("790581").toHex()).toUpper()));
        QVERIFY(addedRow("127.0.0.181") >= 0);
        QCOMPARE(searchRow("127.0.0.181"), -1);

        // once more: the one row is already added
        // (the search no longer lists it: a row of the same device stands in)
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.szModel, "IPC-S2");
        std::strcpy(e.szIp, "127.0.0.181");
        std::strcpy(e.szSerial, "ADD00001");
        m_page->addSearchRow(e, 990);
        m_page->addSearchedDevices({searchRow("127.0.0.181")});
        QCOMPARE(m_page->lastHintText(), QString("The device has been added"));
        QCOMPARE(searchRow("127.0.0.181"), -1);
    }

    // a serial stored under another address replaces its old row and record
    void twinReplaced()
    {
        DKV_DEV_INFO *old = new DKV_DEV_INFO[1];
        reg()->initDevInfo(&old[0]);
        copyText(old[0].szDevKey, QByteArray("127.0.0.99"));
        copyText(old[0].szDevId, QByteArray("ADD00002"));
        copyText(old[0].szDevName, QByteArray("Old gate"));
        copyText(old[0].szGroupName, QByteArray("Yard"));
        QCOMPARE(m_client->saveDevicesAsync(old, 1), 0);
        m_page->addDeviceRow(&old[0], 0);
        m_window->addDevices(old, 1);
        delete[] old;
        QVERIFY(stored("127.0.0.99"));
        QVERIFY(seen({{"127.0.0.182", "ADD00002"}}));
        m_page->addSearchedDevices({searchRow("127.0.0.182")});
        QVERIFY(!record("127.0.0.99"));
        QCOMPARE(addedRow("127.0.0.99"), -1);
        QVERIFY(record("127.0.0.182"));
        QVERIFY(stored("127.0.0.182"));
        QVERIFY(waitFor([&] { return sql("SELECT COUNT(*) FROM devices WHERE CAST(dev_key AS TEXT)='127.0.0.99'") == "0"; }));
    }

    // two devices on one address: No adds only the upper one; Yes moves the clashing one
    void addressClash()
    {
        QVERIFY(seen({{"127.0.0.183", "ADD00003"}, {"127.0.0.183", "ADD00004"}}));
        const int upper = qMin(searchRow("127.0.0.183", "ADD00003"), searchRow("127.0.0.183", "ADD00004"));
        const int lower = qMax(searchRow("127.0.0.183", "ADD00003"), searchRow("127.0.0.183", "ADD00004"));
        const QString lowerSerial = search()->item(lower, 3)->text();
        const QString upperSerial = search()->item(upper, 3)->text();
        s_questions.clear();
        s_answer = false;
        m_page->addSearchedDevices({upper, lower});
        QCOMPARE(s_questions.size(), 1);
        QVERIFY(s_questions[0].contains("127.0.0.183 (" + lowerSerial + ")"));
        QVERIFY(!s_questions[0].contains(upperSerial));
        DKV_DEV_INFO *d = record("127.0.0.183");
        QVERIFY(d);
        QCOMPARE(QString::fromLatin1(fieldBytes(d->szDevId)), upperSerial);
        QCOMPARE(m_sim.device(ClashUpper)->address(), QHostAddress("127.0.0.183"));
        QCOMPARE(m_sim.device(ClashLower)->address(), QHostAddress("127.0.0.183"));

        // ADD00003 (on a port the registry does not use) stays added; ADD00004 clashes with
        // it, and Yes moves it to a free address, where it logs in
        if (upperSerial != "ADD00003") {
            removeAdded("127.0.0.183");
            QVERIFY(!record("127.0.0.183"));
            QVERIFY(seen({{"127.0.0.183", "ADD00003"}}));
            m_page->addSearchedDevices({searchRow("127.0.0.183", "ADD00003")});
        }
        QCOMPARE(QString::fromLatin1(fieldBytes(record("127.0.0.183")->szDevId)), QString("ADD00003"));
        QVERIFY(seen({{"127.0.0.183", "ADD00004"}}));
        emit m_client->signalGetFreeIPListResult({{"127.0.0.184", "255.255.255.0", "127.0.0.1", QString()}});
        s_questions.clear();
        s_answer = true;
        m_page->addSearchedDevices({searchRow("127.0.0.183", "ADD00004")});
        QCOMPARE(s_questions.size(), 1);
        QVERIFY(s_questions[0].contains("127.0.0.183 (ADD00004)"));
        QVERIFY(waitFor([&] { return m_sim.device(ClashLower)->address() == QHostAddress("127.0.0.184"); }));
        QVERIFY(record("127.0.0.184"));
        QCOMPARE(fieldBytes(record("127.0.0.184")->szDevId), QByteArray("ADD00004"));
        QVERIFY(onlineState("127.0.0.184", 1));
        QCOMPARE(fieldBytes(record("127.0.0.183")->szDevId), QByteArray("ADD00003"));
        QVERIFY(stored("127.0.0.184"));
    }

    // without a free address the derived one is the device's own: it is not moved, and not added
    void clashWithoutFreeAddress()
    {
        emit m_client->signalGetFreeIPListResult({});
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.szModel, "IPC-S2");
        std::strcpy(e.szIp, "127.0.0.183");
        std::strcpy(e.szMask, "255.255.255.0");
        std::strcpy(e.szSerial, "ADD00099");
        const int r = m_page->addSearchRow(e, 991);
        s_answer = true;
        m_page->addSearchedDevices({r});
        QVERIFY2(m_page->lastHintText().contains("could not be moved"), qPrintable(m_page->lastHintText()));
        QCOMPARE(fieldBytes(record("127.0.0.183")->szDevId), QByteArray("ADD00003"));
        DKV_DEV_INFO *twin = nullptr;
        QCOMPARE(reg()->getDevInfoByDevId("ADD00099", &twin), -1);
    }

    // another subnet: item 10 at 0 asks ("No" adds it unchanged), 1 moves without asking, 2 never moves
    void otherSubnet_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("asked");
        QTest::newRow("0 asks") << 0 << true;
        QTest::newRow("1 moves without asking") << 1 << false;
        QTest::newRow("2 never") << 2 << false;
    }
    void otherSubnet()
    {
        QFETCH(int, item);
        QFETCH(bool, asked);
        TPlaySettings play;
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        play.networkAdaption = item;
        QCOMPARE(setLocalConfigNoSave(CFG_ITEM_PLAY, &play), 0);
        const QByteArray ip = "10.9.9." + QByteArray::number(10 + item);
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.szModel, "IPC-S2");
        std::strcpy(e.szIp, ip.constData());
        std::strcpy(e.szMask, "255.255.255.0");
        std::strcpy(e.szSerial, ("SUB0000" + QByteArray::number(item)).constData());
        const int r = m_page->addSearchRow(e, 960 + item);
        emit m_client->signalGetFreeIPListResult({});
        s_questions.clear();
        s_answer = false;
        m_page->addSearchedDevices({r});
        QCOMPARE(s_questions.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(s_questions[0], QString("There are different network segment, modify these device's IP?"));
        // the move of 1 finds no free address here: the device keeps its address
        QVERIFY(record(QString::fromLatin1(ip)));
        play.networkAdaption = 0;
        setLocalConfigNoSave(CFG_ITEM_PLAY, &play);
    }

    // two groups: the choice decides the group, and cancelling adds nothing
    void groupChoice()
    {
        reg()->addGroup(TDevGroupInfo::make("Back"), false);
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.szModel, "IPC-S2");
        std::strcpy(e.szIp, "127.0.0.198");
        std::strcpy(e.szMask, "255.255.255.0");
        std::strcpy(e.szSerial, "GRP00001");
        m_page->addSearchRow(e, 970);
        DeviceManageWidget::setGroupChoiceHook([](const QStringList &, QString *) { return false; });
        const QString hintBefore = m_page->lastHintText();
        m_page->addSearchedDevices({searchRow("127.0.0.198")});
        QVERIFY(!record("127.0.0.198"));
        QCOMPARE(m_page->lastHintText(), hintBefore);   // no message either
        QVERIFY(searchRow("127.0.0.198") >= 0);
        // the later tests take the first group
        DeviceManageWidget::setGroupChoiceHook([](const QStringList &groups, QString *chosen) {
            *chosen = groups.last();
            return true;
        });
        m_page->addSearchedDevices({searchRow("127.0.0.198")});
        QVERIFY(record("127.0.0.198"));
        QCOMPARE(fieldBytes(record("127.0.0.198")->szGroupName), QByteArray("Back"));
        DeviceManageWidget::setGroupChoiceHook([](const QStringList &groups, QString *chosen) {
            *chosen = groups.first();
            return true;
        });
    }

    // 510 rows and 5 checked: the hint names 2 and 512 and two devices come from the lowest rows
    void limitAndMissingQueue()
    {
        DeviceManageWidget page;
        const int existing = page.addedModel()->rowCount();   // the registry's devices
        std::vector<DKV_DEV_INFO> fill(size_t(510 - existing));
        for (int i = 0; i < 510 - existing; ++i) {
            resetDevInfo(&fill[size_t(i)]);
            copyText(fill[size_t(i)].szDevKey, QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1).toLatin1());
            page.addDeviceRow(&fill[size_t(i)], 0);
        }
        QList<int> rows;
        for (int i = 0; i < 5; ++i) {
            __NetSDK_IPC_ENTRYV2 e;
            std::memset(&e, 0, sizeof e);
            std::strcpy(e.szModel, "IPC-S2");
            std::snprintf(e.szIp, sizeof e.szIp, "127.0.0.%d", 201 + i);
            std::strcpy(e.szMask, "255.255.255.0");
            std::snprintf(e.szSerial, sizeof e.szSerial, "LIM0000%d", i);
            e.iCmdPort = 1;   // nothing listens there
            rows << page.addSearchRow(e, 700 + i);
        }
        page.addSearchedDevices(rows);
        QVERIFY2(page.lastHintText().contains("Only 2 devices can be added, the maximum device allows 512 devices"), qPrintable(page.lastHintText()));
        QCOMPARE(page.addedModel()->rowCount(), 512);
        QVERIFY(record("127.0.0.205"));
        QVERIFY(record("127.0.0.204"));
        QVERIFY(!record("127.0.0.203"));

        // without the client nothing is deleted, moved or stored
        DeviceManageWidget other;
        __NetSDK_IPC_ENTRYV2 e;
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.szModel, "IPC-S2");
        std::strcpy(e.szIp, "127.0.0.210");
        std::strcpy(e.szSerial, "LIM00010");
        const int r = other.addSearchRow(e, 800);
        const int before = other.addedModel()->rowCount();
        VantoraClientFunction *client = g_clientFunction;
        g_clientFunction = nullptr;
        other.addSearchedDevices({r});
        g_clientFunction = client;
        QCOMPARE(other.lastHintText(), QString("Add device failure"));
        QCOMPARE(other.addedModel()->rowCount(), before);
        QCOMPARE(other.searchModel()->rowCount(), 1);
        QVERIFY(!record("127.0.0.210"));
    }

    void manualAdd_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("cmdPort");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("channelCount");
        QTest::newRow("NVR, ONVIF chosen before") << "127.0.0.191" << "Rec" << 1 << 1 << 0 << "" << 1 << 555 << 80 << 0;
        QTest::newRow("ONVIF camera") << "127.0.0.192" << "Onvif" << 0 << 1 << 0 << "" << 8 << 80 << 80 << 0;
        QTest::newRow("dual channel over ZEL") << "127.0.0.193" << "Dual" << 0 << 0 << 1 << "" << 0 << 8091 << 554 << 2;
        QTest::newRow("incomplete") << "" << "X" << 0 << 0 << 0 << "The Device information is incomplete, please confirm" << -1 << 0 << 0 << 0;
        QTest::newRow("three octets") << "127.0.0" << "X" << 0 << 0 << 0 << "Input is not legal" << -1 << 0 << 0 << 0;
        QTest::newRow("name over 63 bytes") << "127.0.0.194" << QString(32, QChar(0x00e9)) << 0 << 0 << 0 << "Input is not legal" << -1 << 0 << 0 << 0;
        QTest::newRow("registered address") << "127.0.0.181" << "X" << 0 << 0 << 0 << "The device has been added!" << -1 << 0 << 0 << 0;
    }
    void manualAdd()
    {
        QFETCH(QString, ip);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(int, protocol);
        QFETCH(int, channels);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(int, cmdPort);
        QFETCH(int, port);
        QFETCH(int, channelCount);
        AddClientDevDlg dlg(m_page.get());
        QCOMPARE(dlg.userEdit()->text(), QString("admin"));
        QCOMPARE(dlg.portEdit()->text(), QString("554"));
        dlg.protocolCombo()->setCurrentIndex(protocol);
        dlg.channelTypeCombo()->setCurrentIndex(channels);
        dlg.devTypeCombo()->setCurrentIndex(type);
        dlg.nameEdit()->setText(name);
        dlg.ipEdit()->setText(ip);
        dlg.passwordEdit()->setText("790581");
        const int rc = dlg.addDevice();
        if (kind < 0) {
            QCOMPARE(rc, -1);
            QCOMPARE(dlg.textInfo()->text(), message);
            if (ip != "127.0.0.181")
                QVERIFY(!record(ip));
            return;
        }
        QCOMPARE(rc, 0);
        DKV_DEV_INFO *d = record(ip);
        QVERIFY(d);
        QCOMPARE(int(d->eDevKind), kind);
        QCOMPARE(d->iCmdPort, cmdPort);
        QCOMPARE(d->iPort, port);
        QCOMPARE(d->iChannelCount, channelCount);
        QVERIFY(QString::fromLatin1(fieldBytes(d->szDevId)).startsWith("DV_"));
        QVERIFY(stored(ip));
        QVERIFY(addedRow(ip) >= 0);
        // the next start reads the row with the same login port
        DevInfoManager reloaded;
        reloaded.loadFromDb(false);
        DKV_DEV_INFO *back = nullptr;
        QCOMPARE(reloaded.getDevInfo(ip, &back), 0);
        QCOMPARE(back->iCmdPort, cmdPort);
        QMap<QString, DKV_DEV_INFO *> all;
        reloaded.getDevInfoMap(all, false);
        qDeleteAll(all);
    }

    // a wrong password and an address where nothing listens, each stored whole
    void manualAddLoginOutcome()
    {
        for (const auto &c : QList<QPair<QString, int>>{{"127.0.0.185", 2}, {"127.0.0.189", 0}}) {
            AddClientDevDlg dlg(m_page.get());
            dlg.nameEdit()->setText("Cam");
            dlg.ipEdit()->setText(c.first);
            dlg.portEdit()->setText("554");
            dlg.passwordEdit()->setText("790581");
            QCOMPARE(dlg.addDevice(), 0);
            DKV_DEV_INFO *d = record(c.first);
            QVERIFY(d);
            // devsim's cameras take logins on the port they report; point the record there
            if (c.second == 2)
                d->iCmdPort = int(m_sim.device(WrongPassword)->port());
            DVK_Loc_Logout(d->lLoginHandle);
            m_client->getVideoManagement()->loginDevice(d);
            QVERIFY2(onlineState(c.first, uint32_t(c.second)), qPrintable(c.first));
            QVERIFY(stored(c.first));
        }
    }

    void editDialog()
    {
        QVERIFY(seen({{"127.0.0.186", "ADD00006"}, {"127.0.0.187", "ADD00007"}}));
        m_page->addSearchedDevices({searchRow("127.0.0.186")});
        m_page->addSearchedDevices({searchRow("127.0.0.187")});
        reg()->addGroup(TDevGroupInfo::make("Gate"), false);
        QVERIFY(onlineState("127.0.0.186", 1));
        QVERIFY(stored("127.0.0.186"));
        DKV_DEV_INFO copy;
        DKV_DEV_INFO *live = record("127.0.0.186");
        std::memcpy(copy.szDevKey, live->szDevKey, sizeof copy.szDevKey);
        std::memcpy(copy.szDevId, live->szDevId, sizeof copy.szDevId);
        copyText(copy.szDevName, fieldBytes(live->szDevName));
        copyText(copy.szGroupName, fieldBytes(live->szGroupName));
        copyText(copy.devLoginUser, fieldBytes(live->devLoginUser));
        copyText(copy.devLoginPassword, fieldBytes(live->devLoginPassword));
        copy.iCmdPort = live->iCmdPort;
        copy.iPort = live->iPort;

        {
            EditClientDevDlg dlg(m_page.get());
            dlg.setDevice(&copy);
            QVERIFY(!dlg.protocolCombo()->isHidden());
            dlg.protocolCombo()->setCurrentIndex(1);
            QCOMPARE(dlg.portEdit()->text(), QString("80"));
            QCOMPARE(dlg.portLabel()->text(), QString("Port"));
            dlg.protocolCombo()->setCurrentIndex(0);
            QCOMPARE(dlg.portEdit()->text(), QString("554"));
            // refusals keep it open
            dlg.ipEdit()->setText("127.0.0.187");
            dlg.onbtnOkClicked();
            QCOMPARE(dlg.textInfo()->text(), QString("The device has exist, please comfirm!"));
            dlg.ipEdit()->setText("127.0.0");
            dlg.onbtnOkClicked();
            QCOMPARE(dlg.textInfo()->text(), QString("Input is not legal"));
            dlg.ipEdit()->setText("127.0.0.186");
            dlg.portEdit()->setText("99999");
            dlg.onbtnOkClicked();
            QCOMPARE(dlg.textInfo()->text(), QString("Input is not legal"));
            QCOMPARE(dlg.result(), 0);
            // name, group and port
            dlg.portEdit()->setText("555");
            dlg.nameEdit()->setText("Front door");
            dlg.groupCombo()->setCurrentText("Gate");
            dlg.onbtnOkClicked();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(copy.bAddressEdited, uint8_t(0));
            QCOMPARE(copy.iPort, 555);
        }
        VantoraEvent ev(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(&copy), 1);
        QCoreApplication::sendEvent(m_window, &ev);
        QCOMPARE(fieldBytes(record("127.0.0.186")->szDevName), QByteArray("Front door"));
        QCOMPARE(fieldBytes(record("127.0.0.186")->szGroupName), QByteArray("Gate"));
        QCOMPARE(record("127.0.0.186")->iPort, 555);
        QVERIFY(waitFor([&] {
            return sql("SELECT COUNT(*) FROM devices WHERE CAST(dev_key AS TEXT)='127.0.0.186'") == "1";
        }));

        // a new address: flag set, the window rebuilds the device, which logs in there
        devkora::link::LinkNetParam net;
        net.ip = "127.0.0.196";
        net.mask = "255.255.255.0";
        QCOMPARE(m_sim.device(Edited)->applyNetParam(net), 0);
        EditClientDevDlg dlg(m_page.get());
        dlg.setDevice(&copy);
        dlg.ipEdit()->setText("127.0.0.196");
        dlg.onbtnOkClicked();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(copy.bAddressEdited, uint8_t(1));
        QCOMPARE(fieldBytes(copy.szEditedAddress), QByteArray("127.0.0.196"));
        VantoraEvent moved(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(&copy), 1);
        QCoreApplication::sendEvent(m_window, &moved);
        QVERIFY(!record("127.0.0.186"));
        QVERIFY(onlineState("127.0.0.196", 1));
    }

    // a change the database refuses (no stored row) keeps the dialog open and the copy as it was
    void editRefusedByDatabase()
    {
        DKV_DEV_INFO d;
        copyText(d.szDevKey, QByteArray("127.0.0.151"));
        copyText(d.szDevId, QByteArray("NOTSTORED"));
        copyText(d.szDevName, QByteArray("Old"));
        copyText(d.szGroupName, QByteArray("Yard"));
        copyText(d.devLoginUser, QByteArray("admin"));
        copyText(d.devLoginPassword, QByteArray("790581"));
        EditClientDevDlg dlg(m_page.get());
        dlg.setDevice(&d);
        dlg.nameEdit()->setText("New");
        dlg.onbtnOkClicked();
        QCOMPARE(dlg.result(), 0);
        QVERIFY(!dlg.textInfo()->text().isEmpty());
        QCOMPARE(fieldBytes(d.szDevName), QByteArray("Old"));
    }

    // the protocol row is hidden, with its note, for a recorder, a searched ONVIF camera and a two-lens camera
    void editHiddenProtocol_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint64>("feature");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("portLabel");
        QTest::newRow("recorder") << 1 << quint64(0) << "switching access protocols is not supported" << "Video Port";
        QTest::newRow("searched ONVIF") << 4 << quint64(0) << "switching access protocols is not supported" << "Port";
        QTest::newRow("two lenses") << 0 << quint64(1) << "The ZEL gun ball equipment is not allowed to switch access protocols" << "Video Port";
        QTest::newRow("hand-added ONVIF") << 8 << quint64(0) << "" << "Port";
    }
    void editHiddenProtocol()
    {
        QFETCH(int, kind);
        QFETCH(quint64, feature);
        QFETCH(QString, note);
        QFETCH(QString, portLabel);
        DKV_DEV_INFO d;
        copyText(d.szDevKey, QByteArray("127.0.0.150"));
        d.eDevKind = uint32_t(kind);
        d.feature = feature;
        d.iChannelCount = feature ? 2 : 0;
        d.iPort = 8899;
        EditClientDevDlg dlg(m_page.get());
        dlg.setDevice(&d);
        QCOMPARE(dlg.protocolCombo()->isHidden(), !note.isEmpty());
        QCOMPARE(dlg.textInfo()->text(), note);
        QCOMPARE(dlg.portLabel()->text(), portLabel);
        QCOMPARE(dlg.portEdit()->text(), QString("8899"));
        QCOMPARE(dlg.textInfo()->palette().color(QPalette::WindowText), QColor(Qt::red));
        if (kind == 8) {
            dlg.protocolCombo()->setCurrentIndex(0);
            QCOMPARE(dlg.portEdit()->text(), QString("554"));
        }
    }
};

QTEST_MAIN(TestDeviceAdding)
#include "tst_device_adding.moc"
