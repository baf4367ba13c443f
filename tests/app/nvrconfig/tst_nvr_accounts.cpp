// The recorder account and rights dialogs against devsim, opened as the user page opens
// them: the order of the add dialog's checks, the account writes and their bodies, the
// rights boxes, acknowledged, refused and unanswered writes; and the record plan page.

#include "nvr_config_fixture.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "nvr_write_tracker.h"
#include "qadd_user_dlg.h"
#include "qauthority_user_dlg.h"
#include "qnvr_web_message_box.h"
#include "qsys_cnf_record_plan.h"
#include "qsys_cnf_user_setting.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <cstring>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

TNvrUserInfo account(const char *name, const char *password, const char *loginStat, const char *status,
                     const char *email, const char *local, const char *remote)
{
    TNvrUserInfo u;
    copyText(u.szUsername, name);
    copyText(u.szPassword, password);
    copyText(u.szLoginStat, loginStat);
    copyText(u.szStatus, status);
    copyText(u.szEmail, email);
    copyText(u.szLocalAuthority, local);
    copyText(u.szRemoteAuthority, remote);
    return u;
}

// The account of a name in devsim's user list, as attributes; empty when not listed.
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

const TNvrUserInfo *find(QSysCnfUserSetting *page, const char *name)
{
    for (const TNvrUserInfo &u : page->users())
        if (std::strcmp(u.szUsername, name) == 0)
            return &u;
    return nullptr;
}

// VANTORA_SCREENSHOT_DIR set: a picture of the widget for the demo notes
void shot(QWidget *widget, const char *name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(150);
    widget->grab().save(dir + "/" + name);
}

QStringList logLines;
void keepLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    logLines << text;
}

} // namespace

class TestNvrAccounts : public QObject {
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_nvr = nullptr;
    CNVRConfig *w() { return f.window(); }
    QSysCnfUserSetting *page() { return w()->userPage(); }
    QAddUserDlg *addDlg() { return page()->addUserDialog(); }
    QAuthorityUserDlg *rightsDlg() { return page()->authorityDialog(); }
    ConfigStore &store() { return f.store(NvrConfigFixture::PlainRecorder); }

    // as the user page's add button does
    void openAdd(int maximum = 16)
    {
        const TNvrUserInfo empty;
        addDlg()->setUserInfo(&empty, m_nvr);
        addDlg()->setMode(1);
        addDlg()->setMaxUserCount(maximum);
        addDlg()->show();
    }
    void openEdit(const TNvrUserInfo &u)
    {
        addDlg()->setUserInfo(&u, m_nvr);
        addDlg()->setMode(3);
        addDlg()->show();
    }
    void openRights(const TNvrUserInfo *u)
    {
        rightsDlg()->setUserRecord(u);
        rightsDlg()->loadAuthority();
        rightsDlg()->show();
    }
    void type(const QString &name, const QString &password, const QString &confirm, const QString &email)
    {
        if (addDlg()->userNameEdit()->isEnabled())
            addDlg()->userNameEdit()->setText(name);
        addDlg()->passwordEdit()->setText(password);
        addDlg()->confirmEdit()->setText(confirm);
        addDlg()->emailEdit()->setText(email);
    }
    QByteArray lastBody() const
    {
        const auto s = f.sent(NvrConfigFixture::PlainRecorder, 2530);
        return s.isEmpty() ? QByteArray() : s.last().body;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start(&error), qPrintable(error));
        m_nvr = f.lanRecorder(NvrConfigFixture::PlainRecorder);
        QVERIFY(m_nvr);
        f.open(m_nvr, 0, 0);
        // the user page's list as its 2510 answer fills it: the seed's guest
        page()->addUser(account("guest", "guest1234", "0", "0", "guest@vantora.test", "000100000", "0000011000"));
        qInstallMessageHandler(keepLog);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        f.stop();
    }
    void init()
    {
        f.clearFaults();
        f.clearLogs();
        w()->writeTracker()->dropAll();
        w()->writeTracker()->setAnswerTimeoutMs(0);
        addDlg()->messageBox()->hide();
        rightsDlg()->messageBox()->hide();
    }

    void addEditAndRightsReachTheRecorder()
    {
        openAdd();
        QVERIFY(addDlg()->userNameEdit()->text().isEmpty() && addDlg()->passwordEdit()->text().isEmpty());
        QCOMPARE(addDlg()->usableBox()->currentIndex(), 0);
        type("op\"1", "Oper4tor", "Oper4tor", "op@site.test");
        addDlg()->usableBox()->setCurrentIndex(1);
        shot(addDlg(), "add_user_dialog.png");
        const int before = page()->users().size();
        QTest::mouseClick(addDlg()->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        // the page gets it only after the acknowledgement
        QCOMPARE(page()->users().size(), before);
        QVERIFY(waitFor([&] { return page()->users().size() == before + 1; }, 8000));
        QVERIFY(!addDlg()->isVisible());
        QCOMPARE(lastBody(), QByteArray("<UserConfig>\r\n<Account\r\nOperationType=\"1\"\r\nUsername=\"op&quot;1\"\r\n"
                                        "Password=\"Oper4tor\"\r\nStatus=\"1\"\r\nLoginStat=\"2\"\r\nEmail=\"op@site.test\"\r\n"
                                        "LocalAuthority=\"000000000\"\r\nRemoteAuthority=\"000000000\"\r\n/>\r\n</UserConfig>"));
        QMap<QString, QString> held = listed(store().document(2510), "op\"1");
        QCOMPARE(held.value("Email"), QString("op@site.test"));
        QCOMPARE(held.value("LocalAuthority"), QString("000000000"));
        QVERIFY(addDlg()->infoLabel()->text().isEmpty());

        // editing keeps the account's login state and rights
        openEdit(*find(page(), "guest"));
        QVERIFY(!addDlg()->userNameEdit()->isEnabled());
        type({}, "Guest1234", "Guest1234", "g@new.test");
        addDlg()->usableBox()->setCurrentIndex(1);
        QTest::mouseClick(addDlg()->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return std::strcmp(find(page(), "guest")->szEmail, "g@new.test") == 0; }, 8000));
        QVERIFY(lastBody().startsWith("<UserConfig>\r\n<Account\r\nOperationType=\"3\"\r\nUsername=\"guest\""));
        QVERIFY(lastBody().contains("Status=\"1\"\r\nLoginStat=\"0\"\r\n"));
        QVERIFY(lastBody().contains("LocalAuthority=\"000100000\"\r\nRemoteAuthority=\"0000011000\""));
        held = listed(store().document(2510), "guest");
        QCOMPARE(held.value("Email"), QString("g@new.test"));
        QCOMPARE(held.value("Status"), QString("1"));

        // the rights of the new account: 9 local and 10 remote characters
        openRights(find(page(), "op\"1"));
        for (QCheckBox *b : rightsDlg()->localBoxes() + rightsDlg()->remoteBoxes())
            QVERIFY(!b->isChecked());
        rightsDlg()->localBoxes()[0]->setChecked(true);
        rightsDlg()->remoteBoxes()[9]->setChecked(true);
        shot(rightsDlg(), "user_rights_dialog.png");
        QTest::mouseClick(rightsDlg()->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !rightsDlg()->isVisible(); }, 8000));
        QCOMPARE(QByteArray(find(page(), "op\"1")->szLocalAuthority), QByteArray("100000000"));
        QCOMPARE(QByteArray(find(page(), "op\"1")->szRemoteAuthority), QByteArray("0000000001"));
        QVERIFY(lastBody().contains("Password=\"Oper4tor\"\r\nStatus=\"1\"\r\nLoginStat=\"2\"\r\nEmail=\"op@site.test\""));
        held = listed(store().document(2510), "op\"1");
        QCOMPARE(held.value("LocalAuthority"), QString("100000000"));
        QCOMPARE(held.value("RemoteAuthority"), QString("0000000001"));
        QVERIFY(!rightsDlg()->messageBox()->isVisible() && !addDlg()->messageBox()->isVisible());
    }

    // The add dialog's checks in their order; each row stops at the first that fails and
    // sends nothing. A row that passes them all reaches the send, which with a negative
    // handle shows the login message.
    void addChecksInOrder_data()
    {
        QTest::addColumn<int>("accounts");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box");
        const QString rule = "Password length is 8-16 and contains at least two of upper-case letters, lower-case "
                             "letters and numbers. It cannot be A1234567 or a1234567, which are similar to "
                             "consecutive numbers.";
        const QString limit = "Failed to create a new user, has been to the maximum number of users!";
        const QString login = "Please Login Device First!";
        const QString badMail = "Please enter a legitimate Email address, name@example.com";
        QTest::newRow("limit before any field") << 15 << 1 << "" << "" << "" << "@" << "" << limit;
        QTest::newRow("edit is never limited") << 15 << 3 << "u3" << "ABCD1234" << "ABCD1234" << "" << "" << login;
        QTest::newRow("empty name") << 14 << 1 << "" << "x" << "" << "" << "The username cannot be empty" << "";
        QTest::newRow("duplicate add") << 1 << 1 << "u0" << "" << "" << ""
                                       << "Failed to create a new user, the user has been in existence!" << "";
        QTest::newRow("edit of an unknown name stops") << 1 << 3 << "zz" << "" << "" << "" << "" << "";
        QTest::newRow("empty password") << 0 << 1 << "n" << "" << "ABCD1234" << "" << "The Password cannot be empty" << "";
        QTest::newRow("empty confirm") << 0 << 1 << "n" << "ABCD1234" << "" << "" << "The Password cannot be empty" << "";
        QTest::newRow("upper and digits pass") << 0 << 1 << "n" << "ABCD1234" << "ABCD1234" << "" << "" << login;
        QTest::newRow("one class") << 0 << 1 << "n" << "abcdefgh" << "abcdefgh" << "" << "" << rule;
        QTest::newRow("seven characters") << 0 << 1 << "n" << "Abcd123" << "Abcd123" << "" << "" << rule;
        QTest::newRow("weak upper") << 0 << 1 << "n" << "A1234567" << "A1234567" << "" << "" << rule;
        QTest::newRow("weak lower") << 0 << 1 << "n" << "a1234567" << "a1234567" << "" << "" << rule;
        QTest::newRow("rule before confirm") << 0 << 1 << "n" << "abc" << "abd" << "" << "" << rule;
        QTest::newRow("confirm differs") << 0 << 1 << "n" << "ABCD1234" << "ABCD1235" << ""
                                         << "Two input password is not the same!" << "";
        QTest::newRow("login password kept") << 0 << 1 << "n" << "Login123" << "Login123" << ""
                                             << "Current password is as default" << "";
        QTest::newRow("short address passes") << 0 << 1 << "n" << "ABCD1234" << "ABCD1234" << "a@b.c" << "" << login;
        QTest::newRow("leading @") << 0 << 1 << "n" << "ABCD1234" << "ABCD1234" << "@b.c" << badMail << "";
        QTest::newRow("no @") << 0 << 1 << "n" << "ABCD1234" << "ABCD1234" << "ab.c" << badMail << "";
        QTest::newRow("dot only at the end") << 0 << 1 << "n" << "ABCD1234" << "ABCD1234" << "a@bc." << badMail << "";
        QTest::newRow("no dot after @") << 0 << 1 << "n" << "ABCD1234" << "ABCD1234" << "a.b@c" << badMail << "";
    }
    void addChecksInOrder()
    {
        QFETCH(int, accounts);
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, box);
        // a small owner in the user page's place, inside the window
        QSysCnfUserSetting owner(2, w());
        for (int i = 0; i < accounts; ++i)
            owner.addUser(account(qPrintable(QString("u%1").arg(i)), "Pass1234", "0", "1", "", "000000000", "000000000"));
        DKV_DEV_INFO device;
        copyText(device.devLoginUser, "admin");
        copyText(device.devLoginPassword, "Login123");
        device.lLoginHandle = -1;
        QAddUserDlg *dlg = owner.addUserDialog();
        const TNvrUserInfo start = account(qPrintable(name), "", "0", "1", "", "000000000", "000000000");
        const TNvrUserInfo empty;
        dlg->setUserInfo(mode == 1 ? &empty : &start, &device);
        dlg->setMode(mode);
        dlg->show();
        if (mode == 1)
            dlg->userNameEdit()->setText(name);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, email);
        dlg->passwordEdit()->setText(password);
        dlg->confirmEdit()->setText(confirm);
        dlg->emailEdit()->setText(email);
        dlg->onOKBtnClicked();
        QCOMPARE(dlg->infoLabel()->text(), label);
        QCOMPARE(dlg->messageBox()->isVisible(), !box.isEmpty());
        if (!box.isEmpty())
            QCOMPARE(dlg->messageBox()->text(), box);
        QVERIFY(dlg->isVisible());   // every refusal keeps the dialog and its inputs
        QCOMPARE(dlg->passwordEdit()->text(), password);
        QCOMPARE(dlg->emailEdit()->text(), email);
        QCOMPARE(owner.users().size(), accounts);
        QTest::qWait(50);
        QCOMPARE(f.count(NvrConfigFixture::PlainRecorder, 2530), 0);
    }

    void formLimitsAndOwnAccount()
    {
        // the validators refuse CJK ideographs in the name and e-mail, anything but letters
        // and digits in the passwords; the limits follow the record's fields
        openAdd();
        struct Case { QLineEdit *edit; QString text; bool ok; };
        const Case cases[] = {
            {addDlg()->userNameEdit(), QString::fromUtf8("名字"), false},
            {addDlg()->userNameEdit(), QString::fromUtf8("Zoë é-ж"), true},
            {addDlg()->emailEdit(), QString::fromUtf8("a@中.cn"), false},
            {addDlg()->passwordEdit(), "Abc12345", true},
            {addDlg()->passwordEdit(), "Abc-1234", false},
        };
        for (const Case &c : cases) {
            QString t = c.text;
            int pos = 0;
            QCOMPARE(c.edit->validator()->validate(t, pos) == QValidator::Acceptable, c.ok);
        }
        QCOMPARE(addDlg()->userNameEdit()->maxLength(), 15);
        QCOMPARE(addDlg()->passwordEdit()->maxLength(), 16);
        QCOMPARE(addDlg()->emailEdit()->maxLength(), 31);
        // a UTF-8 form past 31 bytes is cut on a character boundary
        TNvrUserInfo u;
        setUserField(u.szEmail, QString(15, QChar(0x00E9)) + QStringLiteral("ab"));   // 30 + 2 bytes
        QCOMPARE(QByteArray(u.szEmail), (QString(15, QChar(0x00E9)) + "a").toUtf8());
        setUserField(u.szEmail, QString("a") + QString(16, QChar(0x00E9)));   // 1 + 32 bytes
        QCOMPARE(QByteArray(u.szEmail), (QString("a") + QString(15, QChar(0x00E9))).toUtf8());
        // the account the client is logged in with cannot be disabled
        const TNvrUserInfo admin = account("admin", m_nvr->devLoginPassword, "3", "1", "", "111111111", "1111111111");
        openEdit(admin);
        QVERIFY(!addDlg()->usableBox()->isEnabled());
        openEdit(*find(page(), "guest"));
        QVERIFY(addDlg()->usableBox()->isEnabled());
        // Cancel empties the form and hides
        addDlg()->onCancelBtnClicked();
        QVERIFY(!addDlg()->isVisible() && addDlg()->passwordEdit()->text().isEmpty());
    }

    void rightsBoxes()
    {
        auto checked = [](const QList<QCheckBox *> &boxes) {
            QString s;
            for (QCheckBox *b : boxes)
                s += b->isChecked() ? '1' : '0';
            return s;
        };
        TNvrUserInfo u = account("ghost", "Ghost1234", "0", "1", "", "101000000", "111111111");
        openRights(&u);
        QCOMPARE(checked(rightsDlg()->localBoxes()), QString("101000000"));
        QCOMPARE(rightsDlg()->localBoxes()[0]->text(), QString("System Config"));
        QCOMPARE(rightsDlg()->localBoxes()[2]->text(), QString("Playback"));
        // nine remote characters: the tenth box, "Shutdown", stays unchecked
        QCOMPARE(checked(rightsDlg()->remoteBoxes()), QString("1111111110"));
        QCOMPARE(rightsDlg()->remoteBoxes()[9]->text(), QString("Shutdown"));
        // Close sends nothing; the next load shows the record again
        rightsDlg()->localBoxes()[1]->setChecked(true);
        rightsDlg()->onCloseBtnClicked();
        QVERIFY(!rightsDlg()->isVisible());
        rightsDlg()->loadAuthority();
        QCOMPARE(checked(rightsDlg()->localBoxes()), QString("101000000"));
        QCOMPARE(f.count(NvrConfigFixture::PlainRecorder, 2530), 0);

        // an account no longer listed: OK works on the kept copy and updates no record;
        // devsim refuses the unknown name, so add it there first
        const QList<TNvrUserInfo> before = page()->users();
        store().handle(ConfigStore::Call::Set, 2530, -1,
                       "<UserConfig><Account OperationType=\"1\" Username=\"ghost\" Password=\"Ghost1234\" "
                       "Status=\"1\" LoginStat=\"0\" Email=\"\" LocalAuthority=\"0\" RemoteAuthority=\"0\"/></UserConfig>",
                       true);
        f.clearLogs();
        openRights(&u);
        for (QCheckBox *b : rightsDlg()->localBoxes() + rightsDlg()->remoteBoxes())
            b->setChecked(false);
        rightsDlg()->onOKBtnClicked();
        QVERIFY(waitFor([&] { return !rightsDlg()->isVisible(); }, 8000));
        QVERIFY(lastBody().contains("LocalAuthority=\"000000000\"\r\nRemoteAuthority=\"0000000000\"\r\n/>"));
        QCOMPARE(page()->users().size(), before.size());
        for (int i = 0; i < before.size(); ++i)
            QVERIFY(std::memcmp(&before[i], &page()->users()[i], sizeof(TNvrUserInfo)) == 0);

        // a null record (the list was refreshed): OK sends nothing
        f.clearLogs();
        openRights(nullptr);
        rightsDlg()->localBoxes()[0]->setChecked(true);
        rightsDlg()->onOKBtnClicked();
        QTest::qWait(100);
        QCOMPARE(f.count(NvrConfigFixture::PlainRecorder, 2530), 0);
        rightsDlg()->onCloseBtnClicked();
    }

    void refusedUnansweredAndUnsentWrites_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("kind");
        for (const char *d : {"add", "edit", "rights"})
            for (const char *k : {"refused", "silent", "unsent", "handle 0", "negative handle"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(d, k))) << QString(d) << QString(k);
    }
    void refusedUnansweredAndUnsentWrites()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, kind);
        w()->writeTracker()->setAnswerTimeoutMs(1200);
        if (kind == "refused")
            store().setAnswerFault(2530, ConfigStore::Fault::Status, false, 1);
        if (kind == "silent")
            store().setAnswerFault(2530, ConfigStore::Fault::Silent);
        const int64_t handle = m_nvr->lLoginHandle;
        const QList<TNvrUserInfo> before = page()->users();
        const bool rights = dialog == "rights";
        if (dialog == "add") {
            openAdd();
            type("late", "Late1234", "Late1234", "");
        } else if (dialog == "edit") {
            openEdit(*find(page(), "guest"));
            type({}, "Other123", "Other123", "x@y.z");
        } else {
            openRights(find(page(), "guest"));
            rightsDlg()->localBoxes()[8]->setChecked(true);
        }
        if (kind == "unsent")
            m_nvr->lLoginHandle = 0x7ABCDEF;   // no such login: the SDK refuses the send
        if (kind == "handle 0")
            m_nvr->lLoginHandle = 0;
        if (kind == "negative handle")
            m_nvr->lLoginHandle = -1;
        if (rights)
            rightsDlg()->onOKBtnClicked();
        else
            addDlg()->onOKBtnClicked();
        m_nvr->lLoginHandle = handle;
        QNvrWebMessageBox *box = rights ? rightsDlg()->messageBox() : addDlg()->messageBox();
        const QString failure = rights ? "Authority change failure!" : dialog == "add" ? "Add User Fail" : "Edit User Fail";
        const QString expected = kind == "handle 0" ? QString()
                               : kind == "negative handle" ? (rights ? "Please Load Device First!" : "Please Login Device First!")
                                                           : failure;
        if (kind == "refused" || kind == "silent") {
            QVERIFY(!box->isVisible());   // only the answer tells
            QVERIFY(waitFor([&] { return box->isVisible(); }, 8000));
        } else {
            QTest::qWait(100);
        }
        QCOMPARE(box->isVisible(), !expected.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(box->text(), expected);
        const bool sent = kind == "refused" || kind == "silent";
        QCOMPARE(f.count(NvrConfigFixture::PlainRecorder, 2530), sent ? 1 : 0);
        // the dialog stays with its inputs; the page's list is as it was
        if (rights) {
            QVERIFY(rightsDlg()->isVisible() && rightsDlg()->localBoxes()[8]->isChecked());
            rightsDlg()->onCloseBtnClicked();
        } else {
            QVERIFY(addDlg()->isVisible());
            QCOMPARE(addDlg()->passwordEdit()->text(), QString(dialog == "add" ? "Late1234" : "Other123"));
            QVERIFY(addDlg()->infoLabel()->text().isEmpty());
            addDlg()->onCancelBtnClicked();
        }
        QCOMPARE(page()->users().size(), before.size());
        for (int i = 0; i < before.size(); ++i)
            QVERIFY(std::memcmp(&before[i], &page()->users()[i], sizeof(TNvrUserInfo)) == 0);
        QVERIFY(listed(store().document(2510), "late").isEmpty());
    }

    void waitingWriteAndReopen()
    {
        // a second OK while the write waits sends nothing; a write dropped with the recorder
        // change never answers, and reopening the dialog frees OK again
        store().setAnswerFault(2530, ConfigStore::Fault::Silent, true);
        openRights(find(page(), "guest"));
        rightsDlg()->onOKBtnClicked();
        rightsDlg()->onOKBtnClicked();
        openAdd();
        type("late2", "Late1234", "Late1234", "");
        addDlg()->onOKBtnClicked();
        addDlg()->onOKBtnClicked();
        QVERIFY(f.waitForCommand(NvrConfigFixture::PlainRecorder, 2530, 2));
        QTest::qWait(100);
        QCOMPARE(f.count(NvrConfigFixture::PlainRecorder, 2530), 2);
        w()->writeTracker()->dropAll();
        openRights(find(page(), "guest"));
        rightsDlg()->onOKBtnClicked();
        openAdd();
        type("late2", "Late1234", "Late1234", "");
        addDlg()->onOKBtnClicked();
        QVERIFY(f.waitForCommand(NvrConfigFixture::PlainRecorder, 2530, 4));
        w()->writeTracker()->dropAll();
        QTest::qWait(100);
        QVERIFY(!addDlg()->messageBox()->isVisible() && !rightsDlg()->messageBox()->isVisible());
        addDlg()->onCancelBtnClicked();
        rightsDlg()->onCloseBtnClicked();
    }

    void noPasswordInAnyLogLine()
    {
        // runs last: every password the cases above typed or sent
        const char *const secrets[] = {"Oper4tor", "Guest1234", "Late1234", "Other123", "Ghost1234", m_nvr->devLoginPassword};
        for (const char *secret : secrets)
            for (const QString &line : logLines)
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }

    // ---- the record plan page

    void recordPlanKeepsItsControlsAndSendsNothing()
    {
        f.clearLogs();
        CNVRConfig *window = f.open(m_nvr, 0, 0);
        window->selectGroup(10);
        auto *plan = qobject_cast<QSysCnfRecordPlan *>(window->page(11));
        QVERIFY(plan);
        QVERIFY(f.waitForCommand(NvrConfigFixture::PlainRecorder, 3600));
        QCOMPARE(plan->channelBox()->count(), 12);
        QCOMPARE(plan->channelBoxes().size(), 48);
        QVERIFY(plan->noRecordButton()->isChecked() && plan->channelBoxes()[0]->isChecked());
        QVERIFY(!plan->applyButton()->isEnabled());
        QCOMPARE(plan->applyButton()->toolTip(), QString("Not supported"));
        plan->timeRecordButton()->click();
        QVERIFY(!plan->noRecordButton()->isChecked());
        plan->allChannelsBox()->click();
        for (int i = 1; i < 48; ++i)
            QVERIFY(!plan->channelBoxes()[i]->isChecked());
        plan->channelBoxes()[20]->click();
        plan->channelBox()->setCurrentIndex(5);
        QVERIFY(plan->channelBoxes()[0]->isChecked() && plan->channelBoxes()[20]->isChecked());
        QVERIFY(!plan->channelBoxes()[5]->isChecked());
        plan->onSaveBtnClicked();
        shot(window, "record_plan_page.png");

        // another recorder: the selections stay
        DKV_DEV_INFO *other = f.lanRecorder(NvrConfigFixture::GbRecorder);
        QVERIFY(other);
        f.open(other, 0, 0)->selectGroup(10);
        QCOMPARE(window->page(11), static_cast<QWidget *>(plan));
        QVERIFY(plan->timeRecordButton()->isChecked() && plan->allChannelsBox()->isChecked());
        QCOMPARE(plan->channelBox()->currentIndex(), 5);
        QVERIFY(plan->channelBoxes()[20]->isChecked());
        QTest::qWait(200);
        // nothing but the window's reads went out
        for (int d : {NvrConfigFixture::PlainRecorder, NvrConfigFixture::GbRecorder})
            for (const ConfigStore::LoggedCommand &c : f.store(d).commandLog())
                QVERIFY2(ConfigStore::readCodeOf(c.code) < 0, qPrintable(QString::number(c.code)));
        f.open(m_nvr, 0, 0);
    }
};

QTEST_MAIN(TestNvrAccounts)
#include "tst_nvr_accounts.moc"
