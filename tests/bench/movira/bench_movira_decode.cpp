// Decoding a 1080p H.264 stream (four slices a picture, as devsim's cameras send) through a
// play port (queue, decoder thread, delivery, callback) against plain libavcodec calls with
// the decoder set up as the port sets up its own (the same slice threads and low-delay flag),
// both on the same halves of the stream in rounds of four passes A B B A; and the port path
// on the whole stream with a receiver that copies every picture into a FrameBuffer, as the
// program's receivers do. Run it pinned (taskset -c 11-14): both paths on the same cores.
// The port path must reach 98 % of the plain rate: the verdict uses the median of the
// per-round ratios, which a busy moment of a shared machine moves least.

#include "frame_buffer.h"
#include "media_fixtures.h"
#include "movira.h"
#include "movira_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// CPU time of the whole process, to tell a slower path from a busy machine.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Sink {
    std::atomic<int> pictures{0};
    // The feeding thread sleeps until this many pictures came (one wake-up, no polling,
    // which would take a core from the decoder on a machine of few cores).
    int target = 0;
    std::mutex mutex;
    std::condition_variable reached;
    FrameBuffer copy;
    bool copyFrames = false;
    double copySeconds = 0;
    int copies = 0;
};

int onFrame(int, FRAME_INFO *f, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (f->nType != MVR_FRAME_VIDEO)
        return 0;
    if (s->copyFrames) {
        const auto t0 = Clock::now();
        copyDecodedFrame(&s->copy, f, 1);
        s->copySeconds += seconds(t0, Clock::now());
        ++s->copies;
    }
    if (++s->pictures == s->target) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->reached.notify_all();
    }
    return 0;
}

// Plain decoder: send every packet, take every picture, drain at the end.
double plainRate(const vantora::test::media::EncodedVideo &v, int threads)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    moviraSetDecoderThreads(ctx, threads);
    avcodec_open2(ctx, codec, nullptr);
    // The packets are made before the clock starts and sent by reference: the plain path is
    // decoding alone, while the port's figure includes copying its input into its queue.
    std::vector<AVPacket *> packets;
    for (const auto &f : v.frames) {
        AVPacket *p = av_packet_alloc();
        av_new_packet(p, int(f.size()));
        std::copy(f.begin(), f.end(), p->data);
        packets.push_back(p);
    }
    AVFrame *frame = av_frame_alloc();
    int pictures = 0;
    const auto t0 = Clock::now();
    for (AVPacket *p : packets) {
        avcodec_send_packet(ctx, p);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++pictures;
            av_frame_unref(frame);
        }
    }
    avcodec_send_packet(ctx, nullptr);
    while (avcodec_receive_frame(ctx, frame) == 0) {
        ++pictures;
        av_frame_unref(frame);
    }
    const double t = seconds(t0, Clock::now());
    av_frame_free(&frame);
    for (AVPacket *&p : packets)
        av_packet_free(&p);
    avcodec_free_context(&ctx);
    return pictures == int(v.frames.size()) ? pictures / t : 0;
}

double portRate(const vantora::test::media::EncodedVideo &v, Sink &sink)
{
    const int port = MVR_GetPort();
    VideoMediaHeader h{};
    std::snprintf(h.codecName, sizeof h.codecName, "H264");
    h.width = v.width;
    h.height = v.height;
    h.frameRate = v.fps;
    MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, MVR_OPEN_STREAM_DEFAULT);
    MVR_SetDecCallBack(port, &onFrame, &sink);
    MVR_SetDecodeMode(port, DECODE_MODE_SOFTWARE);
    MVR_SetDecodeThreadType(port, DECODE_THREAD_MULTI);
    MVR_SetStreamPlayMode(port, STREAM_PLAY_MODE_DELAY);
    MVR_Play(port, nullptr);
    // No picture is held back in the decoder: the last one comes out with its input.
    sink.target = int(v.frames.size());
    const auto t0 = Clock::now();
    for (size_t i = 0; i < v.frames.size(); ++i) {
        const auto &f = v.frames[i];
        // A full queue holds 40 frames, far more than 5 ms of decoding: a retry every
        // millisecond would only wake this thread a thousand times a second beside the
        // decoder (the program retries every 50 ms).
        while (MVR_InputVideoData(port, reinterpret_cast<const char *>(f.data()), int(f.size()), 1,
                                  int(i * 40)) == MVR_ERR_QUEUE_FULL)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::unique_lock<std::mutex> lock(sink.mutex);
        sink.reached.wait_for(lock, std::chrono::seconds(30), [&] { return sink.pictures >= sink.target; });
    }
    MVR_Stop(port);
    const double t = seconds(t0, Clock::now());
    MVR_SetDecCallBack(port, nullptr, nullptr);
    MVR_FreePort(port);
    return sink.pictures == int(v.frames.size()) ? sink.pictures / t : 0;
}

} // namespace

int main()
{
    namespace media = vantora::test::media;
    media::quietCodecLog();
    media::VideoOptions o;
    o.width = 1920;
    o.height = 1080;
    o.frames = 600;
    o.fps = 25;
    o.gop = 50;
    o.bitRate = 4000000;
    o.detailed = true;
    o.preset = "veryfast";
    o.slices = 4;
    std::printf("encoding a 1080p H.264 stream of %d frames...\n", o.frames);
    std::string err;
    const media::EncodedVideo v = media::makeVideo(o, &err);
    if (!v.ok()) {
        std::printf("cannot make the stream: %s\n", err.c_str());
        return 1;
    }
    size_t bytes = 0;
    for (const auto &f : v.frames)
        bytes += f.size();
    std::printf("stream: %zu frames, %.1f MB, decoder threads %d\n", v.frames.size(), bytes / 1e6,
                moviraDecoderThreads());

    MVR_Init();
    // Twelve rounds of four passes, A B B A (the path going first changes every round), each
    // pass on one half of the stream (300 frames from a key picture, about a second), the
    // halves taking turns: a load that rises or falls over a round weighs on both paths
    // alike, and the median of many short rounds is moved least by a busy moment.
    std::vector<media::EncodedVideo> halves(2);
    for (int h = 0; h < 2; ++h) {
        halves[h].width = v.width;
        halves[h].height = v.height;
        halves[h].fps = v.fps;
        const size_t half = v.frames.size() / 2;
        halves[h].frames.assign(v.frames.begin() + long(h * half), v.frames.begin() + long((h + 1) * half));
    }
    double plainBest = 0, portBest = 0;
    std::vector<double> ratios;   // per round: both paths within seconds of each other
    for (int round = 0; round < 12; ++round) {
        const media::EncodedVideo &part = halves[size_t(round % 2)];
        const double frames = double(part.frames.size());
        double plainTime = 0, portTime = 0, plainCpu = 0, portCpu = 0;
        bool failed = false;
        for (int step = 0; step < 4; ++step) {
            const double c0 = cpuSeconds();
            const bool plainFirst = (round / 2) % 2 == 0;
            if ((step == 0 || step == 3) == plainFirst) {
                const double r = plainRate(part, moviraDecoderThreads());
                failed |= r <= 0;
                plainTime += r > 0 ? frames / r : 0;
                plainCpu += cpuSeconds() - c0;
                plainBest = std::max(plainBest, r);
            } else {
                Sink sink;
                const double r = portRate(part, sink);
                failed |= r <= 0;
                portTime += r > 0 ? frames / r : 0;
                portCpu += cpuSeconds() - c0;
                portBest = std::max(portBest, r);
            }
        }
        const double plain = failed ? 0 : 2 * frames / plainTime;
        const double port = failed ? 0 : 2 * frames / portTime;
        plainCpu /= 2;
        portCpu /= 2;
        std::printf("round %d: plain %.1f fps (%.2f ms CPU per frame), port %.1f fps (%.2f ms CPU per frame)\n",
                    round + 1, plain, plainCpu * 1000 / frames, port, portCpu * 1000 / frames);
        ratios.push_back(plain > 0 ? port / plain : 0);   // a lost picture fails the round
    }
    Sink copying;
    copying.copyFrames = true;
    const double withCopy = portRate(v, copying);
    MVR_Cleanup();

    const double bestRatio = plainBest > 0 ? portBest / plainBest : 0;
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios.empty() ? 0
        : (ratios[(ratios.size() - 1) / 2] + ratios[ratios.size() / 2]) / 2;
    std::printf("plain libavcodec: %.1f fps (best pass)\n", plainBest);
    std::printf("port path:        %.1f fps (best pass)\n", portBest);
    std::printf("ratio of the best passes: %.1f %%\n", bestRatio * 100);
    std::printf("ratio, median of the rounds: %.1f %% (at least 98 %% required)\n", ratio * 100);
    std::printf("FrameBuffer copy: %.3f ms per 1080p frame (port path with the copy: %.1f fps)\n",
                copying.copies ? copying.copySeconds * 1000 / copying.copies : 0.0, withCopy);
    return ratio >= 0.98 ? 0 : 1;
}
