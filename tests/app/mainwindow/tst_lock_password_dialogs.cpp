// The lock screen, the local password change and the user/password prompt offscreen;
// the lock after a QR-code sign-in asks devsim's fake cloud over verified TLS.

#include "input_password_dlg.h"
#include "lock_screen_widget.h"
#include "login_cloud_fixture.h"
#include "password_modify_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include <sqlite3.h>

using namespace vantora::test;

namespace {

template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// A window that counts the input it gets (the overlay windows are plain QWindows).
class CountingWindow : public QWindow
{
public:
    int input = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++input; }
    void keyPressEvent(QKeyEvent *) override { ++input; }
};

void key(QWidget *w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Makes every later change of user rows fail, as a read-only database would.
bool refuseUserSaves(const QString &dbFile, bool refuse)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(dbFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    const char *sql = refuse
        ? "CREATE TRIGGER ro_u BEFORE UPDATE ON users BEGIN SELECT RAISE(ABORT, 'ro'); END;"
          "CREATE TRIGGER ro_i BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, 'ro'); END;"
          "CREATE TRIGGER ro_d BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'ro'); END;"
        : "DROP TRIGGER ro_u; DROP TRIGGER ro_i; DROP TRIGGER ro_d;";
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

class TstLockPasswordDialogs : public QObject
{
    Q_OBJECT
    LoginCloudFixture m_fx;
    QStringList m_boxes;

    void localLogin(const QString &password)
    {
        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        cloudLoginByQrCode = false;
        localUserName = "admin";
        localPassword = password;
    }
    // Type and press OK; true when the lock ended.
    static bool tryUnlock(LockScreenWidget &lock, const QString &text)
    {
        lock.passwordEdit()->setText(text);
        QTest::mouseClick(lock.okButton(), Qt::LeftButton);
        return lock.isUnlocked() && !lock.isVisible();
    }
    void fillPasswords(PasswordModifyDlg &dlg, const QString &old, const QString &neu, const QString &again)
    {
        child<QLineEdit>(&dlg, "le_OldPassword")->setText(old);
        child<QLineEdit>(&dlg, "le_NewPassword")->setText(neu);
        child<QLineEdit>(&dlg, "le_NewPasswordSure")->setText(again);
    }
    static QString storedPasswordOk(const char *password)
    {
        return cms_db_checkUser("admin", password) == CMS_DB_OK ? "ok" : "no";
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fx.start(&error), qPrintable(error));
        QVERIFY(LoginCloudFixture::addUser("admin", "Local-Pw-1", USER_TYPE_LOCAL) > 0);
        // a cloud row of the same name must never be taken for the local user
        QVERIFY(LoginCloudFixture::addUser("admin", "cloud-row", USER_TYPE_CLOUD) > 0);
        PasswordModifyDlg::setMessageSink([this](QWidget *, const QString &title, const QString &text) {
            m_boxes << title + ": " + text;
        });
    }
    void cleanupTestCase()
    {
        PasswordModifyDlg::setMessageSink({});
        m_fx.stop();
    }
    void init() { m_boxes.clear(); }

    void lockScreenTakesOnlyTheLoginPassword()
    {
        localLogin("Local-Pw-1");
        LockScreenWidget lock;
        lock.show();
        QVERIFY(!tryUnlock(lock, ""));
        QVERIFY(lock.isShaking());
        QVERIFY(waitFor([&] { return !lock.isShaking(); }, 2000));
        QVERIFY(!tryUnlock(lock, "local-pw-1"));   // case counts
        QCOMPARE(lock.passwordEdit()->text(), QString("local-pw-1"));
        QVERIFY(waitFor([&] { return !lock.isShaking(); }, 2000));
        // the edit is back where it was after the shake
        QCOMPARE(lock.passwordEdit()->geometry().topLeft(), QPoint(90, 70));
        QVERIFY(tryUnlock(lock, "Local-Pw-1"));
        QCOMPARE(lock.result(), int(QDialog::Accepted));

        // an empty entry never unlocks, even when no password of this run is known
        localLogin(QString());
        LockScreenWidget none;
        none.show();
        QVERIFY(!tryUnlock(none, ""));
    }

    void lockScreenRefusesKeysCloseAndOtherWindows()
    {
        localLogin("Local-Pw-1");
        QPushButton floating("floating window");
        int clicks = 0;
        connect(&floating, &QPushButton::clicked, [&] { ++clicks; });
        QLineEdit grid;
        grid.setWindowTitle("full-screen grid");
        CountingWindow overlay;
        floating.show();
        grid.show();
        overlay.show();

        LockScreenWidget lock;
        lock.show();
        lock.passwordEdit()->setText("Local-Pw-1");   // right text, but no OK pressed
        for (int k : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            key(&lock, k);
            key(lock.passwordEdit(), k);
        }
        QVERIFY(!lock.close());
        lock.reject();
        QVERIFY(lock.isVisible() && !lock.isUnlocked());

        QTest::mouseClick(&floating, Qt::LeftButton);
        QTest::keyClick(&floating, Qt::Key_Space);
        QTest::keyClicks(&grid, "typed");
        QTest::mouseClick(&overlay, Qt::LeftButton);
        QTest::keyClick(&overlay, Qt::Key_A);
        QCOMPARE(clicks, 0);
        QCOMPARE(grid.text(), QString());
        QCOMPARE(overlay.input, 0);
        // typing into the lock itself works
        lock.passwordEdit()->clear();
        QTest::keyClicks(lock.passwordEdit(), "abc");
        QCOMPARE(lock.passwordEdit()->text(), QString("abc"));

        QVERIFY(tryUnlock(lock, "Local-Pw-1"));
        // unlocked: the program takes input again
        QTest::mouseClick(&floating, Qt::LeftButton);
        QTest::keyClicks(&grid, "ok");
        QCOMPARE(clicks, 1);
        QCOMPARE(grid.text(), QString("ok"));
    }

    // After a sign-in by QR code the kept text is a one-time code: the cloud decides.
    void lockAfterQrCodeLoginAsksTheCloud()
    {
        localUserLoggedIn = false;
        cloudAccountLoggedIn = true;
        cloudLoginByQrCode = true;
        cloudAccountName = kCloudUser;
        cloudPassword = "one-time-code-123";
        LockScreenWidget lock;
        lock.show();
        QVERIFY(!tryUnlock(lock, "one-time-code-123"));
        QVERIFY(!tryUnlock(lock, ""));
        QVERIFY(tryUnlock(lock, kCloudPassword));

        // a password sign-in: the typed account password is known locally
        cloudLoginByQrCode = false;
        cloudPassword = "Typed-Cloud-Pw";
        LockScreenWidget again;
        again.show();
        QVERIFY(!tryUnlock(again, "typed-cloud-pw"));
        QVERIFY(tryUnlock(again, "Typed-Cloud-Pw"));
        cloudAccountLoggedIn = false;
    }

    void passwordChangeChecks_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("neu");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("box");
        QTest::newRow("wrong old") << "Local-Pw-x" << "New-1" << "New-1" << "error: old password input error";
        QTest::newRow("cloud row's password") << "cloud-row" << "New-1" << "New-1" << "error: old password input error";
        QTest::newRow("empty new") << "Local-Pw-1" << "" << "" << "error: new password can't is empty";
        QTest::newRow("same as old") << "Local-Pw-1" << "Local-Pw-1" << "Local-Pw-1"
                                     << "error: The new password is the same as the old one";
        QTest::newRow("mismatch") << "Local-Pw-1" << "New-1" << "New-2" << "error: twice new password is different";
    }
    void passwordChangeChecks()
    {
        QFETCH(QString, old);
        QFETCH(QString, neu);
        QFETCH(QString, again);
        QFETCH(QString, box);
        localLogin("Local-Pw-1");
        PasswordModifyDlg dlg;
        QCOMPARE(child<QLineEdit>(&dlg, "le_UseName")->text(), QString("admin"));
        QVERIFY(!child<QLineEdit>(&dlg, "le_UseName")->isEnabled());
        dlg.show();
        fillPasswords(dlg, old, neu, again);
        child<QPushButton>(&dlg, "btn_Sure")->click();
        QCOMPARE(m_boxes, QStringList{box});
        QVERIFY(dlg.isVisible());   // stays open with the inputs as typed
        QCOMPARE(child<QLineEdit>(&dlg, "le_NewPassword")->text(), neu);
        QCOMPARE(storedPasswordOk("Local-Pw-1"), QString("ok"));
        QCOMPARE(localPassword, QString("Local-Pw-1"));
    }

    void passwordChangeSavesAndTheLockTakesTheNewOne()
    {
        localLogin("Local-Pw-1");
        LoginCloudFixture::storeSystemConfig(
            R"({"LoginConfig":{"LocalUser":{"AutoLogin":true,"LastUser":"admin"},"CloudUser":{"AutoLogin":true}}})");

        // a failing save keeps the old password everywhere
        const QString dbFile = QString::fromStdString(cms_db_path());
        QVERIFY(refuseUserSaves(dbFile, true));
        {
            PasswordModifyDlg dlg;
            dlg.show();
            fillPasswords(dlg, "Local-Pw-1", "New-Pw-2", "New-Pw-2");
            child<QPushButton>(&dlg, "btn_Sure")->click();
            QCOMPARE(m_boxes, QStringList{"error: modify password failed"});
            QVERIFY(dlg.isVisible());
        }
        QVERIFY(refuseUserSaves(dbFile, false));
        QCOMPARE(localPassword, QString("Local-Pw-1"));
        QCOMPARE(storedPasswordOk("Local-Pw-1"), QString("ok"));
        QVERIFY(LoginCloudFixture::loginConfig().value("LocalUser").toObject().value("AutoLogin").toBool());

        m_boxes.clear();
        PasswordModifyDlg dlg;
        dlg.show();
        fillPasswords(dlg, "Local-Pw-1", "New-Pw-2", "New-Pw-2");
        child<QPushButton>(&dlg, "btn_Sure")->click();
        QCOMPARE(m_boxes, QStringList{"tips: modify password succeed"});
        QVERIFY(waitFor([&] { return !dlg.isVisible(); }, 2000));
        QCOMPARE(storedPasswordOk("New-Pw-2"), QString("ok"));
        QCOMPARE(storedPasswordOk("Local-Pw-1"), QString("no"));
        for (const TDbUserInfo &row : LoginCloudFixture::usersNamed("admin")) {
            if (row.type == USER_TYPE_LOCAL)
                QCOMPARE(row.rememberPassword, 0);
            else   // the cloud row of the same name is untouched
                QCOMPARE(QByteArray(row.password), QByteArray("cloud-row"));
        }
        const QJsonObject login = LoginCloudFixture::loginConfig();
        QCOMPARE(login.value("LocalUser").toObject().value("AutoLogin").toBool(), false);
        QCOMPARE(login.value("LocalUser").toObject().value("LastUser").toString(), QString("admin"));
        QCOMPARE(login.value("CloudUser").toObject().value("AutoLogin").toBool(), true);
        QCOMPARE(localPassword, QString("New-Pw-2"));

        LockScreenWidget lock;
        lock.show();
        QVERIFY(!tryUnlock(lock, "Local-Pw-1"));
        QVERIFY(tryUnlock(lock, "New-Pw-2"));
    }

    void inputPasswordDialog()
    {
        char user[8];
        char password[4];
        std::memcpy(user, "keepme", 7);
        std::memcpy(password, "kee", 4);
        InputPasswordDlg dlg;
        dlg.setPrompt("Device login", user, sizeof user, password, sizeof password);
        dlg.show();
        dlg.userNameEdit()->setText("operator");
        dlg.okButton()->click();
        QCOMPARE(dlg.textInfoLabel()->text(), QString("The added user information is incomplete, please confirm"));
        QCOMPARE(QByteArray(user), QByteArray("keepme"));
        QCOMPARE(QByteArray(password), QByteArray("kee"));
        QVERIFY(dlg.isVisible());
        key(&dlg, Qt::Key_Escape);   // swallowed
        QVERIFY(dlg.isVisible());

        // both given: copied within the outputs' room (a character is never cut in two)
        dlg.passwordEdit()->setText(QString::fromUtf8("pa\xc3\xa9sswd"));
        key(&dlg, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(QByteArray(user), QByteArray("operato"));
        QCOMPARE(QByteArray(password), QByteArray("pa"));
    }
};

QTEST_MAIN(TstLockPasswordDialogs)
#include "tst_lock_password_dialogs.moc"
