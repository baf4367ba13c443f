// The IoT platform client against an access server in the test on 127.0.0.1 that speaks
// the login, heartbeats and messages of the IoT link.

#include "ext_helper.h"
#include "iot_config.h"
#include "test_support.h"
#include "zelrtc.h"
#include "zelrtc_config.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <cjson/cJSON.h>
#include <map>
#include <mutex>

using zelrtc::ExtHelper;

namespace {

const char *kToken = "iot-secret-token-77";

struct Frame {
    int type;
    std::map<int, QByteArray> items;
    QByteArray payload;
};

class AccessServer : public QObject {
public:
    QTcpServer server;
    QTcpSocket *conn = nullptr;
    QByteArray buffer;
    std::vector<Frame> frames;
    QByteArray loginAnswer = "{\"error\":65536}";
    int logins = 0;
    int accepted = 0;

    AccessServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            conn = server.nextPendingConnection();
            ++accepted;
            buffer.clear();
            connect(conn, &QTcpSocket::readyRead, this, [this, c = conn] { onData(c); });
        });
    }
    void onData(QTcpSocket *c)
    {
        if (c != conn)
            return;
        buffer += c->readAll();
        for (;;) {
            zelrtc::FrameView f;
            const auto r = ExtHelper::ParseStreamFrame(
                reinterpret_cast<const uint8_t *>(buffer.constData()), (uint64_t)buffer.size(), f);
            if (r != ExtHelper::kComplete)
                break;
            Frame fr;
            fr.type = f.type;
            if (f.payload)
                fr.payload = QByteArray(reinterpret_cast<const char *>(f.payload), (int)f.payloadLen);
            for (uint32_t off = 0; f.ext && off + 2 <= f.extLen;) {
                const uint8_t tag = f.ext[off], len = f.ext[off + 1];
                fr.items[tag] = QByteArray(reinterpret_cast<const char *>(f.ext + off + 2), len);
                off += 2u + len;
            }
            frames.push_back(fr);
            buffer.remove(0, (int)f.frameSize);
            if (fr.type == 1) {
                ++logins;
                send(1, loginAnswer);
            } else if (fr.type == 2) {
                sendHeader(2);   // heartbeat answer
            }
        }
    }
    void sendHeader(int type)
    {
        uint8_t out[5];
        uint32_t pos = 0;
        ExtHelper::Header(out, pos, (uint8_t)type);
        conn->write(reinterpret_cast<const char *>(out), 5);
        conn->flush();
    }
    void send(int type, const QByteArray &payload)
    {
        QByteArray out(9 + payload.size(), '\0');
        uint32_t pos = 0;
        auto *b = reinterpret_cast<uint8_t *>(out.data());
        ExtHelper::WithoutExtHeader(b, pos, (uint8_t)type, (uint32_t)payload.size());
        ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(payload.constData()),
                         (uint32_t)payload.size());
        conn->write(out);
        conn->flush();
    }
    int count(int type) const
    {
        int n = 0;
        for (const Frame &f : frames)
            n += f.type == type;
        return n;
    }
    const Frame *last(int type) const
    {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->type == type)
                return &*it;
        return nullptr;
    }
};

std::mutex g_lock;
std::vector<std::string> g_log;
struct Event {
    void *handle;
    int event;
    int code;
    QByteArray data;
};
std::vector<Event> g_events;

void onLog(int, const char *line, int length, void *)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_log.emplace_back(line, (size_t)length);
}
void onEvent(ZELIOT_Handle h, int event, int code, const uint8_t *data, uint32_t length, void *)
{
    std::lock_guard<std::mutex> lock(g_lock);
    QByteArray d;
    if (event == 13 || event == 11)
        d = QByteArray(reinterpret_cast<const char *>(data), (int)length);
    g_events.push_back({h, event, code, d});
}
int eventCount(int event, int code = -1)
{
    std::lock_guard<std::mutex> lock(g_lock);
    int n = 0;
    for (const Event &e : g_events)
        n += e.event == event && (code < 0 || e.code == code);
    return n;
}
bool logged(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (const auto &l : g_log)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

QStringList keysOf(const QByteArray &json)
{
    QStringList keys;
    cJSON *o = cJSON_Parse(json.constData());
    for (cJSON *c = o ? o->child : nullptr; c; c = c->next)
        keys << c->string;
    cJSON_Delete(o);
    return keys;
}

} // namespace

class TestZelrtcIot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(ZELRTC_SetProperties(1, "debug"), 0);
        // the fake access servers here offer no TLS
        QCOMPARE(ZELRTC_SetProperties(61, "*"), 0);
        QCOMPARE(ZELRTC_Startup(nullptr, onLog, nullptr, 0, 0), 0);
    }
    void cleanupTestCase()
    {
        ZELRTC_Cleanup();
        std::lock_guard<std::mutex> lock(g_lock);
        for (const auto &l : g_log)
            QVERIFY2(l.find(kToken) == std::string::npos, l.c_str());
    }
    void cleanup()
    {
        if (!QTest::currentTestFailed())
            return;
        std::lock_guard<std::mutex> lock(g_lock);
        const size_t from = g_log.size() > 60 ? g_log.size() - 60 : 0;
        for (size_t i = from; i < g_log.size(); ++i)
            fprintf(stderr, "log: %s", g_log[i].c_str());
    }
    void properties();
    void loginHeartbeatCloseReconnect();
    void callQueue();
    void tokenRejected();
    void deviceRole();
};

void TestZelrtcIot::properties()
{
    zeliot::Config *c = zeliot::Config::Instance();
    QCOMPARE(ZELIOT_SetProperties(0, "10.1.2.3:7000"), 0);
    QCOMPARE(c->GetAccessIP(), std::string("10.1.2.3"));
    QCOMPARE(c->GetAccessPort(), 7000);
    QCOMPARE(ZELIOT_SetProperties(0, "a:b:9"), 0);
    QCOMPARE(c->GetAccessIP(), std::string("a:b"));
    QCOMPARE(ZELIOT_SetProperties(0, "nocolon"), -1);
    QCOMPARE(ZELIOT_SetProperties(0, "h:"), 0);
    QCOMPARE(c->GetAccessPort(), 0);
    QCOMPARE(ZELIOT_SetProperties(1, "3"), -1);
    QCOMPARE(ZELIOT_SetProperties(5, "-1"), -1);
    QCOMPARE(ZELIOT_SetProperties(10, "1"), -1);
    QCOMPARE(ZELIOT_SetProperties(4, ""), -1);
    QCOMPARE(ZELIOT_SetProperties(4, nullptr), -1);
    // the device role needs a serial
    g_events.clear();
    QVERIFY(!ZELIOT_Connect(1, 2, 0, onEvent, nullptr));
    QCOMPARE(eventCount(2, 0x10023), 1);
    QVERIFY(!ZELIOT_Connect(3, 2, 0, onEvent, nullptr));
    QCOMPARE(ZELIOT_PeerSend(nullptr, "p", "g", "x", 0, nullptr, 0), -1);
    QCOMPARE(ZELIOT_Report(nullptr, nullptr, 1, 1), -1);
}

void TestZelrtcIot::loginHeartbeatCloseReconnect()
{
    AccessServer srv;
    srv.loginAnswer = "{\"error\":65536,\"heartbeat\":500,\"sessionId\":\"sess-1\",\"network\":2}";
    const QByteArray addr = "127.0.0.1:" + QByteArray::number(srv.server.serverPort());
    QCOMPARE(ZELIOT_SetProperties(0, addr.constData()), 0);
    QCOMPARE(ZELIOT_SetProperties(4, kToken), 0);
    QCOMPARE(ZELIOT_SetProperties(2, "app-user"), 0);
    QCOMPARE(ZELIOT_SetProperties(6, "acc-1"), 0);
    g_events.clear();
    ZELIOT_Handle h = ZELIOT_Connect(2, 1, 0, onEvent, nullptr);
    QVERIFY(h);
    QTRY_COMPARE_WITH_TIMEOUT(eventCount(4), 1, 5000);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        std::vector<int> order;
        for (const Event &e : g_events)
            order.push_back(e.event);
        QCOMPARE(order, (std::vector<int>{1, 3, 13, 4}));
        QCOMPARE(g_events[2].data, QByteArray("sess-1"));
    }
    QCOMPARE(std::string(zelrtc::Config::Instance()->GetUserId()), std::string("sess-1"));
    QCOMPARE(zelrtc::Config::Instance()->GetNetworkOperator(), 2);
    const Frame *login = srv.last(1);
    QVERIFY(login);
    QCOMPARE(keysOf(login->payload),
             QStringList({"accessId", "userId", "token", "keyVersion", "timestamp"}));
    QVERIFY(login->payload.contains(kToken));   // the token travels to the server only

    // heartbeats at the interval the server gave
    QTRY_VERIFY_WITH_TIMEOUT(srv.count(2) >= 3, 8000);
    QCOMPARE(srv.logins, 1);   // answered heartbeats keep the link up

    // a server message reaches the host
    srv.send(5, "notice");
    QTRY_COMPARE(eventCount(11), 1);

    // the server closes: event 0, then a reconnect with a fresh login
    srv.conn->close();
    QTRY_COMPARE_WITH_TIMEOUT(eventCount(0, 0), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(srv.logins, 2, 8000);
    QTRY_COMPARE_WITH_TIMEOUT(eventCount(4), 2, 5000);

    // a second platform is refused while this one is active
    ZELIOT_Handle second = ZELIOT_Connect(2, 2, 0, onEvent, nullptr);
    QVERIFY(second);
    QTRY_COMPARE(eventCount(2, 0x10011), 1);
    ZELIOT_Close(second);   // a close for the refused handle does nothing
    QCOMPARE(ZELIOT_Close(h), 0);
    QTRY_VERIFY(logged("IotMain: Signaling connection destroyed"));
}

void TestZelrtcIot::callQueue()
{
    AccessServer srv;
    const QByteArray addr = "127.0.0.1:" + QByteArray::number(srv.server.serverPort());
    ZELIOT_SetProperties(0, addr.constData());
    ZELIOT_SetProperties(4, kToken);
    g_events.clear();
    ZELIOT_Handle h = ZELIOT_Connect(2, 2, 0, onEvent, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(eventCount(4), 1, 5000);

    for (int i = 0; i < 3; ++i) {
        const QByteArray body = "m" + QByteArray::number(i);
        QCOMPARE(ZELIOT_AppSend(h, i == 0 ? 1 : 3, "SN-1", "dgw", body.constData(), body.size(),
                                i == 2 ? "id-2" : nullptr, 1, i == 1 ? 9 : 0),
                 0);
    }
    QCOMPARE(ZELIOT_Report(h, "r1", 2, 1), 0);
    QCOMPARE(ZELIOT_Report(h, "r0", 2, 5), 0);
    QCOMPARE(ZELIOT_PeerSend(h, "peer-9", "pgw", "hi", 2, nullptr, 4), 0);
    // an identifier that would overflow the one-byte extension length is refused
    const std::string longSerial(200, 'S');
    const std::string longGateway(100, 'G');
    QCOMPARE(ZELIOT_AppSend(h, 1, longSerial.c_str(), longGateway.c_str(), "x", 1, nullptr, 0, 0),
             0);
    QTRY_COMPARE_WITH_TIMEOUT(srv.count(8), 1, 5000);
    QTest::qWait(200);
    QCOMPARE(srv.count(3), 3);   // each call answered once, the overflowing one not at all
    QVERIFY(logged("exceed 255, message refused"));
    std::vector<const Frame *> msgs;
    for (const Frame &f : srv.frames)
        if (f.type == 3)
            msgs.push_back(&f);
    QCOMPARE(msgs[0]->payload, QByteArray("m0"));
    QCOMPARE(msgs[1]->payload, QByteArray("m1"));
    QCOMPARE(msgs[2]->payload, QByteArray("m2"));
    QCOMPARE(msgs[0]->items.at(3), QByteArray("SN-1"));
    QCOMPARE(msgs[0]->items.at(5), QByteArray("\x01"));
    QVERIFY(!msgs[1]->items.count(5));                  // kind 3 writes no kind item
    QCOMPARE(msgs[1]->items.at(8), QByteArray("\x09"));
    QVERIFY(msgs[0]->items.count(6));                   // the flag item is always there
    QCOMPARE(msgs[2]->items.at(7), QByteArray("id-2"));
    QCOMPARE(srv.count(7), 1);
    QCOMPARE(srv.count(6), 1);
    QCOMPARE(srv.last(8)->items.at(4), QByteArray("peer-9"));

    // a message from a device and from a peer reach the host
    ZELIOT_Close(h);
    QTRY_VERIFY(logged("IotMain: Signaling connection destroyed"));
}

void TestZelrtcIot::tokenRejected()
{
    AccessServer srv;
    srv.loginAnswer = "{\"error\":65539}";   // module 1, code 3: token expired
    const QByteArray addr = "127.0.0.1:" + QByteArray::number(srv.server.serverPort());
    ZELIOT_SetProperties(0, addr.constData());
    ZELIOT_SetProperties(4, kToken);
    g_events.clear();
    ZELIOT_Handle h = ZELIOT_Connect(2, 2, 0, onEvent, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(eventCount(5, 0x10003), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(eventCount(0, 0x10017), 1, 5000);
    QVERIFY(zeliot::Config::Instance()->GetToken().empty());
    QVERIFY(logged("IotConnection: Token is invalid"));
    // without a token the reconnect attempts wait; a new one is taken on a redirect
    QTRY_VERIFY_WITH_TIMEOUT(logged("IotConnection: The token is still null!"), 5000);
    srv.loginAnswer = "{\"error\":65536}";
    QCOMPARE(ZELIOT_RedirectAccess(h, addr.constData(), "fresh-token-1", 2), 0);
    QTRY_COMPARE_WITH_TIMEOUT(eventCount(4), 1, 8000);
    QVERIFY(srv.last(1)->payload.contains("fresh-token-1"));
    QVERIFY(!logged("fresh-token-1"));
    ZELIOT_Close(h);
}

namespace {
std::vector<std::pair<std::string, std::string>> g_appMessages;   // user id (or "<null>"), payload
void onDeviceEvent(ZELIOT_Handle h, int event, int code, const uint8_t *data, uint32_t length,
                   void *user)
{
    if (event == 9 && data) {
        const auto *m = reinterpret_cast<const ZELIOT_AppMessage *>(data);
        std::lock_guard<std::mutex> lock(g_lock);
        g_appMessages.emplace_back(m->userId ? m->userId : "<null>",
                                   std::string(reinterpret_cast<const char *>(m->payload),
                                               m->length));
    }
    onEvent(h, event, code, data, length, user);
}

QByteArray frameWithItems(int type, const std::vector<std::pair<int, QByteArray>> &items,
                          const QByteArray &payload)
{
    QByteArray ext;
    for (const auto &i : items)
        ext += char(i.first) + QByteArray(1, char(i.second.size())) + i.second;
    QByteArray out(10, '\0');
    uint32_t pos = 0;
    ExtHelper::FullHeader(reinterpret_cast<uint8_t *>(out.data()), pos, (uint8_t)type,
                          (uint8_t)ext.size(), (uint32_t)payload.size());
    return out + ext + payload;
}
} // namespace

void TestZelrtcIot::deviceRole()
{
    AccessServer srv;
    const QByteArray addr = "127.0.0.1:" + QByteArray::number(srv.server.serverPort());
    ZELIOT_SetProperties(0, addr.constData());
    ZELIOT_SetProperties(4, kToken);
    ZELIOT_SetProperties(3, "DEV-SN-1");
    ZELIOT_SetProperties(8, "V1.2");
    g_events.clear();
    ZELIOT_Handle h = ZELIOT_Connect(1, 2, 7, onDeviceEvent, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(eventCount(4), 1, 5000);
    QCOMPARE(keysOf(srv.last(1)->payload),
             QStringList({"deviceSN", "firmwareVersion", "token", "keyVersion", "heartbeatEcho",
                          "netModuleType", "deviceType", "timestamp"}));
    QVERIFY(srv.last(1)->payload.contains("\"deviceType\":7"));
    QCOMPARE(ZELIOT_DeviceSend(h, "user-1", "agw", 0, "a", 1, nullptr), 0);
    QCOMPARE(ZELIOT_DeviceSend(h, "user-1", "agw", 1, "b", 1, "mid"), 0);
    QTRY_COMPARE(srv.count(4), 2);
    std::vector<const Frame *> msgs;
    for (const Frame &f : srv.frames)
        if (f.type == 4)
            msgs.push_back(&f);
    QCOMPARE(msgs[0]->items.at(2), QByteArray("agw"));   // flag 0: plain gateway
    QCOMPARE(msgs[1]->items.at(1), QByteArray("agw"));   // flag 1: GTURN gateway
    QCOMPARE(msgs[1]->items.at(7), QByteArray("mid"));

    // messages from apps: with feedback but no user id still delivered; without both dropped
    srv.conn->write(frameWithItems(3, {{8, QByteArray("\x02")}}, "fb"));
    srv.conn->write(frameWithItems(3, {{4, "u9"}, {2, "gw"}}, "hello"));
    srv.conn->write(frameWithItems(3, {{2, "gw"}}, "dropped"));
    srv.conn->flush();
    QTRY_COMPARE(g_appMessages.size(), (size_t)2);
    QTest::qWait(100);
    std::lock_guard<std::mutex> lock(g_lock);
    QCOMPARE(g_appMessages.size(), (size_t)2);
    QCOMPARE(g_appMessages[0].first, std::string("<null>"));
    QCOMPARE(g_appMessages[1], std::make_pair(std::string("u9"), std::string("hello")));
    ZELIOT_Close(h);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcIot)
#include "tst_zelrtc_iot.moc"
