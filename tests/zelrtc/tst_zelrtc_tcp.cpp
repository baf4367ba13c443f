// The framed TCP client against a server in the test (libre's listener on the same
// loop, on 127.0.0.1): connect, handshake and exchange, framing over chunks, server
// close and reconnect, refused frames, and the back-off rules.

#include "ext_helper.h"
#include "re_engine.h"
#include "tcp_client.h"
#include "test_support.h"
#include "zelrtc_config.h"
#include "zelrtc_test_util.h"

extern "C" {
#include <re/re_tcp.h>
}

#include <QtTest>
#include <string>
#include <vector>

using zelrtc::ExtHelper;
using zelrtc::TcpClient;
using zelrtc_test::LogCapture;
using zelrtc_test::runLoop;

namespace {

std::string frame(uint8_t type, const std::string &payload)
{
    std::string out(9 + payload.size(), '\0');
    uint32_t pos = 0;
    auto *b = reinterpret_cast<uint8_t *>(&out[0]);
    if (payload.empty()) {
        ExtHelper::Header(b, pos, type);
        out.resize(5);
    } else {
        ExtHelper::WithoutExtHeader(b, pos, type, (uint32_t)payload.size());
        ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(payload.data()),
                         (uint32_t)payload.size());
    }
    return out;
}

// A server on the engine loop: accepts one connection at a time and records what it got.
struct Server {
    struct tcp_sock *ts = nullptr;
    struct tcp_conn *conn = nullptr;
    std::string got;
    int accepts = 0;
    uint16_t port = 0;
    bool answerHandshake = true;

    Server()
    {
        struct sa local;
        sa_set_str(&local, "127.0.0.1", 0);
        tcp_listen(&ts, &local, onConnect, this);
        tcp_sock_local_get(ts, &local);
        port = sa_port(&local);
    }
    ~Server()
    {
        mem_deref(conn);
        mem_deref(ts);
    }
    static void onConnect(const struct sa *, void *arg)
    {
        auto *s = static_cast<Server *>(arg);
        s->conn = static_cast<struct tcp_conn *>(mem_deref(s->conn));
        tcp_accept(&s->conn, s->ts, nullptr, onRecv, onClose, s);
        ++s->accepts;
    }
    static void onRecv(struct mbuf *mb, void *arg)
    {
        auto *s = static_cast<Server *>(arg);
        s->got.append(reinterpret_cast<const char *>(mbuf_buf(mb)), mbuf_get_left(mb));
        // answer a login frame
        const std::string login = frame(1, "login");
        const size_t at = s->got.find(login);
        if (s->answerHandshake && at != std::string::npos) {
            s->got.erase(at, login.size());
            s->send(frame(1, "ok"));
        }
    }
    static void onClose(int, void *arg)
    {
        auto *s = static_cast<Server *>(arg);
        s->conn = static_cast<struct tcp_conn *>(mem_deref(s->conn));
    }
    void send(const std::string &bytes)
    {
        if (!conn)
            return;
        struct mbuf mb;
        mb.buf = reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.data()));
        mb.size = mb.end = bytes.size();
        mb.pos = 0;
        tcp_send(conn, &mb);
    }
    void drop() { conn = static_cast<struct tcp_conn *>(mem_deref(conn)); }
};

struct Listener : TcpClient::ConnectionImpl {
    std::vector<int> reasons;
    int failed = 0;
    bool stop = false;
    bool OnReconnectThreshold(int reason) override
    {
        reasons.push_back(reason);
        return stop;
    }
    void OnConnectFailed(const std::string &, uint16_t, int) override { ++failed; }
};

class Client : public TcpClient {
public:
    Client(Listener *l, const std::string &host, uint16_t port)
        : TcpClient(l, host, port, 5000, 64)
    {
    }
    struct Frame {
        int type;
        std::string payload;
    };
    std::vector<Frame> frames;
    int established = 0;
    int closed = 0;
    int refuseType = -1;
    void OnTcpConnectionEstablished() override
    {
        ++established;
        const std::string f = frame(1, "login");
        Send(reinterpret_cast<const uint8_t *>(f.data()), f.size());
    }
    void OnTcpConnectionClosed() override { ++closed; }
    int OnTcpSendHeartbeat(uint64_t) override { return Send(2); }
    void OnTcpConnectionTimeout() override {}
    int OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *, uint64_t,
                                      const uint8_t *payload, uint64_t len) override
    {
        frames.push_back({type, std::string(reinterpret_cast<const char *>(payload), len)});
        if (type == 1 && m_state == Connected) {
            SetState(Ready);
            m_handshakeFailures = 0;
        }
        return type == refuseType ? -1 : 0;
    }
    using TcpClient::m_handshakeFailures;
};

} // namespace

class TestZelrtcTcp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        libre_init();
        mem_set_pool(2097152, 4096);
    }
    void connectExchangeCloseReconnect();
    void framesAcrossChunks();
    void oversizedFrameRefused();
    void badMagicAndRefusedFrame();
    void connectRules();
    void retransmissionQueue();
};

void TestZelrtcTcp::connectExchangeCloseReconnect()
{
    LogCapture log;
    Server server;
    Listener listener;
    Client client(&listener, "127.0.0.1", server.port);
    QVERIFY(runLoop([&] { QCOMPARE(client.Connect(true), 0); },
                    [&] { return client.GetState() == TcpClient::Ready; }));
    QVERIFY(log.contains("TcpClient: [0] Connect to server 127.0.0.1:"));
    QVERIFY(log.contains("TcpClient: [0] Connection succeeded"));
    QCOMPARE(client.frames.at(0).payload, std::string("ok"));

    // exchange: a payload frame reaches the server whole
    const std::string data(3000, 'd');
    QVERIFY(runLoop([&] { QCOMPARE(client.Send(3, reinterpret_cast<const uint8_t *>(data.data()),
                                               (uint32_t)data.size()),
                                   0); },
                    [&] { return server.got.size() >= data.size() + 9; }));
    QCOMPARE(server.got, frame(3, data));
    std::string ip;
    uint16_t port = 0;
    QCOMPARE(client.GetLocalAddr(ip, port), 0);
    QCOMPARE(ip, std::string("127.0.0.1"));

    // the server closes: the client sees it and reconnects after the first back-off step
    server.got.clear();
    QVERIFY(runLoop([&] { server.drop(); }, [&] { return client.closed == 1; }));
    QCOMPARE(client.GetState(), TcpClient::Idle);
    QVERIFY(log.contains("TcpClient: [0] Connection closed("));
    QVERIFY(runLoop(nullptr,
                    [&] { return client.established == 2 && client.GetState() == TcpClient::Ready; },
                    4000));
    QCOMPARE(server.accepts, 2);
}

void TestZelrtcTcp::framesAcrossChunks()
{
    Server server;
    Listener listener;
    Client client(&listener, "127.0.0.1", server.port);
    QVERIFY(runLoop([&] { client.Connect(false); },
                    [&] { return client.GetState() == TcpClient::Ready; }));
    client.frames.clear();
    const std::string two = frame(3, "first") + frame(3, "second");
    const std::string split = frame(4, std::string(200, 'x'));   // larger than the buffer
    QVERIFY(runLoop(
        [&] {
            server.send(two);
            server.send(split.substr(0, 3));
        },
        [&] { return client.frames.size() >= 2; }));
    runLoop([&] { server.send(split.substr(3, 100)); }, [&] { return false; }, 50);
    QCOMPARE(client.frames.size(), (size_t)2);   // nothing until the last part
    QVERIFY(runLoop([&] { server.send(split.substr(103)); },
                    [&] { return client.frames.size() >= 3; }));
    QCOMPARE(client.frames[0].payload, std::string("first"));
    QCOMPARE(client.frames[1].payload, std::string("second"));
    QCOMPARE(client.frames[2].type, 4);
    QCOMPARE(client.frames[2].payload, std::string(200, 'x'));
}

void TestZelrtcTcp::oversizedFrameRefused()
{
    LogCapture log;
    Server server;
    Listener listener;
    Client client(&listener, "127.0.0.1", server.port);
    QVERIFY(runLoop([&] { client.Connect(false); },
                    [&] { return client.GetState() == TcpClient::Ready; }));
    // a header announcing a payload of 3 GiB, then a few bytes of it
    std::string header(9, '\0');
    uint32_t pos = 0;
    ExtHelper::WithoutExtHeader(reinterpret_cast<uint8_t *>(&header[0]), pos, 3, 3u << 30);
    QVERIFY(runLoop([&] { server.send(header + "abc"); }, [&] { return client.closed == 1; }));
    QVERIFY(log.contains("exceeds the limit of 4194304, closing the connection"));
    QCOMPARE(client.frames.size(), (size_t)1);   // only the handshake answer
}

void TestZelrtcTcp::badMagicAndRefusedFrame()
{
    LogCapture log;
    Server server;
    Listener listener;
    Client client(&listener, "127.0.0.1", server.port);
    QVERIFY(runLoop([&] { client.Connect(false); },
                    [&] { return client.GetState() == TcpClient::Ready; }));
    // a frame the subclass refuses stops delivery of the frames behind it
    client.refuseType = 5;
    client.frames.clear();
    QVERIFY(runLoop([&] { server.send(frame(5, "no") + frame(3, "never")); },
                    [&] { return client.closed == 1; }));
    QCOMPARE(client.frames.size(), (size_t)1);
    client.refuseType = -1;

    // after the reconnect, four bytes that are not the magic close the link
    QVERIFY(runLoop(nullptr, [&] { return client.GetState() == TcpClient::Ready; }, 4000));
    QVERIFY(runLoop([&] { server.send("XXXXXXXX"); }, [&] { return client.closed == 2; }));
    QVERIFY(log.contains("TcpClient: [0] Illegal message, closing the connection"));
    QVERIFY(client.GetCurrentReconnectDelay() > 0);   // back-off started
}

void TestZelrtcTcp::connectRules()
{
    LogCapture log;
    Listener listener;
    {
        // not an address: refused with reason 6
        Client client(&listener, "not-an-address.invalid", 9);
        QCOMPARE(client.Connect(false), -1);
        QVERIFY(log.contains("Illegal IP: not-an-address.invalid"));
        QCOMPARE(listener.reasons, (std::vector<int>{6}));
    }
    listener.reasons.clear();
    Server server;
    Client client(&listener, "127.0.0.1", server.port);
    client.SetDelayBackoffStrategy(1000, 500);
    QCOMPARE(client.GetReconnectThreshold(), (uint64_t)1000);
    client.SetDelayBackoffStrategy(1000, 10000);
    client.SetHeartbeatInterval(15000);
    QCOMPARE(client.GetReceiveTimeout(), (uint64_t)22500);
    client.SetHeartbeatInterval(0);
    QCOMPARE(client.GetHeartbeatInterval(), (uint64_t)15000);
    client.SetHeartbeatInterval(500);   // short intervals leave room for the answer
    QCOMPARE(client.GetReceiveTimeout(), (uint64_t)2500);
    client.SetHeartbeatInterval(15000);

    // Connect while connecting is refused and flagged; the next state change clears it.
    runLoop(
        [&] {
            QCOMPARE(client.Connect(false), 0);
            QCOMPARE(client.Connect(false), -1);
            QVERIFY(client.IsConnectRefused());
        },
        [&] { return client.GetState() == TcpClient::Ready; });
    QVERIFY(!client.IsConnectRefused());

    // Three losses before the handshake completes: the next step asks the listener.
    server.answerHandshake = false;
    QVERIFY(runLoop([&] { server.drop(); }, [&] { return client.closed == 1; }));
    for (int i = 1; i <= 3; ++i) {
        const int closedBefore = client.closed;
        runLoop(nullptr, [&] { return client.GetState() == TcpClient::Connected; }, 12000);
        QCOMPARE(client.GetState(), TcpClient::Connected);
        QVERIFY(runLoop([&] { server.drop(); }, [&] { return client.closed > closedBefore; }));
        if (i < 3)
            QVERIFY(listener.reasons.empty());
    }
    QCOMPARE(listener.reasons, (std::vector<int>{4}));
    QCOMPARE((int)client.GetHandshakeFailures(), 0);   // the listener let it go on
}

void TestZelrtcTcp::retransmissionQueue()
{
    // A send queue of 1 KiB refuses a 2 KiB frame before any byte of it goes out, so the
    // frame is kept whole in the retransmission queue and later frames queue behind it.
    zelrtc::Config *cfg = zelrtc::Config::Instance();
    cfg->SetProperty(19, "1");
    Server server;
    Listener listener;
    Client client(&listener, "127.0.0.1", server.port);
    client.EnableRestransmit(true);
    QVERIFY(runLoop([&] { client.Connect(false); },
                    [&] { return client.GetState() == TcpClient::Ready; }));
    const std::string big(2048, 'b');
    runLoop(
        [&] {
            QCOMPARE(client.Send(3, reinterpret_cast<const uint8_t *>(big.data()),
                                 (uint32_t)big.size()),
                     16);
            QCOMPARE(client.Send(2), 0);
            QCOMPARE(client.Send(2), 0);
            QCOMPARE(client.RetransmissionQueueSize(), (size_t)3);
            QVERIFY(client.IsSendBufferFull(0));
        },
        [] { return true; });
    cfg->SetProperty(19, "524288");
    QCOMPARE(cfg->GetTcpSocketSndBufSize(), 524288 * 1024);
    cfg->ResetForTest();
}

VANTORA_TEST_MAIN_CORE(TestZelrtcTcp)
#include "tst_zelrtc_tcp.moc"
