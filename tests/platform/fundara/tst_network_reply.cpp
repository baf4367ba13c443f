// Download wrapper against a loopback HTTP server: the file and its MD5 on success, one
// status per download, readable failures that leave no partial file, the time-out on a
// stalled transfer (but not on a slow, steady one), and deletion by the owner at any time.

#include "network_reply.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Serves a few fixed behaviours by path on 127.0.0.1.
class TinyHttpServer : public QObject
{
    Q_OBJECT
public:
    QByteArray body;

    TinyHttpServer()
    {
        body.resize(256 * 1024);
        QRandomGenerator gen(42);
        for (char &c : body)
            c = char(gen.bounded(256));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRequest(s); });
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void onRequest(QTcpSocket *s)
    {
        m_buffers[s] += s->readAll();
        QByteArray &req = m_buffers[s];
        const int end = req.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray path = req.left(end).split(' ').value(1);
        req.remove(0, end + 4);   // the connection may carry further requests
        auto header = [](int code, const char *text, qint64 length) {
            return QByteArray("HTTP/1.1 ") + QByteArray::number(code) + ' ' + text +
                   "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   QByteArray::number(length) + "\r\n\r\n";
        };
        if (path == "/file") {
            s->write(header(200, "OK", body.size()));
            for (int off = 0; off < body.size(); off += 16384)
                s->write(body.mid(off, 16384));
        } else if (path == "/missing") {
            s->write(header(404, "Not Found", 9) + "not found");
        } else if (path == "/stall") {
            s->write(header(200, "OK", body.size()) + body.left(1000));   // then silence
        } else if (path == "/short") {
            s->write(header(200, "OK", 1000) + body.left(500));
            s->flush();
            s->disconnectFromHost();
        } else if (path == "/slow") {
            // Ten chunks 100 ms apart: one second in all, never 300 ms silent.
            s->write(header(200, "OK", 10 * 1000));
            auto *t = new QTimer(s);
            auto *sent = new int(0);
            connect(t, &QTimer::timeout, s, [this, s, t, sent] {
                s->write(body.mid(*sent * 1000, 1000));
                if (++*sent == 10) {
                    t->stop();
                    delete sent;
                }
            });
            t->start(100);
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

struct Status {
    int count = 0;
    QString requestId;
    int ret = -1;
    QString errorMsg;
    QString md5;
    QByteArray firstPart;
    qint64 lastProgress = -1;
};

void watch(NetworkReply *r, Status &st)
{
    QObject::connect(r, &NetworkReply::signalDownloadStatus, r,
                     [&st](const QString &id, int ret, const QString &err, const QString &md5, const QByteArray &first) {
                         ++st.count;
                         st.requestId = id;
                         st.ret = ret;
                         st.errorMsg = err;
                         st.md5 = md5;
                         st.firstPart = first;
                     });
    QObject::connect(r, &NetworkReply::signalDownloadProgress, r,
                     [&st](const QString &, qint64 received, qint64) { st.lastProgress = received; });
}

} // namespace

class TstNetworkReply : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    TinyHttpServer m_http;
    QNetworkAccessManager m_nam;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_http.listen());
    }

    void downloads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("ret");
        QTest::newRow("complete file") << "/file" << 10000 << int(NetworkReply::Success);
        QTest::newRow("slow but steady") << "/slow" << 300 << int(NetworkReply::Success);
        QTest::newRow("not found") << "/missing" << 10000 << int(NetworkReply::NetworkError);
        QTest::newRow("cut short") << "/short" << 10000 << int(NetworkReply::NetworkError);
        QTest::newRow("stalled") << "/stall" << 300 << int(NetworkReply::TimeoutError);
    }

    void downloads()
    {
        QFETCH(QString, path);
        QFETCH(int, timeout);
        QFETCH(int, ret);
        const QString file = m_dir.filePath(QStringLiteral("dl/installer.bin"));
        QFile::remove(file);

        auto *reply = new NetworkReply(m_nam.get(QNetworkRequest(m_http.url(path))),
                                       QStringLiteral("req-1"), timeout, file);
        Status st;
        watch(reply, st);
        QVERIFY(vantora::test::waitFor([&] { return st.count > 0; }, 10000));
        QTest::qWait(path == QLatin1String("/stall") ? 400 : 50);   // nothing more follows
        QCOMPARE(st.count, 1);
        QCOMPARE(st.requestId, QStringLiteral("req-1"));
        QCOMPARE(st.ret, ret);
        if (ret == NetworkReply::Success) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray content = f.readAll();
            const QByteArray expected = path == QLatin1String("/file") ? m_http.body : m_http.body.left(10000);
            QCOMPARE(content.size(), expected.size());
            QVERIFY(content == expected);
            QCOMPARE(st.md5, QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Md5).toHex()));
            QVERIFY(st.errorMsg.isEmpty());
            QCOMPARE(st.firstPart, expected.left(1024));
            QCOMPARE(st.lastProgress, qint64(expected.size()));
        } else {
            QVERIFY(!st.errorMsg.isEmpty());
            QVERIFY(st.md5.isEmpty());
            QVERIFY2(!QFile::exists(file), "a failed download leaves no partial file");
        }
        delete reply;
    }

    void ownerDeletesInStatusSlot()
    {
        const QString file = m_dir.filePath(QStringLiteral("a.bin"));
        QPointer<NetworkReply> reply = new NetworkReply(m_nam.get(QNetworkRequest(m_http.url("/file"))),
                                                        QStringLiteral("req-2"), 10000, file);
        int statuses = 0;
        connect(reply.data(), &NetworkReply::signalDownloadStatus, this,
                [&](const QString &, int ret, const QString &, const QString &, const QByteArray &) {
                    ++statuses;
                    QCOMPARE(ret, 0);
                    delete reply.data();   // as the download dialog does
                });
        QVERIFY(vantora::test::waitFor([&] { return reply.isNull(); }, 10000));
        QCOMPARE(statuses, 1);
        QVERIFY(QFile::exists(file));
    }

    void ownerDeletesWhileRunning()
    {
        const QString file = m_dir.filePath(QStringLiteral("b.bin"));
        auto *reply = new NetworkReply(m_nam.get(QNetworkRequest(m_http.url("/stall"))),
                                       QStringLiteral("req-3"), 10000, file);
        Status st;
        watch(reply, st);
        QVERIFY(vantora::test::waitFor([&] { return st.lastProgress > 0; }, 10000));
        delete reply;   // a retry deletes the running wrapper first
        QTest::qWait(50);
        QCOMPARE(st.count, 0);
        QVERIFY(!QFile::exists(file));
    }

    void unusableInputsReportOnce()
    {
        Status st;
        auto *noReply = new NetworkReply(nullptr, QStringLiteral("req-4"), 1000, m_dir.filePath("c.bin"));
        watch(noReply, st);
        QVERIFY(vantora::test::waitFor([&] { return st.count > 0; }));
        QCOMPARE(st.ret, int(NetworkReply::NoReplyError));
        delete noReply;

        // A file that cannot be created: /proc refuses new files even to root.
        Status st2;
        auto *badFile = new NetworkReply(m_nam.get(QNetworkRequest(m_http.url("/file"))),
                                         QStringLiteral("req-5"), 1000, QStringLiteral("/proc/no-such-dir/x.bin"));
        watch(badFile, st2);
        QVERIFY(vantora::test::waitFor([&] { return st2.count > 0; }));
        QTest::qWait(50);
        QCOMPARE(st2.count, 1);
        QCOMPARE(st2.ret, int(NetworkReply::FileError));
        QVERIFY(!st2.errorMsg.isEmpty());
        delete badFile;
    }
};

VANTORA_TEST_MAIN_CORE(TstNetworkReply)
#include "tst_network_reply.moc"
