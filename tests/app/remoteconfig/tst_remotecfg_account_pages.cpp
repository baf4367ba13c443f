// The ADSL, DDNS, PPTP and platform access pages against a devsim camera: what the device
// holds shown, a change saved and read back, the bodies byte for byte and escaped, Save
// refused before the device's answer and after unreadable ones, the write's result from
// its answer, and the checks of each page. The pages are created and fed as a host does:
// the device's answers are offered to the page's waiting writes first, then parsed, and a
// read parsed whole refreshes the page.

#include "remotecfg_page_host.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "network/nw_adsl_widget.h"
#include "network/nw_ddns_widget.h"
#include "network/nw_platform_join_widget.h"
#include "network/nw_pptp_widget.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "test_support.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QScreen>
#include <QLineEdit>
#include <QValidator>
#include <QtTest>

#include <functional>

using remotecfg_test::DialogFixture;
using remotecfg_test::RemoteCfgPageHost;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

QStringList g_log;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

const QString kNotRead = QStringLiteral("The device configuration has not been read yet");
// an account name with bytes above 0x7F ("é" in UTF-8) and markup, as the device writes it,
// and as the page shows it
const QByteArray kDeviceName = QByteArray("caf\xC3\xA9 &amp; co");
const QString kShownName = QString::fromUtf8("caf\xC3\xA9 & co");

enum Kind { Adsl, Ddns, Pptp, Platform };
const int kReadCode[] = {CMD_GET_ADSL_CONFIG, CMD_GET_DDNS_CONFIG, CMD_GET_PPTP_CONFIG, CMD_GET_PLATFORM_CONFIG};
const int kWriteCode[] = {CMD_SET_ADSL_CONFIG, CMD_SET_DDNS_CONFIG, CMD_GET_PPTP_CONFIG, CMD_SET_PLATFORM_CONFIG};

} // namespace

class TestRemoteCfgAccountPages : public QObject {
    Q_OBJECT

    DialogFixture f;
    std::unique_ptr<RemoteCfgPageHost> m_host;
    DKV_DEV_INFO *m_cam = nullptr;

    // ---- the page in the host, refreshed by its reads as its host does

    template <class Page> Page *open(DKV_DEV_INFO *device, Kind kind)
    {
        QList<int> reads = {kReadCode[kind]};
        if (kind != Platform)
            reads << CMD_GET_NETWORK_CONFIG;   // the same values come with 300
        return m_host->open<Page>(device, reads, [this](int, const QByteArray &) {
            static_cast<Page *>(m_host->page())->onRefreshUI();
        });
    }
    template <class Page> Page *openShown(Kind kind)
    {
        Page *page = open<Page>(m_cam, kind);
        return page && m_host->waitForRefresh() && page->deviceValuesShown() ? page : nullptr;
    }
    // clicks Save and waits for the box of the write's answer
    bool saveAndWaitForTheBox(PushButton *save, int timeoutMs = 8000)
    {
        f.presenter().boxes.clear();
        save->click();
        return waitFor([&] { return !f.presenter().boxes.isEmpty(); }, timeoutMs);
    }
    QByteArray lastWrite(int code)
    {
        const auto log = f.simStore(0).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code && log[i].call == ConfigStore::Call::Set)
                return log[i].body;
        return {};
    }
    int writes(int code)
    {
        int n = 0;
        for (const auto &c : f.simStore(0).commandLog())
            n += c.code == code && c.call == ConfigStore::Call::Set;
        return n;
    }
    // writes the device's own values, as an operator at the device would
    void deviceHolds(int writeCode, const QByteArray &body)
    {
        QCOMPARE(f.simStore(0).handle(ConfigStore::Call::Set, writeCode, -1, body, true).status, 0);
    }
    QDomElement deviceDoc(int readCode, const char *element)
    {
        QDomDocument doc;
        doc.setContent(f.simStore(0).document(readCode));
        const QDomElement root = doc.documentElement();
        return root.tagName() == QLatin1String(element) ? root : root.firstChildElement(element);
    }
    // the host window as drawn, saved on a real X server
    void shot(const QString &name)
    {
        if (DialogFixture::onRealDisplay())
            QVERIFY(!m_host->grab(name).isNull());
    }
    void checkBox(const char *title, const char *text)
    {
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString(title));
        QCOMPARE(f.presenter().boxes[0].text, QString(text));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Account camera", "")}, &error), qPrintable(error));
        m_cam = f.loginDevice(0);
        QVERIFY(m_cam);
        m_host = std::make_unique<RemoteCfgPageHost>(f);
    }
    void cleanupTestCase()
    {
        m_host.reset();
        f.stop();
    }
    void init()
    {
        m_host->close();
        f.simStore(0).restore();
        f.simStore(0).clearAnswerFaults();
        f.simStore(0).clearCommandLog();
        RemoteCfgStore::instance()->reset();
        RemoteCfgStore::instance()->adoptDevice(m_cam);
        f.presenter().boxes.clear();
    }

    // ---- the store reads the ADSL page's own answer

    void adslAnswerIsRead()
    {
        RemoteCfgStore *s = RemoteCfgStore::instance();
        QCOMPARE(s->parseResponse("<ADSLConfig Enable=\"1\" Username=\"a&amp;b\" Password=\"pw\" />", 310), 0);
        QCOMPARE(s->ADSLConfig.Enable, std::string("1"));
        QCOMPARE(s->ADSLConfig.Username, std::string("a&b"));
        QCOMPARE(s->ADSLConfig.Password, std::string("pw"));
        // another root, a cut text: nothing changes
        QCOMPARE(s->parseResponse("<NetworkConfig><ADSLConfig Enable=\"0\" /></NetworkConfig>", 310), -1);
        QCOMPARE(s->parseResponse("<ADSLConfig Enable=\"0\" Username=\"x", 310), -1);
        QCOMPARE(s->ADSLConfig.Enable, std::string("1"));
        QCOMPARE(s->ADSLConfig.Username, std::string("a&b"));
        // missing attributes are emptied, as in the ADSLConfig of 300
        QCOMPARE(s->parseResponse("<ADSLConfig Enable=\"0\" />", 310), 0);
        QCOMPARE(s->ADSLConfig.Username, std::string());
        QCOMPARE(s->ADSLConfig.Password, std::string());
    }

    // ---- devsim's values shown, a change saved, read back

    void adslShowsSavesAndReadsBack()
    {
        deviceHolds(CMD_SET_ADSL_CONFIG, "<ADSLConfig Enable=\"1\" Username=\"" + kDeviceName + "\" Password=\"dsl-pw\" />");
        auto *page = openShown<NW_ADSL_Widget>(Adsl);
        QVERIFY(page);
        QCOMPARE(page->startCombo()->currentIndex(), 1);
        QVERIFY(page->accountEdit()->isEnabled());
        QCOMPARE(page->accountEdit()->text(), kShownName);
        QCOMPARE(page->passwordEdit()->text(), QString("dsl-pw"));
        QCOMPARE(page->confirmEdit()->text(), QString("dsl-pw"));
        shot("adsl_setup.png");

        // unchanged: the device's bytes go back, escaped
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("Success", "Configuration success");
        QCOMPARE(lastWrite(CMD_SET_ADSL_CONFIG),
                 "<ADSLConfig\nEnable=\"1\"\nUsername=\"" + kDeviceName + "\"\nPassword=\"dsl-pw\"\n/>");

        page->startCombo()->setCurrentIndex(0);
        QVERIFY(!page->accountEdit()->isEnabled() && !page->passwordEdit()->isEnabled());
        page->accountEdit()->setText("new <user>");
        page->passwordEdit()->setText("p\"w&");
        page->confirmEdit()->setText("p\"w&");
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("Success", "Configuration success");
        // disabled edits are sent all the same, with Enable "0"
        QCOMPARE(lastWrite(CMD_SET_ADSL_CONFIG),
                 QByteArray("<ADSLConfig\nEnable=\"0\"\nUsername=\"new &lt;user&gt;\"\nPassword=\"p&quot;w&amp;\"\n/>"));
        const QDomElement stored = deviceDoc(CMD_GET_ADSL_CONFIG, "ADSLConfig");
        QCOMPARE(stored.attribute("Username"), QString("new <user>"));
        QCOMPARE(stored.attribute("Enable"), QString("0"));

        page = openShown<NW_ADSL_Widget>(Adsl);
        QVERIFY(page);
        QCOMPARE(page->startCombo()->currentIndex(), 0);
        QVERIFY(!page->accountEdit()->isEnabled());
        QCOMPARE(page->accountEdit()->text(), QString("new <user>"));
        QCOMPARE(page->passwordEdit()->text(), QString("p\"w&"));
    }

    void ddnsShowsSavesAndReadsBack()
    {
        // three entries of four fields; the device uses the second type's server
        deviceHolds(CMD_SET_DDNS_CONFIG,
                    "<DDNSConfig Enable=\"1\" Server=\"members.noip.test\" Domain=\"cam.example.test\" Username=\"" +
                        kDeviceName + "\" Password=\"dd-pw\" FreshInterval=\"1800\" DdnsTypeList=\"DynDNS,1,a,"
                        "dyn.test;NoIP,2,b,members.noip.test;Third,3,c,third.test\" />");
        auto *page = openShown<NW_DDNS_Widget>(Ddns);
        QVERIFY(page);
        QCOMPARE(page->startCombo()->currentIndex(), 1);   // loading the list switched nothing off
        QVERIFY(page->typeCombo()->isEnabled());
        QCOMPARE(page->typeCombo()->count(), 2);
        QCOMPARE(page->typeCombo()->itemText(0), QString("DynDNS"));
        QCOMPARE(page->typeCombo()->itemText(1), QString("NoIP"));
        QCOMPARE(page->typeCombo()->currentIndex(), 1);
        QCOMPARE(page->serverEdit()->text(), QString("members.noip.test"));
        QCOMPARE(page->domainEdit()->text(), QString("cam.example.test"));
        QCOMPARE(page->intervalCombo()->currentText(), QString("30 minutes"));
        QCOMPARE(page->accountEdit()->text(), kShownName);
        shot("ddns_setup.png");

        // a second refresh lists each name once
        page->onRefreshUI();
        QCOMPARE(page->typeCombo()->count(), 2);

        // unchanged: the stored domain, account and type list go back as the device sent them
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("success", "Configuration success");
        QCOMPARE(lastWrite(CMD_SET_DDNS_CONFIG),
                 "<DDNSConfig\nEnable=\"1\"\nServer=\"members.noip.test\"\nDomain=\"cam.example.test\"\nUsername=\"" +
                     kDeviceName +
                     "\"\nPassword=\"dd-pw\"\nFreshInterval=\"1800\"\nDdnsTypeList=\"DynDNS,1,a,dyn.test;NoIP,2,b,"
                     "members.noip.test;Third,3,c,third.test\"\n/>");

        // the choice moves the server edit only
        page->typeCombo()->setCurrentIndex(0);
        QCOMPARE(page->serverEdit()->text(), QString("dyn.test"));
        QCOMPARE(page->startCombo()->currentIndex(), 1);
        page->domainEdit()->setText("a&b<c>\"d\"");
        page->intervalCombo()->setCurrentIndex(2);
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("success", "Configuration success");
        const QByteArray body = lastWrite(CMD_SET_DDNS_CONFIG);
        QVERIFY(body.contains("\nServer=\"dyn.test\"\n"));
        QVERIFY(body.contains("\nDomain=\"a&amp;b&lt;c&gt;&quot;d&quot;\"\n"));
        QVERIFY(body.contains("\nFreshInterval=\"1200\"\n"));
        QVERIFY(body.contains("DdnsTypeList=\"DynDNS,1,a,dyn.test;NoIP,2,b,members.noip.test;Third,3,c,third.test\""));
        QCOMPARE(deviceDoc(CMD_GET_DDNS_CONFIG, "DDNSConfig").attribute("Domain"), QString("a&b<c>\"d\""));

        page = openShown<NW_DDNS_Widget>(Ddns);
        QVERIFY(page);
        QCOMPARE(page->serverEdit()->text(), QString("dyn.test"));
        QCOMPARE(page->typeCombo()->currentIndex(), 0);
        QCOMPARE(page->domainEdit()->text(), QString("a&b<c>\"d\""));
        QCOMPARE(page->intervalCombo()->currentText(), QString("20 minutes"));
    }

    void pptpShowsSavesAndReadsBack()
    {
        deviceHolds(CMD_GET_PPTP_CONFIG, "<PPTPConfig Enable=\"1\" Server=\"10.1.2.3\" Username=\"" + kDeviceName +
                                             "\" Password=\"pp-pw\" MTU=\"1396\" />");
        auto *page = openShown<NW_PPTP_Widget>(Pptp);
        QVERIFY(page);
        QCOMPARE(page->loginCombo()->currentIndex(), 1);
        QCOMPARE(page->serverEdit()->text(), QString("10.1.2.3"));
        QCOMPARE(page->accountEdit()->text(), kShownName);
        QCOMPARE(page->passwordEdit()->text(), QString("pp-pw"));
        QCOMPARE(page->mtuEdit()->text(), QString("1396"));
        shot("pptp_setup.png");

        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("Successe", "Configuration successe");
        // written with the read's code, the seven lines
        QCOMPARE(lastWrite(CMD_GET_PPTP_CONFIG), "<PPTPConfig\nEnable=\"1\"\nServer=\"10.1.2.3\"\nUsername=\"" +
                                                     kDeviceName + "\"\nPassword=\"pp-pw\"\nMTU=\"1396\"\n/>");

        page->loginCombo()->setCurrentIndex(0);
        QVERIFY(!page->mtuEdit()->isEnabled());
        page->serverEdit()->setText("vpn&<>\"");
        page->mtuEdit()->clear();
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("Successe", "Configuration successe");
        QCOMPARE(lastWrite(CMD_GET_PPTP_CONFIG),
                 "<PPTPConfig\nEnable=\"0\"\nServer=\"vpn&amp;&lt;&gt;&quot;\"\nUsername=\"" + kDeviceName +
                     "\"\nPassword=\"pp-pw\"\nMTU=\"\"\n/>");

        page = openShown<NW_PPTP_Widget>(Pptp);
        QVERIFY(page);
        QCOMPARE(page->loginCombo()->currentIndex(), 0);
        QCOMPARE(page->serverEdit()->text(), QString("vpn&<>\""));
        QCOMPARE(page->mtuEdit()->text(), QString());
    }

    void platformShowsSavesAndReadsBack()
    {
        deviceHolds(CMD_SET_PLATFORM_CONFIG, "<PlatformConfig><MarlixConfig Enable=\"1\" Server=\"10.0.0.7\" Port=\"7001\" "
                                             "Username=\"" + kDeviceName + "\" Password=\"pl-pw\" /></PlatformConfig>");
        auto *page = openShown<NW_PlatformJoin_Widget>(Platform);
        QVERIFY(page);
        QCOMPARE(page->loginCombo()->currentIndex(), 1);
        QCOMPARE(page->serverEdit()->text(), QString("10.0.0.7"));
        QCOMPARE(page->portEdit()->text(), QString("7001"));
        QCOMPARE(page->accountEdit()->text(), kShownName);
        QCOMPARE(page->passwordEdit()->text(), QString("pl-pw"));
        shot("platform_setup.png");

        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("Successe", "Configuration successe");
        QCOMPARE(lastWrite(CMD_SET_PLATFORM_CONFIG),
                 "<PlatformConfig>\n<MarlixConfig\nEnable=\"1\"\nServer=\"10.0.0.7\"\nPort=\"7001\"\nUsername=\"" +
                     kDeviceName + "\"\nPassword=\"pl-pw\"\n/></PlatformConfig>");

        // "Disable" still sends the four texts
        page->loginCombo()->setCurrentIndex(0);
        QVERIFY(!page->serverEdit()->isEnabled());
        page->accountEdit()->setText("ops&<>\"");
        page->portEdit()->setText("5");
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("Successe", "Configuration successe");
        QCOMPARE(lastWrite(CMD_SET_PLATFORM_CONFIG),
                 QByteArray("<PlatformConfig>\n<MarlixConfig\nEnable=\"0\"\nServer=\"10.0.0.7\"\nPort=\"5\"\n"
                            "Username=\"ops&amp;&lt;&gt;&quot;\"\nPassword=\"pl-pw\"\n/></PlatformConfig>"));

        page = openShown<NW_PlatformJoin_Widget>(Platform);
        QVERIFY(page);
        QCOMPARE(page->loginCombo()->currentIndex(), 0);
        QCOMPARE(page->portEdit()->text(), QString("5"));
        QCOMPARE(page->accountEdit()->text(), QString("ops&<>\""));
    }

    void networkAnswerRefreshesTheLinkPages()
    {
        // the ADSL, DDNS and PPTP values of 300, which other pages ask for, show as well
        const QByteArray network =
            "<NetworkConfig><ADSLConfig Enable=\"0\" Username=\"n-adsl\" Password=\"a\" />"
            "<DDNSConfig Enable=\"0\" Server=\"n.test\" Domain=\"n-ddns\" FreshInterval=\"600\" />"
            "<PPTPConfig Enable=\"0\" Server=\"n-pptp\" MTU=\"1300\" /></NetworkConfig>";
        auto *adsl = openShown<NW_ADSL_Widget>(Adsl);
        QVERIFY(adsl);
        m_host->deliver(m_cam, CMD_GET_NETWORK_CONFIG, 0, network);
        QCOMPARE(adsl->accountEdit()->text(), QString("n-adsl"));
        QCOMPARE(adsl->startCombo()->currentIndex(), 0);
        auto *ddns = openShown<NW_DDNS_Widget>(Ddns);
        QVERIFY(ddns);
        m_host->deliver(m_cam, CMD_GET_NETWORK_CONFIG, 0, network);
        QCOMPARE(ddns->domainEdit()->text(), QString("n-ddns"));
        QCOMPARE(ddns->serverEdit()->text(), QString("n.test"));
        QCOMPARE(ddns->intervalCombo()->currentText(), QString("10 minutes"));
        auto *pptp = openShown<NW_PPTP_Widget>(Pptp);
        QVERIFY(pptp);
        m_host->deliver(m_cam, CMD_GET_NETWORK_CONFIG, 0, network);
        QCOMPARE(pptp->serverEdit()->text(), QString("n-pptp"));
        QCOMPARE(pptp->mtuEdit()->text(), QString("1300"));
        QVERIFY(!pptp->mtuEdit()->isEnabled());
        QCOMPARE(m_host->unreadableCount(), 0);
    }

    void storedBytesOfAnotherCodePageSurvive()
    {
        // a name in the devices' 8-bit code page (GBK), kept as one character per byte
        const std::string stored = QString::fromLatin1("\xD6\xD0x").toStdString();
        RemoteCfgStore *s = RemoteCfgStore::instance();
        s->ADSLConfig.Username = s->DDNSConfig.Username = s->PPTPConfig.Username = s->MarlixConfig.Username = stored;
        NW_ADSL_Widget adsl(nullptr, nullptr);
        NW_DDNS_Widget ddns(nullptr, nullptr);
        NW_PPTP_Widget pptp(nullptr, nullptr);
        NW_PlatformJoin_Widget platform(nullptr, nullptr);
        pptp.onRefreshUI();
        platform.onRefreshUI();
        const QList<std::pair<QLineEdit *, std::function<QByteArray()>>> pages = {
            {adsl.accountEdit(), [&] { return adsl.configBody(); }},
            {ddns.accountEdit(), [&] { return ddns.configBody(); }},
            {pptp.accountEdit(), [&] { return pptp.configBody(); }},
            {platform.accountEdit(), [&] { return platform.configBody(); }},
        };
        for (const auto &[edit, body] : pages) {
            QVERIFY(body().contains("\nUsername=\"\xD6\xD0x\"\n"));
            edit->setText(edit->text() + "y");   // typed: UTF-8 of what the edit shows
            QVERIFY(body().contains("\nUsername=\"" + edit->text().toUtf8() + "\"\n"));
        }
    }

    // ---- Save before the device's answer, and after unreadable ones

    void saveWaitsForAGoodAnswer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fault");
        for (int kind : {Adsl, Ddns, Pptp, Platform}) {
            const QByteArray name = QByteArray::number(kReadCode[kind]);
            QTest::newRow(name + " before the answer") << kind << int(Fault::Silent);
            QTest::newRow(name + " malformed") << kind << int(Fault::Malformed);
            QTest::newRow(name + " cut") << kind << int(Fault::Cut);
        }
    }
    void saveWaitsForAGoodAnswer()
    {
        QFETCH(int, kind);
        QFETCH(int, fault);
        const bool unreadable = fault != int(Fault::Silent);
        f.simStore(0).setAnswerFault(kReadCode[kind], Fault(fault), false, 0);
        if (kind == Platform)
            deviceHolds(CMD_SET_PLATFORM_CONFIG, "<PlatformConfig><MarlixConfig Enable=\"1\" Server=\"10.9.9.9\" /></PlatformConfig>");
        const int base = writes(kWriteCode[kind]);
        RemoteCfg_Widget *page = nullptr;
        PushButton *save = nullptr;
        QLineEdit *probe = nullptr;   // an edit whose first text the fault must leave
        QString first;
        switch (kind) {
        case Adsl: {
            auto *p = open<NW_ADSL_Widget>(m_cam, Adsl);
            page = p, save = p->saveButton(), probe = p->accountEdit();
            break;
        }
        case Ddns: {
            auto *p = open<NW_DDNS_Widget>(m_cam, Ddns);
            QCOMPARE(p->domainEdit()->text(), QString("test"));
            page = p, save = p->saveButton(), probe = p->domainEdit();
            break;
        }
        case Pptp: {
            auto *p = open<NW_PPTP_Widget>(m_cam, Pptp);
            page = p, save = p->saveButton(), probe = p->mtuEdit();
            break;
        }
        default: {
            auto *p = open<NW_PlatformJoin_Widget>(m_cam, Platform);
            page = p, save = p->saveButton(), probe = p->serverEdit();
            break;
        }
        }
        first = probe->text();
        QVERIFY(f.waitForCommand(0, kReadCode[kind]));
        if (unreadable) {
            QVERIFY(waitFor([&] { return m_host->unreadableCount() == 1; }));
            checkBox("Error", "The device's answer could not be read");
            QCOMPARE(probe->text(), first);
            f.presenter().boxes.clear();
        }
        save->click();
        checkBox("Error", kNotRead.toUtf8().constData());
        QTest::qWait(200);
        QCOMPARE(writes(kWriteCode[kind]), base);   // the page's first texts never reached the device

        // a good answer lets Save go
        f.presenter().boxes.clear();
        page->requestConfig(m_cam);
        QVERIFY(m_host->waitForRefresh());
        QCOMPARE(m_host->refreshCount(), 1);
        QCOMPARE(m_host->unreadableCount(), unreadable ? 1 : 0);
        QVERIFY(f.presenter().boxes.isEmpty());
        if (kind == Platform)
            QCOMPARE(probe->text(), QString("10.9.9.9"));
        if (kind == Ddns)
            QCOMPARE(probe->text(), QString());   // the device's domain, not the placeholder
        QVERIFY(saveAndWaitForTheBox(save));
        QCOMPARE(f.presenter().boxes[0].title, QString(kind == Adsl ? "Success" : kind == Ddns ? "success" : "Successe"));
        QCOMPARE(writes(kWriteCode[kind]), base + 1);
    }

    // ---- failures of the write

    void failedWritesShowTheFailure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fault");   // -1: a page without a device
        for (int kind : {Adsl, Ddns, Pptp, Platform}) {
            const QByteArray name = QByteArray::number(kWriteCode[kind]);
            QTest::newRow(name + " refused") << kind << int(Fault::Status);
            QTest::newRow(name + " unanswered") << kind << int(Fault::Silent);
            QTest::newRow(name + " without a device") << kind << -1;
        }
    }
    void failedWritesShowTheFailure()
    {
        QFETCH(int, kind);
        QFETCH(int, fault);
        RemoteCfg_Widget *page = nullptr;
        PushButton *save = nullptr;
        DKV_DEV_INFO *device = fault < 0 ? nullptr : m_cam;
        switch (kind) {
        case Adsl: {
            auto *p = open<NW_ADSL_Widget>(device, Adsl);
            page = p, save = p->saveButton();
            break;
        }
        case Ddns: {
            auto *p = open<NW_DDNS_Widget>(device, Ddns);
            page = p, save = p->saveButton();
            break;
        }
        case Pptp: {
            auto *p = open<NW_PPTP_Widget>(device, Pptp);
            page = p, save = p->saveButton();
            break;
        }
        default: {
            auto *p = open<NW_PlatformJoin_Widget>(device, Platform);
            page = p, save = p->saveButton();
            break;
        }
        }
        if (fault < 0) {
            // no device: the sender refuses, the failure shows at once
            save->click();
            checkBox("Error", "Configuration failure");
            QCOMPARE(page->pendingWriteCount(), 0);
            return;
        }
        QVERIFY(m_host->waitForRefresh());
        f.simStore(0).setAnswerFault(kWriteCode[kind], Fault(fault), false, 3);
        const bool silent = fault == int(Fault::Silent);
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "500");   // the wait ends 2.5 s after the send
        const bool boxed = saveAndWaitForTheBox(save);
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(boxed);
        checkBox("Error", "Configuration failure");
        QCOMPARE(writes(kWriteCode[kind]), 1);
        QCOMPARE(page->pendingWriteCount(), 0);
    }

    // ---- ADSL: the confirmation

    void adslConfirmationMustMatch_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("sent");
        QTest::newRow("one character") << "secret1" << "secret2" << false;
        QTest::newRow("only case") << "Secret" << "secret" << false;
        QTest::newRow("both empty") << "" << "" << true;
    }
    void adslConfirmationMustMatch()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, sent);
        auto *page = openShown<NW_ADSL_Widget>(Adsl);
        QVERIFY(page);
        page->passwordEdit()->setText(password);
        page->confirmEdit()->setText(confirm);
        page->startCombo()->setCurrentIndex(1);
        if (!sent) {
            page->saveButton()->click();
            checkBox("Error", "Two cipher inconsistencies");
            QTest::qWait(200);
            QCOMPARE(writes(CMD_SET_ADSL_CONFIG), 0);
            return;
        }
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("Success", "Configuration success");
        QCOMPARE(lastWrite(CMD_SET_ADSL_CONFIG), QByteArray("<ADSLConfig\nEnable=\"1\"\nUsername=\"\"\nPassword=\"\"\n/>"));
    }

    void adslFirstStateFollowsTheStore_data()
    {
        QTest::addColumn<QByteArray>("enable");
        QTest::addColumn<int>("index");
        QTest::newRow("no answer") << QByteArray() << 1;
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("1") << QByteArray("1") << 1;
        QTest::newRow("00") << QByteArray("00") << 1;
    }
    void adslFirstStateFollowsTheStore()
    {
        QFETCH(QByteArray, enable);
        QFETCH(int, index);
        RemoteCfgStore::instance()->ADSLConfig.Enable = enable.toStdString();
        RemoteCfgStore::instance()->PPTPConfig.Enable = enable.toStdString();
        RemoteCfgStore::instance()->DDNSConfig.Enable = enable.toStdString();
        NW_ADSL_Widget adsl(nullptr, nullptr);
        NW_PPTP_Widget pptp(nullptr, nullptr);
        NW_DDNS_Widget ddns(nullptr, nullptr);
        QCOMPARE(adsl.startCombo()->currentIndex(), index);
        QCOMPARE(adsl.accountEdit()->isEnabled(), index == 1);
        QCOMPARE(adsl.confirmEdit()->isEnabled(), index == 1);
        QCOMPARE(pptp.loginCombo()->currentIndex(), index);
        QCOMPARE(pptp.mtuEdit()->isEnabled(), index == 1);
        QCOMPARE(ddns.startCombo()->currentIndex(), index);
        QCOMPARE(ddns.typeCombo()->isEnabled(), index == 1);
        QVERIFY(ddns.startCombo()->isEnabled());
        if (enable.isEmpty()) {
            QCOMPARE(adsl.accountEdit()->text(), QString());
            QCOMPARE(pptp.serverEdit()->text(), QString());
            QCOMPARE(pptp.accountEdit()->text(), QString());
            QCOMPARE(pptp.passwordEdit()->text(), QString());
            QCOMPARE(pptp.mtuEdit()->text(), QString("1460"));
            QCOMPARE(ddns.domainEdit()->text(), QString("test"));
            QCOMPARE(ddns.typeCombo()->count(), 0);
        }
    }

    // ---- DDNS: the type list and the update time

    void ddnsTypeList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("server");
        QTest::newRow("three of four fields")
            << QByteArray("A,1,x,a.test;B,2,y,b.test;C,3,z,c.test") << QStringList{"A", "B"} << "a.test";
        QTest::newRow("first of three fields") << QByteArray("A,1,a.test;B,2,y,b.test") << QStringList{"B"} << "";
        QTest::newRow("empty fields kept") << QByteArray("A,,,a.test") << QStringList{"A"} << "a.test";
        QTest::newRow("the seed's names") << QByteArray("DynDNS;No-IP") << QStringList{} << "";
        QTest::newRow("none") << QByteArray() << QStringList{} << "";
    }
    void ddnsTypeList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, names);
        QFETCH(QString, server);
        RemoteCfgStore::instance()->DDNSConfig.DdnsTypeList = list.toStdString();
        NW_DDNS_Widget page(nullptr, nullptr);
        QStringList shown;
        for (int i = 0; i < page.typeCombo()->count(); ++i)
            shown << page.typeCombo()->itemText(i);
        QCOMPARE(shown, names);
        QCOMPARE(page.serverEdit()->text(), server);
        if (names.size() == 2) {
            page.typeCombo()->setCurrentIndex(1);
            QCOMPARE(page.serverEdit()->text(), QString("b.test"));
        }
        // the list goes back as stored, whatever was chosen
        QVERIFY(page.configBody().endsWith("\nDdnsTypeList=\"" + list + "\"\n/>"));
    }

    void ddnsUpdateTime_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("item");   // -1: the selection stays
        QTest::newRow("1800") << QByteArray("1800") << 3;
        QTest::newRow("119") << QByteArray("119") << 0;
        QTest::newRow("7200") << QByteArray("7200") << 7;
        QTest::newRow("59") << QByteArray("59") << -1;
        QTest::newRow("0") << QByteArray("0") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("abc") << QByteArray("abc") << -1;
        QTest::newRow("1500") << QByteArray("1500") << -1;
    }
    void ddnsUpdateTime()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, item);
        NW_DDNS_Widget page(nullptr, nullptr);
        page.intervalCombo()->setCurrentIndex(5);
        RemoteCfgStore::instance()->DDNSConfig.FreshInterval = stored.toStdString();
        page.onRefreshUI();
        QCOMPARE(page.intervalCombo()->currentIndex(), item < 0 ? 5 : item);
    }

    void ddnsSendsTheIntervalInSeconds()
    {
        NW_DDNS_Widget page(nullptr, nullptr);
        const QByteArray sent[] = {"60", "600", "1200", "1800", "2400", "3000", "3600", "7200"};
        for (int i = 0; i < NW_DDNS_Widget::kIntervalItems; ++i) {
            page.intervalCombo()->setCurrentIndex(i);
            QVERIFY2(page.configBody().contains("\nFreshInterval=\"" + sent[i] + "\"\n"), sent[i].constData());
        }
        QCOMPARE(page.intervalCombo()->itemText(2), QString("20 minutes"));
        QCOMPARE(page.intervalCombo()->itemText(0), QString("1 minutes"));
    }

    void ddnsConfirmationMustMatch()
    {
        auto *page = openShown<NW_DDNS_Widget>(Ddns);
        QVERIFY(page);
        page->passwordEdit()->setText("abc");
        page->confirmEdit()->setText("abC");
        page->saveButton()->click();
        checkBox("Error", "Two cipher inconsistencies");
        QTest::qWait(200);
        QCOMPARE(writes(CMD_SET_DDNS_CONFIG), 0);
        // "Disable" leaves the start-up choice enabled, the rest off; Save sends them anyway
        page->startCombo()->setCurrentIndex(0);
        QVERIFY(!page->confirmEdit()->isEnabled() && !page->intervalCombo()->isEnabled());
        QVERIFY(page->startCombo()->isEnabled());
        page->confirmEdit()->setText("abc");
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("success", "Configuration success");
        const QByteArray body = lastWrite(CMD_SET_DDNS_CONFIG);
        QVERIFY(body.startsWith("<DDNSConfig\nEnable=\"0\"\n"));
        QVERIFY(body.contains("\nPassword=\"abc\"\n"));
        QCOMPARE(body.count('\n'), 8);
    }

    // ---- platform: defaults, validators and the completeness check

    void platformDefaults()
    {
        auto *page = open<NW_PlatformJoin_Widget>(m_cam, Platform);
        QCOMPARE(page->loginCombo()->currentIndex(), 0);
        for (QLineEdit *e : {page->serverEdit(), page->portEdit(), page->accountEdit(), page->passwordEdit()})
            QVERIFY(e->isEnabled());
        QCOMPARE(page->serverEdit()->text(), QString("192.168.0.1"));
        QCOMPARE(page->portEdit()->text(), QString("10001"));
        QCOMPARE(page->accountEdit()->text(), QString("user"));
        QCOMPARE(page->passwordEdit()->text(), LocalConfig::instance()->getDefaultDevicePassword());
        QCOMPARE(page->passwordEdit()->text(), QString("790581"));
        QCOMPARE(page->passwordEdit()->echoMode(), QLineEdit::Password);
        page->saveButton()->click();
        checkBox("Error", kNotRead.toUtf8().constData());
        QTest::qWait(200);
        QCOMPARE(writes(CMD_SET_PLATFORM_CONFIG), 0);
    }

    void platformValidators_data()
    {
        QTest::addColumn<bool>("port");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("address part above 255") << false << "10.0.0.256" << "10.0.0.25";
        QTest::newRow("address letters") << false << "10.a0.0.1" << "10.0.0.1";
        QTest::newRow("address three parts") << false << "10.0.1" << "10.0.1";
        QTest::newRow("port leading 0") << true << "0123" << "123";
        QTest::newRow("port letters") << true << "80a8" << "808";
        QTest::newRow("port one digit") << true << "7" << "7";
    }
    void platformValidators()
    {
        QFETCH(bool, port);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        NW_PlatformJoin_Widget page(nullptr, nullptr);
        QLineEdit *edit = port ? page.portEdit() : page.serverEdit();
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), kept);
    }

    void platformSendsCompleteInputOnly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("sent");
        QTest::newRow("three parts") << "10.0.1" << "7000" << false;
        QTest::newRow("port 0") << "10.0.0.1" << "0" << false;
        QTest::newRow("port 99999") << "10.0.0.1" << "99999" << false;
        QTest::newRow("port empty") << "10.0.0.1" << "" << false;
        QTest::newRow("port 65535") << "10.0.0.1" << "65535" << true;
        QTest::newRow("port 1") << "255.255.255.255" << "1" << true;
    }
    void platformSendsCompleteInputOnly()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(bool, sent);
        auto *page = openShown<NW_PlatformJoin_Widget>(Platform);
        QVERIFY(page);
        // as the operator could leave them: setText passes no validator
        page->serverEdit()->setText(address);
        page->portEdit()->setText(port);
        QCOMPARE(page->inputComplete(), sent);
        if (!sent) {
            page->saveButton()->click();
            checkBox("Error", "Input data is not legal!");
            QTest::qWait(200);
            QCOMPARE(writes(CMD_SET_PLATFORM_CONFIG), 0);
            return;
        }
        QVERIFY(saveAndWaitForTheBox(page->saveButton()));
        checkBox("Successe", "Configuration successe");
        QVERIFY(lastWrite(CMD_SET_PLATFORM_CONFIG).contains("\nPort=\"" + port.toUtf8() + "\"\n"));
    }

    // ---- no password in a log line

    void passwordsNeverLogged()
    {
        deviceHolds(CMD_SET_ADSL_CONFIG, "<ADSLConfig Enable=\"1\" Username=\"u\" Password=\"Adsl-Secret-1\" />");
        deviceHolds(CMD_SET_DDNS_CONFIG, "<DDNSConfig Enable=\"1\" Domain=\"d\" FreshInterval=\"60\" Password=\"Ddns-Secret-2\" />");
        deviceHolds(CMD_GET_PPTP_CONFIG, "<PPTPConfig Enable=\"1\" Server=\"s\" MTU=\"1400\" Password=\"Pptp-Secret-3\" />");
        deviceHolds(CMD_SET_PLATFORM_CONFIG, "<PlatformConfig><MarlixConfig Enable=\"1\" Server=\"10.0.0.1\" Port=\"7000\" "
                                             "Password=\"Plat-Secret-4\" /></PlatformConfig>");
        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        bool ok = true;
        auto run = [&](auto *page, const QString &typed) {
            ok = ok && page;
            if (!page)
                return;
            ok = ok && saveAndWaitForTheBox(page->saveButton());   // the device's password
            page->passwordEdit()->setText(typed);
            if constexpr (!std::is_same_v<std::decay_t<decltype(*page)>, NW_PPTP_Widget> &&
                          !std::is_same_v<std::decay_t<decltype(*page)>, NW_PlatformJoin_Widget>)
                page->confirmEdit()->setText(typed);
            ok = ok && saveAndWaitForTheBox(page->saveButton());   // a typed one
        };
        run(openShown<NW_ADSL_Widget>(Adsl), "Typed-Secret-5");
        run(openShown<NW_DDNS_Widget>(Ddns), "Typed-Secret-6");
        run(openShown<NW_PPTP_Widget>(Pptp), "Typed-Secret-7");
        run(openShown<NW_PlatformJoin_Widget>(Platform), "Typed-Secret-8");
        qInstallMessageHandler(previous);
        QVERIFY(ok);
        for (const QString &line : qAsConst(g_log))
            QVERIFY2(!line.contains("Secret"), qPrintable(line));
    }
};

QTEST_MAIN(TestRemoteCfgAccountPages)
#include "tst_remotecfg_account_pages.moc"
