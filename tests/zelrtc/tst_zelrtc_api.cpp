// The engine manager through the exported API (start, stop, queued calls, posted timer
// calls, refused requests) and the signalling exchange through the host callbacks.

#include "re_engine.h"
#include "rtc_connection_manager.h"
#include "signaling_exchange.h"
#include "test_support.h"
#include "zelrtc.h"
#include "zelrtc_config.h"

#include <QtTest>
#include <atomic>
#include <cjson/cJSON.h>
#include <mutex>
#include <string>
#include <vector>

using namespace zelrtc;

namespace {

std::mutex g_lock;
std::vector<std::string> g_log;
void onLog(int, const char *line, int length, void *)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_log.emplace_back(line, (size_t)length);
}
bool logged(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (const auto &l : g_log)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

struct Sent {
    int type;
    std::string json;
    std::string peer;
};
std::vector<Sent> g_sent;
void onSend(ZELRTC_Handle, uint8_t type, const char *json, unsigned length, const char *peerId,
            const char *, void *)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_sent.push_back({type, std::string(json, length), peerId ? peerId : ""});
}

struct Listener : SignalingEvent {
    std::vector<std::pair<int, int>> events;
    void OnClose() override {}
    void OnHandle() override {}
    void OnEvent(void *, int event, int code, const uint8_t *, unsigned) override
    {
        std::lock_guard<std::mutex> lock(g_lock);
        events.emplace_back(event, code);
    }
};
Listener g_listener;

std::atomic<int> g_fired{0};
void onPosted(void *)
{
    ++g_fired;
}

// Runs f on the engine thread through a posted call and waits for it.
template <typename F> void onEngine(F f)
{
    static std::function<void()> job;
    static std::atomic<bool> done;
    job = f;
    done = false;
    void *t = ZELRTC_PostAsynCall(nullptr, 0, [](void *) {
        job();
        done = true;
    }, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    ZELRTC_CancelAsynCall(t);
}

std::string relayTokenOf(const std::string &json)
{
    cJSON *o = cJSON_Parse(json.c_str());
    const cJSON *t = cJSON_GetObjectItemCaseSensitive(o, "relay_token");
    std::string out = cJSON_IsString(t) ? t->valuestring : "";
    cJSON_Delete(o);
    return out;
}

} // namespace

class TestZelrtcApi : public QObject {
    Q_OBJECT
private slots:
    void failedThreadStart();
    void startupRules();
    void refusedRequests();
    void postedCalls();
    void offerOut();
    void answerInAndWrongMessages();
    void peerSessionLookups();
    void cleanupTestCase() { ZELRTC_Cleanup(); }
};

void TestZelrtcApi::failedThreadStart()
{
    RtcConnectionManager::FailNextThreadStart();
    QCOMPARE(ZELRTC_Startup(nullptr, onLog, nullptr, 0, 0), -1);
    QCOMPARE(ZELRTC_EngineStopped(), 0);
    QVERIFY(logged("RTCMGR: Failed to start the engine thread"));
}

void TestZelrtcApi::startupRules()
{
    QCOMPARE(ZELRTC_Init(nullptr, onSend, nullptr, nullptr, nullptr), -1);   // not started
    QVERIFY(logged("RTCMGR: Kernel not initialized"));
    ZELRTC_Cleanup();   // before any start: nothing
    QCOMPARE(ZELRTC_Startup(nullptr, onLog, nullptr, 1, 0), 0);   // a refused raise is fine
    QCOMPARE(ZELRTC_Startup(nullptr, onLog, nullptr, 0, 0), -1);
    QVERIFY(logged("RTCMGR: Kernel initialized"));
    QCOMPARE(ZELRTC_EngineStopped(), 1);
    QCOMPARE(ZELRTC_Init(nullptr, onSend, nullptr, nullptr, nullptr), -1);   // no user id
    QVERIFY(logged("RTCMGR: User id must not be set to null"));
    ZELRTC_Cleanup();
    QCOMPARE(ZELRTC_EngineStopped(), 0);
    // started again, it waits for the new loop
    QCOMPARE(ZELRTC_SetProperties(0, "me"), 0);
    QCOMPARE(ZELRTC_Startup(nullptr, onLog, nullptr, 0, 0), 0);
    QCOMPARE(ZELRTC_Init(nullptr, onSend, nullptr, nullptr, nullptr), 0);
    RtcConnectionManager::Instance()->SetExtSignalingCallback(&g_listener);
    QTRY_VERIFY(RtcConnectionManager::Instance()->SignalingReady());
}

void TestZelrtcApi::refusedRequests()
{
    // Bad arguments give null; a handle that is no session gives 13, never success.
    // (A live session needs a host and a token.)
    ZELRTC_ConnectOptions opts{};
    ZELRTC_RingbufferConfig badRing{1, 0, 0};
    QVERIFY(!ZELRTC_ConnectPeer("peer", "", nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                nullptr, 0, &opts, &badRing));
    QVERIFY(!ZELRTC_ConnectPeer("", "", nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                0, &opts, nullptr));
    QVERIFY(logged("RTCMGR: Peer ID cannot be set to null"));
    QVERIFY(!ZELRTC_ConnectPeer("peer", "", nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                nullptr, 0, nullptr, nullptr));   // no options record
    QVERIFY(!ZELRTC_OpenMulticast("", 1, "t", 0, nullptr, nullptr, nullptr, 0, 0));
    QVERIFY(logged("RTCMGR: Multicast address cannot be set to null"));
    int dummy = 0;
    void *h = &dummy;
    const uint8_t data[4] = {1, 2, 3, 4};
    QCOMPARE(ZELRTC_SendData(h, data, 4, 0, "s"), 13);
    QCOMPARE(ZELRTC_SendMediaPacket(h, "s", data, 4, 0, 0, 1, 0, 0), 13);
    QCOMPARE(ZELRTC_SendMediaPacket(h, "s", data, 4, 0, 0, 5, 0, 0), 13);
    QCOMPARE(ZELRTC_IsBufferFull(h, nullptr), 13);
    QCOMPARE(ZELRTC_GetCurrentNetworkMode(h), 13);
    QCOMPARE(ZELRTC_DisconnectPeer(h), 13);
    QCOMPARE(ZELRTC_Subscribe(h, "", nullptr, nullptr), 13);
    QCOMPARE(ZELRTC_Unsubscribe(h, nullptr, 0), -1);
    QCOMPARE(ZELRTC_FindConnection(h), 0);
    QCOMPARE(ZELRTC_ParseOffer(nullptr, "{}", 0, "", 0), -1);
    int peerNat = 77;
    QCOMPARE(ZELRTC_GetNatType(nullptr, &peerNat), 0);
    QCOMPARE(peerNat, 0);   // an unknown handle has no peer type
    QCOMPARE(ZELRTC_CancelAsynCall(nullptr), -1);
}

void TestZelrtcApi::postedCalls()
{
    g_fired = 0;
    void *t = ZELRTC_PostAsynCall(nullptr, 300, onPosted, nullptr);
    QVERIFY(t);
    QCOMPARE(ZELRTC_PostAsynCall(t, 50, onPosted, nullptr), t);   // starts over: fires once
    QTRY_COMPARE_WITH_TIMEOUT(g_fired.load(), 1, 2000);
    QTest::qWait(400);
    QCOMPARE(g_fired.load(), 1);
    QCOMPARE(ZELRTC_CancelAsynCall(t), 0);
}

void TestZelrtcApi::offerOut()
{
    g_sent.clear();
    std::vector<RelayNode> relays = {{"10.0.0.1", 1, 1}, {"10.0.0.2", 2, 2}, {"10.0.0.4", 4, 4}};
    std::vector<RelayNode> readBack;
    onEngine([&] {
        SignalingExchange *sx = RtcConnectionManager::Instance()->GetSignalingConnection();
        QCOMPARE(sx->SendOffer(nullptr, 7, "peer-b", "gw", "c1", "", "", 2, &relays,
                               "secret-relay-token", 3, nullptr, 0, false, false, &readBack, 2),
                 0);
        sx->SendOffer(nullptr, 8, "peer-c", "gw", "c1", "", "", 2, nullptr, "", 0, nullptr, 0,
                      false, false, nullptr, 0);
    });
    QCOMPARE(g_sent.size(), (size_t)2);
    QCOMPARE(g_sent[0].type, 1);
    QCOMPARE(g_sent[0].peer, std::string("peer-b"));
    cJSON *o = cJSON_Parse(g_sent[0].json.c_str());
    QCOMPARE(std::string(cJSON_GetObjectItem(o, "type")->valuestring), std::string("offer"));
    QCOMPARE(cJSON_GetObjectItem(o, "receipt")->valueint, 7);
    QCOMPARE(cJSON_GetObjectItem(o, "rtc_groups")->valueint, 2);
    QCOMPARE(cJSON_GetArraySize(cJSON_GetObjectItem(o, "relay")), 2);   // network 2 and BGP
    cJSON_Delete(o);
    QCOMPARE(readBack.size(), (size_t)2);
    QCOMPARE(readBack[1].network, (uint16_t)4);
    QCOMPARE(relayTokenOf(g_sent[0].json), std::string("secret-relay-token"));   // on the wire
    QVERIFY(logged("SignalingExchange: Send offer:"));
    QVERIFY(!logged("secret-relay-token"));                                        // not in the log
    QVERIFY(logged("\"relay_token\":\"***\""));
    QVERIFY(g_sent[1].json.find("\"p2p\":\"only\"") != std::string::npos);
    QVERIFY(g_sent[1].json.find("relay_token") == std::string::npos);

    // the signalling server's receipt: accepted once for a sent offer, refused otherwise
    const char *reply = "{\"error\":262144,\"data\":{\"receipt\":7,\"caller_relay_id\":\"c1\","
                        "\"called_relay_id\":\"r9\"}}";
    QCOMPARE(ZELRTC_ParseOffer(nullptr, reply, (int)strlen(reply), "", 0), 0);
    QTRY_VERIFY(logged("SignalingExchange: Offer response, Caller id: c1, Called id: r9"));
    QCOMPARE(ZELRTC_ParseOffer(nullptr, reply, (int)strlen(reply), "", 0), 0);
    QTRY_VERIFY(logged("SignalingExchange: Offer response for unknown receipt 7"));
}

void TestZelrtcApi::answerInAndWrongMessages()
{
    g_listener.events.clear();
    const char *answer = "{\"id\":\"me\",\"peer\":\"peer-b\",\"caller_relay_id\":\"c1\","
                         "\"called_relay_id\":\"r9\",\"type\":\"answer\",\"sdp\":\"\","
                         "\"relay\":[{\"ip\":\"10.0.0.9\",\"port\":5,\"network\":1}]}";
    QCOMPARE(ZELRTC_ParseAnswer(nullptr, answer, (int)strlen(answer)), 0);
    QTRY_VERIFY(logged("SignalingExchange: Received answer, Caller id: c1, Called id: r9"));
    QVERIFY(logged("SignalingExchange: Relay node 10.0.0.9:5:1"));

    // a peer offer without its caller relay id, carrying a token
    const char *wrong = "{\"id\":\"me\",\"peer\":\"peer-b\",\"caller_relay_id\":\"\","
                        "\"called_relay_id\":\"r9\",\"type\":\"offer\",\"sdp\":\"\","
                        "\"relay_token\":\"peer-secret-42\"}";
    QCOMPARE(ZELRTC_ParseOffer(nullptr, wrong, (int)strlen(wrong), "gw", 0), 0);
    QTRY_VERIFY(logged("SignalingExchange: Wrong offer message:"));
    QVERIFY(!logged("peer-secret-42"));
    // an answer handed in through the offer entry point is refused too
    QCOMPARE(ZELRTC_ParseOffer(nullptr, answer, (int)strlen(answer), "gw", 0), 0);
    const char *bad = "not json";
    QCOMPARE(ZELRTC_ParseCandidates(nullptr, bad, (int)strlen(bad)), 0);
    QTRY_COMPARE(g_listener.events.size(), (size_t)3);
    std::lock_guard<std::mutex> lock(g_lock);
    QCOMPARE(g_listener.events[0], std::make_pair(6, 0x40006));
    QCOMPARE(g_listener.events[1], std::make_pair(6, 0x40006));
    QCOMPARE(g_listener.events[2], std::make_pair(8, 0x60012));
}

void TestZelrtcApi::peerSessionLookups()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_sent.clear();
    }
    ZELRTC_ConnectOptions opts{};
    opts.networkMode = 2;
    ZELRTC_Handle h = ZELRTC_ConnectPeer("peer-x", "gw", nullptr, nullptr, nullptr, nullptr, 0,
                                         nullptr, nullptr, 0, &opts, nullptr);
    QVERIFY(h);
    QCOMPARE(ZELRTC_FindConnection(h), 1);
    QCOMPARE(ZELRTC_FindFirstConnection("peer-x"), h);
    QVERIFY(!ZELRTC_FindFirstConnection("peer-y"));
    // the offer names the called relay id that finds the session again
    QTRY_VERIFY_WITH_TIMEOUT(([] {
        std::lock_guard<std::mutex> lock(g_lock);
        return !g_sent.empty();
    })(), 3000);
    std::string called;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        cJSON *o = cJSON_Parse(g_sent[0].json.c_str());
        called = cJSON_GetObjectItem(o, "called_relay_id")->valuestring;
        cJSON_Delete(o);
    }
    const std::string sdp = "{\"called_relay_id\":\"" + called + "\"}";
    QCOMPARE(ZELRTC_FindConnectionWithSDP("peer-x", sdp.c_str(), (unsigned)sdp.size()), h);
    const std::string other = "{\"called_relay_id\":\"peer-x-nothing-1\"}";
    QVERIFY(!ZELRTC_FindConnectionWithSDP("peer-x", other.c_str(), (unsigned)other.size()));
    QCOMPARE(ZELRTC_GetCurrentNetworkMode(h), 2);
    QCOMPARE(ZELRTC_DisconnectPeer(h), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ZELRTC_FindConnection(h), 0, 3000);
    QCOMPARE(ZELRTC_DisconnectPeer(h), 13);   // gone: closing it again is harmless
}

VANTORA_TEST_MAIN_CORE(TestZelrtcApi)
#include "tst_zelrtc_api.moc"
