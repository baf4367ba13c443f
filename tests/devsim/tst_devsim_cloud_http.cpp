// devsim's cloud HTTPS server as a raw client sees it: malformed and oversized requests
// get a 400, a request without a valid bearer token a 401, the token scheme's checks.

#include "cloud_http_server.h"
#include "cloud_token.h"
#include "dev_sim.h"
#include "test_support.h"
#include "user_centre.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// One request over TLS that trusts only the cloud's CA; the status code of the answer,
// or 0 when the connection failed.
int exchange(quint16 port, const QString &caFile, const QByteArray &request, QByteArray *body = nullptr)
{
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(caFile));
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted("127.0.0.1", port);
    if (!s.waitForEncrypted(5000))
        return 0;
    s.write(request);
    QByteArray all;
    while (s.waitForReadyRead(5000))
        all += s.readAll();
    all += s.readAll();
    if (body)
        *body = all.mid(all.indexOf("\r\n\r\n") + 4);
    return all.startsWith("HTTP/1.1 ") ? all.mid(9, 3).toInt() : 0;
}

} // namespace

class TestDevsimCloudHttp : public QObject {
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    UserCentre m_cloud;

private slots:
    void initTestCase()
    {
        DevSimConfig c;
        c.cloud = QJsonObject{{"token_secret", "s"},
                              {"tls_dir", m_dir.filePath("tls")},
                              {"user_centre", QJsonObject{{"accounts", QJsonArray{QJsonObject{
                                                                 {"user", "u"}, {"password", "p"}, {"user_id", "7"}}}}}}};
        QString error;
        QVERIFY2(m_cloud.start(c, nullptr, &error), qPrintable(error));
        // the private keys are the owner's only
        QCOMPARE(QFile::permissions(m_dir.filePath("tls/server.key")) & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
    }

    void requestRules_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray host = "Host: 127.0.0.1\r\n";
        QTest::newRow("open path") << QByteArray("GET / HTTP/1.1\r\n" + host + "\r\n") << 200;
        QTest::newRow("bad request line") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("target without slash") << QByteArray("GET x HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nnocolon\r\n\r\n") << 400;
        QTest::newRow("head too large") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n") << 400;
        QTest::newRow("body too large") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n") << 400;
        QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
        QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 400;
        QTest::newRow("no token") << QByteArray("GET /vantora-member-device/device/list?current=1 HTTP/1.1\r\n\r\n") << 401;
        QTest::newRow("forged token")
            << QByteArray("GET /vantora-client/user/info HTTP/1.1\r\nAuthorization: Bearer "
                          + CloudToken::make("other", "7", QDateTime::currentSecsSinceEpoch() + 60) + "\r\n\r\n")
            << 401;
        QTest::newRow("expired token")
            << QByteArray("GET /vantora-client/user/info HTTP/1.1\r\nAuthorization: Bearer "
                          + CloudToken::make("s", "7", QDateTime::currentSecsSinceEpoch() - 1) + "\r\n\r\n")
            << 401;
        QTest::newRow("valid token")
            << QByteArray("GET /vantora-client/user/info HTTP/1.1\r\nAuthorization: Bearer "
                          + CloudToken::make("s", "7", QDateTime::currentSecsSinceEpoch() + 60) + "\r\n\r\n")
            << 200;
    }
    void requestRules()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QCOMPARE(exchange(m_cloud.port(), m_cloud.caFile(), request), status);
    }

    // A password grant whose form values need percent-encoding; "+" is a space in forms.
    void formValuesDecode()
    {
        const QMap<QString, QString> f = CloudHttpServer::parseForm("a=x%26y%3Dz%2B&b=one+two&c&d=%C3%BC");
        QCOMPARE(f.value("a"), QString("x&y=z+"));
        QCOMPARE(f.value("b"), QString("one two"));
        QVERIFY(f.contains("c"));
        QCOMPARE(f.value("d"), QString::fromUtf8("ü"));
        const QByteArray body = "grant_type=vantora_password&username=u&password=" + QUrl::toPercentEncoding("v1:" + QByteArray("p").toBase64());
        QByteArray reply;
        QCOMPARE(exchange(m_cloud.port(), m_cloud.caFile(),
                          "POST /vantora-member-auth/oauth/token HTTP/1.1\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body, &reply), 200);
        QVERIFY2(reply.contains("\"access_token\":\"v1.7."), reply.constData());
    }
};

VANTORA_TEST_MAIN_CORE(TestDevsimCloudHttp)
#include "tst_devsim_cloud_http.moc"
