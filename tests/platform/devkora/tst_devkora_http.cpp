// DVK_HttpRequest and the cloud twins of the device commands against a local HTTP
// server: reply texts, status codes, time-outs, server kinds, backup hosts, the session
// header, and cloud answers on the cloud callback.

#include "devkora.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

using vantora::test::waitFor;

namespace {

struct SeenRequest {
    QByteArray method, target, body;
    QMap<QByteArray, QByteArray> headers;
    bool clientClosesOnExec = false;
};

// Whether this process's TCP socket bound to that loopback port closes on exec.
bool closesOnExec(quint16 localPort)
{
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in a {};
        socklen_t len = sizeof a;
        int type = 0;
        socklen_t typeLen = sizeof type;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0 && a.sin_family == AF_INET
            && ntohs(a.sin_port) == localPort && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0
            && type == SOCK_STREAM)
            return fcntl(fd, F_GETFD) & FD_CLOEXEC;
    }
    return false;
}

// A small HTTP/1.1 server on the test's thread: answers by path.
class LocalHttp : public QObject {
public:
    LocalHttp()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            auto *buf = new QByteArray;
            connect(s, &QTcpSocket::disconnected, s, [s, buf] { delete buf; s->deleteLater(); });
            connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                buf->append(s->readAll());
                const int end = buf->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                SeenRequest r;
                const QList<QByteArray> lines = buf->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                r.method = first.value(0);
                r.target = first.value(1);
                int length = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    const int colon = lines[i].indexOf(':');
                    if (colon > 0)
                        r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
                }
                length = r.headers.value("content-length").toInt();
                if (buf->size() < end + 4 + length)
                    return;
                r.body = buf->mid(end + 4, length);
                buf->clear();
                // the client's end is in this process, on the SDK's thread
                r.clientClosesOnExec = closesOnExec(s->peerPort());
                {
                    QMutexLocker l(&m_mutex);
                    m_seen << r;
                }
                answer(s, r);
            });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QList<SeenRequest> seen()
    {
        QMutexLocker l(&m_mutex);
        return m_seen;
    }
    void clear()
    {
        QMutexLocker l(&m_mutex);
        m_seen.clear();
    }

private:
    void answer(QTcpSocket *s, const SeenRequest &r)
    {
        const QByteArray path = r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
        if (path.endsWith("/slow"))
            return;   // never answers
        int status = 200;
        QByteArray body;
        if (path.endsWith("/missing")) {
            status = 404;
            body = "{\"code\":404}";
        } else if (path.endsWith("/broken")) {
            status = 500;
            body = "oops";
        } else if (path.endsWith("/device/command")) {
            const QJsonObject cmd = QJsonDocument::fromJson(r.body).object();
            QJsonObject data;
            data["body"] = QString("<RESPONSE_PARAM Code=\"%1\" Channel=\"%2\" Dev=\"%3\" />")
                               .arg(cmd.value("code").toInt())
                               .arg(cmd.value("channel").toInt())
                               .arg(cmd.value("devId").toString());
            body = QJsonDocument(QJsonObject{{"code", 200}, {"msg", "ok"}, {"data", data}}).toJson(QJsonDocument::Compact);
        } else {
            body = "{\"code\":200,\"msg\":\"ok\",\"data\":{\"path\":\"" + path + "\"}}";
        }
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QMutex m_mutex;
    QList<SeenRequest> m_seen;
};

// An HTTPS server with a self-signed certificate made for the test.
class TlsHttp : public QTcpServer {
public:
    QSslCertificate cert;
    QSslKey key;

protected:
    void incomingConnection(qintptr fd) override
    {
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        s->setLocalCertificate(cert);
        s->setPrivateKey(key);
        connect(s, &QSslSocket::readyRead, s, [s] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            const QByteArray body = "{\"code\":200,\"msg\":\"tls\"}";
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        });
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        connect(s, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), s, [] {});
        s->startServerEncryption();
    }
};

struct Call {
    int rc = 1;
    QByteArray reply;
    bool hadReply = false;
};

// runs the synchronous request off the test thread, so the server can answer
Call request(int method, int server, const char *path, const char *params, int timeoutMs = 8000)
{
    Call c;
    std::atomic<bool> done{false};
    std::thread t([&] {
        char *reply = nullptr;
        c.rc = DVK_HttpRequest(method, server, path, params, &reply);
        c.hadReply = reply != nullptr;
        if (reply)
            c.reply = reply;
        DVK_FreeBuffer(reply);
        done = true;
    });
    waitFor([&] { return done.load(); }, timeoutMs);
    t.join();
    return c;
}

QMutex g_cloudMutex;
QList<QPair<unsigned, QByteArray>> g_cloud;

long onCloud(unsigned type, const void *data, unsigned length, void *)
{
    QMutexLocker l(&g_cloudMutex);
    g_cloud << qMakePair(type, QByteArray(static_cast<const char *>(data), int(length)));
    return 0;
}

} // namespace

class TestDevkoraHttp : public QObject {
    Q_OBJECT

    LocalHttp m_http;

    QByteArray base(const char *prefix) const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_http.port()) + prefix;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        DKV_HTTP_HEADER h;
        std::memset(&h, 0, sizeof h);
        std::strcpy(h.szPlatform, "win");
        std::strcpy(h.szLanguage, "en");
        std::strcpy(h.szClientId, "client-1");
        std::strncpy(h.szUserCenterHost, base("/uc").constData(), 63);
        QCOMPARE(DVK_SetHttpHeader(&h, "", ""), 0);
        QCOMPARE(DVK_SetUpgradeHost(base("/up").constData()), 0);
        DVK_SetCloudAUXResponseCallBack(onCloud);
    }

    void cleanupTestCase()
    {
        DVK_SetCloudAUXResponseCallBack(nullptr);
        DVK_Cleanup();
    }

    void init() { m_http.clear(); }

    void serverKindsGoToTheirHosts_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("user centre") << int(SERVER_DOMAIN_USER_CENTER) << QByteArray("/uc");
        QTest::newRow("business") << int(SERVER_DOMAIN_BUSINESS) << QByteArray("/biz");
        QTest::newRow("upgrade") << int(SERVER_DOMAIN_UPGRADE) << QByteArray("/up");
    }

    void serverKindsGoToTheirHosts()
    {
        QFETCH(int, server);
        QFETCH(QByteArray, prefix);
        DVK_SetCloudSession("tok-123", "ref-456", base("/biz").constData(), "", "", 2000000000);
        const Call get = request(HTTP_REQUEST_GET, server, "/vantora-client/user/info", "refreshServer=1");
        QCOMPARE(get.rc, 0);
        QVERIFY(get.hadReply);
        QVERIFY2(get.reply.contains("\"path\":\"" + prefix + "/vantora-client/user/info\""), get.reply.constData());
        const SeenRequest r = m_http.seen().value(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, prefix + "/vantora-client/user/info?refreshServer=1");
        QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(r.headers.value("x-client-id"), QByteArray("client-1"));
        QVERIFY(!r.target.contains("tok-123"));
        QVERIFY(r.clientClosesOnExec);

        const Call post = request(HTTP_REQUEST_POST, server, "/vantora-member-auth/logout", "{\"refreshToken\":\"r\"}");
        QCOMPARE(post.rc, 0);
        const SeenRequest p = m_http.seen().value(1);
        QCOMPARE(p.method, QByteArray("POST"));
        QCOMPARE(p.body, QByteArray("{\"refreshToken\":\"r\"}"));
        QCOMPARE(p.headers.value("content-type"), QByteArray("application/json"));
    }

    void failuresGiveNegativeStatusAndNoReply_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("rc");
        QTest::newRow("404") << QByteArray("/missing") << -404;
        QTest::newRow("500") << QByteArray("/broken") << -500;
        QTest::newRow("time-out") << QByteArray("/slow") << int(DVK_ERR_RSP_TIMEOUT);
    }

    void failuresGiveNegativeStatusAndNoReply()
    {
        QFETCH(QByteArray, path);
        DVK_SetOption("http/timeout_ms", "600");
        const Call c = request(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER, path.constData(), "");
        DVK_SetOption("http/timeout_ms", "15000");
        QTEST(c.rc, "rc");
        QVERIFY(!c.hadReply);
    }

    void hostsAndArguments()
    {
        // no host for the server kind, bad method, null reply pointer
        DVK_SetCloudSession("t", "r", "", "", "", 0);
        QCOMPARE(request(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/", "").rc, int(DVK_ERR_INVALID_ADDR));
        QVERIFY(request(7, SERVER_DOMAIN_USER_CENTER, "/", "").rc < 0);
        QVERIFY(DVK_HttpRequest(0, 0, "/", "", nullptr) < 0);
        // an unreachable primary falls back to the backup host
        const QByteArray dead = "http://127.0.0.1:" + QByteArray::number(vantora::test::freeTcpPort());
        DVK_SetCloudSession("t", "r", dead.constData(), base("/backup").constData(), "", 0);
        const Call c = request(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/", "");
        QCOMPARE(c.rc, 0);
        QVERIFY(c.reply.contains("/backup/"));
        // both unreachable: network error
        DVK_SetCloudSession("t", "r", dead.constData(), dead.constData(), "", 0);
        QCOMPARE(request(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/", "").rc, int(DVK_ERR_NETWORK));
    }

    void requestsWorkAfterLogoutWithoutTheToken()
    {
        DVK_SetCloudSession("tok-9", "ref", base("/biz").constData(), "", "", 0);
        char token[1024] = {0};
        QCOMPARE(DVK_GetAccessToken(token), 0);
        QCOMPARE(QByteArray(token), QByteArray("tok-9"));
        DVK_StopAllTasks();
        DVK_Logout();
        QVERIFY(DVK_GetAccessToken(token) < 0);
        const Call c = request(HTTP_REQUEST_POST, SERVER_DOMAIN_USER_CENTER, "/vantora-member-auth/logout", "{}");
        QCOMPARE(c.rc, 0);
        QVERIFY(!m_http.seen().value(0).headers.contains("authorization"));
    }

    void userInfoAndPassword()
    {
        QCOMPARE(DVK_SetUserInfo("{\"userId\":\"778899\",\"nickName\":\"x\"}"), 0);
        char a[256] = {0}, b[256] = {0}, c[256] = {0};
        QCOMPARE(DVK_GetLoginInfo(a, b, c), 0);
        QCOMPARE(QByteArray(c), QByteArray("778899"));
        char out[1024] = {0};
        QCOMPARE(DVK_EncryptPassword("s3cret", out), 0);
        QVERIFY(!QByteArray(out).contains("s3cret"));
        QCOMPARE(QByteArray::fromBase64(QByteArray(out).mid(3)), QByteArray("s3cret"));
    }

    // a certificate no trusted authority signed is refused; trusting it makes it work
    void tlsCertificatesAreVerified()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("Qt has no TLS backend here");
        vantora::test::TempProgramDir dir;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-days", "1",
                                  "-keyout", dir.filePath("k.pem"), "-out", dir.filePath("c.pem")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a test certificate");
        TlsHttp server;
        QFile c(dir.filePath("c.pem")), k(dir.filePath("k.pem"));
        QVERIFY(c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly));
        server.cert = QSslCertificate(c.readAll());
        server.key = QSslKey(k.readAll(), QSsl::Rsa);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QByteArray host = "https://127.0.0.1:" + QByteArray::number(server.serverPort());
        DVK_SetUpgradeHost(host.constData());
        const Call refused = request(HTTP_REQUEST_GET, SERVER_DOMAIN_UPGRADE, "/", "");
        QVERIFY(refused.rc < 0);
        QVERIFY(!refused.hadReply);
        DVK_SetOption("http/ca_file", dir.filePath("c.pem").toLocal8Bit().constData());
        const Call trusted = request(HTTP_REQUEST_GET, SERVER_DOMAIN_UPGRADE, "/", "");
        DVK_SetOption("http/ca_file", "");
        DVK_SetUpgradeHost(base("/up").constData());
        QCOMPARE(trusted.rc, 0);
        QVERIFY(trusted.reply.contains("tls"));
    }

    void cloudCommandsAnswerOnTheCloudCallback()
    {
        {
            QMutexLocker l(&g_cloudMutex);
            g_cloud.clear();
        }
        QVERIFY(DVK_GetConfig("123456", 501, "") < 0);   // no session: not handed over
        DVK_SetCloudSession("tok", "ref", base("/biz").constData(), "", "", 0);
        QCOMPARE(DVK_GetChannelConfig("123456-CH-3", 501, nullptr, -1), 0);
        QCOMPARE(DVK_SendChannelCommand("123456-CH-3", 1020, "", 0), 0);
        QCOMPARE(DVK_PtzControlXml("777", "<xml><cmd>stop</cmd></xml>"), 0);
        QVERIFY(waitFor([] {
            QMutexLocker l(&g_cloudMutex);
            return g_cloud.size() == 3;
        }));
        QMutexLocker l(&g_cloudMutex);
        QMap<unsigned, QByteArray> byType;
        for (const auto &m : g_cloud)
            byType[m.first] = m.second;
        // the key is echoed as requested; "-CH-3" is channel 2 unless a channel is given
        QCOMPARE(byType.value(501), QByteArray("<DevId>123456-CH-3</DevId><RESPONSE_PARAM Code=\"501\" Channel=\"2\" Dev=\"123456\" />"));
        QVERIFY(byType.value(1020).contains("Channel=\"0\""));
        QVERIFY(byType.value(DVK_CLOUD_MSG_PTZ_ANSWER).startsWith("<DevId>777</DevId>"));
    }
};

VANTORA_TEST_MAIN_CORE(TestDevkoraHttp)
#include "tst_devkora_http.moc"
