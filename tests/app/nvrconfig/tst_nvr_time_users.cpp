// The recorder's time and user pages against devsim: what the recorder answers is shown,
// what the operator applies reaches the recorder and reads back, the save checks, the zone
// shift, the rule reader, the account list's rules, deleting accounts and the faults of
// both answers. Runs in a zone with daylight saving, which the pages must not notice.

#include "nvr_config_fixture.h"

#include "c_nvr_config.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "nvr_write_tracker.h"
#include "qadd_user_dlg.h"
#include "qauthority_user_dlg.h"
#include "qsys_cnf_time_setting.h"
#include "qsys_cnf_user_setting.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDomDocument>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QtTest>

#include <cstring>
#include <ctime>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

// before Qt reads the zone: New York has daylight saving, and the page must not care
const bool kZoneSet = [] {
    qputenv("TZ", "America/New_York");
    tzset();
    return true;
}();

// Qt messages and the program's own log lines of the whole run; both come from devsim's
// and the SDK's threads as well, hence the lock.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << text;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}
void tapLog(const char *line)
{
    QMutexLocker lock(&logMutex);
    logLines << QString::fromUtf8(line);
}

QDateTime wall(const char *text)
{
    // read apart: a local time in New York's spring gap would be invalid
    const QString s = QLatin1String(text);
    return QDateTime(QDate::fromString(s.left(10), "yyyy-MM-dd"), QTime::fromString(s.mid(11), "HH:mm:ss"), Qt::UTC);
}

QDomElement firstChild(const QByteArray &doc, QDomDocument &dom)
{
    dom.setContent(doc);
    return dom.documentElement().firstChildElement();
}

// the account of a name in devsim's user list, as attributes; empty when not listed
QMap<QString, QString> listed(const QByteArray &doc, const QString &name)
{
    QDomDocument d;
    QMap<QString, QString> out;
    if (!d.setContent(doc))
        return out;
    for (QDomElement e = d.documentElement().firstChildElement("Account"); !e.isNull();
         e = e.nextSiblingElement("Account")) {
        if (e.attribute("Username") != name)
            continue;
        const QDomNamedNodeMap a = e.attributes();
        for (int i = 0; i < a.count(); ++i)
            out[a.item(i).nodeName()] = a.item(i).nodeValue();
    }
    return out;
}

// VANTORA_SCREENSHOT_DIR set: a picture of the window for the demo notes
void shot(QWidget *widget, const char *name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(150);
    widget->grab().save(dir + "/" + name);
}

} // namespace

class TestNvrTimeUsers : public QObject {
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_nvr = nullptr;
    DKV_DEV_INFO *m_old = nullptr;
    QList<QByteArray> m_loginPasswords;   // the client's own logins, for the log check
    enum { Nvr = NvrConfigFixture::PlainRecorder };

    CNVRConfig *w() { return f.window(); }
    QSysCnfTimeSetting *tp() { return w()->timePage(); }
    QSysCnfUserSetting *up() { return w()->userPage(); }
    ConfigStore &store() { return f.store(Nvr); }

    // the operator moves onto the item: the window reads and the answer comes in
    bool showAndRead(int item, int code)
    {
        const int before = f.count(Nvr, code);
        w()->showPage(item);
        if (!f.waitForCommand(Nvr, code, before + 1))
            return false;
        QTest::qWait(400);   // the answer travels back on the SDK's thread
        return true;
    }
    QByteArray lastBody(int code) const
    {
        const auto s = f.sent(Nvr, code);
        return s.isEmpty() ? QByteArray() : s.last().body;
    }
    void clickRow(int row)
    {
        QTableWidget *t = up()->table();
        const QRect r = t->visualItemRect(t->item(row, 1));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    }
    int rowOf(const QString &name)
    {
        for (int r = 0; r < up()->table()->rowCount(); ++r)
            if (up()->table()->item(r, 1)->text() == name)
                return r;
        return -1;
    }
    QStringList column(int c)
    {
        QStringList out;
        for (int r = 0; r < up()->table()->rowCount(); ++r)
            out << up()->table()->item(r, c)->text();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(kZoneSet);
        // from the start, so that the logins below are watched too
        setLogTap(&tapLog);
        previousHandler = qInstallMessageHandler(keepLog);
        QString error;
        QVERIFY2(f.start(&error), qPrintable(error));
        m_nvr = f.lanRecorder(Nvr);
        m_old = f.lanRecorder(NvrConfigFixture::OldRecorder);
        QVERIFY(m_nvr && m_old);
        m_loginPasswords = {m_nvr->devLoginPassword, m_old->devLoginPassword};
        QVERIFY(!m_loginPasswords[0].isEmpty() && !m_loginPasswords[1].isEmpty());
        f.open(m_nvr, 0, 0);
    }
    void cleanupTestCase()
    {
        f.stop();
        setLogTap(nullptr);
        qInstallMessageHandler(previousHandler);
        // No password in any log line of the whole run: the client's own logins, the seed's
        // guest account, the one added through the dialog and the one that logs in on its own.
        QList<QByteArray> secrets = m_loginPasswords;
        secrets << "guest1234" << "Mate9pass" << "Other7pass";
        QMutexLocker lock(&logMutex);
        for (const QString &line : qAsConst(logLines))
            for (const QByteArray &secret : qAsConst(secrets))
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }
    void init()
    {
        f.clearFaults();
        f.clearLogs();
        f.closeHint();
        w()->writeTracker()->dropAll();
        w()->writeTracker()->setAnswerTimeoutMs(0);
        if (w()->device() != m_nvr)
            f.open(m_nvr, 0, 0);
    }

    void timePageShowsTheRecorder()
    {
        // the page reads the zone, format, clock and rule as devsim holds them
        tp()->timeZoneBox()->setCurrentIndex(0);
        QVERIFY(showAndRead(3, 2505));
        QCOMPARE(w()->pageStack()->currentWidget(), tp());
        QCOMPARE(tp()->timeZoneBox()->currentText(), QString("(GMT+08:00)Beijing,Kuala Lumpur,Singapore"));
        QCOMPARE(tp()->timeZoneIndex(), 13);
        QCOMPARE(tp()->dateFormatBox()->currentIndex(), 1);
        QVERIFY(!tp()->dstBox()->isChecked());
        for (QWidget *c : tp()->dstControls())
            QVERIFY(!c->isEnabled());
        QCOMPARE(tp()->startRule(), QByteArray("3:2:0:02:00"));
        QCOMPARE(tp()->endRule(), QByteArray("11:1:0:02:00"));
        QCOMPARE(tp()->adjustEdit()->text(), QString("60"));
        QCOMPARE(tp()->clockAdjustBox()->currentText(), QString("Delayed"));
        // the device clock runs with the PC's: its wall-clock time, not the seed's
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime shown = tp()->systemTimeEdit()->dateTime();
        QVERIFY2(qAbs(QDateTime(now.date(), now.time(), Qt::UTC).secsTo(shown)) < 10,
                 qPrintable(shown.toString()));
        shot(w(), "nvr_time_page.png");
    }

    void appliedTimeReachesTheRecorderAndReadsBack()
    {
        QVERIFY(showAndRead(3, 2505));
        tp()->timeZoneBox()->setCurrentIndex(0);   // out of Beijing: 8 hours back
        tp()->systemTimeEdit()->setDateTime(wall("2031-07-04 09:15:00"));
        tp()->timeZoneBox()->setCurrentIndex(14);   // Tokyo, GMT+09:00
        QCOMPARE(tp()->systemTimeEdit()->dateTime(), wall("2031-07-04 18:15:00"));
        tp()->dstBox()->setChecked(true);
        for (QWidget *c : tp()->dstControls())
            QVERIFY(c->isEnabled());
        tp()->parseDstStart("4:1:0:03:00");
        tp()->parseDstEnd("10:5:6:04:30");
        tp()->clockAdjustBox()->setCurrentIndex(1);
        tp()->adjustEdit()->setText("30");
        tp()->dateFormatBox()->setCurrentIndex(5);
        QTest::mouseClick(tp()->saveButton(), Qt::LeftButton);
        QVERIFY(f.waitForCommand(Nvr, 2525));
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }, 8000));
        QDomDocument dom;
        const QByteArray held = store().document(2505);
        QVERIFY(dom.setContent(held));
        QCOMPARE(dom.documentElement().attribute("Timezone"), QString("14"));
        QCOMPARE(dom.documentElement().attribute("Format"), QString("5"));
        const QDomElement summer = dom.documentElement().firstChildElement("SummerTime");
        QCOMPARE(summer.attribute("Enable"), QString("1"));
        QCOMPARE(summer.attribute("OffSet"), QString("-30"));
        QCOMPARE(summer.attribute("WeekStartTime"), QString("4:1:0:03:00"));
        QCOMPARE(summer.attribute("WeekEndTime"), QString("10:5:6:04:30"));

        // the page forgets its values; the next read brings devsim's back, clock included
        tp()->setDateFormats(true);
        tp()->dstBox()->setChecked(false);
        tp()->parseDstStart("1:1:1:01:01");
        tp()->parseDstEnd("1:1:1:01:01");
        tp()->clockAdjustBox()->setCurrentIndex(0);
        tp()->adjustEdit()->setText("5");
        f.closeHint();
        QVERIFY(showAndRead(3, 2505));
        QCOMPARE(tp()->timeZoneBox()->currentIndex(), 14);
        QCOMPARE(tp()->dateFormatBox()->currentIndex(), 5);
        QVERIFY(tp()->dstBox()->isChecked());
        QCOMPARE(tp()->startRule(), QByteArray("4:1:0:03:00"));
        QCOMPARE(tp()->endRule(), QByteArray("10:5:6:04:30"));
        QCOMPARE(tp()->clockAdjustBox()->currentText(), QString("Advance"));
        QCOMPARE(tp()->adjustEdit()->text(), QString("30"));
        const qint64 drift = wall("2031-07-04 18:15:00").secsTo(tp()->systemTimeEdit()->dateTime());
        QVERIFY2(drift >= 0 && drift < 10, qPrintable(QString::number(drift)));
        QVERIFY(!f.hintShown());
    }

    void writeBodyByteForByte()
    {
        QVERIFY(showAndRead(3, 2505));
        tp()->timeZoneBox()->setCurrentIndex(13);
        tp()->dateFormatBox()->setCurrentIndex(1);
        tp()->systemTimeEdit()->setDateTime(wall("2026-03-01 10:00:00"));
        tp()->dstBox()->setChecked(false);
        tp()->parseDstStart("3:2:0:02:00");
        tp()->parseDstEnd("11:1:0:02:00");
        tp()->clockAdjustBox()->setCurrentIndex(0);
        tp()->adjustEdit()->setText("60");
        tp()->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(Nvr, 2525));
        QCOMPARE(lastBody(2525), QByteArray("<TimeConfig\r\nEnable=\"1\"\r\nTimezone=\"13\"\r\nFormat=\"1\"\r\n"
                                            "Time=\"2026-03-01 10:00:00\"\r\n>\r\n<SummerTime\r\nEnable=\"0\"\r\n"
                                            "OffSet=\"60\"\r\nWeekStartTime=\"3:2:0:02:00\"\r\n"
                                            "WeekEndTime=\"11:1:0:02:00\"\r\n/>\r\n</TimeConfig>"));
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }, 8000));
    }

    // Answers handed to the page as the window hands them: the zone and its shift.
    void zoneShift()
    {
        // the answer's zone is the zone of the shown time: selecting it shifts nothing
        tp()->parseTimeConfig("<TimeConfig Timezone=\"0\" />");
        tp()->systemTimeEdit()->setDateTime(wall("2026-03-08 06:30:00"));
        tp()->parseTimeConfig("<TimeConfig Timezone=\"13\" Format=\"0\" />");
        QCOMPARE(tp()->timeZoneBox()->currentText(), QString("(GMT+08:00)Beijing,Kuala Lumpur,Singapore"));
        QCOMPARE(tp()->systemTimeEdit()->dateTime(), wall("2026-03-08 06:30:00"));
        // 2026-03-08 02:00-03:00 does not exist in New York: plain arithmetic passes through it
        tp()->parseTimeConfig("<TimeConfig Timezone=\"0\" Time=\"2026-03-08 12:30:00\" />");
        QCOMPARE(tp()->timeZoneIndex(), 0);
        tp()->timeZoneBox()->setCurrentIndex(22);   // Hawaii, GMT-10:00
        QCOMPARE(tp()->systemTimeEdit()->dateTime(), wall("2026-03-08 02:30:00"));
        QCOMPARE(tp()->timeZoneIndex(), 22);
        tp()->timeZoneBox()->setCurrentIndex(0);
        QCOMPARE(tp()->systemTimeEdit()->dateTime(), wall("2026-03-08 12:30:00"));
        // half-hour zones of both signs: GMT to Kabul +4:30, then Caracas -4:30, 9 hours back
        tp()->timeZoneBox()->setCurrentIndex(6);
        QCOMPARE(tp()->systemTimeEdit()->dateTime(), wall("2026-03-08 17:00:00"));
        tp()->timeZoneBox()->setCurrentIndex(28);
        QCOMPARE(tp()->systemTimeEdit()->dateTime(), wall("2026-03-08 08:00:00"));
        QCOMPARE(tp()->zoneOffsets().size(), 34);
        QCOMPARE(tp()->zoneOffsets().value(6), QString("+4:30"));
        QCOMPARE(tp()->zoneOffsets().value(33), QString("-1:00"));
        // a Time without ":" is ignored
        tp()->parseTimeConfig("<TimeConfig Time=\"20260101\" />");
        QCOMPARE(tp()->systemTimeEdit()->dateTime(), wall("2026-03-08 08:00:00"));
    }

    void clockAdjustment_data()
    {
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("sent");   // empty: the save is refused
        QTest::newRow("advance") << QByteArray("-30") << "Advance" << "30" << QByteArray("OffSet=\"-30\"");
        QTest::newRow("delayed") << QByteArray("45") << "Delayed" << "45" << QByteArray("OffSet=\"45\"");
        QTest::newRow("zero") << QByteArray("0") << "Advance" << "0" << QByteArray();
    }
    void clockAdjustment()
    {
        QFETCH(QByteArray, offset);
        QFETCH(QString, choice);
        QFETCH(QString, shown);
        QFETCH(QByteArray, sent);
        QVERIFY(showAndRead(3, 2505));
        tp()->systemTimeEdit()->setDateTime(wall("2026-05-05 05:05:05"));
        tp()->parseTimeConfig(QByteArray("<TimeConfig><SummerTime OffSet=\"" + offset + "\" /></TimeConfig>"));
        QCOMPARE(tp()->clockAdjustBox()->currentText(), choice);
        QCOMPARE(tp()->adjustEdit()->text(), shown);
        tp()->onSaveBtnClicked();
        if (sent.isEmpty()) {
            QCOMPARE(f.hintText(), QString("NVR clock adjustment can not be less than or equal to zero!"));
            return;
        }
        QVERIFY(f.waitForCommand(Nvr, 2525));
        QVERIFY2(lastBody(2525).contains("\r\n" + sent + "\r\n"), lastBody(2525).constData());
    }

    void saveChecks_data()
    {
        QTest::addColumn<QString>("adjust");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("message");   // empty: sent
        const QString low = "NVR clock adjustment can not be less than or equal to zero!";
        const QString high = "NVR clock adjustment can not be greater than 60 minutes!";
        const QString year = "Time Config Fail!";
        const int c = QDate::currentDate().year();
        QTest::newRow("adjust 0") << "0" << 2026 << low;
        QTest::newRow("adjust empty") << "" << 2026 << low;
        QTest::newRow("adjust 61") << "61" << 2026 << high;
        QTest::newRow("adjust 60") << "60" << 2026 << "";
        QTest::newRow("year 1969") << "10" << 1969 << year;
        QTest::newRow("year 1970") << "10" << 1970 << "";
        QTest::newRow("year c+20") << "10" << c + 20 << "";
        QTest::newRow("year c+21") << "10" << c + 21 << year;
        QTest::newRow("year 3001") << "10" << 3001 << "";
    }
    void saveChecks()
    {
        QFETCH(QString, adjust);
        QFETCH(int, year);
        QFETCH(QString, message);
        // the recorder refuses these writes, so its clock stays where it is
        store().setAnswerFault(2525, ConfigStore::Fault::Status, true, -1);
        tp()->adjustEdit()->setText(adjust);
        tp()->systemTimeEdit()->setDateTime(QDateTime(QDate(year, 6, 1), QTime(12, 0), Qt::UTC));
        tp()->onSaveBtnClicked();
        if (!message.isEmpty()) {
            QCOMPARE(f.hintText(), message);
            QTest::qWait(200);
            QCOMPARE(f.count(Nvr, 2525), 0);
            return;
        }
        QVERIFY(f.waitForCommand(Nvr, 2525));
        QVERIFY(lastBody(2525).contains(QByteArray("Time=\"") + QByteArray::number(year) + "-06-01 12:00:00\""));
        // refused by the recorder: the result is the answer's
        QVERIFY(waitFor([&] { return f.hintText() == "Config Fail"; }, 8000));
    }

    void dstRules_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QByteArray>("read");   // the rule the controls give afterwards
        QTest::newRow("plain") << QByteArray("3:2:0:02:00") << QByteArray("3:2:0:02:00");
        QTest::newRow("zeros and no time") << QByteArray("0:0:0:25:70") << QByteArray("1:1:0:05:15");
        QTest::newRow("past every list") << QByteArray("13:6:7:02:00") << QByteArray("5:3:3:02:00");
        QTest::newRow("short and not numbers") << QByteArray("12:x") << QByteArray("12:1:0:00:00");
        QTest::newRow("extra fields") << QByteArray("2:5:6:23:59:99") << QByteArray("2:5:6:23:59");
    }
    void dstRules()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QByteArray, read);
        tp()->parseDstStart("5:3:3:05:15");
        tp()->parseDstEnd("5:3:3:05:15");
        tp()->parseDstStart(rule.constData());
        tp()->parseDstEnd(rule.constData());
        QCOMPARE(tp()->startRule(), read);
        QCOMPARE(tp()->endRule(), read);
    }

    void dateFormatsFollowTheRecorder()
    {
        f.open(m_old, 0, 0);
        QCOMPARE(tp()->dateFormatBox()->count(), 4);
        QCOMPARE(tp()->dateFormatBox()->currentIndex(), 0);
        f.open(m_nvr, 0, 0);
        QCOMPARE(tp()->dateFormatBox()->count(), 6);
        QCOMPARE(tp()->dateFormatBox()->currentIndex(), 0);
        QCOMPARE(tp()->dateFormatBox()->itemText(5), QString("DD-MM-YYYY hh:mm:ss"));
    }

    void withoutLoginNothingIsSent()
    {
        const int64_t handle = m_nvr->lLoginHandle;
        m_nvr->lLoginHandle = 0;
        tp()->onSaveBtnClicked();
        QCOMPARE(f.hintText(), QString("Please Login Device First!"));
        f.closeHint();
        TNvrUserInfo u;
        std::strcpy(u.szUsername, "guest");
        QVERIFY(!up()->deleteUser(u));
        QCOMPARE(f.hintText(), QString("Please Login Device First!"));
        m_nvr->lLoginHandle = handle;
        QTest::qWait(200);
        QCOMPARE(f.count(Nvr, 2525) + f.count(Nvr, 2530), 0);
    }

    void timeFaults()
    {
        QVERIFY(showAndRead(3, 2505));
        tp()->timeZoneBox()->setCurrentIndex(3);
        tp()->systemTimeEdit()->setDateTime(wall("2027-02-02 02:02:02"));
        tp()->parseDstStart("6:4:4:04:04");
        const QByteArray kept = tp()->lastAnswer();
        for (ConfigStore::Fault fault : {ConfigStore::Fault::Malformed, ConfigStore::Fault::Cut}) {
            store().setAnswerFault(2505, fault);
            QVERIFY(showAndRead(3, 2505));
            QCOMPARE(tp()->timeZoneBox()->currentIndex(), 3);
            QCOMPARE(tp()->systemTimeEdit()->dateTime(), wall("2027-02-02 02:02:02"));
            QCOMPARE(tp()->startRule(), QByteArray("6:4:4:04:04"));
            QCOMPARE(tp()->lastAnswer(), kept);
        }
        // a refused write and one never answered both end as a failure
        tp()->adjustEdit()->setText("10");
        store().setAnswerFault(2525, ConfigStore::Fault::Status, false, 2);
        tp()->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return f.hintText() == "Config Fail"; }, 8000));
        f.closeHint();
        w()->writeTracker()->setAnswerTimeoutMs(400);
        store().setAnswerFault(2525, ConfigStore::Fault::Silent);
        tp()->onSaveBtnClicked();
        QVERIFY(f.waitForCommand(Nvr, 2525, 2));
        QVERIFY(f.hintText().isEmpty());
        QVERIFY(waitFor([&] { return f.hintText() == "Config Fail"; }, 4000));
    }

    void userListFromTheRecorder()
    {
        QVERIFY(showAndRead(2, 2510));
        QCOMPARE(w()->pageStack()->currentWidget(), up());
        // the built-in "default" entry is not listed; the client's own login is "Locate"
        QCOMPARE(column(0), QStringList({"1", "2"}));
        QCOMPARE(column(1), QStringList({"admin", "guest"}));
        QCOMPARE(column(2), QStringList({"Locate", ""}));
        QCOMPARE(column(3), QStringList({"Enable", "Disable"}));
        QCOMPARE(QByteArray(up()->users()[0].szLoginStat), QByteArray("5"));
        QCOMPARE(QByteArray(up()->users()[1].szPassword), QByteArray("guest1234"));
        for (int c = 0; c < 4; ++c)
            QVERIFY(!column(c).contains("guest1234"));
        QVERIFY(up()->buttons()[0]->isEnabled() && !up()->buttons()[3]->isVisible());
        shot(w(), "nvr_user_page.png");
    }

    // Answers handed to the page as the window hands them.
    void listRules()
    {
        up()->parseUsers("<UserConfig MaxUserNum=\"8\">"
                         "<Account Username=\"admin\" LoginStat=\"0\" Status=\"1\" Email=\"a@x.test\" />"
                         "<Account Username=\"builtin\" Status=\"1\" LocalAuthority=\"Default\" />"
                         "<Account Status=\"0\" LoginStat=\"4\" Username=\"desk\" />"
                         "<Account Username=\"far\" LoginStat=\"3\" Status=\"11\" />"
                         "<Account LoginStat=\"0\" Username=\"admin\" />"
                         "<Group><Account Username=\"nested\" /></Group>"
                         "</UserConfig>");
        QCOMPARE(column(0), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(column(1), QStringList({"admin", "desk", "far", "admin"}));
        // "Locate" only with a LoginStat after the Username
        QCOMPARE(column(2), QStringList({"Locate", "NVR Locate", "Remote", ""}));
        QCOMPARE(column(3), QStringList({"Enable", "Disable", "Disable", "Disable"}));
        QCOMPARE(up()->maxUserNum(), 8);
        // a missing attribute is empty whatever the account before held
        QCOMPARE(QByteArray(up()->users()[1].szEmail), QByteArray());
        for (const char *limitless : {"<UserConfig MaxUserNum=\"0\"><Account Username=\"u\" /></UserConfig>",
                                      "<UserConfig><Account Username=\"u\" /></UserConfig>"}) {
            up()->parseUsers(limitless);
            QCOMPARE(up()->maxUserNum(), 8);
        }
        // a name that is not listed changes nothing
        TNvrUserInfo stranger;
        std::strcpy(stranger.szUsername, "nobody");
        std::strcpy(stranger.szEmail, "n@x.test");
        up()->updateUser(stranger);
        QCOMPARE(up()->users().size(), 1);
        QCOMPARE(QByteArray(up()->users()[0].szEmail), QByteArray());
        // a value past 31 bytes is cut
        up()->parseUsers("<UserConfig><Account Username=\"abcdefghijabcdefghijabcdefghijXYZ\" /></UserConfig>");
        QCOMPARE(QByteArray(up()->users()[0].szUsername), QByteArray("abcdefghijabcdefghijabcdefghijX"));
    }

    void selectionRules()
    {
        QVERIFY(showAndRead(2, 2510));
        // a main account that is not logged in: only the row rule keeps it
        up()->parseUsers("<UserConfig><Account Username=\"main\" LoginStat=\"0\" />"
                         "<Account Username=\"second\" LoginStat=\"0\" /></UserConfig>");
        QPushButton *del = up()->buttons()[1];
        up()->table()->clearSelection();
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(f.hintText(), QString("Please select a user first!"));
        f.closeHint();
        clickRow(0);
        QVERIFY(!del->isEnabled() && up()->buttons()[2]->isEnabled());
        clickRow(1);
        QVERIFY(del->isEnabled());
        // the keyboard moves the selection onto the main account: Delete still sends nothing
        up()->table()->setFocus();
        QTest::keyClick(up()->table(), Qt::Key_Up);
        QCOMPARE(up()->table()->selectedItems().first()->row(), 0);
        QVERIFY(del->isEnabled());
        QTest::mouseClick(del, Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(f.count(Nvr, 2530), 0);
        QCOMPARE(up()->users().size(), 2);
    }

    void accountsThroughTheButtons()
    {
        QVERIFY(showAndRead(2, 2510));
        // Add opens the account dialog, its real entry
        QTest::mouseClick(up()->buttons()[0], Qt::LeftButton);
        QAddUserDlg *add = up()->addUserDialog();
        QVERIFY(add->isVisible());
        QCOMPARE(add->mode(), 1);
        QCOMPARE(add->maxUserCount(), 16);
        add->userNameEdit()->setText("mate");
        add->passwordEdit()->setText("Mate9pass");
        add->confirmEdit()->setText("Mate9pass");
        add->emailEdit()->setText("mate@site.test");
        QTest::mouseClick(add->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return rowOf("mate") == 2; }, 8000));
        QCOMPARE(up()->table()->item(2, 0)->text(), QString("3"));
        QCOMPARE(listed(store().document(2510), "mate").value("Email"), QString("mate@site.test"));

        // Edit: e-mail and status
        clickRow(2);
        QTest::mouseClick(up()->buttons()[2], Qt::LeftButton);
        QVERIFY(add->isVisible());
        QCOMPARE(add->mode(), 3);
        QCOMPARE(add->userNameEdit()->text(), QString("mate"));
        QCOMPARE(add->passwordEdit()->echoMode(), QLineEdit::Password);
        add->emailEdit()->setText("m2@site.test");
        add->usableBox()->setCurrentIndex(add->usableBox()->currentIndex() == 0 ? 1 : 0);
        const QString usable = add->usableBox()->currentIndex() == 1 ? "1" : "0";
        QTest::mouseClick(add->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return listed(store().document(2510), "mate").value("Email") == "m2@site.test"; }, 8000));
        QCOMPARE(listed(store().document(2510), "mate").value("Status"), usable);
        QVERIFY(waitFor([&] { return !add->isVisible(); }, 8000));
        QCOMPARE(up()->table()->item(2, 3)->text(), usable == "1" ? QString("Enable") : QString("Disable"));

        // Rights: the button is hidden from the form, its slot opens the dialog
        clickRow(2);
        up()->onSetAuthorityBtnClicked();
        QAuthorityUserDlg *rights = up()->authorityDialog();
        QVERIFY(rights->isVisible());
        rights->localBoxes()[2]->setChecked(true);
        QTest::mouseClick(rights->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !rights->isVisible(); }, 8000));
        QCOMPARE(listed(store().document(2510), "mate").value("LocalAuthority").left(3), QString("001"));

        // Delete the added account: gone in devsim, the rows renumbered
        clickRow(1);   // guest
        QTest::mouseClick(up()->buttons()[1], Qt::LeftButton);
        QVERIFY(f.waitForCommand(Nvr, 2530, 4));
        QVERIFY(waitFor([&] { return rowOf("guest") < 0; }, 8000));
        QVERIFY(listed(store().document(2510), "guest").isEmpty());
        QCOMPARE(column(0), QStringList({"1", "2"}));
        QCOMPARE(column(1), QStringList({"admin", "mate"}));
        QVERIFY(!f.hintShown());
        QVERIFY(!rights->hasUserRecord());
    }

    void deleteRefusals()
    {
        // an account to delete beside the client's own
        QVERIFY(store().handle(ConfigStore::Call::Set, 2530, -1,
                               "<UserConfig><Account OperationType=\"1\" Username=\"other\" Password=\"Other7pass\" "
                               "LoginStat=\"0\" Status=\"1\" /></UserConfig>", true).status == 0);
        QVERIFY(showAndRead(2, 2510));
        // the client's own login account: refused before anything is sent
        QCOMPARE(QByteArray(up()->users()[0].szUsername), QByteArray("admin"));
        QVERIFY(!up()->deleteUser(up()->users()[0]));
        QCOMPARE(f.hintText(), QString("Cannot delete online users!"));
        f.closeHint();

        // logged in from another connection after the list was read: devsim refuses
        const int r = rowOf("other");
        QVERIFY(r > 0);
        const quint16 port = quint16(QByteArray(m_nvr->szDevKey).split(':').value(1).toInt());
        const int64_t other = DVK_Loc_Login("127.0.0.1", port, "other", "Other7pass", nullptr, "", -1);
        QVERIFY(other > 0);
        clickRow(r);
        QTest::mouseClick(up()->buttons()[1], Qt::LeftButton);
        QVERIFY(waitFor([&] { return f.hintText() == "Delete User Fail"; }, 8000));
        QVERIFY(rowOf("other") > 0);
        QVERIFY(!listed(store().document(2510), "other").isEmpty());
        f.closeHint();
        // the next list shows it logged in remotely
        QVERIFY(showAndRead(2, 2510));
        QCOMPARE(up()->table()->item(rowOf("other"), 2)->text(), QString("Remote"));
        DVK_Loc_Logout(other);

        // never answered: the failure after the time-out, the account kept
        QVERIFY(waitFor([&] { return showAndRead(2, 2510) && up()->table()->item(rowOf("other"), 2)->text().isEmpty(); }, 8000));
        w()->writeTracker()->setAnswerTimeoutMs(400);
        store().setAnswerFault(2530, ConfigStore::Fault::Silent);
        clickRow(rowOf("other"));
        QTest::mouseClick(up()->buttons()[1], Qt::LeftButton);
        QVERIFY(waitFor([&] { return f.hintText() == "Delete User Fail"; }, 4000));
        QVERIFY(rowOf("other") > 0);
    }

    void listFaultsKeepTheAccounts()
    {
        QVERIFY(showAndRead(2, 2510));
        const QStringList names = column(1);
        for (ConfigStore::Fault fault : {ConfigStore::Fault::Malformed, ConfigStore::Fault::Cut}) {
            store().setAnswerFault(2510, fault);
            QVERIFY(showAndRead(2, 2510));
            QCOMPARE(column(1), names);
            QCOMPARE(up()->users().size(), names.size());
        }
    }

    void escapedNameDeletesExactlyThatAccount()
    {
        for (const char *name : {"q&quot;&lt;x", "q"})
            QVERIFY(store().handle(ConfigStore::Call::Set, 2530, -1,
                                   QByteArray("<UserConfig><Account OperationType=\"1\" Username=\"") + name +
                                       "\" Password=\"\" LoginStat=\"0\" Status=\"1\" /></UserConfig>", true).status == 0);
        f.clearLogs();
        QVERIFY(showAndRead(2, 2510));
        const int r = rowOf("q\"<x");
        QVERIFY(r > 0);
        clickRow(r);
        QTest::mouseClick(up()->buttons()[1], Qt::LeftButton);
        QVERIFY(f.waitForCommand(Nvr, 2530));
        QCOMPARE(lastBody(2530), QByteArray("<UserConfig>\r\n<Account\r\nOperationType=\"2\"\r\nUsername=\"q&quot;&lt;x\"\r\n/>\r\n</UserConfig>"));
        QVERIFY(waitFor([&] { return rowOf("q\"<x") < 0; }, 8000));
        QVERIFY(listed(store().document(2510), "q\"<x").isEmpty());
        QVERIFY(!listed(store().document(2510), "q").isEmpty());
        QVERIFY(rowOf("q") > 0);
    }
};

QTEST_MAIN(TestNvrTimeUsers)
#include "tst_nvr_time_users.moc"
