// What recording one 1080p25 stream costs beside decoding it: the PC recorder (fragmented
// MP4, G.711 to AAC, a flush per fragment) against the H.264 decoder on the same frames.
// Prints CPU time per stream second for each, the ratio, and bytes written beside the
// stream's own bytes. Runs on a pre-encoded stream, so neither side waits on a device.

#include "devkora.h"
#include "media_fixtures.h"
#include "test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace vantora::test;

namespace {

double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    media::VideoOptions vo;
    vo.width = 1920;
    vo.height = 1080;
    vo.frames = 250;   // 10 s
    vo.gop = 25;
    vo.bitRate = 4000000;
    vo.detailed = true;
    std::string error;
    const media::EncodedVideo ev = media::makeVideo(vo, &error);
    if (!ev.ok()) {
        std::fprintf(stderr, "no encoder: %s\n", error.c_str());
        return 1;
    }
    const auto g711 = media::makeG711u(media::makeTone(8000, 1, 440, 10.5));
    long long streamBytes = 0;
    for (const auto &f : ev.frames)
        streamBytes += (long long)f.size();
    streamBytes += 250 * 320;
    const double streamSeconds = 10.0 * rounds;

    DVK_Init();
    TempProgramDir dir;
    StreamHeader header{};
    std::strcpy(header.video.szCodec, "H264");
    header.video.iWidth = 1920;
    header.video.iHeight = 1080;
    header.video.iFrameRate = 25;
    header.sHasAudio = 1;
    std::strcpy(header.audio.szCodec, "G711U");
    header.audio.iSampleRate = 8000;
    header.audio.iChannels = 1;
    const QString folder = dir.filePath("record/bench/20261216") + "/";
    const int64_t r = DVK_Loc_StartRecordFile(&header, folder.toLocal8Bit().constData(), 3600, -1, 0, nullptr, nullptr);
    double t0 = cpuSeconds();
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 250; ++i) {
            const double t = 1765000000000.0 + (round * 250 + i) * 40.0;
            DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(ev.frames[size_t(i)].data()),
                                      int(ev.frames[size_t(i)].size()), 1, ev.keyFrames[size_t(i)] ? 1 : 0, t);
            DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(g711.data() + i * 320), 320, 0, 0, t);
        }
    DVK_Loc_StopRecordFile(r);
    const double recordCpu = cpuSeconds() - t0;
    long long written = 0;
    for (QDirIterator it(folder, {"*.mp4"}, QDir::Files); it.hasNext();)
        written += QFileInfo(it.next()).size();

    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    t0 = cpuSeconds();
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 250; ++i) {
            av_new_packet(pkt, int(ev.frames[size_t(i)].size()));
            std::memcpy(pkt->data, ev.frames[size_t(i)].data(), ev.frames[size_t(i)].size());
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(ctx, frame) == 0)
                av_frame_unref(frame);
        }
    const double decodeCpu = cpuSeconds() - t0;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);

    std::printf("stream: 1080p25 H.264 %.0f kbit/s + G.711, %.0f s\n", streamBytes * 8 / 10.0 / 1000, streamSeconds);
    std::printf("record: %.2f ms CPU per stream second\n", recordCpu * 1000 / streamSeconds);
    std::printf("decode: %.2f ms CPU per stream second (one thread)\n", decodeCpu * 1000 / streamSeconds);
    std::printf("record / decode: %.1f %% (bar 10 %%)\n", 100 * recordCpu / decodeCpu);
    std::printf("bytes written %.0f/s beside the stream's %.0f/s: %+.1f %% (bar 5 %%)\n", written / streamSeconds,
                streamBytes * rounds / streamSeconds, 100.0 * (double(written) / (streamBytes * rounds) - 1));
    DVK_Cleanup();
    return 0;
}
