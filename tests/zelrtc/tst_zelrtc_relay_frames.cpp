// Every media and data frame of the relay client, sent by one peer connection, reaches its
// handler in the other through devsim's relay server, over TCP and over the UDP leg. Both
// connections live in this process (the relay ids tell them apart); the relay server runs
// on the test thread, the connections on the engine thread.

#include "cloud_token.h"
#include "ext_helper.h"
#include "relay_connection.h"
#include "relay_server.h"
#include "rtc_connection.h"
#include "udp_relay.h"
#include "zelrtc.h"
#include "zelrtc_config.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <mutex>

using namespace zelrtc;

namespace {

std::mutex g_lock;
std::vector<std::string> g_logs;
struct Received {
    int kind;
    std::string stream;
    std::string data;
};
std::vector<Received> g_data;

void onLog(int, const char *line, int len, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_logs.emplace_back(line, (size_t)len);
}

void onData(ZELRTC_Handle, const char *streamId, int kind, const uint8_t *data, unsigned len,
            void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_data.push_back({kind, streamId ? streamId : "", std::string((const char *)data, len)});
}

int logCount(const std::string &text)
{
    std::lock_guard<std::mutex> l(g_lock);
    int n = 0;
    for (const std::string &s : g_logs)
        if (s.find(text) != std::string::npos)
            ++n;
    return n;
}

int logCount(const std::string &a, const std::string &b)
{
    std::lock_guard<std::mutex> l(g_lock);
    int n = 0;
    for (const std::string &s : g_logs)
        if (s.find(a) != std::string::npos && s.find(b) != std::string::npos)
            ++n;
    return n;
}

int dataCount(int kind, const std::string &stream, const std::string &data)
{
    std::lock_guard<std::mutex> l(g_lock);
    int n = 0;
    for (const Received &r : g_data)
        if (r.kind == kind && r.stream == stream && r.data == data)
            ++n;
    return n;
}

template <typename F> bool onEngine(F f)
{
    static std::function<void()> job;
    static std::atomic<bool> done;
    job = f;
    done = false;
    void *t = ZELRTC_PostAsynCall(nullptr, 0, [](void *) {
        job();
        done = true;
    }, nullptr);
    QElapsedTimer timer;
    timer.start();
    while (!done.load() && timer.elapsed() < 5000)
        QTest::qWait(2);
    ZELRTC_CancelAsynCall(t);
    return done.load();
}

// Polls a condition evaluated on the engine thread, letting the relay server run.
bool waitEngine(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        bool ok = false;
        if (!onEngine([&] { ok = cond(); }))
            return false;
        if (ok)
            return true;
        QTest::qWait(10);
    }
    return false;
}

const uint8_t kRtp[16] = {0x80, 0x60, 0x00, 0x01, 0, 0, 0, 1, 0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4};

} // namespace

class TestZelrtcRelayFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void framesReachTheirHandlers_data();
    void framesReachTheirHandlers();
    void frameWithoutItsStreamIdIsDropped();
    void onlyTheCallsOwnPeerIsReached();
    void cleanupTestCase();

private:
    bool setTransport(bool udp);

    QTemporaryDir m_tlsDir;
    RelayServer m_server;
    RtcConnection *m_a = nullptr;   // caller
    RtcConnection *m_b = nullptr;   // answerer
};

void TestZelrtcRelayFrames::initTestCase()
{
    QVERIFY(m_tlsDir.isValid());
    const QJsonObject cloud{{"token_secret", "frames-secret"},
                            {"tls_dir", m_tlsDir.filePath("tls")},
                            {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"network", 1}}}}}}};
    QString error;
    QVERIFY2(m_server.start(cloud, QHostAddress::LocalHost, &error), qPrintable(error));
    QCOMPARE(ZELRTC_SetProperties(0, "alice"), 0);
    QCOMPARE(ZELRTC_SetProperties(5, "2"), 0);
    QCOMPARE(ZELRTC_SetProperties(1, "trace"), 0);
    QCOMPARE(ZELRTC_SetProperties(60, m_server.caFile().toLocal8Bit().constData()), 0);
    QCOMPARE(ZELRTC_Startup(nullptr, onLog, nullptr, 0, 0), 0);
    const std::string token =
        CloudToken::make("frames-secret", "alice", QDateTime::currentSecsSinceEpoch() + 600)
            .toStdString();
    const uint16_t port = m_server.tcpPort(0);
    QVERIFY(onEngine([&] {
        m_a = new RtcConnection(1, nullptr, 2, 0, "alice", nullptr, nullptr, onData, nullptr,
                                token.c_str(), 0, nullptr, nullptr, 0, false, false, false, 0);
        m_b = new RtcConnection(2, nullptr, nullptr, onData, nullptr, nullptr, 0);
        m_a->SetRelayAuthInfo(token, 0);
        m_b->SetPeerId("alice");
        m_b->SetEndpointInfo(m_a->GetCallerRelayId(), m_a->GetCalledRelayId());
        m_b->SetRelayAuthInfo(token, 0);
        m_a->Init();
        m_b->Init();
        m_a->CreateRelayConnections({{"127.0.0.1", port, 1}});
        m_b->CreateRelayConnections({{"127.0.0.1", port, 1}});
    }));
    QVERIFY(waitEngine([&] {
        RelayConnection *ra = m_a->PeekActiveRelay(), *rb = m_b->PeekActiveRelay();
        return ra && rb && ra->GetUdpRelay() && ra->GetUdpRelay()->IsLoggedIn() &&
               rb->GetUdpRelay() && rb->GetUdpRelay()->IsLoggedIn();
    }, 8000));
}

void TestZelrtcRelayFrames::cleanupTestCase()
{
    onEngine([&] {
        delete m_a;
        delete m_b;
    });
    ZELRTC_Cleanup();
}

bool TestZelrtcRelayFrames::setTransport(bool udp)
{
    onEngine([&] {
        m_a->SetRelayMediaTransport(udp ? 0 : 1, 0);
        m_b->SetRelayMediaTransport(udp ? 0 : 1, 0);
    });
    const QByteArray mode = udp ? ":udp" : ":tcp";
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        if (m_server.command("clients 0").count(mode) == 2)
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestZelrtcRelayFrames::framesReachTheirHandlers_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("TCP") << false;
    QTest::newRow("UDP leg") << true;
}

void TestZelrtcRelayFrames::framesReachTheirHandlers()
{
    QFETCH(bool, udp);
    QVERIFY(setTransport(udp));
    const std::string s = udp ? "u1" : "t1";
    const size_t cacheBefore = [&] {
        size_t n = 0;
        onEngine([&] { n = m_b->RtpCacheSize(); });
        return n;
    }();

    const int stopBase = logCount("Notify to stop P2P!");
    const int changeBase = logCount("Relay change to unknown node 127.0.0.9:1000 refused");
    struct Row {
        const char *name;
        std::function<void(RelayConnection *)> send;
        std::function<bool()> arrived;
    };
    const std::vector<Row> rows = {
        {"3 peer data with stream id and name",
         [&](RelayConnection *r) {
             r->SendData(3, m_a->GetRelayPeerId(), s, "label", (const uint8_t *)"d3", 2, -1, false);
         },
         [&] { return dataCount(0, s, "d3") == 1; }},
        {"14 peer data of class 3 from the ring",
         [&](RelayConnection *r) {
             r->SendData(5, m_a->GetRelayPeerId(), (const uint8_t *)"d14", 3, 0, 0, 0, s, "n", 3, 0);
         },
         [&] { return dataCount(0, s, "d14") == 1; }},
        {"4 media metadata",
         [&](RelayConnection *r) {
             ZELRTC_MediaMetadata m{};
             snprintf(m.streamId, sizeof(m.streamId), "meta-%s", s.c_str());
             m.direction = 1;
             r->SendMediaMetadata(&m);
         },
         [&] { return logCount("Received media metadata: {\"meta\":{",
                               "\"streamId\":\"meta-" + s + "\"") == 1; }},
        {"5 media control",
         [&](RelayConnection *r) { r->SendMediaControl(s.c_str(), 7, 2, true); },
         [&] { return dataCount(2, s, "{\"cmd\":2,\"ssrc\":7,\"streamId\":\"" + s + "\"}") == 1; }},
        {"6 RTP, a retransmission",
         [&](RelayConnection *r) { r->SendRtpPacket(s.c_str(), kRtp, sizeof(kRtp), 1, false); },
         [&] {
             size_t n = 0;
             uint8_t path = 0;
             onEngine([&] {
                 n = m_b->RtpCacheSize();
                 path = m_b->PeekActiveRelay()->GetMediaPath();
             });
             return n == cacheBefore + 1 && path == (udp ? 2 : 1);
         }},
        {"7 NACK feedback with its payload type",
         [&](RelayConnection *r) {
             r->SendRtpFeedback(0, s.c_str(), (const uint8_t *)"\x01\x02", 2, 96);
         },
         [&] { return logCount("RTP feedback(0) for " + s + " pt 96") == 1; }},
        {"13 other feedback with its payload type",
         [&](RelayConnection *r) {
             r->SendRtpFeedback(1, s.c_str(), (const uint8_t *)"\x03\x04", 2, 1);
         },
         [&] { return logCount("RTP feedback(1) for " + s + " pt 1") == 1; }},
        {"12 report",
         [&](RelayConnection *r) { r->SendRtpReport(s.c_str(), "{\"loss\":0}"); },
         [&] { return logCount("RTP report for " + s) == 1; }},
        {"11 stop P2P",
         [&](RelayConnection *r) { r->DisableP2P(); },
         [&] { return logCount("Notify to stop P2P!") == stopBase + 1; }},
        {"10 relay change",
         [&](RelayConnection *r) { r->ChangeConnection("127.0.0.9", 1000, 1, "x", 0); },
         [&] { return logCount("Relay change to unknown node 127.0.0.9:1000 refused") ==
                      changeBase + 1; }},
    };
    for (const Row &row : rows) {
        QVERIFY2(onEngine([&] { row.send(m_a->PeekActiveRelay()); }), row.name);
        QElapsedTimer t;
        t.start();
        bool ok = false;
        while (!(ok = row.arrived()) && t.elapsed() < 3000)
            QTest::qWait(5);
        QVERIFY2(ok, row.name);
    }
}

void TestZelrtcRelayFrames::frameWithoutItsStreamIdIsDropped()
{
    QVERIFY(setTransport(false));
    size_t before = 0;
    onEngine([&] {
        before = m_b->RtpCacheSize();
        m_b->PeekActiveRelay()->SetMediaPath(0);
        m_a->PeekActiveRelay()->SendData(6, m_a->GetRelayPeerId(), std::string(), std::string(),
                                         kRtp, sizeof(kRtp), -1, false);
    });
    QElapsedTimer t;
    t.start();
    while (logCount("No stream ID in extension header") == 0 && t.elapsed() < 3000)
        QTest::qWait(5);
    QCOMPARE(logCount("No stream ID in extension header"), 1);
    size_t after = 0;
    uint8_t path = 9;
    onEngine([&] {
        after = m_b->RtpCacheSize();
        path = m_b->PeekActiveRelay()->GetMediaPath();
    });
    QCOMPARE(after, before);
    QCOMPARE(path, (uint8_t)0);
}

void TestZelrtcRelayFrames::onlyTheCallsOwnPeerIsReached()
{
    // A client of another call, logged in on the same node, addresses the answerer's relay
    // id: the relay does not forward it. The caller still can.
    QVERIFY(setTransport(false));
    const std::string token =
        CloudToken::make("frames-secret", "alice", QDateTime::currentSecsSinceEpoch() + 600)
            .toStdString();
    const uint16_t port = m_server.tcpPort(0);
    RtcConnection *c = nullptr;
    QVERIFY(onEngine([&] {
        c = new RtcConnection(3, nullptr, 2, 0, "mallory", nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0, nullptr, nullptr, 0, false, false, false, 0);
        c->SetRelayAuthInfo(token, 0);
        c->Init();
        c->CreateRelayConnections({{"127.0.0.1", port, 1}});
    }));
    QVERIFY(waitEngine([&] { return c->PeekActiveRelay() && c->PeekActiveRelay()->IsReady(); }, 5000));
    QVERIFY(onEngine([&] {
        c->PeekActiveRelay()->SendData(3, m_b->GetRelayLocalId(), "x1", "", (const uint8_t *)"sneak",
                                       5, -1, false);
        m_a->PeekActiveRelay()->SendData(3, m_a->GetRelayPeerId(), "x1", "",
                                         (const uint8_t *)"fine", 4, -1, false);
    }));
    QElapsedTimer t;
    t.start();
    while (dataCount(0, "x1", "fine") == 0 && t.elapsed() < 3000)
        QTest::qWait(5);
    QCOMPARE(dataCount(0, "x1", "fine"), 1);
    QCOMPARE(dataCount(0, "x1", "sneak"), 0);
    QVERIFY(onEngine([&] { delete c; }));
}

QTEST_GUILESS_MAIN(TestZelrtcRelayFrames)
#include "tst_zelrtc_relay_frames.moc"
