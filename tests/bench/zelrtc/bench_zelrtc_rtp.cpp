// RTP hot paths. Throughput: a 1080p H.264 stream packed by the muxer, sent over a UDP
// socket pair on loopback and rebuilt by the demuxer (pacer off), beside a plain copy of
// the same datagrams (sendto and recvfrom only). Latency: a 25 fps stream in real time,
// from a frame's last packet entering the receiver to the frame leaving it.

#include "media_fixtures.h"
#include "rtp_demuxer.h"
#include "rtp_muxer.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

namespace media = vantora::test::media;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

double threadCpu()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Pair {
    int tx = -1, rx = -1;
    sockaddr_in to{};
    Pair()
    {
        tx = socket(AF_INET, SOCK_DGRAM, 0);
        rx = socket(AF_INET, SOCK_DGRAM, 0);
        const int big = 8 * 1024 * 1024;
        setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
        setsockopt(tx, SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(rx, (sockaddr *)&to, sizeof(to));
        socklen_t n = sizeof(to);
        getsockname(rx, (sockaddr *)&to, &n);
    }
    ~Pair()
    {
        close(tx);
        close(rx);
    }
};

struct Side {
    double cpu = 0;
    uint64_t packets = 0, bytes = 0;
};

struct Run {
    Side send, recv;
    double seconds = 0;
    uint64_t frames = 0;
};

// Window flow control: the sender never has more than this many datagrams in flight,
// so neither path loses packets to a full socket buffer (capped by net.core.rmem_max).
constexpr int64_t kWindow = 96;

// The plain copy: the recorded datagrams, sent and received as they are.
Run plainCopy(const std::vector<Bytes> &datagrams, int rounds)
{
    Pair p;
    Run r;
    std::atomic<int64_t> received{0};
    const int64_t total = (int64_t)datagrams.size() * rounds;
    const auto t0 = Clock::now();
    std::thread rx([&] {
        const double c0 = threadCpu();
        std::vector<uint8_t> buf(65536);
        sockaddr_in from{};
        while (received.load() < total) {
            pollfd pfd{p.rx, POLLIN, 0};
            if (poll(&pfd, 1, 500) != 1)
                break;   // a lost datagram: the count stays short
            socklen_t n = sizeof(from);
            const ssize_t got = recvfrom(p.rx, buf.data(), buf.size(), 0, (sockaddr *)&from, &n);
            if (got > 0) {
                r.recv.bytes += (uint64_t)got;
                received.fetch_add(1);
            }
        }
        r.recv.cpu = threadCpu() - c0;
        r.recv.packets = (uint64_t)received.load();
    });
    const double c0 = threadCpu();
    int64_t sent = 0;
    for (int round = 0; round < rounds; ++round)
        for (const Bytes &d : datagrams) {
            const auto waitStart = Clock::now();
            while (sent - received.load() >= kWindow && since(waitStart) < 0.5)
                std::this_thread::yield();
            sendto(p.tx, d.data(), d.size(), 0, (sockaddr *)&p.to, sizeof(p.to));
            r.send.bytes += d.size();
            ++sent;
        }
    r.send.cpu = threadCpu() - c0;
    r.send.packets = (uint64_t)sent;
    rx.join();
    r.seconds = since(t0);
    return r;
}

struct Sender {
    int fd;
    const sockaddr_in *to;
    Side *side;
    std::atomic<int64_t> *received;
    int64_t sent = 0;
    std::vector<Bytes> *record = nullptr;
    static int onPacket(const uint8_t *d, uint32_t n, uint32_t, uint32_t, void *p,
                        zelrtc::RtpMuxer *, zelrtc::Packet *)
    {
        auto *s = static_cast<Sender *>(p);
        const auto waitStart = Clock::now();
        while (s->sent - s->received->load() >= kWindow && since(waitStart) < 0.5)
            std::this_thread::yield();
        sendto(s->fd, d, n, 0, (const sockaddr *)s->to, sizeof(*s->to));
        s->side->bytes += n;
        ++s->sent;
        if (s->record)
            s->record->emplace_back(d, d + n);
        return 0;
    }
};

Bytes withTrailer(const Bytes &unit)
{
    Bytes u = unit;
    u.insert(u.end(), {0, 0, 1, 0, 0});
    return u;
}

// The RTP path: muxer -> UDP -> demuxer, every frame rebuilt.
Run rtpPath(const media::EncodedVideo &v, int rounds, std::vector<Bytes> *record)
{
    Pair p;
    Run r;
    std::atomic<int64_t> received{0};
    std::atomic<bool> senderDone{false};
    std::atomic<int64_t> totalSent{-1};
    uint64_t frames = 0;
    std::thread rx([&] {
        const double c0 = threadCpu();
        struct Count {
            uint64_t *frames;
            static int onFrame(const uint8_t *, uint32_t, uint32_t, int, bool, bool, void *q)
            {
                ++*static_cast<Count *>(q)->frames;
                return 0;
            }
        } count{&frames};
        zelrtc::RtpDemuxer demuxer(&Count::onFrame, nullptr, &count, 1);
        demuxer.Init(96, "H264", 3000);
        std::vector<uint8_t> buf(65536);
        int idle = 0;
        for (;;) {
            const int64_t total = totalSent.load();
            if (total >= 0 && received.load() >= total)
                break;
            pollfd pfd{p.rx, POLLIN, 0};
            if (poll(&pfd, 1, 100) != 1) {
                if (senderDone.load() && ++idle > 5)
                    break;   // lost datagrams: the count stays short
                continue;
            }
            idle = 0;
            const ssize_t got = recv(p.rx, buf.data(), buf.size(), 0);
            if (got > 0) {
                demuxer.InputRtpPacket(buf.data(), (uint32_t)got, 0);
                r.recv.bytes += (uint64_t)got;
                ++r.recv.packets;
                received.fetch_add(1);
            }
        }
        r.recv.cpu = threadCpu() - c0;
    });
    const auto t0 = Clock::now();
    const double c0 = threadCpu();
    Sender s{p.tx, &p.to, &r.send, &received};
    s.record = record;
    zelrtc::RtpMuxer muxer(&Sender::onPacket, &s, 0);
    muxer.Init(96, "H264", 0, 1, 1200);
    uint32_t ts = 0;
    for (int round = 0; round < rounds; ++round)
        for (const Bytes &f : v.frames) {
            const Bytes unit = withTrailer(f);
            muxer.InputFrame(unit.data(), (uint32_t)unit.size(), 5, ts);
            ts += 3600;
        }
    r.send.cpu = threadCpu() - c0;
    r.send.packets = (uint64_t)s.sent;
    totalSent.store(s.sent);
    senderDone = true;
    rx.join();
    r.seconds = since(t0);
    r.frames = frames;
    return r;
}

void print(const char *label, const Run &r)
{
    printf("%-22s %8.0f packets/s %8.1f MB/s   CPU per packet: send %.2f us, receive %.2f us\n",
           label, r.recv.packets / r.seconds, r.recv.bytes / r.seconds / 1e6,
           r.send.cpu / r.send.packets * 1e6, r.recv.cpu / r.recv.packets * 1e6);
}

void throughput(const media::EncodedVideo &v)
{
    std::vector<Bytes> datagrams;
    rtpPath(v, 1, &datagrams);   // the datagrams the plain copy sends
    const int rounds = 20;
    const Run rtp = rtpPath(v, rounds, nullptr);
    const Run plain = plainCopy(datagrams, rounds);
    printf("1080p H.264, %zu frames x %d, %zu datagrams per pass\n", v.frames.size(), rounds,
           datagrams.size());
    print("RTP mux/demux", rtp);
    print("plain sendto/recvfrom", plain);
    const double ratio = (rtp.recv.packets / rtp.seconds) / (plain.recv.packets / plain.seconds);
    printf("datagrams received: RTP %llu of %llu, plain %llu of %llu\n",
           (unsigned long long)rtp.recv.packets, (unsigned long long)rtp.send.packets,
           (unsigned long long)plain.recv.packets, (unsigned long long)plain.send.packets);
    printf("frames rebuilt: %llu of %zu; RTP keeps %.0f%% of the plain packet rate: %s\n",
           (unsigned long long)rtp.frames, v.frames.size() * rounds, ratio * 100,
           ratio >= 0.5 && rtp.frames == v.frames.size() * rounds ? "PASS" : "FAIL");
}

// 25 fps in real time; the time from a frame's last packet entering the receiver to the
// frame leaving it.
void latency(const media::EncodedVideo &v, bool trailer)
{
    Pair p;
    std::atomic<bool> done{false};
    std::vector<double> samples;
    std::thread rx([&] {
        struct State {
            std::map<uint32_t, Clock::time_point> lastIn;
            std::vector<double> *samples;
            static int onFrame(const uint8_t *, uint32_t, uint32_t ts, int, bool, bool, void *q)
            {
                auto *s = static_cast<State *>(q);
                auto it = s->lastIn.find(ts);
                if (it != s->lastIn.end()) {
                    s->samples->push_back(since(it->second) * 1000);
                    s->lastIn.erase(s->lastIn.begin(), ++it);
                }
                return 0;
            }
        } state;
        state.samples = &samples;
        zelrtc::RtpDemuxer demuxer(&State::onFrame, nullptr, &state, 1);
        demuxer.Init(96, "H264", 3000);
        std::vector<uint8_t> buf(65536);
        while (!done.load()) {
            pollfd pfd{p.rx, POLLIN, 0};
            if (poll(&pfd, 1, 20) != 1)
                continue;
            const ssize_t got = recv(p.rx, buf.data(), buf.size(), 0);
            if (got >= 12) {
                const uint32_t ts = (uint32_t)buf[4] << 24 | (uint32_t)buf[5] << 16 |
                                    (uint32_t)buf[6] << 8 | buf[7];
                state.lastIn[ts] = Clock::now();
                demuxer.InputRtpPacket(buf.data(), (uint32_t)got, 0);
            }
        }
    });
    std::atomic<int64_t> unlimited{(int64_t)1 << 40};   // no window: real time paces it
    Side side;
    Sender s{p.tx, &p.to, &side, &unlimited};
    zelrtc::RtpMuxer muxer(&Sender::onPacket, &s, 0);
    muxer.Init(96, "H264", 0, 1, 1200);
    const int frames = 250;   // 10 s
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * i));
        const Bytes unit = trailer ? withTrailer(v.frames[(size_t)i % v.frames.size()])
                                   : v.frames[(size_t)i % v.frames.size()];
        muxer.InputFrame(unit.data(), (uint32_t)unit.size(), trailer ? 5 : 0, (uint32_t)i * 3600);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
    rx.join();
    const double p50 = vantora::test::percentile(samples, 0.5);
    const double p99 = vantora::test::percentile(samples, 0.99);
    printf("latency, %s: %zu frames, median %.3f ms, 99th percentile %.3f ms: %s\n",
           trailer ? "frames with trailer" : "frames without trailer", samples.size(), p50, p99,
           p99 < 80.0 ? "PASS" : "FAIL");
}

} // namespace

int main()
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    media::quietCodecLog();
    media::VideoOptions o;
    o.width = 1920;
    o.height = 1080;
    o.frames = 50;
    o.gop = 25;
    o.bitRate = 8000000;
    o.detailed = true;
    std::string error;
    const media::EncodedVideo v = media::makeVideo(o, &error);
    if (!v.ok()) {
        fprintf(stderr, "no video: %s\n", error.c_str());
        return 1;
    }
    throughput(v);
    latency(v, true);
    latency(v, false);
    return 0;
}
