// Cloud requests through the device SDK against a local HTTP server: plain answers,
// token answers stored and handed to the SDK as the session, refusals that change
// nothing, the client ids on the first request, and answers that are not what they seem.

#include "device_manager.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <future>

using vantora::test::waitFor;

namespace {

struct Seen {
    QByteArray target;
    QMap<QByteArray, QByteArray> headers;
};

// A tiny HTTP/1.1 server on a thread of its own: answers by the last path element.
class CloudServer : public QObject
{
public:
    quint16 port = 0;

    void start()
    {
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(this, [this] {
            m_server = new QTcpServer(this);
            m_server->listen(QHostAddress::LocalHost);
            connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
            port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
    }
    void stop()
    {
        QMetaObject::invokeMethod(this, [this] { delete m_server; m_server = nullptr; },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    Seen last()
    {
        QMutexLocker l(&m_mutex);
        return m_seen.value(m_seen.size() - 1);
    }
    QString base() const { return QString("http://127.0.0.1:%1").arg(port); }

private:
    void accept()
    {
        QTcpSocket *s = m_server->nextPendingConnection();
        auto *buf = new QByteArray;
        connect(s, &QTcpSocket::disconnected, s, [s, buf] { delete buf; s->deleteLater(); });
        connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
            buf->append(s->readAll());
            const int end = buf->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Seen r;
            const QList<QByteArray> lines = buf->left(end).split('\n');
            r.target = lines.value(0).trimmed().split(' ').value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            if (buf->size() < end + 4 + r.headers.value("content-length").toInt())
                return;
            buf->clear();
            {
                QMutexLocker l(&m_mutex);
                m_seen << r;
            }
            answer(s, r);
        });
    }

    void answer(QTcpSocket *s, const Seen &r)
    {
        const QByteArray path = r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        int status = 200;
        QJsonObject body;
        const QString biz = base() + "/bizA";
        if (name == "token") {
            body = {{"code", 200}, {"msg", "ok"},
                    {"data", QJsonObject{{"user_id", "u-1"}, {"access_token", "acc-1"},
                                         {"refresh_token", "ref-1"}, {"bizDomain", biz},
                                         {"bizDomainBackup", base() + "/bizB"}, {"expires_in", 7200}}}};
        } else if (name == "tokenNoBiz") {
            body = {{"code", 200}, {"msg", "ok"},
                    {"data", QJsonObject{{"access_token", "acc-2"}, {"refresh_token", "ref-2"},
                                         {"expires_in", 3600}}}};
        } else if (name == "expired") {
            body = {{"code", 401}, {"msg", "token expired"},
                    {"data", QJsonObject{{"access_token", "evil"}, {"bizDomain", "http://elsewhere"}}}};
        } else if (name == "list") {
            body = {{"code", 200}, {"msg", "listed"}, {"data", QJsonArray{1, 2, 3}}};
        } else if (name == "refused") {
            body = {{"code", 403}, {"msg", "no"}, {"data", QJsonArray{1}}};
        } else if (name == "nomsg") {
            body = {{"code", 200}, {"data", "x"}};
        } else if (name == "broken") {
            status = 500;
        }
        QByteArray text = name == "notjson" ? QByteArray("hello") : QJsonDocument(body).toJson(QJsonDocument::Compact);
        if (name == "array")
            text = "[1,2]";
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
        s->disconnectFromHost();
    }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    QMutex m_mutex;
    QList<Seen> m_seen;
};

} // namespace

class TestCloudRequests : public QObject
{
    Q_OBJECT

    DeviceManager &dm() { return TSingleton<DeviceManager>::_instance(); }
    CloudServer m_server;

    THttpResponse request(HTTP_REQUEST_TYPE method, SERVER_DOMAIN_TYPE server, const QString &path,
                          THttpLoginResponse *login = nullptr)
    {
        return dm().httpRequest2Cloud(method, server, path, QStringLiteral("a=1"), login);
    }

private slots:
    void initTestCase()
    {
        m_server.start();
        QVERIFY(m_server.port);
        THttpHeader header;
        header.language = "en";
        header.appVersion = "1.0.13.4";
        header.clientId = "pc-client";
        header.extraInfo1 = m_server.base() + "/uc";
        header.upgradeHost = m_server.base() + "/up";
        header.sdkClientId = "sdk-run";
        dm().init(header, SDK_LOG_WARNING);
        DVK_SetOption("http/timeout_ms", "5000");
    }

    void cleanupTestCase()
    {
        dm().deinit();
        m_server.stop();
    }

    void plainAnswers()
    {
        THttpResponse r = request(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER, "/list");
        QCOMPARE(r.code, 200);
        QCOMPARE(r.msg, QStringLiteral("listed"));
        QCOMPARE(r.data.toArray(), (QJsonArray{1, 2, 3}));
        const Seen first = m_server.last();
        QCOMPARE(first.target.left(8), QByteArray("/uc/list"));
        // the first request after the start carries the client ids
        QCOMPARE(first.headers.value("x-run-id"), dm().clientId().toUtf8());
        QCOMPARE(dm().clientId().size(), 32);
        QCOMPARE(first.headers.value("x-client-id"), QByteArray("pc-client"));

        r = request(HTTP_REQUEST_POST, SERVER_DOMAIN_USER_CENTER, "/refused");
        QCOMPARE(r.code, 403);
        QVERIFY(r.data.isNull());   // data only with code 200

        // answers without "code" and "msg", not JSON, not an object, or no answer at all
        for (const char *path : {"/nomsg", "/notjson", "/array", "/broken"}) {
            r = request(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER, path);
            QCOMPARE(r.code, -1);
            QVERIFY(r.data.isNull());
        }

        // the upgrade server is the header's upgrade host
        request(HTTP_REQUEST_GET, SERVER_DOMAIN_UPGRADE, "/list");
        QCOMPARE(m_server.last().target.left(8), QByteArray("/up/list"));
    }

    void tokenAnswersBecomeTheSession()
    {
        THttpLoginResponse login;
        THttpResponse r = request(HTTP_REQUEST_POST, SERVER_DOMAIN_USER_CENTER, "/token", &login);
        QCOMPARE(r.code, 200);
        QCOMPARE(r.msg, QStringLiteral("ok"));
        QVERIFY(r.data.isNull());
        QCOMPARE(login.userId, QStringLiteral("u-1"));
        QCOMPARE(login.accessToken, QStringLiteral("acc-1"));
        QCOMPARE(login.refreshToken, QStringLiteral("ref-1"));
        QCOMPARE(login.bizDomain, m_server.base() + "/bizA");
        QCOMPARE(login.bizDomainBackup, m_server.base() + "/bizB");
        QCOMPARE(login.expiresIn, 7200);
        // the business server and the token now come from the session
        request(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/list");
        QCOMPARE(m_server.last().target.left(10), QByteArray("/bizA/list"));
        QCOMPARE(m_server.last().headers.value("authorization"), QByteArray("Bearer acc-1"));

        // a refusal changes neither the record nor the session
        const THttpLoginResponse before = login;
        r = request(HTTP_REQUEST_POST, SERVER_DOMAIN_USER_CENTER, "/expired", &login);
        QCOMPARE(r.code, 401);
        QCOMPARE(r.msg, QStringLiteral("token expired"));
        QCOMPARE(login.accessToken, before.accessToken);
        QCOMPARE(login.bizDomain, before.bizDomain);
        QCOMPARE(login.expiresIn, before.expiresIn);
        request(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/list");
        QCOMPARE(m_server.last().target.left(10), QByteArray("/bizA/list"));
        QCOMPARE(m_server.last().headers.value("authorization"), QByteArray("Bearer acc-1"));

        // an answer without "bizDomain" keeps the previous one and hands it to the SDK again
        r = request(HTTP_REQUEST_POST, SERVER_DOMAIN_USER_CENTER, "/tokenNoBiz", &login);
        QCOMPARE(r.code, 200);
        QCOMPARE(login.accessToken, QStringLiteral("acc-2"));
        QCOMPARE(login.userId, QStringLiteral("u-1"));
        QCOMPARE(login.bizDomain, m_server.base() + "/bizA");
        QCOMPARE(login.expiresIn, 3600);
        request(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/list");
        QCOMPARE(m_server.last().target.left(10), QByteArray("/bizA/list"));
        QCOMPARE(m_server.last().headers.value("authorization"), QByteArray("Bearer acc-2"));

        // no answer: -1, record unchanged
        r = request(HTTP_REQUEST_POST, SERVER_DOMAIN_USER_CENTER, "/broken", &login);
        QCOMPARE(r.code, -1);
        QCOMPARE(login.accessToken, QStringLiteral("acc-2"));
    }

    void clientIdsAgainAfterARestart()
    {
        const QString id = dm().clientId();
        THttpHeader header;
        header.extraInfo1 = m_server.base() + "/uc";
        header.sdkClientId = "sdk-run-2";
        dm().init(header, SDK_LOG_WARNING);
        request(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER, "/list");
        QCOMPARE(m_server.last().headers.value("x-run-id"), id.toUtf8());   // the id is kept
    }
};

VANTORA_TEST_MAIN_CORE(TestCloudRequests)
#include "tst_cloud_requests.moc"
