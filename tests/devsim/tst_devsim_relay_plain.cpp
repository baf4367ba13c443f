// devsim's relay server over plain TCP, where links are bare non-blocking descriptors:
// frames reach the call's peer whole and in order even when the peer reads late (the
// relay holds what the kernel does not take), strangers get nothing, and refusals and
// bad frames end the link, as does a client that goes silent without closing. The server
// runs on a thread of its own; the clients are blocking loopback sockets with a receive
// time-out.

#include "cloud_token.h"
#include "ext_helper.h"
#include "relay_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using zelrtc::ExtHelper;
using zelrtc::FrameView;

namespace {

const QByteArray kSecret = "plain-secret";

// The two relay ids of one call: "<user>-<8>-<n>" and "<peer>-<8><fnv1a of user-8>-<n>".
QByteArray pairId(bool caller, const QByteArray &base = "alice-ABCDEFGH")
{
    uint32_t h = 2166136261u;
    for (char c : base) {
        h ^= (uint32_t)(int32_t)(signed char)c;
        h *= 16777619u;
    }
    return caller ? base + "-3" : "bob-IJKLMNOP" + QByteArray::number(h).left(9) + "-3";
}

QByteArray frame(int type, const QByteArray &to, const QByteArray &payload)
{
    QByteArray ext;
    if (!to.isEmpty())
        ext.append(char(6)).append(char(to.size())).append(to);
    QByteArray out(10 + ext.size() + payload.size(), Qt::Uninitialized);
    uint8_t *b = reinterpret_cast<uint8_t *>(out.data());
    uint32_t pos = 0;
    if (ext.isEmpty())
        ExtHelper::WithoutExtHeader(b, pos, uint8_t(type), uint32_t(payload.size()));
    else
        ExtHelper::FullHeader(b, pos, uint8_t(type), uint8_t(ext.size()), uint32_t(payload.size()));
    ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(ext.constData()), uint32_t(ext.size()));
    ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(payload.constData()),
                     uint32_t(payload.size()));
    out.resize(int(pos));
    return out;
}

struct Link {
    int fd = -1;
    QByteArray buffer;
    bool closed = false;

    explicit Link(quint16 port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        timeval tv{3, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ~Link()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool send(const QByteArray &b)
    {
        int done = 0;
        while (done < b.size()) {
            const ssize_t w = ::send(fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            done += int(w);
        }
        return true;
    }
    // The next frame (type and payload); false on time-out or when the relay closed.
    bool next(int *type, QByteArray *payload)
    {
        for (;;) {
            FrameView f;
            if (ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(buffer.constData()),
                                            quint64(buffer.size()), f) == ExtHelper::kComplete) {
                *type = f.type;
                *payload = QByteArray(reinterpret_cast<const char *>(f.payload), int(f.payloadLen));
                buffer.remove(0, int(f.frameSize));
                return true;
            }
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
            if (n == 0)
                closed = true;
            if (n <= 0)
                return false;
            buffer.append(chunk, int(n));
        }
    }
    QJsonObject login(const QByteArray &id, const QByteArray &token)
    {
        send(frame(1, {}, QJsonDocument(QJsonObject{{"id", QString::fromLatin1(id)},
                                                    {"token", QString::fromLatin1(token)}})
                              .toJson(QJsonDocument::Compact)));
        int type = 0;
        QByteArray payload;
        if (!next(&type, &payload) || type != 1)
            return {};
        return QJsonDocument::fromJson(payload).object();
    }
};

QByteArray goodToken()
{
    return CloudToken::make(kSecret, "alice", QDateTime::currentSecsSinceEpoch() + 600);
}

} // namespace

class TestDevsimRelayPlain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void framesReachThePeerInOrderWhenItReadsLate();
    void linkEnds_data();
    void linkEnds();
    void silentLinksEnd();
    void cleanupTestCase();

private:
    QByteArray command(const QByteArray &line);

    QThread m_thread;
    QObject m_anchor;
    RelayServer *m_server = nullptr;
    quint16 m_port = 0;
};

void TestDevsimRelayPlain::initTestCase()
{
    m_thread.start();
    m_anchor.moveToThread(&m_thread);
    QString error;
    bool ok = false;
    QMetaObject::invokeMethod(&m_anchor, [&] {
        m_server = new RelayServer;
        ok = m_server->start(QJsonObject{{"token_secret", QString::fromLatin1(kSecret)},
                                         {"tls", false},
                                         {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{}}}}}},
                             QHostAddress::LocalHost, &error);
        m_port = m_server->tcpPort(0);
    }, Qt::BlockingQueuedConnection);
    QVERIFY2(ok, qPrintable(error));
    QVERIFY(m_server->caFile().isEmpty());
}

void TestDevsimRelayPlain::cleanupTestCase()
{
    QMetaObject::invokeMethod(&m_anchor, [&] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QByteArray TestDevsimRelayPlain::command(const QByteArray &line)
{
    QByteArray answer;
    QMetaObject::invokeMethod(&m_anchor, [&] { answer = m_server->command(line); },
                              Qt::BlockingQueuedConnection);
    return answer;
}

void TestDevsimRelayPlain::framesReachThePeerInOrderWhenItReadsLate()
{
    Link a(m_port), b(m_port), stranger(m_port);
    QVERIFY(a.fd >= 0 && b.fd >= 0 && stranger.fd >= 0);
    QCOMPARE(b.login(pairId(false), goodToken()).value("error").toInt(), 0x30000);
    QCOMPARE(a.login(pairId(true), goodToken()).value("error").toInt(), 0x30000);
    const QByteArray strangerId = pairId(true, "carol-QRSTUVWX");
    QCOMPARE(stranger.login(strangerId, goodToken()).value("error").toInt(), 0x30000);

    // 24 MiB while b does not read: far more than the kernel buffers hold, so the relay
    // keeps the rest and writes it as b makes room. Each payload carries its number.
    constexpr int kFrames = 384, kSize = 65536;
    QByteArray payload(kSize, 'p');
    for (int i = 0; i < kFrames; ++i) {
        std::memcpy(payload.data(), &i, sizeof(i));
        payload[kSize - 1] = char(i);
        QVERIFY(a.send(frame(3, pairId(false), payload)));
        if (i == kFrames / 2)   // a stranger naming b is not forwarded
            QVERIFY(stranger.send(frame(3, pairId(false), "from a stranger")));
    }
    QVERIFY(a.send(frame(3, pairId(false), "last")));
    QTest::qWait(200);
    for (int i = 0; i < kFrames; ++i) {
        int type = 0;
        QByteArray got;
        QVERIFY2(b.next(&type, &got), qPrintable(QString("frame %1 missing").arg(i)));
        QCOMPARE(type, 3);
        QCOMPARE(got.size(), kSize);
        int n = -1;
        std::memcpy(&n, got.constData(), sizeof(n));
        QCOMPARE(n, i);
        QCOMPARE(got.at(kSize - 1), char(i));
    }
    int type = 0;
    QByteArray got;
    QVERIFY(b.next(&type, &got));
    QCOMPARE(got, QByteArray("last"));

    // heartbeats are answered with the peer's presence, from a link whose output was held
    QVERIFY(b.send(frame(2, pairId(true), {})));
    QVERIFY(b.next(&type, &got));
    QCOMPARE(type, 2);
    QCOMPARE(got, QByteArray(1, 1));
}

void TestDevsimRelayPlain::linkEnds_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("bad");   // 0: none, 1: unreadable frame, 2: oversized frame, 3: drop
    QTest::addColumn<int>("loginError");
    QTest::newRow("refused token") << QByteArray("not.a.token") << 0 << 0x30003;
    QTest::newRow("unreadable frame") << goodToken() << 1 << 0x30000;
    QTest::newRow("oversized frame") << goodToken() << 2 << 0x30000;
    QTest::newRow("node dropped") << goodToken() << 3 << 0x30000;
}

void TestDevsimRelayPlain::linkEnds()
{
    QFETCH(QByteArray, token);
    QFETCH(int, bad);
    QFETCH(int, loginError);
    Link a(m_port);
    QVERIFY(a.fd >= 0);
    QCOMPARE(a.login(pairId(true), token).value("error").toInt(), loginError);
    if (bad == 1)
        QVERIFY(a.send("this is no frame at all"));
    if (bad == 2) {
        QByteArray head(9, 0);
        uint32_t pos = 0;
        ExtHelper::WithoutExtHeader(reinterpret_cast<uint8_t *>(head.data()), pos, 3,
                                    64u * 1024 * 1024);
        QVERIFY(a.send(head.left(int(pos))));
    }
    if (bad == 3)
        QCOMPARE(command("drop 0"), QByteArray("ok"));
    int type = 0;
    QByteArray got;
    QVERIFY(!a.next(&type, &got));
    QVERIFY2(a.closed, "the relay should end the link, not leave it silent");
}

// A client behind a pulled cable never closes its link: the relay ends a link that sent
// nothing past its heartbeat time (here 800 ms), logged in or not, and keeps one whose
// client sends its heartbeats.
void TestDevsimRelayPlain::silentLinksEnd()
{
    RelayServer *server = nullptr;
    quint16 port = 0;
    QString error;
    bool ok = false;
    QMetaObject::invokeMethod(&m_anchor, [&] {
        server = new RelayServer;
        ok = server->start(QJsonObject{{"token_secret", QString::fromLatin1(kSecret)},
                                       {"tls", false},
                                       {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{}}}, {"silent_ms", 800}}}},
                           QHostAddress::LocalHost, &error);
        port = server->tcpPort(0);
    }, Qt::BlockingQueuedConnection);
    QVERIFY2(ok, qPrintable(error));
    {
        Link talker(port), silent(port), mute(port);
        QVERIFY(talker.fd >= 0 && silent.fd >= 0 && mute.fd >= 0);
        QCOMPARE(talker.login(pairId(true), goodToken()).value("error").toInt(), 0x30000);
        QCOMPARE(silent.login(pairId(false), goodToken()).value("error").toInt(), 0x30000);
        const auto open = [](const Link &l) {
            char c;
            const ssize_t n = ::recv(l.fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        };
        QTest::qWait(300);
        QVERIFY2(open(silent) && open(mute), "ended before its time");
        // two seconds of heartbeats, each answered
        for (int i = 0; i < 10; ++i) {
            int type = 0;
            QByteArray got;
            QVERIFY(talker.send(frame(2, {}, {})));
            QVERIFY2(talker.next(&type, &got) && type == 2, qPrintable(QString("heartbeat %1").arg(i)));
            QTest::qWait(200);
        }
        int type = 0;
        QByteArray got;
        QVERIFY(!silent.next(&type, &got));
        QVERIFY2(silent.closed, "a logged-in link that went silent is ended");
        QVERIFY(!mute.next(&type, &got));
        QVERIFY2(mute.closed, "a link that never logged in and went silent is ended");
        QVERIFY(talker.send(frame(2, {}, {})));
        QVERIFY(talker.next(&type, &got) && type == 2);
    }
    QMetaObject::invokeMethod(&m_anchor, [&] { delete server; }, Qt::BlockingQueuedConnection);
}

QTEST_GUILESS_MAIN(TestDevsimRelayPlain)
#include "tst_devsim_relay_plain.moc"
