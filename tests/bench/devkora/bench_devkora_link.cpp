// What sealing the device link costs: the bytes per second that live 1080p25 streams from
// devsim put on the link (measured at the data callbacks, plus each frame's header, media
// fields and seal), beside the sealing and opening throughput of frames of the same mean
// size on one core, both measured in this run.
// Usage: bench_devkora_link [streams=16] [cameras=2] [seconds=5]
// The bar: sealing (device) and opening (library) at that rate take under 2 % of one core.

#include "dev_sim.h"
#include "devkora.h"
#include "link_auth.h"
#include "link_cipher.h"
#include "link_decoder.h"

#include <QCoreApplication>
#include <QThread>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace devkora::link;

namespace {

struct Stream {
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> bytes{0};
    std::atomic<bool> measuring{false};
};

int onData(int64_t, int type, char *, int length, DKV_FRAME_HEADER *h)
{
    auto *s = static_cast<Stream *>(h->pUser);
    if ((type == DVK_DATA_VIDEO || type == DVK_DATA_AUDIO) && s->measuring) {
        ++s->frames;
        s->bytes += length;
    }
    return 0;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Seals and opens frames of the given payload size for about a second each on this
// thread; bytes of payload per CPU second.
void throughput(int payloadSize, double *sealRate, double *openRate)
{
    LinkCipher device, client;
    const QByteArray dn = LinkAuth::nonce(), cn = LinkAuth::nonce();
    device.start(LinkCipher::Side::Device, "pw", dn, cn, "admin");
    client.start(LinkCipher::Side::Client, "pw", dn, cn, "admin");
    const QByteArray payload(payloadSize, 'v');
    constexpr int kBatch = 64;
    double sealCpu = 0, openCpu = 0;
    int64_t sealed = 0, opened = 0;
    std::vector<LinkFrame> frames(kBatch);
    while (sealCpu < 1.0 || openCpu < 1.0) {
        std::vector<QByteArray> wire(kBatch);
        double t = threadCpuSeconds();
        for (int i = 0; i < kBatch; ++i)
            wire[size_t(i)] = device.seal(LinkType::MediaFrame, 0, payload);
        sealCpu += threadCpuSeconds() - t;
        sealed += int64_t(kBatch) * payloadSize;
        // the decoder runs with or without sealing; only the opening is timed
        for (int i = 0; i < kBatch; ++i) {
            LinkDecoder d;
            d.feed(wire[size_t(i)].constData(), wire[size_t(i)].size());
            d.next(frames[size_t(i)]);
        }
        t = threadCpuSeconds();
        for (int i = 0; i < kBatch; ++i) {
            if (client.open(frames[size_t(i)]) != LinkCipher::Open::Ok) {
                fprintf(stderr, "a sealed frame did not open\n");
                exit(1);
            }
        }
        openCpu += threadCpuSeconds() - t;
        opened += int64_t(kBatch) * payloadSize;
    }
    *sealRate = double(sealed) / sealCpu;
    *openRate = double(opened) / openCpu;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int streams = argc > 1 ? atoi(argv[1]) : 16;
    const int cameras = std::max(1, argc > 2 ? atoi(argv[2]) : 2);
    const int seconds = argc > 3 ? atoi(argv[3]) : 5;

    DevSimConfig cfg;
    cfg.dataDir = DevSim::builtInDataDir();
    for (int i = 0; i < cameras; ++i) {
        DeviceConfig d;
        d.name = QString("Bench %1").arg(i);
        d.password = "pw";
        d.serial = "BENCHS" + QByteArray::number(i);
        d.model = "IPC-S2";
        d.main = {1920, 1080, 25, 4000000};
        d.encoderThreads = 2;
        cfg.devices << d;
    }
    DevSim sim;
    QString error;
    if (!sim.start(cfg, &error)) {
        fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    DVK_Init();
    std::vector<Stream> sinks(static_cast<size_t>(streams));
    std::vector<int64_t> handles;
    for (int i = 0; i < streams; ++i) {
        const int64_t h = DVK_Loc_Login("127.0.0.1", sim.port(i % cameras), "admin", "pw", nullptr, "", -1);
        RealPlayParam p{};
        p.iOne = 1;
        p.pUser = &sinks[size_t(i)];
        p.iChannel = -1;
        const int64_t s = h > 0 ? DVK_Loc_RealPlay(h, onData, &p) : 0;
        if (s <= 0) {
            fprintf(stderr, "stream %d could not be started\n", i);
            return 1;
        }
        handles.push_back(s);
    }
    QThread::sleep(2);   // every stream past its first key frame
    for (Stream &s : sinks)
        s.measuring = true;
    const auto t0 = std::chrono::steady_clock::now();
    QThread::sleep(unsigned(seconds));
    for (Stream &s : sinks)
        s.measuring = false;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (int64_t s : handles)
        DVK_Loc_StopRealPlay(s);
    DVK_Loc_LogoutAll();
    DVK_Cleanup();
    sim.stop();

    int64_t frames = 0, bytes = 0;
    for (Stream &s : sinks) {
        frames += s.frames;
        bytes += s.bytes;
    }
    if (frames == 0) {
        fprintf(stderr, "no frames arrived\n");
        return 1;
    }
    constexpr int kMediaFields = 24;   // stream id, type, key, lens, time, duration, data length
    const double frameRate = double(frames) / wall;
    const double linkRate = double(bytes + frames * (kHeaderSize + kMediaFields + kSealOverhead)) / wall;
    const int meanPayload = int(bytes / frames) + kMediaFields;

    double sealRate = 0, openRate = 0;
    throughput(meanPayload, &sealRate, &openRate);
    double keySeal = 0, keyOpen = 0;
    throughput(256 * 1024, &keySeal, &keyOpen);   // a large key frame

    const double cost = linkRate / sealRate + linkRate / openRate;
    printf("link: %d streams of 1080p25 (%d camera encoders), %.1f s: %.0f frames/s, %.2f MB/s on the link\n",
           streams, cameras, wall, frameRate, linkRate / 1e6);
    printf("one core, %d-byte frames (the mean): seal %.0f MB/s, open %.0f MB/s\n", meanPayload,
           sealRate / 1e6, openRate / 1e6);
    printf("one core, 262144-byte frames: seal %.0f MB/s, open %.0f MB/s\n", keySeal / 1e6, keyOpen / 1e6);
    printf("sealing both ways at the link rate: %.3f %% of one core (bar: under 2 %%) %s\n", cost * 100,
           cost < 0.02 ? "ok" : "OVER");
    return 0;
}
