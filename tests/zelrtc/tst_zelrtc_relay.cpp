// Peer connections through devsim's relay server: two zelrtc_peer processes (caller and
// answerer) and the relay nodes in this process, all on loopback.

#include "relay_server.h"
#include "relay_test_support.h"

#include <QJsonArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QUdpSocket>

namespace {

struct NodeSpec {
    int network;
    bool udp;
};

// A relay server with the given nodes; the list text the peers are given.
class Relays {
public:
    explicit Relays(const QList<NodeSpec> &nodes, int keepaliveMs = 0, bool tls = true)
    {
        static QTemporaryDir tlsDir;   // made once, shared by every server of the run
        QJsonArray a;
        for (const NodeSpec &n : nodes)
            a.append(QJsonObject{{"network", n.network}, {"udp", n.udp}});
        QJsonObject relay{{"nodes", a}};
        if (keepaliveMs)
            relay.insert("keepalive_ms", keepaliveMs);
        const QJsonObject cloud{{"token_secret", QString::fromLatin1(kRelaySecret)},
                                {"tls", tls},
                                {"tls_dir", tlsDir.filePath("tls")},
                                {"relay", relay}};
        QString error;
        ok = server.start(cloud, QHostAddress::LocalHost, &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        relayCaFile() = server.caFile().toLocal8Bit();
    }
    // "127.0.0.1:port:network,..." for the nodes given (all when empty)
    QByteArray list(const QList<int> &which = {}) const
    {
        QByteArrayList parts;
        for (int i = 0; i < server.nodeCount(); ++i)
            if (which.isEmpty() || which.contains(i))
                parts << "127.0.0.1:" + QByteArray::number(server.tcpPort(i)) + ':' +
                             QByteArray::number(server.network(i));
        return parts.join(',');
    }
    QByteArray cmd(const QByteArray &line) { return server.command(line); }
    RelayServer server;
    bool ok = false;
};

// Copies bytes between clients and one relay node and keeps all of them for the test.
class Forwarder : public QObject {
public:
    explicit Forwarder(quint16 target) : m_target(target)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                auto *out = new QTcpSocket(this);
                out->connectToHost(QHostAddress::LocalHost, m_target);
                connect(in, &QTcpSocket::readyRead, this, [this, in, out] {
                    const QByteArray b = in->readAll();
                    seen += b;
                    out->write(b);
                });
                connect(out, &QTcpSocket::readyRead, this, [this, in, out] {
                    const QByteArray b = out->readAll();
                    seen += b;
                    in->write(b);
                });
                connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray seen;

private:
    QTcpServer m_server;
    quint16 m_target;
};

bool anyLine(const PeerProcess &p, const QByteArray &text)
{
    for (const QByteArray &l : p.lines())
        if (l.contains(text))
            return true;
    return false;
}

QByteArray relayIdOf(const SignalBroker &b, bool caller)
{
    return b.offers.value(0).value(caller ? "caller_relay_id" : "called_relay_id").toString().toLatin1();
}

// Waits until the peer has read every heartbeat answer the nodes sent it, at least one on
// each of the given nodes. The answer to a heartbeat a relay sent while it was active makes
// it active again when it reports the peer present, even when a later login chose another
// relay meanwhile: which relay is active is settled only once no answer is on its way.
bool heartbeatAnswersRead(Relays &relays, const PeerProcess &p, const QByteArray &relayId,
                          const QList<int> &nodes, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        int sent = 0;
        bool everyNode = true;
        for (int i = 0; i < relays.server.nodeCount(); ++i) {
            const int n = relays.cmd("heartbeats " + QByteArray::number(i) + ' ' + relayId)
                              .split(' ').value(1).toInt();
            sent += n;
            everyNode = everyNode && (n > 0 || !nodes.contains(i));
        }
        int read = 0;
        for (const QByteArray &l : p.lines())
            read += l.contains("TcpRelay: [") && l.contains("] Heartbeat RTT:") ? 1 : 0;
        if (everyNode && read == sent)
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
}

} // namespace

class TestZelrtcRelay : public QObject {
    Q_OBJECT
private slots:
    void callerAndAnswererThroughOneNode();
    void failoverToTheNextNode();
    void udpLeg();
    void udpLoginFailsBackToTcp();
    void udpSilenceMovesMediaToTcp();
    void unreadableLoginAnswers_data();
    void unreadableLoginAnswers();
    void oversizedLoginAnswerClosesTheLink();
    void refusedTokenIsRefreshed();
    void silentRelayTimesOut();
    void unreachableRelay();
    void relayChangeOnlyToKnownNodes();
    void tlsKeepsTheTokenOffTheWire();
    void relayIdsCountUp();
    void apiRefusals();
    void devsimProgramServesTheRelay();
    void certificateOfAnotherCaIsRefused();
};

void TestZelrtcRelay::callerAndAnswererThroughOneNode()
{
    Relays relays({{1, false}});
    QVERIFY(relays.ok);
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(alice.setUp("alice"));
    QVERIFY(bob.setUp("bob"));
    alice.write("resources");
    const int before = alice.waitLine("resources ", 3000);
    QVERIFY(before >= 0);
    const QByteArray resourcesBefore = alice.lines()[before];

    const QByteArray token = relayToken("alice");
    QCOMPARE(alice.run("connect bob 2 0 " + relays.list() + ' ' + token + " 0"), 0);
    QVERIFY(alice.waitLine("event 1 ", 8000) >= 0);
    QVERIFY(bob.waitLine("event 1 ", 8000) >= 0);
    const QList<int> want{0, 5, 7, 12, 8, 1};
    QCOMPARE(alice.events().mid(0, 6), want);
    QCOMPARE(bob.events().mid(0, 6), want);

    // relay ids of the form user-8 characters-n and peer-8 characters and hash-n
    QCOMPARE(broker.offers.size(), 1);
    const QString caller = broker.offers[0].value("caller_relay_id").toString();
    const QString called = broker.offers[0].value("called_relay_id").toString();
    const QRegularExpressionMatch mc =
        QRegularExpression("^alice-[A-Za-z0-9]{8}-(\\d+)$").match(caller);
    const QRegularExpressionMatch md =
        QRegularExpression("^bob-[A-Za-z0-9]{8}\\d{1,9}-(\\d+)$").match(called);
    QVERIFY2(mc.hasMatch(), qPrintable(caller));
    QVERIFY2(md.hasMatch(), qPrintable(called));
    QCOMPARE(mc.captured(1), md.captured(1));
    QVERIFY(relays.cmd("clients 0").contains(caller.toLatin1()));
    QVERIFY(relays.cmd("clients 0").contains(called.toLatin1()));

    // heartbeats measure the round-trip time and see the peer online
    QVERIFY(alice.waitLine("log 4 TcpRelay: [1] Heartbeat RTT:", 8000) >= 0);
    QVERIFY(bob.waitLine("log 4 TcpRelay: [1] Heartbeat RTT:", 8000) >= 0);
    QVERIFY(alice.waitFor([](const QByteArray &l) { return l.contains("Peer is online"); }, 8000) >= 0);
    QVERIFY(bob.waitFor([](const QByteArray &l) { return l.contains("Peer is online"); }, 8000) >= 0);

    // data from one side reaches the other's data callback
    QCOMPARE(alice.run("send 0 hello bob"), 0);
    QVERIFY(bob.waitLine("data 0 note 9 hello bob", 5000) >= 0);
    QCOMPARE(bob.run("send 1 hello alice"), 0);
    QVERIFY(alice.waitLine("data 0 note 11 hello alice", 5000) >= 0);
    QCOMPARE(alice.run("send 2 out of band"), 0);   // sent at once, past the ring
    QVERIFY(bob.waitLine("data 0 note 11 out of band", 5000) >= 0);
    QCOMPARE(alice.run("mode"), 2);

    // the caller's disconnect ends both; nothing of the connection is left behind
    const int a0 = alice.lines().size(), b0 = bob.lines().size();
    QCOMPARE(alice.run("disconnect"), 0);
    QVERIFY(alice.waitLine("event 15 ", 5000, a0) >= 0);
    QVERIFY(alice.find("event 3 ", a0) >= 0);
    QVERIFY(bob.waitLine("event 3 ", 20000, b0) >= 0);
    QVERIFY(bob.waitLine("event 15 ", 5000, b0) >= 0);
    QCOMPARE(alice.run("find"), 0);
    alice.write("resources");
    const int after = alice.waitLine("resources ", 3000, a0);
    QVERIFY(after >= 0);
    QCOMPARE(alice.lines()[after], resourcesBefore);

    // no token and no session id in any log line
    for (PeerProcess *p : {&alice, &bob})
        for (const QByteArray &l : p->lines())
            if (l.startsWith("log "))
                QVERIFY2(!l.contains(token) && !l.contains(token.split('.').last()), l.constData());
}

void TestZelrtcRelay::failoverToTheNextNode()
{
    // Both sides on operator 1: the offer carries the two nodes of operator 1 and the BGP
    // node; one of the first two is chosen, and when it is lost the next ready one takes over.
    Relays relays({{1, false}, {1, false}, {4, false}});
    QVERIFY(relays.ok);
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(alice.setUp("alice", {"41 1"}));
    QVERIFY(bob.setUp("bob", {"41 1"}));
    QCOMPARE(alice.run("connect bob 2 1 " + relays.list() + ' ' + relayToken("alice") + " 0"), 0);
    QVERIFY(alice.waitLine("event 1 ", 8000) >= 0);
    QVERIFY(bob.waitLine("event 1 ", 8000) >= 0);
    // both non-BGP nodes logged in on both sides; the BGP node is kept for later
    QTRY_VERIFY_WITH_TIMEOUT(relays.cmd("clients 0").count(' ') == 2 &&
                                 relays.cmd("clients 1").count(' ') == 2, 8000);
    QCOMPARE(relays.cmd("clients 2"), QByteArray("ok"));
    QVERIFY(heartbeatAnswersRead(relays, alice, relayIdOf(broker, true), {0, 1}, 8000));
    const QByteArray node1 = "relay 127.0.0.1 " + QByteArray::number(relays.server.tcpPort(0)) + " 1";
    const QByteArray node2 = "relay 127.0.0.1 " + QByteArray::number(relays.server.tcpPort(1)) + " 1";
    // The two operator-1 nodes are equal: whichever login finished first is active.
    const int asked = alice.lines().size();
    alice.write("relay");
    const int activeLine = alice.waitLine("relay 127.0.0.1 ", 3000, asked);
    QVERIFY(activeLine >= 0);
    const bool onFirst = alice.lines()[activeLine].startsWith(node1);
    QVERIFY2(onFirst || alice.lines()[activeLine].startsWith(node2), alice.lines()[activeLine].constData());

    const int a0 = alice.lines().size(), b0 = bob.lines().size();
    QCOMPARE(relays.cmd(onFirst ? "stop 0" : "stop 1"), QByteArray("ok"));
    QVERIFY2(alice.waitFor([](const QByteArray &l) { return l.contains("Changed to relay"); }, 10000, a0) >= 0,
             alice.lines().mid(asked).join('\n').right(3000).constData());
    alice.write("relay");
    QVERIFY(alice.waitLine(onFirst ? node2 : node1, 3000, a0) >= 0);
    QCOMPARE(alice.run("send 0 after failover"), 0);
    QVERIFY(bob.waitLine("data 0 note 14 after failover", 5000, b0) >= 0);
    QCOMPARE(bob.run("send 0 back"), 0);
    QVERIFY(alice.waitLine("data 0 note 4 back", 5000, a0) >= 0);
    for (PeerProcess *p : {&alice, &bob}) {
        QCOMPARE(p->find("event 1 ", p == &alice ? a0 : b0), -1);   // no second event 1
        QCOMPARE(p->find("event 6 ", p == &alice ? a0 : b0), -1);
    }

    // every node gone: the path is lost (6), then the connection ends (3)
    relays.cmd(onFirst ? "stop 1" : "stop 0");
    relays.cmd("stop 2");
    QVERIFY(alice.waitLine("event 6 ", 5000, a0) >= 0);
    QVERIFY(alice.waitLine("event 3 ", 10000, a0) >= 0);
    QVERIFY(alice.find("event 6 ", a0) < alice.find("event 3 ", a0));
    QVERIFY(alice.waitLine("event 15 ", 5000, a0) >= 0);
}

// Connects alice (caller) and bob through the relays; both reach event 1.
static bool connectPair(Relays &relays, PeerProcess &alice, PeerProcess &bob,
                        const QList<QByteArray> &props = {})
{
    if (!alice.setUp("alice", props) || !bob.setUp("bob", props))
        return false;
    if (alice.run("connect bob 2 0 " + relays.list() + ' ' + relayToken("alice") + " 0") != 0)
        return false;
    return alice.waitLine("event 1 ", 8000) >= 0 && bob.waitLine("event 1 ", 8000) >= 0;
}

void TestZelrtcRelay::udpLeg()
{
    Relays relays({{1, true}});
    QVERIFY(relays.ok);
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(connectPair(relays, alice, bob));
    // the UDP leg logs in, media moves to UDP (14) and the relay confirms it (10)
    QVERIFY(alice.waitLine("event 14 ", 5000) >= 0);
    QVERIFY(alice.waitLine("event 10 ", 5000) >= 0);
    QVERIFY(bob.waitLine("event 14 ", 5000) >= 0);
    const QByteArray aliceId = relayIdOf(broker, true);
    QTRY_VERIFY_WITH_TIMEOUT(relays.cmd("clients 0").contains(aliceId + ":udp"), 5000);
    // echoes measure the round-trip time
    QVERIFY(alice.waitFor([](const QByteArray &l) {
        return l.contains("UdpRelay: [1] Received echo message(") && l.contains("RTT:");
    }, 5000) >= 0);

    // TCP and back again
    int from = alice.lines().size();
    QCOMPARE(alice.run("transport 1 0"), 0);
    QVERIFY(alice.waitLine("event 13 ", 3000, from) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(relays.cmd("clients 0").contains(aliceId + ":tcp"), 3000);
    from = alice.lines().size();
    QCOMPARE(alice.run("transport 0 0"), 0);
    QVERIFY(alice.waitLine("event 14 ", 3000, from) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(relays.cmd("clients 0").contains(aliceId + ":udp"), 3000);

    // a change that names the peer reaches it as a notice: the peer moves to TCP as well
    from = alice.lines().size();
    const int bobFrom = bob.lines().size();
    QCOMPARE(alice.run("transport 1 1"), 0);
    QVERIFY(alice.waitLine("event 13 ", 3000, from) >= 0);
    QVERIFY(bob.waitFor([](const QByteArray &l) { return l.contains("Transport changed: TCP"); },
                        3000, bobFrom) >= 0);
    QVERIFY(bob.waitLine("event 13 ", 3000, bobFrom) >= 0);
    QCOMPARE(alice.run("transport 0 0"), 0);
    QVERIFY(alice.waitLine("event 14 ", 3000, from) >= 0);

    // the leg answers its relay's echo, not one with another session id or from elsewhere
    const QList<QByteArray> udp = relays.cmd("udp 0 " + aliceId).split(' ');
    QCOMPARE(udp.value(0), QByteArray("ok"));
    const quint16 legPort = quint16(udp.value(1).toUInt());
    const QByteArray session = udp.value(2);
    const int replies = udp.value(3).toInt();
    QCOMPARE(relays.cmd("echo 0 " + aliceId), QByteArray("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(relays.cmd("udp 0 " + aliceId).split(' ').value(3).toInt(),
                              replies + 1, 3000);
    QCOMPARE(relays.cmd("echo 0 " + aliceId + " someoneelse"), QByteArray("ok"));
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), quint16(0)));
    QByteArray ext;
    ext.append(char(2)).append(char(session.size())).append(session);
    QByteArray echo(13, 0);
    echo[1] = 9;
    QByteArray d = QByteArray("$ZEL") + char((9 << 2) | 3) + char(ext.size()) +
                   QByteArray::fromHex("0000000d") + ext + echo;
    stranger.writeDatagram(d, QHostAddress::LocalHost, legPort);
    QTest::qWait(500);
    QCOMPARE(relays.cmd("udp 0 " + aliceId).split(' ').value(3).toInt(), replies + 1);
    QVERIFY(!stranger.hasPendingDatagrams());
    // and the session id never reaches a log line
    for (const QByteArray &l : alice.lines())
        if (l.startsWith("log "))
            QVERIFY2(!l.contains(session), l.constData());
}

void TestZelrtcRelay::udpLoginFailsBackToTcp()
{
    Relays relays({{1, true}});
    QVERIFY(relays.ok);
    QCOMPARE(relays.cmd("fault 0 silent-udp 1"), QByteArray("ok"));
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(connectPair(relays, alice, bob));
    QVERIFY(alice.waitFor([](const QByteArray &l) {
        return l.contains("Handshake timeout! Possible UDP restrictions");
    }, 12000) >= 0);
    QCOMPARE(alice.find("event 14 "), -1);
    QVERIFY(relays.cmd("clients 0").contains(relayIdOf(broker, true) + ":tcp"));
    QCOMPARE(alice.run("send 0 still here"), 0);
    QVERIFY(bob.waitLine("data 0 note 10 still here", 3000) >= 0);
}

void TestZelrtcRelay::udpSilenceMovesMediaToTcp()
{
    // The UDP leg logs in, then the relay goes silent on UDP: after the UDP data time-out
    // the next heartbeat moves media to TCP.
    Relays relays({{1, true}});
    QVERIFY(relays.ok);
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(connectPair(relays, alice, bob, {"12 1500"}));
    QVERIFY(alice.waitLine("event 14 ", 5000) >= 0);
    const int from = alice.lines().size();
    QCOMPARE(relays.cmd("fault 0 silent-udp 1"), QByteArray("ok"));
    QVERIFY(alice.waitFor([](const QByteArray &l) {
        return l.contains("Timeout received from UDP server, will change to TCP");
    }, 6000, from) >= 0);
    QVERIFY(alice.waitLine("event 13 ", 2000, from) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(relays.cmd("clients 0").contains(relayIdOf(broker, true) + ":tcp"), 3000);
}

void TestZelrtcRelay::unreadableLoginAnswers_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("code");
    QTest::newRow("not JSON") << QByteArray("bad-json") << 0x30012;
    QTest::newRow("no error member") << QByteArray("no-error") << 0x30006;
}

void TestZelrtcRelay::unreadableLoginAnswers()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, code);
    Relays relays({{1, false}});
    QVERIFY(relays.ok);
    QCOMPARE(relays.cmd("fault 0 " + fault + " 1"), QByteArray("ok"));
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(alice.setUp("alice") && bob.setUp("bob"));
    QCOMPARE(alice.run("connect bob 2 0 " + relays.list() + ' ' + relayToken("alice") + " 0"), 0);
    QVERIFY(alice.waitLine("event 9 " + QByteArray::number(code) + ' ', 5000) >= 0);
    QCOMPARE(alice.find("event 8 "), -1);
    QCOMPARE(alice.find("event 1 "), -1);
}

void TestZelrtcRelay::oversizedLoginAnswerClosesTheLink()
{
    Relays relays({{1, false}});
    QVERIFY(relays.ok);
    QCOMPARE(relays.cmd("fault 0 oversize 1"), QByteArray("ok"));
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(alice.setUp("alice") && bob.setUp("bob"));
    QCOMPARE(alice.run("connect bob 2 0 " + relays.list() + ' ' + relayToken("alice") + " 0"), 0);
    QVERIFY(alice.waitFor([](const QByteArray &l) {
        return l.contains("exceeds the limit") && l.contains("closing the connection");
    }, 5000) >= 0);
    QVERIFY(alice.waitFor([](const QByteArray &l) { return l.contains("Disconnected to server"); },
                          3000) >= 0);
    QCOMPARE(alice.find("event 8 "), -1);
}

void TestZelrtcRelay::refusedTokenIsRefreshed()
{
    Relays relays({{1, false}});
    QVERIFY(relays.ok);
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    const QByteArray good = relayToken("alice");
    QByteArray forged = good;
    forged[forged.size() - 1] = forged.endsWith('0') ? '1' : '0';
    // the configured list holds the node and a fresh token
    QVERIFY(alice.setUp("alice", {"4 " + relays.list(), "6 " + good}));
    QVERIFY(bob.setUp("bob"));
    QCOMPARE(alice.run("connect bob 2 0 " + relays.list() + ' ' + forged + " 0"), 0);
    const int refused = alice.waitLine("event 9 196611 ", 5000);
    QVERIFY(refused >= 0);
    QVERIFY(alice.waitFor([](const QByteArray &l) { return l.contains("Update token from config"); },
                          5000, refused) >= 0);
    QVERIFY(alice.waitLine("event 8 ", 8000, refused) >= 0);
    QVERIFY(alice.waitLine("event 1 ", 1000, refused) >= 0);
    for (const QByteArray &l : alice.lines())
        if (l.startsWith("log "))
            QVERIFY2(!l.contains(good) && !l.contains(forged), l.constData());
}

void TestZelrtcRelay::silentRelayTimesOut()
{
    // The relay takes the TCP link and never answers the login: event 18 when the
    // connection waits too long, then the open time-out (2) ends it (3).
    Relays relays({{1, false}});
    QVERIFY(relays.ok);
    QCOMPARE(relays.cmd("fault 0 silent-login 1"), QByteArray("ok"));
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(alice.setUp("alice", {"9 4500"}) && bob.setUp("bob"));
    QCOMPARE(alice.run("connect bob 2 0 " + relays.list() + ' ' + relayToken("alice") + " 0"), 0);
    QVERIFY(alice.waitLine("event 7 ", 3000) >= 0);
    const QByteArray where = "127.0.0.1:" + QByteArray::number(relays.server.tcpPort(0));
    QVERIFY(alice.waitLine("event 18 0 " + where, 6000) >= 0);
    QVERIFY(alice.waitLine("event 2 ", 6000) >= 0);
    QVERIFY(alice.waitLine("event 3 ", 2000) >= 0);
    QVERIFY(alice.waitLine("event 15 ", 2000) >= 0);
    QCOMPARE(alice.find("event 1 "), -1);
}

void TestZelrtcRelay::unreachableRelay()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();   // a port where nothing listens
    Relays relays({{1, false}});
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(alice.setUp("alice", {"9 4500"}) && bob.setUp("bob"));
    const QByteArray list = "127.0.0.1:" + QByteArray::number(port) + ":1";
    QCOMPARE(alice.run("connect bob 2 0 " + list + ' ' + relayToken("alice") + " 0"), 0);
    const QByteArray where = "127.0.0.1:" + QByteArray::number(port);
    // a refused connect is event 20 with the error, or, when it is only seen later, the
    // relay counts as not reached when the connection waits too long (17)
    QVERIFY(alice.waitFor([&](const QByteArray &l) {
        return (l.startsWith("event 20 ") || l.startsWith("event 17 ")) && l.endsWith(where);
    }, 6000) >= 0);
    QVERIFY(alice.waitLine("event 3 ", 8000) >= 0);
    QCOMPARE(alice.find("event 7 "), -1);
}

void TestZelrtcRelay::relayChangeOnlyToKnownNodes()
{
    Relays relays({{1, false}, {1, false}});
    QVERIFY(relays.ok);
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(connectPair(relays, alice, bob, {"41 1"}));
    const QByteArray aliceId = relayIdOf(broker, true);
    QTRY_VERIFY_WITH_TIMEOUT(relays.cmd("clients 1").contains(aliceId), 5000);
    int from = alice.lines().size();
    QCOMPARE(relays.cmd("relay-change 0 " + aliceId +
                        " {\"host\":\"127.0.0.2\",\"port\":5999,\"network\":1,\"token\":\"x\",\"key\":0}"),
             QByteArray("ok"));
    QVERIFY(alice.waitFor([](const QByteArray &l) {
        return l.contains("Relay change to unknown node 127.0.0.2:5999 refused");
    }, 3000, from) >= 0);
    QTest::qWait(300);
    QCOMPARE(alice.find("event 5 ", from), -1);
    // a node of its own list is followed: from the active relay to the other one
    QVERIFY(heartbeatAnswersRead(relays, alice, aliceId, {0, 1}, 8000));
    alice.write("relay");
    const int at = alice.waitLine("relay 127.0.0.1 ", 3000, from);
    QVERIFY(at >= 0);
    const int activeNode =
        alice.lines()[at].split(' ').value(2).toUInt() == relays.server.tcpPort(0) ? 0 : 1;
    const QByteArray other = QByteArray::number(relays.server.tcpPort(1 - activeNode));
    from = alice.lines().size();
    QCOMPARE(relays.cmd("relay-change " + QByteArray::number(activeNode) + ' ' + aliceId +
                        " {\"host\":\"127.0.0.1\",\"port\":" + other + ",\"network\":1}"),
             QByteArray("ok"));
    const int changed = alice.waitFor([&](const QByteArray &l) {
        return l.contains("Changed to relay 127.0.0.1:" + other);
    }, 3000, from);
    QVERIFY(changed >= 0);
    alice.write("relay");
    const int shown = alice.waitLine("relay 127.0.0.1 ", 3000, changed);
    QVERIFY(shown >= 0);
    // the old relay's answer to a heartbeat it sent while active may make it active again
    const QByteArray port = alice.lines()[shown].split(' ').value(2);
    if (port != other) {
        int reactivated = -1;
        for (int i = changed; i < shown; ++i)
            if (alice.lines()[i].contains("Set activated relay 127.0.0.1:"))
                reactivated = i;
        QVERIFY2(reactivated >= 0 && alice.lines()[reactivated].endsWith(':' + port),
                 alice.lines().mid(changed, shown - changed + 1).join('\n').constData());
    }
}

void TestZelrtcRelay::tlsKeepsTheTokenOffTheWire()
{
    Relays relays({{1, false}});
    QVERIFY(relays.ok);
    Forwarder fwd(relays.server.tcpPort(0));
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(alice.setUp("alice") && bob.setUp("bob"));
    const QByteArray token = relayToken("alice");
    const QByteArray list = "127.0.0.1:" + QByteArray::number(fwd.port()) + ":1";
    QCOMPARE(alice.run("connect bob 2 0 " + list + ' ' + token + " 0"), 0);
    QVERIFY(alice.waitLine("event 1 ", 8000) >= 0);
    QVERIFY(bob.waitLine("event 1 ", 8000) >= 0);
    QCOMPARE(alice.run("send 0 plain words"), 0);
    QVERIFY(bob.waitLine("data 0 note 11 plain words", 5000) >= 0);
    QVERIFY(fwd.seen.size() > 500);   // both logins and the data went through it
    QVERIFY(!fwd.seen.contains(token.split('.').last()));
    QVERIFY(!fwd.seen.contains("alice"));
    QVERIFY(!fwd.seen.contains("plain words"));
    QVERIFY(!fwd.seen.contains("$ZEL"));
}

void TestZelrtcRelay::certificateOfAnotherCaIsRefused()
{
    Relays relays({{1, false}});
    QVERIFY(relays.ok);
    QTemporaryDir other;
    CloudTls otherCa;
    QString error;
    QVERIFY2(CloudTls::ensure(other.filePath("tls"), QHostAddress(QHostAddress::LocalHost),
                              &otherCa, &error),
             qPrintable(error));
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    QVERIFY(alice.setUp("alice", {"60 " + otherCa.caFile.toLocal8Bit()}));
    QVERIFY(bob.setUp("bob"));
    QCOMPARE(alice.run("connect bob 2 0 " + relays.list() + ' ' + relayToken("alice") + " 0"), 0);
    QVERIFY(bob.waitLine("event 1 ", 8000) >= 0);   // bob trusts the right CA
    QTest::qWait(1500);
    QCOMPARE(alice.find("event 7 "), -1);
    QCOMPARE(relays.cmd("clients 0").count(' '), 1);
}

void TestZelrtcRelay::relayIdsCountUp()
{
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    broker.forwardAnswers = false;
    QVERIFY(alice.setUp("alice"));
    QCOMPARE(alice.run("connect bob 2 0 127.0.0.1:1:1 " + relayToken("alice") + " 0"), 0);
    QCOMPARE(alice.run("connect carol 2 0 127.0.0.1:1:1 " + relayToken("alice") + " 0"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(broker.offers.size(), 2, 5000);
    const QRegularExpression tail("-(\\d+)$");
    const int n0 = tail.match(broker.offers[0].value("caller_relay_id").toString()).captured(1).toInt();
    const int n1 = tail.match(broker.offers[1].value("caller_relay_id").toString()).captured(1).toInt();
    QCOMPARE(n1, n0 + 1);
    QVERIFY(broker.offers[1].value("called_relay_id").toString().startsWith("carol-"));
    QVERIFY(broker.offers[1].value("called_relay_id").toString().endsWith("-" + QString::number(n1)));
}

void TestZelrtcRelay::apiRefusals()
{
    PeerProcess p("p");
    QCOMPARE(p.run("logs 1"), 0);
    QCOMPARE(p.run("startup"), 0);
    // no user id yet
    QCOMPARE(p.run("connect bob 2 0 - - 0"), -1);
    QVERIFY(p.waitFor([](const QByteArray &l) { return l.contains("User ID cannot be set to null"); }, 2000) >= 0);
    QCOMPARE(p.run("prop 0 alice"), 0);
    QCOMPARE(p.run("init"), 0);
    QCOMPARE(p.run("connect - 2 0 - - 0"), -1);
    QVERIFY(p.waitFor([](const QByteArray &l) { return l.contains("Peer ID cannot be set to null"); }, 2000) >= 0);
    QCOMPARE(p.run("connect bob 2 0 - - 0 0,0,0"), -1);   // a ring record of zeros
    QCOMPARE(p.run("connect bob 2 0 - - 0 4,0,0"), -1);
    // a connection exists: interval limits and an unknown handle after it has gone
    QCOMPARE(p.run("connect bob 2 0 - - 0 1,65536,1024"), 0);
    QCOMPARE(p.run("interval 0"), -1);
    QCOMPARE(p.run("interval 101"), -1);
    QCOMPARE(p.run("interval 1"), 0);
    QCOMPARE(p.run("interval 100"), 0);
    QCOMPARE(p.run("disconnect"), 0);
    QVERIFY(p.waitLine("event 15 ", 3000) >= 0);
    QCOMPARE(p.run("interval 10"), 13);
    QCOMPARE(p.run("mode"), 13);
}

void TestZelrtcRelay::devsimProgramServesTheRelay()
{
    // devsim --config with a cloud section runs the relay nodes; peers trust its CA.
    QTemporaryDir dir;
    QFile cfg(dir.filePath("devsim.json"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    const QJsonObject cloud{
        {"token_secret", QString::fromLatin1(kRelaySecret)},
        {"tls_dir", dir.filePath("tls")},
        {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"network", 1}}}}}}};
    cfg.write(QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", QJsonArray()},
                                        {"cloud", cloud}})
                  .toJson());
    cfg.close();
    QProcess devsim;
    devsim.start(DEVSIM_PATH, {"--config", cfg.fileName()});
    QVERIFY(devsim.waitForStarted(5000));
    QByteArray out;
    QRegularExpressionMatch m;
    QElapsedTimer t;
    t.start();
    while (!(m = QRegularExpression("relay node 0 network 1 on 127\\.0\\.0\\.1:(\\d+)")
                     .match(QString::fromLatin1(out)))
                .hasMatch() &&
           t.elapsed() < 15000) {
        devsim.waitForReadyRead(200);
        out += devsim.readAllStandardOutput();
    }
    QVERIFY2(m.hasMatch(), (out + devsim.readAllStandardError()).constData());
    QVERIFY(QFileInfo(dir.filePath("tls/server.key")).permissions() ==
            (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
             QFileDevice::WriteUser));
    const QByteArray ca = dir.filePath("tls/ca.pem").toLocal8Bit();
    const QByteArray list = "127.0.0.1:" + m.captured(1).toLatin1() + ":1";
    {
        PeerProcess alice("alice"), bob("bob");
        SignalBroker broker(alice, bob);
        QVERIFY(alice.setUp("alice", {"60 " + ca}) && bob.setUp("bob", {"60 " + ca}));
        QCOMPARE(alice.run("connect bob 2 0 " + list + ' ' + relayToken("alice") + " 0"), 0);
        QVERIFY(alice.waitLine("event 1 ", 10000) >= 0);
        QVERIFY(bob.waitLine("event 1 ", 10000) >= 0);
        QCOMPARE(alice.run("send 0 via devsim"), 0);
        QVERIFY(bob.waitLine("data 0 note 10 via devsim", 5000) >= 0);
    }
    devsim.terminate();
    QVERIFY(devsim.waitForFinished(5000));
    QCOMPARE(devsim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestZelrtcRelay)
#include "tst_zelrtc_relay.moc"
