// The RTP sender side: the pacer's budget, queue and bandwidth estimate; the muxer's
// parameter-set marks, retransmission cache, NACK and ACK answers; the stream's path
// through the pacer.

#include "paced_sender.h"
#include "rtp_muxer.h"
#include "rtp_stream_fixture.h"
#include "rtp_test_util.h"
#include "test_support.h"
#include "zelrtc_config.h"
#include "zelrtc_test_util.h"

#include <QtTest>

using namespace rtp_test;
using zelrtc::Config;
using zelrtc::Packet;
using zelrtc::PacedSender;
using zelrtc::RtpMuxer;

namespace {

class TestPacer : public PacedSender {
public:
    std::vector<uint32_t> sent;   // sizes, in order
    std::vector<uint32_t> seqs;
    int PacedSend(Packet *p) override
    {
        sent.push_back(p->size);
        seqs.push_back(p->size >= 4 ? rtp_read_u16(p->data.data() + 2) : 0);
        return 1;   // the pacer frees it
    }
    void add(uint32_t size, uint16_t seq = 0, bool resent = false, uint32_t ts = 0)
    {
        auto *p = new Packet;
        p->data = rtpPacket(seq, ts, Bytes(size > 12 ? size - 12 : 0, 1));
        p->size = size;
        p->retransmission = resent ? 1 : 0;
        EnqueuePacket(p);
    }
};

Packet *packetOf(const Bytes &b, RtpMuxer *muxer = nullptr)
{
    auto *p = new Packet;
    p->data = b;
    p->size = (uint32_t)b.size();
    p->timestamp = rtp_read_u32(b.data() + 4);
    p->muxer = muxer;
    return p;
}

} // namespace

class TestZelrtcRtpSender : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        Config *c = Config::Instance();
        c->SetProperty(34, "0");
        c->SetProperty(50, "0");
        c->SetProperty(35, "300");
    }
    void pacerBudget();
    void pacerLonePacketWaits();
    void pacerExplicitBandwidth();
    void estimateTable_data();
    void estimateTable();
    void overuseSignal();
    void pacerQueue();
    void parameterSets();
    void cacheAndNack();
    void ackLag();
    void streamThroughPacer();
};

void TestZelrtcRtpSender::pacerBudget()
{
    TestPacer p;
    QCOMPARE(p.GetBandwidth(), 3125u);   // 1.25 x the default baseline of 2500
    p.InitialBandwidth(3125);
    QVERIFY(!p.IsPacerRunning());   // pacing is off by default
    for (int i = 0; i < 5; ++i)
        p.add(1200);
    p.SenderHandler(1000);   // the first tick only starts the clock
    QVERIFY(p.sent.empty());
    p.SenderHandler(1010);   // 4000 bytes: three packets, 400 left and dropped
    QCOMPARE((int)p.sent.size(), 3);
    p.SenderHandler(1012);   // 800 bytes: had the 400 been kept, the fourth would go
    QCOMPARE((int)p.sent.size(), 3);
    p.SenderHandler(1013);   // 3 ms since the last round that sent: 1200 bytes
    QCOMPARE((int)p.sent.size(), 4);
}

void TestZelrtcRtpSender::pacerLonePacketWaits()
{
    TestPacer p;
    p.InitialBandwidth(800);
    p.add(1200);
    p.SenderHandler(5000);
    p.SenderHandler(5005);   // 512 bytes
    p.SenderHandler(5010);   // 1024 bytes
    QVERIFY(p.sent.empty());
    p.SenderHandler(5015);   // 1536 bytes
    QCOMPARE((int)p.sent.size(), 1);
    // an empty queue moves the clock on
    p.SenderHandler(6000);
    p.add(1200);
    p.SenderHandler(6001);
    QVERIFY(p.sent.size() == 1);
}

void TestZelrtcRtpSender::pacerExplicitBandwidth()
{
    zelrtc_test::LogCapture log;
    QCOMPARE(Config::Instance()->SetProperty(50, "2000"), 0);
    TestPacer p;
    p.Qos().lossPercent = 40;   // would lower an estimate
    uint64_t now = 1000;
    p.add(800);
    p.SenderHandler(now);
    for (int round = 0; round < 250; ++round) {
        for (int i = 0; i < 5; ++i)
            p.add(800);
        const size_t before = p.sent.size();
        now += 10;
        p.SenderHandler(now);   // 3200 bytes: four packets exactly
        QCOMPARE((int)(p.sent.size() - before), 4);
    }
    QCOMPARE(log.count("PACER: BWE"), 0);
    QCOMPARE(p.GetBandwidth(), 3125u);
}

void TestZelrtcRtpSender::estimateTable_data()
{
    QTest::addColumn<double>("loss");
    QTest::addColumn<QList<int>>("delays");   // samples that make the trend
    QTest::addColumn<int>("bandwidth");
    QTest::addColumn<int>("want");
    QTest::addColumn<int>("state");
    const QList<int> rising{0, 20, 40}, falling{40, 20, 0}, flat{10, 10, 10};
    QTest::newRow("1% rising 3000") << 1.0 << rising << 3000 << 3150 << 1;
    QTest::newRow("1% rising 150") << 1.0 << rising << 150 << 158 << 1;
    QTest::newRow("1% falling") << 1.0 << falling << 3000 << 3000 << 0;
    QTest::newRow("0% flat, increase") << 0.0 << flat << 3000 << 3030 << 1;
    QTest::newRow("0% flat, 300") << 0.0 << flat << 300 << 304 << 1;
    QTest::newRow("5% rising: hold") << 5.0 << rising << 3000 << 3000 << 0;
    QTest::newRow("5% flat: unchanged") << 5.0 << flat << 3000 << 3000 << 1;
    QTest::newRow("30% flat") << 30.0 << flat << 3000 << 2550 << 2;
    QTest::newRow("30% rising") << 30.0 << rising << 3000 << 2550 << 2;
    QTest::newRow("30% falling") << 30.0 << falling << 3000 << 2700 << 2;
    QTest::newRow("90% flat") << 90.0 << flat << 3000 << 1650 << 2;
    QTest::newRow("100% flat, at most halved") << 100.0 << flat << 3000 << 1500 << 2;
    QTest::newRow("clamped to the maximum") << 0.0 << rising << 7900 << 8000 << 1;
    QTest::newRow("raised to the minimum") << 100.0 << flat << 150 << 100 << 2;
}

void TestZelrtcRtpSender::estimateTable()
{
    QFETCH(double, loss);
    QFETCH(QList<int>, delays);
    QFETCH(int, bandwidth);
    QFETCH(int, want);
    QFETCH(int, state);
    zelrtc_test::LogCapture log;
    TestPacer p;
    p.InitialBandwidth((uint32_t)bandwidth);
    for (int d : delays)
        p.AddDelaySample((uint32_t)d);
    p.Qos().lossPercent = loss;
    p.BandwidthEstimation();
    QCOMPARE((int)p.GetBandwidth(), want);
    QCOMPARE((int)p.GetState(), state);
    QCOMPARE((int)p.Qos().bandwidthKbps, want);
    QCOMPARE(log.count("PACER: BWE"), want != bandwidth ? 1 : 0);
    if (want != bandwidth)
        QVERIFY(log.contains(QString("PACER: BWE: %1 -> %2 kbps").arg(bandwidth).arg(want).toStdString()));
}

void TestZelrtcRtpSender::overuseSignal()
{
    TestPacer p;
    QCOMPARE(p.DetectOveruse(), 0);   // fewer than two gradients
    p.AddDelaySample(10);
    p.AddDelaySample(30);
    p.AddDelaySample(50);
    QCOMPARE(p.DetectOveruse(), 1);
    QCOMPARE(p.GetThreshold(), 12.5 * 0.961);
    QCOMPARE(p.Qos().delayMs, 50u);
    // the state machine: a hold after a decrease, then an increase again
    TestPacer s;
    s.InitialBandwidth(3000);
    s.Qos().lossPercent = 20;
    s.BandwidthEstimation();
    QCOMPARE(s.GetState(), 2u);
    s.Qos().lossPercent = 0;
    s.BandwidthEstimation();
    QCOMPARE(s.GetState(), 0u);
    const uint32_t held = s.GetBandwidth();
    s.BandwidthEstimation();
    QCOMPARE(s.GetState(), 1u);
    QCOMPARE(s.GetBandwidth(), held);
    s.BandwidthEstimation();
    QCOMPARE(s.GetBandwidth(), held + held / 100);
    // small gradients raise the threshold slowly, never above 600
    TestPacer t;
    for (int i = 0; i < 6; ++i)
        t.AddDelaySample(10);
    for (int i = 0; i < 100000; ++i)
        t.DetectOveruse();
    QCOMPARE(t.GetThreshold(), 600.0);
}

void TestZelrtcRtpSender::pacerQueue()
{
    TestPacer p;
    for (int i = 0; i < 270; ++i)
        p.add(100, (uint16_t)i);
    QVERIFY(!p.PacerQueueFull());
    p.add(100, 270);
    QVERIFY(p.PacerQueueFull());
    p.Release();
    QCOMPARE((int)p.QueueCount(), 0);

    // resent packets go ahead of new ones
    TestPacer q;
    q.InitialBandwidth(8000);
    q.add(100, 1);
    q.add(100, 2);
    q.add(100, 7, true);
    q.add(100, 8, true);
    q.SenderHandler(1);
    q.SenderHandler(11);
    QVERIFY((q.seqs == std::vector<uint32_t>{8, 7, 1, 2}));

    // an acknowledged packet leaves the queue and reports its timestamp
    TestPacer r;
    r.add(100, 5, false, 4000);
    r.add(100, 6, false, 5000);
    uint32_t maxTs = 4500;
    r.RemovePacket(96, 6, 1, maxTs);
    QCOMPARE(maxTs, 5000u);
    r.RemovePacket(97, 5, 1, maxTs);   // another payload type
    QCOMPARE((int)r.QueueCount(), 1);
    r.RemovePacket(96, 5, 0, maxTs);   // no timestamp wanted
    QCOMPARE(maxTs, 5000u);
    QCOMPARE((int)r.QueueCount(), 0);
}

void TestZelrtcRtpSender::parameterSets()
{
    zelrtc_test::LogCapture log;
    RecordingChannel ch;
    SendStream s(&ch);
    RtpMuxer *m = s.AttachVideo("H264", 100);
    QVERIFY(m);
    QCOMPARE(m->GetCodec(), (uint8_t)1);
    const Bytes frame = annexB({nal(0x67, 12), nal(0x68, 4), nal(0x65, 3000)});
    QCOMPARE(m->InputFrame(frame.data(), (uint32_t)frame.size(), 0, 3600), 0);
    QVERIFY(ch.packets.size() >= 4);
    QCOMPARE(ch.packets[0].encryptMark, true);
    QCOMPARE(ch.packets[1].encryptMark, true);
    for (size_t i = 2; i < ch.packets.size(); ++i)
        QCOMPARE(ch.packets[i].encryptMark, false);
    QCOMPARE(log.count("Send keyframe with streamId: cam-1 channelId: 1 streamType: 2 pts: 3600"), 1);
    QCOMPARE(s.GetLastSentVideoTimestamp(), 3600u);
    QCOMPARE((int)m->CacheCount(), (int)ch.packets.size());   // every first sending is kept

    uint8_t first = 9;
    // an FU-A start of an SPS is one, its continuation is not
    QVERIFY(m->Is_VPS_SPS_PPS(rtpPacket(1, 0, {0x7c, 0x87, 1}).data(), 15, first));
    QCOMPARE(first, (uint8_t)1);
    QVERIFY(!m->Is_VPS_SPS_PPS(rtpPacket(1, 0, {0x7c, 0x07, 1}).data(), 15, first));
    QVERIFY(!m->Is_VPS_SPS_PPS(rtpPacket(1, 0, {0x67}).data(), 13, first));   // too short
    SendStream h5(&ch);
    RtpMuxer *m5 = h5.AttachVideo("H265", 0);
    QVERIFY(m5->Is_VPS_SPS_PPS(rtpPacket(1, 0, {32 << 1, 1, 1}).data(), 15, first));
    QCOMPARE(first, (uint8_t)1);
    QVERIFY(m5->Is_VPS_SPS_PPS(rtpPacket(1, 0, {49 << 1, 1, 0x80 | 34}).data(), 15, first));
    QCOMPARE(first, (uint8_t)0);
    QVERIFY(!m5->Is_VPS_SPS_PPS(rtpPacket(1, 0, {49 << 1, 1, 33}).data(), 15, first));
    // a lower-case name is not recognised: no marks
    RtpMuxer *lower = h5.AttachVideo("h264", 0);
    QCOMPARE(lower->GetCodec(), (uint8_t)0);
    QVERIFY(!lower->Is_VPS_SPS_PPS(rtpPacket(1, 0, {0x67, 1, 1}).data(), 15, first));
    // the SSRC moves up by one per call, never to 0
    uint32_t ssrc = 0;
    lower->IncSSRC(ssrc);
    QCOMPARE(ssrc, 1001u);
    QVERIFY(!s.AttachAudio("opus", 111, 0));
}

void TestZelrtcRtpSender::cacheAndNack()
{
    RecordingChannel ch;
    SendStream s(&ch);
    RtpMuxer *m = s.AttachVideo("H264", 2);
    for (uint16_t seq : {1, 2, 3}) {
        const Bytes p = rtpPacket(seq, seq * 10u, {0x41, (uint8_t)seq});
        QCOMPARE(m->CacheRtpPacket(p.data(), (uint32_t)p.size(), seq * 10u, 0, m, 0, nullptr), 0);
    }
    QVERIFY(!m->IsCached(1));
    QCOMPARE(m->HandleRtpFeedback(0, {1}, 0), 0);
    QCOMPARE(m->HandleRtpFeedback(0, {2, 3}, 0), 2);
    QCOMPARE((int)ch.packets.size(), 2);
    QCOMPARE(ch.packets[0].retransmit, 1);
    QCOMPARE(ch.packets[1].data[13], (uint8_t)3);
    QCOMPARE((int)m->CacheCount(), 2);   // resent packets stay cached
    // the same number twice: the first copy stays
    const Bytes other = rtpPacket(3, 99, {0x41, 0xee});
    QCOMPARE(m->CacheRtpPacket(other.data(), (uint32_t)other.size(), 99, 0, m, 0, nullptr), -1);
    QCOMPARE(m->HandleRtpFeedback(0, {3}, 0), 1);
    QCOMPARE(ch.packets.back().data[13], (uint8_t)3);
    QCOMPARE(m->HandleRtpFeedback(5, {3}, 0), 0);
    // without a cache nothing is kept or resent
    RtpMuxer *none = s.AttachVideo("H264", 0);
    QCOMPARE(none->CacheRtpPacket(other.data(), (uint32_t)other.size(), 0, 0, none, 0, nullptr), -1);
    QCOMPARE(none->HandleRtpFeedback(0, {3}, 0), 0);
}

void TestZelrtcRtpSender::ackLag()
{
    RecordingChannel ch;
    SendStream s(&ch);
    RtpMuxer *m = s.AttachVideo("H264", 10);
    for (uint16_t seq = 1; seq <= 4; ++seq) {
        const uint32_t ts = seq == 1 ? 1000 : seq == 2 ? 1040 : 1100;
        const Bytes p = rtpPacket(seq, ts, {0x41, 1});
        QCOMPARE(m->CacheRtpPacket(p.data(), (uint32_t)p.size(), ts, 0, m, 0, nullptr), 0);
    }
    QCOMPARE(m->HandleRtpFeedback(1, {}, 1100), -1);
    QCOMPARE(m->HandleRtpFeedback(1, {1, 2}, 1100), 60);
    QCOMPARE(m->GetLastAckedTimestamp(), 1040u);
    QCOMPARE((int)m->CacheCount(), 2);
    QCOMPARE(m->HandleRtpFeedback(1, {1, 2}, 1100), -1);   // nothing newer acknowledged
    QCOMPARE(m->HandleRtpFeedback(1, {3}, 0), -1);          // no sent timestamp known
    QCOMPARE((int)m->CacheCount(), 1);
    QCOMPARE(m->HandleRtpFeedback(1, {4}, 1050), -1);       // acknowledged beyond the sent one
}

void TestZelrtcRtpSender::streamThroughPacer()
{
    QCOMPARE(Config::Instance()->SetProperty(34, "1"), 0);
    RecordingChannel ch;
    SendStream s(&ch);
    RtpMuxer *m = s.AttachVideo("H264", 100);
    s.InitialBandwidth(8000);
    QVERIFY(s.IsPacerRunning());
    QVERIFY(m->PacerTakesPart());
    const Bytes frame = annexB({nal(0x67, 12), nal(0x68, 4), nal(0x65, 3000)});
    QCOMPARE(m->InputFrame(frame.data(), (uint32_t)frame.size(), 0, 3600), 0);
    const int n = (int)s.QueueCount();
    QVERIFY(n >= 4);
    QVERIFY(ch.packets.empty());
    QCOMPARE((int)m->CacheCount(), 0);   // cached once they leave the pacer
    s.SenderHandler(1);
    s.SenderHandler(101);
    QCOMPARE((int)ch.packets.size(), n);
    QCOMPARE((int)m->CacheCount(), n);   // the pacer's records went into the cache
    QCOMPARE(ch.packets[0].encryptMark, true);
    // a NACK moves the cached record into the queue, ahead of new packets
    const Bytes next = annexB({nal(0x41, 100)});
    QCOMPARE(m->InputFrame(next.data(), (uint32_t)next.size(), 0, 7200), 0);
    QCOMPARE(m->HandleRtpFeedback(0, {2}, 0), 1);
    QCOMPARE((int)m->CacheCount(), n - 1);
    ch.packets.clear();
    s.SenderHandler(201);
    QCOMPARE((int)ch.packets.size(), 2);
    QCOMPARE(rtp_read_u16(ch.packets[0].data.data() + 2), (uint16_t)2);
    QCOMPARE(ch.packets[0].retransmit, 1);
    QCOMPARE(rtp_read_u16(ch.packets[1].data.data() + 2), (uint16_t)n);
    // an ACK takes a waiting packet out of the queue too
    const Bytes third = annexB({nal(0x41, 100)});
    QCOMPARE(m->InputFrame(third.data(), (uint32_t)third.size(), 0, 10800), 0);
    QCOMPARE((int)s.QueueCount(), 1);
    // the acknowledged packet is the newest sent one: no lag
    QCOMPARE(m->HandleRtpFeedback(1, {(uint16_t)(n + 1)}, s.GetLastSentVideoTimestamp()), 0);
    QCOMPARE((int)s.QueueCount(), 0);
    // audio never waits in the pacer
    RtpMuxer *a = s.AttachAudio("PCMA", 8, 10);
    const Bytes pcm(160, 0xd5);
    QCOMPARE(a->InputFrame(pcm.data(), 160, 0, 160), 0);
    QCOMPARE((int)s.QueueCount(), 0);
    QCOMPARE(ch.packets.back().data[1] & 0x7f, 8);
    // a lower-case video name resends without handing the cached record to the queue
    RtpMuxer *lower = s.AttachVideo("h264", 10);
    QCOMPARE(lower->InputFrame(next.data(), (uint32_t)next.size(), 0, 3600), 0);
    s.SenderHandler(401);
    QCOMPARE(lower->HandleRtpFeedback(0, {0}, 0), 1);
    QCOMPARE((int)lower->CacheCount(), 1);
    s.SenderHandler(501);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcRtpSender)
#include "tst_zelrtc_rtp_sender.moc"
