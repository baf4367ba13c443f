// The P2P path on loopback: reliable-data segments and acknowledgements, the NAT type test
// against scripted servers, the P2P connection's candidates, give-up rules, echo window and
// liveness, and the transport's address rules. The NAT kinds themselves are shown between
// network namespaces (tst_zelrtc_p2p_netns).

#include "data_pack.h"
#include "data_unpack.h"
#include "engine_call.h"
#include "ext_helper.h"
#include "nat_detector.h"
#include "p2p_connection.h"
#include "p2p_transport.h"
#include "rtc_connection.h"
#include "zelrtc.h"
#include "zelrtc_config.h"
#include "zelrtc_fsm.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <mutex>
#include <set>

using namespace zelrtc;
using zelrtc_test::onEngine;

namespace {

std::mutex g_lock;
std::vector<std::string> g_logs;
std::vector<std::string> g_data;
std::vector<int> g_events;

void onLog(int, const char *line, int len, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_logs.emplace_back(line, (size_t)len);
}

void onData(ZELRTC_Handle, const char *, int kind, const uint8_t *data, unsigned len, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    if (kind == 0)
        g_data.emplace_back((const char *)data, len);
}

void onEvent(ZELRTC_Handle, int event, int, const uint8_t *, unsigned, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_events.push_back(event);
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

void clearAll()
{
    std::lock_guard<std::mutex> l(g_lock);
    g_logs.clear();
    g_data.clear();
    g_events.clear();
}

std::vector<std::string> received()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_data;
}

// A transport whose frames are caught instead of sent.
class CaptureTransport : public P2PTransport {
public:
    explicit CaptureTransport(RtcConnection *c = nullptr, P2PConnection *p = nullptr)
        : P2PTransport(c, p, "127.0.0.2", 1)
    {
    }
    int SendFrame(int type, const uint8_t *data, uint32_t length) override
    {
        frames.push_back({type, std::vector<uint8_t>(data, data + length)});
        return 0;
    }
    struct Frame {
        int type;
        std::vector<uint8_t> bytes;
    };
    std::vector<Frame> frames;
};

uint64_t g_fakeNow = 1000;
uint64_t fakeClock()
{
    return g_fakeNow;
}

uint16_t be16(const uint8_t *p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}
uint32_t be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// One data segment as a sender builds it.
std::vector<uint8_t> segment(uint8_t kind, uint32_t offset, uint16_t count, uint32_t total,
                             uint32_t index, uint16_t seq, const std::string &payload)
{
    std::vector<uint8_t> s(19 + payload.size());
    s[0] = kind;
    s[1] = (uint8_t)(payload.size() >> 8);
    s[2] = (uint8_t)payload.size();
    for (int i = 0; i < 4; ++i) {
        s[3 + i] = (uint8_t)(offset >> (24 - 8 * i));
        s[9 + i] = (uint8_t)(total >> (24 - 8 * i));
        s[13 + i] = (uint8_t)(index >> (24 - 8 * i));
    }
    s[7] = (uint8_t)(count >> 8);
    s[8] = (uint8_t)count;
    s[17] = (uint8_t)(seq >> 8);
    s[18] = (uint8_t)seq;
    memcpy(s.data() + 19, payload.data(), payload.size());
    return s;
}

RtcConnection *answerer()
{
    return new RtcConnection(7, nullptr, onEvent, onData, nullptr, nullptr, 0);
}

RtcConnection *callerConn(int mode = 0)
{
    return new RtcConnection(8, nullptr, mode, 0, "bob", nullptr, onEvent, onData, nullptr, nullptr,
                             0, nullptr, nullptr, 0, false, false, false, 0);
}

// NAT test servers scripted by the test: No.1 (with a second address and a second port)
// and No.2, all on loopback.
struct ScriptedNat {
    QUdpSocket no1, no1Alt, no1Port, no2, stranger;
    // What each server answers: an empty WAN address means no answer.
    QByteArray wan1 = "198.51.100.7";
    quint16 port1 = 40000;
    bool answerOtherAddress = false, answerOtherPort = false;
    QByteArray wan2 = "198.51.100.7";
    quint16 port2 = 40000;
    bool omitWanTag = false;      // answers without tag 164
    int delayNo1Ms = 0;           // answers of No.1 arrive this late
    bool fromStranger = false;    // No.1's answers come from another port
    bool badInTurn = false;       // No.1 answers late, without tag 164, from a stranger, in turn
    QList<qint64> no1Times;       // when No.1 got each plain request
    QElapsedTimer clock;

    bool start()
    {
        clock.start();
        if (!no1.bind(QHostAddress("127.0.0.1"), 0) || !no1Alt.bind(QHostAddress("127.0.0.2"), 0) ||
            !no1Port.bind(QHostAddress("127.0.0.1"), 0) || !no2.bind(QHostAddress("127.0.0.3"), 0) ||
            !stranger.bind(QHostAddress("127.0.0.1"), 0))
            return false;
        QObject::connect(&no1, &QUdpSocket::readyRead, [this] { serve(no1, true); });
        QObject::connect(&no2, &QUdpSocket::readyRead, [this] { serve(no2, false); });
        return true;
    }
    QString list() const
    {
        return QString("127.0.0.1:%1,127.0.0.3:%2").arg(no1.localPort()).arg(no2.localPort());
    }
    static QByteArray answer(uint16_t id, const QByteArray &wan, quint16 port, bool withWan)
    {
        uint8_t b[128];
        uint32_t pos = 0;
        const uint8_t ext = uint8_t(4 + (withWan ? 2 + wan.size() : 0) + 4);
        ExtHelper::WithoutPayloadHeader(b, pos, kMsgHolePunchAnswer, ext);
        ExtHelper::Write(b, pos, kTagTransaction, id);
        if (withWan)
            ExtHelper::Write(b, pos, kTagMappedIp, wan.toStdString());
        ExtHelper::Write(b, pos, kTagMappedPort, port);
        return QByteArray((const char *)b, (int)pos);
    }
    void serve(QUdpSocket &s, bool first)
    {
        while (s.hasPendingDatagrams()) {
            const QNetworkDatagram d = s.receiveDatagram();
            const QByteArray q = d.data();
            FrameView f;
            if (ExtHelper::ParseDatagram((const uint8_t *)q.constData(), q.size(), f) !=
                ExtHelper::kComplete)
                continue;
            ExtHelper::ItemMap items;
            ExtHelper::ParseExtHeader(f.ext, f.extLen, items);
            uint16_t id = 0;
            ExtHelper::Read(&items, kTagTransaction, id);
            const bool otherAddr = items.count(kTagOtherAddress), otherPort = items.count(kTagOtherPort);
            QUdpSocket *out = &s;
            QByteArray wan = first ? wan1 : wan2;
            const quint16 port = first ? port1 : port2;
            if (first && otherAddr) {
                if (!answerOtherAddress)
                    continue;
                out = &no1Alt;
            } else if (first && otherPort) {
                if (!answerOtherPort)
                    continue;
                out = &no1Port;
            }
            bool omit = omitWanTag, late = delayNo1Ms > 0;
            if (first && !otherAddr && !otherPort) {
                no1Times << clock.elapsed();
                const int turn = int(no1Times.size() - 1) % 3;
                if (fromStranger || (badInTurn && turn == 2))
                    out = &stranger;
                omit = omit || (badInTurn && turn == 1);
                late = late || (badInTurn && turn == 0);
            }
            if (wan.isEmpty())
                continue;
            const QByteArray a = answer(id, wan, port, !omit);
            const QHostAddress to = d.senderAddress();
            const quint16 toPort = quint16(d.senderPort());
            if (first && late && !otherAddr && !otherPort)
                QTimer::singleShot(delayNo1Ms > 0 ? delayNo1Ms : 1500, out, [out, a, to, toPort] { out->writeDatagram(a, to, toPort); });
            else
                out->writeDatagram(a, to, toPort);
        }
    }
};

} // namespace

class TestZelrtcP2P : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(ZELRTC_SetProperties(0, "alice"), 0);
        QCOMPARE(ZELRTC_SetProperties(1, "debug"), 0);
        QCOMPARE(ZELRTC_Startup(nullptr, onLog, nullptr, 0, 0), 0);
    }
    void cleanupTestCase() { ZELRTC_Cleanup(); }

    void segmentsOut_data();
    void segmentsOut();
    void sendBufferLimits();
    void acknowledgements();
    void resendTimes_data();
    void resendTimes();
    void receiverCases();
    void receiverRefusesForgedSizes();
    void wholeMessageRoundTrip();

    void natServerList_data();
    void natServerList();
    void natPortSearch();
    void natTypes_data();
    void natTypes();
    void natTimersByOperator();

    void privateAddresses_data();
    void privateAddresses();
    void startWithoutLocalAddress();
    void candidatesRules();
    void giveUpByNatPair_data();
    void giveUpByNatPair();
    void giveUpWithoutWanRestartsOnce();
    void echoWindow();
    void livenessTakesOverOrFallsBack();
    void unhealthyStreamsCostTheScore();
    void transportAddressRules();
    void collisionPass_data();
    void collisionPass();
};

// ---- reliable data -----------------------------------------------------------------------

void TestZelrtcP2P::segmentsOut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("1280 one segment") << 1280 << QList<int>{0x0D} << QList<int>{1280};
    QTest::newRow("1281 first and last") << 1281 << QList<int>{0x0C, 0x0F} << QList<int>{1280, 1};
    QTest::newRow("3000 with a middle") << 3000 << QList<int>{0x0C, 0x08, 0x0F}
                                        << QList<int>{1280, 1280, 440};
}

void TestZelrtcP2P::segmentsOut()
{
    QFETCH(int, length);
    QFETCH(QList<int>, kinds);
    QFETCH(QList<int>, lengths);
    QList<int> gotKinds, gotLengths, offsets, counts, totals;
    int rc = -99;
    QVERIFY(onEngine([&] {
        CaptureTransport t;
        DataPack pack(nullptr, nullptr, 262144);
        std::vector<uint8_t> data((size_t)length, 0x5a);
        rc = pack.Input(data.data(), (uint32_t)length, &t);
        for (const auto &f : t.frames) {
            QCOMPARE(f.type, 3);
            gotKinds << f.bytes[0];
            gotLengths << be16(&f.bytes[1]);
            offsets << (int)be32(&f.bytes[3]);
            counts << be16(&f.bytes[7]);
            totals << (int)be32(&f.bytes[9]);
        }
    }));
    QCOMPARE(rc, 0);
    QCOMPARE(gotKinds, kinds);
    QCOMPARE(gotLengths, lengths);
    for (int i = 0; i < kinds.size(); ++i) {
        QCOMPARE(offsets[i], i * 1280);
        QCOMPARE(counts[i], kinds.size());
        QCOMPARE(totals[i], length);
    }
}

void TestZelrtcP2P::sendBufferLimits()
{
    int big = 0, tooBig = 0, second = 0, empty = 0;
    size_t framesAfterSecond = 0, frames = 0;
    QVERIFY(onEngine([&] {
        CaptureTransport t;
        std::vector<uint8_t> data(256001, 1);
        DataPack a(nullptr, nullptr, 262144);
        big = a.Input(data.data(), 256000, &t);       // 200 segments
        frames = t.frames.size();
        second = a.Input(data.data(), 10, &t);        // the first is still in flight
        framesAfterSecond = t.frames.size();
        DataPack b(nullptr, nullptr, 262144);
        tooBig = b.Input(data.data(), 256001, &t);
        empty = b.Input(data.data(), 0, &t);
    }));
    QCOMPARE(big, 0);
    QCOMPARE(frames, (size_t)200);
    QCOMPARE(second, 16);
    QCOMPARE(framesAfterSecond, frames);
    QCOMPARE(tooBig, 16);
    QCOMPARE(empty, -1);
}

void TestZelrtcP2P::acknowledgements()
{
    // wrap at 65535: one entry at 65535 with bit 0 acknowledges 65535 and 0
    size_t left = 99;
    bool finished = false;
    QVERIFY(onEngine([&] {
        CaptureTransport t;
        DataPack pack(nullptr, nullptr, 262144);
        pack.SetNextSeq(65535);
        std::vector<uint8_t> data(1281 + 1280, 2);    // 65535, 0, 1
        pack.Input(data.data(), (uint32_t)data.size(), &t);
        uint8_t ack[25] = {0x17, 0, 6, 0, 0, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0,
                           0xff, 0xff, 0, 0, 0, 1};
        pack.Feedback(ack, sizeof(ack));
        left = pack.PendingCount();
        // a single acknowledgement (length field 0) names the last one
        uint8_t single[19] = {0x17};
        single[18] = 1;
        pack.Feedback(single, sizeof(single));
        finished = pack.IsFinished();
    }));
    QCOMPARE(left, (size_t)1);
    QVERIFY(finished);

    // receiver side: 5, 7 and 40 give two entries, (5, bit 1) and (40, none)
    std::vector<uint8_t> built;
    QVERIFY(onEngine([&] {
        DataUnPack unpack(nullptr, 262144);
        for (uint16_t s : {5, 7, 40})
            unpack.Input(segment(0x08, (uint32_t)s * 10, 50, 1000, 0, s, std::string(10, 'x')).data(),
                         29, nullptr);
        built = unpack.BuildACK(0);
    }));
    QCOMPARE(built.size(), (size_t)(19 + 12));
    QCOMPARE(built[0], (uint8_t)0x17);
    QCOMPARE(be16(&built[1]), (uint16_t)12);
    QCOMPARE(be16(&built[7]), (uint16_t)1);
    QCOMPARE(be32(&built[9]), 12u);
    QCOMPARE(be16(&built[19]), (uint16_t)5);
    QCOMPARE(be32(&built[21]), 2u);
    QCOMPARE(be16(&built[25]), (uint16_t)40);
    QCOMPARE(be32(&built[27]), 0u);
}

void TestZelrtcP2P::resendTimes_data()
{
    QTest::addColumn<int>("rttUpdate");
    QTest::addColumn<int>("notYet");
    QTest::addColumn<int>("due");
    QTest::newRow("rtt 10 on a WAN path: 3 x rtt") << 10 << 30 << 31;
    QTest::newRow("rtt 7: 20 ms") << 7 << 20 << 21;
    QTest::newRow("average 60 leaves rtt 10") << 60 << 30 << 31;
}

void TestZelrtcP2P::resendTimes()
{
    QFETCH(int, rttUpdate);
    QFETCH(int, notYet);
    QFETCH(int, due);
    size_t before = 0, after = 0, sent = 0;
    QVERIFY(onEngine([&] {
        DataPack::SetClock(fakeClock);
        g_fakeNow = 5000;
        CaptureTransport t;
        DataPack pack(nullptr, nullptr, 262144);
        pack.UpdateRTT((uint32_t)rttUpdate);
        uint8_t byte = 7;
        pack.Input(&byte, 1, &t);
        sent = t.frames.size();
        g_fakeNow += (uint64_t)notYet;
        pack.Retransmit(&t);
        before = t.frames.size();
        g_fakeNow += (uint64_t)(due - notYet);
        pack.Retransmit(&t);
        after = t.frames.size();
        DataPack::SetClock(nullptr);
    }));
    QCOMPARE(sent, (size_t)1);
    QCOMPARE(before, sent);
    QCOMPARE(after, sent + 1);
}

void TestZelrtcP2P::receiverCases()
{
    // the last segment twice: a bitmap acknowledgement, then a single one; delivered once
    clearAll();
    std::vector<CaptureTransport::Frame> acks;
    QVERIFY(onEngine([&] {
        RtcConnection *c = answerer();
        {
            CaptureTransport t;
            DataUnPack unpack(c, 262144);
            const std::string a(1280, 'a'), b = "b";
            QCOMPARE(unpack.Input(segment(0x0C, 0, 2, 1281, 0, 100, a).data(), 19 + 1280, &t), 0);
            const std::vector<uint8_t> last = segment(0x0F, 1280, 2, 1281, 0, 101, b);
            QCOMPARE(unpack.Input(last.data(), 20, &t), 0);
            QCOMPARE(unpack.Input(last.data(), 20, &t), -1);   // message index passed
            // header length field disagreeing with the datagram
            QCOMPARE(unpack.Input(last.data(), 21, &t), -1);
            acks = t.frames;
        }
        delete c;
    }));
    const std::vector<std::string> got = received();
    QCOMPARE(got.size(), (size_t)1);
    QCOMPARE(got[0], std::string(1280, 'a') + "b");
    QCOMPARE(acks.size(), (size_t)3);
    QCOMPARE(be16(&acks[1].bytes[1]), (uint16_t)6);           // bitmap: 100 with bit 0
    QCOMPARE(be16(&acks[1].bytes[19]), (uint16_t)100);
    QCOMPARE(be32(&acks[1].bytes[21]), 1u);
    QCOMPARE(acks[2].bytes.size(), (size_t)19);               // single
    QCOMPARE(be16(&acks[2].bytes[1]), (uint16_t)0);
    QCOMPARE(be16(&acks[2].bytes[17]), (uint16_t)101);
}

void TestZelrtcP2P::receiverRefusesForgedSizes()
{
    clearAll();
    uint32_t dropped = 0, expected = 99;
    QVERIFY(onEngine([&] {
        RtcConnection *c = answerer();
        {
            DataUnPack unpack(c, 262144);
            // a total above what any sender may hold: refused before any allocation
            QCOMPARE(unpack.Input(segment(0x0C, 0, 3000, 0x7fffffff, 0, 1, "x").data(), 20, nullptr), -1);
            // two segments that disagree on the message: nothing delivered from them
            unpack.Input(segment(0x0C, 0, 2, 2000, 0, 1, std::string(1000, 'p')).data(), 1019, nullptr);
            unpack.Input(segment(0x0F, 1000, 2, 1500, 0, 2, std::string(500, 'q')).data(), 519, nullptr);
            // a count reached with bytes missing is dropped, not delivered with stale bytes
            unpack.Input(segment(0x0C, 0, 2, 3000, 0, 3, std::string(100, 'r')).data(), 119, nullptr);
            unpack.Input(segment(0x0F, 100, 2, 3000, 0, 4, std::string(100, 's')).data(), 119, nullptr);
            // the next whole message goes through
            unpack.Input(segment(0x0D, 0, 1, 5, 1, 5, "whole").data(), 24, nullptr);
            dropped = unpack.Dropped();
            expected = unpack.ExpectedIndex();
        }
        delete c;
    }));
    QCOMPARE(received(), std::vector<std::string>{"whole"});
    QCOMPARE(dropped, 4u);   // the forged total, two disagreements, the uncovered message
    QCOMPARE(expected, 2u);
}

void TestZelrtcP2P::wholeMessageRoundTrip()
{
    // 256000 bytes through a lossy hop: every third segment lost once, acknowledgements
    // fed back, resends until all is through; delivered whole and once
    clearAll();
    std::string message(256000, '\0');
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = char(i * 31 + 7);
    bool finished = false;
    QVERIFY(onEngine([&] {
        DataPack::SetClock(fakeClock);
        g_fakeNow = 1;
        RtcConnection *c = answerer();
        {
            CaptureTransport out, back;
            DataPack pack(nullptr, nullptr, 262144);
            DataUnPack unpack(c, 262144);
            QCOMPARE(pack.Input((const uint8_t *)message.data(), (uint32_t)message.size(), &out), 0);
            std::set<uint16_t> lostOnce;
            for (int round = 0; round < 10 && !pack.IsFinished(); ++round) {
                for (const auto &f : out.frames) {
                    const uint16_t seq = be16(&f.bytes[17]);
                    if (seq % 3 == 0 && lostOnce.insert(seq).second)
                        continue;
                    unpack.Input(f.bytes.data(), (uint32_t)f.bytes.size(), &back);
                }
                out.frames.clear();
                for (const auto &a : back.frames)
                    pack.Feedback(a.bytes.data(), (uint32_t)a.bytes.size());
                back.frames.clear();
                g_fakeNow += 100;
                pack.Retransmit(&out);
            }
            finished = pack.IsFinished();
        }
        delete c;
        DataPack::SetClock(nullptr);
    }));
    QVERIFY(finished);
    const std::vector<std::string> got = received();
    QCOMPARE(got.size(), (size_t)1);
    QVERIFY(got[0] == message);
}

// ---- NAT type test -----------------------------------------------------------------------

void TestZelrtcP2P::natServerList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("start");
    QTest::newRow("two") << "127.0.0.1:3478,127.0.0.3:3478" << 2 << 0;
    QTest::newRow("one") << "127.0.0.1:3478" << 1 << -1;
    QTest::newRow("two colons and none skipped")
        << "127.0.0.1:3478:1,127.0.0.1,127.0.0.1:3478,127.0.0.3:3479" << 2 << 0;
    QTest::newRow("unresolvable skipped") << "no-such-host.invalid:1,127.0.0.1:2" << 1 << -1;
}

void TestZelrtcP2P::natServerList()
{
    QFETCH(QString, list);
    QFETCH(int, servers);
    QFETCH(int, start);
    clearAll();
    int n = -1, rc = 99;
    QVERIFY(onEngine([&] {
        NatDetector::SetFirstPort(0);
        NatDetector d(list.toStdString());
        n = (int)d.Servers().size();
        rc = d.Start();
        NatDetector::SetFirstPort(3489);
    }));
    QCOMPARE(n, servers);
    QCOMPARE(rc, start);
    if (start == -1)
        QCOMPARE(logCount("NAT: No NAT test server"), 1);
}

void TestZelrtcP2P::natPortSearch()
{
    // the port taken: the next one; after 65535 the search goes on at 1025
    QUdpSocket held;
    QVERIFY(held.bind(QHostAddress(QHostAddress::AnyIPv4), quint16(0)));
    const quint16 p = held.localPort();
    uint16_t got = 0, wrapped = 0;
    QUdpSocket top, low;
    const bool topHeld = top.bind(QHostAddress(QHostAddress::AnyIPv4), quint16(65535));
    const bool lowFree = low.bind(QHostAddress(QHostAddress::AnyIPv4), quint16(1025));
    low.close();
    QVERIFY(onEngine([&] {
        NatDetector d("127.0.0.1:9,127.0.0.3:9");
        NatDetector::SetFirstPort(p);
        d.Start();
        got = d.LocalPort();
        if (topHeld && lowFree) {
            NatDetector e("127.0.0.1:9,127.0.0.3:9");
            NatDetector::SetFirstPort(65535);
            e.Start();
            wrapped = e.LocalPort();
        }
        NatDetector::SetFirstPort(3489);
    }));
    QCOMPARE(got, uint16_t(p + 1));
    QVERIFY(logCount("NAT: Attempt to bind port: " + std::to_string(p + 1)) >= 1);
    if (topHeld && lowFree)
        QCOMPARE(wrapped, (uint16_t)1025);
}

void TestZelrtcP2P::natTypes_data()
{
    QTest::addColumn<QByteArray>("wan1");
    QTest::addColumn<bool>("otherAddress");
    QTest::addColumn<QByteArray>("wan2");
    QTest::addColumn<int>("port2");
    QTest::addColumn<bool>("otherPort");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("secondWan");
    QTest::newRow("full cone") << QByteArray("198.51.100.7") << true << QByteArray() << 0 << false
                               << 1 << QByteArray();
    QTest::newRow("symmetric, other port") << QByteArray("198.51.100.7") << false
                                           << QByteArray("198.51.100.7") << 40002 << false << 4
                                           << QByteArray();
    QTest::newRow("symmetric with CGN") << QByteArray("198.51.100.7") << false
                                        << QByteArray("198.51.100.8") << 40000 << false << 4
                                        << QByteArray("198.51.100.8");
    QTest::newRow("restricted cone") << QByteArray("198.51.100.7") << false
                                     << QByteArray("198.51.100.7") << 40000 << true << 2
                                     << QByteArray();
    QTest::newRow("port-restricted cone") << QByteArray("198.51.100.7") << false
                                          << QByteArray("198.51.100.7") << 40000 << false << 3
                                          << QByteArray();
    // this host holds 127.0.0.1, so an answer naming it is a public host
    QTest::newRow("public host, open") << QByteArray("127.0.0.1") << true << QByteArray() << 0
                                       << false << 1 << QByteArray();
    QTest::newRow("public host, firewall") << QByteArray("127.0.0.1") << false << QByteArray() << 0
                                           << false << 4 << QByteArray();
}

static int runNatTest(ScriptedNat &nat, QByteArray *secondWan = nullptr, int timeoutMs = 20000)
{
    Config *cfg = Config::Instance();
    NatDetector *d = nullptr;
    bool ok = onEngine([&] {
        cfg->SetNatType(0);
        cfg->SetSecondWanIP(std::string());
        d = new NatDetector(nat.list().toStdString());
        NatDetector::SetFirstPort(0);
        d->Start();
        NatDetector::SetFirstPort(3489);
    });
    if (!ok)
        return -100;
    QElapsedTimer t;
    t.start();
    bool ended = false;
    while (!ended && t.elapsed() < timeoutMs) {
        QTest::qWait(20);
        onEngine([&] { ended = d->PendingCount() == 0; });
    }
    int type = -1;
    onEngine([&] {
        type = ended ? (int)cfg->GetNatType() : -1;
        if (secondWan)
            *secondWan = QByteArray::fromStdString(cfg->GetSecondWanIP());
        delete d;
        cfg->SetNatType(0);
    });
    return type;
}

void TestZelrtcP2P::natTypes()
{
    QFETCH(QByteArray, wan1);
    QFETCH(bool, otherAddress);
    QFETCH(QByteArray, wan2);
    QFETCH(int, port2);
    QFETCH(bool, otherPort);
    QFETCH(int, type);
    QFETCH(QByteArray, secondWan);
    ZELRTC_SetProperties(41, "2");   // 1000 ms timers
    ScriptedNat nat;
    QVERIFY(nat.start());
    nat.wan1 = wan1;
    nat.answerOtherAddress = otherAddress;
    nat.wan2 = wan2.isEmpty() ? wan1 : wan2;
    nat.port2 = port2 ? quint16(port2) : nat.port1;
    nat.answerOtherPort = otherPort;
    clearAll();
    QByteArray second;
    QCOMPARE(runNatTest(nat, &second), type);
    QCOMPARE(second, secondWan);
    QCOMPARE(logCount("NAT: Maybe Symmetric NAT + CGN") > 0, !secondWan.isEmpty());
}

void TestZelrtcP2P::natTimersByOperator()
{
    // No.1 silent: five requests, then UDP forbidden; answers that come late, lack tag 164
    // or come from a stranger's port change nothing
    ZELRTC_SetProperties(41, "2");
    for (bool bad : {false, true}) {
        ScriptedNat nat;
        QVERIFY(nat.start());
        if (bad)
            nat.badInTurn = true;
        else
            nat.wan1.clear();
        QCOMPARE(runNatTest(nat), 5);
        QCOMPARE(nat.no1Times.size(), 5);
        const qint64 gap = nat.no1Times[1] - nat.no1Times[0];
        QVERIFY2(gap >= 950 && gap < 1900, qPrintable(QString::number(gap)));
    }
    // the default operator (127) doubles the timers
    ZELRTC_SetProperties(41, "127");
    ScriptedNat nat;
    QVERIFY(nat.start());
    nat.wan1.clear();
    Config *cfg = Config::Instance();
    NatDetector *d = nullptr;
    QVERIFY(onEngine([&] {
        d = new NatDetector(nat.list().toStdString());
        NatDetector::SetFirstPort(0);
        d->Start();
        NatDetector::SetFirstPort(3489);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(nat.no1Times.size() >= 2, 8000);
    QVERIFY(onEngine([&] {
        delete d;
        cfg->SetNatType(0);
    }));
    QVERIFY(nat.no1Times[1] - nat.no1Times[0] >= 1950);
    ZELRTC_SetProperties(41, "2");
}

// ---- P2P connection --------------------------------------------------------------------

void TestZelrtcP2P::privateAddresses_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("172.15.0.1") << "172.15.0.1" << false;
    QTest::newRow("172.16.0.1") << "172.16.0.1" << true;
    QTest::newRow("172.31.255.255") << "172.31.255.255" << true;
    QTest::newRow("172.32.0.1") << "172.32.0.1" << false;
    QTest::newRow("10.1.2.3") << "10.1.2.3" << true;
    QTest::newRow("192.168.1.1") << "192.168.1.1" << true;
    QTest::newRow("192.169.1.1") << "192.169.1.1" << false;
    QTest::newRow("three parts") << "10.1.2" << false;
    QTest::newRow("five parts") << "10.1.2.3.4" << false;
}

void TestZelrtcP2P::privateAddresses()
{
    QFETCH(QString, ip);
    QFETCH(bool, isPrivate);
    QCOMPARE(P2PTransport::IsPrivateIPv4(ip.toStdString()), isPrivate);
}

void TestZelrtcP2P::startWithoutLocalAddress()
{
    clearAll();
    int rc = 0;
    bool over = false;
    size_t transports = 9;
    QVERIFY(onEngine([&] {
        std::vector<NicInfo> &nics = Config::Instance()->GetNicList();
        const std::vector<NicInfo> saved = nics;
        nics.clear();
        nics.push_back({"lo", "127.0.0.1", 2});
        nics.push_back({"lo", "::1", 23});
        nics.push_back({"eth0", "fe80::1", 23});
        RtcConnection *c = callerConn();
        {
            P2PConnection p(c);
            rc = p.Start(1);
            over = p.IsOver();
            transports = p.GetTransports().size();
        }
        delete c;
        nics = saved;
    }));
    QCOMPARE(rc, -1);
    QVERIFY(over);
    QCOMPARE(transports, (size_t)0);
    QCOMPARE(logCount("Unable to start P2P without obtaining local IP"), 1);
}

void TestZelrtcP2P::candidatesRules()
{
    int early = 0, peerAfterZero = -1, peerAfterFive = -1, remote = -1;
    size_t afterRemote = 0, afterTrickle = 0, afterRepeat = 0;
    QVERIFY(onEngine([&] {
        std::vector<NicInfo> &nics = Config::Instance()->GetNicList();
        const std::vector<NicInfo> saved = nics;
        nics = {{"lo", "127.0.0.1", 2}};   // the gather it starts opens nothing
        RtcConnection *c = callerConn();
        {
            P2PConnection p(c);
            // a caller refuses trickled candidates before its own description went out
            early = p.AddCandidates("{\"candidates\":[{\"ip\":\"127.0.0.9\",\"port\":9,\"type\":1}],\"nat\":3}");
            c->SetPeerNatType(2);
            p.SetDescriptionFlags(true, false);
            ZelrtcFsm::Initialize(c->GetFsm(), nullptr, nullptr, c);   // not on P2P
            remote = p.SetRemoteDescription(
                "{\"candidates\":[{\"ip\":\"127.0.0.9\",\"port\":9,\"type\":0},"
                "{\"ip\":\"\",\"port\":9,\"type\":0},{\"ip\":\"127.0.0.9\",\"port\":0,\"type\":0}],\"nat\":0}");
            peerAfterZero = c->GetPeerNatType();
            afterRemote = p.GetPeerCandidates().size();
            // the same entry trickled is known already; a new one is added
            p.AddCandidates("{\"launch\":7,\"candidates\":[{\"ip\":\"127.0.0.9\",\"port\":9,\"type\":0},"
                            "{\"ip\":\"127.0.0.10\",\"port\":10,\"type\":1}],\"nat\":5}");
            peerAfterFive = c->GetPeerNatType();
            afterTrickle = p.GetPeerCandidates().size();
            // a remote description appends again, duplicates included
            p.SetRemoteDescription("{\"candidates\":[{\"ip\":\"127.0.0.9\",\"port\":9,\"type\":0}]}");
            afterRepeat = p.GetPeerCandidates().size();
        }
        delete c;
        nics = saved;
    }));
    QCOMPARE(early, -1);
    QCOMPARE(remote, 0);
    QCOMPARE(peerAfterZero, 2);
    QCOMPARE(peerAfterFive, 2);
    QCOMPARE(afterRemote, (size_t)1);
    QCOMPARE(afterTrickle, (size_t)2);
    QCOMPARE(afterRepeat, (size_t)3);
}

void TestZelrtcP2P::giveUpByNatPair_data()
{
    QTest::addColumn<int>("peer");
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("overAt");   // the attempt that gives up; 0: none within 20
    QTest::newRow("symmetric peer, port-restricted here") << 4 << 3 << 3;
    QTest::newRow("port-restricted peer, symmetric here") << 3 << 4 << 3;
    QTest::newRow("both cones") << 3 << 1 << 6;
    QTest::newRow("both symmetric") << 4 << 4 << 1;
    QTest::newRow("symmetric here, full-cone peer") << 1 << 4 << 0;
}

void TestZelrtcP2P::giveUpByNatPair()
{
    QFETCH(int, peer);
    QFETCH(int, local);
    QFETCH(int, overAt);
    // a gathered transport: the first give-up cleans up at once
    ScriptedNat server;
    QVERIFY(server.start());
    Config *cfg = Config::Instance();
    ZELRTC_SetProperties(10, "600000");   // the attempt timer never fires by itself here
    RtcConnection *c = nullptr;
    P2PConnection *p = nullptr;
    std::vector<NicInfo> saved;
    QVERIFY(onEngine([&] {
        saved = cfg->GetNicList();
        cfg->GetNicList() = {{"lo", "127.0.0.2", 2}};
        cfg->SetNatTraversalServer("127.0.0.1:" + std::to_string(server.no1.localPort()));
        c = callerConn();
        ZelrtcFsm::Initialize(c->GetFsm(), nullptr, nullptr, c);
        p = new P2PConnection(c);
        p->Start(1);
    }));
    bool gathered = false;
    for (int i = 0; i < 200 && !gathered; ++i) {
        QTest::qWait(10);
        onEngine([&] { gathered = p->AnyOneGatherDone(); });
    }
    QVERIFY(gathered);
    int at = 0;
    QVERIFY(onEngine([&] {
        cfg->SetNatType((uint32_t)local);
        c->SetPeerNatType(peer);
        p->SetDescriptionFlags(true, true);
        auto *cand = new CandidatePeer;
        cand->ip = "127.0.0.9";
        cand->port = 9;
        cand->type = 1;
        cand->expiry = tmr_jiffies() + 15000;
        p->GetPeerCandidates().push_back(cand);
        for (int i = 1; i <= 20 && !at; ++i) {
            P2PConnection::P2PTimeoutCallback(p);
            if (p->IsOver())
                at = i;
        }
        delete p;
        delete c;
        cfg->GetNicList() = saved;
        cfg->SetNatType(0);
        cfg->SetNatTraversalServer(":0");
    }));
    ZELRTC_SetProperties(10, "2000");
    QCOMPARE(at, overAt);
}

void TestZelrtcP2P::giveUpWithoutWanRestartsOnce()
{
    Config *cfg = Config::Instance();
    ZELRTC_SetProperties(10, "600000");
    size_t afterFirst = 0, afterSecond = 9;
    QVERIFY(onEngine([&] {
        RtcConnection *c = callerConn();
        ZelrtcFsm::Initialize(c->GetFsm(), nullptr, nullptr, c);
        {
            P2PConnection p(c);
            cfg->SetNatType(4);
            c->SetPeerNatType(4);   // gives up at every attempt
            p.SetDescriptionFlags(true, true);
            auto *cand = new CandidatePeer;
            cand->ip = "127.0.0.9";
            cand->port = 9;
            cand->type = 1;
            p.GetPeerCandidates().push_back(cand);
            // the first restarts the attempts and keeps the candidates; the second cleans up
            p.P2PTimeoutCallback(&p);
            afterFirst = p.GetPeerCandidates().size();
            p.P2PTimeoutCallback(&p);
            afterSecond = p.GetPeerCandidates().size();
        }
        delete c;
        cfg->SetNatType(0);
    }));
    ZELRTC_SetProperties(10, "2000");
    QCOMPARE(afterFirst, (size_t)1);
    QCOMPARE(afterSecond, (size_t)0);
}

void TestZelrtcP2P::echoWindow()
{
    uint32_t avg = 0, avgAfterOld = 0, avgOther = 0;
    size_t window = 0, windowAfterOld = 0;
    QVERIFY(onEngine([&] {
        RtcConnection *c = callerConn();
        {
            P2PConnection p(c);
            auto *t = new CaptureTransport(c, &p);
            auto *other = new CaptureTransport(c, &p);
            p.AttachTransport(t);
            p.AttachTransport(other);
            p.SetActiveTransport(t);
            auto reply = [](uint64_t ts) {
                std::vector<uint8_t> m(13, 0);
                for (int i = 0; i < 8; ++i)
                    m[2 + i] = (uint8_t)(ts >> (56 - 8 * i));
                m[12] = 1;
                return m;
            };
            const uint64_t now = tmr_jiffies();
            // eleven replies of 10, 20, ..., 110 ms: the window keeps the last ten
            for (int i = 1; i <= 11; ++i)
                p.OnRecvEchoMessage(t, reply(now - 10 * (uint64_t)i).data(), 13);
            avg = p.GetAvgRtt();
            window = p.RttSampleCount();
            // a reply older than 10 s changes nothing
            p.OnRecvEchoMessage(t, reply(now - 10500).data(), 13);
            avgAfterOld = p.GetAvgRtt();
            windowAfterOld = p.RttSampleCount();
            // a reply on another transport is not used
            p.OnRecvEchoMessage(other, reply(now - 5000).data(), 13);
            avgOther = p.GetAvgRtt();
            // a request is answered at once with its own sequence and time
            std::vector<uint8_t> req = reply(12345);
            req[0] = 0x12;
            req[1] = 0x34;
            req[12] = 0;
            p.OnRecvEchoMessage(t, req.data(), 13);
            const auto &last = t->frames.back();
            QCOMPARE(last.type, 1);
            QCOMPARE(last.bytes.size(), (size_t)13);
            QCOMPARE(be16(&last.bytes[0]), (uint16_t)0x1234);
            QCOMPARE(last.bytes[12], (uint8_t)1);
            QCOMPARE(be32(&last.bytes[6]), 12345u);
        }
        delete c;
    }));
    // samples 20..110 (with a millisecond of slack for the clock ticking)
    QVERIFY2(avg >= 65 && avg <= 67, qPrintable(QString::number(avg)));
    QCOMPARE(window, (size_t)10);
    QCOMPARE(avgAfterOld, avg);
    QCOMPARE(windowAfterOld, (size_t)10);
    QCOMPARE(avgOther, avg);
}

void TestZelrtcP2P::livenessTakesOverOrFallsBack()
{
    clearAll();
    bool stillP2P = false, otherActive = false, rttReset = false, leftP2P = false;
    int score = 0;
    QVERIFY(onEngine([&] {
        std::vector<NicInfo> &nics = Config::Instance()->GetNicList();
        const std::vector<NicInfo> saved = nics;
        nics = {{"lo", "127.0.0.1", 2}};   // the restart after the fallback opens nothing
        RtcConnection *c = callerConn();
        c->Init();
        {
        P2PConnection p(c);
        auto *a = new CaptureTransport(c, &p);
        auto *b = new CaptureTransport(c, &p);
        p.AttachTransport(a);
        p.AttachTransport(b);
        a->PunchSuccessed("127.0.0.9", 9);   // on P2P now, a active
        b->PunchSuccessed("127.0.0.10", 10);
        std::vector<uint8_t> m(13, 0);
        const uint64_t ts = tmr_jiffies() - 30;
        for (int i = 0; i < 8; ++i)
            m[2 + i] = (uint8_t)(ts >> (56 - 8 * i));
        m[12] = 1;
        p.OnRecvEchoMessage(a, m.data(), 13);
        // the active one went silent: the other takes over, no fallback
        a->SetLastReceive(tmr_jiffies() - 20000);
        p.CheckP2PConnectionAlive();
        stillP2P = c->IsUsingP2P();
        otherActive = p.GetActiveTransport() == b && p.GetTransports().size() == 1;
        rttReset = p.RttSampleCount() == 0;
        // the last one goes silent too: the connection leaves P2P
        b->SetLastReceive(tmr_jiffies() - 20000);
        p.CheckP2PConnectionAlive();
        leftP2P = !c->IsUsingP2P();
        score = p.GetScore();
        }
        c->Stop();
        delete c;
        nics = saved;
    }));
    QVERIFY(stillP2P);
    QVERIFY(otherActive);
    QVERIFY(rttReset);
    QVERIFY(leftP2P);
    QCOMPARE(score, 100);   // a lost transport does not lower the score
    QCOMPARE(logCount("No available P2P transport!"), 1);
    std::lock_guard<std::mutex> l(g_lock);
    QVERIFY(std::count(g_events.begin(), g_events.end(), 11) == 1);
    QVERIFY(std::count(g_events.begin(), g_events.end(), 4) == 1);
}

void TestZelrtcP2P::unhealthyStreamsCostTheScore()
{
    // two receiving streams whose first video never comes: the first unhealthy one closes
    // the active path and the other transport takes over; the second finds none left, so
    // the score drops by 20 and the connection leaves P2P
    clearAll();
    RtcConnection *c = nullptr;
    P2PConnection *p = nullptr;
    std::vector<NicInfo> saved;
    QVERIFY(onEngine([&] {
        std::vector<NicInfo> &nics = Config::Instance()->GetNicList();
        saved = nics;
        nics = {{"lo", "127.0.0.1", 2}};
        c = callerConn();
        c->Init();
        for (const char *id : {"s1", "s2"}) {
            ZELRTC_MediaMetadata m{};
            snprintf(m.streamId, sizeof(m.streamId), "%s", id);
            m.direction = 0;
            m.ssrc = 5;
            m.streamChannel = 1;
            m.streamType = 1;
            m.videoEnable = 1;
            m.videoCodec = 1;
            m.videoPt = 96;
            c->OpenMediaChannel(&m, true);
            c->GetMediaChannel(id)->ResetStreamTimer();
        }
        p = new P2PConnection(c);
        auto *a = new CaptureTransport(c, p);
        auto *b = new CaptureTransport(c, p);
        p->AttachTransport(a);
        p->AttachTransport(b);
        a->PunchSuccessed("127.0.0.9", 9);
        b->PunchSuccessed("127.0.0.10", 10);
    }));
    QTest::qWait(4300);
    int score = 0;
    bool leftP2P = false;
    QVERIFY(onEngine([&] {
        p->CheckP2PConnectionAlive();
        score = p->GetScore();
        leftP2P = !c->IsUsingP2P();
        delete p;
        c->Stop();
        delete c;
        Config::Instance()->GetNicList() = saved;
    }));
    QCOMPARE(score, 80);
    QVERIFY(leftP2P);
    QCOMPARE(logCount("Change transport"), 1);
    QCOMPARE(logCount("Abnormal P2P stream transmission!"), 1);
}

void TestZelrtcP2P::transportAddressRules()
{
    // a real transport on 127.0.0.2: gathers from the server, punches a peer on 127.0.0.3;
    // once punched, frames from any other endpoint are dropped and counted, and a server
    // answer from another port is not taken
    ScriptedNat server;
    QVERIFY(server.start());
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress("127.0.0.3"), 0));
    Config *cfg = Config::Instance();
    clearAll();
    RtcConnection *c = nullptr;
    P2PConnection *p = nullptr;
    P2PTransport *t = nullptr;
    QVERIFY(onEngine([&] {
        cfg->SetNatTraversalServer("127.0.0.1:" + std::to_string(server.no1.localPort()));
        c = callerConn();
        c->Init();
        p = new P2PConnection(c);
        t = new P2PTransport(c, p, "127.0.0.2", 1);
        QCOMPARE(t->StartGather(), 0);
        p->AttachTransport(t);
    }));
    bool gathered = false;
    for (int i = 0; i < 200 && !gathered; ++i) {
        QTest::qWait(10);
        onEngine([&] { gathered = t->IsGathered(); });
    }
    QVERIFY(gathered);
    uint16_t lanPort = 0;
    std::string session;
    QVERIFY(onEngine([&] {
        lanPort = t->GetLanPort();
        session = t->GetSessionId();
        QCOMPARE(t->GetWanIp(), std::string("198.51.100.7"));
        t->RequestCandidate("127.0.0.3", peer.localPort(), 0);
    }));
    // the peer answers our request (tag 166 = our session id): punched
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), 3000);
    const QNetworkDatagram req = peer.receiveDatagram();
    FrameView f;
    QCOMPARE(ExtHelper::ParseDatagram((const uint8_t *)req.data().constData(), req.data().size(), f),
             ExtHelper::kComplete);
    ExtHelper::ItemMap items;
    ExtHelper::ParseExtHeader(f.ext, f.extLen, items);
    uint16_t id = 0;
    QCOMPARE(ExtHelper::Read(&items, kTagTransaction, id), 0);
    uint8_t b[200];
    uint32_t pos = 0;
    ExtHelper::WithoutPayloadHeader(b, pos, kMsgHolePunchAnswer, uint8_t(4 + 2 + session.size()));
    ExtHelper::Write(b, pos, kTagTransaction, id);
    ExtHelper::Write(b, pos, kTagP2PSessionId, session);
    // first from a stranger's socket: ignored
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress("127.0.0.3"), 0));
    stranger.writeDatagram((const char *)b, pos, QHostAddress("127.0.0.2"), lanPort);
    QTest::qWait(100);
    bool punchedEarly = true;
    QVERIFY(onEngine([&] { punchedEarly = t->IsPunched(); }));
    QVERIFY(!punchedEarly);
    peer.writeDatagram((const char *)b, pos, QHostAddress("127.0.0.2"), lanPort);
    bool punched = false;
    for (int i = 0; i < 200 && !punched; ++i) {
        QTest::qWait(10);
        onEngine([&] { punched = t->IsPunched(); });
    }
    QVERIFY(punched);
    // a data frame from the stranger is dropped; the same from the peer is delivered
    auto dataFrame = [](const std::string &text) {
        std::vector<uint8_t> seg = segment(0x0D, 0, 1, (uint32_t)text.size(), 0, 0, text);
        uint8_t out[100];
        uint32_t n = 0;
        ExtHelper::WithoutExtHeader(out, n, kMsgUserData, (uint32_t)seg.size());
        ExtHelper::Write(out, n, seg.data(), (uint32_t)seg.size());
        return QByteArray((const char *)out, (int)n);
    };
    stranger.writeDatagram(dataFrame("forged"), QHostAddress("127.0.0.2"), lanPort);
    QTest::qWait(100);
    peer.writeDatagram(dataFrame("hello"), QHostAddress("127.0.0.2"), lanPort);
    QTRY_VERIFY_WITH_TIMEOUT(!received().empty(), 3000);
    QCOMPARE(received(), std::vector<std::string>{"hello"});
    // punch requests aimed elsewhere after the punch (a collision pass, candidates, a
    // request) leave frames going to the punched peer
    std::vector<CandidatePeer *> others{new CandidatePeer{"127.0.0.9", 40000, 1, 0},
                                        new CandidatePeer{"127.0.0.8", 40001, 2, 0}};
    while (peer.hasPendingDatagrams())
        peer.receiveDatagram();
    const QByteArray marker("after-collision-marker");
    QVERIFY(onEngine([&] {
        t->Collision(others);
        t->HolePunching(others, 0);
        t->RequestCandidate("127.0.0.4", 40002, 0);
        QCOMPARE(t->SendFrame(kMsgUserData, (const uint8_t *)marker.constData(), (uint32_t)marker.size()), 0);
    }));
    bool markerSeen = false;
    QElapsedTimer markerWait;
    markerWait.start();
    while (!markerSeen && markerWait.elapsed() < 3000) {
        QTest::qWait(10);
        while (peer.hasPendingDatagrams())
            markerSeen = markerSeen || peer.receiveDatagram().data().contains(marker);
    }
    QVERIFY(markerSeen);
    for (CandidatePeer *o : others)
        delete o;
    uint32_t dropped = 0;
    bool pnp = true;
    QVERIFY(onEngine([&] {
        dropped = t->DroppedFrames();
        pnp = t->IsPNP();
        delete p;
        c->Stop();
        delete c;
        cfg->SetNatTraversalServer(":0");
    }));
    QVERIFY(dropped >= 2);   // the stranger's answer and data frame
    QVERIFY(!pnp);           // loopback is no private network
}

void TestZelrtcP2P::collisionPass_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("peerPort");
    QTest::addColumn<QList<int>>("firstTwentyOne");   // empty: no neighbours seeded
    QList<int> low, high;
    for (int p : {1029, 1028, 1027, 1026, 1025, 65535, 65534, 65533, 65532, 65531})
        low << p;
    for (int p = 1031; p <= 1040; ++p)
        low << p;
    low << 1030;
    for (int p = 65529; p >= 65520; --p)
        high << p;
    for (int p : {65531, 65532, 65533, 65534, 65535, 1025, 1026, 1027, 1028, 1029})
        high << p;
    high << 65530;
    QTest::newRow("1030 wraps below") << 460 << 1030 << low;
    QTest::newRow("65530 wraps above") << 460 << 65530 << high;
    QTest::newRow("sample size 20: random only") << 20 << 40000 << QList<int>();
}

void TestZelrtcP2P::collisionPass()
{
    QFETCH(int, samples);
    QFETCH(int, peerPort);
    QFETCH(QList<int>, firstTwentyOne);
    ScriptedNat server;
    QVERIFY(server.start());
    QCOMPARE(ZELRTC_SetProperties(38, QByteArray::number(samples).constData()), 0);
    QCOMPARE(ZELRTC_SetProperties(39, "2"), 0);
    Config *cfg = Config::Instance();
    P2PTransport *t = nullptr;
    std::vector<CandidatePeer *> cands;
    size_t before = 0, burst = 0, sentBefore = 0;
    std::vector<uint16_t> got;
    size_t used = 0;
    QVERIFY(onEngine([&] {
        cfg->SetNatTraversalServer("127.0.0.1:" + std::to_string(server.no1.localPort()));
        t = new P2PTransport(nullptr, nullptr, "127.0.0.2", 1);
        QCOMPARE(t->StartGather(), 0);
        cands.push_back(new CandidatePeer{"10.9.9.9", 5000, 0, 0});   // LAN: not a target
        cands.push_back(new CandidatePeer{"127.0.0.9", (uint16_t)peerPort, 1, 0});
        before = t->PendingRequests();
        sentBefore = t->RequestsSent();
        t->Collision(cands);
        burst = t->PendingRequests() - before;
        got = t->CollisionSamples();
        used = t->UsedPorts().size();
    }));
    // one burst of 20 at once, the rest paced by the timer until every sample went out
    QCOMPARE(burst, (size_t)20);
    QCOMPARE(got.size(), (size_t)samples);
    QCOMPARE(used, (size_t)samples);
    for (int i = 0; i < firstTwentyOne.size(); ++i)
        QCOMPARE((int)got[(size_t)i], firstTwentyOne[i]);
    for (uint16_t p : got)
        QVERIFY(p >= 1025);
    QCOMPARE(std::set<uint16_t>(got.begin(), got.end()).size(), got.size());
    QElapsedTimer timer;
    timer.start();
    size_t sent = 0;
    while (timer.elapsed() < 10000 && sent < (size_t)samples) {
        QTest::qWait(20);
        onEngine([&] { sent = t->RequestsSent() - sentBefore; });
    }
    QCOMPARE(sent, (size_t)samples);
    QVERIFY(onEngine([&] {
        delete t;
        for (CandidatePeer *c : cands)
            delete c;
        cfg->SetNatTraversalServer(":0");
    }));
    QCOMPARE(ZELRTC_SetProperties(38, "460"), 0);
    QCOMPARE(ZELRTC_SetProperties(39, "2"), 0);
}

QTEST_MAIN(TestZelrtcP2P)
#include "tst_zelrtc_p2p.moc"
