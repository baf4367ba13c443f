// The choice of the active relay and the relay change, over relay connections whose TCP
// links reach a server that never answers: readiness and round-trip times are set by the
// test, so each case is exactly the one in the table.

#include "engine_call.h"
#include "relay_connection.h"
#include "rtc_connection.h"
#include "udp_relay.h"
#include "zelrtc.h"
#include "zelrtc_config.h"
#include "zelrtc_fsm.h"

#include <QTcpServer>
#include <QTest>

#include <functional>

using namespace zelrtc;

namespace {

using zelrtc_test::onEngine;

struct Spec {
    int network;
    bool ready;
    int rtt;   // 0: no UDP leg
};

void feedRtt(RelayConnection *r, int rtt)
{
    r->CrateUdpTransport();
    UdpRelay *u = r->GetUdpRelay();
    if (!u)
        return;
    uint8_t p[13] = {0};
    const uint64_t sent = tmr_jiffies() - (uint64_t)rtt;
    for (int i = 0; i < 8; ++i)
        p[2 + i] = (uint8_t)(sent >> (56 - 8 * i));
    p[12] = 1;
    u->OnRecvEchoMessage(p, sizeof(p), nullptr);
}

} // namespace

Q_DECLARE_METATYPE(QList<Spec>)

class TestZelrtcRelayChoice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void choose_data();
    void choose();
    void bgpNodes();
    void changeRelay();
    void cleanupTestCase() { ZELRTC_Cleanup(); }

private:
    RtcConnection *makeConnection(int local, int peer, const QList<Spec> &specs,
                                  bool withBgpNode = false);
    QTcpServer m_servers[5];   // take the links and never answer; one port per node
};

void TestZelrtcRelayChoice::initTestCase()
{
    for (QTcpServer &s : m_servers)
        QVERIFY(s.listen(QHostAddress::LocalHost));
    QCOMPARE(ZELRTC_SetProperties(0, "alice"), 0);
    QCOMPARE(ZELRTC_SetProperties(5, "2"), 0);
    QCOMPARE(ZELRTC_Startup(nullptr, nullptr, nullptr, 0, 0), 0);
}

RtcConnection *TestZelrtcRelayChoice::makeConnection(int local, int peer,
                                                     const QList<Spec> &specs, bool withBgpNode)
{
    Config::Instance()->SetNetworkOperator(local);
    auto *c = new RtcConnection(1, nullptr, 2, peer, "bob", nullptr, nullptr, nullptr, nullptr,
                                "token", 0, nullptr, nullptr, 0, false, false, false, 0);
    std::vector<RelayNode> nodes;
    for (int i = 0; i < specs.size(); ++i)
        nodes.push_back({"127.0.0.1", m_servers[i].serverPort(), (uint16_t)specs[i].network});
    if (withBgpNode)
        nodes.push_back({"127.0.0.1", m_servers[4].serverPort(), 4});
    c->CreateRelayConnections(nodes);
    int i = 0;
    for (RelayConnection *r : c->GetRelayConnections()) {
        const Spec &s = specs.value(i++);
        if (s.ready)
            ZelrtcFsm::Transit(r->GetFsm(), 5);
        if (s.rtt)
            feedRtt(r, s.rtt);
    }
    return c;
}

void TestZelrtcRelayChoice::choose_data()
{
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("peer");
    QTest::addColumn<QList<Spec>>("relays");
    QTest::addColumn<int>("chosen");
    QTest::newRow("peer operator matches") << 2 << 2
        << QList<Spec>{{1, true, 0}, {2, true, 0}} << 1;
    QTest::newRow("own operator matches") << 2 << 3
        << QList<Spec>{{1, true, 0}, {2, true, 0}, {3, true, 0}} << 1;
    QTest::newRow("own operator, first ready in order") << 2 << 3
        << QList<Spec>{{2, false, 0}, {2, true, 0}, {2, true, 0}} << 1;
    QTest::newRow("unknown own operator: best round trip") << 127 << 2
        << QList<Spec>{{1, true, 80}, {2, true, 40}, {3, true, 0}} << 1;
    QTest::newRow("unknown own operator, no round trips: last ready") << 127 << 2
        << QList<Spec>{{1, true, 0}, {2, true, 0}, {3, true, 0}} << 2;
    QTest::newRow("known operators, none matching: remembered non-BGP relay") << 1 << 2
        << QList<Spec>{{2, true, 10}, {3, true, 80}} << 1;
    QTest::newRow("unknown peer operator: best round trip") << 1 << 0
        << QList<Spec>{{2, true, 50}, {3, true, 20}, {3, true, 0}} << 1;
    QTest::newRow("a relay that is not ready is never chosen") << 1 << 1
        << QList<Spec>{{1, false, 0}, {3, true, 0}} << 1;
    QTest::newRow("nothing ready") << 1 << 1
        << QList<Spec>{{1, false, 0}, {2, false, 0}} << -1;
}

void TestZelrtcRelayChoice::choose()
{
    QFETCH(int, local);
    QFETCH(int, peer);
    QFETCH(QList<Spec>, relays);
    QFETCH(int, chosen);
    int got = -2;
    QVERIFY(onEngine([&] {
        RtcConnection *c = makeConnection(local, peer, relays);
        RelayConnection *r = c->SetActiveRelayConnection();
        got = -1;
        int i = 0;
        for (RelayConnection *x : c->GetRelayConnections()) {
            if (x == r)
                got = i;
            ++i;
        }
        delete c;
    }));
    QCOMPARE(got, chosen);
}

void TestZelrtcRelayChoice::bgpNodes()
{
    size_t count = 0;
    bool hasBgp = false, bgpChosen = false;
    QVERIFY(onEngine([&] {
        // a BGP node is connected at once only when no other node exists
        RtcConnection *c = makeConnection(1, 1, {{4, true, 0}});
        count = c->GetRelayConnections().size();
        bgpChosen = c->SetActiveRelayConnection() == c->GetRelayConnections().front() &&
                    c->IsChangedToBGP();
        delete c;
    }));
    QCOMPARE(count, (size_t)1);
    QVERIFY(bgpChosen);
    QVERIFY(onEngine([&] {
        RtcConnection *c = makeConnection(1, 1, {{1, true, 0}}, true);
        count = c->GetRelayConnections().size();
        hasBgp = c->HasBgpRelay();
        delete c;
    }));
    QCOMPARE(count, (size_t)1);
    QVERIFY(hasBgp);
}

void TestZelrtcRelayChoice::changeRelay()
{
    int rc = 0, index = -1;
    size_t count = 0;
    QVERIFY(onEngine([&] {
        // next ready relay after the active one, round the list
        RtcConnection *c = makeConnection(1, 1, {{1, true, 0}, {2, false, 0}, {3, true, 0}});
        c->SetActiveRelayConnection(c->GetRelayConnections().front());
        rc = c->ChangeRelayConnection((uint8_t)0);
        int i = 0;
        for (RelayConnection *x : c->GetRelayConnections()) {
            if (x == c->PeekActiveRelay())
                index = i;
            ++i;
        }
        delete c;
    }));
    QCOMPARE(rc, 0);
    QCOMPARE(index, 2);
    QVERIFY(onEngine([&] {
        // alone and without a BGP node: nothing to change to
        RtcConnection *c = makeConnection(1, 1, {{1, true, 0}});
        c->SetActiveRelayConnection(c->GetRelayConnections().front());
        rc = c->ChangeRelayConnection((uint8_t)0);
        delete c;
    }));
    QCOMPARE(rc, -1);
    QVERIFY(onEngine([&] {
        // alone with a BGP node of the list: it is connected
        RtcConnection *c = makeConnection(1, 1, {{1, true, 0}}, true);
        c->SetActiveRelayConnection(c->GetRelayConnections().front());
        rc = c->ChangeRelayConnection((uint8_t)0);
        count = c->GetRelayConnections().size();
        // a second change finds a link to that node already there
        const int again = c->ChangeRelayConnection((uint8_t)0);
        rc = rc == 0 && again == -1 ? 0 : -2;
        delete c;
    }));
    QCOMPARE(rc, 0);
    QCOMPARE(count, (size_t)2);
}

QTEST_GUILESS_MAIN(TestZelrtcRelayChoice)
#include "tst_zelrtc_relay_choice.moc"
