// The GB28181 page from the dialog against devsim: the fill from 316, Save with the
// restart cycle read back from devsim, both bodies byte for byte and escaped, the checks
// in their order, GBK names typed and sent by the device, channel -1 for the read and the
// write, the write's failures and unreadable answers.

#include "remotecfg_dialog_fixture.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "network/nw_gb28181_widget.h"
#include "push_button.h"
#include "qctm_ip_address_edit.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_store.h"
#include "test_support.h"
#include "zel_wait_widge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QFormLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextCodec>
#include <QtTest>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

const QString kServerId = "34020000002000000001";
const QString kDevId = "34020000001320000001";
// "大门摄像机" and "前门" in GBK
const QByteArray kGateCameraGbk = QByteArray::fromHex("b4f3c3c5c9e3cff1bbfa");
const QByteArray kFrontGateGbk = QByteArray::fromHex("c7b0c3c5");

QString fromGbk(const QByteArray &b)
{
    return QTextCodec::codecForName("GBK")->toUnicode(b);
}

void clearIp(QCtmIPAddressEdit *e)
{
    for (int i = 0; i < 4; ++i)
        e->setSectionText(i, QString());
}

} // namespace

class TestRemoteCfgGb28181 : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;

    NW_GB28181_Widget *openPage(int channel = -1)
    {
        f.openDialog(m_camera, channel);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        if (!f.pickPage("GB28181 Setup"))
            return nullptr;
        auto *page = qobject_cast<NW_GB28181_Widget *>(f.dialog()->currentPage());
        if (!page || !f.waitForPage(page))
            return nullptr;
        f.presenter().boxes.clear();
        return page;
    }

    // the page, or a new dialog when the open one is not the GB28181 page
    NW_GB28181_Widget *currentOrOpen()
    {
        auto *page = f.dialog() ? qobject_cast<NW_GB28181_Widget *>(f.dialog()->currentPage()) : nullptr;
        return page ? page : openPage();
    }

    QList<ConfigStore::LoggedCommand> logged(int code)
    {
        QList<ConfigStore::LoggedCommand> out;
        for (const auto &c : f.simStore(0).commandLog())
            if (c.code == code)
                out << c;
        return out;
    }

    QByteArray lastBody(int code)
    {
        const auto l = logged(code);
        return l.isEmpty() ? QByteArray() : l.last().body;
    }

    // devsim's document, read in the code page it keeps it in
    QDomElement stored()
    {
        QDomDocument doc;
        const QByteArray text = f.simStore(0).document(CMD_GET_GB28181_CONFIG);
        doc.setContent(fromGbk(text));
        return doc.documentElement();
    }

    // values that pass every check, Enable on
    void fillGood(NW_GB28181_Widget *p)
    {
        p->enableBox()->setChecked(true);
        p->devPortEdit()->setText("5060");
        p->serverIdEdit()->setText(kServerId);
        p->serverNameEdit()->setText("3402000000");
        p->serverIpEdit()->setText("127.0.0.1");
        p->serverPortEdit()->setText("5060");
        p->devIdEdit()->setText(kDevId);
        p->passwdEdit()->setText("Abc1");
        p->passwdAgainEdit()->setText("Abc1");
        p->expiresEdit()->setText("3600");
        p->keepAliveEdit()->setText("60");
        p->keepAliveNumEdit()->setText("3");
    }

    bool saveAndWaitForTheRestart(NW_GB28181_Widget *page)
    {
        const int answered = f.answers().size();
        page->on_btnSave_clicked();
        return f.waitForCommand(0, CMD_SET_GB28181_CONFIG) && f.waitForAnswer(CMD_RESTART_NETWORK, 15000, answered) &&
               waitFor([&] { return f.dialog()->pageStack()->currentWidget() == page; });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Platform cam", "SUPPORT_GB28181")}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        QVERIFY(m_camera);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        f.simStore(0).restore();
        f.simStore(0).clearAnswerFaults();
        f.simStore(0).clearCommandLog();
        f.presenter().boxes.clear();
    }

    // ---- fill, Save, restart and read back

    void fillSaveAndReadBack()
    {
        // opened for a channel: the read and the write still go to the whole device
        NW_GB28181_Widget *page = openPage(0);
        QVERIFY(page);
        QCOMPARE(logged(CMD_GET_GB28181_CONFIG).size(), 1);
        QCOMPARE(logged(CMD_GET_GB28181_CONFIG).first().channel, -1);
        QCOMPARE(page->form()->rowCount(), 15);
        // devsim's seed: Enable off, so every row but the box is disabled
        QVERIFY(!page->enableBox()->isChecked());
        QVERIFY(!page->devPortEdit()->isEnabled() && !page->streamIdxBox()->isEnabled());
        QVERIFY(page->saveButton()->isEnabled());
        QCOMPARE(page->devPortEdit()->text(), QString("5060"));
        QCOMPARE(page->serverIdEdit()->text(), kServerId);
        QCOMPARE(page->serverIpEdit()->text(), QString("127.0.0.1"));
        QCOMPARE(page->devNameEdit()->text(), QString("IPC-S2"));
        QCOMPARE(page->alarmIdEdit()->text(), QString("34020000001340000001"));
        QCOMPARE(page->streamIdxBox()->currentIndex(), 0);
        QVERIFY(page->passwdEdit()->text().isEmpty());
        QCOMPARE(page->passwdEdit()->echoMode(), QLineEdit::Password);

        page->enableBox()->setChecked(true);
        QVERIFY(page->devPortEdit()->isEnabled() && page->serverIpEdit()->isEnabled());
        page->devPortEdit()->setText("5070");
        page->serverIdEdit()->setText("44020000002000000009");
        page->serverPortEdit()->setText("5080");
        page->devNameEdit()->setText("cam&1");
        page->passwdEdit()->setText("p&ss<");
        page->passwdAgainEdit()->setText("p&ss<");
        page->streamIdxBox()->setCurrentIndex(1);
        const QByteArray body =
            "<GB28181\r\nEnable=\"1\"\r\nDevPort=\"5070\"\r\nServerID=\"44020000002000000009\"\r\n"
            "ServerName=\"3402000000\"\r\nServerIP=\"127.0.0.1\"\r\nServerPort=\"5080\"\r\n"
            "DevName=\"cam&amp;1\"\r\nDevID=\"34020000001320000001\"\r\nPasswd=\"p&amp;ss&lt;\"\r\n"
            "Expires=\"3600\"\r\nKeepAlive=\"60\"\r\nKeepAliveNum=\"3\"\r\nStreamIdx=\"1\"\r\n"
            "AlarmID=\"34020000001340000001\"\r\n\r\n/>";
        QCOMPARE(page->gbBody(), body);

        const int answered = f.answers().size();
        f.simStore(0).setAnswerFault(CMD_RESTART_NETWORK, Fault::Silent);
        page->on_btnSave_clicked();
        QVERIFY(f.waitForCommand(0, CMD_RESTART_NETWORK));
        QCOMPARE(lastBody(CMD_SET_GB28181_CONFIG), body);
        QCOMPARE(logged(CMD_SET_GB28181_CONFIG).first().channel, -1);
        // the restart keeps the page's channel, and the waiting text covers the page until it is answered
        QCOMPARE(logged(CMD_RESTART_NETWORK).first().channel, 0);
        QTest::qWait(200);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), f.dialog()->waitPage());
        QCOMPARE(f.dialog()->waitPage()->waitText(), QString("Restarting the network, please wait..."));
        f.deliver(m_camera, CMD_RESTART_NETWORK, 0, QByteArray());
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        QVERIFY(f.presenter().boxes.isEmpty());   // no success box: the restart is the success
        QVERIFY(f.waitForAnswer(CMD_SET_GB28181_CONFIG, 5000, answered));

        const QDomElement gb = stored();
        QCOMPARE(gb.attribute("Enable"), QString("1"));
        QCOMPARE(gb.attribute("DevPort"), QString("5070"));
        QCOMPARE(gb.attribute("ServerID"), QString("44020000002000000009"));
        QCOMPARE(gb.attribute("DevName"), QString("cam&1"));
        QCOMPARE(gb.attribute("Passwd"), QString("p&ss<"));
        QCOMPARE(gb.attribute("StreamIdx"), QString("1"));

        // another page and back: read again, the saved values
        QVERIFY(f.pickPage("Network Status"));
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.pickPage("GB28181 Setup"));
        QVERIFY(f.waitForPage(page));
        QVERIFY(page->enableBox()->isChecked());
        QVERIFY(page->devPortEdit()->isEnabled());
        QCOMPARE(page->devPortEdit()->text(), QString("5070"));
        QCOMPARE(page->serverPortEdit()->text(), QString("5080"));
        QCOMPARE(page->devNameEdit()->text(), QString("cam&1"));
        QCOMPARE(page->passwdAgainEdit()->text(), QString("p&ss<"));
        QCOMPARE(page->streamIdxBox()->currentIndex(), 1);
        page->devNameEdit()->setText("say \"hi\"");
        QVERIFY(page->gbBody().contains("\r\nDevName=\"say &quot;hi&quot;\"\r\n"));
        page->devNameEdit()->setText("cam&1");
        if (DialogFixture::onRealDisplay())
            f.grab("gb28181_setup.png");
    }

    // ---- checks: each row one field changed from values that pass

    void checks_data()
    {
        QTest::addColumn<int>("field");   // index into the edits below; -1 none, -2 every field emptied
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString port = "Please enter a valid:Local SIP port", sid = "Please enter a valid:SIP Server ID",
                      domain = "Please enter a valid:SIP Server Domain",
                      ip = "Please enter a valid:SIP Server IP Address", sport = "Please enter a valid:SIP Server port",
                      id = "Please enter a valid:SIP User Auth ID", pw = "Please enter a valid:SIP User Auth Password",
                      pw2 = "Please enter a valid:Two passwords are different",
                      exp = "Please enter a valid:Regist Expires Date", hb = "Please enter a valid:Heart beating cycle",
                      hbn = "Please enter a valid:Max heartbeat timeout times";
        QTest::newRow("all pass") << -1 << "" << "";
        QTest::newRow("every field empty: the first check") << -2 << "" << port;
        QTest::newRow("local port 1024") << 0 << "1024" << port;
        QTest::newRow("local port 1025") << 0 << "1025" << "";
        QTest::newRow("local port 65536") << 0 << "65536" << port;
        QTest::newRow("server id 19 digits") << 1 << "3402000000200000000" << sid;
        QTest::newRow("domain empty") << 2 << "" << domain;
        QTest::newRow("server ip empty is 0.0.0.0") << 3 << "" << "";
        QTest::newRow("server port 0") << 4 << "0" << sport;
        QTest::newRow("server port 65535") << 4 << "65535" << "";
        QTest::newRow("id 19 digits") << 5 << "3402000000132000000" << id;
        QTest::newRow("password empty") << 6 << "" << pw;
        QTest::newRow("passwords differ in case") << 7 << "abc1" << pw2;
        QTest::newRow("registration 99") << 8 << "99" << exp;
        QTest::newRow("registration 100000") << 8 << "100000" << "";
        QTest::newRow("registration 100001") << 8 << "100001" << exp;
        QTest::newRow("heartbeat 4") << 9 << "4" << hb;
        QTest::newRow("heartbeat 3601") << 9 << "3601" << hb;
        QTest::newRow("heartbeat times 2") << 10 << "2" << hbn;
        QTest::newRow("heartbeat times 255") << 10 << "255" << "";
        QTest::newRow("heartbeat times 256") << 10 << "256" << hbn;
    }
    void checks()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        NW_GB28181_Widget *page = currentOrOpen();
        QVERIFY(page);
        fillGood(page);
        const QList<QLineEdit *> e = {page->devPortEdit(), page->serverIdEdit(), page->serverNameEdit(), nullptr,
                                      page->serverPortEdit(), page->devIdEdit(), page->passwdEdit(),
                                      page->passwdAgainEdit(), page->expiresEdit(), page->keepAliveEdit(),
                                      page->keepAliveNumEdit()};
        for (int i = 0; i < e.size(); ++i) {
            if (i != field && field != -2)
                continue;
            if (i == 3)
                clearIp(page->serverIpEdit());
            else
                e[i]->setText(text);
        }
        QCOMPARE(page->checkFailure(), message);
        if (field == 3)
            QVERIFY(page->gbBody().contains("\r\nServerIP=\"0.0.0.0\"\r\n"));
    }

    void failedCheckSendsNothing()
    {
        NW_GB28181_Widget *page = currentOrOpen();
        QVERIFY(page);
        fillGood(page);
        page->keepAliveNumEdit()->setText("256");
        page->on_btnSave_clicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Please enter a valid:Max heartbeat timeout times"));
        QTest::qWait(200);
        QCOMPARE(f.commandCount(0, CMD_SET_GB28181_CONFIG), 0);
        QCOMPARE(page->keepAliveNumEdit()->text(), QString("256"));
    }

    void enableOffSendsOnlyTheShortBody()
    {
        f.simStore(0).setAnswerFault(CMD_GET_GB28181_CONFIG, Fault::Body, false, 0,
                                     "<GB28181 Enable=\"1\" DevPort=\"5060\" ServerID=\"" + kServerId.toLatin1() +
                                         "\" ServerName=\"3402000000\" ServerIP=\"127.0.0.1\" ServerPort=\"5060\" "
                                         "DevName=\"a\" DevID=\"" + kDevId.toLatin1() +
                                         "\" Passwd=\"x\" Expires=\"3600\" KeepAlive=\"60\" KeepAliveNum=\"3\" "
                                         "StreamIdx=\"0\" AlarmID=\"1\" />");
        NW_GB28181_Widget *page = openPage();
        QVERIFY(page);
        QVERIFY(page->enableBox()->isChecked());
        page->devPortEdit()->setText("1");
        page->serverIdEdit()->setText("12");
        page->enableBox()->setChecked(false);
        QVERIFY(!page->devPortEdit()->isEnabled() && !page->serverIpEdit()->isEnabled());
        QVERIFY(page->checkFailure().isEmpty());
        QVERIFY(saveAndWaitForTheRestart(page));
        QCOMPARE(lastBody(CMD_SET_GB28181_CONFIG), QByteArray("<GB28181\r\nEnable=\"0\"\r\n\r\n/>"));
        QVERIFY(f.presenter().boxes.isEmpty());
        QCOMPARE(stored().attribute("Enable"), QString("0"));
        QCOMPARE(stored().attribute("DevPort"), QString("5060"));   // the rest stays as the device had it
    }

    // ---- GBK names

    void gbkNamesRoundTrip()
    {
        // typed: out as GBK bytes, kept by devsim, shown again after a new read
        NW_GB28181_Widget *page = openPage();
        QVERIFY(page);
        fillGood(page);
        page->devNameEdit()->setText(fromGbk(kGateCameraGbk));
        QVERIFY(saveAndWaitForTheRestart(page));
        QVERIFY(lastBody(CMD_SET_GB28181_CONFIG).contains("\r\nDevName=\"" + kGateCameraGbk + "\"\r\n"));
        QCOMPARE(stored().attribute("DevName"), QString::fromUtf8("大门摄像机"));
        QVERIFY(f.pickPage("Network Status"));
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.pickPage("GB28181 Setup"));
        QVERIFY(f.waitForPage(page));
        QCOMPARE(page->devNameEdit()->text(), QString::fromUtf8("大门摄像机"));

        // the device's own GBK name with a stream index the box lacks: shown right, sent back
        // byte for byte, and the index as -1
        QVERIFY(f.pickPage("Network Status"));
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        f.simStore(0).setAnswerFault(CMD_GET_GB28181_CONFIG, Fault::Body, false, 0,
                                     "<GB28181 Enable=\"1\" DevPort=\"5060\" ServerID=\"" + kServerId.toLatin1() +
                                         "\" ServerName=\"3402000000\" ServerIP=\"127.0.0.1\" ServerPort=\"5060\" "
                                         "DevName=\"" + kFrontGateGbk + "&\" DevID=\"" + kDevId.toLatin1() +
                                         "\" Passwd=\"Abc1\" Expires=\"3600\" KeepAlive=\"60\" KeepAliveNum=\"3\" "
                                         "StreamIdx=\"2\" AlarmID=\"1\" />");
        f.simStore(0).clearCommandLog();
        QVERIFY(f.pickPage("GB28181 Setup"));
        QVERIFY(f.waitForPage(page));
        QCOMPARE(page->devNameEdit()->text(), QString::fromUtf8("前门&"));
        QCOMPARE(page->streamIdxBox()->currentIndex(), -1);
        QVERIFY(saveAndWaitForTheRestart(page));
        const QByteArray body = lastBody(CMD_SET_GB28181_CONFIG);
        QVERIFY(body.contains("\r\nDevName=\"" + kFrontGateGbk + "&amp;\"\r\n"));
        QVERIFY(body.contains("\r\nStreamIdx=\"-1\"\r\n"));
        QCOMPARE(stored().attribute("DevName"), QString::fromUtf8("前门&"));
    }

    // ---- the write's failures and unreadable answers

    void failedWriteShowsTheFailureAndRestartsNothing_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("not answered") << int(Fault::Silent);
    }
    void failedWriteShowsTheFailureAndRestartsNothing()
    {
        QFETCH(int, fault);
        NW_GB28181_Widget *page = openPage();
        QVERIFY(page);
        fillGood(page);
        const bool silent = Fault(fault) == Fault::Silent;
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "500");   // the wait ends 2.5 s after the send
        f.simStore(0).setAnswerFault(CMD_SET_GB28181_CONFIG, Fault(fault), false, -1);
        page->on_btnSave_clicked();
        const bool boxed = waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 8000);
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(boxed);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_GB28181_CONFIG), 1);
        QCOMPARE(f.commandCount(0, CMD_RESTART_NETWORK), 0);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        QCOMPARE(stored().attribute("Enable"), QString("0"));
    }

    void unreadableAnswersKeepTheShownValues_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("malformed") << int(Fault::Malformed) << QByteArray();
        QTest::newRow("cut") << int(Fault::Cut) << QByteArray();
        QTest::newRow("no Enable") << int(Fault::Body) << QByteArray("<GB28181 DevPort=\"6000\" DevName=\"other\" />");
        QTest::newRow("another root") << int(Fault::Body) << QByteArray("<LANConfig DevPort=\"6000\" Enable=\"1\" />");
    }
    void unreadableAnswersKeepTheShownValues()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        NW_GB28181_Widget *page = openPage();
        QVERIFY(page);
        QVERIFY(f.pickPage("Time Setup"));
        QVERIFY(f.waitForPage(PAGE_TIME_SETUP));
        f.presenter().boxes.clear();
        f.simStore(0).setAnswerFault(CMD_GET_GB28181_CONFIG, Fault(fault), false, 0, body);
        QVERIFY(f.pickPage("GB28181 Setup"));
        QVERIFY(f.waitForAnswer(CMD_GET_GB28181_CONFIG));
        QTest::qWait(100);
        QCOMPARE(page->devPortEdit()->text(), QString("5060"));
        QCOMPARE(page->devNameEdit()->text(), QString("IPC-S2"));
        QVERIFY(!page->enableBox()->isChecked());
        QCOMPARE(RemoteCfgStore::instance()->GB28181.DevPort, QString("5060"));
        const bool notice = Fault(fault) != Fault::Body || body.startsWith("<LANConfig");
        if (notice) {
            QCOMPARE(f.presenter().boxes.size(), 1);
            QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
            QCOMPARE(f.dialog()->pageStack()->currentWidget(), f.dialog()->waitPage());
        } else {
            QVERIFY(f.presenter().boxes.isEmpty());
            QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        }
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgGb28181)
#include "tst_remotecfg_gb28181.moc"
