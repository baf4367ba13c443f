// The peer connection's host events and state machine without a relay: the once-rules of
// events 1, 3 and 6, the peer NAT type event, the relay ids by role, the state machine's
// refusals by network mode and the open time-out.

#include "engine_call.h"
#include "rtc_connection.h"
#include "zelrtc.h"
#include "zelrtc_config.h"
#include "zelrtc_fsm.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <mutex>

using namespace zelrtc;

namespace {

std::mutex g_lock;
std::vector<std::pair<int, std::vector<uint8_t>>> g_events;

void onEvent(ZELRTC_Handle, int event, int, const uint8_t *data, unsigned len, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_events.push_back({event, std::vector<uint8_t>(data, data + len)});
}

QList<int> events()
{
    std::lock_guard<std::mutex> l(g_lock);
    QList<int> out;
    for (const auto &e : g_events)
        out << e.first;
    return out;
}

void clearEvents()
{
    std::lock_guard<std::mutex> l(g_lock);
    g_events.clear();
}

using zelrtc_test::onEngine;

RtcConnection *caller()
{
    return new RtcConnection(1, nullptr, 2, 0, "bob", nullptr, onEvent, nullptr, nullptr, nullptr,
                             0, nullptr, nullptr, 0, false, false, false, 0);
}

} // namespace

class TestZelrtcConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(ZELRTC_SetProperties(0, "alice"), 0);
        QCOMPARE(ZELRTC_SetProperties(5, "2"), 0);
        QCOMPARE(ZELRTC_Startup(nullptr, nullptr, nullptr, 0, 0), 0);
    }
    void cleanupTestCase() { ZELRTC_Cleanup(); }
    void onceRules();
    void peerNatType();
    void relayIdsByRole();
    void stateMachineByMode();
    void openTimeout();
    void offerWithDescription();
};

void TestZelrtcConnection::onceRules()
{
    clearEvents();
    QVERIFY(onEngine([] {
        RtcConnection *c = caller();
        c->NotifyEvent(1, 0, nullptr, 0);
        c->NotifyEvent(1, 0, nullptr, 0);   // once
        c->NotifyEvent(6, 0, nullptr, 0);
        c->NotifyEvent(6, 0, nullptr, 0);   // once
        c->NotifyEvent(1, 0, nullptr, 0);   // again after 6
        c->NotifyEvent(3, 0, nullptr, 0);
        c->NotifyEvent(3, 0, nullptr, 0);   // once
        c->NotifyEvent(7, 0, nullptr, 0);
        c->NotifyEvent(7, 0, nullptr, 0);   // others every time
        delete c;                           // 15
    }));
    QCOMPARE(events(), (QList<int>{1, 6, 1, 3, 7, 7, 15}));
}

void TestZelrtcConnection::peerNatType()
{
    clearEvents();
    QVERIFY(onEngine([] {
        RtcConnection *c = caller();
        c->SetPeerNatType(0);   // unchanged
        c->SetPeerNatType(3);
        c->SetPeerNatType(3);
        delete c;
    }));
    std::lock_guard<std::mutex> l(g_lock);
    QCOMPARE(g_events.size(), (size_t)2);
    QCOMPARE(g_events[0].first, 19);
    QCOMPARE(g_events[0].second.size(), (size_t)4);
    int32_t v = 0;
    memcpy(&v, g_events[0].second.data(), 4);
    QCOMPARE(v, 3);
}

void TestZelrtcConnection::relayIdsByRole()
{
    std::string callerLocal, callerPeer, answererLocal, answererPeer, callerId, calledId;
    QVERIFY(onEngine([&] {
        RtcConnection *c = caller();
        callerId = c->GetCallerRelayId();
        calledId = c->GetCalledRelayId();
        callerLocal = c->GetRelayLocalId();
        callerPeer = c->GetRelayPeerId();
        auto *a = new RtcConnection(2, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        a->SetEndpointInfo(callerId, calledId);
        answererLocal = a->GetRelayLocalId();
        answererPeer = a->GetRelayPeerId();
        delete a;
        delete c;
    }));
    QCOMPARE(callerLocal, callerId);
    QCOMPARE(callerPeer, calledId);
    QCOMPARE(answererLocal, calledId);
    QCOMPARE(answererPeer, callerId);
}

void TestZelrtcConnection::stateMachineByMode()
{
    clearEvents();
    QVERIFY(onEngine([] {
        RtcConnection *c = caller();
        c->Init();                          // 0
        c->SetNetworkMode(1);
        ZelrtcFsm::Transit(c->GetFsm(), 1);   // a relay login in P2P-only mode: ignored
        c->SetNetworkMode(2);
        ZelrtcFsm::Transit(c->GetFsm(), 3);   // a punch in relay-only mode: ignored
        ZelrtcFsm::Transit(c->GetFsm(), 2);   // ending is ignored in the initial state
        ZelrtcFsm::Transit(c->GetFsm(), 1);   // to the relay state: 12
        ZelrtcFsm::Transit(c->GetFsm(), 1);   // already there
        ZelrtcFsm::Transit(c->GetFsm(), 2);   // now it ends: 3
        delete c;
    }));
    QCOMPARE(events(), (QList<int>{0, 12, 3, 15}));
}

void TestZelrtcConnection::openTimeout()
{
    clearEvents();
    QCOMPARE(ZELRTC_SetProperties(9, "300"), 0);
    RtcConnection *c = nullptr;
    QVERIFY(onEngine([&] {
        c = caller();
        c->Init();
    }));
    QElapsedTimer t;
    t.start();
    while (events().size() < 3 && t.elapsed() < 3000)
        QTest::qWait(10);
    QCOMPARE(events(), (QList<int>{0, 2, 3}));
    QVERIFY(t.elapsed() >= 200);
    QTest::qWait(300);
    QCOMPARE(events().size(), 3);   // the loop has stopped
    QVERIFY(onEngine([&] { delete c; }));
    QCOMPARE(ZELRTC_SetProperties(9, "6000"), 0);
}

void TestZelrtcConnection::offerWithDescription()
{
    // An answerer that may use P2P gets an offer with a P2P description: its P2P part takes
    // it, and a description without candidates fails the handshake. Without a P2P part the
    // relay path stays as offered; an offer without relays turns it into P2P only.
    int withRelays = 1, modeAfter = -1, described = 0, withoutRelays = 1, modeWithout = -1;
    QVERIFY(onEngine([&] {
        auto *a = new RtcConnection(2, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        a->SetNetworkMode(0);
        withRelays = a->IncomingCall("offer", "{\"candidates\":[]}", {{"127.0.0.1", 9, 1}});
        modeAfter = a->GetNetworkMode();
        delete a;
        a = new RtcConnection(3, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        a->SetNetworkMode(0);
        a->Start(false);   // the answerer's P2P part, started by the description
        described = a->IncomingCall("offer", "{\"candidates\":[]}", {{"127.0.0.1", 9, 1}});
        delete a;
        a = new RtcConnection(4, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        a->SetNetworkMode(0);
        withoutRelays = a->IncomingCall("offer", "{\"candidates\":[]}", {});
        modeWithout = a->GetNetworkMode();
        delete a;
    }));
    QCOMPARE(withRelays, 0);
    QCOMPARE(modeAfter, 0);
    QCOMPARE(described, -1);
    QCOMPARE(withoutRelays, 0);
    QCOMPARE(modeWithout, 1);
}

QTEST_GUILESS_MAIN(TestZelrtcConnection)
#include "tst_zelrtc_connection.moc"
