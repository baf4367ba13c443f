// The P2P path between network namespaces: NAT types detected behind nftables NATs, hole
// punching between two hosts behind NATs (media and data on the direct path, the relay
// forwarding none of it), two hosts behind one NAT, loss by netem, a stranger's forged
// datagrams, and the fallback to the relay when the direct path is cut. devsim serves the
// relay and the NAT test servers in the public namespace; every peer is a zelrtc_peer
// process started in its host's namespace. Where no namespace can be made the program
// says why and exits with CTest's skip code.

#include "ext_helper.h"
#include "netns_lab.h"
#include "relay_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#ifndef DEVSIM_PATH
#error DEVSIM_PATH must name the devsim program
#endif

namespace {

const char kRelayHost[] = "198.51.100.1";

// "data 0 STREAM LEN crc:X ..." of a stream, in arrival order.
QList<QByteArray> receivedCrcs(const PeerProcess &p, const QByteArray &id, int from = 0)
{
    QList<QByteArray> out;
    for (int i = from; i < p.lines().size(); ++i) {
        const QList<QByteArray> w = p.lines()[i].split(' ');
        if (w.value(0) == "data" && w.value(1) == "0" && w.value(2) == id)
            out << w.value(4);
    }
    return out;
}

// The unit zelrtc_peer's "unit" command builds.
QByteArray patternUnit(int len, int extra)
{
    QByteArray b(len, 0);
    for (int i = 0; i < len; ++i)
        b[i] = char(i * 7 + 3);
    const char nal[5] = {0, 0, 0, 1, 0x65};
    for (int i = 0; i < 5 && extra + i < len; ++i)
        b[extra + i] = nal[i];
    return b;
}

QByteArray crcOf(const QByteArray &b)
{
    uint32_t c = 0xffffffffu;
    for (char ch : b) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return "crc:" + QByteArray::number(~c, 16).rightJustified(8, '0');
}

int countLines(const PeerProcess &p, const QByteArray &prefix, int from)
{
    int n = 0;
    for (int i = from; i < p.lines().size(); ++i)
        if (p.lines()[i].startsWith(prefix))
            ++n;
    return n;
}

bool anyLine(const PeerProcess &p, const QByteArray &text, int from = 0)
{
    for (int i = from; i < p.lines().size(); ++i)
        if (p.lines()[i].contains(text))
            return true;
    return false;
}

} // namespace

class TestZelrtcP2PNetns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void natTypes();
    void punchMatrix_data();
    void punchMatrix();
    void oneNatTwoHosts();
    void directPath();
    void cutDirectPathFallsBack();

private:
    struct Session;
    PeerProcess *peer(const QByteArray &name, const QString &host, bool asan = false);
    bool setUp(PeerProcess &p, const QByteArray &user, const QList<QByteArray> &extra = {});
    int natType(PeerProcess &p, int timeoutMs);
    QByteArray relayCommand(const QByteArray &line);
    quint64 forwardedBytes();

    NetnsLab m_lab;
    QTemporaryDir m_dir;
    QProcess m_devsim;
    QByteArray m_devsimOut;
    QByteArray m_relayList, m_natList, m_caFile;
    quint16 m_controlPort = 0;
    bool m_netem = false;
};

PeerProcess *TestZelrtcP2PNetns::peer(const QByteArray &name, const QString &host, bool asan)
{
#ifdef ZELRTC_ASAN_PEER_PATH
    const QString program = asan ? QString(ZELRTC_ASAN_PEER_PATH) : QString(ZELRTC_PEER_PATH);
#else
    Q_UNUSED(asan);
    const QString program = ZELRTC_PEER_PATH;
#endif
    const QStringList cmd = m_lab.exec(host, program);
    return new PeerProcess(name, cmd.value(0), cmd.mid(1));
}

bool TestZelrtcP2PNetns::setUp(PeerProcess &p, const QByteArray &user, const QList<QByteArray> &extra)
{
    // operator 1: the NAT test's 1000 ms timers; the P2P data time-out shortened to 3 s
    QList<QByteArray> props{"0 " + user, "1 debug", "41 1", "3 " + m_natList, "60 " + m_caFile,
                            "11 3000"};
    props << extra;
    for (const QByteArray &prop : props)
        if (p.run("prop " + prop) != 0)
            return false;
    p.run("logs 1");
    return p.run("startup") == 0 && p.run("init") == 0;
}

int TestZelrtcP2PNetns::natType(PeerProcess &p, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    int type = 0;
    while (t.elapsed() < timeoutMs) {
        type = p.run("nat");
        if (type > 0 && type != 5)
            return type;
        QTest::qWait(200);
    }
    return type;
}

QByteArray TestZelrtcP2PNetns::relayCommand(const QByteArray &line)
{
    QByteArray out;
    m_lab.run("pub", {"bash", "-c",
                      QString("exec 3<>/dev/tcp/%1/%2; echo '%3' >&3; head -n1 <&3")
                          .arg(kRelayHost)
                          .arg(m_controlPort)
                          .arg(QString::fromLatin1(line))},
              &out);
    return out.trimmed();
}

// Bytes the relay forwarded between its clients so far.
quint64 TestZelrtcP2PNetns::forwardedBytes()
{
    const QByteArray s = relayCommand("stats");
    // "ok FRAMES BYTES CPU"
    const QList<QByteArray> w = s.split(' ');
    return w.value(0) == "ok" && w.size() >= 3 ? w[2].toULongLong() : ~0ull;
}

void TestZelrtcP2PNetns::initTestCase()
{
    using Nat = NetnsLab::Nat;
    QVERIFY2(m_lab.addPublic(), qPrintable(m_lab.lastError()));
    struct R {
        const char *name;
        int n;
        Nat nat;
    };
    for (const R &r : {R{"fc1", 11, Nat::FullCone}, R{"fc2", 12, Nat::FullCone},
                       R{"pr1", 13, Nat::PortRestricted}, R{"pr2", 14, Nat::PortRestricted},
                       R{"sy1", 15, Nat::Symmetric}, R{"sy2", 16, Nat::Symmetric},
                       R{"bl", 17, Nat::UdpBlocked}, R{"cg", 18, Nat::CarrierGrade}})
        QVERIFY2(m_lab.addRouter(r.name, r.n, r.nat), qPrintable(m_lab.lastError()));
    for (const auto &h : QList<QPair<QString, QString>>{{"fcA", "fc1"}, {"fcB", "fc2"}, {"prA", "pr1"},
                                                        {"prB", "pr2"}, {"syA", "sy1"}, {"syB", "sy2"},
                                                        {"blA", "bl"}, {"cgA", "cg"}})
        QVERIFY2(m_lab.addHost(h.first, h.second, 2), qPrintable(m_lab.lastError()));
    QVERIFY2(m_lab.addHost("prA2", "pr1", 3), qPrintable(m_lab.lastError()));
    QVERIFY2(m_lab.addHost("pubA", QString(), 50), qPrintable(m_lab.lastError()));
    m_netem = m_lab.netemAvailable();

    // devsim in the public namespace: one relay node and the NAT test servers
    const QJsonObject cloud{
        {"token_secret", QString::fromLatin1(kRelaySecret)},
        {"tls_dir", m_dir.filePath("tls")},
        {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"network", 1}, {"udp", false}}}}}},
        {"nat", QJsonObject{{"second_address", "198.51.100.2"}, {"no2_address", "203.0.113.1"},
                            {"port", 3478}}}};
    const QJsonObject config{{"bind", kRelayHost}, {"devices", QJsonArray()}, {"cloud", cloud}};
    QFile f(m_dir.filePath("devsim.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(config).toJson());
    f.close();
    const QStringList cmd = m_lab.exec("pub", DEVSIM_PATH, {"--config", f.fileName()});
    m_devsim.setProcessChannelMode(QProcess::MergedChannels);
    m_devsim.start(cmd.value(0), cmd.mid(1));
    QVERIFY(m_devsim.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (!m_devsimOut.contains("NAT servers") && t.elapsed() < 20000) {
        m_devsim.waitForReadyRead(200);
        m_devsimOut += m_devsim.readAll();
    }
    QVERIFY2(m_devsimOut.contains("NAT servers"), m_devsimOut.constData());
    const QRegularExpressionMatch node =
        QRegularExpression("relay node 0 network 1 on ([0-9.]+):(\\d+)").match(QString::fromLatin1(m_devsimOut));
    const QRegularExpressionMatch control =
        QRegularExpression("relay control on [0-9.]+:(\\d+)").match(QString::fromLatin1(m_devsimOut));
    const QRegularExpressionMatch nat =
        QRegularExpression("NAT servers (\\S+),").match(QString::fromLatin1(m_devsimOut));
    QVERIFY(node.hasMatch() && control.hasMatch() && nat.hasMatch());
    m_relayList = (node.captured(1) + ':' + node.captured(2) + ":1").toLatin1();
    m_controlPort = quint16(control.captured(1).toUInt());
    m_natList = nat.captured(1).toLatin1();
    m_caFile = m_dir.filePath("tls/ca.pem").toLocal8Bit();
    relayCaFile() = m_caFile;
    QVERIFY(QFile::exists(QString::fromLocal8Bit(m_caFile)));
}

void TestZelrtcP2PNetns::cleanupTestCase()
{
    if (m_devsim.state() != QProcess::NotRunning) {
        m_devsim.terminate();
        if (!m_devsim.waitForFinished(5000))
            m_devsim.kill();
        m_devsim.waitForFinished(2000);
    }
}

void TestZelrtcP2PNetns::natTypes()
{
    // every host at once; a host behind a dropping NAT needs five unanswered requests
    struct Case {
        const char *host;
        int type;
    };
    const QList<Case> cases{{"fcA", 1}, {"prA", 3}, {"syA", 4}, {"blA", 5}, {"pubA", 1}, {"cgA", 4}};
    QList<PeerProcess *> peers;
    for (const Case &c : cases) {
        peers << peer(c.host, c.host);
        QVERIFY(setUp(*peers.back(), c.host));
    }
    for (int i = 0; i < cases.size(); ++i) {
        const int got = cases[i].type == 5 ? [&] {
            QElapsedTimer t;
            t.start();
            int v = 0;
            while (v != 5 && t.elapsed() < 40000) {
                v = peers[i]->run("nat");
                QTest::qWait(200);
            }
            return v;
        }()
                                           : natType(*peers[i], 30000);
        QVERIFY2(got == cases[i].type,
                 qPrintable(QString("%1: %2").arg(cases[i].host).arg(got)));
    }
    // the host whose two servers see different public addresses
    QVERIFY(anyLine(*peers[5], "NAT: Maybe Symmetric NAT + CGN"));
    QVERIFY(!anyLine(*peers[2], "NAT: Maybe Symmetric NAT + CGN"));
    qDeleteAll(peers);
}

struct TestZelrtcP2PNetns::Session {
    Session(TestZelrtcP2PNetns &t, const QString &callerHost, const QString &answererHost,
            bool asan = false)
        : aliceOwn(t.peer("alice", callerHost, asan)), bobOwn(t.peer("bob", answererHost, asan)),
          alice(aliceOwn.get()), bob(bobOwn.get()), brokerOwn(new SignalBroker(*alice, *bob)),
          broker(*brokerOwn)
    {
        ok = t.setUp(*alice, "alice") && t.setUp(*bob, "bob") && t.natType(*alice, 30000) > 0 &&
             t.natType(*bob, 30000) > 0 &&
             alice->run("connect bob 0 0 " + t.m_relayList + ' ' + relayToken("alice") +
                        " 0 1,600000,1000") == 0;
    }

    // Both sides on the direct path (events 4, 11 and 1).
    bool onP2P(int timeoutMs)
    {
        return alice->waitLine("event 11 ", timeoutMs) >= 0 && bob->waitLine("event 11 ", timeoutMs) >= 0 &&
               alice->waitLine("event 4 ", 10000) >= 0 && bob->waitLine("event 4 ", 10000) >= 0 &&
               alice->waitLine("event 1 ", 10000) >= 0 && bob->waitLine("event 1 ", 10000) >= 0;
    }
    // Opens a sending channel at alice and sends units; whether all arrived whole at bob.
    bool media(const QByteArray &id, int count, int timeoutMs = 20000)
    {
        const int from = bob->lines().size();
        if (alice->run("open " + id + " H264 -") != 0 || bob->waitLine("data 1 " + id + " 68 ", 15000, from) < 0)
            return false;
        QList<QByteArray> sent;
        for (int i = 0; i < count; ++i) {
            const int len = 1500 + 97 * i;
            if (alice->run("unit " + id + ' ' + QByteArray::number(i == 0 ? 1 : 2) + ' ' +
                           QByteArray::number(40 * (i + 1)) + " 0 " + QByteArray::number(len) + " 0") != 0)
                return false;
            sent << crcOf(patternUnit(len, 0));
            QTest::qWait(20);
        }
        // The stream goes on while the units are awaited, as a live stream does: a loss at
        // the very end is only seen, and asked for again, once a later packet arrives.
        QElapsedTimer t;
        t.start();
        const auto counted = [&] { return receivedCrcs(*bob, id, from).mid(0, sent.size()); };
        for (int i = count; counted().size() < sent.size() && t.elapsed() < timeoutMs; ++i) {
            if (alice->run("unit " + id + " 2 " + QByteArray::number(40 * (i + 1)) + " 0 200 0") != 0)
                return false;
            QTest::qWait(40);
        }
        if (counted() != sent)
            qWarning("received %d of %d", int(counted().size()), int(sent.size()));
        return counted() == sent;
    }
    // the broker goes before the peers it points at
    std::unique_ptr<PeerProcess> aliceOwn, bobOwn;
    PeerProcess *alice;
    PeerProcess *bob;
    std::unique_ptr<SignalBroker> brokerOwn;
    SignalBroker &broker;
    bool ok = false;
};

void TestZelrtcP2PNetns::punchMatrix_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("answerer");
    QTest::addColumn<QString>("expect");   // p2p, relay or either
    QTest::newRow("full cone, full cone") << "fcA" << "fcB" << "p2p";
    QTest::newRow("full cone, port-restricted") << "fcA" << "prB" << "p2p";
    QTest::newRow("full cone, symmetric") << "fcA" << "syB" << "p2p";
    QTest::newRow("port-restricted, port-restricted") << "prA" << "prB" << "p2p";
    QTest::newRow("symmetric, symmetric") << "syA" << "syB" << "relay";
    QTest::newRow("port-restricted, symmetric") << "prA" << "syB" << "either";
}

void TestZelrtcP2PNetns::punchMatrix()
{
    QFETCH(QString, caller);
    QFETCH(QString, answerer);
    QFETCH(QString, expect);
    Session s(*this, caller, answerer);
    QVERIFY(s.ok);
    if (expect == "relay") {
        // the attempts end within their limit and the call stays on the relay
        QVERIFY(s.alice->waitLine("event 12 ", 15000) >= 0);
        QVERIFY(s.alice->waitFor([](const QByteArray &l) { return l.contains("Retry P2P hole punch times"); },
                                 15000) >= 0);
        QTest::qWait(3000);
        QVERIFY(s.alice->find("event 11 ") < 0);
        QVERIFY(s.bob->find("event 11 ") < 0);
        QVERIFY(s.media("cam", 10));   // through the relay
        return;
    }
    const bool direct = s.onP2P(expect == "either" ? 20000 : 30000);
    if (expect == "either") {
        qInfo("%s with %s: %s", qPrintable(caller), qPrintable(answerer),
              direct ? "direct path by the port-collision pass" : "relay");
        if (!direct) {
            QVERIFY(s.alice->waitLine("event 12 ", 5000) >= 0);
            QVERIFY(s.media("cam", 10));
            return;
        }
    }
    QVERIFY(direct);
    const quint64 before = forwardedBytes();
    QVERIFY(before != ~0ull);
    QVERIFY(s.media("cam", 30));
    // 30 units of 1.5 to 4.3 kB crossed: the relay carried at most the channel's notices
    const quint64 after = forwardedBytes();
    QVERIFY2(after - before < 4000, qPrintable(QString::number(after - before)));
}

void TestZelrtcP2PNetns::oneNatTwoHosts()
{
    // two hosts behind one NAT reach each other by their LAN candidates: a private path
    Session s(*this, "prA", "prA2");
    QVERIFY(s.ok);
    QVERIFY(s.onP2P(30000));
    QCOMPARE(s.alice->run("pnp"), 1);
    QCOMPARE(s.bob->run("pnp"), 1);
    QVERIFY(anyLine(*s.alice, "P2P tunnel successfully connected from 10.0.13.2"));
    QVERIFY(s.media("cam", 10));
}

void TestZelrtcP2PNetns::directPath()
{
    Session s(*this, "fcA", "fcB");
    QVERIFY(s.ok);
    QVERIFY(s.onP2P(30000));
    QCOMPARE(s.alice->run("pnp"), 0);

    // echo round trips measured on the direct path
    QVERIFY(s.alice->waitFor([](const QByteArray &l) { return l.contains("Received echo message("); },
                             5000) >= 0);

    // a message of 256,000 bytes crosses whole and once
    QByteArray text(256000, 'a');
    for (int i = 0; i < text.size(); ++i)
        text[i] = char('a' + (i * 7) % 26);
    int from = s.bob->lines().size();
    const quint64 before = forwardedBytes();
    QCOMPARE(s.alice->run("send 0 " + text), 0);
    QVERIFY(s.bob->waitLine("data 0 - 256000 ", 10000, from) >= 0);
    QTest::qWait(300);
    QCOMPARE(countLines(*s.bob, "data 0 - 256000 ", from), 1);
    QVERIFY(s.bob->lines()[s.bob->find("data 0 - 256000 ", from)].endsWith(text));
    QVERIFY(forwardedBytes() - before < 4000);

    // a stranger in the public namespace aims a data frame at alice's public mapping
    const QJsonObject offer = s.broker.offers.value(0);
    const QJsonArray cands = QJsonDocument::fromJson(offer.value("sdp").toString().toUtf8())
                                 .object().value("candidates").toArray();
    int wanPort = 0;
    for (const QJsonValue &c : cands)
        if (c.toObject().value("type").toInt() == 1)
            wanPort = c.toObject().value("port").toInt();
    QVERIFY(wanPort > 0);
    QByteArray forged;
    {
        // one whole reliable message, index 0: what alice would take from her peer
        const QByteArray body = "FORGED";
        QByteArray seg(19, 0);
        seg[0] = 0x0D;
        seg[2] = char(body.size());
        seg[8] = 1;
        seg[12] = char(body.size());
        seg += body;
        uint8_t b[64];
        uint32_t pos = 0;
        zelrtc::ExtHelper::WithoutExtHeader(b, pos, zelrtc::kMsgUserData, uint32_t(seg.size()));
        zelrtc::ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(seg.constData()),
                                 uint32_t(seg.size()));
        forged = QByteArray(reinterpret_cast<const char *>(b), int(pos));
    }
    QFile ff(m_dir.filePath("forged.bin"));
    QVERIFY(ff.open(QIODevice::WriteOnly));
    ff.write(forged);
    ff.close();
    from = s.alice->lines().size();
    for (int i = 0; i < 5; ++i)
        m_lab.run("pub", {"bash", "-c", QString("cat %1 > /dev/udp/198.51.100.11/%2").arg(ff.fileName()).arg(wanPort)});
    QTest::qWait(500);
    QVERIFY(!anyLine(*s.alice, "FORGED", from));

    // under 5 % loss both ways: media and a large message still arrive whole
    if (!m_netem)
        qInfo("tc netem is not available: nftables makes the loss");
    QVERIFY2(m_lab.loss("fc1", 5), qPrintable(m_lab.lastError()));
    QVERIFY2(m_lab.loss("fc2", 5), qPrintable(m_lab.lastError()));
    QVERIFY(s.media("lossy", 40, 20000));
    from = s.bob->lines().size();
    text[0] = 'Z';
    QCOMPARE(s.alice->run("send 0 " + text), 0);
    QVERIFY(s.bob->waitLine("data 0 - 256000 ", 20000, from) >= 0);
    QTest::qWait(500);
    QCOMPARE(countLines(*s.bob, "data 0 - 256000 ", from), 1);
    QVERIFY(s.bob->lines()[s.bob->find("data 0 - 256000 ", from)].endsWith(text));
    if (!m_netem) {
        QByteArray rules;
        m_lab.run("fc1", {"nft", "list", "chain", "ip", "filter", "loss"}, &rules);
        QVERIFY2(rules.contains("counter packets ") && !rules.contains("packets 0 "), rules.constData());
    }
    QVERIFY(m_lab.clearLoss("fc1"));
    QVERIFY(m_lab.clearLoss("fc2"));
}

void TestZelrtcP2PNetns::cutDirectPathFallsBack()
{
    // the peers run on a library built with AddressSanitizer where there is one: the NAT
    // test frees its detector and the fallback runs from inside the P2P part's own calls
    qputenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0");
    Session s(*this, "fcA", "fcB", true);
    QVERIFY(s.ok);
    QVERIFY(s.onP2P(30000));
    QVERIFY(s.media("cam", 5));
    // the direct path cut at alice's NAT (UDP to and from bob's public address); the relay's
    // TCP stays. The rules go into the loss chain, which is flushed at the end.
    QVERIFY(m_lab.nft("fc1", "add rule ip filter loss ip daddr 198.51.100.12 meta l4proto udp drop"));
    QVERIFY(m_lab.nft("fc1", "add rule ip filter loss ip saddr 198.51.100.12 meta l4proto udp drop"));
    struct Restore {
        NetnsLab &lab;
        ~Restore() { lab.nft("fc1", "flush chain ip filter loss"); }
    } restore{m_lab};
    const int aliceFrom = s.alice->lines().size();
    // a message sent now is cut in the middle: it completes through the relay
    QByteArray text(60000, 'm');
    text[0] = 'X';
    const int from = s.bob->lines().size();
    QCOMPARE(s.alice->run("send 0 " + text), 0);
    // no data for 3 s: the transports go, the connection falls back to the relay
    QVERIFY(s.alice->waitLine("event 12 ", 15000, aliceFrom) >= 0);
    QVERIFY(s.bob->waitLine("data 0 - 60000 X", 10000, from) >= 0);
    QTest::qWait(300);
    QCOMPARE(countLines(*s.bob, "data 0 - 60000 ", from), 1);
    // media goes on through the relay, and the caller tries P2P again
    QVERIFY(s.media("after", 10));
    QVERIFY(s.alice->waitFor([](const QByteArray &l) { return l.contains("Restart P2P hole punching"); },
                             5000, aliceFrom) >= 0);
    QByteArray aliceErrors, bobErrors;
    QCOMPARE(s.alice->finish(&aliceErrors), 0);
    QCOMPARE(s.bob->finish(&bobErrors), 0);
    QVERIFY2(!aliceErrors.contains("AddressSanitizer"), aliceErrors.constData());
    QVERIFY2(!bobErrors.contains("AddressSanitizer"), bobErrors.constData());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString why = NetnsLab::unavailableReason();
    if (!why.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(why));
        return 77;
    }
    TestZelrtcP2PNetns t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_zelrtc_p2p_netns.moc"
