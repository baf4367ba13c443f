// The cloud host and network status pages from the dialog against devsim: the status values
// and their display rules, the phone-app QR code read back with zbarimg and its link code
// turned back into the credentials, the copy and open-cloud actions, the cloud password
// checks, the 335 bodies byte for byte, the write's failures (the store keeps Enable and
// password), unreadable answers, and no password or link code in the log.

#include "remotecfg_dialog_fixture.h"

#include "app_link_code.h"
#include "app_link_decode.h"
#include "dev_capability_manager.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "network/nw_network_status_widget.h"
#include "network/nw_ptz_widget.h"
#include "push_button.h"
#include "qr_reader.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_store.h"
#include "test_support.h"
#include "zel_wait_widge.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDomDocument>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTreeView>
#include <QtTest>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::decodeLinkCode;
using vantora::test::waitFor;

namespace {

const QString kHost = "app.vantora.test";
const QString kPackage = "com.vantora.test";
const QString kSuffix = ".p2p.vantora.test";
const QByteArray kCloudId = "CAMA0001.p2p.vantora.test";
const QByteArray kCloudPassword = "Cloud2026pw";
const QByteArray kPlainId = "PLAIN0001.p2p.vantora.test";
const QByteArray kLinkHead = "https://app.vantora.test/client/goappurl.php?pkgname=com.vantora.test&g_f=991653&q.php?s=";

enum { Cloud, Plain, NoPlatform, NoCloudPage, PushModel, kDevices };

QStringList g_log;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

// the credentials a drawn code carries: zbarimg's reading of the label, margin added
QByteArray credentialsOf(const NW_NetWorkStatus_Widget *page, QByteArray *link = nullptr)
{
    const QPixmap *pixmap = page->qrLabel()->pixmap();
    if (!pixmap || pixmap->isNull())
        return {};
    const QByteArray read = vantora::test::readQrCode(vantora::test::framedCode(pixmap->toImage(), 16, false));
    if (link)
        *link = read;
    if (!read.startsWith(kLinkHead))
        return {};
    return decodeLinkCode(read.mid(kLinkHead.size()));
}

QByteArray statusBody(const QByteArray &cloud, const QByteArray &extra = QByteArray())
{
    return "<RESPONSE_PARAM><WIRE_NETWORK MacAddress=\"02:00:00:00:0c:01\" IPType=\"0\" IPAddress=\"127.0.0.1\" "
           "Gateway=\"127.0.0.1\" Netmask=\"255.0.0.0\" Dns1=\"127.0.0.1\" Dns2=\"\" MTU=\"1500\" />"
           + extra + cloud + "</RESPONSE_PARAM>";
}

} // namespace

class TestRemoteCfgCloud : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_dev[kDevices] = {};

    NW_NetWorkStatus_Widget *openStatus(int device)
    {
        f.openDialog(m_dev[device]);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        auto *page = qobject_cast<NW_NetWorkStatus_Widget *>(f.dialog()->registeredPage(PAGE_NETWORK_STATUS));
        f.presenter().boxes.clear();
        return page;
    }

    NW_Ptz_Widget *openHost(int device)
    {
        if (!openStatus(device) || !f.pickPage("Cloudhost Config"))
            return nullptr;
        auto *page = qobject_cast<NW_Ptz_Widget *>(f.dialog()->currentPage());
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

    // the status page's refresh with this answer, as the router gives it
    void deliverStatus(int device, const QByteArray &body)
    {
        f.deliver(m_dev[device], CMD_GET_NETWORK_STATUS, 0, body);
    }

private slots:
    void initTestCase()
    {
        DeviceConfig cloud = remotecfg_test::camera("Cloud camera", "p2p_function_config,CLOUD_PASSWORD");
        cloud.cloudHostId = kCloudId;
        cloud.cloudHostPassword = kCloudPassword;
        cloud.cloudLoginStatus = "1";
        DeviceConfig plain = remotecfg_test::camera("Plain camera", "p2p_function_config");
        plain.cloudHostId = kPlainId;
        plain.cloudLoginStatus = "1";
        DeviceConfig noPlatform = remotecfg_test::camera("No platform", "p2p_function_config,NoCloudPlat");
        DeviceConfig noPage = remotecfg_test::camera("No cloud page", "");
        noPage.cloudHostId = "NOPAGE01";
        noPage.cloudLoginStatus = "1";
        // a model type that wants no phone-app code (1030's DevMType)
        DeviceConfig push = remotecfg_test::camera("Push model", "p2p_function_config,CLOUD_PASSWORD", 101, 101);
        push.cloudHostId = kCloudId;
        push.cloudHostPassword = kCloudPassword;
        push.cloudLoginStatus = "1";
        QString error;
        QVERIFY2(f.start({cloud, plain, noPlatform, noPage, push}, &error), qPrintable(error));
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/AppLinkHost", kHost);
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/AppPackageId", kPackage);
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/CloudHostSuffix", kSuffix);
        for (int i = 0; i < kDevices; ++i) {
            m_dev[i] = f.loginDevice(i);
            QVERIFY(m_dev[i]);
        }
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        for (int i = 0; i < kDevices; ++i) {
            f.simStore(i).restore();
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }

    // ---- the link code

    void linkCodeTurnsBackIntoTheCredentials_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("plainBytes");
        QTest::newRow("id and password") << kCloudId << kCloudPassword << 6 + 11 + 1 + 25;
        QTest::newRow("no password") << kPlainId << QByteArray() << 6 + 1 + 26;
        QTest::newRow("high bytes") << QByteArray("\xff\xfe\x80id") << QByteArray("\x01pw") << 6 + 3 + 1 + 5;
        QTest::newRow("cut to 511") << QByteArray(600, 'Z') << QByteArray("pw") << 511;
    }
    void linkCodeTurnsBackIntoTheCredentials()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, password);
        QFETCH(int, plainBytes);
        char out[AppLinkCode::kMaxCodeChars];
        const int n = makeAppLinkCode(id.constData(), "admin", password.constData(), out);
        QCOMPARE(n, 6 + 2 * plainBytes);
        QCOMPARE(int(strlen(out)), n);
        const QByteArray plain = "admin:" + password + "@" + id;
        QCOMPARE(decodeLinkCode(QByteArray(out, n)), plain.left(511));
        for (int i = 0; i < n; ++i)
            QVERIFY2(memchr(AppLinkCode::kAlphabet, out[i], 64), "a symbol outside the alphabet");
        // the page's call is the same routine
        char page[AppLinkCode::kMaxCodeChars];
        QCOMPARE(NW_NetWorkStatus_Widget::encodeAppLinkParam(id.constData(), "admin", password.constData(), page), n);
        QCOMPARE(QByteArray(page, n), QByteArray(out, n));
    }

    void linkCodeIsStable()
    {
        // codes already shown must keep decoding on the phone: the constants may not drift
        char out[AppLinkCode::kMaxCodeChars];
        QCOMPARE(makeAppLinkCode("ID1", "admin", "pw", out), 30);
        QCOMPARE(QByteArray(out), QByteArray("nYKKKKhi_MV-RlL3osEEBZ6SJsrhFw"));
    }

    // ---- the status page

    void statusPageShowsDevsimValuesAndARealCode()
    {
        NW_NetWorkStatus_Widget *page = openStatus(Cloud);
        QVERIFY(page);
        QCOMPARE(page->wiredValue(2)->text(), QString("127.0.0.1"));
        QCOMPARE(page->wiredValue(4)->text(), QString("255.0.0.0"));
        QCOMPARE(page->wiredValue(7)->text(), QString("1500"));
        QCOMPARE(page->loginStatusLabel()->text(), QString("Online"));
        QCOMPARE(page->cloudIdLabel()->text(), QString("CAMA0001"));
        QVERIFY(page->copyButton()->isVisible());
        QVERIFY(!page->openCloudButton()->isVisible());   // the device's cloud access is on
        QVERIFY(page->wirelessGroup()->isVisible());      // devsim's seed always has a wireless element
        QCOMPARE(page->wirelessValue(11)->text(), QString("0 dB"));
        QVERIFY(page->qrLabel()->isVisible());
        QCOMPARE(page->qrLabel()->size(), QSize(150, 150));
        QByteArray link;
        QCOMPARE(credentialsOf(page, &link), "admin:" + kCloudPassword + "@" + kCloudId);
        QCOMPARE(link, page->qrText());

        page->copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), QString("CAMA0001"));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString());
        QCOMPARE(f.presenter().boxes[0].text, QString("Cloud ID has been copied to clipboard."));
        if (DialogFixture::onRealDisplay())
            f.grab("network_status.png");
    }

    void statusValues_data()
    {
        QTest::addColumn<QByteArray>("ipType");
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("ipTypeShown");
        QTest::addColumn<QString>("loginShown");
        QTest::addColumn<QString>("idShown");
        QTest::newRow("STATIC, online") << QByteArray("STATIC") << QByteArray("1") << kPlainId << "Static IP"
                                        << "Online" << "PLAIN0001";
        QTest::newRow("static as received") << QByteArray("static") << QByteArray("0") << kPlainId << "static"
                                            << "Offline" << "PLAIN0001";
        QTest::newRow("DHCP as received, status 2") << QByteArray("DHCP") << QByteArray("2") << kPlainId << "DHCP"
                                                    << "Offline" << "PLAIN0001";
        QTest::newRow("empty status") << QByteArray("0") << QByteArray("") << kPlainId << "0" << "Offline"
                                      << "PLAIN0001";
        QTest::newRow("status yes") << QByteArray("0") << QByteArray("yes") << kPlainId << "0" << "Offline"
                                    << "PLAIN0001";
        QTest::newRow("id starting with the suffix") << QByteArray("0") << QByteArray("1")
                                                     << QByteArray(".p2p.vantora.testX9") << "0" << "Online"
                                                     << ".p2p.vantora.testX9";
        QTest::newRow("id without suffix") << QByteArray("0") << QByteArray("1") << QByteArray("BARE01") << "0"
                                           << "Online" << "BARE01";
    }
    void statusValues()
    {
        QFETCH(QByteArray, ipType);
        QFETCH(QByteArray, login);
        QFETCH(QByteArray, id);
        QFETCH(QString, idShown);
        auto *page = f.dialog() && f.dialog()->device() == m_dev[Plain]
                         ? qobject_cast<NW_NetWorkStatus_Widget *>(f.dialog()->currentPage())
                         : openStatus(Plain);
        QVERIFY(page);
        QByteArray body = statusBody("<CLOUD LoginStatus=\"" + login + "\" ID=\"" + id + "\" />");
        body.replace("IPType=\"0\"", "IPType=\"" + ipType + "\"");
        deliverStatus(Plain, body);
        QTEST(page->wiredValue(1)->text(), "ipTypeShown");
        QTEST(page->loginStatusLabel()->text(), "loginShown");
        QCOMPARE(page->cloudIdLabel()->text(), idShown);
        page->copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), idShown);
        // without CLOUD_PASSWORD the code carries the empty password and the ID as stored
        QCOMPARE(credentialsOf(page), "admin:@" + id);
    }

    void wirelessGroupAndWhatStaysWithoutIt()
    {
        NW_NetWorkStatus_Widget *page = openStatus(Plain);
        QVERIFY(page);
        deliverStatus(Plain, statusBody("<CLOUD LoginStatus=\"1\" ID=\"" + kPlainId + "\" />",
                                        "<WIRELESS_NETWORK MacAddress=\"02:00:00:00:0c:09\" IPAddress=\"10.1.1.9\" "
                                        "Gateway=\"10.1.1.1\" Netmask=\"255.255.255.0\" ESSID=\"lab\" "
                                        "OperationMode=\"managed\" Bitrate=\"54\" Frequency=\"2.437\" "
                                        "AccessPoint=\"aa:bb\" EncrptType=\"WPA2\" LinkQuality=\"70\" "
                                        "SignalLevel=\"-48\" Noise=\"-90\" />"));
        QVERIFY(page->wirelessGroup()->isVisible());
        QCOMPARE(page->wirelessValue(2)->text(), QString("10.1.1.1"));         // Gateway
        QCOMPARE(page->wirelessValue(3)->text(), QString("255.255.255.0"));    // Net Mask
        QCOMPARE(page->wirelessValue(11)->text(), QString("-48 dB"));
        QCOMPARE(page->wirelessValue(12)->text(), QString("-90 dB"));

        // another root: the store drops the wireless values and keeps the wired and cloud
        // ones; the page shows them and leaves the wireless group as it was
        deliverStatus(Plain, "<OTHER_ROOT><WIRE_NETWORK IPAddress=\"10.9.9.9\" /></OTHER_ROOT>");
        const RemoteCfgStore *store = RemoteCfgStore::instance();
        QVERIFY(!store->WIRELESS_NETWORK.present);
        QVERIFY(store->WIRELESS_NETWORK.IPAddress.empty());
        QCOMPARE(page->wiredValue(2)->text(), QString("127.0.0.1"));
        QCOMPARE(page->cloudIdLabel()->text(), QString("PLAIN0001"));
        QVERIFY(page->wirelessGroup()->isVisible());
        QCOMPARE(page->wirelessValue(2)->text(), QString("10.1.1.1"));
    }

    void qrRules_data()
    {
        QTest::addColumn<int>("devMType");
        QTest::addColumn<bool>("noQrCode");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("shown");   // 1 shown, 0 hidden, -1 as it was
        QTest::newRow("model type 101 hides") << 101 << false << kCloudId << kCloudPassword << 0;
        QTest::newRow("model type 100 allows") << 100 << false << kCloudId << kCloudPassword << 1;
        QTest::newRow("model type 0 allows") << 0 << false << kCloudId << kCloudPassword << 1;
        QTest::newRow("no_qr_code leaves it") << 100 << true << kCloudId << kCloudPassword << -1;
        QTest::newRow("no ID hides") << 100 << false << QByteArray() << kCloudPassword << 0;
        QTest::newRow("CLOUD_PASSWORD without a password hides") << 100 << false << kCloudId << QByteArray() << 0;
    }
    void qrRules()
    {
        QFETCH(int, devMType);
        QFETCH(bool, noQrCode);
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, password);
        QFETCH(int, shown);
        NW_NetWorkStatus_Widget *page = openStatus(Cloud);
        QVERIFY(page);
        TDevCapabilityInfo *record = DevCapabilityManager::instance()->storedCapability(m_dev[Cloud]);
        QVERIFY(record);
        record->no_qr_code = noQrCode;
        RemoteCfgStore::instance()->P2PConfig.Passwd = password.toStdString();
        page->onShowUI(devMType);
        for (bool before : {true, false}) {
            page->qrLabel()->setVisible(before);
            deliverStatus(Cloud, statusBody("<CLOUD LoginStatus=\"1\" ID=\"" + id + "\" />"));
            QCOMPARE(page->qrLabel()->isVisible(), shown < 0 ? before : shown == 1);
        }
        record->no_qr_code = 0;
        if (shown == 1)
            QCOMPARE(credentialsOf(page), "admin:" + password + "@" + id);
        QCOMPARE(page->copyButton()->isVisible(), !id.isEmpty());
    }

    void deviceModelTypeFromTheDeviceHidesTheCode()
    {
        NW_NetWorkStatus_Widget *page = openStatus(PushModel);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return page->devMType() == 101; }));
        deliverStatus(PushModel, statusBody("<CLOUD LoginStatus=\"1\" ID=\"" + kCloudId + "\" />"));
        QVERIFY(!page->qrLabel()->isVisible());
        QCOMPARE(page->cloudIdLabel()->text(), QString("CAMA0001"));
    }

    void openCloudButton_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QByteArray>("enable");
        QTest::addColumn<int>("shown");   // -1: as it was
        QTest::newRow("Enable 0 shows") << int(Cloud) << QByteArray("0") << 1;
        QTest::newRow("Enable empty shows") << int(Cloud) << QByteArray("") << 1;
        QTest::newRow("Enable 1 hides") << int(Cloud) << QByteArray("1") << 0;
        QTest::newRow("no cloud host page: untouched") << int(NoCloudPage) << QByteArray("0") << -1;
    }
    void openCloudButton()
    {
        QFETCH(int, device);
        QFETCH(QByteArray, enable);
        QFETCH(int, shown);
        NW_NetWorkStatus_Widget *page = openStatus(device);
        QVERIFY(page);
        RemoteCfgStore::instance()->P2PConfig.Enable = enable.toStdString();
        for (bool before : {true, false}) {
            page->openCloudButton()->setVisible(before);
            deliverStatus(device, statusBody("<CLOUD LoginStatus=\"0\" ID=\"X1\" />"));
            QCOMPARE(page->openCloudButton()->isVisible(), shown < 0 ? before : shown == 1);
        }
    }

    void openCloudLeadsToTheCloudHostPageAndTheNewPasswordReachesTheCode()
    {
        // the device's cloud access is off
        f.simStore(Cloud).setAnswerFault(CMD_GET_P2P_CONFIG, Fault::Body, true, 0,
                                         "<P2PConfig Enable=\"0\" SyncTime=\"1\" Passwd=\"\" />");
        NW_NetWorkStatus_Widget *status = openStatus(Cloud);
        QVERIFY(status);
        QVERIFY(status->openCloudButton()->isVisible());
        f.simStore(Cloud).clearAnswerFaults();

        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        status->openCloudButton()->click();
        RemoteConfigSetting *d = f.dialog();
        auto *host = qobject_cast<NW_Ptz_Widget *>(d->registeredPage(PAGE_CLOUD_HOST));
        QVERIFY(host);
        QCOMPARE(d->currentPage(), host);
        QCOMPARE(d->treeView()->currentIndex(), d->treeItem("Network Setup", "Cloudhost Config")->index());
        QVERIFY(f.waitForPage(host));
        QVERIFY(!d->isOpenCloud());
        QCOMPARE(host->loginBox()->currentIndex(), 1);   // preselected: the operator only saves
        QVERIFY(host->passwordGroup()->isEnabled());

        const QByteArray fresh = "Fresh2026ab";
        host->passwordEdit()->setText(fresh);
        host->confirmEdit()->setText(fresh);
        const int answered = f.answers().size();
        host->saveButton()->click();
        QVERIFY(f.waitForCommand(Cloud, CMD_SET_P2P_CONFIG));
        QVERIFY(f.waitForCommand(Cloud, CMD_RESTART_NETWORK));
        QVERIFY(f.waitForAnswer(CMD_RESTART_NETWORK, 15000, answered));
        QVERIFY(waitFor([&] { return d->pageStack()->currentWidget() == host; }));
        QDomDocument doc;
        doc.setContent(f.simStore(Cloud).document(CMD_GET_P2P_CONFIG));
        QCOMPARE(doc.documentElement().attribute("Passwd"), QString(fresh));
        QCOMPARE(doc.documentElement().attribute("Enable"), QString("1"));
        QCOMPARE(RemoteCfgStore::instance()->P2PConfig.Passwd, fresh.toStdString());
        QCOMPARE(RemoteCfgStore::instance()->P2PConfig.Enable, std::string("1"));
        if (DialogFixture::onRealDisplay())
            f.grab("cloudhost_config.png");

        QVERIFY(f.pickPage("Network Status"));
        QVERIFY(f.waitForPage(status));
        QCOMPARE(credentialsOf(status), "admin:" + fresh + "@" + kCloudId);
        QVERIFY(!status->openCloudButton()->isVisible());
        qInstallMessageHandler(previous);
        const QByteArray code = status->qrText().mid(kLinkHead.size());
        QVERIFY(!code.isEmpty());
        for (const QString &line : g_log) {
            QVERIFY2(!line.contains(QString(fresh)), qPrintable(line));
            QVERIFY2(!line.contains(QString(code)), qPrintable(line));
        }
    }

    // ---- the cloud host page

    void passwordChecks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("hint");   // empty: accepted
        const QString chars = "Must contain numbers, letters \n(can not use special symbols)";
        const QString length = "The length is 8-16 characters";
        QTest::newRow("eight mixed, twice") << "abc12345" << "abc12345" << "";
        QTest::newRow("sixteen mixed") << "ABCdef1234567890" << "ABCdef1234567890" << "";
        QTest::newRow("eight letters") << "abcdefgh" << "abcdefgh" << chars;
        QTest::newRow("eight digits") << "12345678" << "12345678" << chars;
        QTest::newRow("seven characters") << "abc1234" << "abc1234" << length;
        QTest::newRow("seventeen characters") << "abcdefgh123456789" << "abcdefgh123456789" << length;
        QTest::newRow("underscore") << "abc_1234" << "abc_1234" << chars;
        QTest::newRow("two different") << "abc12345" << "abc12346" << "The secret of the \ntwo inputs is inconsistent";
        QTest::newRow("empty confirmation") << "abc12345" << "" << "Please enter your password";
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("abc1234\xc3\xa9") << QString::fromUtf8("abc1234\xc3\xa9")
                                          << chars;
    }
    void passwordChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, hint);
        auto *page = f.dialog() && f.dialog()->device() == m_dev[Cloud]
                         ? qobject_cast<NW_Ptz_Widget *>(f.dialog()->currentPage())
                         : nullptr;
        if (!page)
            page = openHost(Cloud);
        QVERIFY(page);
        QCOMPARE(page->checkPassword(password, confirmation), hint.isEmpty() ? 0 : -1);
        if (!hint.isEmpty())
            QCOMPARE(page->hintLabel()->text(), hint);
        if (password.size() > 16)
            return;   // the edits take 16 characters at most
        page->loginBox()->setCurrentIndex(1);
        page->passwordEdit()->setText(password);
        page->confirmEdit()->setText(confirmation);
        page->hintLabel()->clear();
        const int sent = f.commandCount(Cloud, CMD_SET_P2P_CONFIG);
        page->onSaveBtnClicked();
        if (hint.isEmpty()) {
            QVERIFY(f.waitForCommand(Cloud, CMD_SET_P2P_CONFIG, sent));
            QVERIFY(page->hintLabel()->text().isEmpty());
            QVERIFY(lastBody(Cloud, CMD_SET_P2P_CONFIG).contains("Passwd=\"" + password.toUtf8() + "\""));
            QVERIFY(f.waitForCommand(Cloud, CMD_RESTART_NETWORK));
            QVERIFY(waitFor([&] { return f.dialog()->pageStack()->currentWidget() == page; }, 15000));
        } else {
            QCOMPARE(page->hintLabel()->text(), hint);
            QTest::qWait(100);
            QCOMPARE(f.commandCount(Cloud, CMD_SET_P2P_CONFIG), sent);
        }
        QVERIFY(f.presenter().boxes.isEmpty());   // the hint, never a box
    }

    void bodies_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("login");
        QTest::addColumn<int>("sync");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("storedEnable");   // after the device took it
        QTest::newRow("long, enabled")
            << int(Cloud) << 1 << 1
            << QByteArray("<P2PConfig\nEnable=\"1\"\nSyncTime=\"1\"\nUser=\"admin\"\nPasswd=\"Abc12345\"\n/>")
            << QByteArray("1");
        // "Disable" checks nothing and sends the cleared password
        QTest::newRow("long, disabled")
            << int(Cloud) << 0 << 0
            << QByteArray("<P2PConfig\nEnable=\"0\"\nSyncTime=\"0\"\nUser=\"admin\"\nPasswd=\"\"\n/>") << QByteArray("0");
        // without CLOUD_PASSWORD the store's Enable is not touched
        QTest::newRow("short") << int(Plain) << 0 << 0 << QByteArray("<P2PConfig\nEnable=\"0\"\nSyncTime=\"0\"\n/>")
                               << QByteArray("1");
    }
    void bodies()
    {
        QFETCH(int, device);
        QFETCH(int, login);
        QFETCH(int, sync);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, storedEnable);
        NW_Ptz_Widget *page = openHost(device);
        QVERIFY(page);
        QCOMPARE(page->showsPasswordRows(), device == Cloud);
        QCOMPARE(page->passwordGroup()->isVisible(), device == Cloud);
        if (device == Cloud) {
            // the device's password, masked, in both edits
            QCOMPARE(page->passwordEdit()->text(), QString(kCloudPassword));
            QCOMPARE(page->confirmEdit()->text(), QString(kCloudPassword));
            QCOMPARE(page->passwordEdit()->echoMode(), QLineEdit::Password);
            page->passwordEdit()->setText("Abc12345");
            page->confirmEdit()->setText(login ? "Abc12345" : "bad_");
        }
        page->loginBox()->setCurrentIndex(login);
        page->syncTimeBox()->setCurrentIndex(sync);
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(device, CMD_SET_P2P_CONFIG));
        QCOMPARE(lastBody(device, CMD_SET_P2P_CONFIG), body);
        QVERIFY(f.waitForCommand(device, CMD_RESTART_NETWORK));
        QCOMPARE(RemoteCfgStore::instance()->P2PConfig.Enable, storedEnable.toStdString());
    }

    void unchangedSaveSendsTheDevicePasswordAgain()
    {
        NW_Ptz_Widget *page = openHost(Cloud);
        QVERIFY(page);
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(Cloud, CMD_SET_P2P_CONFIG));
        QVERIFY(lastBody(Cloud, CMD_SET_P2P_CONFIG).contains("Passwd=\"" + kCloudPassword + "\""));
    }

    void noCloudPlatformShowsOnlyItsNotice()
    {
        NW_Ptz_Widget *page = openHost(NoPlatform);
        QVERIFY(page);
        QVERIFY(page->noticeLabel());
        QCOMPARE(page->noticeLabel()->text(), QString("The device does not support cloud platform Settings"));
        QVERIFY(!page->saveButton() && !page->loginBox() && !page->passwordEdit());
        std::string text = "kept";
        page->storePassword(&text);
        QCOMPARE(text, std::string("kept"));
    }

    void failedWriteKeepsTheStore_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("not answered") << int(Fault::Silent);
    }
    void failedWriteKeepsTheStore()
    {
        QFETCH(int, fault);
        NW_Ptz_Widget *page = openHost(Cloud);
        QVERIFY(page);
        RemoteCfgStore *store = RemoteCfgStore::instance();
        store->P2PConfig.Enable = "0";   // the device's cloud access as last read
        page->loginBox()->setCurrentIndex(1);
        page->passwordEdit()->setText("Other2026x");
        page->confirmEdit()->setText("Other2026x");
        const bool silent = Fault(fault) == Fault::Silent;
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "500");
        f.simStore(Cloud).setAnswerFault(CMD_SET_P2P_CONFIG, Fault(fault), false, -1);
        page->onSaveBtnClicked();
        const bool boxed = waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 8000);
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(boxed);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(Cloud, CMD_RESTART_NETWORK), 0);
        QCOMPARE(store->P2PConfig.Enable, std::string("0"));
        QCOMPARE(store->P2PConfig.Passwd, kCloudPassword.toStdString());
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
    }

    void unreadableAnswerKeepsTheCloudHostPage_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(Fault::Malformed);
        QTest::newRow("cut") << int(Fault::Cut);
    }
    void unreadableAnswerKeepsTheCloudHostPage()
    {
        QFETCH(int, fault);
        NW_Ptz_Widget *page = openHost(Cloud);
        QVERIFY(page);
        page->syncTimeBox()->setCurrentIndex(0);
        f.simStore(Cloud).setAnswerFault(CMD_GET_P2P_CONFIG, Fault(fault), true);
        const int answered = f.answers().size();
        QVERIFY(f.pickPage("Network Status"));
        QVERIFY(f.pickPage("Cloudhost Config"));
        QVERIFY(f.waitForAnswer(CMD_GET_P2P_CONFIG, 15000, answered));
        QTest::qWait(100);
        QCOMPARE(RemoteCfgStore::instance()->P2PConfig.Passwd, kCloudPassword.toStdString());
        QCOMPARE(page->passwordEdit()->text(), QString(kCloudPassword));
        QCOMPARE(page->syncTimeBox()->currentIndex(), 0);   // not refilled
        QCOMPARE(f.commandCount(Cloud, CMD_SET_P2P_CONFIG), 0);
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgCloud)
#include "tst_remotecfg_cloud.moc"
