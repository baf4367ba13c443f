// The recorder's GB28181 page and its two SIP ID dialogs against devsim: the form and both
// tables from the 2015 answer, the ordered checks of Apply, the 2035 body byte for byte and
// its acknowledgement, the dialogs' refusals, bad answers and random answers.

#include "nvr_config_fixture.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "gb28181_answer.h"
#include "gb28181_edit_video_chn_dlg.h"
#include "gb28181_edit_video_input_dlg.h"
#include "nvr_write_tracker.h"
#include "qsys_cnf_gb28181_setting.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include <cstring>
#include <memory>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

const int kDev = NvrConfigFixture::GbRecorder;

// a recorder answer of four channels; parts replaced by the cases
QByteArray gbAnswer(const QByteArray &extra = "ProtoCol=\"1\" StreamType=\"0\" ch_SipDeviceReport=\"1011\"",
                    const QByteArray &alarm = "<AlarmInputID AlarmInputIDNum=\"2\" AlarmIn_1=\"34020000001340000001\" "
                                              "AlarmIn_2=\"34020000001340000002\" AlarmIn_SipDeviceReport=\"10\" />")
{
    return "<GB28181Config Enable=\"1\" DefaultLanIndex=\"1\" LocalPort=\"5060\" SipServerID=\"34020000002000000001\" "
           "SipServerDomain=\"3402000000\" SipServerIP=\"192.168.1.200\" SipServerPort=\"5061\" "
           "SipUserID=\"34020000001320000001\" SipUserPassword=\"pw\" SipRegExpires=\"3600\" SipHeartBeatCycle=\"60\" "
           "SipHeartBeatTimeOutNum=\"3\" ch1_SipDeviceID=\"34020000001310000001\" ch2_SipDeviceID=\"34020000001310000002\" "
           "ch3_SipDeviceID=\"34020000001310000003\" ch4_SipDeviceID=\"34020000001310000004\" " +
           extra + " />\n" + alarm;
}

template <typename T> T *child(QObject *o, const char *name)
{
    T *c = o->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}
QLineEdit *edit(QObject *page, const char *name) { return child<QLineEdit>(page, name); }
QString message(QObject *o) { return child<QLabel>(o, "m_lblTextInfo")->text(); }

QPushButton *editButton(QTableWidget *t, int row)
{
    QWidget *cell = t->cellWidget(row, 2);
    return cell ? cell->findChild<QPushButton *>() : nullptr;
}
QCheckBox *reportBox(QTableWidget *t, int row)
{
    QWidget *cell = t->cellWidget(row, 3);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

} // namespace

class TestNvrGb28181 : public QObject {
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_nvr = nullptr;
    DKV_DEV_INFO m_noAlarm;   // a four-channel recorder without the alarm-input capability

    CNVRConfig *w() { return f.window(); }

    // a page of its own on the window, as the window makes it, loaded for a recorder
    std::unique_ptr<QSysCnfGB28181Setting> freshPage(const QByteArray &answer, DKV_DEV_INFO *device = nullptr,
                                                     bool multipleIp = true, bool lanMode = true)
    {
        auto p = std::make_unique<QSysCnfGB28181Setting>(9, w());
        p->setWindowFlags(Qt::Window);
        p->resize(900, 700);
        p->show();
        p->setMultipleIp(multipleIp);
        p->setNetworkLanMode(lanMode);
        p->clearPage();
        p->setDevice(device ? device : m_nvr);
        if (!answer.isEmpty())
            p->parseGB28181Config(answer.constData());
        return p;
    }

    QByteArray bodyOf(QSysCnfGB28181Setting *p)
    {
        QString failure;
        const QByteArray body = p->gbBody(&failure);
        if (body.isEmpty())
            qWarning("refused: %s", qPrintable(failure));
        return body;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start(&error), qPrintable(error));
        m_nvr = f.lanRecorder(kDev);
        QVERIFY(m_nvr && m_nvr->bGb28181Nvr && m_nvr->bGb28181AlarmInput && m_nvr->iChannelCount == 4);
        m_noAlarm.iChannelCount = m_nvr->iChannelCount;
        m_noAlarm.bGb28181Nvr = 1;
        m_noAlarm.bGb28181AlarmInput = 0;
    }

    void cleanupTestCase() { f.stop(); }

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

    void readEditWriteReadBack()
    {
        CNVRConfig *window = f.open(m_nvr, 0, 7);
        bool listed = false;
        for (const NvrMenuEntry &e : window->entries(7))
            listed = listed || (e.itemId == 9 && e.text == "GB28181");
        QVERIFY(listed);
        window->showPage(9);
        QSysCnfGB28181Setting *p = window->gb28181Page();
        QCOMPARE(window->pageStack()->currentWidget(), p);
        QTableWidget *t = p->channelTable();
        QVERIFY(waitFor([&] { return t->rowCount() == 4 && editButton(t, 3); }));
        QCOMPARE(edit(p, "m_lineEditSipSvrID")->text(), QString("34020000002000000001"));
        QCOMPARE(edit(p, "m_lineEditSipPort")->text(), QString("5060"));
        QCOMPARE(edit(p, "m_lineEditSipSvrIP")->text(), QString("127.0.0.1"));
        QCOMPARE(edit(p, "m_lineEditAuthPass")->text(), QString("gb281812"));
        QVERIFY(!t->isColumnHidden(3));
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(t->item(r, 0)->text(), QString::number(r + 1));
            QVERIFY(reportBox(t, r) && reportBox(t, r)->isChecked());
        }
        QVERIFY(p->inputTab()->isVisible());
        QCOMPARE(p->inputTable()->rowCount(), 2);

        // the seed has the platform off: its tables are disabled until Enable
        QCheckBox *enable = child<QCheckBox>(p, "m_EnableChkBox");
        QVERIFY(!enable->isChecked() && !t->isEnabled());
        enable->click();
        QVERIFY(t->isEnabled());

        // channel 2's id in its dialog
        editButton(t, 1)->click();
        GB28181EditVideoChnDlg *d = p->channelDialog();
        QVERIFY(d->isVisible());
        QCOMPARE(d->form().title->text(), QString("Video channel SIP ID-Channel2"));
        QCOMPARE(d->form().edit->text(), QString("34020000001310000002"));
        d->form().edit->setText("34020000001310000022");
        d->form().ok->click();
        QVERIFY(!d->isVisible());
        QCOMPARE(t->item(1, 1)->text(), QString("34020000001310000022"));
        reportBox(t, 2)->setChecked(false);

        child<QPushButton>(p, "m_btnSave")->click();
        QVERIFY(f.waitForCommand(kDev, 2035));
        const QByteArray body = f.sent(kDev, 2035).first().body;
        QVERIFY2(body.startsWith("<GB28181Config\r\nEnable=\"1\"\r\n"), body.constData());
        QVERIFY2(body.contains("\r\nch2_SipDeviceID=\"34020000001310000022\"\r\n"), body.constData());
        QVERIFY(body.contains("\r\nch_SipDeviceReport=\"1101\"\r\n/>"));
        QVERIFY(waitFor([&] { return f.hintShown(); }));
        QCOMPARE(f.hintText(), QString("Config Success"));
        const QByteArray doc = f.store(kDev).document(2015);
        QVERIFY2(doc.contains("ch2_SipDeviceID=\"34020000001310000022\""), doc.constData());
        QVERIFY(doc.contains("ch_SipDeviceReport=\"1101\""));

        // entering the item again reads everything back
        f.closeHint();
        window->showPage(9);
        QVERIFY(waitFor([&] { return t->rowCount() == 4 && t->item(1, 1)
                                     && t->item(1, 1)->text() == "34020000001310000022"; }));
        QVERIFY(!reportBox(t, 2)->isChecked() && reportBox(t, 3)->isChecked());
        QVERIFY(enable->isChecked() && t->isEnabled());
        QCOMPARE(edit(p, "m_lineEditSipSvrID")->text(), QString("34020000002000000001"));
        QCOMPARE(QByteArray(p->channelEntries().at(1).id), QByteArray("34020000001310000022"));
        window->hide();
    }

    void noGb28181ItemWithoutTheCapability()
    {
        DKV_DEV_INFO *plain = f.lanRecorder(NvrConfigFixture::PlainRecorder);
        QVERIFY(plain && !plain->bGb28181Nvr);
        CNVRConfig *window = f.open(plain, 0, 7);
        for (const NvrMenuEntry &e : window->entries(7))
            QVERIFY(e.itemId != 9);
        window->hide();
    }

    // ---- the checks of Apply, in their order

    void checks_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("typed");   // field, text, ...
        QTest::addColumn<QString>("expected");    // empty: the body is built
        const QByteArray base = gbAnswer();
        auto row = [&](const char *name, const QStringList &t, const QString &e, const QByteArray &a = {}) {
            QTest::newRow(name) << (a.isEmpty() ? base : a) << t << e;
        };
        const QString port = "Please enter a valid:Local SIP port", svrId = "Please enter a valid:SIP Server ID",
                      svrPort = "Please enter a valid:SIP Server port", auth = "Please enter a valid:SIP User Auth ID";
        row("local port 1024", {"m_lineEditSipPort", "1024"}, port);
        row("local port 1025", {"m_lineEditSipPort", "1025"}, "");
        row("local port 65535", {"m_lineEditSipPort", "65535"}, "");
        row("local port 65536", {"m_lineEditSipPort", "65536"}, port);
        row("server id 19", {"m_lineEditSipSvrID", QString(19, '1')}, svrId);
        row("server id 20", {"m_lineEditSipSvrID", QString(20, '1')}, "");
        row("server id 21 keeps 20", {"m_lineEditSipSvrID", QString(21, '1')}, "");
        row("domain empty", {"m_lineEditSipSvrDomain", ""}, "Please enter a valid:SIP Server Domain");
        row("server address", {"m_lineEditSipSvrIP", "192.168.1"}, "Please enter a valid:SIP Server IP Address");
        row("server port 0", {"m_lineEditSipSvrPort", "0"}, svrPort);
        row("server port 65535", {"m_lineEditSipSvrPort", "65535"}, "");
        row("auth id 19", {"m_lineEditAuthID", QString(19, '2')}, auth);
        row("auth id 20", {"m_lineEditAuthID", QString(20, '2')}, "");
        row("auth id 21 keeps 20", {"m_lineEditAuthID", QString(21, '2')}, "");
        row("password empty", {"m_lineEditAuthPass", ""}, "Please enter a valid:SIP User Auth Password");
        row("expiry 99", {"m_lineEditRegExpDate", "99"}, "Please enter a valid:Regist Expires Date");
        row("expiry 100001", {"m_lineEditRegExpDate", "100001"}, "Please enter a valid:Regist Expires Date");
        row("heartbeat 4", {"m_lineEditHbCycle", "4"}, "Please enter a valid:Heart beating cycle");
        row("heartbeat 3601", {"m_lineEditHbCycle", "3601"}, "Please enter a valid:Heart beating cycle");
        row("timeout 2", {"m_lineEditHbTimes", "2"}, "Please enter a valid:Max heartbeat timeout times");
        row("timeout 256", {"m_lineEditHbTimes", "256"}, "Please enter a valid:Max heartbeat timeout times");
        row("first failure wins", {"m_lineEditHbTimes", "2", "m_lineEditSipPort", ""}, port);
        QByteArray shortId = base;
        shortId.replace("ch3_SipDeviceID=\"34020000001310000003\"", "ch3_SipDeviceID=\"3402\"");
        row("channel id short", {}, "Please enter a valid:Video channel SIP ID", shortId);
        QByteArray missingId = base;
        missingId.replace("ch4_SipDeviceID=\"34020000001310000004\"", "");
        row("channel id missing", {}, "Please enter a valid:Video channel SIP ID", missingId);
        QByteArray shortInput = base;
        shortInput.replace("AlarmIn_2=\"34020000001340000002\"", "AlarmIn_2=\"3402000000134000000\"");
        row("alarm input id 19", {}, "Please enter a valid:Alarm input SIP ID", shortInput);
        QByteArray bothShort = shortId;
        bothShort.replace("AlarmIn_2=\"34020000001340000002\"", "AlarmIn_2=\"1\"");
        row("channel before input", {}, "Please enter a valid:Video channel SIP ID", bothShort);
    }
    void checks()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, typed);
        QFETCH(QString, expected);
        auto p = freshPage(answer);
        for (int i = 0; i + 1 < typed.size(); i += 2)
            edit(p.get(), qPrintable(typed[i]))->setText(typed[i + 1]);
        QString failure;
        const QByteArray body = p->gbBody(&failure);
        QCOMPARE(failure, expected);
        QCOMPARE(body.isEmpty(), !expected.isEmpty());
        if (expected.isEmpty())
            return;
        // through Apply: the message on the line and nothing sent
        child<QPushButton>(p.get(), "m_btnSave")->click();
        QCOMPARE(message(p.get()), expected);
        QTest::qWait(100);
        QCOMPARE(f.count(kDev, 2035), 0);
    }

    // ---- the body, byte for byte

    void goldenBodies_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("alarmInput");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray head = "<GB28181Config\r\nEnable=\"1\"\r\n";
        const QByteArray fields =
            "LocalPort=\"5060\"\r\nSipServerID=\"34020000002000000001\"\r\nSipServerDomain=\"3402000000\"\r\n"
            "SipServerIP=\"192.168.1.200\"\r\nSipServerPort=\"5061\"\r\nSipUserID=\"34020000001320000001\"\r\n"
            "SipUserPassword=\"pw\"\r\nSipRegExpires=\"3600\"\r\nSipHeartBeatCycle=\"60\"\r\n"
            "SipHeartBeatTimeOutNum=\"3\"\r\nch1_SipDeviceID=\"34020000001310000001\"\r\n"
            "ch2_SipDeviceID=\"34020000001310000002\"\r\nch3_SipDeviceID=\"34020000001310000003\"\r\n"
            "ch4_SipDeviceID=\"34020000001310000004\"\r\n";
        QTest::newRow("report and inputs")
            << gbAnswer() << true
            << head + "ProtoCol=\"1\"\r\nStreamType=\"0\"\r\nDefaultLanIndex=\"1\"\r\n" + fields +
                   "ch_SipDeviceReport=\"1011\"\r\n/>\r\n<AlarmInputID \r\nAlarmInputIDNum=\"2\"\r\n"
                   "AlarmIn_1=\"34020000001340000001\"\r\nAlarmIn_2=\"34020000001340000002\"\r\n"
                   "AlarmIn_SipDeviceReport=\"10\"\r\n/>";
        QTest::newRow("no report, no protocol rows, no inputs")
            << gbAnswer("", "") << false << head + "DefaultLanIndex=\"1\"\r\n" + fields + "/>";
        // the recorder ignores alarm inputs without the capability: the element is not read nor sent
        QTest::newRow("inputs without the capability")
            << gbAnswer("ch_SipDeviceReport=\"0100\"") << false
            << head + "DefaultLanIndex=\"1\"\r\n" + fields + "ch_SipDeviceReport=\"0100\"\r\n/>";
    }
    void goldenBodies()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, alarmInput);
        QFETCH(QByteArray, expected);
        auto p = freshPage(answer, alarmInput ? m_nvr : &m_noAlarm);
        QCOMPARE(p->inputTab()->isHidden(), !alarmInput);
        QCOMPARE(bodyOf(p.get()), expected);
    }

    // ---- the page's shapes from the answer

    void reportColumn()
    {
        auto none = freshPage(gbAnswer(""));
        QTableWidget *t = none->channelTable();
        QCOMPARE(t->rowCount(), 4);
        QVERIFY(t->isColumnHidden(3));
        QVERIFY(!bodyOf(none.get()).contains("ch_SipDeviceReport"));

        // rows past a short report have no box and go out as "0"
        auto shortReport = freshPage(gbAnswer("ch_SipDeviceReport=\"11\""));
        t = shortReport->channelTable();
        QVERIFY(!t->isColumnHidden(3));
        QVERIFY(reportBox(t, 0) && reportBox(t, 1) && !reportBox(t, 2) && !reportBox(t, 3));
        reportBox(t, 0)->setChecked(false);
        QVERIFY(bodyOf(shortReport.get()).contains("\r\nch_SipDeviceReport=\"0100\"\r\n"));
    }

    void lanChoice_data()
    {
        QTest::addColumn<bool>("multipleIp");
        QTest::addColumn<bool>("lanMode");
        QTest::newRow("both") << true << true;
        QTest::newRow("multiple ip only") << true << false;
        QTest::newRow("lan mode only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void lanChoice()
    {
        QFETCH(bool, multipleIp);
        QFETCH(bool, lanMode);
        auto p = freshPage(gbAnswer(), m_nvr, multipleIp, lanMode);
        const bool offered = multipleIp && lanMode;
        QCOMPARE(child<QLabel>(p.get(), "m_labelNetWork")->isVisible(), offered);
        QComboBox *lan = child<QComboBox>(p.get(), "m_cbxLanMode");
        QCOMPARE(lan->isVisible(), offered);
        lan->setCurrentIndex(1);   // a hidden choice never reaches the body
        QVERIFY(bodyOf(p.get()).contains(offered ? "\r\nDefaultLanIndex=\"1\"\r\n" : "\r\nDefaultLanIndex=\"0\"\r\n"));
    }

    void protocolRowsOnlyWhenGiven()
    {
        auto p = freshPage(gbAnswer("ProtoCol=\"1\" StreamType=\"\""));
        QVERIFY(child<QComboBox>(p.get(), "m_cbxProtoCol")->isVisible());
        QCOMPARE(child<QComboBox>(p.get(), "m_cbxProtoCol")->currentIndex(), 1);
        QVERIFY(!child<QComboBox>(p.get(), "m_cbxStreamType")->isVisible());
        QVERIFY(!child<QLabel>(p.get(), "m_labelStreamType")->isVisible());
        const QByteArray body = bodyOf(p.get());
        QVERIFY(body.contains("\r\nProtoCol=\"1\"\r\n") && !body.contains("StreamType"));
        // the next answer without them hides the row again
        p->parseGB28181Config(gbAnswer("").constData());
        QVERIFY(!child<QComboBox>(p.get(), "m_cbxProtoCol")->isVisible());
    }

    void enableOffStillChecksAndSends()
    {
        QByteArray off = gbAnswer();
        off.replace("Enable=\"1\"", "Enable=\"0\"");
        auto p = freshPage(off);
        QCheckBox *enable = child<QCheckBox>(p.get(), "m_EnableChkBox");
        QVERIFY(!enable->isChecked());
        QVERIFY(!edit(p.get(), "m_lineEditSipPort")->isEnabled() && !p->channelTable()->isEnabled()
                && !p->inputTable()->isEnabled() && !child<QComboBox>(p.get(), "m_cbxProtoCol")->isEnabled());
        QVERIFY(child<QComboBox>(p.get(), "m_cbxLanMode")->isEnabled() && enable->isEnabled());
        const QByteArray body = bodyOf(p.get());
        QVERIFY(body.startsWith("<GB28181Config\r\nEnable=\"0\"\r\n") && body.contains("ch4_SipDeviceID"));
        edit(p.get(), "m_lineEditHbTimes")->setText("2");
        QString failure;
        QVERIFY(p->gbBody(&failure).isEmpty());   // the checks still hold
        enable->click();
        QVERIFY(edit(p.get(), "m_lineEditSipPort")->isEnabled() && p->channelTable()->isEnabled());
    }

    void columnWidths()
    {
        auto p = freshPage(gbAnswer(""));
        QTableWidget *t = p->channelTable();
        struct Case { int width; bool report; QVector<int> columns; };
        const Case cases[] = {{502, false, {100, 300, 80}},
                              {502, true, {83, 250, 66, 83}},
                              {802, false, {160, 480, 128}},
                              {802, true, {133, 400, 106, 133}}};
        for (const Case &c : cases) {
            p->channelTable()->setColumnHidden(3, !c.report);
            t->setFixedWidth(c.width);
            p->refreshPage();
            for (int i = 0; i < c.columns.size(); ++i)
                QCOMPARE(t->columnWidth(i), c.columns[i]);
        }
    }

    void tabsSwitchTables()
    {
        auto p = freshPage(gbAnswer());
        QStackedWidget *stack = child<QStackedWidget>(p.get(), "m_stackedWidget");
        QTest::mouseClick(p->inputTab(), Qt::LeftButton);
        QCOMPARE(p->shownTable(), 1);
        QCOMPARE(stack->currentWidget(), p->inputTable());
        QVERIFY(p->inputTab()->styleSheet().contains("236,108,0"));
        // the table that was behind fills the stack's width
        const int w = p->inputTable()->width();
        QCOMPARE(w, stack->width());
        QCOMPARE(p->inputTable()->columnWidth(1), (w - 2) * 30 / 60);
        QTest::mouseClick(p->channelTab(), Qt::LeftButton);
        QCOMPARE(stack->currentWidget(), p->channelTable());
        QVERIFY(p->channelTab()->styleSheet().contains("236,108,0"));
    }

    // ---- the dialogs

    void channelDialog()
    {
        auto p = freshPage(gbAnswer());
        QTableWidget *t = p->channelTable();
        GB28181EditVideoChnDlg *d = p->channelDialog();
        const QString refused = "Please enter a valid:Video channel SIP ID";
        editButton(t, 1)->click();
        QVERIFY(d->isVisible());
        QCOMPARE(d->number(), 2);

        struct Case { QString id; bool accepted; };
        const Case cases[] = {{QString(19, '5'), false},
                              {"34020000001310000001", false},   // channel 1's
                              {"34020000001310000002", true},    // its own
                              {"ABCDEFGHIJklmnopqrst", true}};   // no validator: letters too
        for (const Case &c : cases) {
            editButton(t, 1)->click();
            d->form().edit->setText(c.id);
            d->form().ok->click();
            QCOMPARE(d->isVisible(), !c.accepted);
            if (c.accepted) {
                QCOMPARE(t->item(1, 1)->text(), c.id);
                QCOMPARE(QString::fromLatin1(p->channelEntries().at(1).id), c.id);
            } else {
                QCOMPARE(message(d), refused);
            }
        }
        // 21 typed: the edit keeps 20
        editButton(t, 1)->click();
        d->form().edit->setText(QString(21, '7'));
        QCOMPARE(d->form().edit->text().size(), 20);
        d->form().cancel->click();
        QVERIFY(message(d).isEmpty());

        QCOMPARE(p->applyChannelSipId(1, 2, "34020000001310000001"), 1);
        QCOMPARE(p->applyChannelSipId(0, 1, "34020000001310000001"), 0);
        QCOMPARE(p->applyChannelSipId(1, 3, "34020000001310000099"), 2);   // row 1 is channel 2
        QCOMPARE(p->applyChannelSipId(9, 2, "34020000001310000099"), 2);
        QCOMPARE(p->applyChannelSipId(1, 5, "34020000001310000099"), 2);

        // the row is gone when OK comes: the dialog closes, nothing changes
        editButton(t, 2)->click();
        d->form().edit->setText("34020000001310000099");
        p->clearPage();
        d->form().ok->click();
        QVERIFY(!d->isVisible());
        QCOMPARE(QByteArray(p->channelEntries().at(2).id), QByteArray("34020000001310000003"));

        // a refusal stays on the line after an accepted id until Cancel or Close
        p->parseGB28181Config(gbAnswer().constData());
        editButton(t, 0)->click();
        d->form().edit->setText("1");
        d->form().ok->click();
        QCOMPARE(message(d), refused);
        d->form().edit->setText("34020000001310000077");
        d->form().ok->click();
        QVERIFY(!d->isVisible());
        editButton(t, 3)->click();
        QCOMPARE(d->form().title->text(), QString("Video channel SIP ID-Channel4"));
        QCOMPARE(message(d), refused);
        d->form().close->click();
        QVERIFY(!d->isVisible() && message(d).isEmpty());
    }

    void inputDialogAndLayouts()
    {
        auto p = freshPage(gbAnswer());
        QTableWidget *t = p->inputTable();
        GB28181EditVideoInputDlg *d = p->inputDialog();
        QTest::mouseClick(p->inputTab(), Qt::LeftButton);
        editButton(t, 1)->click();
        QVERIFY(d->isVisible());
        QCOMPARE(d->form().title->text(), QString("Alarm Input SIP ID-Input2"));
        d->form().edit->setText("34020000001340000001");   // input 1's
        d->form().ok->click();
        QCOMPARE(message(d), QString("Please enter a valid:Alarm input SIP ID"));
        d->form().edit->setText("34020000001340000009");
        d->form().ok->click();
        QVERIFY(!d->isVisible());
        QVERIFY(bodyOf(p.get()).contains("\r\nAlarmIn_2=\"34020000001340000009\"\r\n"));

        // a page refresh lays out the channel dialog from its size; the input dialog keeps the form
        p->resize(1000, 760);
        p->refreshPage();
        const GbSipIdForm &c = p->channelDialog()->form();
        QCOMPARE(c.ok->geometry(), QRect(180, 257, 75, 23));
        QCOMPARE(c.cancel->geometry(), QRect(305, 257, 75, 23));
        QCOMPARE(c.label->geometry(), QRect(30, 117, 120, 22));
        QCOMPARE(c.edit->geometry(), QRect(170, 117, 200, 22));
        QCOMPARE(c.info->geometry(), QRect(20, 213, 250, 22));
        QCOMPARE(d->form().ok->geometry(), QRect(80, 240, 75, 23));
        QCOMPARE(d->form().edit->geometry(), QRect(180, 100, 181, 20));
    }

    // ---- device texts and bad answers

    void deviceTextsGoOutEscaped()
    {
        // a recorder that escapes its values and one that leaves a bare '&'
        auto p = freshPage(gbAnswer().replace(
            "SipServerDomain=\"3402000000\"", "SipServerDomain=\"34&amp;02&quot;00\"").replace(
            "SipUserID=\"34020000001320000001\"", "SipUserID=\"3402000000132&amp;&quot;00001\""));
        QCOMPARE(edit(p.get(), "m_lineEditSipSvrDomain")->text(), QString("34&02\"00"));
        QCOMPARE(edit(p.get(), "m_lineEditAuthID")->text(), QString("3402000000132&\"00001"));
        auto bare = freshPage(gbAnswer().replace("SipServerDomain=\"3402000000\"", "SipServerDomain=\"34&02\""));
        QCOMPARE(edit(bare.get(), "m_lineEditSipSvrDomain")->text(), QString("34&02"));

        child<QPushButton>(p.get(), "m_btnSave")->click();
        QVERIFY(f.waitForCommand(kDev, 2035));
        const QByteArray body = f.sent(kDev, 2035).first().body;
        QVERIFY2(body.contains("\r\nSipServerDomain=\"34&amp;02&quot;00\"\r\n"), body.constData());
        QVERIFY(body.contains("\r\nSipUserID=\"3402000000132&amp;&quot;00001\"\r\n"));
        QVERIFY(waitFor([&] { return f.hintShown(); }));
        QCOMPARE(f.hintText(), QString("Config Success"));
        QDomDocument doc;
        QVERIFY(doc.setContent("<r>" + f.store(kDev).document(2015) + "</r>"));
        const QDomElement e = doc.documentElement().firstChildElement("GB28181Config");
        QCOMPARE(e.attribute("SipServerDomain"), QString("34&02\"00"));
        QCOMPARE(e.attribute("SipUserID"), QString("3402000000132&\"00001"));
        f.store(kDev).restore();
    }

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
        auto p = freshPage(gbAnswer());
        edit(p.get(), "m_lineEditSipSvrDomain")->setText("4401");
        const QByteArray before = f.store(kDev).document(2015);
        f.store(kDev).setAnswerFault(2035, ConfigStore::Fault(fault), false, -3);
        child<QPushButton>(p.get(), "m_btnSave")->click();
        QVERIFY(f.waitForCommand(kDev, 2035));
        QVERIFY(waitFor([&] { return f.hintShown(); }, 5000));
        QCOMPARE(f.hintText(), QString("Config Fail"));
        QCOMPARE(edit(p.get(), "m_lineEditSipSvrDomain")->text(), QString("4401"));
        QCOMPARE(f.store(kDev).document(2015), before);
    }

    void brokenAnswerLeavesTheClearedPage_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(ConfigStore::Fault::Malformed);
        QTest::newRow("cut") << int(ConfigStore::Fault::Cut);
    }
    void brokenAnswerLeavesTheClearedPage()
    {
        QFETCH(int, fault);
        CNVRConfig *window = f.open(m_nvr, 0, 7);
        QSysCnfGB28181Setting *p = window->gb28181Page();
        window->showPage(9);
        QVERIFY(waitFor([&] { return p->channelTable()->rowCount() == 4 && p->channelTable()->item(0, 1); }));
        f.store(kDev).setAnswerFault(2015, ConfigStore::Fault(fault));
        f.clearLogs();
        window->showPage(9);
        QVERIFY(f.waitForCommand(kDev, 2015));
        QTest::qWait(400);
        QVERIFY(edit(p, "m_lineEditSipSvrID")->text().isEmpty());
        QVERIFY(!child<QCheckBox>(p, "m_EnableChkBox")->isChecked());
        QVERIFY(!p->channelTable()->item(0, 1) && !editButton(p->channelTable(), 0));
        QVERIFY(p->inputTab()->isHidden());
        QString failure;
        QVERIFY(p->gbBody(&failure).isEmpty());
        window->hide();
    }

    // ---- random answers: no crash, every id within its entry

    void randomAnswers()
    {
        QRandomGenerator rng(113);
        const QByteArray seed = f.store(kDev).document(2015);
        QVERIFY(!seed.isEmpty());
        const char bytes[] = "<>\"'&=/ \n;#x0123456789abc_";
        DKV_DEV_INFO device;
        device.bGb28181Nvr = device.bGb28181AlarmInput = 1;
        auto p = freshPage({});
        for (int round = 0; round < 400; ++round) {
            const int channels = int(rng.bounded(65));
            QByteArray text = seed;
            if (round % 3 == 0) {   // ids and counts far past their fields
                for (int n = 1; n <= channels; ++n)
                    text.replace("/>\n<AlarmInputID",
                                 " ch" + QByteArray::number(n) + "_SipDeviceID=\"" +
                                     QByteArray(int(rng.bounded(200)), char('0' + n % 10)) + "\" />\n<AlarmInputID");
                text.replace("AlarmInputIDNum=\"2\"",
                             "AlarmInputIDNum=\"" + QByteArray::number(int(rng.bounded(100000))) + "\" AlarmIn_3=\"" +
                                 QByteArray(500, 'a') + "\"");
            }
            const int edits = 1 + int(rng.bounded(8));
            for (int i = 0; i < edits && !text.isEmpty(); ++i) {
                const int at = int(rng.bounded(text.size()));
                switch (rng.bounded(3)) {
                case 0: text[at] = bytes[rng.bounded(int(sizeof bytes) - 1)]; break;
                case 1: text.remove(at, int(rng.bounded(20))); break;
                default: text.insert(at, text.mid(int(rng.bounded(text.size())), int(rng.bounded(40)))); break;
                }
            }
            Gb28181Answer a;
            if (readGb28181Answer(text.constData(), channels, &a)) {
                QCOMPARE(a.channels.size(), a.hasConfig ? channels : 0);
                QVERIFY(a.alarmInputCount >= 0 && a.alarmInputCount <= kGbMaxAlarmInputs);
                for (const auto *list : {&a.channels, &a.alarmInputs})
                    for (const GbSipIdEntry &e : *list)
                        QVERIFY(e.id[31] == '\0' && qstrlen(e.id) <= 31);
            }
            device.iChannelCount = channels;
            p->clearPage();
            p->setDevice(&device);
            p->parseGB28181Config(text.constData());
            p->refreshPage();
            QVERIFY(p->channelTable()->rowCount() <= 64);
            for (const GbSipIdEntry &e : p->channelEntries())
                QVERIFY(e.id[31] == '\0');
            QVERIFY(p->alarmInputEntries().size() <= kGbMaxAlarmInputs);
        }
    }

    // ---- pictures, when asked for (VANTORA_SCREENSHOT_DIR; under Xvfb through the _xvfb run)

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("no screenshot folder asked for");
        QDir().mkpath(dir);
        auto p = freshPage(gbAnswer());
        p->resize(900, 720);
        QTest::qWait(300);
        QVERIFY(p->grab().save(dir + "/nvr_gb28181_page.png"));
        editButton(p->channelTable(), 1)->click();
        GB28181EditVideoChnDlg *d = p->channelDialog();
        d->form().edit->setText("3402");
        d->form().ok->click();
        QTest::qWait(300);
        QVERIFY(d->grab().save(dir + "/nvr_gb28181_channel_dialog.png"));
        d->form().cancel->click();
    }
};

QTEST_MAIN(TestNvrGb28181)
#include "tst_nvr_gb28181.moc"
