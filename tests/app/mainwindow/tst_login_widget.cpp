// The login dialog, offscreen, against devsim's fake cloud: local logins decided by the
// database, cloud logins on the worker thread, keys and inputs, Cancel, the QR-code login
// from the code on screen to the saved account, saved and automatic logins, the first run,
// and that no log line carries a secret.

#include "cloud_http_server.h"
#include "data_acquision_ctrl.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "login_cloud_fixture.h"
#include "login_widget.h"
#include "module_signal_ctrl.h"
#include "qr_reader.h"
#include "qrcode_widget.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_dev_group_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QUdpSocket>

#include <vector>

using vantora::test::kCloudPassword;
using vantora::test::kCloudUser;
using vantora::test::kCloudUserName;
using vantora::test::LoginCloudFixture;
using vantora::test::waitFor;

namespace {

const char kTokenPath[] = "/vantora-member-auth/oauth/token";
const char kQrPath[] = "/vantora-client/scan/login/qr_code";
const char kQrStatusPath[] = "/vantora-client/scan/login/authorization/status";

template <typename T> T *child(LoginWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Types text as key presses carrying it (QTest's own helpers know ASCII only).
void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

QString info(LoginWidget &w) { return child<QLabel>(w, "m_lblTextInfo")->text(); }
QString rowName(const TDbUserInfo &r) { return QString::fromUtf8(r.name); }
QString rowPassword(const TDbUserInfo &r) { return QString::fromUtf8(r.password, int(strnlen(r.password, 32))); }

// One LAN device and a group of the owner, for the registry to load at login.
void storeLanDevice(const QString &owner, const char *id)
{
    TDevGroupInfo group = TDevGroupInfo::make("Hall");
    cms_db_saveDeviceGroup(owner.toUtf8().constData(), &group, 1);
    TDbDevInfo row;
    std::memset(&row, 0, sizeof row);
    std::strncpy(row.szId, id, sizeof row.szId - 1);
    std::strncpy(row.szDevId, "DV_LOGIN", sizeof row.szDevId - 1);
    std::strncpy(row.szName, "Door", sizeof row.szName - 1);
    std::strncpy(row.szGroupName, "Hall", sizeof row.szGroupName - 1);
    row.iDevKind = DEV_KIND_LAN_IPC;
    cms_db_saveDevices(owner.toUtf8().constData(), &row, 1);
}

bool registryHas(const char *id)
{
    QMap<QString, DKV_DEV_INFO *> map;
    g_clientFunction->getDevInfoManager()->getDevInfoMap(map, false);
    return map.contains(QString::fromLatin1(id));
}

// Presses the first button of the next modal message box that has this text.
void answerNextBox(const QString &button)
{
    QTimer::singleShot(50, [button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return answerNextBox(button);
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button)
                return b->click();
    });
}

} // namespace

class TstLoginWidget : public QObject
{
    Q_OBJECT
    LoginCloudFixture m_fx;
    QUdpSocket m_log;
    QStringList m_logLines;
    QStringList m_secrets;

    void collectLog()
    {
        while (m_log.hasPendingDatagrams()) {
            QByteArray d(int(m_log.pendingDatagramSize()), 0);
            m_log.readDatagram(d.data(), d.size());
            m_logLines << QString::fromUtf8(d);
        }
    }
    // The dialog as the frame shows it, on the page of the saved configuration.
    void showDialog(LoginWidget &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    void openCloudAccountPage(LoginWidget &w)
    {
        QTest::mouseClick(child<QPushButton>(w, "m_LoginTypeCloudBtn"), Qt::LeftButton);
        QCOMPARE(child<QStackedWidget>(w, "stackedWidget")->currentIndex(), 1);
        QCOMPARE(w.loginType(), 1);
    }
    void typeCloud(LoginWidget &w, const QString &user, const QString &password, bool remember)
    {
        child<QComboBox>(w, "m_UserNameCmbBox")->setCurrentText(user);
        child<QLineEdit>(w, "m_PasswordlineEdit")->setText(password);
        child<QCheckBox>(w, "m_RememberPwdChk")->setChecked(remember);
    }

private slots:
    void initTestCase()
    {
        // a log port of our own: other programs on this machine log to the default one
        QVERIFY(m_log.bind(QHostAddress(QHostAddress::LocalHost), 0));
        SocketLogManager::setPort(m_log.localPort());
        QString error;
        QVERIFY2(m_fx.start(&error), qPrintable(error));
        LocalConfig::instance()->setIniValue("UI_CONFIG/LogLevel", 3);
        m_secrets << kCloudPassword;
    }
    void cleanupTestCase()
    {
        m_fx.stop();
        SocketLogManager::instance()->stop();
    }

    void localLogin_data()
    {
        QTest::addColumn<QStringList>("rows");   // name:password:type, in load order
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << QStringList{"operator:Local-Pass-1:0"} << "operator" << "Local-Pass-1" << true;
        QTest::newRow("wrong password") << QStringList{"operator:Local-Pass-1:0"} << "operator" << "Local-Pass-2" << false;
        QTest::newRow("text after a NUL") << QStringList{"operator:Local-Pass-1:0"} << "operator"
                                          << QString("Local-Pass-1") + QChar(0) + "anything" << false;
        QTest::newRow("case differs") << QStringList{"operator:Local-Pass-1:0"} << "Operator" << "Local-Pass-1" << false;
        QTest::newRow("unknown user") << QStringList{"operator:Local-Pass-1:0"} << "guest" << "Local-Pass-1" << false;
        QTest::newRow("empty list") << QStringList{} << "admin" << "" << false;
        QTest::newRow("cloud row first") << QStringList{"shared:Cloud-Pass-1:1", "shared:Local-Pass-1:0"} << "shared"
                                         << "Cloud-Pass-1" << false;
        QTest::newRow("cloud row last") << QStringList{"shared:Local-Pass-1:0", "shared:Cloud-Pass-1:1"} << "shared"
                                        << "Cloud-Pass-1" << false;
        QTest::newRow("qr row only") << QStringList{"shared:Code-1:2"} << "shared" << "Code-1" << false;
        QTest::newRow("local row behind a cloud row") << QStringList{"shared:Cloud-Pass-1:1", "shared:Local-Pass-1:0"}
                                                      << "shared" << "Local-Pass-1" << true;
    }
    void localLogin()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        m_fx.freshConfig(true);
        for (const QString &r : rows) {
            const QStringList f = r.split(':');
            QVERIFY(LoginCloudFixture::addUser(f[0], f[1], f[2].toInt()) > 0);
            m_secrets << f[1];
        }
        storeLanDevice(user, "127.0.0.77");
        LoginWidget w;
        showDialog(w);
        // with no local row the dialog has completed the first start (its "admin")
        const int usersBefore = int(LoginCloudFixture::users().size());
        const int result = w.doLogin(0, user, password);
        const LoginReport &report = DataAcquisionCtrl::instance()->currentLogin();
        QVERIFY(report.localLogin);
        QCOMPARE(report.success, accepted);
        if (!accepted) {
            QCOMPARE(result, -3);
            QCOMPARE(info(w), QString("Login failed and the password was incorrect"));
            QCOMPARE(report.failReason, QString("Login failed and the password was incorrect"));
            QVERIFY(w.isVisible());
            QVERIFY(!localUserLoggedIn);
            // nothing was written for the attempt
            QCOMPARE(int(LoginCloudFixture::users().size()), usersBefore);
            return;
        }
        QCOMPARE(result, 0);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!w.isVisible());
        QVERIFY(localUserLoggedIn);
        QCOMPARE(localUserName, user);
        QCOMPARE(localPassword, password);
        QVERIFY(registryHas("127.0.0.77"));
        QStringList groups;
        g_clientFunction->getDevInfoManager()->getGroupNames(groups, false);
        QVERIFY(groups.contains("Hall"));
        // the user's recording strategies are loaded: a user without any gets the default,
        // saved under his name
        QVERIFY(g_clientFunction->recordScheduleManager()->hasScheme("Default Strategy"));
        std::vector<RecordScheme> schemes(256);
        int schemeCount = 256;
        QCOMPARE(cms_db_getRecordScheme(user.toUtf8().constData(), schemes.data(), &schemeCount), 0);
        QCOMPARE(schemeCount, 1);
        // the local row was saved again, and no other row was touched
        QCOMPARE(int(LoginCloudFixture::users().size()), rows.size());
        for (const TDbUserInfo &r : LoginCloudFixture::usersNamed(user))
            if (r.type == 0)
                QCOMPARE(rowPassword(r), password);
            else
                QCOMPARE(rowPassword(r), QString("Cloud-Pass-1"));
    }

    void cloudLogin()
    {
        m_fx.freshConfig(true);
        // a local user of the account's name must stay as it is
        QVERIFY(LoginCloudFixture::addUser(kCloudUser, "Local-Pass-9", 0) > 0);
        m_secrets << "Local-Pass-9";
        LoginWidget w;
        showDialog(w);
        openCloudAccountPage(w);
        typeCloud(w, kCloudUser, kCloudPassword, false);
        // the cloud's own kind of token, answered late so the attempt can be watched
        // (an expiry of its own: a token equal to one the cloud issues later would be
        // revoked by the sign-out before that sign-in)
        const QByteArray access = m_fx.cloud.makeAccessToken("501", QDateTime::currentSecsSinceEpoch() + 3600);
        m_fx.cloud.setCanned(kTokenPath, {200, QJsonDocument(QJsonObject{
            {"code", 200}, {"msg", "ok"}, {"user_id", "501"}, {"access_token", QString::fromLatin1(access)},
            {"refresh_token", "r-login-test"}, {"expires_in", 7200}, {"bizDomain", m_fx.cloud.url()}}).toJson(QJsonDocument::Compact), 800, 0, true});
        QTest::mouseClick(child<QPushButton>(w, "m_LoginBtn"), Qt::LeftButton);
        QVERIFY(w.isLoginRunning());
        QVERIFY(waitFor([&] { return info(w) == "Logining..."; }, 10000));
        QVERIFY(w.isLoginRunning());
        // a second click during the attempt starts nothing
        QTest::mouseClick(child<QPushButton>(w, "m_LoginBtn"), Qt::LeftButton);
        QVERIFY2(waitFor([&] { return w.result() == QDialog::Accepted; }, 10000), qPrintable(info(w)));
        QCOMPARE(m_fx.cloud.requestCount(kTokenPath), 1);
        QVERIFY(cloudAccountLoggedIn);
        QCOMPARE(cloudAccountName, QString(kCloudUser));
        QCOMPARE(cloudPassword, QString(kCloudPassword));
        QVERIFY(DataAcquisionCtrl::instance()->currentLogin().success);
        QVERIFY(!DataAcquisionCtrl::instance()->currentLogin().localLogin);
        QCOMPARE(DataAcquisionCtrl::instance()->currentLogin().userName, QString("501"));
        m_secrets << m_fx.client->accessToken() << m_fx.client->refreshToken();
        const auto rows = LoginCloudFixture::usersNamed(kCloudUser);
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].type, 0);
        QCOMPARE(rowPassword(rows[0]), QString("Local-Pass-9"));
        QCOMPARE(rows[1].type, 1);
        // "Remember password" was not ticked: the cloud secret is not kept
        QCOMPARE(rowPassword(rows[1]), QString());
        QCOMPARE(rows[1].rememberPassword, 0);
        QCOMPARE(LoginCloudFixture::loginConfig().value("UserWithoutAutoLogin").toInt(), 1);
        QCOMPARE(LoginCloudFixture::loginConfig().value("CloudUser").toObject().value("LastLoginUser").toString(),
                 QString(kCloudUser));

        // ticked, the secret is kept in the same row
        LoginWidget again;
        showDialog(again);
        QCOMPARE(again.loginType(), 1);
        typeCloud(again, kCloudUser, kCloudPassword, true);
        QTest::mouseClick(child<QPushButton>(again, "m_LoginBtn"), Qt::LeftButton);
        QVERIFY2(waitFor([&] { return again.result() == QDialog::Accepted; }, 10000),
                 qPrintable(info(again) + QString(" running=%1 tokens=%2 user=%3").arg(again.isLoginRunning())
                            .arg(m_fx.cloud.requestCount(kTokenPath)).arg(child<QComboBox>(again, "m_UserNameCmbBox")->currentText())));
        const auto kept = LoginCloudFixture::usersNamed(kCloudUser);
        QCOMPARE(int(kept.size()), 2);
        QCOMPARE(rowPassword(kept[1]), QString(kCloudPassword));
        QCOMPARE(kept[1].rememberPassword, 1);
    }

    void cloudRefusalIsPlainText()
    {
        m_fx.freshConfig(true);
        LoginWidget w;
        showDialog(w);
        openCloudAccountPage(w);
        typeCloud(w, kCloudUser, kCloudPassword, false);
        const QString message = "Refused: <a href=\"https://evil.test/\">details</a>";
        m_fx.cloud.setCanned(kTokenPath, {200, QJsonDocument(QJsonObject{{"code", 30100299}, {"msg", message}})
                                                   .toJson(QJsonDocument::Compact)});
        QTest::mouseClick(child<QPushButton>(w, "m_LoginBtn"), Qt::LeftButton);
        // the final result comes after the attempt's "Logining..."
        QVERIFY(waitFor([&] { return !w.isLoginRunning() && !info(w).isEmpty() && info(w) != "Logining..."; }, 10000));
        auto *label = child<QLabel>(w, "m_lblTextInfo");
        QCOMPARE(label->text(), message);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->openExternalLinks());
        QVERIFY(w.isVisible());
        QCOMPARE(DataAcquisionCtrl::instance()->currentLogin().failReason, message);
    }

    void cloudResults_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("rich");
        QTest::newRow("999") << 999 << "" << "Logining..." << false;
        QTest::newRow("10040102") << 10040102 << "wait" << "Logining..." << false;
        QTest::newRow("10040103") << 10040103 << "wait" << "Logining..." << false;
        QTest::newRow("own text") << 30100205 << "<b>x</b>" << "Account locked, please try again later" << false;
        QTest::newRow("server text") << 30100299 << "<a href=\"x\">y</a>" << "<a href=\"x\">y</a>" << false;
        QTest::newRow("own link") << -228 << "" << "" << true;
    }
    void cloudResults()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QFETCH(bool, rich);
        m_fx.freshConfig(true);
        LoginWidget w;
        showDialog(w);
        openCloudAccountPage(w);
        w.slotLoginResult(LOGIN_METHOD_PASSWORD, code, message);
        auto *label = child<QLabel>(w, "m_lblTextInfo");
        if (!shown.isEmpty())
            QCOMPARE(label->text(), shown);
        QCOMPARE(label->textFormat(), rich ? Qt::RichText : Qt::PlainText);
        QCOMPARE(label->openExternalLinks(), rich);
        if (rich)
            QVERIFY(label->text().contains("href="));
        QVERIFY(w.isVisible());
    }

    void keysAndInputs()
    {
        m_fx.freshConfig(true);
        QVERIFY(LoginCloudFixture::addUser("operator", "Local-Pass-1", 0) > 0);
        LoginWidget w;
        showDialog(w);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());

        // inputs: 31 characters taken, a 32nd refused; no CJK ideograph in either field
        openCloudAccountPage(w);
        auto *password = child<QLineEdit>(w, "m_PasswordlineEdit");
        password->clear();
        password->setFocus();
        QTest::keyClicks(password, QString(32, QLatin1Char('p')));
        QCOMPARE(password->text(), QString(31, QLatin1Char('p')));
        password->clear();
        typeText(password, QString::fromUtf8("ab中c"));
        QCOMPARE(password->text(), QString("abc"));
        auto *name = child<QComboBox>(w, "m_UserNameCmbBox")->lineEdit();
        name->clear();
        name->setFocus();
        typeText(name, QString::fromUtf8("user监控1"));
        QCOMPARE(name->text(), QString("user1"));

        // Return on the QR page does nothing; on the account page it logs in
        QTest::mouseClick(child<QLabel>(w, "scanCodeModeLb"), Qt::LeftButton);
        QCOMPARE(child<QStackedWidget>(w, "stackedWidget")->currentIndex(), 0);
        m_fx.cloud.clearRequests();
        QTest::keyClick(child<QCheckBox>(w, "scanAutoLoginBox"), Qt::Key_Return);
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(!w.isLoginRunning());
        QTest::qWait(100);
        QCOMPARE(m_fx.cloud.requestCount(kTokenPath), 0);
        QVERIFY(w.isVisible());

        QTest::mouseClick(child<QPushButton>(w, "m_LoginTypeLocalBtn"), Qt::LeftButton);
        password->setText("Local-Pass-1");
        child<QComboBox>(w, "m_UserNameCmbBox")->setCurrentText("operator");
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(localUserLoggedIn);
    }

    void cancelWaitsForTheAttempt()
    {
        m_fx.freshConfig(true);
        QSignalSpy closeApp(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp);
        {
            LoginWidget w;
            showDialog(w);
            openCloudAccountPage(w);
            typeCloud(w, kCloudUser, "Wrong-Pass", false);
            m_fx.cloud.setCanned(kTokenPath, {200, R"({"code":30100201,"msg":"no"})", 1200});
            QTest::mouseClick(child<QPushButton>(w, "m_LoginBtn"), Qt::LeftButton);
            QVERIFY(w.isLoginRunning());
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(child<QPushButton>(w, "m_CancelBtn"), Qt::LeftButton);
            QVERIFY2(t.elapsed() > 800, qPrintable(QString::number(t.elapsed())));
            QVERIFY(!w.isLoginRunning());
            QCOMPARE(closeApp.size(), 1);
            QCOMPARE(closeApp[0][0].toBool(), false);
            QCOMPARE(closeApp[0][1].toString(), QString());
            // the result that came late is not acted on
            QCoreApplication::processEvents();
            QVERIFY(w.result() != QDialog::Accepted);
        }
        // opened for a second login, Cancel only rejects
        closeApp.clear();
        LoginWidget another;
        another.setLoginAnother(1);
        showDialog(another);
        QVERIFY(!child<QPushButton>(another, "m_LoginTypeLocalBtn")->isVisible());
        QCOMPARE(another.loginType(), 1);
        QTest::mouseClick(child<QPushButton>(another, "m_CancelBtn"), Qt::LeftButton);
        QCOMPARE(another.result(), int(QDialog::Rejected));
        QVERIFY(!another.isVisible());
        QCOMPARE(closeApp.size(), 0);
    }

    void qrCodeLogin()
    {
        m_fx.freshConfig(true);
        LoginCloudFixture::storeSystemConfig(R"({"LoginConfig":{"UserWithoutAutoLogin":2},"VideoPageConfig":{"split":9}})");
        LoginWidget w;
        showDialog(w);
        // the saved type opens the QR page, which fetches a code
        QCOMPARE(child<QStackedWidget>(w, "stackedWidget")->currentIndex(), 0);
        QCOMPARE(w.loginType(), 2);
        QRCodeWidget *qr = w.qrCodeWidget();
        QVERIFY(waitFor([&] { return qr->status() == QRCodeWidget::StateValid; }, 10000));
        const QString token = m_fx.cloud.lastQrToken();
        m_secrets << token;
        QCOMPARE(QString::fromUtf8(vantora::test::readQrCode(vantora::test::framedCode(qr->grab().toImage(), 24, false))),
                 "vantora-login:" + token + token);
        // one status query a second
        m_fx.cloud.clearRequests();
        QTest::qWait(3500);
        const int polls = m_fx.cloud.requestCount(kQrStatusPath);
        QVERIFY2(polls >= 2 && polls <= 3, qPrintable(QString::number(polls)));

        QVERIFY(m_fx.cloud.setQrStatus(token, UserCentre::QrScanned));
        QVERIFY(waitFor([&] { return qr->status() == QRCodeWidget::StateScanned; }, 10000));
        QCOMPARE(child<QLabel>(w, "refrushLb")->text(), QString("<u>Rescan QR code</u>"));

        QVERIFY(m_fx.cloud.setQrStatus(token, UserCentre::QrApproved, kCloudUser));
        QVERIFY(waitFor([&] { return w.result() == QDialog::Accepted; }, 10000));
        QCOMPARE(child<QLabel>(w, "refrushLb")->text(), QString());
        QVERIFY(cloudAccountLoggedIn);
        QCOMPARE(cloudAccountName, QString(kCloudUserName));
        QVERIFY(!cloudPassword.isEmpty());   // the one-time code
        m_secrets << cloudPassword << m_fx.client->accessToken() << m_fx.client->refreshToken();
        const auto rows = LoginCloudFixture::usersNamed(kCloudUserName);
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].type, 2);
        QCOMPARE(rowPassword(rows[0]), QString());   // a one-time code is worth nothing kept
        const QJsonObject root = QJsonDocument::fromJson(LoginCloudFixture::systemConfigText()).object();
        const QJsonObject scan = root.value("LoginConfig").toObject().value("ScanCodeUser").toObject();
        QCOMPARE(scan.value("LastLoginUser").toString(), QString(kCloudUserName));
        QCOMPARE(scan.value("AccessToken").toString(), m_fx.client->accessToken());
        QCOMPARE(scan.value("refreshToken").toString(), m_fx.client->refreshToken());
        QCOMPARE(root.value("VideoPageConfig").toObject().value("split").toInt(), 9);
    }

    void qrCodeEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("refresh");
        QTest::newRow("cancelled in the app") << "cancel" << int(QRCodeWidget::StateCancelled) << "<u>Rescan QR code</u>";
        QTest::newRow("account page shown") << "page" << int(QRCodeWidget::StateExpired) << "<u>Rescan QR code</u>";
        QTest::newRow("code request refused") << "refused" << int(QRCodeWidget::StateLoadFailed)
                                              << "<u>Click to refresh</u>";
    }
    void qrCodeEnds()
    {
        QFETCH(QString, how);
        QFETCH(int, state);
        QFETCH(QString, refresh);
        m_fx.freshConfig(true);
        if (how == "refused")
            m_fx.cloud.setCanned(kQrPath, {200, R"({"code":500,"msg":"Too busy"})"});
        LoginCloudFixture::storeSystemConfig(R"({"LoginConfig":{"UserWithoutAutoLogin":2}})");
        LoginWidget w;
        showDialog(w);
        QRCodeWidget *qr = w.qrCodeWidget();
        if (how == "refused") {
            QVERIFY(waitFor([&] { return qr->status() == state; }, 10000));
            QCOMPARE(info(w), QString("Too busy"));
            QCOMPARE(child<QLabel>(w, "refrushLb")->text(), refresh);
            QVERIFY(!w.isQRCodePolling());
            return;
        }
        QVERIFY(waitFor([&] { return qr->status() == QRCodeWidget::StateValid; }, 10000));
        const QString token = m_fx.cloud.lastQrToken();
        if (how == "cancel") {
            QVERIFY(m_fx.cloud.setQrStatus(token, UserCentre::QrScanned));
            QVERIFY(waitFor([&] { return qr->status() == QRCodeWidget::StateScanned; }, 10000));
            QVERIFY(m_fx.cloud.setQrStatus(token, UserCentre::QrCancelled));
        } else {
            // right after an answer, so the next time-out is armed
            m_fx.cloud.clearRequests();
            QVERIFY(waitFor([&] { return m_fx.cloud.requestCount(kQrStatusPath) >= 1; }, 10000));
            QTest::qWait(200);
            QTest::mouseClick(child<QLabel>(w, "scanCodeModeLb"), Qt::LeftButton);
            QCOMPARE(child<QStackedWidget>(w, "stackedWidget")->currentIndex(), 1);
            QCOMPARE(w.loginType(), 1);
        }
        QVERIFY(waitFor([&] { return qr->status() == state; }, 10000));
        QCOMPARE(child<QLabel>(w, "refrushLb")->text(), refresh);
        QVERIFY(!w.isQRCodePolling());
        // polling has ended: no query follows
        m_fx.cloud.clearRequests();
        QTest::qWait(1500);
        QCOMPARE(m_fx.cloud.requestCount(kQrStatusPath), 0);
    }

    void repairModeRunsOnlyTheLocalLogin()
    {
        const QString dir = m_fx.freshConfig(true);
        int mode = 1;
        setLocalConfig(CFG_ITEM_MODE_WORD, &mode);
        g_runMode = 2;
        QVERIFY(LoginCloudFixture::addUser("operator", "Local-Pass-1", 0) > 0);
        QVERIFY(LoginCloudFixture::addUser(kCloudUser, kCloudPassword, 1) > 0);
        LoginCloudFixture::storeSystemConfig(QJsonDocument(QJsonObject{{"LoginConfig", QJsonObject{
            {"LocalUser", QJsonObject{{"AutoLogin", true}, {"LastLoginUser", "operator"}}},
            {"CloudUser", QJsonObject{{"AutoLogin", true}, {"LastLoginUser", kCloudUser}}},
            {"UserWithoutAutoLogin", 1}}}}).toJson());
        LoginWidget w;
        QCOMPARE(info(w), QString("Repair mode"));
        QVERIFY(!child<QPushButton>(w, "m_LoginTypeLocalBtn")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "m_LoginTypeCloudBtn")->isEnabled());
        QCOMPARE(w.loginType(), 0);
        QCOMPARE(w.autoLogin(), 0);
        QVERIFY(localUserLoggedIn);
        QVERIFY(!cloudAccountLoggedIn);
        QCOMPARE(m_fx.cloud.requestCount(kTokenPath), 0);
        g_runMode = 0;
        Q_UNUSED(dir);
    }

    void notAnObjectIsLeftAlone()
    {
        m_fx.freshConfig(true);
        QVERIFY(LoginCloudFixture::addUser("operator", "Local-Pass-1", 0) > 0);
        LoginCloudFixture::storeSystemConfig("[1,2]");
        LoginWidget w;
        showDialog(w);
        // no type was chosen: the form is as built
        QCOMPARE(child<QLabel>(w, "scanCodeModeLb")->text(), QString("Scan code to login"));
        w.doLogin(0, "operator", "Local-Pass-1");
        w.onLoginBtnClicked();
        QCOMPARE(LoginCloudFixture::systemConfigText(), QByteArray("[1,2]"));
        QCOMPARE(w.autoLogin(), -1);
    }

    void automaticCloudLoginFails()
    {
        m_fx.freshConfig(true);
        QVERIFY(LoginCloudFixture::addUser(kCloudUser, "Old-Pass", 1) > 0);
        m_secrets << "Old-Pass";
        LoginCloudFixture::storeSystemConfig(QJsonDocument(QJsonObject{{"LoginConfig", QJsonObject{
            {"CloudUser", QJsonObject{{"AutoLogin", true}, {"LastLoginUser", kCloudUser}}},
            {"UserWithoutAutoLogin", 1}}}, {"VideoPageConfig", QJsonObject{{"split", 4}}}}).toJson());
        LoginWidget w;
        const int result = w.autoLogin();
        QCOMPARE(result, 10040111);
        QVERIFY(child<QCheckBox>(w, "m_AutoLoginChk")->isChecked());
        QCOMPARE(LoginCloudFixture::loginConfig().value("CloudUser").toObject().value("AutoLogin").toBool(true), false);
        QCOMPARE(QJsonDocument::fromJson(LoginCloudFixture::systemConfigText()).object().value("VideoPageConfig")
                     .toObject().value("split").toInt(), 4);
        // one background retry while the dialog is shown
        showDialog(w);
        QVERIFY(waitFor([&] { return m_fx.cloud.requestCount(kTokenPath) == 2 && !w.isLoginRunning(); }, 10000));
        QTest::qWait(300);
        QCOMPARE(m_fx.cloud.requestCount(kTokenPath), 2);
        QVERIFY(w.isVisible());
    }

    // After a local automatic login the failed cloud one only clears its own flag.
    void localThenFailedCloud()
    {
        m_fx.freshConfig(true);
        QVERIFY(LoginCloudFixture::addUser("operator", "Local-Pass-1", 0) > 0);
        QVERIFY(LoginCloudFixture::addUser(kCloudUser, "Old-Pass", 1) > 0);
        LoginCloudFixture::storeSystemConfig(QJsonDocument(QJsonObject{{"LoginConfig", QJsonObject{
            {"LocalUser", QJsonObject{{"AutoLogin", true}, {"LastLoginUser", "operator"}}},
            {"CloudUser", QJsonObject{{"AutoLogin", true}, {"LastLoginUser", kCloudUser}}}}}}).toJson());
        {
            LoginWidget w;
            QCOMPARE(w.autoLogin(), 0);
            QVERIFY(localUserLoggedIn);
            const QJsonObject login = LoginCloudFixture::loginConfig();
            QCOMPARE(login.value("LocalUser").toObject().value("AutoLogin").toBool(), true);
            QCOMPARE(login.value("CloudUser").toObject().value("AutoLogin").toBool(true), false);
        }   // no dialog follows: nothing was left running
        QCOMPARE(m_fx.cloud.requestCount(kTokenPath), 1);
    }

    // A saved QR-code account signs in with its refresh token before the dialog shows.
    void automaticQrCodeLogin()
    {
        m_fx.freshConfig(true);
        QString msg;
        QCOMPARE(m_fx.client->cloudLogin(LOGIN_METHOD_PASSWORD, kCloudUser, kCloudPassword, &msg), 0);
        // a refresh grant, so that signing out of it keeps the refresh token alive
        QCOMPARE(m_fx.client->requestToken(LOGIN_METHOD_REFRESH_TOKEN, QString(), QString(), &msg), 0);
        const QString saved = m_fx.client->refreshToken();
        m_secrets << saved << m_fx.client->accessToken();
        LoginCloudFixture::storeSystemConfig(QJsonDocument(QJsonObject{{"LoginConfig", QJsonObject{
            {"ScanCodeUser", QJsonObject{{"AutoLogin", true}, {"LastLoginUser", kCloudUserName},
                                         {"AccessToken", "stale"}, {"refreshToken", saved}}},
            {"UserWithoutAutoLogin", 2}}}}).toJson());
        LoginWidget w;
        m_fx.cloud.clearRequests();
        QCOMPARE(w.autoLogin(), 0);
        QVERIFY(cloudAccountLoggedIn);
        QCOMPARE(cloudAccountName, QString(kCloudUserName));
        QVERIFY(cloudPassword.isEmpty());   // no secret was typed
        // the saved refresh token is the one the grant carried
        QStringList grants;
        for (const UserCentre::Seen &seen : m_fx.cloud.requests())
            if (seen.path == kTokenPath)
                grants << CloudHttpServer::parseForm(seen.body).value("refresh_token");
        QCOMPARE(grants, QStringList{saved});
        const QJsonObject scan = LoginCloudFixture::loginConfig().value("ScanCodeUser").toObject();
        QCOMPARE(scan.value("refreshToken").toString(), m_fx.client->refreshToken());
        QVERIFY(scan.value("refreshToken").toString() != saved);
        QCOMPARE(scan.value("AutoLogin").toBool(), true);
        m_secrets << m_fx.client->accessToken() << m_fx.client->refreshToken();
    }

    void firstRun_data()
    {
        QTest::addColumn<QString>("setting");   // empty: the built-in default
        QTest::addColumn<bool>("cloudAdmin");
        QTest::newRow("default password") << QString() << false;
        QTest::newRow("changed setting") << "Site-Admin-42" << false;
        QTest::newRow("cloud row named admin") << QString() << true;
    }
    void firstRun()
    {
        QFETCH(QString, setting);
        QFETCH(bool, cloudAdmin);
        m_fx.freshConfig(false);
        QVERIFY(!isLocalConfigStored());
        if (!setting.isEmpty())
            LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/DefaultUserPassword", setting);
        if (cloudAdmin)
            QVERIFY(LoginCloudFixture::addUser("admin", "Cloud-Admin-1", 1) > 0);
        const QString expected = setting.isEmpty() ? QString("790581") : setting;
        m_secrets << expected;
        LoginWidget w;
        showDialog(w);
        QCOMPARE(w.loginType(), 0);
        QCOMPARE(child<QStackedWidget>(w, "stackedWidget")->currentIndex(), 1);
        QCOMPARE(child<QComboBox>(w, "m_UserNameCmbBox")->currentText(), QString("admin"));
        QCOMPARE(child<QLineEdit>(w, "m_PasswordlineEdit")->text(), expected);
        QVERIFY(child<QCheckBox>(w, "m_RememberPwdChk")->isChecked());
        char stored[32] = {};
        QCOMPARE(getLocalConfig(CFG_ITEM_LAST_LOGIN_USER, stored), 0);
        QCOMPARE(QString(stored), QString("admin"));
        const auto rows = LoginCloudFixture::usersNamed("admin");
        QCOMPARE(int(rows.size()), cloudAdmin ? 2 : 1);
        for (const TDbUserInfo &r : rows) {
            if (r.type == 1) {
                QCOMPARE(rowPassword(r), QString("Cloud-Admin-1"));
                continue;
            }
            QCOMPARE(r.type, 0);
            QCOMPARE(rowPassword(r), expected);
            QCOMPARE(r.rememberPassword, 1);
        }
        QTest::mouseClick(child<QPushButton>(w, "m_LoginBtn"), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(localUserLoggedIn);
        QCOMPARE(int(LoginCloudFixture::usersNamed("admin").size()), cloudAdmin ? 2 : 1);
    }

    // A stored configuration without any local user (a first start that ended before its
    // user was written, or every local user deleted) is completed as a first start: the
    // default "admin" is offered and logs in; other rows stay.
    void configurationWithoutLocalUserIsRepaired_data()
    {
        QTest::addColumn<QStringList>("rows");   // name:password:type
        QTest::newRow("no user at all") << QStringList{};
        QTest::newRow("a cloud account only") << QStringList{"admin:Cloud-Admin-1:1"};
    }
    void configurationWithoutLocalUserIsRepaired()
    {
        QFETCH(QStringList, rows);
        m_fx.freshConfig(true);
        QVERIFY(isLocalConfigStored());
        for (const QString &r : rows) {
            const QStringList f = r.split(':');
            QVERIFY(LoginCloudFixture::addUser(f[0], f[1], f[2].toInt()) > 0);
            m_secrets << f[1];
        }
        m_secrets << "790581";
        LoginWidget w;
        showDialog(w);
        QCOMPARE(w.loginType(), 0);
        QCOMPARE(child<QComboBox>(w, "m_UserNameCmbBox")->currentText(), QString("admin"));
        QCOMPARE(child<QLineEdit>(w, "m_PasswordlineEdit")->text(), QString("790581"));
        QCOMPARE(int(LoginCloudFixture::users().size()), rows.size() + 1);
        QTest::mouseClick(child<QPushButton>(w, "m_LoginBtn"), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(localUserLoggedIn);
        QCOMPARE(localUserName, QString("admin"));
    }

    // Once a first start has written its user, a later dialog of the same run (the login
    // of the other account kind) leaves it as the operator made it.
    void laterDialogOfTheFirstRunKeepsTheUser()
    {
        m_fx.freshConfig(false);
        { LoginWidget first; }
        auto admin = LoginCloudFixture::usersNamed("admin");
        QCOMPARE(int(admin.size()), 1);
        std::strncpy(admin[0].password, "Changed-Pass-9", sizeof admin[0].password - 1);
        QCOMPARE(cms_db_saveUser(&admin[0], 1), 0);
        m_secrets << "Changed-Pass-9" << "790581";
        LoginWidget second;
        QCOMPARE(cms_db_checkUser("admin", "Changed-Pass-9"), 0);
        QVERIFY(cms_db_checkUser("admin", "790581") != 0);
        QCOMPARE(int(LoginCloudFixture::usersNamed("admin").size()), 1);
    }

    // Deleting an entry of the cloud list leaves a local user of that name.
    void deleteKeepsTheOtherType()
    {
        m_fx.freshConfig(true);
        QVERIFY(LoginCloudFixture::addUser("shared", "Local-Pass-1", 0) > 0);
        QVERIFY(LoginCloudFixture::addUser("shared", "Cloud-Pass-1", 1) > 0);
        LoginWidget w;
        showDialog(w);
        openCloudAccountPage(w);
        auto *combo = child<QComboBox>(w, "m_UserNameCmbBox");
        QCOMPARE(combo->count(), 1);
        answerNextBox("Yes");
        w.deleteUserItem(0);
        QCOMPARE(combo->count(), 0);
        const auto rows = LoginCloudFixture::usersNamed("shared");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].type, 0);
        QCOMPARE(w.doLogin(0, "shared", "Local-Pass-1"), 0);
    }

    // Runs last: every line the program logged while the cases ran.
    void logsHoldNoSecrets()
    {
        QTest::qWait(500);
        collectLog();
        QVERIFY(!m_logLines.isEmpty());
        QVERIFY(std::any_of(m_logLines.begin(), m_logLines.end(),
                            [](const QString &l) { return l.contains("cms_db_loadUser return error code="); }));
        for (const QString &secret : m_secrets) {
            if (secret.size() < 4)
                continue;
            for (const QString &line : m_logLines)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
};

VANTORA_TEST_MAIN(TstLoginWidget)
#include "tst_login_widget.moc"
