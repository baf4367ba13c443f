// The media stream and the connection's media half in one process, on the engine thread:
// SSRC rules, the frame trailer on the wire, NACK entries, media control states, frame
// spacing and stalls, health, reports, channel opening rules, the send ring's refusals,
// the early-RTP cache and the connection-state text.

#include "engine_call.h"
#include "connection_context.h"
#include "media_metadata.h"
#include "rtc_connection.h"
#include "rtp_stream.h"
#include "rtp_test_util.h"
#include "zelrtc.h"
#include "zelrtc_config.h"
#include "zelrtc_test_util.h"

#include <QElapsedTimer>
#include <QTest>

#include <cjson/cJSON.h>

#include <functional>

using namespace zelrtc;
using rtp_test::Bytes;

namespace {

template <typename F> bool onEngine(F f) { return zelrtc_test::onEngine(f, 10000); }

struct Notice {
    int kind;
    Bytes data;
};

class Context : public ConnectionContext {
public:
    std::vector<Notice> notices;
    int qos = 0;
    bool estimate = false;
    void NotifyReceiveData(const uint8_t *data, uint64_t len, int kind, const char *) override
    {
        notices.push_back({kind, data ? Bytes(data, data + len) : Bytes()});
    }
    void FeedbackQoS() override { ++qos; }
    bool EnableBandwidthEstimation() override { return estimate; }
    int count(int kind) const
    {
        int n = 0;
        for (const Notice &x : notices)
            n += x.kind == kind;
        return n;
    }
};

struct Sent {
    Bytes data;
    int retransmit;
};

class Channel : public RtpStream::StreamChannel {
public:
    std::vector<Sent> packets;
    std::vector<std::pair<int, Bytes>> feedback;
    int RtpPacket(const char *, const uint8_t *p, int size, uint32_t, int retransmit, bool) override
    {
        packets.push_back({Bytes(p, p + size), retransmit});
        return 0;
    }
    int RtpFeedback(int type, const char *, const uint8_t *d, int size, int) override
    {
        feedback.push_back({type, Bytes(d, d + size)});
        return 0;
    }
};

// A stream whose clock the test sets.
class Stream : public RtpStream {
public:
    Stream(Context *c, Channel *ch, const ZELRTC_MediaMetadata &m) : RtpStream(c, ch, &m, false) {}
    uint64_t now = 100000;
    using RtpStream::OnRtpFeedback;

protected:
    uint64_t Now() const override { return now; }
};

ZELRTC_MediaMetadata record(uint8_t direction, uint32_t ssrc, bool audio = true,
                            const char *id = "cam")
{
    ZELRTC_MediaMetadata m{};
    snprintf(m.streamId, sizeof(m.streamId), "%s", id);
    m.direction = direction;
    m.ssrc = ssrc;
    m.streamChannel = 1;
    m.streamType = 1;
    m.videoEnable = 1;
    m.videoCodec = 1;
    m.videoPt = 96;
    if (audio) {
        m.audioEnable = 1;
        m.audioCodec = 1;
        m.audioPt = 8;
        m.audioFreq = 8000;
        m.audioChannels = 1;
    }
    return m;
}

uint32_t ssrcOf(const Bytes &p)
{
    return (uint32_t)p[8] << 24 | (uint32_t)p[9] << 16 | (uint32_t)p[10] << 8 | p[11];
}

// An IDR unit of pattern bytes after an extra block: start code, 0x65, pattern.
Bytes keyUnit(size_t len, size_t extra)
{
    Bytes u(len);
    for (size_t i = 0; i < len; ++i)
        u[i] = (uint8_t)(i * 7 + 3);
    const uint8_t nal[5] = {0, 0, 0, 1, 0x65};
    memcpy(u.data() + extra, nal, 5);
    return u;
}

class Feed : public RtpFeed {
public:
    std::vector<std::pair<uint32_t, uint8_t>> got;   // ssrc, from-cache
    int HandleRtpPacket(const char *, const uint8_t *p, int, uint8_t, uint8_t fromCache) override
    {
        got.push_back({ssrcOf(Bytes(p, p + 12)), fromCache});
        return 0;
    }
};

std::vector<std::pair<int, Bytes>> g_data;
std::vector<std::pair<int, std::string>> g_events;
void onData(ZELRTC_Handle, const char *, int kind, const uint8_t *d, unsigned len, void *)
{
    g_data.push_back({kind, Bytes(d, d + len)});
}
void onEvent(ZELRTC_Handle, int event, int, const uint8_t *d, unsigned len, void *)
{
    g_events.push_back({event, std::string(reinterpret_cast<const char *>(d), len)});
}

RtcConnection *connection()
{
    return new RtcConnection(7, nullptr, 2, 0, "bob", nullptr, onEvent, onData, nullptr, nullptr,
                             0, nullptr, nullptr, 0, false, false, false, 0);
}

} // namespace

class TestZelrtcMediaStream : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(ZELRTC_SetProperties(0, "alice"), 0);
        QCOMPARE(ZELRTC_SetProperties(5, "2"), 0);
        QCOMPARE(ZELRTC_Startup(nullptr, nullptr, nullptr, 0, 0), 0);
    }
    void cleanupTestCase() { ZELRTC_Cleanup(); }
    void sendingSsrcAndTrailer();
    void receivingSsrcRules();
    void nackEntriesAndAckPassThrough();
    void mediaControlStates();
    void frameSpacingAndStalls_data();
    void frameSpacingAndStalls();
    void healthChecks();
    void reportsFillTheQos();
    void statisticsText();
    void channelOpeningRules();
    void peerMetadataAndControl();
    void sendRingRefusals();
    void earlyRtpCache();
    void connectionStateAndEstimation();
};

void TestZelrtcMediaStream::sendingSsrcAndTrailer()
{
    QVERIFY(onEngine([] {
        Context ctx;
        Channel ch;
        Stream s(&ctx, &ch, record(1, 1000));
        QCOMPARE(s.Start(true, true), 0);
        QCOMPARE(s.GetMediaMetadata()->ssrc, 1001u);
        const Bytes unit = keyUnit(1000, 16);
        QCOMPARE(s.PrepareEncodeMediaPacket(1, unit.data(), 1000, 16, 0, 40, 0), 0);
        QCOMPARE(ch.packets.size(), size_t(1));
        const Bytes &p = ch.packets[0].data;
        QCOMPARE(ssrcOf(p), 1001u);
        // the NAL (after its start code), the extra block, then 00 00 01 and extraLen
        Bytes want(unit.begin() + 20, unit.end());
        want.insert(want.end(), unit.begin(), unit.begin() + 16);
        const uint8_t tail[5] = {0, 0, 1, 0, 16};
        want.insert(want.end(), tail, tail + 5);
        QCOMPARE(Bytes(p.begin() + 12, p.end()), want);
        // the restart moves every sender up by one
        QCOMPARE(s.MediaControl(0), 0);
        QCOMPARE(s.GetMediaMetadata()->ssrc, 1002u);
        QCOMPARE(s.PrepareEncodeMediaPacket(1, unit.data(), 1000, 16, 0, 80, 0), 0);
        QCOMPARE(ssrcOf(ch.packets.back().data), 1002u);
        // kinds without their sender, and a unit shorter than its extra block
        QCOMPARE(s.PrepareEncodeMediaPacket(0, unit.data(), 1000, 0, 0, 80, 0), -1);
        QCOMPARE(s.PrepareEncodeMediaPacket(1, unit.data(), 10, 16, 0, 80, 0), -1);
        Stream videoOnly(&ctx, &ch, record(1, 5, false));
        QCOMPARE(videoOnly.Start(true, true), 0);
        QCOMPARE(videoOnly.PrepareEncodeMediaPacket(4, unit.data(), 100, 0, 0, 80, 0), -1);
        // a receiving stream makes no senders
        Stream recv(&ctx, &ch, record(0, 5));
        QCOMPARE(recv.PrepareEncodeMediaPacket(1, unit.data(), 1000, 0, 0, 80, 0), -1);
    }));
}

void TestZelrtcMediaStream::receivingSsrcRules()
{
    QVERIFY(onEngine([] {
        Context ctx;
        Channel ch;
        Stream s(&ctx, &ch, record(0, 1001, false));
        QCOMPARE(s.Start(true, true), 0);
        const Bytes nal = rtp_test::nal(0x65, 50);
        s.DecodeRtpPacket(rtp_test::rtpPacket(1, 40, nal, true, 96, 1000).data(), 62, 0);
        QCOMPARE(ctx.count(7), 0);   // an older sender is discarded
        s.DecodeRtpPacket(rtp_test::rtpPacket(2, 80, nal, true, 96, 0).data(), 62, 0);
        QCOMPARE(ctx.count(7), 1);   // 0 is taken
        QCOMPARE(ctx.count(5), 0);
        s.DecodeRtpPacket(rtp_test::rtpPacket(3, 120, nal, true, 96, 1002).data(), 62, 0);
        QCOMPARE(ctx.count(5), 1);
        for (const Notice &n : ctx.notices)
            if (n.kind == 5) {
                uint32_t v = 0;
                QCOMPARE(n.data.size(), sizeof(v));
                memcpy(&v, n.data.data(), sizeof(v));
                QCOMPARE(v, 1002u);
            }
        QCOMPARE(s.GetMediaMetadata()->ssrc, 1002u);
        QCOMPARE(ctx.count(7), 2);   // told again after a first packet
        // too short to be RTP
        s.DecodeRtpPacket(rtp_test::rtpPacket(4, 160, {}, true, 96, 1002).data(), 12, 0);
    }));
}

void TestZelrtcMediaStream::nackEntriesAndAckPassThrough()
{
    QVERIFY(onEngine([] {
        Context ctx;
        Channel ch;
        Stream s(&ctx, &ch, record(0, 1));
        const uint8_t list[] = {0, 100, 0, 101, 0, 140};
        QCOMPARE(Stream::OnRtpFeedback(0, list, sizeof(list), 96, &s), 0);
        QCOMPARE(ch.feedback.size(), size_t(1));
        QCOMPARE(ch.feedback[0].first, 0);
        QCOMPARE(ch.feedback[0].second, (Bytes{0, 100, 0, 0, 0, 1, 0, 140, 0, 0, 0, 0}));
        // 32 ahead still fits the mask, 33 starts an entry; a wrap counts modulo 65536
        const uint8_t wide[] = {0xff, 0xff, 0, 31, 0, 32};
        QCOMPARE(Stream::OnRtpFeedback(0, wide, sizeof(wide), 96, &s), 0);
        QCOMPARE(ch.feedback[1].second,
                 (Bytes{0xff, 0xff, 0x80, 0, 0, 0, 0, 32, 0, 0, 0, 0}));
        const uint8_t ack[] = {1, 2, 3, 4, 5, 6};
        QCOMPARE(Stream::OnRtpFeedback(1, ack, sizeof(ack), 96, &s), 0);
        QCOMPARE(ch.feedback[2].first, 1);
        QCOMPARE(ch.feedback[2].second, Bytes(ack, ack + 6));
    }));
}

void TestZelrtcMediaStream::mediaControlStates()
{
    QVERIFY(onEngine([] {
        Context ctx;
        Channel ch;
        Stream s(&ctx, &ch, record(0, 1));
        QVERIFY(!s.IsPullingStream());
        QCOMPARE(s.MediaControl(0), 0);
        QVERIFY(s.IsPullingStream());
        QCOMPARE(s.MediaControl(3), -1);   // not paused
        QCOMPARE(s.MediaControl(2), 0);
        QVERIFY(!s.IsPullingStream());
        std::string text;
        QCOMPARE(s.StatLossRate(text), -1);   // paused: nothing to report
        QCOMPARE(s.MediaControl(3), 0);
        QVERIFY(s.IsPullingStream());
        QCOMPARE(s.MediaControl(9), -1);
        QCOMPARE(s.MediaControl(1), 0);
        QVERIFY(s.IsStopped());
        QVERIFY(!s.VideoDemuxer());
    }));
}

void TestZelrtcMediaStream::frameSpacingAndStalls_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("stalled");
    QTest::addColumn<int>("added");
    QTest::newRow("40 then 300") << 40 << 300 << true << 255;
    QTest::newRow("40 then 150") << 40 << 150 << false << 0;
    QTest::newRow("100 then 250") << 100 << 250 << true << 0;
    QTest::newRow("100 then 320") << 100 << 320 << true << 216;
}

void TestZelrtcMediaStream::frameSpacingAndStalls()
{
    QFETCH(int, gap);
    QFETCH(int, last);
    QFETCH(bool, stalled);
    QFETCH(int, added);
    QVERIFY(onEngine([&] {
        Context ctx;
        Channel ch;
        Stream s(&ctx, &ch, record(0, 1));
        uint32_t ts = 0;
        for (int i = 0; i <= 50; ++i) {
            s.VideoSmoothnessAnalyzer(ts);
            s.now += gap;
            ts += gap;
        }
        QCOMPARE(s.MeanInterval(), double(gap));
        QCOMPARE(s.StdInterval(), 0.0);
        QCOMPARE(s.StallCount(), 0);
        s.now += last - gap;
        s.VideoSmoothnessAnalyzer(ts + last - gap);
        QCOMPARE(s.StallCount(), stalled ? 1 : 0);
        QCOMPARE(s.StallTime(), uint64_t(added));
    }));
}

void TestZelrtcMediaStream::healthChecks()
{
    QVERIFY(onEngine([] {
        Context ctx;
        Channel ch;
        Stream s(&ctx, &ch, record(0, 1, false));
        QCOMPARE(s.Start(true, true), 0);
        QCOMPARE(s.CheckStreamHealth(), 0);   // no health timing yet
        QCOMPARE(s.MediaControl(4), 0);
        s.now += 4000;
        QCOMPARE(s.CheckStreamHealth(), 0);
        s.now += 1;
        QCOMPARE(s.CheckStreamHealth(), -1);   // the first packet is late, told once
        QVERIFY(ctx.count(3) >= 1);
        s.now += 100;
        QCOMPARE(s.CheckStreamHealth(), 0);
        // a first packet, then silence: unhealthy 5 s after the last data
        s.DecodeRtpPacket(rtp_test::rtpPacket(1, 40, rtp_test::nal(0x65, 30), true, 96, 1).data(),
                          42, 0);
        const uint64_t last = s.now;
        s.now = last + 5000;
        QCOMPARE(s.CheckStreamHealth(), 0);
        s.now = last + 5001;
        QCOMPARE(s.CheckStreamHealth(), -1);
        // the data time moved on: healthy again for the next 5 s; key requests stay 2 s apart
        const int requests = ctx.count(3);
        s.now += 1000;
        QCOMPARE(s.CheckStreamHealth(), 0);
        s.now += 4001;
        QCOMPARE(s.CheckStreamHealth(), -1);
        QVERIFY(ctx.count(3) <= requests + 2);
        int asked = 0;
        for (int i = 0; i < 10; ++i) {
            const int n = ctx.count(3);
            s.RequestKeyframe(s.now);
            asked += ctx.count(3) - n;
            s.now += 500;
        }
        QCOMPARE(asked, 1);   // right after a request, 4.5 s of asking every 500 ms: one passes
    }));
}

void TestZelrtcMediaStream::reportsFillTheQos()
{
    QVERIFY(onEngine([] {
        Context ctx;
        Channel ch;
        Stream s(&ctx, &ch, record(1, 1, false));
        QCOMPARE(s.Start(true, true), 0);
        const std::string report =
            "{\"loss\":[{\"payload\":8,\"avg\":9},{\"payload\":96,\"avg\":3.5}],"
            "\"jitter\":{\"cur\":12},\"fps\":{\"stallingRate\":2.5,\"stallingFreq\":4},"
            "\"RTT\":{\"avg\":40},\"relay\":{\"loss\":1.5,\"jitter\":7,\"delay\":80}}";
        s.ParseReport(report, true);
        QCOMPARE(s.Qos().lossPercent, 3.5);
        QCOMPARE(s.Qos().jitterMs, 12.0);
        QCOMPARE(s.Qos().stallingRate, 2.5);
        QCOMPARE(s.Qos().relayDelayMs, 0u);   // a direct report ends before the relay part
        QCOMPARE(ctx.qos, 1);
        s.ParseReport(report, false);
        QCOMPARE(s.Qos().peerLossPercent, 3.5);
        QCOMPARE(s.Qos().peerJitterMs, 12.0);
        QCOMPARE(s.Qos().lossPercent, 1.5);
        QCOMPARE(s.Qos().jitterMs, 7.0);
        QCOMPARE(s.Qos().relayDelayMs, 100u);
        // unreadable or out-of-range values change nothing
        s.ParseReport("not json", false);
        s.ParseReport("{\"loss\":[{\"payload\":96,\"avg\":\"x\"}],\"relay\":{\"delay\":-5}}", false);
        s.ParseReport("{\"loss\":[{\"payload\":96,\"avg\":1e300}],\"jitter\":{\"cur\":-1}}", true);
        QCOMPARE(s.Qos().lossPercent, 1.5);
        QCOMPARE(s.Qos().peerLossPercent, 3.5);
        QCOMPARE(s.Qos().jitterMs, 7.0);
        QCOMPARE(s.Qos().relayDelayMs, 100u);
        // a stream without a video sender ignores reports
        Stream recv(&ctx, &ch, record(0, 1));
        const int q = ctx.qos;
        recv.ParseReport(report, true);
        QCOMPARE(ctx.qos, q);
    }));
}

void TestZelrtcMediaStream::statisticsText()
{
    QVERIFY(onEngine([] {
        Context ctx;
        Channel ch;
        Stream s(&ctx, &ch, record(0, 1));
        QCOMPARE(s.Start(true, true), 0);
        std::string text;
        QCOMPARE(s.StatLossRate(text), -1);
        QVERIFY(text.empty());
        s.DecodeRtpPacket(rtp_test::rtpPacket(1, 40, rtp_test::nal(0x65, 30), true, 96, 1).data(),
                          42, 0);
        s.UpdateRTT(30, 45);
        QCOMPARE(s.StatLossRate(text), 0);
        cJSON *o = cJSON_Parse(text.c_str());
        QVERIFY(o);
        const cJSON *loss = cJSON_GetObjectItem(o, "loss");
        QCOMPARE(cJSON_GetArraySize(loss), 2);
        QCOMPARE(cJSON_GetObjectItem(cJSON_GetArrayItem(loss, 0), "payload")->valueint, 96);
        QCOMPARE(cJSON_GetObjectItem(cJSON_GetArrayItem(loss, 1), "payload")->valueint, 8);
        QCOMPARE(cJSON_GetObjectItem(cJSON_GetObjectItem(o, "RTT"), "max")->valueint, 45);
        QVERIFY(cJSON_IsNumber(cJSON_GetObjectItem(cJSON_GetObjectItem(o, "jitter"), "trend")));
        QVERIFY(cJSON_IsNumber(cJSON_GetObjectItem(cJSON_GetObjectItem(o, "fps"), "stallingFreq")));
        cJSON_Delete(o);
    }));
}

void TestZelrtcMediaStream::channelOpeningRules()
{
    QVERIFY(onEngine([] {
        RtcConnection *c = connection();
        ZELRTC_MediaMetadata m = record(1, 1000);
        QCOMPARE(c->OpenMediaChannel(&m, true), 0);
        RtpStream *s = c->GetMediaChannel("cam");
        QVERIFY(s && s->IsPushingStream());
        RtpMuxer *video = s->VideoMuxer();
        RtpMuxer *audio = s->AudioMuxer();
        QCOMPARE(s->GetMediaMetadata()->ssrc, 1001u);
        // identical (the record the stream holds): nothing restarts
        m = *s->GetMediaMetadata();
        QCOMPARE(c->OpenMediaChannel(&m, true), 0);
        QCOMPARE(s->VideoMuxer(), video);
        QCOMPARE(s->AudioMuxer(), audio);
        QCOMPARE(c->MediaMetadataChanged(&m), -1);
        // only the audio codec: the audio sender alone is made again
        ZELRTC_MediaMetadata a = m;
        a.audioCodec = 2;
        a.audioPt = 0;
        QCOMPARE(c->OpenMediaChannel(&a, true), 0);
        QCOMPARE(c->GetMediaChannel("cam"), s);
        QCOMPARE(s->VideoMuxer(), video);
        QVERIFY(s->AudioMuxer() && s->AudioMuxer()->GetPayloadType() == 0);
        // another video codec: new metadata and new senders
        ZELRTC_MediaMetadata v = a;
        v.videoCodec = 2;
        QCOMPARE(c->OpenMediaChannel(&v, true), 0);
        QCOMPARE(s->GetMediaMetadata()->videoCodec, 2u);
        QVERIFY(s->VideoMuxer() && s->VideoMuxer()->GetCodec() == 2);
        // a changed record that is more than audio closes and opens a new channel
        ZELRTC_MediaMetadata w = v;
        w.videoCodec = 1;
        QCOMPARE(c->MediaMetadataChanged(&w), 0);
        QCOMPARE(c->GetMediaChannel("cam")->GetMediaMetadata()->videoCodec, 1u);
        // a channel that cannot start is closed again
        ZELRTC_MediaMetadata bad = record(1, 1, false, "bad");
        bad.videoCodec = 9;
        QCOMPARE(c->OpenMediaChannel(&bad, true), -1);
        QVERIFY(!c->GetMediaChannel("bad"));
        int count = 0;
        ZELRTC_MediaMetadata *list = c->CreateMediaMetadataArray(count);
        QCOMPARE(count, 1);
        delete[] list;
        QCOMPARE(c->CloseMediaChannel("cam", true), 0);
        QCOMPARE(c->CloseMediaChannel("cam", true), -1);
        QCOMPARE(c->GetMediaMetadata(1, nullptr, nullptr), -1);
        delete c;
    }));
}

void TestZelrtcMediaStream::peerMetadataAndControl()
{
    g_data.clear();
    QVERIFY(onEngine([] {
        RtcConnection *c = connection();
        ZELRTC_MediaMetadata m = record(0, 5, true, "peer");
        QCOMPARE(c->SetRemoteMediaMetadata(&m, true), -1);   // the peer must be the sender
        QVERIFY(!c->GetMediaChannel("peer"));
        QCOMPARE(c->SetRemoteMediaMetadata(std::string("not json")), -1);
        const ZELRTC_MediaMetadata sender = record(1, 77, true, "peer");
        const std::string text =
            "{\"meta\":[" + MediaMetadata::MediaMetadataToString(sender) + ",{\"direction\":0}]}";
        QCOMPARE(c->SetRemoteMediaMetadata(text), -1);   // the second element fails
        RtpStream *s = c->GetMediaChannel("peer");
        QVERIFY(s && s->IsPullingStream());
        QCOMPARE(int(s->GetMediaMetadata()->direction), 0);
        int meta = 0;
        QCOMPARE(c->GetMediaMetadata(0, [](const ZELRTC_MediaMetadata *, int n, void *u) {
            *static_cast<int *>(u) = n;
        }, &meta), 0);
        QCOMPARE(meta, 1);
        // a malformed control changes nothing; a stop closes the channel and reaches the host
        const std::string junk = "{\"cmd\":1,\"streamId\":7}";
        c->OnMediaControl(reinterpret_cast<const uint8_t *>(junk.data()), junk.size());
        c->OnMediaControl(reinterpret_cast<const uint8_t *>("{"), 1);
        QVERIFY(c->GetMediaChannel("peer"));
        const std::string stop = "{\"cmd\":1,\"ssrc\":77,\"streamId\":\"peer\"}";
        c->OnMediaControl(reinterpret_cast<const uint8_t *>(stop.data()), stop.size());
        QVERIFY(!c->GetMediaChannel("peer"));
        delete c;
    }));
    int kind1 = 0, kind2 = 0;
    for (const auto &d : g_data) {
        if (d.first == 1) {
            ++kind1;
            QCOMPARE(d.second.size(), size_t(68));
            QCOMPARE(int(d.second[29]), 0);
        }
        if (d.first == 2) {
            ++kind2;
            QCOMPARE(std::string(d.second.begin(), d.second.end()),
                     std::string("{\"cmd\":1,\"ssrc\":77,\"streamId\":\"peer\"}"));
        }
    }
    QCOMPARE(kind1, 1);
    QCOMPARE(kind2, 1);
}

void TestZelrtcMediaStream::sendRingRefusals()
{
    ZELRTC_RingbufferConfig ring{1, 4096, 0};
    RtcConnection *c = nullptr;
    QVERIFY(onEngine([&] {
        c = new RtcConnection(8, &ring, 2, 0, "bob", nullptr, onEvent, onData, nullptr, nullptr, 0,
                              nullptr, nullptr, 0, false, false, false, 0);
    }));
    const Bytes unit(500, 1);
    QCOMPARE(c->SendMediaPacket("cam", unit.data(), 500, 0, 0, 5, 0, 0), -1);
    int taken = 0, busy = 0;
    for (int i = 0; i < 40; ++i) {
        const int rc = c->SendMediaPacket("cam", unit.data(), 500, 0, 0, 2, 0, 0);
        QVERIFY(rc == 0 || rc == 16);
        (rc == 0 ? taken : busy)++;
    }
    QVERIFY(taken > 0 && busy > 0);
    uint32_t freeBytes = 12345;
    QCOMPARE(c->IsBufferFull(&freeBytes), 0);   // small units still fit
    QVERIFY(freeBytes < 500);
    while (c->SendMediaPacket("cam", unit.data(), 1, 0, 0, 2, 0, 0) == 0) {
    }
    QCOMPARE(c->IsBufferFull(&freeBytes), 16);
    QVERIFY(freeBytes < 500);
    QCOMPARE(c->SendData(unit.data(), 500, 0, "tag"), 16);
    QVERIFY(onEngine([&] { delete c; }));
}

void TestZelrtcMediaStream::earlyRtpCache()
{
    zelrtc_test::LogCapture log;
    QVERIFY(onEngine([] {
        RtcConnection *c = connection();
        const int max = Config::Instance()->GetRtpPreCacheMaxSize();
        const Bytes a = rtp_test::rtpPacket(1, 0, {1, 2, 3}, false, 96, 0xAAAA);
        const Bytes b = rtp_test::rtpPacket(2, 0, {1, 2, 3}, false, 96, 0xBBBB);
        for (int i = 0; i < max + 3; ++i) {
            const Bytes &p = i % 2 ? b : a;
            c->PutRtpCache("s1", p.data(), (int)p.size(), 0);
        }
        QCOMPARE(c->RtpCacheSize("s1"), size_t(max + 1));
        c->PutRtpCache("s1", a.data(), 0, 0);   // nothing to keep
        QCOMPARE(c->RtpCacheSize("s1"), size_t(max + 1));
        Feed feed;
        c->GetRtpCache("s1", 0xBBBB, &feed);
        QCOMPARE(feed.got.size(), size_t((max + 1) / 2));
        for (const auto &g : feed.got) {
            QCOMPARE(g.first, 0xBBBBu);
            QCOMPARE(int(g.second), 1);
        }
        QCOMPARE(c->RtpCacheSize(), size_t(0));   // every entry freed, B or not
        // lists older than 30 s are dropped whole
        c->PutRtpCache("old", a.data(), (int)a.size(), 0);
        c->PutRtpCache("old", a.data(), (int)a.size(), 0);
        c->DropExpiredRtpCache(tmr_jiffies() + 30000 - 50);
        QCOMPARE(c->RtpCacheSize("old"), size_t(2));
        c->DropExpiredRtpCache(tmr_jiffies() + 30001);
        QCOMPARE(c->RtpCacheSize(), size_t(0));
        delete c;
    }));
    QCOMPARE(log.count("RTP cache full! streamId: s1"), 2);
}

void TestZelrtcMediaStream::connectionStateAndEstimation()
{
    g_events.clear();
    QVERIFY(onEngine([] {
        RtcConnection *c = connection();
        c->SetPeerNatType(3);
        g_events.clear();
        c->FeedbackConnectionState();
        c->FeedbackConnectionState();
        QVERIFY(!c->EnableBandwidthEstimation());
        for (int ms : {999, 1001}) {
            c->SetPeerQosFeedbackInterval(ms);
            QVERIFY(!c->EnableBandwidthEstimation());
        }
        c->SetPeerQosFeedbackInterval(1000);
        QVERIFY(c->EnableBandwidthEstimation());
        delete c;
    }));
    int n = 0;
    for (const auto &e : g_events)
        if (e.first == 16) {
            ++n;
            QCOMPARE(QByteArray::fromStdString(e.second),
                     QByteArray("{\"P2P\":0, \"local_nat\":") +
                         QByteArray::number((int)Config::Instance()->GetNatType()) +
                         ", \"remote_nat\":3}");
        }
    QCOMPARE(n, 1);
}

QTEST_GUILESS_MAIN(TestZelrtcMediaStream)
#include "tst_zelrtc_media_stream.moc"
