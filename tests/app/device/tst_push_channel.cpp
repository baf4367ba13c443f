// The cloud push channel against devsim's push server over verified TLS: sign-in opens it,
// the wire form as protoc reads it, heartbeats, recovery after a drop, the queues kept
// while disconnected, channel names and renames, the push notices, sign-out, and the
// refusals (unknown CA, unknown token), with the tokens kept out of the log.

#include "app_globals.h"
#include "client_trust.h"
#include "cloud_tls.h"
#include "dev_sim.h"
#include "devkora.h"
#include "local_config.h"
#include "login_method.h"
#include "module_signal_ctrl.h"
#include "push_server.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "user_centre.h"
#include "vantora_client_function.h"
#include "websocket_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QUrlQuery>

#include <memory>

using vantora::test::waitFor;

namespace {

const char *kOwner = "owner@vantora.test";
const char *kPassword = "owner-pw";

DeviceConfig device(const QString &name, const QByteArray &cloudId, bool recorder, int channels)
{
    DeviceConfig d;
    d.name = name;
    d.cloudId = cloudId;
    d.serial = "SN" + cloudId;
    d.password = "pw";
    d.recorder = recorder;
    d.channels = channels;
    return d;
}

// What protoc, as an outside reader of the schema, makes of a frame.
QString protocDecode(const QByteArray &frame)
{
    QProcess p;
    p.start("protoc", {"--decode=MessageData", "-I", vantora::test::sourceDir() + "/proto", "MessageProto.proto"});
    if (!p.waitForStarted(5000))
        return "protoc did not start";
    p.write(frame);
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

class TestPushChannel : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    UserCentre m_cloud;
    PushServer m_push;
    QUdpSocket m_log;
    QStringList m_lines;   // every log line of the run
    std::unique_ptr<VantoraClientFunction> m_client;

    WebSocketClient *channel() const { return m_client->getWebSocketClient(); }
    void collectLog()
    {
        while (m_log.hasPendingDatagrams()) {
            QByteArray d(int(m_log.pendingDatagramSize()), 0);
            m_log.readDatagram(d.data(), d.size());
            m_lines << QString::fromUtf8(d);
        }
    }
    bool logged(const QString &text)
    {
        waitFor([] { return false; }, 100);
        collectLog();
        for (const QString &l : m_lines)
            if (l.contains(text))
                return true;
        return false;
    }
    void settle(int ms = 200) { waitFor([] { return false; }, ms); }
    // the owner's 15 s repair, run now
    void tick() { QVERIFY(QMetaObject::invokeMethod(m_client.get(), "slotRefreshLowPowerStatusTimeout")); }
    QList<PushServer::Received> of(const QString &biz, int connection = 0) const
    {
        QList<PushServer::Received> out;
        for (const PushServer::Received &r : m_push.received(biz))
            if (!connection || r.connection == connection)
                out << r;
        return out;
    }
    bool reconnect()
    {
        m_push.dropConnections();
        if (!waitFor([&] { return !channel()->isValid(); }))
            return false;
        const int before = m_push.acceptedCount();
        tick();
        return waitFor([&] { return m_push.acceptedCount() > before && channel()->isLoggedIn(); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        LocalConfig::instance()->setIniValue("UI_CONFIG/LogLevel", 3);
        VantoraClientFunction::setPingProgram("false");

        DevSimConfig cfg;
        cfg.dataDir = DevSim::builtInDataDir();
        cfg.devices << device("Yard recorder", "100002", true, 4) << device("Hall camera", "100001", false, 0);
        const QJsonObject uc{{"accounts", QJsonArray{QJsonObject{{"user", kOwner}, {"password", kPassword},
                                                                 {"user_id", "501"}}}},
                             {"devices", QJsonObject{{"100002", QJsonObject{{"account", kOwner}}},
                                                     {"100001", QJsonObject{{"account", kOwner}}}}}};
        cfg.cloud = QJsonObject{{"token_secret", "push-secret"}, {"tls_dir", m_dir.filePath("tls")}, {"user_centre", uc}};
        QString error;
        QVERIFY2(m_cloud.start(cfg, nullptr, &error), qPrintable(error));
        QVERIFY2(m_push.start(m_cloud.tls(), QHostAddress::LocalHost, 0, &m_cloud, &error), qPrintable(error));
        m_cloud.setPushServer("127.0.0.1", m_push.port());
        for (const char *k : {"CLOUD_HOST/ProductionUserCenter", "CLOUD_HOST/ProductionUpgrade"})
            LocalConfig::instance()->setIniValue(k, m_cloud.url());
        // a log port of our own: other programs on this machine log to the default one
        QVERIFY(m_log.bind(QHostAddress(QHostAddress::LocalHost), 0));
        SocketLogManager::setPort(m_log.localPort());
        // drained as lines come: a full receive buffer would drop the line a test looks for
        m_log.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
        connect(&m_log, &QUdpSocket::readyRead, this, [this] { collectLog(); });

        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        DVK_SetOption("http/ca_file", m_cloud.caFile().toLocal8Bit().constData());
        DVK_SetOption("http/timeout_ms", "5000");
        QVERIFY(channel());
        QCOMPARE(channel()->heartbeatInterval(), 10000);
        channel()->setHeartbeatInterval(700);
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_push.stop();
        m_cloud.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void signInOpensChannel()
    {
        QString msg;
        QCOMPARE(m_client->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, kPassword, &msg), 0);
        QVERIFY(m_client->isLowPowerTimerActive());
        QVERIFY(!channel()->isValid());
        // the 3 s tick looks the server up and opens the channel
        QVERIFY(waitFor([&] { return !of("report_client_session").isEmpty(); }, 8000));
        QCOMPARE(m_push.acceptedCount(), 1);

        const QList<PushServer::Received> all = m_push.received();
        QCOMPARE(all.value(0).biz, QString("vantora_app_login"));
        QCOMPARE(all.value(1).biz, QString("report_client_session"));
        const QJsonObject login = all[0].body.value("data").toObject();
        QCOMPARE(login.value("token").toString(), m_client->accessToken());
        QCOMPARE(login.value("reconn").toInt(-1), 0);
        const QJsonObject report = all[1].body.value("data").toObject();
        const TClientHttpHeader &h = m_client->clientHeader();
        QCOMPARE(report.value("deviceName").toString(), QString(h.szOsName));
        QCOMPARE(report.value("appVersion").toString(), QString(h.szAppVersion));
        QCOMPARE(report.value("osVersion").toString(), QString(h.szPlatform));
        QCOMPARE(report.value("language").toString(), QString(h.szLanguage));
        QCOMPARE(report.value("applicationType").toString(), QString(h.szAppName));
        QVERIFY(report.value("applicationType").toString().startsWith("vantora-pc-"));
        QCOMPARE(report.value("appVersionCode").toInt(), 23);
        QCOMPARE(report.size(), 6);

        // the server token and client id in the query, over the verified link
        const QUrlQuery q(QString::fromUtf8(m_push.queries().value(0)));
        QVERIFY(!q.queryItemValue("token").isEmpty());
        QCOMPARE(q.queryItemValue("clientId"), QString(h.szClientId));
        QVERIFY(!logged(q.queryItemValue("token")));
        QVERIFY(logged("token=***"));

        // heartbeats: the first one interval after the login, then every interval
        QVERIFY(waitFor([&] { return m_push.received().size() >= 4; }, 4000));
        const QList<PushServer::Received> beats = of(QString());
        QVERIFY(beats.size() >= 2);
        QCOMPARE(beats[0].msgType, 0);
        QCOMPARE(beats[0].body, QJsonObject());
        QVERIFY2(beats[0].atMs - all[0].atMs >= 650, qPrintable(QString::number(beats[0].atMs - all[0].atMs)));
        QVERIFY(beats[1].atMs - beats[0].atMs >= 650 && beats[1].atMs - beats[0].atMs < 2000);
    }

    void wireForm()
    {
        // heartbeat: the id and the body "{}" only, no type field
        const QByteArray beat = of(QString()).value(0).frame;
        QCOMPARE(beat.at(0), char(0x0A));
        QCOMPARE(int(beat.at(1)), 36);
        QCOMPARE(beat.mid(38), QByteArray("\x1A\x02{}", 4));
        const QString decoded = protocDecode(beat);
        QVERIFY2(decoded.contains("msgId: \"") && decoded.contains("msgBody: \"{}\"") && !decoded.contains("msgType"),
                 qPrintable(decoded));

        // a business message: id, 0x10 0x01, body; a body above 127 bytes has a two-byte length
        TNVR_ChannelInfo info{"100002-1", QString(150, QChar(0x00e9)), "SN100002", "100002"};
        QSignalSpy done(m_client.get(), &VantoraClientFunction::signalModifyNVRChannelNameResult);
        m_client->modifyNVRChannelName(info);
        QVERIFY(waitFor([&] { return !done.isEmpty(); }));
        const PushServer::Received rename = of("req_modify_device_channel_info").value(0);
        const QByteArray f = rename.frame;
        QCOMPARE(f.mid(38, 2), QByteArray("\x10\x01", 2));
        QCOMPARE(f.at(40), char(0x1A));
        QVERIFY(uchar(f.at(41)) & 0x80);
        const int length = (uchar(f.at(41)) & 0x7f) | (uchar(f.at(42)) << 7);
        QCOMPARE(length, f.size() - 43);
        const QByteArray body = f.mid(43);
        QVERIFY(!body.contains(' ') && body.startsWith("{\"biz\":"));
        const QString text = protocDecode(f);
        QVERIFY2(text.contains("msgType: MSG") && text.contains("req_modify_device_channel_info"), qPrintable(text));
        QCOMPARE(rename.body.value("data").toObject().value("name").toString(), info.devChName);
        QCOMPARE(m_push.channelName("100002-1"), info.devChName);
        QCOMPARE(done.last().at(1).toBool(), true);
        // message ids: lower-case UUIDs without braces
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(QString::fromLatin1(rename.msgId)).hasMatch());
    }

    void channelNames()
    {
        QSignalSpy names(m_client.get(), &VantoraClientFunction::signalGetNVRChannelNameResult);
        m_client->requestNVRChannelNames({"100002"});
        QVERIFY(waitFor([&] { return !names.isEmpty(); }));
        const auto list = names.last().at(0).value<QList<TNVR_ChannelInfo>>();
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[0].devId, QString("100002-1"));
        QCOMPARE(list[0].devChName, m_push.channelName("100002-1"));   // renamed above
        QCOMPARE(list[1].devChName, QString("Yard recorder CH2"));
        QVERIFY(list[1].deviceSn.isEmpty() && list[1].cloudId.isEmpty());

        // an empty list emits nothing
        m_push.sendMessage(1, "", QJsonObject{{"biz", "res_get_device_channel_info"},
                                              {"data", QJsonObject{{"deviceChannels", QJsonArray()}}}});
        settle(300);
        QCOMPARE(names.size(), 1);
    }

    void renameAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::newRow("accepted") << QJsonObject() << true << "success";
        QTest::newRow("200 without msg") << QJsonObject{{"code", 200}} << true << "unknown error(200),modify failed";
        QTest::newRow("refused") << QJsonObject{{"code", 10050002}, {"msg", "name taken"}} << false << "name taken";
        QTest::newRow("no code") << QJsonObject{{"msg", "odd"}} << false << "odd";
    }
    void renameAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, success);
        QFETCH(QString, text);
        m_push.setRenameAnswer(answer);
        QSignalSpy done(m_client.get(), &VantoraClientFunction::signalModifyNVRChannelNameResult);
        const TNVR_ChannelInfo info{"100002-3", "Gate", "SN100002", "100002"};
        m_client->modifyNVRChannelName(info);
        QVERIFY(waitFor([&] { return !done.isEmpty(); }));
        m_push.setRenameAnswer(QJsonObject());
        const auto sent = done.last().at(0).value<TNVR_ChannelInfo>();
        QCOMPARE(sent.devId, info.devId);
        QCOMPARE(sent.cloudId, info.cloudId);
        QCOMPARE(done.last().at(1).toBool(), success);
        QCOMPARE(done.last().at(2).toString(), text);
        QCOMPARE(channel()->renamesInFlight(), 0);
    }

    void renameAnswerUnknownIdIgnored()
    {
        QSignalSpy done(m_client.get(), &VantoraClientFunction::signalModifyNVRChannelNameResult);
        QCOMPARE(m_push.sendMessage(1, "not-a-pending-id",
                                    QJsonObject{{"biz", "res_modify_device_channel_info"},
                                                {"data", QJsonObject{{"code", 200}, {"msg", "ok"}}}}),
                 1);
        settle(300);
        QCOMPARE(done.size(), 0);
    }

    void pushNotices()
    {
        QSignalSpy bought(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDevice4GPurchased);
        QSignalSpy removed(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceRemoved);
        QSignalSpy names(m_client.get(), &VantoraClientFunction::signalGetNVRChannelNameResult);
        QCOMPARE(m_push.sendPurchaseNotice("SN100001", "100001"), 1);
        QVERIFY(waitFor([&] { return !bought.isEmpty(); }));
        QCOMPARE(bought.last(), (QList<QVariant>{"SN100001", "100001"}));
        m_push.sendPurchaseNotice("", "");
        m_push.sendDeviceRemove("", "");
        QVERIFY(waitFor([&] { return !removed.isEmpty(); }));
        QCOMPARE(removed.last(), (QList<QVariant>{"", ""}));
        m_push.sendDeviceRemove("100001", "unbind");
        QVERIFY(waitFor([&] { return removed.size() == 2; }));
        QCOMPARE(removed.last(), (QList<QVariant>{"100001", "unbind"}));
        QCOMPARE(bought.size(), 1);

        // a received PING and a body with invalid UTF-8 do nothing
        const int business = m_push.received().size() - of(QString()).size();
        m_push.sendRaw(PushServer::encode("p", 0, "{}"));
        m_push.sendRaw(PushServer::encode(
            "x", 1, "{\"biz\":\"device_remove\",\"data\":{\"deviceId\":\"\xff\xfe\",\"type\":\"t\"}}"));
        settle(300);
        QCOMPARE(removed.size(), 2);
        QCOMPARE(names.size(), 0);
        QCOMPARE(m_push.received().size() - of(QString()).size(), business);   // no answer went out
    }

    void recoveryAndQueues()
    {
        QSignalSpy names(m_client.get(), &VantoraClientFunction::signalGetNVRChannelNameResult);
        QSignalSpy done(m_client.get(), &VantoraClientFunction::signalModifyNVRChannelNameResult);
        QSignalSpy removed(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceRemoved);
        m_push.dropConnections();
        QVERIFY(waitFor([&] { return !channel()->isValid(); }));
        QCOMPARE(channel()->reconnectFlag(), 1);
        m_client->requestNVRChannelNames({"A", "B"});
        m_client->requestNVRChannelNames({"B", "C"});
        m_client->modifyNVRChannelName({"100002-2", "Back door", "SN100002", "100002"});
        QCOMPARE(channel()->pendingChannelIds(), (QStringList{"A", "B", "C"}));
        QCOMPARE(channel()->pendingRenameCount(), 1);

        // the next tick looks the server up again and logs in with "reconn" 1
        const int lookups = m_cloud.requestCount("/vantora-netty-manager/netty/manager/get/available/netty/server");
        const int connection = m_push.acceptedCount() + 1;
        tick();
        QVERIFY(waitFor([&] { return !of("report_client_session", connection).isEmpty(); }));
        QCOMPARE(m_cloud.requestCount("/vantora-netty-manager/netty/manager/get/available/netty/server"), lookups + 1);
        QCOMPARE(of("vantora_app_login", connection).value(0).body.value("data").toObject().value("reconn").toInt(), 1);
        settle(300);
        QVERIFY(of("req_get_device_channel_info", connection).isEmpty());   // waits for the server's first frame

        // the first frame, invalid UTF-8 and so ignored, still sends the queues
        m_push.sendRaw(PushServer::encode(
            "x", 1, "{\"biz\":\"device_remove\",\"data\":{\"deviceId\":\"\xc3\x28\",\"type\":\"t\"}}"));
        QVERIFY(waitFor([&] { return !done.isEmpty(); }));
        const QList<PushServer::Received> asked = of("req_get_device_channel_info", connection);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].body.value("data").toObject().value("deviceIds").toArray(),
                 (QJsonArray{"A", "B", "C"}));
        QCOMPARE(done.last().at(1).toBool(), true);
        QCOMPARE(m_push.channelName("100002-2"), QString("Back door"));
        QCOMPARE(removed.size(), 0);
        QVERIFY(channel()->pendingChannelIds().isEmpty());
        QCOMPARE(names.size(), 0);   // none of A, B, C is a recorder of the account

        // every later login sends 1 too; a PING from the server flushes as well
        m_client->requestNVRChannelNames({"100002"});
        QVERIFY(waitFor([&] { return names.size() == 1; }));
        m_push.dropConnections();
        QVERIFY(waitFor([&] { return !channel()->isValid(); }));
        m_client->requestNVRChannelNames({"100002"});
        const int third = m_push.acceptedCount() + 1;
        tick();
        QVERIFY(waitFor([&] { return channel()->isLoggedIn(); }));
        QCOMPARE(of("vantora_app_login", third).value(0).body.value("data").toObject().value("reconn").toInt(), 1);
        m_push.sendRaw(PushServer::encode("p", 0, "{}"));
        QVERIFY(waitFor([&] { return names.size() == 2; }));
        QCOMPARE(names.last().at(0).value<QList<TNVR_ChannelInfo>>().size(), 4);
    }

    void largeFrames()
    {
        // a long frame goes into the trace only in part
        const QString filler(4000, QLatin1Char('n'));
        QCOMPARE(m_push.sendMessage(1, "", QJsonObject{{"biz", "not_for_us"}, {"data", QJsonObject{{"x", filler}}}}), 1);
        QVERIFY(waitFor([&] { return logged("not_for_us"); }));
        for (const QString &l : m_lines)
            if (l.contains("not_for_us"))
                QVERIFY(l.size() < 1000 && !l.contains(filler));
        QVERIFY(channel()->isValid());

        // above 1 MiB the socket closes; the next repair opens a fresh one
        m_push.sendRaw(PushServer::encode("big", 1, QByteArray(WebSocketClient::kMaxFrameBytes + 1, 'a')));
        QVERIFY(waitFor([&] { return !channel()->isValid(); }));
        const int accepted = m_push.acceptedCount();
        tick();
        QVERIFY(waitFor([&] { return m_push.acceptedCount() > accepted && channel()->isLoggedIn(); }));
    }

    void signOutClosesChannel()
    {
        QVERIFY(channel()->isValid());
        const int connection = m_push.acceptedCount();
        QString msg;
        QCOMPARE(m_client->cloudLogout(&msg), 0);
        QVERIFY(waitFor([&] { return m_push.openConnections() == 0; }));
        QCOMPARE(of("vantora_app_logout", connection).size(), 1);
        QVERIFY(!channel()->isValid());
        QVERIFY(!m_client->isLowPowerTimerActive());
        QSignalSpy removed(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceRemoved);
        QCOMPARE(m_push.sendDeviceRemove("100001", "unbind"), 0);
        // the repair does not open a channel for nobody
        tick();
        settle(500);
        QCOMPARE(m_push.acceptedCount(), connection);
        QCOMPARE(removed.size(), 0);
    }

    void refusedChannels()
    {
        // no access token when the socket connects: no login, no report, no heartbeat
        const QByteArray pushToken = QUrlQuery(QString::fromUtf8(m_push.queries().value(0))).queryItemValue("token").toUtf8();
        DVK_Logout();   // the sign-out's end: the SDK holds no token any more
        WebSocketClient bare;
        bare.setHeartbeatInterval(300);
        const int before = m_push.received().size();
        const int accepted = m_push.acceptedCount();
        QVERIFY(bare.Open("127.0.0.1", m_push.port(), QString::fromUtf8(pushToken), &m_client->clientHeader()));
        QVERIFY(waitFor([&] { return bare.isValid(); }));
        settle(900);
        QCOMPARE(m_push.acceptedCount(), accepted + 1);
        QCOMPARE(m_push.received().size(), before);
        QVERIFY(!bare.isLoggedIn());
        QSignalSpy removed(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceRemoved);
        m_push.sendMessage(1, "", QJsonObject{{"biz", "device_remove"}, {"data", QJsonObject{{"deviceId", "1"}}}},
                           false);
        settle(300);
        QCOMPARE(removed.size(), 0);   // not from a channel that has not signed in
        bare.close();

        // a token the server does not know
        const int refused = m_push.refusedCount();
        QVERIFY(bare.Open("127.0.0.1", m_push.port(), "v1.501.1.forged", &m_client->clientHeader()));
        QVERIFY(waitFor([&] { return m_push.refusedCount() == refused + 1; }));
        QVERIFY(waitFor([&] { return !bare.isValid(); }));
        QVERIFY(logged("unknown token"));

        // a server certificate from a CA the client does not trust
        CloudTls other;
        QString error;
        QVERIFY2(CloudTls::ensure(m_dir.filePath("other-tls"), QHostAddress::LocalHost, &other, &error),
                 qPrintable(error));
        PushServer stranger;
        QVERIFY2(stranger.start(other, QHostAddress::LocalHost, 0, &m_cloud, &error), qPrintable(error));
        QVERIFY(bare.Open("127.0.0.1", stranger.port(), QString::fromUtf8(pushToken), &m_client->clientHeader()));
        QVERIFY(waitFor([&] { return logged("TLS error"); }));
        settle(300);
        QVERIFY(!bare.isValid());
        QCOMPARE(stranger.acceptedCount(), 0);
    }

    void trustKeepsSystemRoots()
    {
        // the SDK's CA file adds to the system roots and never replaces them
        const QList<QSslCertificate> used = clientSslConfiguration().caCertificates();
        const QList<QSslCertificate> extra = clientExtraCaCertificates();
        QVERIFY(!extra.isEmpty());
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        QVERIFY(!system.isEmpty());
        for (const QSslCertificate &c : system + extra)
            QVERIFY(used.contains(c));
    }

    void tokensNeverLogged()
    {
        collectLog();
        QVERIFY(!m_lines.isEmpty());
        QStringList secrets;
        for (const QByteArray &q : m_push.queries())
            secrets << QUrlQuery(QString::fromUtf8(q)).queryItemValue("token");
        for (const PushServer::Received &r : m_push.received("vantora_app_login"))
            secrets << r.body.value("data").toObject().value("token").toString();
        for (const QString &s : secrets)
            for (const QString &l : m_lines)
                QVERIFY2(s.size() < 10 || !l.contains(s), qPrintable(l));
        QVERIFY(logged("WebSocketClient::sendMsg2Sever:{\"biz\":\"vantora_app_login\""));
    }
};

QTEST_MAIN(TestPushChannel)
#include "tst_push_channel.moc"
