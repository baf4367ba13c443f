#include "mp4_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kIoBufferSize = 64 * 1024;

int16_t ulawToLinear(uint8_t u)
{
    u = ~u;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return int16_t((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

int16_t alawToLinear(uint8_t a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return int16_t((a & 0x80) ? t : -t);
}

// Start of each NAL unit (after its start code) in an Annex B buffer.
struct Nal {
    const uint8_t *data;
    int size;
};

std::vector<Nal> splitAnnexB(const uint8_t *p, int n)
{
    std::vector<Nal> out;
    int i = 0, start = -1;
    while (i + 2 < n) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (start >= 0) {
                int end = i;
                while (end > start && p[end - 1] == 0)
                    --end;
                out.push_back({p + start, end - start});
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start >= 0 && start < n)
        out.push_back({p + start, n - start});
    return out;
}

} // namespace

struct Mp4Writer::Impl {
    std::string path;
    TV_VideoParams video{};
    TV_AudioParams audio{};
    bool hevc = false;
    bool wantAudio = false;
    bool alaw = false;
    int fd = -1;
    bool open = false;
    bool started = false;     // header written (after the first key frame)
    bool failed = false;
    int error = 0;             // errno of the failed write
    int64_t bytes = 0;
    int64_t wholeEnd = 0;      // end of the last fragment known to be on disk
    int wholeFragments = 0;    // fragments with video on disk
    bool pendingVideo = false; // video written since the last fragment was flushed

    AVFormatContext *fmt = nullptr;
    AVIOContext *io = nullptr;
    AVStream *vst = nullptr;
    AVStream *ast = nullptr;
    AVCodecContext *aenc = nullptr;
    AVPacket *pkt = nullptr;
    AVFrame *aframe = nullptr;

    int64_t firstMs = 0;
    int64_t lastDts = -1;
    int64_t lastMs = 0;
    int64_t audioStartMs = -1;   // recording time of the first audio sample encoded
    int64_t audioSamples = 0;
    std::vector<float> pcm;      // G.711 decoded, waiting for a whole AAC frame

    static int writePacket(void *opaque, uint8_t *buf, int size)
    {
        auto *self = static_cast<Impl *>(opaque);
        int done = 0;
        while (done < size) {
            const ssize_t n = ::write(self->fd, buf + done, size_t(size - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                self->failed = true;
                self->error = errno;
                return AVERROR(errno);
            }
            done += int(n);
        }
        self->bytes += size;
        return size;
    }

    static int64_t seekPacket(void *opaque, int64_t offset, int whence)
    {
        auto *self = static_cast<Impl *>(opaque);
        if (whence == AVSEEK_SIZE) {
            struct stat st;
            return fstat(self->fd, &st) == 0 ? st.st_size : -1;
        }
        const off_t r = ::lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
        return r < 0 ? AVERROR(errno) : r;
    }

    // the muxer and encoder state of a started file; the file descriptor stays
    void freeMuxer()
    {
        if (fmt) {
            avformat_free_context(fmt);
            fmt = nullptr;
        }
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avcodec_free_context(&aenc);
        av_packet_free(&pkt);
        av_frame_free(&aframe);
        vst = ast = nullptr;
        started = false;
        pcm.clear();
    }

    void freeAll()
    {
        freeMuxer();
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
            fd = -1;
        }
        open = false;
    }

    // the parameter sets of a key frame in Annex B, or nothing unless all of them are there
    // (SPS and PPS; for H.265 also VPS)
    std::vector<uint8_t> parameterSets(const uint8_t *key, int size) const
    {
        std::vector<uint8_t> out;
        unsigned seen = 0;
        for (const Nal &n : splitAnnexB(key, size)) {
            if (n.size < 1)
                continue;
            const int type = hevc ? (n.data[0] >> 1) & 0x3F : n.data[0] & 0x1F;
            const bool ps = hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
            if (ps) {
                seen |= 1u << (hevc ? type - 32 : type - 7);
                static const uint8_t sc[4] = {0, 0, 0, 1};
                out.insert(out.end(), sc, sc + 4);
                out.insert(out.end(), n.data, n.data + n.size);
            }
        }
        if (seen != (hevc ? 7u : 3u))
            out.clear();
        return out;
    }

    int start(const uint8_t *key, int size)
    {
        // parameter sets of the key frame become the sample description
        const std::vector<uint8_t> extradata = parameterSets(key, size);
        if (extradata.empty())
            return ErrNoParameterSets;
        // picture size from the bitstream, not from the parameter block
        int width = video.iWidth, height = video.iHeight;
        if (AVCodecParserContext *parser = av_parser_init(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264)) {
            if (AVCodecContext *ctx = avcodec_alloc_context3(nullptr)) {
                uint8_t *out = nullptr;
                int outSize = 0;
                std::vector<uint8_t> padded(key, key + size);
                padded.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
                av_parser_parse2(parser, ctx, &out, &outSize, padded.data(), size, 0, 0, 0);
                av_parser_parse2(parser, ctx, &out, &outSize, nullptr, 0, 0, 0, 0);
                if (parser->width > 0 && parser->height > 0) {
                    width = parser->width;
                    height = parser->height;
                }
                avcodec_free_context(&ctx);
            }
            av_parser_close(parser);
        }

        if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", nullptr) < 0 || !fmt)
            return ErrOpen;
        auto *buffer = static_cast<uint8_t *>(av_malloc(kIoBufferSize));
        io = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &Impl::writePacket,
                                &Impl::seekPacket);
        if (!io)
            return ErrOpen;
        fmt->pb = io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;

        vst = avformat_new_stream(fmt, nullptr);
        if (!vst)
            return ErrOpen;
        vst->time_base = AVRational{1, 1000};
        AVCodecParameters *vp = vst->codecpar;
        vp->codec_type = AVMEDIA_TYPE_VIDEO;
        vp->codec_id = hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        vp->width = width;
        vp->height = height;
        vp->extradata = static_cast<uint8_t *>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(vp->extradata, extradata.data(), extradata.size());
        vp->extradata_size = int(extradata.size());
        if (video.iFrameRate > 0)
            vst->avg_frame_rate = AVRational{video.iFrameRate, 1};

        if (wantAudio) {
            const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
            aenc = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (aenc) {
                aenc->sample_rate = audio.iSampleRate > 0 ? audio.iSampleRate : 8000;
                av_channel_layout_default(&aenc->ch_layout, 1);
                aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
                aenc->bit_rate = 24000;
                aenc->time_base = AVRational{1, aenc->sample_rate};
                aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                if (avcodec_open2(aenc, codec, nullptr) < 0)
                    avcodec_free_context(&aenc);
            }
            if (aenc) {
                ast = avformat_new_stream(fmt, nullptr);
                if (!ast)
                    return ErrOpen;
                ast->time_base = AVRational{1, aenc->sample_rate};
                avcodec_parameters_from_context(ast->codecpar, aenc);
                aframe = av_frame_alloc();
            } else {
                wantAudio = false;   // written without sound rather than not at all
            }
        }
        pkt = av_packet_alloc();
        AVDictionary *opts = nullptr;
        av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        const int rc = avformat_write_header(fmt, &opts);
        av_dict_free(&opts);
        if (rc < 0)
            return failed ? ErrWrite : ErrCodec;
        started = true;
        return markWhole() ? 0 : ErrWrite;
    }

    // pushes what the muxer holds to the file; the file is whole up to here
    bool markWhole()
    {
        avio_flush(io);
        if (failed)
            return false;
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0)
            return false;
        wholeEnd = at;
        return true;
    }

    // ends the fragment in progress and flushes it, so a crash loses at most the next one
    int flushFragment()
    {
        if (av_write_frame(fmt, nullptr) < 0 || !markWhole()) {
            failed = true;
            return ErrWrite;
        }
        if (pendingVideo)
            ++wholeFragments;
        pendingVideo = false;
        return Written;
    }

    // after a failed write the file ends at its last whole fragment
    void cutBack()
    {
        if (fd >= 0 && ::ftruncate(fd, off_t(wholeEnd)) != 0 && !error)
            error = errno;
    }

    int writePkt(AVPacket *p)
    {
        // in time order already: the interleaver would hold packets back past a fragment's end
        if (av_write_frame(fmt, p) < 0 || failed) {
            failed = true;
            return ErrWrite;
        }
        return Written;
    }

    int encodeAudio(bool flush)
    {
        const int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1024;
        while (int(pcm.size()) >= frameSize || (flush && !pcm.empty())) {
            const int n = std::min<int>(frameSize, int(pcm.size()));
            av_frame_unref(aframe);
            aframe->nb_samples = frameSize;
            aframe->format = AV_SAMPLE_FMT_FLTP;
            aframe->sample_rate = aenc->sample_rate;
            av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
            if (av_frame_get_buffer(aframe, 0) < 0)
                return ErrWrite;
            auto *dst = reinterpret_cast<float *>(aframe->data[0]);
            std::copy(pcm.begin(), pcm.begin() + n, dst);
            std::fill(dst + n, dst + frameSize, 0.0f);
            pcm.erase(pcm.begin(), pcm.begin() + n);
            aframe->pts = audioSamples;
            audioSamples += frameSize;
            if (avcodec_send_frame(aenc, aframe) < 0)
                return ErrWrite;
            if (int rc = drainAudio(); rc < 0)
                return rc;
        }
        if (flush) {
            avcodec_send_frame(aenc, nullptr);
            return drainAudio();
        }
        return Written;
    }

    int drainAudio()
    {
        while (avcodec_receive_packet(aenc, pkt) == 0) {
            // the audio clock starts where its first sample was, relative to the file start
            const int64_t offset = av_rescale_q(audioStartMs - firstMs, AVRational{1, 1000}, aenc->time_base);
            pkt->pts += offset;
            pkt->dts += offset;
            if (pkt->dts < 0) {
                av_packet_unref(pkt);
                continue;
            }
            pkt->stream_index = ast->index;
            av_packet_rescale_ts(pkt, aenc->time_base, ast->time_base);
            if (writePkt(pkt) < 0)
                return ErrWrite;
        }
        return Written;
    }
};

Mp4Writer::Mp4Writer() : d(new Impl) {}

Mp4Writer::~Mp4Writer()
{
    close();
}

int Mp4Writer::open(const std::string &path, const TV_VideoParams &video, const TV_AudioParams &audio)
{
    close();
    // a write past RLIMIT_FSIZE must fail with EFBIG, not end the process
    signal(SIGXFSZ, SIG_IGN);
    d->path = path;
    d->video = video;
    d->audio = audio;
    const std::string codec(video.szCodec, strnlen(video.szCodec, sizeof video.szCodec));
    if (codec == "H264" || codec == "h264")
        d->hevc = false;
    else if (codec == "H265" || codec == "h265" || codec == "HEVC")
        d->hevc = true;
    else
        return ErrCodec;
    const std::string acodec(audio.szCodec, strnlen(audio.szCodec, sizeof audio.szCodec));
    d->wantAudio = acodec == "G711U" || acodec == "G711A" || acodec == "G711";
    d->alaw = acodec == "G711A";
    d->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (d->fd < 0)
        return errno == EEXIST ? ErrExists : ErrOpen;
    d->open = true;
    d->failed = false;
    d->error = 0;
    d->bytes = 0;
    d->wholeEnd = 0;
    d->wholeFragments = 0;
    d->pendingVideo = false;
    d->lastDts = -1;
    d->audioStartMs = -1;
    d->audioSamples = 0;
    return 0;
}

int Mp4Writer::writeVideo(const uint8_t *data, int size, int64_t timeMs, bool keyFrame)
{
    if (!d->open)
        return ErrNotOpen;
    if (d->failed)
        return ErrWrite;
    if (!data || size <= 0)
        return ErrBadFrame;
    if (!d->started) {
        if (!keyFrame)
            return Skipped;   // a file starts with a key frame
        d->firstMs = timeMs;
        const int rc = d->start(data, size);
        if (rc < 0) {
            // the file stays open and empty: a later key frame may start it
            d->freeMuxer();
            if (d->failed)
                return ErrWrite;
            if (d->bytes > 0) {
                if (::ftruncate(d->fd, 0) != 0 || ::lseek(d->fd, 0, SEEK_SET) != 0) {
                    d->failed = true;
                    return ErrWrite;
                }
                d->bytes = 0;
            }
            return rc;
        }
    }
    if (keyFrame && d->pendingVideo && d->flushFragment() < 0)
        return ErrWrite;
    int64_t dts = timeMs - d->firstMs;
    if (dts <= d->lastDts)
        dts = d->lastDts + 1;   // equal or backward stamps (overlapping splits)
    d->lastDts = dts;
    d->lastMs = timeMs;
    AVPacket *p = d->pkt;
    av_packet_unref(p);
    p->data = const_cast<uint8_t *>(data);
    p->size = size;
    p->pts = p->dts = dts;
    p->stream_index = d->vst->index;
    p->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    p->duration = d->video.iFrameRate > 0 ? 1000 / d->video.iFrameRate : 0;
    // the muxer may pick its own time base at the header
    av_packet_rescale_ts(p, AVRational{1, 1000}, d->vst->time_base);
    // the muxer copies packets that are not reference counted
    const int rc = d->writePkt(p);
    p->data = nullptr;
    p->size = 0;
    if (rc == Written)
        d->pendingVideo = true;
    return rc;
}

int Mp4Writer::writeAudio(const uint8_t *data, int size, int64_t timeMs)
{
    if (!d->open)
        return ErrNotOpen;
    if (d->failed)
        return ErrWrite;
    if (!data || size <= 0)
        return ErrBadFrame;
    if (!d->started || !d->aenc)
        return Skipped;   // no audio before the first video frame, or no audio track
    if (d->audioStartMs < 0)
        d->audioStartMs = std::max<int64_t>(timeMs, d->firstMs);
    for (int i = 0; i < size; ++i)
        d->pcm.push_back((d->alaw ? alawToLinear(data[i]) : ulawToLinear(data[i])) / 32768.0f);
    return d->encodeAudio(false);
}

int Mp4Writer::close()
{
    if (!d->open)
        return 0;
    int rc = 0;
    if (d->started) {
        if (d->aenc && !d->failed)
            d->encodeAudio(true);
        if (!d->failed) {
            av_write_trailer(d->fmt);
            avio_flush(d->io);
            if (!d->failed && d->pendingVideo)
                ++d->wholeFragments;
            d->pendingVideo = false;
        }
        if (d->failed) {
            d->cutBack();
            rc = ErrWrite;
        }
    } else if (d->failed) {
        d->cutBack();
        rc = ErrWrite;
    }
    d->freeAll();
    return rc;
}

bool Mp4Writer::isOpen() const { return d->open; }
bool Mp4Writer::failed() const { return d->failed; }
int64_t Mp4Writer::durationMs() const { return d->started ? d->lastMs - d->firstMs : 0; }
int64_t Mp4Writer::bytesWritten() const { return d->bytes; }
int Mp4Writer::wholeFragments() const { return d->wholeFragments; }
int Mp4Writer::lastError() const { return d->error; }
const std::string &Mp4Writer::path() const { return d->path; }
