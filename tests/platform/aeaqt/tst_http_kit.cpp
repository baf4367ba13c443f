// The HTTP kit against loopback servers: a small HTTP/HTTPS server of the test for the
// query text, each outcome once, redirects and broken bodies, and openssl's own TLS server
// (s_server -HTTP) as a peer no one here wrote, for the trust rules.

#include "http_kit.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Serves fixed behaviours by path; TLS when given a certificate.
class TestServer : public QTcpServer
{
    Q_OBJECT
public:
    QByteArray file;                 // the body of /file
    QList<QByteArray> requestLines;  // "GET /path?query HTTP/1.1"
    QSslCertificate cert;
    QSslKey key;
    QString plainBase;               // where /to-plain redirects

    TestServer()
    {
        file.resize(4000);
        QRandomGenerator gen(7);
        for (char &c : file)
            c = char(gen.bounded(256));
    }
    bool tls() const { return !cert.isNull(); }
    QString base() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(tls() ? "https" : "http").arg(serverPort());
    }

protected:
    void incomingConnection(qintptr fd) override
    {
        QTcpSocket *s = nullptr;
        if (tls()) {
            auto *ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(fd);
            ssl->setLocalCertificate(cert);
            ssl->setPrivateKey(key);
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->startServerEncryption();
            s = ssl;
        } else {
            s = new QTcpSocket(this);
            s->setSocketDescriptor(fd);
        }
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onRequest(s); });
    }

private:
    static QByteArray header(int code, const char *text, qint64 length, const QByteArray &extra = {})
    {
        return "HTTP/1.1 " + QByteArray::number(code) + ' ' + text + "\r\nContent-Length: " +
               QByteArray::number(length) + "\r\n" + extra + "\r\n";
    }
    void onRequest(QTcpSocket *s)
    {
        QByteArray &req = m_buffers[s];
        req += s->readAll();
        const int end = req.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray line = req.left(req.indexOf("\r\n"));
        req.clear();
        requestLines << line;
        QByteArray path = line.split(' ').value(1);
        path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
        if (path == "/file" || path == "/version") {
            const QByteArray body = path == "/file" ? file : QByteArray("<r ret=\"0\"/>");
            s->write(header(200, "OK", body.size()) + body);
        } else if (path == "/missing") {
            s->write(header(404, "Not Found", 9) + "not found");
        } else if (path == "/stall") {
            s->write(header(200, "OK", file.size()) + file.left(1000));   // then silence
        } else if (path == "/short") {
            s->write(header(200, "OK", file.size()) + file.left(1000));
            s->flush();
            QTimer::singleShot(50, s, [s] { s->disconnectFromHost(); });
        } else if (path == "/redirect") {
            s->write(header(302, "Found", 0, "Location: " + base().toUtf8() + "/file\r\n"));
        } else if (path == "/to-plain") {
            s->write(header(302, "Found", 0, "Location: " + plainBase.toUtf8() + "/file\r\n"));
        } else if (path == "/big") {
            s->write(header(200, "OK", 100 * 1024 * 1024));
        } else {
            s->write(header(500, "Internal Server Error", 0));
        }
    }
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// What one request delivered.
struct Outcome {
    int bodies = 0, failures = 0, timeouts = 0, successes = 0;
    QByteArray body, error;
    QString path;
    qint64 lastReceived = -1, lastTotal = -1;
    int total() const { return bodies + failures + timeouts + successes; }
};

bool run(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TstHttpKit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestServer m_http;
    TestServer m_https;

    // A CA and a server certificate for 127.0.0.1 signed by it, in m_dir under the prefix.
    bool makeAuthority(const QString &prefix)
    {
        const QString d = m_dir.path();
        QFile ext(d + "/ext.cnf");
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        return run("openssl", QStringList{"req", "-x509"} + ec +
                                  QStringList{"-keyout", prefix + "-ca.key", "-out", prefix + "-ca.pem", "-days", "2",
                                              "-subj", "/CN=" + prefix + " test authority"}, d) &&
               run("openssl", QStringList{"req"} + ec +
                                  QStringList{"-keyout", prefix + "-srv.key", "-out", prefix + "-srv.csr", "-subj",
                                              "/CN=127.0.0.1"}, d) &&
               run("openssl", {"x509", "-req", "-in", prefix + "-srv.csr", "-CA", prefix + "-ca.pem", "-CAkey",
                               prefix + "-ca.key", "-CAcreateserial", "-out", prefix + "-srv.pem", "-days", "2",
                               "-extfile", "ext.cnf"}, d);
    }
    QList<QSslCertificate> ca(const QString &prefix) const
    {
        return QSslCertificate::fromPath(m_dir.filePath(prefix + "-ca.pem"));
    }

    void watchGet(HttpKitClient &c, const QUrl &url, const HttpKitClient::QueryItems &items, int timeoutMs,
                  Outcome &o)
    {
        c.get(url, items, timeoutMs, [&o](const QByteArray &b) { ++o.bodies; o.body = b; },
              [&o](const QByteArray &e) { ++o.failures; o.error = e; }, [&o] { ++o.timeouts; });
    }
    void watchDownload(HttpKitClient &c, const QUrl &url, const QString &path, int timeoutMs, Outcome &o)
    {
        c.download(url, path, timeoutMs,
                   [&o](qint64 r, qint64 t) { o.lastReceived = r; o.lastTotal = t; },
                   [&o](const QString &p) { ++o.successes; o.path = p; },
                   [&o](const QByteArray &e) { ++o.failures; o.error = e; }, [&o] { ++o.timeouts; });
    }
    // waits for the outcome, then a little longer to see that no second one follows
    static bool settled(const Outcome &o, int timeoutMs = 10000)
    {
        const bool ok = vantora::test::waitFor([&] { return o.total() > 0; }, timeoutMs);
        QTest::qWait(100);
        return ok && o.total() == 1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(makeAuthority("trusted"));
        QVERIFY(makeAuthority("other"));
        QFile certFile(m_dir.filePath("trusted-srv.pem")), keyFile(m_dir.filePath("trusted-srv.key"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        m_https.cert = QSslCertificate(&certFile);
        m_https.key = QSslKey(&keyFile, QSsl::Ec);
        QVERIFY(!m_https.key.isNull());
        QVERIFY(m_http.listen(QHostAddress::LocalHost, 0));
        QVERIFY(m_https.listen(QHostAddress::LocalHost, 0));
        m_https.plainBase = m_http.base();
    }

    void queryKeepsOrderAndEncodesValues()
    {
        HttpKitClient c;
        Outcome o;
        m_http.requestLines.clear();
        watchGet(c, QUrl(m_http.base() + "/version"),
                 {{"device_identify", "IPC S2&x=1+y#z/ü"}, {"v", "fw_update_v1"}}, 5000, o);
        QVERIFY(settled(o));
        QCOMPARE(o.bodies, 1);
        QCOMPARE(o.body, QByteArray("<r ret=\"0\"/>"));
        QCOMPARE(m_http.requestLines.value(0),
                 QByteArray("GET /version?device_identify=IPC%20S2%26x%3D1%2By%23z%2F%C3%BC&v=fw_update_v1 HTTP/1.1"));
    }

    // each failure kind ends in exactly one failure with a readable text
    void failuresOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("404") << "/missing" << QByteArray("HTTP 404 Not Found");
        QTest::newRow("500") << "/nothing" << QByteArray("HTTP 500");
        QTest::newRow("cut body") << "/short" << QByteArray();
    }
    void failuresOnce()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, text);
        HttpKitClient c;
        Outcome get, dl;
        watchGet(c, QUrl(m_http.base() + path), {}, 5000, get);
        const QString target = m_dir.filePath("fail.bin");
        watchDownload(c, QUrl(m_http.base() + path), target, 5000, dl);
        QVERIFY(settled(get));
        QVERIFY(settled(dl));
        QCOMPARE(get.failures, 1);
        QCOMPARE(dl.failures, 1);
        QVERIFY(!dl.error.isEmpty());
        if (!text.isEmpty())
            QVERIFY2(dl.error.startsWith(text), dl.error.constData());
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(target + ".part"));
        QCOMPARE(c.pendingCount(), 0);
    }

    void stallTimesOutOnce()
    {
        HttpKitClient c;
        Outcome get, dl;
        watchGet(c, QUrl(m_http.base() + "/stall"), {}, 300, get);
        const QString target = m_dir.filePath("stall.bin");
        watchDownload(c, QUrl(m_http.base() + "/stall"), target, 300, dl);
        QVERIFY(settled(get));
        QVERIFY(settled(dl));
        QCOMPARE(get.timeouts, 1);
        QCOMPARE(dl.timeouts, 1);
        QCOMPARE(dl.lastReceived, 1000);
        QCOMPARE(dl.lastTotal, 4000);
        QVERIFY(!QFile::exists(target) && !QFile::exists(target + ".part"));
    }

    // Qt opens at most six connections to a host and queues the rest; a connection the server
    // cuts must not end the requests still waiting in that queue (a loaded machine or many
    // firmware models at once leave downloads waiting there)
    void cutConnectionSparesQueuedRequests()
    {
        HttpKitClient c;
        Outcome stalls[5], cut, queuedGet, queuedDl;
        for (Outcome &o : stalls)
            watchGet(c, QUrl(m_http.base() + "/stall"), {}, 3000, o);
        watchGet(c, QUrl(m_http.base() + "/short"), {}, 3000, cut);
        watchGet(c, QUrl(m_http.base() + "/version"), {}, 3000, queuedGet);
        const QString target = m_dir.filePath("queued.bin");
        watchDownload(c, QUrl(m_http.base() + "/file"), target, 3000, queuedDl);
        QVERIFY(settled(cut));
        QCOMPARE(cut.failures, 1);
        QVERIFY(settled(queuedGet));
        QVERIFY(settled(queuedDl));
        QVERIFY2(queuedGet.bodies == 1, queuedGet.error.constData());
        QCOMPARE(queuedGet.body, QByteArray("<r ret=\"0\"/>"));
        QVERIFY2(queuedDl.successes == 1, queuedDl.error.constData());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), m_http.file);
        for (const Outcome &o : stalls)
            QVERIFY(settled(o) && o.timeouts == 1);
        QCOMPARE(c.pendingCount(), 0);
    }

    void downloadFollowsRedirectAndReplacesOldFile()
    {
        HttpKitClient c;
        Outcome o;
        const QString target = m_dir.filePath("sub/fw.bin");
        QDir().mkpath(m_dir.filePath("sub"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        watchDownload(c, QUrl(m_http.base() + "/redirect"), target, 5000, o);
        QVERIFY(settled(o));
        QCOMPARE(o.successes, 1);
        QCOMPARE(o.path, target);
        QCOMPARE(o.lastReceived, 4000);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), m_http.file);
        QVERIFY(!QFile::exists(target + ".part"));
    }

    void sizeCapsRefuse()
    {
        HttpKitClient c;
        Outcome big, reply;
        const QString target = m_dir.filePath("big.bin");
        watchDownload(c, QUrl(m_http.base() + "/big"), target, 5000, big);
        c.setReplyLimit(1000);
        watchGet(c, QUrl(m_http.base() + "/file"), {}, 5000, reply);
        QVERIFY(settled(big));
        QVERIFY(settled(reply));
        QCOMPARE(big.failures, 1);
        QCOMPARE(reply.failures, 1);
        QVERIFY(!QFile::exists(target) && !QFile::exists(target + ".part"));
    }

    void unusableInputsFailOnceLater()
    {
        HttpKitClient c;
        Outcome scheme, file;
        watchDownload(c, QUrl("ftp://127.0.0.1/x"), m_dir.filePath("x.bin"), 1000, scheme);
        watchDownload(c, QUrl(m_http.base() + "/file"), "/proc/no-such-dir/x.bin", 1000, file);
        QCOMPARE(scheme.total() + file.total(), 0);   // never inside the call
        QVERIFY(settled(scheme));
        QVERIFY(settled(file));
        QCOMPARE(scheme.failures, 1);
        QCOMPARE(file.failures, 1);
    }

    void deletedClientDeliversNothing()
    {
        Outcome o;
        auto *c = new HttpKitClient;
        watchDownload(*c, QUrl(m_http.base() + "/stall"), m_dir.filePath("gone.bin"), 5000, o);
        QTest::qWait(100);
        delete c;
        QTest::qWait(200);
        QCOMPARE(o.total(), 0);
        QVERIFY(!QFile::exists(m_dir.filePath("gone.bin.part")));
    }

    void tlsTrustAndRedirectRules()
    {
        // trusted through the extra CA: the download and a redirect within https
        HttpKitClient trusted;
        trusted.setExtraCaCertificates(ca("trusted"));
        Outcome ok, insecure;
        watchDownload(trusted, QUrl(m_https.base() + "/redirect"), m_dir.filePath("tls.bin"), 5000, ok);
        QVERIFY(settled(ok));
        QCOMPARE(ok.successes, 1);
        // https to plain http is refused, and nothing is asked of the plain server
        m_http.requestLines.clear();
        watchDownload(trusted, QUrl(m_https.base() + "/to-plain"), m_dir.filePath("plain.bin"), 5000, insecure);
        QVERIFY(settled(insecure));
        QCOMPARE(insecure.failures, 1);
        QVERIFY(m_http.requestLines.isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath("plain.bin")));

        // the extra CA comes on top of the system roots, which stay trusted (Qt's default
        // list is empty while it loads them on demand, so replacing it could drop them)
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        const QList<QSslCertificate> used = trusted.sslConfiguration().caCertificates();
        QVERIFY(!system.isEmpty());
        for (const QSslCertificate &c : system)
            QVERIFY(used.contains(c));
        QVERIFY(used.contains(ca("trusted").first()));

        // another authority's CA, or none: the certificate is refused
        HttpKitClient other;
        other.setExtraCaCertificates(ca("other"));
        Outcome refused;
        watchGet(other, QUrl(m_https.base() + "/version"), {}, 5000, refused);
        QVERIFY(settled(refused));
        QCOMPARE(refused.failures, 1);
    }

    void opensslServerPeer()
    {
        // openssl's own TLS server serving files of a folder
        const QString www = m_dir.filePath("www");
        QDir().mkpath(www);
        // -HTTP serves the file as the whole response, so it carries its own header: with a
        // length the reply ends at its last byte, not at the peer's TLS close
        QFile f(www + "/fw.bin");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                QByteArray::number(m_http.file.size()) + "\r\n\r\n" + m_http.file);
        f.close();
        const quint16 port = vantora::test::freeTcpPort();
        QProcess server;
        server.setWorkingDirectory(www);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start("openssl", {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert",
                                 m_dir.filePath("trusted-srv.pem"), "-key", m_dir.filePath("trusted-srv.key"),
                                 "-HTTP"});
        QVERIFY(server.waitForStarted());
        // s_server says ACCEPT once it listens (a probe connection would hold its one slot)
        QVERIFY(vantora::test::waitFor([&] { return server.readAll().contains("ACCEPT") || server.state() != QProcess::Running; }));
        QCOMPARE(server.state(), QProcess::Running);
        const QUrl url(QStringLiteral("https://127.0.0.1:%1/fw.bin").arg(port));

        HttpKitClient trusted, untrusted;
        trusted.setExtraCaCertificates(ca("trusted"));
        untrusted.setExtraCaCertificates(ca("other"));
        Outcome ok, refused;
        const QString target = m_dir.filePath("from-openssl.bin");
        watchDownload(trusted, url, target, 5000, ok);
        QVERIFY(settled(ok));
        QVERIFY2(ok.successes == 1, (ok.error + " t=" + QByteArray::number(ok.timeouts) + " f=" + QByteArray::number(ok.failures)).constData());
        QFile got(target);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(got.readAll(), QCryptographicHash::Md5),
                 QCryptographicHash::hash(m_http.file, QCryptographicHash::Md5));
        watchDownload(untrusted, url, m_dir.filePath("refused.bin"), 5000, refused);
        QVERIFY(settled(refused));
        QCOMPARE(refused.failures, 1);
        QVERIFY(!QFile::exists(m_dir.filePath("refused.bin")));
        server.kill();
        server.waitForFinished();
    }
};

VANTORA_TEST_MAIN_CORE(TstHttpKit)
#include "tst_http_kit.moc"
