// The clock and account pages: the time-zone lists, the mode and DST rows filled from
// 202 answers and written back, the sync before the write and devsim's clock following
// the PC; the account table from 203, the whole-list writes with their guards, and what a
// refused or lost write leaves; unreadable answers against devsim.

#include "remotecfg_dialog_fixture.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "system/sy_account_widget.h"
#include "system/sy_clock_time_widget.h"
#include "t_dev_capability_info.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimeEdit>
#include <QtTest>

#include <cstring>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

TDevCapabilityInfo capability(bool halfHour, bool dst)
{
    TDevCapabilityInfo c;
    c.timezone_halfhour = halfHour;
    c.dst_support = dst;
    return c;
}

QByteArray timeConfig(const QByteArray &rootAttributes, const QByteArray &children = {})
{
    return "<TimeConfig " + rootAttributes + ">" + children + "</TimeConfig>";
}

QString field(const char *f)
{
    return QString::fromUtf8(f, int(strnlen(f, 32)));
}

// The Account elements of a 223 body (or a 203 document) as "name/password/group/status"
QStringList accountsOf(const QByteArray &xml)
{
    QDomDocument doc;
    if (!doc.setContent(QString::fromUtf8(xml)))
        return {"not XML"};
    QStringList out;
    for (QDomElement e = doc.documentElement().firstChildElement("Account"); !e.isNull();
         e = e.nextSiblingElement("Account"))
        out << e.attribute("Username") + "/" + e.attribute("Password") + "/" + e.attribute("Group") + "/" +
                   e.attribute("Status");
    return out;
}

} // namespace

class TestClockAccount : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;   // half-hour zones and DST rules
    DKV_DEV_INFO *m_plain = nullptr;    // whole-hour zones, no DST

    QByteArray lastBody(int device, int code)
    {
        const auto log = f.simStore(device).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return log[i].body;
        return {};
    }
    int indexInLog(int device, int code)
    {
        const auto log = f.simStore(device).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return i;
        return -1;
    }
    template <class Page>
    Page *openPage(DKV_DEV_INFO *device, const QString &title, int id)
    {
        f.openDialog(device);
        if (!f.waitForPage(PAGE_NETWORK_STATUS) || !f.pickPage(title) || !f.waitForPage(id))
            return nullptr;
        f.presenter().boxes.clear();
        return qobject_cast<Page *>(f.dialog()->registeredPage(id));
    }
    // picks another page and this one again, and waits for the new answer to show it
    bool reread(const QString &title, int id)
    {
        return f.pickPage("Ethernet Setup") && f.waitForPage(PAGE_ETHERNET) && f.pickPage(title) && f.waitForPage(id);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Clock camera", "timezone_halfhour,dst_support"),
                          remotecfg_test::camera("Plain camera", "")},
                         &error),
                 qPrintable(error));
        m_camera = f.loginDevice(0);
        m_plain = f.loginDevice(1);
        QVERIFY(m_camera && m_plain);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
        }
        copyText(m_camera->devLoginUser, "admin");
    }

    // ---- clock page, without a device

    void zoneLists()
    {
        const auto half = SY_ClockTime_Widget::timeZoneRows(true);
        const auto whole = SY_ClockTime_Widget::timeZoneRows(false);
        QCOMPARE(half.size(), 34);
        QCOMPARE(whole.size(), 26);
        QCOMPARE(whole.last().value, 1500);
        QCOMPARE(QString(whole.last().text), QString("(GMT+13:00)Nukualofa, the Samoa Islands"));
        for (const auto &row : whole)
            QVERIFY2(row.value % 60 == 0, row.text);
        QCOMPARE(half[23].value, 1065);   // GMT+05:45
    }

    void zoneSelection_data()
    {
        QTest::addColumn<bool>("halfHour");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("480 half-hour") << true << QByteArray("480") << 9
                                       << "(GMT-04:00)The Atlantic time (Canada), La Paz";
        QTest::newRow("480 whole-hour") << false << QByteArray("480") << 8
                                        << "(GMT-04:00)The Atlantic time (Canada), La Paz";
        QTest::newRow("450 whole-hour stays") << false << QByteArray("450") << 0 << "(GMT-12:00)On the west, Eniwetok";
        QTest::newRow("450 half-hour") << true << QByteArray("450") << 8 << "(GMT-04:30)Caracas";
        QTest::newRow("0480 is no value") << true << QByteArray("0480") << 0 << "(GMT-12:00)On the west, Eniwetok";
        QTest::newRow("last whole-hour") << false << QByteArray("1500") << 25 << "(GMT+13:00)Nukualofa, the Samoa Islands";
    }
    void zoneSelection()
    {
        QFETCH(bool, halfHour);
        QFETCH(QByteArray, zone);
        QFETCH(int, row);
        QFETCH(QString, text);
        const TDevCapabilityInfo c = capability(halfHour, true);
        SY_ClockTime_Widget page(nullptr, nullptr, &c);
        page.onRefreshUI(timeConfig("TimeZone=\"" + zone + "\"").constData(), CMD_GET_TIME_CONFIG);
        QCOMPARE(page.zoneBox()->count(), halfHour ? 34 : 26);
        QCOMPARE(page.zoneBox()->currentIndex(), row);
        QCOMPARE(page.zoneBox()->currentText(), text);
    }

    void modeRows_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ntpRows");
        QTest::addColumn<bool>("timeRow");
        QTest::newRow("no TimeMode: all rows") << QByteArray("TimeZone=\"720\"") << 0 << true << true;
        QTest::newRow("MANUAL") << QByteArray("TimeMode=\"MANUAL\"") << 0 << false << true;
        QTest::newRow("NTP") << QByteArray("TimeMode=\"NTP\"") << 1 << true << false;
        QTest::newRow("VANTORA") << QByteArray("TimeMode=\"VANTORA\"") << 2 << false << false;
        QTest::newRow("manual in lower case") << QByteArray("TimeMode=\"manual\"") << 1 << true << false;
    }
    void modeRows()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(int, mode);
        QFETCH(bool, ntpRows);
        QFETCH(bool, timeRow);
        const TDevCapabilityInfo c = capability(true, true);
        SY_ClockTime_Widget page(nullptr, nullptr, &c);
        page.onRefreshUI(timeConfig(attributes).constData(), CMD_GET_TIME_CONFIG);
        QCOMPARE(page.modeBox()->currentIndex(), mode);
        for (QWidget *w : std::initializer_list<QWidget *>{page.rowLabel(2), page.ntpServerEdit(), page.rowLabel(4),
                                                            page.ntpIntervalEdit()})
            QCOMPARE(!w->isHidden(), ntpRows);
        for (QWidget *w : std::initializer_list<QWidget *>{page.rowLabel(5), page.timeEdit(), page.syncBox()})
            QCOMPARE(!w->isHidden(), timeRow);
        for (QWidget *w : std::initializer_list<QWidget *>{page.zoneBox(), page.dstBox(), page.offsetBox(),
                                                            page.dstMonthBox(1)})
            QVERIFY(!w->isHidden());
        // the body's mode word
        const QByteArray word = mode == 0 ? "MANUAL" : mode == 2 ? "VANTORA" : "NTP";
        QVERIFY(page.configBody().startsWith("<TimeConfig\r\nTimeMode=\"" + word + "\"\r\n"));
    }

    void dstRules_data()
    {
        QTest::addColumn<QByteArray>("dst");
        QTest::addColumn<QList<int>>("start");   // month, week, weekday
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("sent");    // the DST element Save writes
        QTest::newRow("second Sunday of March")
            << QByteArray("<DST Enable=\"1\" StartTime=\"M03W2D0T02:00:00\" EndTime=\"M10W5D6T03:30:00\" Delta=\"60\" />")
            << QList<int>{2, 1, 0} << 1
            << QByteArray("<DST\r\nEnable=\"1\"\r\nStartTime=\"M03W2D0T02:00:00\"\r\nEndTime=\"M10W5D6T03:30:00\"\r\n"
                          "Delta=\"60\"\r\n/>");
        QTest::newRow("Delta 0 saves 30")
            << QByteArray("<DST Enable=\"0\" StartTime=\"M01W1D1T00:00:00\" EndTime=\"M12W4D2T23:59:59\" Delta=\"0\" />")
            << QList<int>{0, 0, 1} << -1
            << QByteArray("<DST\r\nEnable=\"0\"\r\nStartTime=\"M01W1D1T00:00:00\"\r\nEndTime=\"M12W4D2T23:59:59\"\r\n"
                          "Delta=\"30\"\r\n/>");
        QTest::newRow("Delta 45 is 30 minutes")
            << QByteArray("<DST Enable=\"1\" StartTime=\"M03W2D0T02:00:00\" EndTime=\"M10W5D0T03:00:00\" Delta=\"45\" />")
            << QList<int>{2, 1, 0} << 0 << QByteArray("Delta=\"30\"");
        QTest::newRow("Delta 120")
            << QByteArray("<DST Enable=\"1\" StartTime=\"M03W2D0T02:00:00\" EndTime=\"M10W5D0T03:00:00\" Delta=\"120\" />")
            << QList<int>{2, 1, 0} << 3 << QByteArray("Delta=\"120\"");
        QTest::newRow("out of range saves M00, W0, D-1")
            << QByteArray("<DST Enable=\"1\" StartTime=\"M13W6D7T01:00:00\" EndTime=\"M10W5D0T03:00:00\" Delta=\"90\" />")
            << QList<int>{-1, -1, -1} << 2 << QByteArray("StartTime=\"M00W0D-1T01:00:00\"");
    }
    void dstRules()
    {
        QFETCH(QByteArray, dst);
        QFETCH(QList<int>, start);
        QFETCH(int, offset);
        QFETCH(QByteArray, sent);
        const TDevCapabilityInfo c = capability(true, true);
        SY_ClockTime_Widget page(nullptr, nullptr, &c);
        page.onRefreshUI(timeConfig("TimeMode=\"NTP\" TimeZone=\"720\"", dst).constData(), CMD_GET_TIME_CONFIG);
        QCOMPARE(page.dstMonthBox(0)->currentIndex(), start[0]);
        QCOMPARE(page.dstWeekBox(0)->currentIndex(), start[1]);
        QCOMPARE(page.dstWeekdayBox(0)->currentIndex(), start[2]);
        QCOMPARE(page.offsetBox()->currentIndex(), offset);
        QCOMPARE(page.dstMonthBox(0)->isEnabled(), page.dstBox()->currentIndex() == 1);
        QVERIFY2(page.configBody().contains(sent), page.configBody().constData());
    }

    void noDstElementWithoutDstSupport()
    {
        const TDevCapabilityInfo c = capability(false, false);
        SY_ClockTime_Widget page(nullptr, nullptr, &c);
        page.onRefreshUI(timeConfig("TimeMode=\"NTP\"",
                                    "<DST Enable=\"1\" StartTime=\"M03W2D0T02:00:00\" EndTime=\"M10W5D0T03:00:00\" "
                                    "Delta=\"60\" />")
                             .constData(),
                         CMD_GET_TIME_CONFIG);
        QCOMPARE(page.dstBox()->currentIndex(), 1);   // shown and filled
        QCOMPARE(page.dstMonthBox(0)->currentIndex(), 2);
        QVERIFY(!page.configBody().contains("<DST"));
        QVERIFY(page.configBody().endsWith("/>\r\n\r\n</TimeConfig>"));
    }

    void otherAnswersBuildButFillNothing()
    {
        const TDevCapabilityInfo c = capability(true, true);
        SY_ClockTime_Widget page(nullptr, nullptr, &c);
        QVERIFY(!page.controlsBuilt());
        page.onRefreshUI("<LANConfig TimeZone=\"480\" />", CMD_GET_TIME_CONFIG);
        QVERIFY(page.controlsBuilt());
        QCOMPARE(page.zoneBox()->currentIndex(), 0);
        page.onRefreshUI(timeConfig("TimeZone=\"480\"").constData(), CMD_GET_USER_CONFIG);
        QCOMPARE(page.zoneBox()->currentIndex(), 0);
    }

    // ---- clock page against devsim

    void clockSavedReachesDevsim()
    {
        auto *page = openPage<SY_ClockTime_Widget>(m_camera, "Time Setup", PAGE_TIME_SETUP);
        QVERIFY(page);
        // devsim's seed
        QCOMPARE(page->modeBox()->currentIndex(), 1);
        QCOMPARE(page->zoneBox()->currentText(), QString("(GMT+08:00)Beijing, Kuala Lumpur, Singapore"));
        QCOMPARE(page->ntpServerEdit()->text(), QString("pool.ntp.org"));
        QCOMPARE(page->ntpPortEdit()->text(), QString("123"));
        QCOMPARE(page->offsetBox()->currentIndex(), 1);
        f.grab("clock_page.png");

        page->zoneBox()->setCurrentIndex(9);   // 480
        page->ntpServerEdit()->setText("ntp.\"lab\"&<x>");
        page->dstBox()->setCurrentIndex(1);
        page->dstMonthBox(0)->setCurrentIndex(3);
        page->dstWeekBox(0)->setCurrentIndex(4);
        page->dstWeekdayBox(0)->setCurrentIndex(6);
        page->dstTimeEdit(0)->setTime(QTime(1, 30, 0));
        page->offsetBox()->setCurrentIndex(3);
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(0, CMD_SET_TIME_CONFIG));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].title, QString("Successe"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        // the sync goes first and carries only the zone in NTP mode
        QVERIFY(indexInLog(0, CMD_SYNC_TIME) >= 0);
        QVERIFY(indexInLog(0, CMD_SYNC_TIME) < indexInLog(0, CMD_SET_TIME_CONFIG));
        QCOMPARE(lastBody(0, CMD_SYNC_TIME), QByteArray("<REQUEST_PARAM\r\nTimeZone=\"480\"\r\n/>"));
        QVERIFY(lastBody(0, CMD_SET_TIME_CONFIG).contains("ServerIP=\"ntp.&quot;lab&quot;&amp;&lt;x&gt;\"\r\n"));

        QDomDocument doc;
        QVERIFY(doc.setContent(f.simStore(0).document(CMD_GET_TIME_CONFIG)));
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.attribute("TimeZone"), QString("480"));
        QCOMPARE(root.firstChildElement("NTPConfig").attribute("ServerIP"), QString("ntp.\"lab\"&<x>"));
        QCOMPARE(root.firstChildElement("DST").attribute("StartTime"), QString("M04W5D6T01:30:00"));
        QCOMPARE(root.firstChildElement("DST").attribute("Delta"), QString("120"));
        QCOMPARE(root.firstChildElement("DST").attribute("Enable"), QString("1"));

        // a new selection reads it back
        page->zoneBox()->setCurrentIndex(0);
        QVERIFY(reread("Time Setup", PAGE_TIME_SETUP));
        QCOMPARE(page->zoneBox()->currentIndex(), 9);
        QCOMPARE(page->ntpServerEdit()->text(), QString("ntp.\"lab\"&<x>"));
        QCOMPARE(page->dstWeekdayBox(0)->currentIndex(), 6);
        QCOMPARE(page->offsetBox()->currentIndex(), 3);
    }

    void manualModeFollowsThePcClock()
    {
        auto *page = openPage<SY_ClockTime_Widget>(m_plain, "Time Setup", PAGE_TIME_SETUP);
        QVERIFY(page);
        VirtualDevice *device = f.sim().device(1);
        device->setClock(QDateTime::currentMSecsSinceEpoch() - 3 * 86400 * 1000LL);   // three days behind
        page->modeBox()->setCurrentIndex(0);
        QVERIFY(!page->timeEdit()->isHidden());
        page->timeEdit()->setDateTime(QDateTime::currentDateTime().addYears(-5));
        page->syncBox()->setChecked(true);
        QVERIFY(page->syncTimerRunning());
        // the one-second follower brings the edit to the PC's time
        QVERIFY(waitFor([&] { return qAbs(page->timeEdit()->dateTime().secsTo(QDateTime::currentDateTime())) <= 2; },
                        3000));
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(1, CMD_SET_TIME_CONFIG));
        const QByteArray sync = lastBody(1, CMD_SYNC_TIME);
        QRegularExpression form("^<REQUEST_PARAM\r\nTime=\"(\\d{8} \\d\\d:\\d\\d:\\d\\d)\"\r\nTimeZone=\"\\d+\"\r\n/>$");
        const auto m = form.match(QString::fromLatin1(sync));
        QVERIFY2(m.hasMatch(), sync.constData());
        const QDateTime sent = QDateTime::fromString(m.captured(1), "yyyyMMdd hh:mm:ss");
        QVERIFY(qAbs(sent.secsTo(QDateTime::currentDateTime())) <= 3);
        // devsim's clock follows
        QVERIFY(waitFor([&] { return qAbs(device->clockOffsetMs()) < 5000; }));
        QVERIFY(!lastBody(1, CMD_SET_TIME_CONFIG).contains("<DST"));
        page->syncBox()->setChecked(false);
        QVERIFY(!page->syncTimerRunning());
        QVERIFY(reread("Time Setup", PAGE_TIME_SETUP));
        QCOMPARE(page->modeBox()->currentIndex(), 0);
    }

    void refusedClockWriteShowsTheFailure()
    {
        auto *page = openPage<SY_ClockTime_Widget>(m_camera, "Time Setup", PAGE_TIME_SETUP);
        QVERIFY(page);
        const QByteArray before = f.simStore(0).document(CMD_GET_TIME_CONFIG);
        f.simStore(0).setAnswerFault(CMD_SET_TIME_CONFIG, Fault::Status, false, -1);
        page->ntpServerEdit()->setText("refused.example");
        page->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QCOMPARE(f.simStore(0).document(CMD_GET_TIME_CONFIG), before);
        QCOMPARE(page->ntpServerEdit()->text(), QString("refused.example"));   // kept as entered
    }

    // ---- account page, without a device

    void accountTable()
    {
        SY_Account_Widget page(nullptr, nullptr);
        QVERIFY(!page.controlsBuilt());
        const QByteArray answer = "<UserConfig>"
                                  "<Account Username=\"zed\" Password=\"z1\" Group=\"Viewer\" Status=\"Enable\" />"
                                  "<Account Username=\"amy\" Password=\"a1\" Group=\"Guest\" Status=\"enable\" />"
                                  "<User Name=\"ignored\" />"
                                  "</UserConfig>";
        page.onRefreshUI(answer.constData(), 206);
        QStandardItemModel *m = page.tableModel();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->item(0, 0)->text(), QString("zed"));   // document order
        QCOMPARE(m->item(0, 1)->text(), QString("Viewer"));
        QCOMPARE(m->item(0, 2)->text(), QString("Enable"));
        QCOMPARE(m->item(1, 1)->text(), QString());         // unknown group word
        QCOMPARE(m->item(1, 2)->text(), QString("Disable")); // "enable" is not "Enable"
        QCOMPARE(field(page.findAccount("amy")->Group), QString("Guest"));   // raw words kept
        QVERIFY(!page.findAccount("ignored"));

        // a row click in Add mode does nothing; in Modify mode it fills the form
        page.on_DevtableView_Clicked(m->index(0, 0));
        QVERIFY(page.userNameEdit()->text().isEmpty());
        page.modeButton(SY_Account_Widget::ModifyMode)->click();
        page.on_DevtableView_Clicked(m->index(0, 1));
        QCOMPARE(page.userNameEdit()->text(), QString("zed"));
        QCOMPARE(page.passwordEdit()->text(), QString("z1"));
        QCOMPARE(page.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(page.groupBox()->currentIndex(), 2);
        QCOMPARE(page.statusBox()->currentIndex(), 1);
        QVERIFY(!page.userNameEdit()->isEnabled());

        // 203 empties and fills nothing; a cut text is no list and keeps the table
        page.onRefreshUI(answer.left(60).constData(), 206);
        QCOMPARE(m->rowCount(), 2);
        page.onRefreshUI(answer.constData(), CMD_GET_USER_CONFIG);
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(!page.findAccount("zed"));
        page.onRefreshUI(answer.constData(), 206);
        page.onRefreshUI("<TimeConfig />", 206);   // another document: empty
        QCOMPARE(m->rowCount(), 0);
    }

    void fieldsAreCutOnCharacterBoundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("31 ASCII") << QString(31, 'a') << 31;
        QTest::newRow("40 ASCII") << QString(40, 'a') << 31;
        QTest::newRow("2-byte across the end") << QString(30, 'a') + QString::fromUtf8("é") << 30;
        QTest::newRow("3-byte across the end") << QString(29, 'a') + QString::fromUtf8("€") << 29;
        QTest::newRow("4-byte across the end") << QString(28, 'a') + QString::fromUtf8("😀") << 28;
        QTest::newRow("16 CJK") << QString::fromUtf8("用户用户用户用户用户用户用户用户") << 30;
    }
    void fieldsAreCutOnCharacterBoundaries()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        char f[32];
        std::memset(f, 'x', sizeof f);
        SY_Account_Widget::copyField(f, text);
        QCOMPARE(int(strnlen(f, 32)), bytes);
        QVERIFY(text.toUtf8().startsWith(QByteArray(f)));
        QCOMPARE(QString::fromUtf8(f).toUtf8(), QByteArray(f));   // whole characters only
    }

    void accountBodyIsEscaped()
    {
        TAccountRecord a;
        SY_Account_Widget::copyField(a.Username, "o\"brien<&>");
        SY_Account_Widget::copyField(a.Password, "p\"w");
        SY_Account_Widget::copyField(a.Group, "Operator");
        SY_Account_Widget::copyField(a.Status, "Enable");
        QCOMPARE(SY_Account_Widget::accountListBody({a}),
                 QByteArray("<UserConfig>\r\n<Account\r\nUsername=\"o&quot;brien&lt;&amp;&gt;\"\r\nPassword=\"p&quot;w\""
                            "\r\nGroup=\"Operator\"\r\nStatus=\"Enable\"\r\n/>\r\n</UserConfig>"));
    }

    // ---- account page against devsim

    void accountsEndToEnd()
    {
        auto *page = openPage<SY_Account_Widget>(m_camera, "Account manage ", PAGE_ACCOUNT);
        QVERIFY(page);
        QCOMPARE(page->tableModel()->rowCount(), 2);
        QCOMPARE(page->tableModel()->item(0, 0)->text(), QString("admin"));
        QCOMPARE(page->tableModel()->item(1, 0)->text(), QString("operator"));
        f.grab("account_page.png");

        // add: the stored two in name order, then the new one
        page->userNameEdit()->setText("guest\"1");
        page->passwordEdit()->setText("g-2468");
        page->confirmEdit()->setText("g-2468");
        page->groupBox()->setCurrentIndex(2);
        page->statusBox()->setCurrentIndex(1);
        int reads = f.commandCount(0, CMD_GET_USER_CONFIG);
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(0, CMD_SET_USER_CONFIG));
        const QByteArray added = lastBody(0, CMD_SET_USER_CONFIG);
        QVERIFY(added.contains("Username=\"guest&quot;1\""));
        QCOMPARE(accountsOf(added), (QStringList{"admin/cfgpw/Administrator/Enable", "operator/operator-1357/Operator/Enable",
                                                 "guest\"1/g-2468/Viewer/Enable"}));
        QVERIFY(f.waitForCommand(0, CMD_GET_USER_CONFIG, reads));
        QVERIFY(waitFor([&] { return page->tableModel()->rowCount() == 3; }));
        QCOMPARE(f.presenter().boxes.value(0).title, QString("Success"));
        QCOMPARE(f.presenter().boxes.value(0).text, QString("Configuration successe"));
        QCOMPARE(accountsOf(f.simStore(0).document(CMD_GET_USER_CONFIG)).size(), 3);

        // delete another account: all others go out, and devsim's list is the list sent
        page->modeButton(SY_Account_Widget::DeleteMode)->click();
        page->on_DevtableView_Clicked(page->tableModel()->index(1, 0));   // operator
        QCOMPARE(page->userNameEdit()->text(), QString("operator"));
        reads = f.commandCount(0, CMD_GET_USER_CONFIG);
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(0, CMD_GET_USER_CONFIG, reads));
        QCOMPARE(accountsOf(lastBody(0, CMD_SET_USER_CONFIG)),
                 (QStringList{"admin/cfgpw/Administrator/Enable", "guest\"1/g-2468/Viewer/Enable"}));
        QVERIFY(waitFor([&] { return page->tableModel()->rowCount() == 2; }));
        QCOMPARE(accountsOf(f.simStore(0).document(CMD_GET_USER_CONFIG)),
                 (QStringList{"admin/cfgpw/Administrator/Enable", "guest\"1/g-2468/Viewer/Enable"}));

        // changing only the administrator's password is sent
        page->modeButton(SY_Account_Widget::ModifyMode)->click();
        page->on_DevtableView_Clicked(page->tableModel()->index(0, 0));
        page->passwordEdit()->setText("new-admin-pw");
        page->confirmEdit()->setText("new-admin-pw");
        reads = f.commandCount(0, CMD_GET_USER_CONFIG);
        page->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(0, CMD_GET_USER_CONFIG, reads));
        QCOMPARE(accountsOf(lastBody(0, CMD_SET_USER_CONFIG)).value(0), QString("admin/new-admin-pw/Administrator/Enable"));
        QVERIFY(waitFor([&] { return page->findAccount("admin") && field(page->findAccount("admin")->Password) == "new-admin-pw"; }));
    }

    void protectedAccounts_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString noDelete = "Cannot delete your own user, please confirm!";
        const QString noChange = "Can't modify user [User Group] and [User Status], please confirm!";
        QTest::newRow("delete admin") << "admin" << "admin" << 1 << 0 << 1 << noDelete;
        QTest::newRow("disable admin") << "admin" << "admin" << 2 << 0 << 0 << noChange;
        QTest::newRow("admin to Operator") << "admin" << "admin" << 2 << 1 << 1 << noChange;
        QTest::newRow("delete the login user") << "operator" << "operator" << 1 << 1 << 1 << noDelete;
        QTest::newRow("disable the login user") << "operator" << "operator" << 2 << 1 << 0 << noChange;
        QTest::newRow("no such user to delete") << "admin" << "nobody" << 1 << 0 << 1 << "Please select the user to delete!";
        QTest::newRow("no such user to modify") << "admin" << "nobody" << 2 << 0 << 1 << "User does not exist, please confirm!";
    }
    void protectedAccounts()
    {
        QFETCH(QString, login);
        QFETCH(QString, user);
        QFETCH(int, mode);
        QFETCH(int, group);
        QFETCH(int, status);
        QFETCH(QString, message);
        f.sim().device(0)->restore();
        copyText(m_camera->devLoginUser, login.toUtf8().constData());
        auto *page = openPage<SY_Account_Widget>(m_camera, "Account manage ", PAGE_ACCOUNT);
        QVERIFY(page);
        page->modeButton(SY_Account_Widget::Mode(mode))->click();
        page->userNameEdit()->setText(user);
        page->passwordEdit()->setText("pw");
        page->confirmEdit()->setText("pw");
        page->groupBox()->setCurrentIndex(group);
        page->statusBox()->setCurrentIndex(status);
        page->onSaveBtnClicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, message);
        QTest::qWait(100);
        QCOMPARE(f.commandCount(0, CMD_SET_USER_CONFIG), 0);
    }

    void failedModifyKeepsTheStoredRecord_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("no answer") << int(Fault::Silent);
    }
    void failedModifyKeepsTheStoredRecord()
    {
        QFETCH(int, fault);
        f.sim().device(0)->restore();
        auto *page = openPage<SY_Account_Widget>(m_camera, "Account manage ", PAGE_ACCOUNT);
        QVERIFY(page);
        // devsim's list changed behind the page's back: the re-read shows it
        const QByteArray theirs = "<UserConfig><Account Username=\"admin\" Password=\"cfgpw\" Group=\"Administrator\" "
                                  "Status=\"Enable\" /><Account Username=\"operator\" Password=\"x\" Group=\"Viewer\" "
                                  "Status=\"Disable\" /><Account Username=\"third\" Password=\"t\" Group=\"Viewer\" "
                                  "Status=\"Enable\" /></UserConfig>";
        page->modeButton(SY_Account_Widget::ModifyMode)->click();
        page->on_DevtableView_Clicked(page->tableModel()->index(1, 0));
        page->passwordEdit()->setText("typed-pw");
        page->confirmEdit()->setText("typed-pw");
        page->groupBox()->setCurrentIndex(2);
        f.simStore(0).setAnswerFault(CMD_SET_USER_CONFIG, Fault(fault), false, -1);
        // the dialog's re-read stays unanswered, so the page shows what it kept itself
        f.simStore(0).setAnswerFault(CMD_GET_USER_CONFIG, Fault::Silent);
        const int reads = f.commandCount(0, CMD_GET_USER_CONFIG);
        if (fault == int(Fault::Silent))
            DVK_SetOption("link/command_timeout_ms", "1500");
        page->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 8000));
        DVK_SetOption("link/command_timeout_ms", "10000");
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QCOMPARE(field(page->findAccount("operator")->Password), QString("operator-1357"));
        QCOMPARE(field(page->findAccount("operator")->Group), QString("Operator"));
        if (fault == int(Fault::Status))
            QVERIFY(f.waitForCommand(0, CMD_GET_USER_CONFIG, reads));   // whatever the status
        // nothing reached devsim's list
        QCOMPARE(accountsOf(f.simStore(0).document(CMD_GET_USER_CONFIG)).value(1),
                 QString("operator/operator-1357/Operator/Enable"));
        // the next read shows the device's real list
        f.simStore(0).setAnswerFault(CMD_GET_USER_CONFIG, Fault::Body, false, 0, theirs);
        QVERIFY(reread("Account manage ", PAGE_ACCOUNT));
        QCOMPARE(page->tableModel()->rowCount(), 3);
        QCOMPARE(field(page->findAccount("operator")->Status), QString("Disable"));
    }

    // ---- unreadable answers against devsim

    void unreadableAnswersLeaveThePage_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("clock");
        QTest::newRow("clock malformed") << int(Fault::Malformed) << true;
        QTest::newRow("clock cut") << int(Fault::Cut) << true;
        QTest::newRow("accounts malformed") << int(Fault::Malformed) << false;
        QTest::newRow("accounts cut") << int(Fault::Cut) << false;
    }
    void unreadableAnswersLeaveThePage()
    {
        QFETCH(int, fault);
        QFETCH(bool, clock);
        f.sim().device(0)->restore();
        const QString title = clock ? "Time Setup" : "Account manage ";
        const int id = clock ? PAGE_TIME_SETUP : PAGE_ACCOUNT;
        f.openDialog(m_camera);
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.pickPage(title) && f.waitForPage(id));
        auto *clockPage = qobject_cast<SY_ClockTime_Widget *>(f.dialog()->registeredPage(PAGE_TIME_SETUP));
        auto *accountPage = qobject_cast<SY_Account_Widget *>(f.dialog()->registeredPage(PAGE_ACCOUNT));
        QVERIFY(f.pickPage("Ethernet Setup") && f.waitForPage(PAGE_ETHERNET));
        f.simStore(0).setAnswerFault(clock ? CMD_GET_TIME_CONFIG : CMD_GET_USER_CONFIG, Fault(fault));
        const int answers = f.answers().size();
        QVERIFY(f.pickPage(title));
        QVERIFY(f.waitForAnswer(clock ? CMD_GET_TIME_CONFIG : CMD_GET_USER_CONFIG, 5000, answers));
        QTest::qWait(100);
        if (clock) {
            QCOMPARE(clockPage->zoneBox()->currentText(), QString("(GMT+08:00)Beijing, Kuala Lumpur, Singapore"));
            QCOMPARE(clockPage->ntpServerEdit()->text(), QString("pool.ntp.org"));
        } else {
            QCOMPARE(accountPage->tableModel()->rowCount(), 2);
            QVERIFY(accountPage->findAccount("operator"));
        }
    }
};

VANTORA_TEST_MAIN(TestClockAccount)
#include "tst_remotecfg_clock_account.moc"
