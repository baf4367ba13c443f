// The cloud account against devsim's fake cloud over verified TLS, with the real device
// SDK: sign-in by password, QR code and refresh token, the reply rules of the user-centre
// requests, the paged device list, groups and low-power devices, the worker's queues and
// flags, the network check, and the demo account of `make run`.

#include "app_globals.h"
#include "cloud_http_server.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_window.h"
#include "module_signal_ctrl.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_db_dev_info.h"
#include "test_support.h"
#include "user_centre.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "virtual_device.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUdpSocket>

#include <cstring>
#include <memory>

using vantora::test::waitFor;
// Signal spies here are filled on the worker's thread (direct), so tests wait for the
// list to fill rather than for a new emission.

namespace {

// What the main window received (payloads freed here, as the window must).
struct Got {
    int type = 0;
    int code = 0;           // cloud message type for 1018
    qint64 value = 0;
    bool hasPayload = false;
    QByteArray text;        // 1018: the text without its NUL
    QJsonArray array;       // 1025, 1026
};

class CloudWindow : public MainWindow {
public:
    QList<Got> got;
    QList<Got> of(int type, int code = -1) const
    {
        QList<Got> out;
        for (const Got &g : got)
            if (g.type == type && (code < 0 || g.code == code))
                out << g;
        return out;
    }

protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        Got g;
        g.type = int(e->type());
        g.value = ev->value;
        if (g.type == EVT_CLOUD_DEVICE_RESPONSE) {
            auto *info = reinterpret_cast<TCloudResponseInfo *>(ev->payload);
            g.code = info->type;
            g.hasPayload = info->data != nullptr;
            if (info->data)
                g.text = QByteArray(info->data);
            delete[] info->data;
            delete info;
        } else if (g.type == EVT_LOW_POWER_STATUS || g.type == EVT_CLOUD_GROUP_LIST) {
            auto *array = reinterpret_cast<QJsonArray *>(ev->payload);
            g.hasPayload = array != nullptr;
            if (array)
                g.array = *array;
            delete array;
        } else {
            return;
        }
        got << g;
    }
};

DeviceConfig device(const QString &name, const QByteArray &cloudId, const QByteArray &serial, bool recorder)
{
    DeviceConfig d;
    d.name = name;
    d.cloudId = cloudId;
    d.serial = serial;
    d.password = "pw-" + serial;
    d.recorder = recorder;
    d.channels = recorder ? 4 : 0;
    return d;
}

const char *kOwner = "owner@vantora.test";
const char *kOwnerPassword = "p&ss=w+rd ü";

QJsonObject cloudSection(const QString &tlsDir)
{
    QJsonObject devices{{"100001", QJsonObject{{"account", kOwner}, {"group_id", 7}}},
                        {"100002", QJsonObject{{"account", kOwner}}},
                        {"100003", QJsonObject{{"account", kOwner}, {"low_power", true}}}};
    for (int i = 0; i < 250; ++i)
        devices[QString::number(200000 + i)] = QJsonObject{{"account", "big@vantora.test"}};
    const QJsonObject uc{
        {"token_lifetime_s", 7200},
        {"accounts",
         QJsonArray{QJsonObject{{"user", kOwner}, {"password", kOwnerPassword}, {"user_id", "501"},
                                {"user_name", "Owner"},
                                {"engineer", QJsonObject{{"identity", 1}, {"engineerStatus", 1}}},
                                {"groups", QJsonArray{QJsonObject{{"groupId", 7}, {"groupName", "Hall"}, {"seq", 1}}}},
                                {"shares", QJsonArray{QJsonObject{{"devId", 100001}, {"sharePermission", "001"}}}}},
                    QJsonObject{{"user", "big@vantora.test"}, {"password", "big"}, {"user_id", "502"}},
                    QJsonObject{{"user", "empty@vantora.test"}, {"password", "empty"}, {"user_id", "503"}}}},
        {"devices", devices},
        {"plans", QJsonObject{{"CLD0001", QJsonObject{{"comboType", 2}, {"remind", 3}, {"isTstCard", 1},
                                                      {"isLifeFree", false}}}}},
        {"upgrade", QJsonObject{{"version", "2.0.1"}, {"versionCode", 24}, {"fileSize", 1.5e9},
                                {"downloadUrl", "https://dl.vantora.test/2.0.1"}}},
        {"purchase", QJsonObject{{"content", "https://shop.vantora.test/4g?sn=%1"}, {"effectiveDuration", 120}}}};
    return QJsonObject{{"token_secret", "test-secret"}, {"tls_dir", tlsDir}, {"user_centre", uc}};
}

QStringList logLines(QUdpSocket &s)
{
    QStringList out;
    while (s.hasPendingDatagrams()) {
        QByteArray d(int(s.pendingDatagramSize()), 0);
        s.readDatagram(d.data(), d.size());
        out << QString::fromUtf8(d);
    }
    return out;
}

bool anyContains(const QStringList &lines, const QString &text)
{
    for (const QString &l : lines)
        if (l.contains(text))
            return true;
    return false;
}

} // namespace

class TestCloudAccount : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    UserCentre m_cloud;
    QWidget m_receiver;
    CloudWindow *m_window = nullptr;
    QUdpSocket m_log;
    // lives through the whole run: a destroyed client stops the program log's sender,
    // so the network check (which reads the log lines) runs first on this one
    std::unique_ptr<VantoraClientFunction> m_first;

    std::unique_ptr<VantoraClientFunction> makeClient()
    {
        auto c = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetOption("http/ca_file", m_cloud.caFile().toLocal8Bit().constData());
        DVK_SetOption("http/timeout_ms", "5000");
        return c;
    }
    void setHosts(const QString &url)
    {
        for (const char *k : {"CLOUD_HOST/ProductionUserCenter", "CLOUD_HOST/ProductionUpgrade"})
            LocalConfig::instance()->setIniValue(k, url);
    }
    QList<UserCentre::Seen> seen(const QByteArray &path) const
    {
        QList<UserCentre::Seen> out;
        for (const UserCentre::Seen &s : m_cloud.requests())
            if (s.path == path)
                out << s;
        return out;
    }
    void settle() { waitFor([] { return false; }, 50); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        LocalConfig::instance()->setIniValue("UI_CONFIG/LogLevel", 3);
        // the status tick's ping must not slow the tests: it fails at once
        VantoraClientFunction::setPingProgram("false");

        DevSimConfig sim;
        sim.dataDir = DevSim::builtInDataDir();
        sim.devices << device("Hall camera", "100001", "CLD0001", false)
                    << device("Yard recorder", "100002", "CLD0002", true)
                    << device("Gate battery camera", "100003", "CLD0003", false);
        QString error;
        QVERIFY2(m_sim.start(sim, &error), qPrintable(error));
        DevSimConfig cloud = sim;
        for (int i = 0; i < 250; ++i)
            cloud.devices << device(QString("Big %1").arg(i), QByteArray::number(200000 + i),
                                    "BIG" + QByteArray::number(i), false);
        cloud.cloud = cloudSection(m_dir.filePath("tls"));
        QVERIFY2(m_cloud.start(cloud, &m_sim, &error), qPrintable(error));
        setHosts(m_cloud.url());
        // a log port of our own: other programs on this machine log to the default one
        QVERIFY(m_log.bind(QHostAddress(QHostAddress::LocalHost), 0));
        SocketLogManager::setPort(m_log.localPort());

        m_first = makeClient();
        m_window = new CloudWindow;
    }

    void cleanupTestCase()
    {
        m_first.reset();
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        m_cloud.stop();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void init()
    {
        setHosts(m_cloud.url());
        m_cloud.clearCanned();
        m_cloud.clearRequests();
        // what an earlier test's client posted late is not this test's
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (m_window)
            m_window->got.clear();
    }

    void networkCheck()
    {
        VantoraClientFunction *client = m_first.get();
        QSignalSpy result(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalPingUserCenterDomainResult);
        VantoraClientFunction::setPingProgram("ping");
        client->requestNetworkCheck("127.0.0.1", 1);
        QVERIFY(waitFor([&] { return !result.isEmpty(); }, 12000));
        QCOMPARE(result.last()[0].toBool(), true);
        settle();
        logLines(m_log);

        // refused before any ping: a marker program shows whether it ran
        const QString marker = m_dir.filePath("ping-ran");
        const QString fake = m_dir.writeFile("fake-ping", "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexit 1\n");
        QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        VantoraClientFunction::setPingProgram(fake);
        QVERIFY(!VantoraClientFunction::isValidCheckHost("-oProxy"));
        QVERIFY(!VantoraClientFunction::isValidCheckHost("a b"));
        QVERIFY(!VantoraClientFunction::isValidCheckHost("x;rm"));
        QVERIFY(VantoraClientFunction::isValidCheckHost("::1"));
        QVERIFY(VantoraClientFunction::isValidCheckHost("user-centre.vantora.test"));
        result.clear();
        client->requestNetworkCheck("-f", 3);
        QVERIFY(waitFor([&] { return !result.isEmpty(); }, 12000));
        QVERIFY(!QFile::exists(marker));
        // ping failed (not run): the upgrade server answers
        QCOMPARE(result.last()[0].toBool(), true);
        QVERIFY(waitFor([&] {
            static QStringList lines;
            lines << logLines(m_log);
            return anyContains(lines, "Ping failed, trying HTTP request to verify network...")
                && anyContains(lines, "HTTP request to upgrade server succeeded, network is available");
        }));

        // the fake ping runs and fails; the upgrade host is dead, the user centre answers
        const quint16 dead = vantora::test::freeTcpPort();
        DVK_SetUpgradeHost(QString("https://127.0.0.1:%1").arg(dead).toUtf8().constData());
        result.clear();
        client->requestNetworkCheck("127.0.0.1", 1);
        QVERIFY(waitFor([&] { return !result.isEmpty(); }, 12000));
        QVERIFY(QFile::exists(marker));
        QCOMPARE(result.last()[0].toBool(), true);
        QVERIFY(waitFor([&] {
            static QStringList lines;
            lines << logLines(m_log);
            return anyContains(lines, "Trying HTTP request to user center domain...")
                && anyContains(lines, "HTTP request to user center succeeded, network is available");
        }));

        // nothing answers: down
        setHosts(QString("https://127.0.0.1:%1").arg(dead));
        auto offline = makeClient();
        VantoraClientFunction::setPingProgram("false");
        result.clear();
        QCOMPARE(offline->checkNetwork(), false);
        QVERIFY(!result.isEmpty());
        QCOMPARE(result.last()[0].toBool(), false);
        QVERIFY(waitFor([&] {
            static QStringList lines;
            lines << logLines(m_log);
            return anyContains(lines, "All network check methods failed, network is unavailable");
        }));
        VantoraClientFunction::setPingProgram("false");
    }

    // A server whose certificate is not from the configured CA is refused.
    void foreignCertificateIsRefused()
    {
        const QString cert = m_dir.filePath("self.pem"), key = m_dir.filePath("self.key");
        QProcess mk;
        mk.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                             "-nodes", "-subj", "/CN=localhost", "-addext",
                             "subjectAltName=IP:127.0.0.1,DNS:localhost", "-days", "1", "-keyout", key,
                             "-out", cert});
        QVERIFY(mk.waitForFinished(30000) && mk.exitCode() == 0);
        const quint16 port = vantora::test::freeTcpPort();
        QProcess server;
        server.start("openssl", {"s_server", "-quiet", "-accept", QString("127.0.0.1:%1").arg(port),
                                 "-cert", cert, "-key", key, "-www"});
        QVERIFY(server.waitForStarted());
        QVERIFY(waitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(100);
        }, 10000));
        auto client = makeClient();
        DVK_SetUpgradeHost(QString("https://127.0.0.1:%1").arg(port).toUtf8().constData());
        char *reply = nullptr;
        const int rc = DVK_HttpRequest(HTTP_REQUEST_GET, SERVER_DOMAIN_UPGRADE, "/", "", &reply);
        QVERIFY(reply == nullptr);
        QCOMPARE(rc, int(DVK_ERR_NETWORK));
        // the same request to the fake cloud, whose certificate the CA signed, goes through
        DVK_SetUpgradeHost(m_cloud.url().toUtf8().constData());
        QCOMPARE(DVK_HttpRequest(HTTP_REQUEST_GET, SERVER_DOMAIN_UPGRADE, "/", "", &reply), 0);
        DVK_FreeBuffer(reply);
        server.kill();
        server.waitForFinished();
    }

    void passwordSignIn()
    {
        auto client = makeClient();
        QString msg;
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, kOwnerPassword, &msg), 0);
        QVERIFY(!client->accessToken().isEmpty());
        QCOMPARE(client->userId(), QString("501"));
        QCOMPARE(client->businessDomain(), m_cloud.url());
        QCOMPARE(g_engineerStatus.load(), 1);
        QVERIFY(client->isListRefreshTimerActive());
        QVERIFY(client->isLowPowerTimerActive());

        // order of the sign-in and the token on everything after it
        QStringList paths;
        for (const UserCentre::Seen &s : m_cloud.requests())
            if (s.path != "/")
                paths << QString::fromLatin1(s.path);
        QCOMPARE(paths.mid(0, 4), QStringList({"/vantora-member-auth/oauth/token", "/vantora-client/user/info",
                                               "/vantora-member-device/device/group/list",
                                               "/vantora-member-device/device/list"}));
        for (const UserCentre::Seen &s : m_cloud.requests().mid(1))
            if (s.path != "/" && !s.path.contains("upgrade"))
                QVERIFY2(s.authorised, s.path.constData());
        // the password reached the cloud unchanged through "&", "=", "+" and UTF-8
        const QMap<QString, QString> form = CloudHttpServer::parseForm(seen("/vantora-member-auth/oauth/token")[0].body);
        QCOMPARE(form.value("username"), QString(kOwner));
        QVERIFY(form.value("password").startsWith("v1:"));

        QVERIFY(waitFor([&] { return !m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195).isEmpty(); }));
        const QJsonArray list = QJsonDocument::fromJson(m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195)[0].text).array();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].toObject().value("devId").toInt(), 100001);
        QCOMPARE(list[0].toObject().value("devSn").toString(), QString("CLD0001"));
        QCOMPARE(list[0].toObject().value("groupName").toString(), QString("Hall"));
        QCOMPARE(list[1].toObject().value("devType").toInt(), 200);
        QCOMPARE(list[1].toObject().value("devChannelStates").toString(), QString("1111"));
        QCOMPARE(list[2].toObject().value("devIsOnline").toInt(), 0);   // asleep
        QCOMPARE(m_window->of(EVT_CLOUD_GROUP_LIST).size(), 1);
        QCOMPARE(m_window->of(EVT_CLOUD_GROUP_LIST)[0].array[0].toObject().value("groupName").toString(),
                 QString("Hall"));

        // the timers run: the low-power tick comes 3 s after sign-in
        QVERIFY(waitFor([&] { return !m_window->of(EVT_LOW_POWER_STATUS).isEmpty(); }, 6000));

        // a cloud command is answered from the device's own configuration document
        QCOMPARE(DVK_GetConfig("100001", 1019, nullptr), 0);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 1019).isEmpty(); }));
        const QByteArray answer = m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 1019)[0].text;
        QVERIFY(answer.startsWith("<DevId>100001</DevId>"));
        QCOMPARE(answer.mid(21), m_sim.device(0)->store().document(1019));

        QCOMPARE(client->cloudLogout(&msg), 0);
        QVERIFY(client->accessToken().isEmpty());
        QVERIFY(!client->isListRefreshTimerActive());
        QVERIFY(!client->isLowPowerTimerActive());
        QCOMPARE(QJsonDocument::fromJson(seen("/vantora-member-auth/logout")[0].body).object().keys(),
                 QStringList{"refreshToken"});
    }

    void wrongPasswordStartsNothing()
    {
        auto client = makeClient();
        QString msg;
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, "wrong", &msg), 10040111);
        QCOMPARE(msg, QString("Incorrect account or password"));
        QVERIFY(client->accessToken().isEmpty());
        QVERIFY(!client->isListRefreshTimerActive());
        QVERIFY(!client->isLowPowerTimerActive());
        QCOMPARE(seen("/vantora-client/user/info").size(), 0);
    }

    void qrCodeSignIn()
    {
        auto client = makeClient();
        QSignalSpy code(client.get(), &VantoraClientFunction::signalGetLoginQRCodeResult);
        QSignalSpy scan(client.get(), &VantoraClientFunction::signalCheckScanQRCodeResult);
        QSignalSpy named(client.get(), &VantoraClientFunction::signalScanCodeLoginedUserName);
        auto fetchCode = [&] {
            code.clear();
            client->requestGetLoginQRCode();
            if (!waitFor([&] { return !code.isEmpty(); }, 5000) || code[0][0].toInt() != 0)
                return QString();
            return code[0][3].toString();
        };
        auto status = [&](const QString &token) {
            scan.clear();
            client->requestCheckScanQRCode(token);
            return waitFor([&] { return !scan.isEmpty(); }, 5000) ? scan[0] : QList<QVariant>();
        };
        const QString first = fetchCode();
        QVERIFY(!first.isEmpty());
        QCOMPARE(status(first).value(2).toInt(), int(SCAN_QRCODE_NOT_SCANNED));
        QVERIFY(m_cloud.setQrStatus(first, UserCentre::QrScanned));
        QCOMPARE(status(first).value(2).toInt(), int(SCAN_QRCODE_WAIT_CONFIRM));
        QVERIFY(m_cloud.setQrStatus(first, UserCentre::QrCancelled));
        QCOMPARE(status(first).value(2).toInt(), int(SCAN_QRCODE_CANCELLED));

        const QString second = fetchCode();
        QVERIFY(!second.isEmpty() && second != first);
        QVERIFY(m_cloud.setQrStatus(second, UserCentre::QrApproved, kOwner));
        const QList<QVariant> approved = status(second);
        QCOMPARE(approved.value(2).toInt(), int(SCAN_QRCODE_CONFIRMED));
        const QString encrypt = approved.value(3).toString();
        QVERIFY(!encrypt.isEmpty());

        QString msg;
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_QRCODE_ENCRYPT, "", encrypt, &msg), 0);
        QCOMPARE(client->grantType(), int(LOGIN_METHOD_QRCODE_ENCRYPT));
        QCOMPARE(named.size(), 1);
        QCOMPARE(named[0][0].toString(), QString("Owner"));
        // a code signs in once
        QVERIFY(client->requestToken(LOGIN_METHOD_QRCODE_ENCRYPT, "", encrypt, &msg) != 0);
        QVERIFY(client->accessToken().isEmpty() == false);
        // logout after a QR-code login sends an empty object
        m_cloud.clearRequests();
        client->cloudLogout(&msg);
        QCOMPARE(seen("/vantora-member-auth/logout")[0].body, QByteArray("{}"));
    }

    void refreshGrantReplacesTokens()
    {
        auto client = makeClient();
        QString msg;
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, kOwnerPassword, &msg), 0);
        const QString access = client->accessToken(), refresh = client->refreshToken();
        // the stored QR-code user gets the new tokens; other records stay as they were
        const std::string stored = R"({"LoginConfig":{"ScanCodeUser":{"AccessToken":"old","refreshToken":"old","userName":"Owner"}},"Other":1})";
        QCOMPARE(int(cms_db_saveJsonData("SystemConfig", stored)), 0);
        QCOMPARE(client->requestToken(LOGIN_METHOD_REFRESH_TOKEN, "", "", &msg), 0);
        std::string reloaded;
        QCOMPARE(int(cms_db_loadJsonData("SystemConfig", reloaded)), 0);
        const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(reloaded)).object();
        const QJsonObject scan = root.value("LoginConfig").toObject().value("ScanCodeUser").toObject();
        QCOMPARE(scan.value("AccessToken").toString(), client->accessToken());
        QCOMPARE(scan.value("refreshToken").toString(), client->refreshToken());
        QCOMPARE(scan.value("userName").toString(), QString("Owner"));
        QCOMPARE(root.value("Other").toInt(), 1);
        QVERIFY2(client->accessToken() != access, qPrintable(access + " " + client->accessToken()));
        QVERIFY(client->refreshToken() != refresh);
        QCOMPARE(client->listRefreshPeriod(), 1800);
        // the new token is the one the cloud accepts now
        QCOMPARE(client->getUserInfo(kOwner, &msg), 0);
        QVERIFY(seen("/vantora-client/user/info").last().authorised);
        // the refresh token went percent-encoded and arrived unchanged
        const QMap<QString, QString> form =
            CloudHttpServer::parseForm(seen("/vantora-member-auth/oauth/token").last().body);
        QCOMPARE(form.value("refresh_token"), refresh);
        // and a short lifetime shortens the period
        QCOMPARE(client->parseTokenResponse(
                     R"({"code":200,"msg":"ok","access_token":"a","refresh_token":"r","expires_in":30})", &msg), 0);
        QCOMPARE(client->listRefreshPeriod(), 1);
        client->cloudLogout(&msg);
    }

    void tokenReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("bizIp");
        QTest::addColumn<int>("period");
        QTest::newRow("no msg") << QByteArray(R"({"code":200,"access_token":"x","bizIp":"9.9.9.9"})") << -200
                                << "1.1.1.1" << 1800;
        QTest::newRow("not json") << QByteArray("<html>") << -200 << "1.1.1.1" << 1800;
        QTest::newRow("refused") << QByteArray(R"({"code":10040111,"msg":"no"})") << 10040111 << "1.1.1.1" << 1800;
        QTest::newRow("bizIp missing") << QByteArray(R"({"code":200,"msg":"ok","access_token":"a","expires_in":7200})")
                                       << 0 << "1.1.1.1" << 1800;
        QTest::newRow("bizIp given") << QByteArray(R"({"code":200,"msg":"ok","bizIp":"2.2.2.2","expires_in":7200})")
                                     << 0 << "2.2.2.2" << 1800;
        QTest::newRow("expires 30") << QByteArray(R"({"code":200,"msg":"ok","expires_in":30})") << 0 << "1.1.1.1" << 1;
        QTest::newRow("expires 1000") << QByteArray(R"({"code":200,"msg":"ok","expires_in":1000})") << 0 << "1.1.1.1"
                                      << 940;
    }
    void tokenReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(QString, bizIp);
        QFETCH(int, period);
        auto client = makeClient();
        QString msg;
        QCOMPARE(client->parseTokenResponse(R"({"code":200,"msg":"ok","bizIp":"1.1.1.1","expires_in":7200})", &msg), 0);
        QCOMPARE(client->parseTokenResponse(reply.constData(), &msg), result);
        QCOMPARE(client->businessIp(), bizIp);
        QCOMPARE(client->listRefreshPeriod(), period);
    }

    // Canned replies of the other user-centre requests.
    void replyRules()
    {
        auto client = makeClient();
        QString msg;
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, kOwnerPassword, &msg), 0);

        m_cloud.setCanned("/vantora-client/user/info", {200, R"({"code":200,"data":{"userName":"x"}})"});
        QCOMPARE(client->getUserInfo(kOwner, &msg), -200);

        QSignalSpy upgrade(client.get(), &VantoraClientFunction::signalCheckUpgradeVersionResult);
        client->requestCheckUpgradeVersion();
        QVERIFY(waitFor([&] { return !upgrade.isEmpty(); }, 5000));
        QCOMPARE(upgrade[0][0].toInt(), 0);
        const TUpgradeInfo offer = upgrade[0][2].value<TUpgradeInfo>();
        QCOMPARE(offer.versionCode, 24);
        QCOMPARE(offer.fileSize, 1.5e9);
        QVERIFY(seen("/vantora-upgrade/app/upgrade/get/version")[0].query.startsWith("appVersionCode=23&osVersionCode="));
        m_cloud.setCanned("/vantora-upgrade/app/upgrade/get/version", {200, R"({"code":200,"msg":"ok","data":{}})"});
        upgrade.clear();
        client->requestCheckUpgradeVersion();
        QVERIFY(waitFor([&] { return !upgrade.isEmpty(); }, 5000));
        QCOMPARE(upgrade[0][0].toInt(), 0);
        QVERIFY(upgrade[0][2].value<TUpgradeInfo>().downloadUrl.isEmpty());
        QCOMPARE(upgrade[0][2].value<TUpgradeInfo>().versionCode, 0);

        QSignalSpy purchase(client.get(), &VantoraClientFunction::signalGetPurchaseGuidanceQRCodeResult);
        client->requestPurchaseGuidanceQRCode("SN&x=1+2");
        QVERIFY(waitFor([&] { return !purchase.isEmpty(); }, 5000));
        QCOMPARE(purchase[0][0].toInt(), 0);
        QCOMPARE(purchase[0][3].toInt(), 120);
        QCOMPARE(CloudHttpServer::parseForm(seen("/vantora-mall/iot/pc/commodity/purchase/qr_code")[0].query)
                     .value("deviceSn"), QString("SN&x=1+2"));
        m_cloud.setCanned("/vantora-mall/iot/pc/commodity/purchase/qr_code", {500, "oops"});
        purchase.clear();
        client->requestPurchaseGuidanceQRCode("CLD0001");
        QVERIFY(waitFor([&] { return !purchase.isEmpty(); }, 5000));
        QCOMPARE(purchase[0][0].toInt(), -500);
        QVERIFY(purchase[0][2].toString().isEmpty());
        QCOMPARE(purchase[0][3].toInt(), 1);
        m_cloud.setCanned("/vantora-mall/iot/pc/commodity/purchase/qr_code",
                          {200, R"({"code":30600406,"msg":"this device cannot buy a plan"})"});
        purchase.clear();
        client->requestPurchaseGuidanceQRCode("CLD0001");
        QVERIFY(waitFor([&] { return !purchase.isEmpty(); }, 5000));
        QCOMPARE(purchase[0][0].toInt(), 30600406);
        QCOMPARE(purchase[0][1].toString(), QString("this device cannot buy a plan"));

        QSignalSpy plan(client.get(), &VantoraClientFunction::signalGet4GComboInfoResult);
        client->requestGet4GComboInfo("CLD0001");
        client->requestGet4GComboInfo("NOPLAN");   // refused: no signal
        QVERIFY(waitFor([&] { return !plan.isEmpty(); }, 5000));
        QVERIFY(waitFor([&] { return seen("/vantora-mall/device/va_service").size() == 2; }));
        settle();
        QCOMPARE(plan.size(), 1);
        const T4GComboInfo info = plan[0][1].value<T4GComboInfo>();
        QCOMPARE(info.comboType, 2);
        QCOMPARE(info.isTstCard, 1);
        QCOMPARE(info.isLifeFree, false);

        // the push-server lookup: 200 opens the channel; "data" must be an object
        QCOMPARE(client->connectPushServer(&msg), 200);
        const QByteArray push = "/vantora-netty-manager/netty/manager/get/available/netty/server";
        m_cloud.setCanned(push, UserCentre::Canned{200, R"({"code":200,"msg":"ok"})"});
        QCOMPARE(client->connectPushServer(&msg), -200);
        m_cloud.setCanned(push, UserCentre::Canned{200, R"({"code":10000,"msg":"busy","data":{}})"});
        QCOMPARE(client->connectPushServer(&msg), 10000);
        QCOMPARE(msg, QString("busy"));
        m_cloud.clearCanned();

        // forced upgrade: only an https address becomes a link, escaped
        auto forced = [](const QString &url) {
            const QJsonObject o{{"code", 200}, {"msg", "m"},
                                {"data", QJsonObject{{"forceUpgrade", 1}, {"downloadUrl", url}}}};
            return UserCentre::Canned{200, QJsonDocument(o).toJson(QJsonDocument::Compact)};
        };
        m_cloud.setCanned("/vantora-resource/version/upgrade/check", forced("https://x.test/a?b=1&c=\"<i>"));
        QCOMPARE(client->checkForcedUpgrade(&msg), -228);
        QVERIFY(msg.contains("https://x.test/a?b=1&amp;c=&quot;&lt;i&gt;"));
        QVERIFY(!msg.contains("<i>"));
        m_cloud.setCanned("/vantora-resource/version/upgrade/check", forced("javascript:alert(1)"));
        QCOMPARE(client->checkForcedUpgrade(&msg), -228);
        QCOMPARE(msg, QString("m"));
        m_cloud.setCanned("/vantora-resource/version/upgrade/check", {200, R"({"code":200,"msg":"m","data":{"forceUpgrade":0}})"});
        QCOMPARE(client->checkForcedUpgrade(&msg), 0);
        client->cloudLogout(&msg);
    }

    void pagedDeviceList()
    {
        auto client = makeClient();
        QString msg;
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, "big@vantora.test", "big", &msg), 0);
        QStringList pages;
        for (const UserCentre::Seen &s : seen("/vantora-member-device/device/list"))
            pages << CloudHttpServer::parseForm(s.query).value("current");
        QCOMPARE(pages, QStringList({"1", "2", "3"}));
        QVERIFY(waitFor([&] { return !m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195).isEmpty(); }));
        const QJsonArray list = QJsonDocument::fromJson(m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195)[0].text).array();
        QCOMPARE(list.size(), 250);
        QCOMPARE(list[249].toObject().value("devId").toInt(), 200249);

        // a lost middle page hands nothing on, by transport or by code
        for (const QByteArray &body : {QByteArray(), QByteArray(R"({"code":500,"msg":"busy"})")}) {
            m_window->got.clear();
            m_cloud.setCanned("/vantora-member-device/device/list", {body.isEmpty() ? 500 : 200, body, 0, 2});
            const int rc = client->getCloudDeviceList(&msg);
            QVERIFY(rc != 0);
            settle();
            QCOMPARE(m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195).size(), 0);
        }
        // no "msg": -200, no hand-on, and the refresh signal only from the worker
        QSignalSpy refreshed(client.get(), &VantoraClientFunction::signalUpdateDevListResult);
        m_cloud.setCanned("/vantora-member-device/device/list", {200, R"({"code":200,"data":{"pages":1,"records":[]}})"});
        m_window->got.clear();
        QCOMPARE(client->getCloudDeviceList(&msg), -200);
        settle();
        QCOMPARE(refreshed.size(), 0);
        client->refreshDeviceListNow();
        QVERIFY(waitFor([&] { return !refreshed.isEmpty(); }, 5000));
        QCOMPARE(refreshed[0][0].toInt(), -200);
        QCOMPARE(m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195).size(), 0);
        client->cloudLogout(&msg);

        m_cloud.clearCanned();
        m_cloud.clearRequests();
        m_window->got.clear();
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, "empty@vantora.test", "empty", &msg), 0);
        QCOMPARE(seen("/vantora-member-device/device/list").size(), 1);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195).isEmpty(); }));
        QCOMPARE(m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195)[0].text, QByteArray("[]"));
        client->cloudLogout(&msg);
    }

    void groupsAndLowPower()
    {
        auto client = makeClient();
        QString msg;
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, kOwnerPassword, &msg), 0);
        m_window->got.clear();

        // no low-power devices in the registry: null and 0, no request
        QCOMPARE(client->getLowPowerStatus(&msg), 0);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_LOW_POWER_STATUS).isEmpty(); }));
        QCOMPARE(m_window->of(EVT_LOW_POWER_STATUS)[0].hasPayload, false);
        QCOMPARE(m_window->of(EVT_LOW_POWER_STATUS)[0].value, 0);
        QCOMPARE(seen("/vantora-member-device/device/low/power/online/status").size(), 0);

        // the battery camera asleep, then woken
        auto *battery = new DKV_DEV_INFO;
        battery->eDevKind = 2;
        battery->feature = 2;
        battery->NetWorkMode = 0;
        std::strcpy(battery->szDevKey, "100003");
        std::strcpy(battery->szDevId, "100003");
        QCOMPARE(client->getDevInfoManager()->addDevInfo("100003", battery), 0);
        m_window->got.clear();
        QCOMPARE(client->getLowPowerStatus(&msg), 200);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_LOW_POWER_STATUS).isEmpty(); }));
        QCOMPARE(m_window->of(EVT_LOW_POWER_STATUS)[0].value, 1);
        QCOMPARE(m_window->of(EVT_LOW_POWER_STATUS)[0].array[0].toObject().value("devIsOnline").toInt(), 0);
        QVERIFY(!m_cloud.isAwake("100003"));
        QCOMPARE(client->wakeLowPowerDevices({100003}, &msg), 200);
        QVERIFY(m_cloud.isAwake("100003"));
        m_window->got.clear();
        QCOMPARE(client->getLowPowerStatus(&msg), 200);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_LOW_POWER_STATUS).isEmpty(); }));
        QCOMPARE(m_window->of(EVT_LOW_POWER_STATUS)[0].array[0].toObject().value("devIsOnline").toInt(), 1);

        m_cloud.setCanned("/vantora-member-device/device/wake/low/power",
                          {200, R"({"code":200,"msg":"ok","success":false})"});
        QCOMPARE(client->wakeLowPowerDevices({100003}, &msg), -200);
        QCOMPARE(msg, QString("ok"));

        m_window->got.clear();
        m_cloud.setCanned("/vantora-member-device/device/group/list", {200, R"({"code":200,"msg":"ok","data":{}})"});
        QCOMPARE(client->getCloudGroupList(&msg), -200);
        settle();
        QCOMPARE(m_window->of(EVT_CLOUD_GROUP_LIST).size(), 0);

        // share permissions go on as message 8261; a rename reaches the account
        QCOMPARE(client->getDeviceSharePermission(&msg), 0);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8261).isEmpty(); }));
        QCOMPARE(QJsonDocument::fromJson(m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8261)[0].text).array().size(), 1);
        QCOMPARE(client->modifyDeviceName("100001", "Hall & \"front\"", &msg), 0);
        QCOMPARE(m_cloud.deviceName("100001"), QString("Hall & \"front\""));
        QVERIFY(client->modifyDeviceName("999", "x", &msg) != 0);
        client->cloudLogout(&msg);
    }

    void workerQueuesAndFlags()
    {
        auto client = makeClient();
        QString msg;
        // before sign-in the refresh still runs within a pass (refused without a token)
        QSignalSpy refreshed(client.get(), &VantoraClientFunction::signalUpdateDevListResult);
        client->refreshDeviceListNow();
        QVERIFY(waitFor([&] { return !refreshed.isEmpty(); }, 3000));
        QCOMPARE(refreshed[0][0].toInt(), -401);

        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, kOwnerPassword, &msg), 0);
        m_cloud.clearRequests();
        QSignalSpy plan(client.get(), &VantoraClientFunction::signalGet4GComboInfoResult);
        client->requestGet4GComboInfo("CLD0001");
        client->requestGet4GComboInfo("CLD0001");
        QVERIFY(waitFor([&] { return plan.size() == 2; }));
        QCOMPARE(seen("/vantora-mall/device/va_service").size(), 2);

        QSignalSpy upgrade(client.get(), &VantoraClientFunction::signalCheckUpgradeVersionResult);
        m_cloud.setCanned("/vantora-upgrade/app/upgrade/get/version", {200, R"({"code":200,"msg":"ok","data":{}})", 300});
        client->requestCheckUpgradeVersion();
        client->requestCheckUpgradeVersion();
        QVERIFY(waitFor([&] { return !upgrade.isEmpty(); }, 5000));
        QTest::qWait(400);
        QCOMPARE(upgrade.size(), 1);
        QCOMPARE(seen("/vantora-upgrade/app/upgrade/get/version").size(), 1);
        client->cloudLogout(&msg);

        DKV_DEV_INFO one;
        QCOMPARE(client->saveDevicesAsync(&one, 0), -1);
        QCOMPARE(client->saveDevicesAsync(nullptr, 1), -1);
    }

    // Jobs queued while the worker is busy are written at destruction, each under the
    // owner key of the moment it was queued.
    void saveJobsKeepTheirOwner()
    {
        auto client = makeClient();
        m_cloud.setCanned("/vantora-upgrade/app/upgrade/get/version", {200, R"({"code":200,"msg":"ok","data":{}})", 600});
        client->requestCheckUpgradeVersion();
        QVERIFY(waitFor([&] { return !seen("/vantora-upgrade/app/upgrade/get/version").isEmpty(); }));
        auto record = [](DKV_DEV_INFO &d, uint32_t kind, const char *key) {
            d.eDevKind = kind;
            std::strcpy(d.szDevKey, key);
            std::strcpy(d.szDevId, key);
            std::strcpy(d.szDevName, key);
        };
        DKV_DEV_INFO a, b, c;
        record(a, 2, "300001");
        record(b, 2, "300002");
        record(c, 0, "lan-1");
        cloudAccountName = "first@vantora.test";
        localUserName = "admin";
        QCOMPARE(client->saveDevicesAsync(&a, 1), 0);
        cloudAccountName = "second@vantora.test";
        QCOMPARE(client->saveDevicesAsync(&b, 1), 0);
        QCOMPARE(client->saveDevicesAsync(&c, 1), 0);
        cloudAccountName = "third@vantora.test";
        client.reset();

        auto keys = [](const char *owner) {
            QStringList out;
            std::vector<TDbDevInfo> rows(8);
            int count = int(rows.size());
            if (cms_db_getDevices(owner, rows.data(), &count, 0) == 0)
                for (int i = 0; i < count; ++i)
                    out << QString::fromUtf8(rows[size_t(i)].szId);
            return out;
        };
        QCOMPARE(keys("first@vantora.test"), QStringList{"300001"});
        QCOMPARE(keys("second@vantora.test"), QStringList{"300002"});
        QCOMPARE(keys("admin"), QStringList{"lan-1"});
        QCOMPARE(keys("third@vantora.test"), QStringList());
    }

    // The demo of `make run`: the devsim program with devsim/demo.json (its user centre on
    // a free port, everything on a loopback net of the test and its CA in a folder of the
    // test), and a client signing in to the demo account.
    void demoAccountHasTwoCloudDevices()
    {
        QFile f(vantora::test::sourceDir() + "/devsim/demo.json");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonObject demo = QJsonDocument::fromJson(f.readAll()).object();
        QJsonObject cloud = demo.value("cloud").toObject();
        QJsonObject uc = cloud.value("user_centre").toObject();
        QVERIFY(!uc.isEmpty());
        const QJsonObject account = uc.value("accounts").toArray().at(0).toObject();
        uc["port"] = 0;
        cloud["user_centre"] = uc;
        cloud["tls_dir"] = m_dir.filePath("demo-tls");
        demo["cloud"] = cloud;
        demo["search_port"] = 0;
        // the demo's servers and devices keep their ports on a loopback net of the test's
        // own: a running `make run` holds them on 127.0.0.x
        const QString net = vantora::test::privateLoopbackNet();
        demo["bind"] = net + "1";
        QJsonArray devices = demo.value("devices").toArray();
        for (int i = 0; i < devices.size(); ++i) {
            QJsonObject d = devices[i].toObject();
            const QString address = d.value("address").toString();
            if (address.startsWith("127.0.0."))
                d["address"] = net + address.mid(8);
            devices[i] = d;
        }
        demo["devices"] = devices;
        const QString config = m_dir.writeFile("demo.json", QJsonDocument(demo).toJson());

        QProcess devsim;
        devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        devsim.start(vantora::test::executable("devsim"), {"--config", config});
        QVERIFY(devsim.waitForStarted());
        QByteArray out;
        QRegularExpressionMatch m;
        const QRegularExpression line("cloud user centre on (https://\\S+) \\(CA (.+)\\)");
        QVERIFY(waitFor([&] {
            out += devsim.readAllStandardOutput();
            m = line.match(QString::fromLocal8Bit(out));
            return m.hasMatch();
        }, 20000));
        setHosts(m.captured(1));
        auto client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetOption("http/ca_file", m.captured(2).toLocal8Bit().constData());
        QString msg;
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, account.value("user").toString(),
                                    account.value("password").toString(), &msg), 0);
        QVERIFY(waitFor([&] { return !m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195).isEmpty(); }));
        const QJsonArray list = QJsonDocument::fromJson(m_window->of(EVT_CLOUD_DEVICE_RESPONSE, 8195)[0].text).array();
        QCOMPARE(list.size(), 2);
        QSet<int> types;
        for (const QJsonValue &v : list) {
            types << v.toObject().value("devType").toInt();
            QCOMPARE(v.toObject().value("devIsOnline").toInt(), 1);
        }
        QCOMPARE(types, QSet<int>({100, 200}));   // a camera and a recorder
        client->cloudLogout(&msg);
        client.reset();
        devsim.terminate();
        QVERIFY(devsim.waitForFinished(10000));
    }

    // A short token lifetime makes the list refresh come from the timer.
    void listRefreshTimerRuns()
    {
        auto client = makeClient();
        QString msg;
        QCOMPARE(client->parseTokenResponse(R"({"code":200,"msg":"ok","expires_in":61})", &msg), 0);
        QCOMPARE(client->listRefreshPeriod(), 1);
        QSignalSpy refreshed(client.get(), &VantoraClientFunction::signalUpdateDevListResult);
        QCOMPARE(client->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, kOwnerPassword, &msg), 0);
        QCOMPARE(refreshed.size(), 0);   // the sign-in's own list is not the worker's
        QVERIFY(waitFor([&] { return refreshed.size() >= 2; }, 6000));
        QCOMPARE(refreshed[0][0].toInt(), 0);
        QVERIFY(waitFor([&] { return seen("/vantora-member-device/device/share/permission").size() >= 2; }));
        client->cloudLogout(&msg);
    }
};

VANTORA_TEST_MAIN(TestCloudAccount)
#include "tst_cloud_account.moc"
