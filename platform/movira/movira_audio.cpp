// Talkback encoders (AAC in ADTS packets, G.711 mu-law) and MP3 file conversion.

#include "movira.h"

#include "movira_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The callers' smallest output buffer for one MVR_AACEncode call.
constexpr int kAacOutputLimit = 10240;
constexpr int kAdtsHeader = 7;

struct AacEncoder {
    AVCodecContext *ctx = nullptr;
    SwrContext *swr = nullptr;
    AVAudioFifo *fifo = nullptr;   // planar float samples waiting for a full frame
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int channels = 1;
    int64_t pts = 0;

    ~AacEncoder()
    {
        avcodec_free_context(&ctx);
        swr_free(&swr);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

std::mutex g_aacMutex;   // guards g_aac and each encoder's use
std::map<int, std::unique_ptr<AacEncoder>> g_aac;

int adtsRateIndex(int rate)
{
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000, 7350};
    for (int i = 0; i < 13; ++i)
        if (rates[i] == rate)
            return i;
    return -1;
}

void writeAdts(uint8_t *out, int payload, int rateIndex, int channels)
{
    const int len = payload + kAdtsHeader;
    out[0] = 0xFF;
    out[1] = 0xF1;   // MPEG-4, no CRC
    out[2] = uint8_t((1 << 6) | (rateIndex << 2) | ((channels >> 2) & 1));   // AAC LC
    out[3] = uint8_t(((channels & 3) << 6) | ((len >> 11) & 3));
    out[4] = uint8_t((len >> 3) & 0xFF);
    out[5] = uint8_t(((len & 7) << 5) | 0x1F);
    out[6] = 0xFC;
}

uint8_t linearToUlaw(int16_t pcm)
{
    constexpr int kBias = 0x84, kClip = 32635;
    int sample = pcm;
    const int sign = (sample >> 8) & 0x80;
    if (sign)
        sample = -sample;
    if (sample > kClip)
        sample = kClip;
    sample += kBias;
    int exponent = 7;
    for (int mask = 0x4000; (sample & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (sample >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | (exponent << 4) | mantissa));
}

// Skips an ID3v2 tag at the start of an MP3 file; returns the bytes to skip.
size_t id3Size(const std::vector<uint8_t> &d)
{
    if (d.size() < 10 || d[0] != 'I' || d[1] != 'D' || d[2] != '3')
        return 0;
    const size_t n = (size_t(d[6] & 0x7f) << 21) | (size_t(d[7] & 0x7f) << 14)
                     | (size_t(d[8] & 0x7f) << 7) | size_t(d[9] & 0x7f);
    return std::min(d.size(), n + 10 + ((d[5] & 0x10) ? 10 : 0));
}

} // namespace

void moviraCloseAllAacEncoders()
{
    std::lock_guard<std::mutex> lock(g_aacMutex);
    g_aac.clear();
}

extern "C" {

int MVR_InitAACEncode(int sampleRate, int bits, int channels, int handle)
{
    if (bits != 16 || channels < 1 || channels > 2 || adtsRateIndex(sampleRate) < 0)
        return MVR_ERR_BAD_PARAM;
    auto enc = std::make_unique<AacEncoder>();
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    enc->ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!enc->ctx)
        return MVR_ERR_CODEC;
    enc->channels = channels;
    enc->ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->ctx->sample_rate = sampleRate;
    av_channel_layout_default(&enc->ctx->ch_layout, channels);
    enc->ctx->bit_rate = std::min(64000, sampleRate * 2) * channels;
    enc->ctx->profile = FF_PROFILE_AAC_LOW;
    if (avcodec_open2(enc->ctx, codec, nullptr) < 0) {
        moviraLog(MVR_LOG_CRITICAL, "MVR_InitAACEncode: the AAC encoder cannot be opened");
        return MVR_ERR_CODEC;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    if (swr_alloc_set_opts2(&enc->swr, &layout, AV_SAMPLE_FMT_FLTP, sampleRate, &layout,
                            AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr) < 0
        || swr_init(enc->swr) < 0)
        return MVR_ERR_CODEC;
    enc->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, enc->ctx->frame_size * 4);
    enc->frame = av_frame_alloc();
    enc->packet = av_packet_alloc();
    if (!enc->fifo || !enc->frame || !enc->packet)
        return MVR_ERR_NO_MEMORY;
    std::lock_guard<std::mutex> lock(g_aacMutex);
    g_aac[handle] = std::move(enc);
    return MVR_OK;
}

int MVR_AACEncode(char *output, const char *input, int length, int handle)
{
    if (!output || !input || length <= 0)
        return MVR_ERR_BAD_PARAM;
    std::lock_guard<std::mutex> lock(g_aacMutex);
    auto it = g_aac.find(handle);
    if (it == g_aac.end())
        return MVR_ERR_NOT_OPEN;
    AacEncoder &enc = *it->second;
    const int frameSize = enc.ctx->frame_size;
    const int samples = length / (2 * enc.channels);
    // Every packet this call can produce must fit the callers' output buffer.
    const int worst = (samples / frameSize + 2) * (768 * enc.channels + kAdtsHeader);
    if (worst > kAacOutputLimit)
        return MVR_ERR_BAD_PARAM;

    std::vector<uint8_t> planar(size_t(samples) * 4 * enc.channels);
    uint8_t *planes[2] = {planar.data(), planar.data() + size_t(samples) * 4};
    const auto *in = reinterpret_cast<const uint8_t *>(input);
    const int converted = swr_convert(enc.swr, planes, samples, &in, samples);
    if (converted < 0 || av_audio_fifo_write(enc.fifo, reinterpret_cast<void **>(planes), converted) < converted)
        return MVR_ERR_ENCODE;

    const int rateIndex = adtsRateIndex(enc.ctx->sample_rate);
    int written = 0;
    while (av_audio_fifo_size(enc.fifo) >= frameSize) {
        av_frame_unref(enc.frame);
        enc.frame->nb_samples = frameSize;
        enc.frame->format = AV_SAMPLE_FMT_FLTP;
        enc.frame->sample_rate = enc.ctx->sample_rate;
        av_channel_layout_copy(&enc.frame->ch_layout, &enc.ctx->ch_layout);
        if (av_frame_get_buffer(enc.frame, 0) < 0)
            return MVR_ERR_NO_MEMORY;
        av_audio_fifo_read(enc.fifo, reinterpret_cast<void **>(enc.frame->data), frameSize);
        enc.frame->pts = enc.pts;
        enc.pts += frameSize;
        if (avcodec_send_frame(enc.ctx, enc.frame) < 0)
            return MVR_ERR_ENCODE;
        while (avcodec_receive_packet(enc.ctx, enc.packet) == 0) {
            const int need = enc.packet->size + kAdtsHeader;
            if (written + need <= kAacOutputLimit && enc.packet->size < (1 << 13) - kAdtsHeader) {
                auto *out = reinterpret_cast<uint8_t *>(output) + written;
                writeAdts(out, enc.packet->size, rateIndex, enc.channels);
                std::memcpy(out + kAdtsHeader, enc.packet->data, size_t(enc.packet->size));
                written += need;
            }
            av_packet_unref(enc.packet);
        }
    }
    return written;
}

int MVR_CloseAACEncode(int handle)
{
    std::lock_guard<std::mutex> lock(g_aacMutex);
    g_aac.erase(handle);
    return MVR_OK;
}

int MVR_G711Encode(char *output, const char *input, int length)
{
    if (!output || !input || length < 0)
        return MVR_ERR_BAD_PARAM;
    const int samples = length / 2;
    for (int i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, input + 2 * i, 2);
        output[i] = char(linearToUlaw(s));
    }
    return samples;
}

int MVR_MP3FileToPCMFile(const char *mp3Path, const char *pcmPath, int channels, int bits,
                         int sampleRate)
{
    if (!mp3Path || !pcmPath || channels < 1 || channels > 2 || (bits != 16 && bits != 8)
        || sampleRate < 8000 || sampleRate > 192000)
        return MVR_ERR_BAD_PARAM;
    std::vector<uint8_t> mp3;
    if (FILE *f = std::fopen(mp3Path, "rbe")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            if (mp3.size() + n > size_t(512) * 1024 * 1024) {
                std::fclose(f);
                return MVR_ERR_TOO_LARGE;
            }
            mp3.insert(mp3.end(), chunk, chunk + n);
        }
        std::fclose(f);
    } else {
        moviraLog(MVR_LOG_WARNING, "MVR_MP3FileToPCMFile: cannot read the MP3 file");
        return MVR_ERR_FILE;
    }
    mp3.resize(mp3.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const size_t dataEnd = mp3.size() - AV_INPUT_BUFFER_PADDING_SIZE;

    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
    AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_MP3);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwrContext *swr = nullptr;
    FILE *out = nullptr;
    int result = MVR_OK;
    const AVSampleFormat outFormat = bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_U8;
    const int outFrameBytes = channels * (bits / 8);
    std::vector<uint8_t> pcm;
    bool any = false;

    auto drain = [&](bool flush) {
        if (flush)
            avcodec_send_packet(ctx, nullptr);
        while (result == MVR_OK && avcodec_receive_frame(ctx, frame) == 0) {
            if (!swr) {
                AVChannelLayout outLayout;
                av_channel_layout_default(&outLayout, channels);
                if (swr_alloc_set_opts2(&swr, &outLayout, outFormat, sampleRate, &frame->ch_layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0
                    || swr_init(swr) < 0) {
                    result = MVR_ERR_CODEC;
                    break;
                }
            }
            const int max = swr_get_out_samples(swr, frame->nb_samples);
            pcm.resize(size_t(std::max(max, 1)) * outFrameBytes);
            uint8_t *o[1] = {pcm.data()};
            const int n = swr_convert(swr, o, max, const_cast<const uint8_t **>(frame->extended_data),
                                      frame->nb_samples);
            if (n > 0 && std::fwrite(pcm.data(), size_t(outFrameBytes), size_t(n), out) != size_t(n))
                result = MVR_ERR_FILE;
            any = true;
            av_frame_unref(frame);
        }
    };

    if (!ctx || !parser || !pkt || !frame || avcodec_open2(ctx, codec, nullptr) < 0) {
        result = MVR_ERR_CODEC;
    } else if (!(out = std::fopen(pcmPath, "wbe"))) {
        result = MVR_ERR_FILE;
    } else {
        size_t pos = id3Size(mp3);
        while (result == MVR_OK && pos < dataEnd) {
            const int used = av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, mp3.data() + pos,
                                              int(std::min<size_t>(dataEnd - pos, 1 << 20)),
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                break;
            pos += size_t(used);
            if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) >= 0)
                drain(false);
        }
        // The parser keeps the last frame until told the data has ended.
        av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) >= 0)
            drain(false);
        if (result == MVR_OK)
            drain(true);
        if (result == MVR_OK && swr) {   // samples still inside the resampler
            const int max = swr_get_out_samples(swr, 0);
            if (max > 0) {
                pcm.resize(size_t(max) * outFrameBytes);
                uint8_t *o[1] = {pcm.data()};
                const int n = swr_convert(swr, o, max, nullptr, 0);
                if (n > 0 && std::fwrite(pcm.data(), size_t(outFrameBytes), size_t(n), out) != size_t(n))
                    result = MVR_ERR_FILE;
            }
        }
        if (result == MVR_OK && !any)
            result = MVR_ERR_UNSUPPORTED;   // no MP3 frame in the file
        if (std::fclose(out) != 0 && result == MVR_OK)
            result = MVR_ERR_FILE;
        if (result != MVR_OK)
            std::remove(pcmPath);
    }
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    if (parser)
        av_parser_close(parser);
    avcodec_free_context(&ctx);
    if (result != MVR_OK)
        moviraLog(MVR_LOG_WARNING, "MVR_MP3FileToPCMFile failed: %d", result);
    return result;
}

} // extern "C"
