// The frames of a live session as devsim's live server receives them, and the session's
// media plane seen from inside: both live sessions and the server run in this process (the
// server on the test thread, the sessions on the engine thread).

#include "cloud_token.h"
#include "engine_call.h"
#include "live_connection.h"
#include "live_server.h"
#include "zelrtc.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace zelrtc;
using zelrtc_test::onEngine;

namespace {

const QByteArray kSecret = "frames-secret";

std::mutex g_lock;
std::vector<std::string> g_logs;
struct Received {
    void *session;
    int kind;
    std::string stream;
    bool nullStream;
    std::string data;
};
std::vector<Received> g_data;
std::vector<std::pair<void *, int>> g_events;

void onLog(int, const char *line, int len, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_logs.emplace_back(line, (size_t)len);
}

void onData(ZELRTC_Handle h, const char *streamId, int kind, const uint8_t *data, unsigned len,
            void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_data.push_back({h, kind, streamId ? streamId : "", streamId == nullptr,
                      std::string(reinterpret_cast<const char *>(data), data ? len : 0)});
}

void onEvent(ZELRTC_Handle h, int event, int, const uint8_t *, unsigned, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_events.emplace_back(h, event);
}

int dataCount(void *session, int kind, const std::string &stream = std::string())
{
    std::lock_guard<std::mutex> l(g_lock);
    int n = 0;
    for (const Received &r : g_data)
        n += r.session == session && r.kind == kind && (stream.empty() || r.stream == stream);
    return n;
}

int logCount(const std::string &text)
{
    std::lock_guard<std::mutex> l(g_lock);
    int n = 0;
    for (const std::string &s : g_logs)
        n += s.find(text) != std::string::npos;
    return n;
}

bool hasEvent(void *session, int event)
{
    std::lock_guard<std::mutex> l(g_lock);
    for (auto &e : g_events)
        if (e.first == session && e.second == event)
            return true;
    return false;
}

QByteArray items(std::initializer_list<std::pair<int, QByteArray>> list)
{
    QByteArray out;
    for (const auto &i : list) {
        out.append(char(i.first));
        out.append(char(i.second.size()));
        out.append(i.second);
    }
    return out;
}

QByteArray byte(int v)
{
    return QByteArray(1, char(v));
}

ZELRTC_MediaMetadata record(const char *id, uint8_t direction)
{
    ZELRTC_MediaMetadata m;
    memset(&m, 0, sizeof(m));
    std::snprintf(m.streamId, sizeof(m.streamId), "%s", id);
    m.direction = direction;
    m.ssrc = 1000;
    m.videoEnable = 1;
    m.videoCodec = 1;
    m.videoPt = 96;
    m.videoBitrate = 2000;
    m.streamChannel = 1;
    m.streamType = 1;
    return m;
}

// One RTP packet of SSRC ssrc, sequence seq, payload type 96.
std::vector<uint8_t> rtp(uint32_t ssrc, uint16_t seq, size_t payload)
{
    std::vector<uint8_t> p(12 + payload, 0x41);
    p[0] = 0x80;
    p[1] = 0x60;
    p[2] = uint8_t(seq >> 8);
    p[3] = uint8_t(seq);
    p[8] = uint8_t(ssrc >> 24);
    p[9] = uint8_t(ssrc >> 16);
    p[10] = uint8_t(ssrc >> 8);
    p[11] = uint8_t(ssrc);
    return p;
}

} // namespace

class TestZelrtcLiveFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mediaAndDataFrames();
    void signallingFrames();
    void receivedFrames();
    void earlyRtpIsCached();
    void heartbeatRoundTrip();
    void featureUpdate();
    void ringAndInterval();
    void cleanupTestCase();

private:
    // The frames of one type the server received since the last clear.
    QList<LiveServer::Tapped> tapped(int type) const
    {
        QList<LiveServer::Tapped> out;
        for (const LiveServer::Tapped &t : const_cast<LiveServer &>(m_server).tapped())
            if (t.type == type)
                out << t;
        return out;
    }
    bool waitTapped(int type, int count = 1)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (tapped(type).size() >= count)
                return true;
            QTest::qWait(5);
        }
        return false;
    }
    template <typename F> bool waitFor(F f, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (f())
                return true;
            QTest::qWait(5);
        }
        return false;
    }

    QTemporaryDir m_tlsDir;
    LiveServer m_server;
    ZELRTC_Handle m_pub = nullptr;   // TCP only
    ZELRTC_Handle m_sub = nullptr;
};

void TestZelrtcLiveFrames::initTestCase()
{
    QVERIFY(m_tlsDir.isValid());
    const QJsonObject cloud{{"token_secret", QString::fromLatin1(kSecret)},
                            {"tls_dir", m_tlsDir.filePath("tls")},
                            {"live", QJsonObject{{"keepalive_ms", 60000}}}};   // no heartbeats of their own
    QString error;
    QVERIFY2(m_server.start(cloud, QHostAddress::LocalHost, &error), qPrintable(error));
    QCOMPARE(ZELRTC_SetProperties(0, "frames"), 0);
    QCOMPARE(ZELRTC_SetProperties(1, "debug"), 0);
    QCOMPARE(ZELRTC_SetProperties(42, "1"), 0);   // stream encryption
    QCOMPARE(ZELRTC_SetProperties(60, m_server.caFile().toLocal8Bit().constData()), 0);
    QCOMPARE(ZELRTC_Startup(nullptr, onLog, nullptr, 0, 0), 0);
    const QByteArray token =
        CloudToken::make(kSecret, "frames", QDateTime::currentSecsSinceEpoch() + 600);
    m_pub = ZELRTC_OpenMulticast("127.0.0.1", m_server.tcpPort(), token.constData(), 0, onEvent,
                                 onData, nullptr, 1, 0);
    m_sub = ZELRTC_OpenMulticast("127.0.0.1", m_server.tcpPort(), token.constData(), 0, onEvent,
                                 onData, nullptr, 0, 0);
    QVERIFY(m_pub && m_sub);
    QVERIFY(waitFor([&] { return hasEvent(m_pub, 1) && hasEvent(m_sub, 1); }, 8000));
    m_server.setTap(true);
    const ZELRTC_MediaMetadata cam = record("cam", 1);
    QCOMPARE(ZELRTC_Publish(m_pub, &cam, nullptr, nullptr, nullptr), 0);
    QVERIFY(waitFor([&] { return dataCount(m_pub, 8, "cam") == 1; }));
    QCOMPARE(ZELRTC_Subscribe(m_sub, "cam", nullptr, nullptr), 0);
    QVERIFY(waitFor([&] { return dataCount(m_sub, 1, "cam") == 1; }));
}

void TestZelrtcLiveFrames::cleanupTestCase()
{
    ZELRTC_CloseMulticast(m_pub);
    ZELRTC_CloseMulticast(m_sub);
    QVERIFY(waitFor([&] { return hasEvent(m_pub, 15) && hasEvent(m_sub, 15); }));
    ZELRTC_Cleanup();
}

// Media units, data and feedback leave with the items the server reads.
void TestZelrtcLiveFrames::mediaAndDataFrames()
{
    m_server.tapped().clear();
    // a kind-0 unit is a data message of its stream; kind 5 is no media unit
    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    QCOMPARE(ZELRTC_MulticastSendMediaPacket(m_pub, "cam", hello, 5, 0, 0, 0, 0, 0), 0);
    QCOMPARE(ZELRTC_MulticastSendMediaPacket(m_pub, "cam", hello, 5, 0, 0, 5, 0, 0), -1);
    QVERIFY(waitTapped(39));
    QCOMPARE(tapped(39).first().ext, items({{3, "cam"}}));
    QCOMPARE(tapped(39).first().payload, QByteArray("hello"));
    // host data with a label goes at once, with the label as its only item
    QCOMPARE(ZELRTC_MulticastSendData(m_pub, hello, 5, "note"), 0);
    QVERIFY(waitTapped(39, 2));
    QCOMPARE(tapped(39).at(1).ext, items({{11, "note"}}));

    auto *pub = static_cast<LiveConnection *>(m_pub);
    const uint8_t body[4] = {0, 1, 0, 0};
    const std::vector<uint8_t> packet = rtp(1000, 7, 4);
    QVERIFY(onEngine([&] {
        pub->RtpFeedback(1, "cam", body, 4, 96);
        pub->RtpFeedback(0, "cam", body, 4, 96);
        pub->RtpPacket("cam", packet.data(), (int)packet.size(), 0, 1, false);
    }));
    QVERIFY(waitTapped(13) && waitTapped(7) && waitTapped(6));
    QCOMPARE(tapped(13).first().ext, items({{3, "cam"}, {5, byte(96)}, {8, byte(1)}}));
    QCOMPARE(tapped(7).first().ext, items({{3, "cam"}, {5, byte(96)}}));
    QCOMPARE(tapped(6).first().ext, items({{3, "cam"}, {4, byte(1)}}));
    QCOMPARE(tapped(6).first().payload.size(), 16);

    // a transport answer that turns encryption on: parameter-set packets go enciphered,
    // their payload rounded up to whole words
    QVERIFY(onEngine([&] { pub->ChangeTransport("tcp"); }));
    QVERIFY(waitFor([&] { bool on = false; onEngine([&] { on = pub->EncryptionActive(); }); return on; }));
    m_server.tapped().clear();
    const std::vector<uint8_t> sps = rtp(1000, 8, 5);
    QVERIFY(onEngine([&] { pub->RtpPacket("cam", sps.data(), (int)sps.size(), 0, 0, true); }));
    QVERIFY(waitTapped(6));
    QCOMPARE(tapped(6).first().ext, items({{3, "cam"}, {10, byte(1)}}));
    QCOMPARE(tapped(6).first().payload.size(), 12 + 8);
    QCOMPARE(tapped(6).first().payload.left(12),
             QByteArray(reinterpret_cast<const char *>(sps.data()), 12));
    // a later answer without the flag leaves it on
    QCOMPARE(m_server.command("frame frames_1 8 - {\"error\":524288}"), QByteArray("ok"));
    QTest::qWait(200);
    bool still = false;
    QVERIFY(onEngine([&] { still = pub->EncryptionActive(); }));
    QVERIFY(still);

    // the wrong direction on either side: -1 and nothing sent
    m_server.tapped().clear();
    auto *sub = static_cast<LiveConnection *>(m_sub);
    int unpublished = 0, unsubscribed = 0;
    bool last = true;
    QVERIFY(onEngine([&] {
        unpublished = sub->Unpublish("cam");
        unsubscribed = pub->Unsubscribe("cam", last);
    }));
    QCOMPARE(unpublished, -1);
    QCOMPARE(unsubscribed, -1);
    QVERIFY(!last);
    QTest::qWait(200);
    QVERIFY(tapped(34).isEmpty() && tapped(35).isEmpty());
}

// Heartbeat answers give round-trip samples: a window of ten, an old answer ignored.
void TestZelrtcLiveFrames::heartbeatRoundTrip()
{
    auto *pub = static_cast<LiveConnection *>(m_pub);
    auto answer = [&](uint64_t age) {
        return m_server.command("heartbeat frames_1 " + QByteArray::number(
                                                          (qulonglong)(tmr_jiffies() - age)));
    };
    auto avg = [&] {
        uint32_t v = 0;
        onEngine([&] { v = pub->AvgRtt(); });
        return v;
    };
    QCOMPARE(answer(3000), QByteArray("ok"));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(answer(400), QByteArray("ok"));
    QVERIFY(waitFor([&] { const uint32_t a = avg(); return a >= 400 && a <= 420; }));
    QCOMPARE(answer(10001), QByteArray("ok"));
    QTest::qWait(200);
    const uint32_t a = avg();
    QVERIFY2(a >= 400 && a <= 420, QByteArray::number(a));
}

// Publish and subscribe requests carry only what was given.
void TestZelrtcLiveFrames::signallingFrames()
{
    m_server.tapped().clear();
    const ZELRTC_MediaMetadata other = record("other", 1);
    QCOMPARE(ZELRTC_Publish(m_pub, &other, nullptr, nullptr, nullptr), 0);
    QCOMPARE(ZELRTC_Subscribe(m_sub, "other", "", ""), 0);
    QVERIFY(waitTapped(32) && waitTapped(33));
    const LiveServer::Tapped pub = tapped(32).first();
    QCOMPARE(pub.ext, items({{3, "other"}, {11, "publish"}}));
    const QJsonObject o = QJsonDocument::fromJson(pub.payload).object();
    QVERIFY(o.value("metadata").isObject());
    QVERIFY(!o.contains("username") && !o.contains("password") && !o.contains("profile"));
    // a subscribe without a user name: only the stream id, no payload, no request name
    QCOMPARE(tapped(33).first().ext, items({{3, "other"}}));
    QVERIFY(tapped(33).first().payload.isEmpty());
    // with one: the name item and both members
    m_server.tapped().clear();
    QCOMPARE(ZELRTC_Subscribe(m_sub, "other", "u", "p"), 0);
    QVERIFY(waitTapped(33));
    QCOMPARE(tapped(33).first().ext, items({{3, "other"}, {11, "subscribe"}}));
    QCOMPARE(QJsonDocument::fromJson(tapped(33).first().payload).object(),
             (QJsonObject{{"username", "u"}, {"password", "p"}}));
    QVERIFY(logCount("Subscribe stream: {\"username\":\"***\",\"password\":\"***\"}") == 1);
}

// Announcements of the wrong size, data messages with and without a stream id, and
// key-frame requests.
void TestZelrtcLiveFrames::receivedFrames()
{
    const int records = dataCount(m_sub, 1, "cam");
    QCOMPARE(m_server.command("announce frames_2 cam 67"), QByteArray("ok"));
    QCOMPARE(m_server.command("announce frames_2 cam 69"), QByteArray("ok"));
    QCOMPARE(m_server.command("announce frames_2 cam"), QByteArray("ok"));
    QVERIFY(waitFor([&] { return dataCount(m_sub, 1, "cam") == records + 1; }));
    QTest::qWait(100);
    QCOMPARE(dataCount(m_sub, 1, "cam"), records + 1);

    QCOMPARE(m_server.command("frame frames_2 39 - greeting"), QByteArray("ok"));
    QCOMPARE(m_server.command("frame frames_2 3 cam hi"), QByteArray("ok"));
    QCOMPARE(m_server.command("frame frames_2 37 - -"), QByteArray("ok"));
    QCOMPARE(m_server.command("frame frames_2 37 cam -"), QByteArray("ok"));
    QVERIFY(waitFor([&] { return dataCount(m_sub, 3, "cam") == 1; }));
    std::lock_guard<std::mutex> l(g_lock);
    int nullData = 0, camData = 0, keyRequests = 0;
    for (const Received &r : g_data) {
        if (r.session != m_sub)
            continue;
        nullData += r.kind == 9 && r.nullStream && r.data == "greeting";
        camData += r.kind == 9 && r.stream == "cam" && r.data == "hi";
        keyRequests += r.kind == 3;
    }
    QCOMPARE(nullData, 1);
    QCOMPARE(camData, 1);
    QCOMPARE(keyRequests, 1);
}

// RTP of a stream that is not open yet waits, up to the maximum plus one packet; the first
// packet after the stream opened takes the list away; old lists are dropped.
void TestZelrtcLiveFrames::earlyRtpIsCached()
{
    auto *sub = static_cast<LiveConnection *>(m_sub);
    const std::vector<uint8_t> mine = rtp(77, 1, 8), theirs = rtp(88, 1, 8);
    size_t held = 0;
    QVERIFY(onEngine([&] {
        for (int i = 0; i < 502; ++i)
            sub->PutRtpCache("late", (i % 2 ? theirs : mine).data(), 20, 0);
        held = sub->RtpCacheSize("late");
    }));
    QCOMPARE(held, size_t(501));
    QCOMPARE(logCount("RTP cache full! streamId: late"), 1);
    // no stream: the packet is refused and the caller keeps it
    int rc = 0;
    QVERIFY(onEngine([&] { rc = sub->HandleRtpPacket("late", mine.data(), 20, 0, 0); }));
    QCOMPARE(rc, -1);
    const ZELRTC_MediaMetadata late = record("late", 1);
    QVERIFY(onEngine([&] {
        sub->OnRecvMediaMetadata(&late);
        rc = sub->HandleRtpPacket("late", mine.data(), 20, 0, 0);
        held = sub->RtpCacheSize("late");
    }));
    QCOMPARE(rc, 0);
    QCOMPARE(held, size_t(0));
    // a list older than 30 s goes
    QVERIFY(onEngine([&] {
        sub->PutRtpCache("stale", mine.data(), 20, 0);
        sub->CleanExpiredRtpCache(tmr_jiffies() + 29000);
        held = sub->RtpCacheSize("stale");
    }));
    QCOMPARE(held, size_t(1));
    QVERIFY(onEngine([&] {
        sub->CleanExpiredRtpCache(tmr_jiffies() + 30001);
        held = sub->RtpCacheSize("stale");
    }));
    QCOMPARE(held, size_t(0));
}

// A new feature text goes to every ready session as it stands.
void TestZelrtcLiveFrames::featureUpdate()
{
    m_server.tapped().clear();
    QCOMPARE(ZELRTC_SetProperties(54, "hd,fec"), 0);
    QVERIFY(waitTapped(38, 2));
    for (const LiveServer::Tapped &t : tapped(38)) {
        QVERIFY(t.ext.isEmpty());
        QCOMPARE(t.payload, QByteArray("hd,fec"));
    }
}

// The send ring's back-pressure, the IO interval's range and a second start.
void TestZelrtcLiveFrames::ringAndInterval()
{
    QCOMPARE(ZELRTC_MulticastSetAsyncIOInterval(m_sub, 0), -1);
    QCOMPARE(ZELRTC_MulticastSetAsyncIOInterval(m_sub, 101), -1);
    QCOMPARE(ZELRTC_MulticastSetAsyncIOInterval(m_sub, 1), 0);
    QCOMPARE(ZELRTC_MulticastSetAsyncIOInterval(m_sub, 100), 0);
    QCOMPARE(ZELRTC_MulticastSetAsyncIOInterval(m_sub, 10), 0);
    QCOMPARE(ZELRTC_MulticastSetAsyncIOInterval(&m_server, 10), 13);
    int again = -1;
    QVERIFY(onEngine([&] { again = static_cast<LiveConnection *>(m_sub)->Start(); }));
    QCOMPARE(again, 0);
    QCOMPARE(logCount("Connect to server"), 2);   // one per session, none for the second start

    // a session that never gets ready never drains its ring: it fills and says so
    m_server.command("fault silent-login 1");
    const QByteArray token =
        CloudToken::make(kSecret, "frames", QDateTime::currentSecsSinceEpoch() + 600);
    ZELRTC_Handle idle = ZELRTC_OpenMulticast("127.0.0.1", m_server.tcpPort(), token.constData(),
                                              0, onEvent, onData, nullptr, 0, 0);
    QVERIFY(idle);
    std::vector<uint8_t> unit(2000, 7);
    int accepted = 0, rc = 0;
    for (int i = 0; i < 10000 && (rc = ZELRTC_MulticastSendMediaPacket(idle, "x", unit.data(), 2000,
                                                                      0, 0, 2, 0, 0)) == 0;
         ++i)
        ++accepted;
    QCOMPARE(rc, 16);
    QVERIFY(accepted > 0);
    uint32_t freeBytes = 0;
    QCOMPARE(ZELRTC_MulticastIsBufferFull(idle, &freeBytes), 16);
    QVERIFY(freeBytes < 2000);
    QCOMPARE(ZELRTC_MulticastSendData(idle, nullptr, 0, "x"), -1);
    QCOMPARE(ZELRTC_CloseMulticast(idle), 0);
    QVERIFY(waitFor([&] { return hasEvent(idle, 15); }));
    QCOMPARE(ZELRTC_MulticastIsBufferFull(idle, &freeBytes), 13);
    m_server.command("fault silent-login 0");
}

QTEST_GUILESS_MAIN(TestZelrtcLiveFrames)
#include "tst_zelrtc_live_frames.moc"
