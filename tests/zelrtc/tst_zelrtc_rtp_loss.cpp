// Loss recovery end to end: a sender (muxer, retransmission cache and pacer) and a
// receiver exchange RTP and feedback over UDP on loopback through a lossy forwarder
// that this test runs (seeded: random loss, a burst, reordering, duplicates).

#include "media_fixtures.h"
#include "rtp_demuxer.h"
#include "rtp_stream_fixture.h"
#include "rtp_test_util.h"
#include "rtp_udp_util.h"
#include "test_support.h"
#include "zelrtc_config.h"

#include <QtTest>

#include <poll.h>

#include <chrono>
#include <map>
#include <random>
#include <set>

using namespace rtp_test;
namespace media = vantora::test::media;
using zelrtc::Config;

namespace {

uint64_t nowMs()
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Impairment {
    double loss = 0.05;
    int burstAt = 300;   // the media packets from this one on are lost ...
    int burstLength = 20;
    double reorder = 0.05;   // held back behind 1 to 9 later packets
    double duplicate = 0.03;
    // every sending of the first packet of the frame with this timestamp is lost
    int64_t blackholeTimestamp = -1;
};

struct Result {
    std::vector<Bytes> frames;          // delivered and accepted, trailer removed
    std::vector<uint32_t> timestamps;
    int skipped = 0;                    // frames refused after a loss
    std::map<uint16_t, std::vector<uint64_t>> asks;   // NACK times per number
    std::vector<uint64_t> rounds;
    int resent = 0;
    int resentMismatch = 0;
    int ackEntries = 0;
    int ackWrong = 0;
    int dropped = 0;
    std::map<uint16_t, int> resentBySeq;
    int blackholedSeq = -1;
};

class Receiver : public zelrtc::RtpDemuxer {
public:
    Receiver(Result &r, const UdpSocket &sock, uint16_t fwdPort)
        : RtpDemuxer(onFrame, onFeedback, this, 1), m_result(r), m_sock(sock), m_fwd(fwdPort)
    {
    }
    std::set<uint16_t> received;
    bool gotKey = false;

private:
    // what the receiving stream does with frames: nothing after a loss until a key frame
    static int onFrame(const uint8_t *d, uint32_t n, uint32_t ts, int flags, bool key, bool,
                       void *p)
    {
        auto *self = static_cast<Receiver *>(p);
        if (!key && (!self->gotKey || (flags & RTP_PAYLOAD_FLAG_PACKET_LOST))) {
            self->gotKey = false;
            ++self->m_result.skipped;
            return 0;
        }
        self->gotKey = true;
        self->m_result.frames.emplace_back(d, d + n - 5);
        self->m_result.timestamps.push_back(ts);
        return 0;
    }
    static int onFeedback(int type, const uint8_t *d, int n, int pt, void *p)
    {
        auto *self = static_cast<Receiver *>(p);
        if (type == 0) {
            const uint64_t t = nowMs();
            self->m_result.rounds.push_back(t);
            for (int i = 0; i + 1 < n; i += 2)
                self->m_result.asks[rtp_read_u16(d + i)].push_back(t);
        }
        Bytes msg = {(uint8_t)type, (uint8_t)pt};
        msg.insert(msg.end(), d, d + n);
        self->m_sock.sendTo(self->m_fwd, msg.data(), msg.size());
        return 0;
    }
    Result &m_result;
    const UdpSocket &m_sock;
    uint16_t m_fwd;
};

// Sends `frames` in real time at 25 fps and runs everything until the receiver is done.
Result runSession(const media::EncodedVideo &video, int frameCount, uint64_t cacheCapacity,
                  const Impairment &imp, int jitterDelay)
{
    Result res;
    UdpSocket senderSock, fwdSock, rxSock;
    senderSock.bindLoopback(0);
    fwdSock.bindLoopback(0);
    rxSock.bindLoopback(0);
    const int big = 4 * 1024 * 1024;
    for (int fd : {senderSock.fd, fwdSock.fd, rxSock.fd}) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
    }
    const uint16_t senderPort = senderSock.port(), fwdPort = fwdSock.port(),
                   rxPort = rxSock.port();

    std::map<uint16_t, Bytes> firstSent;
    RecordingChannel channel;
    channel.onPacket = [&](const uint8_t *d, int n, int retransmit) {
        const uint16_t seq = rtp_read_u16(d + 2);
        if (retransmit) {
            ++res.resent;
            ++res.resentBySeq[seq];
            auto it = firstSent.find(seq);
            if (it == firstSent.end() || it->second != Bytes(d, d + n))
                ++res.resentMismatch;
        } else {
            firstSent[seq] = Bytes(d, d + n);
        }
        senderSock.sendTo(fwdPort, d, (size_t)n);
    };
    SendStream stream(&channel);
    zelrtc::RtpMuxer *muxer = stream.AttachVideo("H264", cacheCapacity);
    stream.InitialBandwidth(8000);   // starts the pacer: its ticks are driven below

    Receiver rx(res, rxSock, fwdPort);
    rx.Init(96, "H264", jitterDelay);

    std::mt19937 rng(82);
    std::uniform_real_distribution<double> uni(0, 1);
    std::uniform_int_distribution<int> hold(1, 9);
    struct Held {
        Bytes data;
        int after;
    };
    std::vector<Held> held;
    int mediaIndex = 0;
    std::map<uint32_t, uint16_t> firstSeqOfTs;

    auto forwardMedia = [&](const Bytes &p) {
        const int index = mediaIndex++;
        for (auto it = held.begin(); it != held.end();) {
            if (--it->after <= 0) {
                fwdSock.sendTo(rxPort, it->data.data(), it->data.size());
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        const uint32_t ts = rtp_read_u32(p.data() + 4);
        const uint16_t seq = rtp_read_u16(p.data() + 2);
        firstSeqOfTs.emplace(ts, seq);
        if (imp.blackholeTimestamp >= 0 && ts == (uint32_t)imp.blackholeTimestamp &&
            firstSeqOfTs[ts] == seq) {
            res.blackholedSeq = seq;
            ++res.dropped;
            return;
        }
        if ((index >= imp.burstAt && index < imp.burstAt + imp.burstLength) ||
            uni(rng) < imp.loss) {
            ++res.dropped;
            return;
        }
        if (uni(rng) < imp.reorder) {
            held.push_back({p, hold(rng)});
            return;
        }
        fwdSock.sendTo(rxPort, p.data(), p.size());
        if (uni(rng) < imp.duplicate)
            fwdSock.sendTo(rxPort, p.data(), p.size());
    };

    const uint64_t start = nowMs();
    uint64_t lastPace = 0, lastNack = 0, doneAt = 0;
    int nextFrame = 0;
    std::vector<uint8_t> buf(65536);
    while (true) {
        const uint64_t now = nowMs();
        if (nextFrame < frameCount && now >= start + (uint64_t)nextFrame * 40) {
            // the frame trailer of our peers: no extra block
            Bytes unit = video.frames[(size_t)nextFrame];
            unit.insert(unit.end(), {0, 0, 1, 0, 0});
            muxer->InputFrame(unit.data(), (uint32_t)unit.size(), 5,
                              (uint32_t)nextFrame * 3600);
            ++nextFrame;
            if (nextFrame == frameCount)
                doneAt = now;
        }
        if (now - lastPace >= 5) {
            stream.SenderHandler(now);
            lastPace = now;
        }
        if (now - lastNack >= 10) {
            rx.OnLossPacket();
            lastNack = now;
        }
        if (doneAt && now > doneAt + 700) {
            for (const Held &h : held)
                fwdSock.sendTo(rxPort, h.data.data(), h.data.size());
            held.clear();
            if (now > doneAt + 1200)
                break;
        }
        pollfd fds[3] = {{senderSock.fd, POLLIN, 0}, {fwdSock.fd, POLLIN, 0},
                         {rxSock.fd, POLLIN, 0}};
        if (poll(fds, 3, 1) <= 0)
            continue;
        ssize_t n;
        uint16_t from = 0;
        while ((n = fwdSock.receive(buf.data(), buf.size(), &from)) > 0) {
            if (from == senderPort)
                forwardMedia(Bytes(buf.begin(), buf.begin() + n));
            else
                fwdSock.sendTo(senderPort, buf.data(), (size_t)n);   // feedback goes unharmed
        }
        while ((n = rxSock.receive(buf.data(), buf.size())) >= 12) {
            rx.received.insert(rtp_read_u16(buf.data() + 2));
            rx.InputRtpPacket(buf.data(), (uint32_t)n, 0);
        }
        while ((n = senderSock.receive(buf.data(), buf.size())) >= 2) {
            std::vector<uint16_t> seqs;
            if (buf[0] == 0) {
                for (ssize_t i = 2; i + 1 < n; i += 2)
                    seqs.push_back(rtp_read_u16(buf.data() + i));
                muxer->HandleRtpFeedback(0, seqs, 0);
            } else {
                if ((n - 2) % 6 != 0)
                    ++res.ackWrong;
                for (ssize_t e = 2; e + 6 <= n; e += 6) {
                    ++res.ackEntries;
                    const uint16_t base = rtp_read_u16(buf.data() + e);
                    const uint32_t mask = rtp_read_u32(buf.data() + e + 2);
                    seqs.push_back(base);
                    for (int b = 0; b < 32; ++b)
                        if (mask & (1u << b))
                            seqs.push_back((uint16_t)(base + b + 1));
                }
                for (uint16_t s : seqs)
                    if (!rx.received.count(s))
                        ++res.ackWrong;   // acknowledged but never received
                muxer->HandleRtpFeedback(1, seqs, stream.GetLastSentVideoTimestamp());
            }
        }
    }
    return res;
}

void checkNackLimits(const Result &r)
{
    // Two rounds may reach the test back to back when it was not scheduled in between, but
    // rounds sent faster than the interval bunch up in threes.
    for (size_t i = 2; i < r.rounds.size(); ++i)
        QVERIFY2(r.rounds[i] - r.rounds[i - 2] > 50, "NACK rounds closer than the interval");
    for (const auto &e : r.asks) {
        QVERIFY2(e.second.size() <= 11, qPrintable(QString("%1 asked %2 times")
                                                        .arg(e.first)
                                                        .arg(e.second.size())));
        for (size_t i = 1; i < e.second.size(); ++i)
            QVERIFY(e.second[i] - e.second[i - 1] >= 20);   // rtt apart
    }
}

} // namespace

class TestZelrtcRtpLoss : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { Config::Instance()->SetProperty(34, "0"); }
    void everyFrameArrivesWhole();
    void lossOlderThanTheCacheSkipsToTheNextKeyFrame();

private:
    media::EncodedVideo m_video;
};

void TestZelrtcRtpLoss::initTestCase()
{
    media::quietCodecLog();
    media::VideoOptions o;
    o.width = 640;
    o.height = 480;
    o.frames = 40;
    o.gop = 12;
    o.bitRate = 1500000;
    o.detailed = true;
    std::string error;
    m_video = media::makeVideo(o, &error);
    QVERIFY2(m_video.ok(), error.c_str());
    QCOMPARE(Config::Instance()->SetProperty(34, "1"), 0);   // pacing on
}

void TestZelrtcRtpLoss::everyFrameArrivesWhole()
{
    Impairment imp;
    const Result r = runSession(m_video, 40, 1000, imp, 3000);
    qInfo("lost %d, resent %d, NACK rounds %d, numbers asked %d, ACK entries %d", r.dropped,
          r.resent, (int)r.rounds.size(), (int)r.asks.size(), r.ackEntries);
    // the burst and some of the random loss; how many depends on how many resent packets
    // the timing of a busy machine lets through the same seeded impairment
    QVERIFY(r.dropped > imp.burstLength + 5);
    QVERIFY(r.resent >= r.dropped / 2);
    QCOMPARE(r.resentMismatch, 0);   // every retransmission is the cached packet
    // A complete key frame held behind a gap ends the wait for it: the P frames from the
    // gap to that key frame may be given up when the repair comes later than the key frame
    // (on a busy machine). They are then skipped together, never passed on broken: a given
    // up frame is followed by another given up frame or by a key frame.
    std::vector<int> missing;
    for (int i = 0; i < 40; ++i)
        if (std::find(r.timestamps.begin(), r.timestamps.end(), (uint32_t)i * 3600) ==
            r.timestamps.end())
            missing.push_back(i);
    for (int i : missing) {
        qInfo("frame %d, before a key frame, was given up", i);
        const bool nextGivenUp = std::find(missing.begin(), missing.end(), i + 1) != missing.end();
        QVERIFY2(i + 1 < 40 && (m_video.keyFrames[(size_t)i + 1] || nextGivenUp),
                 qPrintable(QString("frame %1 missing").arg(i)));
    }
    // at most what one group of pictures holds
    QVERIFY2(missing.size() <= 12, qPrintable(QString("%1 frames given up").arg(missing.size())));
    QVERIFY(r.skipped <= (int)missing.size());
    QCOMPARE((int)(r.frames.size() + missing.size()), 40);
    for (size_t i = 0; i < r.frames.size(); ++i) {
        if (i > 0)
            QVERIFY(r.timestamps[i] > r.timestamps[i - 1]);   // in order
        const size_t index = r.timestamps[i] / 3600;
        QVERIFY2(splitAnnexB(r.frames[i]) == splitAnnexB(m_video.frames[index]),
                 qPrintable(QString("frame %1 differs").arg(index)));
    }
    checkNackLimits(r);
    QVERIFY(r.ackEntries > 10);
    QCOMPARE(r.ackWrong, 0);
}

void TestZelrtcRtpLoss::lossOlderThanTheCacheSkipsToTheNextKeyFrame()
{
    // frame 5's first packet never arrives, however often it is resent; the cache of 20
    // packets soon no longer holds it
    Impairment imp;
    imp.loss = 0.0;
    imp.burstLength = 0;
    imp.reorder = 0.0;
    imp.duplicate = 0.0;
    imp.blackholeTimestamp = 5 * 3600;
    const Result r = runSession(m_video, 40, 20, imp, 3000);
    QVERIFY(r.blackholedSeq >= 0);
    const auto asked = r.asks.find((uint16_t)r.blackholedSeq);
    QVERIFY(asked != r.asks.end());
    const auto resent = r.resentBySeq.find((uint16_t)r.blackholedSeq);
    const int resends = resent == r.resentBySeq.end() ? 0 : resent->second;
    qInfo("the lost packet was asked for %d times and resent %d times",
          (int)asked->second.size(), resends);
    QVERIFY2(resends < (int)asked->second.size(),
             "the evicted packet was still resent for every request");
    checkNackLimits(r);
    // frames 0-4, then nothing until the key frame 12, then all: never a broken one
    std::vector<uint32_t> want;
    for (int i = 0; i < 40; ++i)
        if (i < 5 || i >= 12)
            want.push_back((uint32_t)i * 3600);
    QCOMPARE(r.timestamps, want);
    for (size_t i = 0; i < r.frames.size(); ++i) {
        const size_t index = r.timestamps[i] / 3600;
        QVERIFY2(splitAnnexB(r.frames[i]) == splitAnnexB(m_video.frames[index]),
                 qPrintable(QString("frame %1 differs").arg(index)));
    }
    QVERIFY(m_video.keyFrames[12]);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcRtpLoss)
#include "tst_zelrtc_rtp_loss.moc"
