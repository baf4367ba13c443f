// The RTP receiver: frames with start codes and key flag, ADTS headers, the wait for
// the first key frame, NACK rounds and their limits, ACK entries.

#include "rtp_demuxer.h"
#include "rtp_test_util.h"
#include "test_support.h"
#include "zelrtc_config.h"
#include "zelrtc_test_util.h"

#include <QtTest>

using namespace rtp_test;
using zelrtc::Config;
using zelrtc::RtpDemuxer;

namespace {

struct Frame {
    Bytes data;
    uint32_t timestamp;
    int flags;
    bool key;
};

struct Feedback {
    int type;
    Bytes data;
    int pt;
};

// A receiver on a clock the test moves.
class Receiver : public RtpDemuxer {
public:
    explicit Receiver(bool video) : RtpDemuxer(onFrame, onFeedback, this, video ? 1 : 0) {}
    uint64_t now = 100000;
    std::vector<Frame> frames;
    std::vector<Feedback> feedback;

    std::vector<uint16_t> nacks(size_t from = 0) const
    {
        std::vector<uint16_t> out;
        for (size_t i = from; i < feedback.size(); ++i)
            if (feedback[i].type == 0)
                for (size_t j = 0; j + 1 < feedback[i].data.size(); j += 2)
                    out.push_back(rtp_read_u16(feedback[i].data.data() + j));
        return out;
    }
    int input(const Bytes &p, bool resent = false)
    {
        return InputRtpPacket(p.data(), (uint32_t)p.size(), resent ? 1 : 0);
    }

protected:
    uint64_t Now() const override { return now; }

private:
    static int onFrame(const uint8_t *d, uint32_t n, uint32_t ts, int flags, bool key, bool,
                       void *p)
    {
        static_cast<Receiver *>(p)->frames.push_back({Bytes(d, d + n), ts, flags, key});
        return 0;
    }
    static int onFeedback(int type, const uint8_t *d, int n, int pt, void *p)
    {
        static_cast<Receiver *>(p)->feedback.push_back({type, Bytes(d, d + n), pt});
        return 0;
    }
};

Bytes trailer(Bytes unit, uint16_t extra = 0)
{
    unit.insert(unit.end(), {0, 0, 1, (uint8_t)(extra >> 8), (uint8_t)extra});
    return unit;
}

void setConfig(unsigned id, const char *v) { QCOMPARE(Config::Instance()->SetProperty(id, v), 0); }

} // namespace

class TestZelrtcRtpReceiver : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        Config::Instance()->SetProperty(25, "50");
        Config::Instance()->SetProperty(26, "10");
        Config::Instance()->SetProperty(28, "0");
    }
    void initErrors();
    void h264Frames();
    void h265KeyFlag();
    void adtsHeaders_data();
    void adtsHeaders();
    void firstKeyframeRelease();
    void startupNackLimits();
    void nackRoundsAndInterval();
    void ackEntries_data();
    void ackEntries();
    void lossRateStatistics();
};

void TestZelrtcRtpReceiver::initErrors()
{
    zelrtc_test::LogCapture log;
    Receiver r(true);
    QCOMPARE(r.input(rtpPacket(0, 0, {0x41})), -1);   // no chain yet
    QCOMPARE(r.Init(96, "", 3000), -1);
    QVERIFY(log.contains("RtpDemuxer: Encoding name cannot be empty"));
    QCOMPARE(r.Init(96, "VP8", 3000), -1);
    QVERIFY(log.contains("RtpDemuxer: Failed to create RTP demuxer"));
    QCOMPARE(r.Init(96, "H264", 3000), 0);
    QVERIFY(log.contains("RtpDemuxer: Create RTP demuxer \"H264\" payload: 96"));
    QCOMPARE(r.Init(96, "H264", 3000), -1);
    QVERIFY(log.contains("RtpDemuxer: RTP demuxer created"));
    r.UpdateRTT(10);
    QCOMPARE(r.GetRTT(), 20u);
    r.UpdateRTT(10000);
    QCOMPARE(r.GetRTT(), 20u);
    r.UpdateRTT(9999);
    QCOMPARE(r.GetRTT(), 9999u);
}

void TestZelrtcRtpReceiver::h264Frames()
{
    Receiver r(true);
    QCOMPARE(r.Init(96, "H264", 3000), 0);
    const Bytes sps = nal(0x67, 10), pps = nal(0x68, 4), idr = trailer(nal(0x65, 3000));
    // seq 0 releases the wait at once; the IDR comes in FU-A fragments
    Bytes frame = annexB({sps, pps, idr});
    rtp_packet_setsize(1200);
    Collector c;
    rtp_payload_t h = c.handler();
    rtp_payload *enc = rtp_payload_encode_create(96, "H264", 0, 5, &h, &c);
    // the sender keeps the trailer out of the start-code search
    QCOMPARE(rtp_payload_encode_input(enc, frame.data(), (int)frame.size(), 5, 3000), 0);
    const size_t keyPackets = c.packets.size();
    // a P frame without trailer waits for the next timestamp
    Bytes p = annexB({nal(0x41, 50)});
    QCOMPARE(rtp_payload_encode_input(enc, p.data(), (int)p.size(), 0, 6000), 0);
    Bytes next = annexB({trailer(nal(0x41, 20))});
    QCOMPARE(rtp_payload_encode_input(enc, next.data(), (int)next.size(), 5, 9000), 0);
    rtp_payload_encode_destroy(enc);
    rtp_packet_setsize(1434);
    for (size_t i = 0; i < c.packets.size(); ++i) {
        QCOMPARE(r.input(c.packets[i]), 0);
        if (i + 1 == keyPackets)
            QCOMPARE((int)r.frames.size(), 1);   // the trailer completes it at once
    }
    QVERIFY(!r.WaitingForKeyframe());
    QCOMPARE((int)r.frames.size(), 3);
    Bytes want = {0, 0, 0, 1};
    want.insert(want.end(), sps.begin(), sps.end());
    want.push_back(0);   // the zero of the next four-byte start code
    want.insert(want.end(), {0, 0, 1});
    want.insert(want.end(), pps.begin(), pps.end());
    want.push_back(0);
    want.insert(want.end(), {0, 0, 1});
    want.insert(want.end(), idr.begin(), idr.end());
    QVERIFY(r.frames[0].data == want);
    QVERIFY(r.frames[0].key);
    QCOMPARE(r.frames[0].timestamp, 3000u);
    QVERIFY(!r.frames[1].key);
    QCOMPARE(r.frames[1].timestamp, 6000u);
    QCOMPARE(r.frames[1].flags, 0);
    QCOMPARE((int)r.frames[1].data.size(), 4 + 50);
    QCOMPARE(r.frames[2].timestamp, 9000u);

    // a lost packet marks the frame delivered after it
    Receiver l(false);
    QCOMPARE(l.Init(96, "H264", 3000), 0);
    QCOMPARE(l.input(rtpPacket(10, 100, trailer({0x41, 1}), true)), 0);
    QCOMPARE(l.input(rtpPacket(12, 200, trailer({0x41, 2}), true)), 0);
    QCOMPARE((int)l.frames.size(), 1);   // waits for 11
    l.frames.clear();
    QCOMPARE(l.input(rtpPacket(13, 300, {0x41, 3}, true)), 0);
    QCOMPARE(l.input(rtpPacket(14, 400, {0x41, 4}, true)), 0);
    QCOMPARE(l.input(rtpPacket(15, 900000, {0x41, 5}, true)), 0);   // beyond the jitter delay
    QVERIFY(l.frames.size() >= 2);
    QCOMPARE(l.frames[0].flags, 0x100);
    QCOMPARE(l.frames[0].timestamp, 200u);
}

void TestZelrtcRtpReceiver::h265KeyFlag()
{
    Receiver r(false);
    QCOMPARE(r.Init(98, "H265", 3000), 0);
    struct {
        uint8_t type;
        bool key;
    } rows[] = {{1, false}, {16, true}, {19, true}, {21, true}, {22, false},
                {32, true}, {34, true}, {35, false}, {39, false}};
    uint16_t seq = 0;
    for (const auto &row : rows) {
        r.frames.clear();
        QCOMPARE(r.input(rtpPacket(seq, seq * 10, trailer({(uint8_t)(row.type << 1), 1, 9}), true)), 0);
        ++seq;
        QCOMPARE((int)r.frames.size(), 1);
        QCOMPARE(r.frames[0].key, row.key);
        QCOMPARE(r.frames[0].data[3], (uint8_t)1);   // four-byte start code first
    }
}

void TestZelrtcRtpReceiver::adtsHeaders_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("setResult");
    QTest::addColumn<int>("unitBytes");
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("frameLength");
    QTest::addColumn<int>("byte2");
    QTest::addColumn<int>("byte3");
    // 200 bytes with a trailer of 16 extra bytes: 200 - 21 AAC bytes + 7
    QTest::newRow("default 48000 stereo") << 0 << 0 << 0 << 200 << 16 << 186 << 0x4c << 0x80;
    QTest::newRow("44100 mono") << 44100 << 1 << 0 << 200 << 16 << 186 << 0x50 << 0x40;
    QTest::newRow("8000 mono, no trailer") << 8000 << 1 << 0 << 300 << -1 << 307 << 0x6c << 0x40;
    QTest::newRow("unknown rate keeps channels") << 12345 << 1 << -1 << 200 << 16 << 186 << 0x4c
                                                 << 0x40;
    QTest::newRow("no channels") << 44100 << 0 << -1 << 200 << 16 << 186 << 0x4c << 0x80;
}

void TestZelrtcRtpReceiver::adtsHeaders()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, setResult);
    QFETCH(int, unitBytes);
    QFETCH(int, extra);
    QFETCH(int, frameLength);
    QFETCH(int, byte2);
    QFETCH(int, byte3);
    Receiver r(false);
    QCOMPARE(r.Init(97, "mpeg4-generic", 3000), 0);
    if (rate || channels)
        QCOMPARE(r.SetADTS((uint32_t)rate, (uint8_t)channels), setResult);
    Bytes unit = nal(0x21, (size_t)(extra >= 0 ? unitBytes - 5 : unitBytes));
    if (extra >= 0)
        unit = trailer(unit, (uint16_t)extra);
    Bytes payload = {0, 16, (uint8_t)(unit.size() >> 5), (uint8_t)(unit.size() << 3)};
    payload.insert(payload.end(), unit.begin(), unit.end());
    QCOMPARE(r.input(rtpPacket(1, 1024, payload, true)), 0);
    Bytes adts = {0xff, 0xf1, 0x50, 0x80, 0x02, 0x1f, 0xfc, 1, 2, 3};
    Bytes p2 = {0, 16, 0, (uint8_t)(adts.size() << 3)};
    p2.insert(p2.end(), adts.begin(), adts.end());
    if (extra < 0)   // without a trailer the frame waits for the next timestamp
        QCOMPARE(r.input(rtpPacket(2, 2048, p2, true)), 0);
    QCOMPARE((int)r.frames.size(), 1);
    const Bytes &f = r.frames[0].data;
    QCOMPARE((int)f.size(), 7 + unitBytes);
    QCOMPARE(f[0], (uint8_t)0xff);
    QCOMPARE(f[1], (uint8_t)0xf1);
    QCOMPARE((int)f[2], byte2);
    QCOMPARE((int)f[3], byte3 | (frameLength >> 11));
    QCOMPARE(((f[3] & 3) << 11) | (f[4] << 3) | (f[5] >> 5), frameLength);
    QCOMPARE(f[5] & 0x1f, 0x1f);
    QCOMPARE(f[6], (uint8_t)0xfc);
    QVERIFY(std::equal(unit.begin(), unit.end(), f.begin() + 7));

    // a unit that already carries ADTS goes on unchanged
    r.frames.clear();
    const uint16_t seq = extra < 0 ? 3 : 2;
    QCOMPARE(r.input(rtpPacket(seq, 4096, p2, true)), 0);
    QCOMPARE(r.input(rtpPacket(seq + 1, 5120, p2, true)), 0);
    QCOMPARE((int)r.frames.size(), extra < 0 ? 2 : 1);
    for (const Frame &frame : r.frames)
        QVERIFY(frame.data == adts);
}

void TestZelrtcRtpReceiver::firstKeyframeRelease()
{
    zelrtc_test::LogCapture log;
    {
        // joined mid-stream: P slices are held until the SPS starts a key frame
        Receiver r(true);
        QCOMPARE(r.Init(96, "H264", 3000), 0);
        QCOMPARE(r.input(rtpPacket(500, 0, trailer({0x41, 1}), true)), 0);
        QCOMPARE(r.input(rtpPacket(500, 0, trailer({0x41, 1}), true)), 0);   // held already
        QCOMPARE(r.input(rtpPacket(501, 3000, {0x67, 1})), 0);
        QVERIFY(!r.WaitingForKeyframe());
        QCOMPARE(r.GetKeyframeSsrc(), 0x11223344u);
        QVERIFY(log.contains("RtpDemuxer: Dump RTP cache"));
        QCOMPARE((int)r.frames.size(), 1);   // the held P frame went through the chain
        QCOMPARE(r.input(rtpPacket(502, 3000, {0x68, 1})), 0);
        QCOMPARE(r.input(rtpPacket(503, 3000, trailer({0x65, 1}), true)), 0);
        QCOMPARE((int)r.frames.size(), 2);
        QVERIFY(r.frames[1].key);
    }
    {
        // starting at 0: only the packets of that SSRC are released
        Receiver r(true);
        QCOMPARE(r.Init(96, "H264", 3000), 0);
        QCOMPARE(r.input(rtpPacket(1, 0, trailer({0x41, 1}), true, 96, 7)), 0);
        QCOMPARE(r.input(rtpPacket(0, 0, {0x41, 1}, false, 96, 8)), 0);
        QVERIFY(!r.WaitingForKeyframe());
        QCOMPARE(r.GetKeyframeSsrc(), 8u);
        QVERIFY(r.frames.empty());
    }
    {
        // an FU-A start fragment of an SPS also releases; 100 held packets do so with 100
        Receiver r(true);
        QCOMPARE(r.Init(98, "H265", 3000), 0);
        int last = 0;
        for (uint16_t s = 1000; s < 1100; ++s)
            last = r.input(rtpPacket(s, s, {0x02, 1, 1}));
        QCOMPARE(last, 100);
        QVERIFY(log.contains("RtpDemuxer: RTP out of order > 100"));
        QVERIFY(!r.WaitingForKeyframe());
        Receiver f(true);
        QCOMPARE(f.Init(96, "H264", 3000), 0);
        QCOMPARE(f.input(rtpPacket(40, 0, {0x7c, 0x07, 1})), 0);   // continuation: no type
        QVERIFY(f.WaitingForKeyframe());
        QCOMPARE(f.input(rtpPacket(41, 0, {0x7c, 0x87, 1})), 0);
        QVERIFY(!f.WaitingForKeyframe());
    }
    {
        // an audio receiver never waits
        Receiver a(false);
        QCOMPARE(a.Init(0, "PCMU", 3000), 0);
        QVERIFY(!a.WaitingForKeyframe());
    }
}

void TestZelrtcRtpReceiver::startupNackLimits()
{
    Receiver r(true);
    QCOMPARE(r.Init(96, "H264", 3000), 0);
    for (uint16_t s = 5; s <= 14; ++s)
        QCOMPARE(r.input(rtpPacket(s, 0, {0x41, 1})), 0);
    QVERIFY((r.nacks() == std::vector<uint16_t>{0, 1, 2, 3, 4}));
    QCOMPARE(r.feedback.back().pt, 96);
    // from the timer: again only once rtt (20 ms) has passed, at most 11 times in all
    size_t before = r.feedback.size();
    r.OnLossPacket();   // the first timer round starts the interval
    r.now += 51;
    r.OnLossPacket();
    QCOMPARE((int)r.nacks(before).size(), 5);
    int rounds = 2;
    for (int i = 0; i < 30; ++i) {
        before = r.feedback.size();
        r.now += 51;
        r.OnLossPacket();
        if (!r.nacks(before).empty())
            ++rounds;
    }
    QCOMPARE(rounds, 11);
    // expiry forgets the requests after the jitter buffer delay
    r.now += 3001;
    r.CacheTimerHandler();
    QCOMPARE((int)r.RequestedCount(), 0);
}

void TestZelrtcRtpReceiver::nackRoundsAndInterval()
{
    Receiver r(false);
    QCOMPARE(r.Init(0, "PCMU", 3000), 0);
    QCOMPARE(r.input(rtpPacket(100, 0, {1}, false, 0)), 0);
    QCOMPARE(r.input(rtpPacket(103, 160, {1}, false, 0)), 0);
    QCOMPARE(r.input(rtpPacket(105, 320, {1}, false, 0)), 0);
    QVERIFY(r.nacks().empty());   // the first round waits for the interval
    r.now += 50;
    r.OnLossPacket();
    QVERIFY(r.nacks().empty());   // more than the interval must have passed
    r.now += 1;
    r.OnLossPacket();
    QVERIFY((r.nacks() == std::vector<uint16_t>{101, 102, 104}));
    // the retransmission of 101 arrives; the rest is asked again after the interval
    QCOMPARE(r.input(rtpPacket(101, 50, {1}, false, 0), true), 0);
    size_t before = r.feedback.size();
    r.now += 51;
    r.OnLossPacket();
    QVERIFY((r.nacks(before) == std::vector<uint16_t>{102, 104}));

    // an interval of 5 or less means rtt
    Config::Instance()->SetProperty(25, "5");
    before = r.feedback.size();
    r.now += 21;
    r.OnLossPacket();
    QVERIFY((r.nacks(before) == std::vector<uint16_t>{102, 104}));
    before = r.feedback.size();
    r.now += 20;
    r.OnLossPacket();
    QVERIFY(r.nacks(before).empty());
    r.UpdateRTT(100);
    before = r.feedback.size();
    r.now += 60;
    r.OnLossPacket();   // 81 ms since the last round: below the new rtt
    QVERIFY(r.nacks(before).empty());
    r.now += 41;
    r.OnLossPacket();
    QVERIFY((r.nacks(before) == std::vector<uint16_t>{102, 104}));
}

void TestZelrtcRtpReceiver::ackEntries_data()
{
    QTest::addColumn<QList<int>>("seqs");
    QTest::addColumn<bool>("byTcp");
    QTest::addColumn<QList<int>>("bases");
    QTest::addColumn<QList<uint>>("masks");
    QTest::addColumn<int>("sends");
    QList<int> run;
    for (int s = 1000; s <= 1032; ++s)
        run << s;
    QTest::newRow("33 in order") << run << false << QList<int>{1000} << QList<uint>{0xffffffffu} << 2;
    QTest::newRow("33 in order by TCP") << run << true << QList<int>{1000} << QList<uint>{0xffffffffu} << 1;
    QList<int> gap = run.mid(0, 32);
    gap << 1040;
    QTest::newRow("gap before the last") << gap << false << QList<int>{1000, 1040}
                                         << QList<uint>{0x7fffffffu, 0u} << 2;
    QList<int> wide;
    for (int s = 0; s < 33; ++s)
        wide << s * 40;
    QList<int> wideBases = wide;
    QList<uint> zeros;
    for (int s = 0; s < 33; ++s)
        zeros << 0u;
    QTest::newRow("every number alone") << wide << false << wideBases << zeros << 2;
}

void TestZelrtcRtpReceiver::ackEntries()
{
    QFETCH(QList<int>, seqs);
    QFETCH(bool, byTcp);
    QFETCH(QList<int>, bases);
    QFETCH(QList<uint>, masks);
    QFETCH(int, sends);
    Config::Instance()->SetProperty(28, byTcp ? "1" : "0");
    Receiver r(false);
    QCOMPARE(r.Init(0, "PCMU", 3000), 0);
    for (int i = 0; i < seqs.size(); ++i) {
        r.input(rtpPacket((uint16_t)seqs[i], (uint32_t)seqs[i] * 160, {1}, false, 0));
        if (i < 32)
            for (const Feedback &f : r.feedback)
                QVERIFY(f.type != 1);
    }
    std::vector<const Feedback *> acks;
    for (const Feedback &f : r.feedback)
        if (f.type == 1)
            acks.push_back(&f);
    QCOMPARE((int)acks.size(), sends);
    for (const Feedback *f : acks) {
        QCOMPARE(f->pt, 0);
        QCOMPARE((int)f->data.size(), 6 * bases.size());
        for (int e = 0; e < bases.size(); ++e) {
            QCOMPARE((int)rtp_read_u16(f->data.data() + 6 * e), bases[e]);
            QCOMPARE(rtp_read_u32(f->data.data() + 6 * e + 2), masks[e]);
        }
    }
}

void TestZelrtcRtpReceiver::lossRateStatistics()
{
    Config::Instance()->SetProperty(29, "1");
    Receiver r(false);
    QCOMPARE(r.Init(0, "PCMU", 3000), 0);
    QCOMPARE(r.input(rtpPacket(0, 0, {1}, false, 0)), 0);
    QCOMPARE(r.input(rtpPacket(5, 800, {1}, false, 0)), 0);
    QCOMPARE(r.input(rtpPacket(10, 1600, {1}, false, 0)), 0);
    r.AddLossSeq(1);
    r.AddLossSeq(2);
    r.AddLossSeq(3);
    QCOMPARE(r.input(rtpPacket(3, 480, {1}, false, 0), true), 0);   // recovered: still counts
    float lo = 0, hi = 0;
    QCOMPARE(r.StatLossRate(lo, hi), 3.0f / 10.0f);
    QCOMPARE(lo, 0.3f);
    QCOMPARE(hi, 0.3f);
    r.ResetStat();
    QCOMPARE(r.StatLossRate(lo, hi), 0.0f);
    QCOMPARE(hi, 0.3f);
    Config::Instance()->SetProperty(29, "0");
}

VANTORA_TEST_MAIN_CORE(TestZelrtcRtpReceiver)
#include "tst_zelrtc_rtp_receiver.moc"
