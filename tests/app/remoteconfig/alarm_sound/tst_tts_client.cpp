// The speech client against devsim's speech service and against a small TLS peer that
// misbehaves on purpose: requests, results, files, masking, limits and trust.

#include "alarm/text_to_speech_client.h"
#include "devkora.h"
#include "log_printf.h"
#include "test_support.h"
#include "tls_peer.h"
#include "tts_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {

const char kApiKey[] = "TestApiKey00000000000001";
const char kSecretKey[] = "TestSecretKey0000000000000000001";

QMutex s_logMutex;
QStringList s_log;
void tap(const char *line)
{
    QMutexLocker lock(&s_logMutex);
    s_log << QString::fromUtf8(line);
}
QString logText()
{
    QMutexLocker lock(&s_logMutex);
    return s_log.join('\n');
}

bool run(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string reply(const std::string &body, const std::string &type = "application/json", bool length = true)
{
    std::string r = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n";
    if (length)
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

} // namespace

class TestTtsClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TtsService m_service;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    std::string file(const QString &name) const { return path(name).toStdString(); }

    TtsSettings serviceSettings(const char *secret = kSecretKey) const
    {
        TtsSettings s;
        s.tokenHost = s.speechHost = "127.0.0.1";
        s.tokenPort = s.speechPort = m_service.port();
        s.apiKey = kApiKey;
        s.secretKey = secret;
        s.product = "VantoraTest";
        s.cuid = "VNTTEST1";
        return s;
    }
    TtsSettings peerSettings(int port, const std::string &host = "127.0.0.1") const
    {
        TtsSettings s = serviceSettings();
        s.tokenHost = s.speechHost = host;
        s.tokenPort = s.speechPort = port;
        return s;
    }
    void trust(const QString &caFile) { DVK_SetOption("http/ca_file", caFile.toLocal8Bit().constData()); }

    // a CA, and a leaf signed by it for the given subjectAltName
    void makeCa(const QString &name)
    {
        QVERIFY(run(m_dir.path(), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                                   name + ".pem", "-days", "2", "-subj", "/CN=" + name}));
    }
    void makeLeaf(const QString &ca, const QString &name, const QString &san)
    {
        QFile ext(path(name + ".ext"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=" + san.toLatin1() + "\n");
        ext.close();
        QVERIFY(run(m_dir.path(), {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                                   name + ".csr", "-subj", "/CN=" + name}));
        QVERIFY(run(m_dir.path(), {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                                   "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QJsonObject cloud{{"token_secret", "tts-test-secret"},
                          {"tls_dir", path("devsim-tls")},
                          {"tts", QJsonObject{{"api_key", kApiKey}, {"secret_key", kSecretKey}}}};
        QString error;
        QVERIFY2(m_service.start(cloud, "127.0.0.1", &error), qPrintable(error));
        makeCa("caA");
        makeCa("caB");
        makeLeaf("caA", "good", "IP:127.0.0.1,DNS:localhost");
        makeLeaf("caB", "foreign", "IP:127.0.0.1,DNS:localhost");
        makeLeaf("caA", "othername", "DNS:other.test");
        setLogTap(tap);
    }
    void cleanupTestCase()
    {
        setLogTap(nullptr);
        DVK_SetOption("http/ca_file", "");
    }

    void synthesisAgainstTheService()
    {
        trust(m_service.caFile());
        m_service.clearRequests();
        TextToSpeechClient c(serviceSettings());
        const QString text = QStringLiteral("Hello, welcome");
        QCOMPARE(c.textToAudio(file("hello").c_str(), "Hello, welcome", 0, 5, 5, 5, 5), 0);
        QCOMPARE(readAll(path("hello.pcm")), TtsService::toneFor(text));
        QCOMPARE(c.textToAudio(file("hello3").c_str(), "Hello, welcome", 1, 5, 5, 5, 3), 0);
        QVERIFY(QFile::exists(path("hello3.mp3")));
        QCOMPARE(c.textToAudio(file("hello6").c_str(), "Hello, welcome", 1, 5, 5, 5, 6), 0);
        QVERIFY(QFile::exists(path("hello6.wav")));

        const QList<TtsService::Seen> seen = m_service.requests();
        QCOMPARE(seen.size(), 6);
        QCOMPARE(seen[0].method, QByteArray("GET"));
        QCOMPARE(seen[0].path, QByteArray("/oauth/2.0/token"));
        QCOMPARE(seen[0].query, QByteArray("grant_type=client_credentials&client_id=") + kApiKey + "&client_secret=" + kSecretKey);
        QCOMPARE(seen[1].path, QByteArray("/text2audio"));
        QVERIFY(seen[1].query.startsWith("ctp=1&lan=zh&cuid=VNTTEST1&tok=v1."));
        QVERIFY(seen[1].query.endsWith("&tex=Hello%252C%2Bwelcome&per=0&spd=5&pit=5&vol=5&aue=5"));
        QVERIFY(seen[1].tokenAccepted);
        for (const TtsService::Seen &s : seen) {
            QVERIFY(s.tls);
            QCOMPARE(s.headers.value("connection"), QByteArray("close"));
            QCOMPARE(s.headers.value("host"), QByteArray("127.0.0.1"));
            QCOMPARE(s.headers.value("user-agent"), QByteArray("VantoraTest"));
        }
        // no key, secret or token in the program's log; the fields are there, masked
        const QString log = logText();
        const QByteArray token = seen[1].query.mid(seen[1].query.indexOf("tok=") + 4).split('&').value(0);
        QVERIFY(log.contains("client_id=***&client_secret=***"));
        QVERIFY(log.contains("tok=***&tex="));
        QVERIFY(!log.contains(kApiKey));
        QVERIFY(!log.contains(kSecretKey));
        QVERIFY(!log.contains(QString::fromLatin1(token)));
    }

    void serviceRefusals()
    {
        trust(m_service.caFile());
        TextToSpeechClient c(serviceSettings());
        // the service answers JSON instead of audio: its reply goes to the ".txt" file
        m_service.setCanned("/text2audio", {200, R"({"err_no":500,"err_msg":"unsupported input"})", "application/json", true});
        QCOMPARE(c.textToAudio(file("json").c_str(), "x", 0, 5, 5, 5, 5), -2);
        QVERIFY(!QFile::exists(path("json.pcm")));
        const QByteArray txt = readAll(path("json.txt"));
        QVERIFY(txt.startsWith("HTTP/1.1 200"));
        QVERIFY(txt.endsWith(R"({"err_no":500,"err_msg":"unsupported input"})"));
        m_service.setCanned("/text2audio", {500, "{}", "application/json", true});
        QCOMPARE(c.textToAudio(file("e500").c_str(), "x", 0, 5, 5, 5, 5), -99);
        QVERIFY(!QFile::exists(path("e500.pcm")) && !QFile::exists(path("e500.txt")));
        m_service.clearRequests();
        TextToSpeechClient wrong(serviceSettings("WrongSecret00000000000000000000"));
        QCOMPARE(wrong.textToAudio(file("wrong").c_str(), "x", 0, 5, 5, 5, 5), 3302);
        QCOMPARE(m_service.requests().size(), 1);   // no synthesis without a token
    }

    void invalidArgumentsMakeNoConnection_data()
    {
        QTest::addColumn<int>("per");
        QTest::addColumn<int>("spd");
        QTest::addColumn<int>("pit");
        QTest::addColumn<int>("vol");
        QTest::addColumn<int>("aue");
        QTest::newRow("spd 10") << 0 << 10 << 5 << 5 << 5;
        QTest::newRow("pit 10") << 0 << 5 << 10 << 5 << 5;
        QTest::newRow("vol 10") << 0 << 5 << 5 << 10 << 5;
        QTest::newRow("aue 2") << 0 << 5 << 5 << 5 << 2;
        QTest::newRow("aue 7") << 0 << 5 << 5 << 5 << 7;
        QTest::newRow("per -1") << -1 << 5 << 5 << 5 << 5;
    }
    void invalidArgumentsMakeNoConnection()
    {
        QFETCH(int, per);
        QFETCH(int, spd);
        QFETCH(int, pit);
        QFETCH(int, vol);
        QFETCH(int, aue);
        m_service.clearRequests();
        TextToSpeechClient c(serviceSettings());
        QCOMPARE(c.textToAudio(file("bad").c_str(), "text", per, spd, pit, vol, aue), -1);
        QCOMPARE(c.textToAudio(file("bad").c_str(), nullptr, 0, 5, 5, 5, 5), -1);
        QCOMPARE(m_service.requests().size(), 0);
    }

    void longTextIsCutOnACharacter()
    {
        trust(m_service.caFile());
        TextToSpeechClient c(serviceSettings());
        const struct { std::string text; int bytes; } cases[] = {
            {std::string(2000, 'a'), 1539},
            {[] { std::string s; for (int i = 0; i < 1000; ++i) s += "\xc3\xa9"; return s; }(), 1538},
        };
        for (const auto &k : cases) {
            m_service.clearRequests();
            QCOMPARE(c.textToAudio(file("long").c_str(), k.text.c_str(), 0, 5, 5, 5, 5), 0);
            const QByteArray q = m_service.requests().value(1).query;
            QByteArray tex = q.mid(q.indexOf("&tex=") + 5).split('&').value(0);
            for (int i = 0; i < 2; ++i)
                tex = QByteArray::fromPercentEncoding(tex.replace('+', ' '));
            QCOMPARE(tex.size(), k.bytes);
            QCOMPARE(tex, QByteArray::fromStdString(k.text).left(k.bytes));
        }
    }

    void textHelpers()
    {
        QCOMPARE(TextToSpeechClient::urlEncode("a b&c"), std::string("a+b%26c"));
        QCOMPARE(TextToSpeechClient::urlEncode(TextToSpeechClient::urlEncode("a b&c")), std::string("a%2Bb%2526c"));
        QCOMPARE(TextToSpeechClient::urlEncode("-_.~\xe4"), std::string("-_.~%E4"));
        QCOMPARE(TextToSpeechClient::urlDecode("a+b%2b%2Bc%zz%4"), std::string("a b++c%zz%4"));
        QCOMPARE(TextToSpeechClient::hexDigitValue('z'), 35);
        QCOMPARE(TextToSpeechClient::hexDigitValue('B'), 11);
        QCOMPARE(TextToSpeechClient::hexDigitValue('#'), 0);
        QCOMPARE(TextToSpeechClient::hexDigitChar(10), 'A');
        const char head[] = "HTTP/1.1 200 OK\r\nX-Note: Content-Type: audio/x\r\nContent-Type: application/json\r\n\r\naudio/";
        QCOMPARE(TextToSpeechClient::isAudioReply(head, sizeof(head) - 1), 1);   // only the header's value counts
        const char audio[] = "HTTP/1.1 200 OK\r\ncontent-type: Audio/basic\r\n\r\n..";
        QCOMPARE(TextToSpeechClient::isAudioReply(audio, sizeof(audio) - 1), 0);
        char body[64];
        size_t n = 0;
        QCOMPARE(TextToSpeechClient::extractHttpBody("no blank line", 13, body, &n), -2);
    }

    void tokenReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("scope among others") << QByteArray(R"({"access_token":"T1","scope":"public audio_tts_post wise"})") << 0 << QByteArray("T1");
        QTest::newRow("scope lacking, code") << QByteArray(R"({"scope":"public","code":"110 bad"})") << 110 << QByteArray();
        QTest::newRow("scope lacking, numeric code") << QByteArray(R"({"scope":"public","code":3302})") << 3302 << QByteArray();
        QTest::newRow("neither token nor code") << QByteArray(R"({"scope":"public"})") << -1 << QByteArray();
        QTest::newRow("token without scope") << QByteArray(R"({"access_token":"T1"})") << -1 << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>") << -1 << QByteArray();
    }
    void tokenReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, result);
        QFETCH(QByteArray, token);
        trust(path("caA.pem"));
        TlsPeer peer(file("good.pem"), file("good.key"),
                     [body](SSL *ssl, const std::string &) { TlsPeer::writeAll(ssl, reply(body.toStdString())); });
        TextToSpeechClient c(peerSettings(peer.port()));
        char out[100] = "stale";
        QCOMPARE(c.requestTtsToken(kApiKey, kSecretKey, "audio_tts_post", out, sizeof(out)), result);
        QCOMPARE(QByteArray(out), token);
    }

    void transportReplies()
    {
        trust(path("caA.pem"));
        const std::string body(5000, 'b');
        struct Case { const char *name; std::function<void(SSL *)> send; int result; std::string body; };
        const Case cases[] = {
            {"split across reads", [&](SSL *s) {
                 const std::string all = reply(body, "audio/basic");
                 for (size_t at = 0; at < all.size(); at += 997) {   // the blank line lands inside a piece
                     TlsPeer::writeAll(s, all.substr(at, 997));
                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 }
             }, 0, body},
            {"no Content-Length", [&](SSL *s) { TlsPeer::writeAll(s, reply(body, "audio/basic", false)); }, 0, body},
            {"more than Content-Length", [&](SSL *s) {
                 TlsPeer::writeAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789EXTRA");
             }, 0, "0123456789"},
            {"over 1 MiB announced", [&](SSL *s) {
                 TlsPeer::writeAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n\r\n" + std::string(100000, 'x'));
             }, TextToSpeechClient::ReplyTooLarge, ""},
            {"over 1 MiB unannounced", [&](SSL *s) { TlsPeer::writeAll(s, reply(std::string(1536 * 1024, 'x'), "audio/basic", false)); },
             TextToSpeechClient::ReplyTooLarge, ""},
            {"status 500", [&](SSL *s) { TlsPeer::writeAll(s, "HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\n{}"); }, 14, ""},
            {"200 only in the body", [&](SSL *s) { TlsPeer::writeAll(s, "HTTP/1.1 404 Nope\r\nContent-Length: 15\r\n\r\nHTTP/1.1 200 OK"); }, 14, ""},
        };
        for (const Case &k : cases) {
            TlsPeer peer(file("good.pem"), file("good.key"), [&](SSL *s, const std::string &) { k.send(s); });
            TextToSpeechClient c(peerSettings(peer.port()));
            std::vector<char> buf(TextToSpeechClient::kReplyBytes);
            size_t len = buf.size();
            const char req[] = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            QCOMPARE(c.httpsRequest("127.0.0.1", peer.port(), req, sizeof(req) - 1, buf.data(), &len, 10000), k.result);
            if (k.result == 0) {
                const std::string got(buf.data(), len);
                const size_t at = got.find("\r\n\r\n");
                QVERIFY2(at != std::string::npos && got.substr(at + 4) == k.body, k.name);
            } else if (k.result == 14) {
                QVERIFY2(std::string(buf.data(), len).rfind("Http status error, Status Code:", 0) == 0, k.name);
            }
        }
    }

    void cookiesStayWithTheirHost()
    {
        trust(path("caA.pem"));
        TextToSpeechClient::clearCookies();
        TlsPeer peer(file("good.pem"), file("good.key"), [](SSL *s, const std::string &) {
            TlsPeer::writeAll(s, "HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc\r\nContent-Length: 2\r\n\r\n{}");
        });
        std::vector<char> buf(TextToSpeechClient::kReplyBytes);
        for (const char *host : {"127.0.0.1", "localhost", "127.0.0.1"}) {
            TextToSpeechClient c(peerSettings(peer.port(), host));
            char token[100];
            c.requestTtsToken(kApiKey, kSecretKey, "audio_tts_post", token, sizeof(token));
        }
        const std::vector<std::string> heads = peer.heads();
        QCOMPARE(int(heads.size()), 3);
        QVERIFY(heads[0].find("\r\nCookie: \r\n") != std::string::npos);
        QVERIFY(heads[1].find("\r\nCookie: \r\n") != std::string::npos);   // localhost never got one
        QVERIFY(heads[2].find("\r\nCookie: sid=abc\r\n") != std::string::npos);
        QCOMPARE(TextToSpeechClient::cookieFor("localhost"), std::string("sid=abc"));
    }

    void untrustedPeersGetNothing()
    {
        trust(path("caA.pem"));
        for (const char *leaf : {"foreign", "othername"}) {
            TlsPeer peer(file(QString(leaf) + ".pem"), file(QString(leaf) + ".key"),
                         [](SSL *s, const std::string &) { TlsPeer::writeAll(s, reply("{}")); });
            TextToSpeechClient c(peerSettings(peer.port()));
            std::vector<char> buf(TextToSpeechClient::kReplyBytes);
            size_t len = buf.size();
            const char req[] = "GET / HTTP/1.0\r\n\r\n";
            QCOMPARE(c.httpsRequest("127.0.0.1", peer.port(), req, sizeof(req) - 1, buf.data(), &len, 10000), 18);
            QCOMPARE(c.textToAudio(file("untrusted").c_str(), "x", 0, 5, 5, 5, 5), -99);
            QVERIFY(peer.heads().empty());
        }
    }

    void silentServerEndsAfterTheTimeout()
    {
        trust(path("caA.pem"));
        std::atomic<bool> release{false};
        TlsPeer peer(file("good.pem"), file("good.key"), [&](SSL *, const std::string &) {
            for (int i = 0; i < 150 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        TextToSpeechClient c(peerSettings(peer.port()));
        QElapsedTimer t;
        t.start();
        QCOMPARE(c.textToAudio(file("silent").c_str(), "x", 0, 5, 5, 5, 5), -99);
        const qint64 ms = t.elapsed();
        release = true;
        QVERIFY2(ms >= 9500 && ms < 13000, qPrintable(QString::number(ms)));
    }
};

QTEST_GUILESS_MAIN(TestTtsClient)
#include "tst_tts_client.moc"
