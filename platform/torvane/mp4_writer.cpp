#include "mp4_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr int64_t kWritebackStep = 1024 * 1024;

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

// The sound track's AAC encoder on a thread of its own: encoding costs more than muxing,
// and an unpaced download would otherwise wait for it frame after frame. Samples go in in
// order; packets come out in order, in the encoder's time base, for the writer's thread to
// mux. The input waiting is bounded, so a slow encoder holds the writer back instead of
// growing without end.
class AudioEncoder {
public:
    // takes the opened encoder
    explicit AudioEncoder(AVCodecContext *enc)
        : m_enc(enc), m_frameSize(enc->frame_size > 0 ? enc->frame_size : 1024),
          m_maxPending(std::max(m_frameSize * 4, enc->sample_rate * 10))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~AudioEncoder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_room.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (AVPacket *p : m_output)
            av_packet_free(&p);
        avcodec_free_context(&m_enc);
    }

    AudioEncoder(const AudioEncoder &) = delete;
    AudioEncoder &operator=(const AudioEncoder &) = delete;

    void push(const float *samples, int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [&] { return m_quit || m_failed || int(m_input.size()) < m_maxPending; });
        m_input.insert(m_input.end(), samples, samples + count);
        lock.unlock();
        m_wake.notify_one();
    }

    // what was encoded since the last call; false once encoding failed
    bool take(std::deque<AVPacket *> *out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        out->swap(m_output);
        return !m_failed;
    }

    // encodes what is left (the last frame filled with silence) and ends the stream; the
    // packets are then there for take()
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_flush = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_failed;
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "mp4-audio");
        AVFrame *frame = av_frame_alloc();
        AVPacket *pkt = av_packet_alloc();
        std::vector<float> chunk;
        std::vector<AVPacket *> done;
        bool ok = frame && pkt;
        for (;;) {
            bool last = false;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || m_flush || int(m_input.size()) >= m_frameSize; });
                if (m_quit)
                    break;
                last = m_flush;
                const size_t n = last ? m_input.size() : m_input.size() / size_t(m_frameSize) * size_t(m_frameSize);
                chunk.assign(m_input.begin(), m_input.begin() + long(n));
                m_input.erase(m_input.begin(), m_input.begin() + long(n));
            }
            m_room.notify_all();
            for (size_t at = 0; ok && at < chunk.size(); at += size_t(m_frameSize)) {
                const size_t n = std::min(size_t(m_frameSize), chunk.size() - at);
                av_frame_unref(frame);
                frame->nb_samples = m_frameSize;
                frame->format = AV_SAMPLE_FMT_FLTP;
                frame->sample_rate = m_enc->sample_rate;
                av_channel_layout_copy(&frame->ch_layout, &m_enc->ch_layout);
                if (av_frame_get_buffer(frame, 0) < 0) {
                    ok = false;
                    break;
                }
                auto *dst = reinterpret_cast<float *>(frame->data[0]);
                std::copy(chunk.begin() + long(at), chunk.begin() + long(at + n), dst);
                std::fill(dst + n, dst + m_frameSize, 0.0f);
                frame->pts = m_samples;
                m_samples += m_frameSize;
                ok = avcodec_send_frame(m_enc, frame) >= 0 && receive(pkt, &done);
            }
            if (ok && last)
                ok = avcodec_send_frame(m_enc, nullptr) >= 0 && receive(pkt, &done);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_output.insert(m_output.end(), done.begin(), done.end());
                if (!ok)
                    m_failed = true;
            }
            done.clear();
            if (!ok)
                m_room.notify_all();
            if (last || !ok)
                break;
        }
        av_packet_free(&pkt);
        av_frame_free(&frame);
    }

    bool receive(AVPacket *pkt, std::vector<AVPacket *> *done)
    {
        for (;;) {
            const int rc = avcodec_receive_packet(m_enc, pkt);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return false;
            AVPacket *p = av_packet_alloc();
            if (!p)
                return false;
            av_packet_move_ref(p, pkt);
            done->push_back(p);
        }
    }

    AVCodecContext *m_enc;
    const int m_frameSize;
    const int m_maxPending;
    int64_t m_samples = 0;   // samples sent to the encoder (its pts)
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_room;
    std::vector<float> m_input;
    std::deque<AVPacket *> m_output;
    bool m_flush = false, m_quit = false, m_failed = false;
};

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
    int64_t startedWriteback = 0;   // the file is being written back up to here
    int wholeFragments = 0;    // fragments with video on disk
    bool pendingVideo = false; // video written since the last fragment was flushed

    AVFormatContext *fmt = nullptr;
    AVIOContext *io = nullptr;
    AVStream *vst = nullptr;
    AVStream *ast = nullptr;
    AVPacket *pkt = nullptr;
    std::unique_ptr<AudioEncoder> aenc;
    AVRational audioTimeBase{1, 8000};
    std::vector<float> pcm;      // G.711 of one call, decoded
    std::deque<AVPacket *> audioOut;

    int64_t firstMs = 0;
    int64_t lastDts = -1;
    int64_t lastMs = 0;
    int64_t audioStartMs = -1;   // recording time of the first audio sample encoded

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
        aenc.reset();   // stops its thread first
        for (AVPacket *p : audioOut)
            av_packet_free(&p);
        audioOut.clear();
        av_packet_free(&pkt);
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
            AVCodecContext *enc = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (enc) {
                enc->sample_rate = audio.iSampleRate > 0 ? audio.iSampleRate : 8000;
                av_channel_layout_default(&enc->ch_layout, 1);
                enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
                enc->bit_rate = 24000;
                enc->time_base = AVRational{1, enc->sample_rate};
                enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                if (avcodec_open2(enc, codec, nullptr) < 0)
                    avcodec_free_context(&enc);
            }
            if (enc) {
                ast = avformat_new_stream(fmt, nullptr);
                if (!ast) {
                    avcodec_free_context(&enc);
                    return ErrOpen;
                }
                ast->time_base = enc->time_base;
                audioTimeBase = enc->time_base;
                avcodec_parameters_from_context(ast->codecpar, enc);
                aenc = std::make_unique<AudioEncoder>(enc);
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
        // start writing the fragment back now, so the sync at close waits for little: a
        // download runs unpaced and would otherwise leave the whole file to that sync
        if (wholeEnd - startedWriteback >= kWritebackStep) {
            ::sync_file_range(fd, startedWriteback, wholeEnd - startedWriteback, SYNC_FILE_RANGE_WRITE);
            startedWriteback = wholeEnd;
        }
        return true;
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

    // muxes what the sound encoder has finished
    int muxAudio()
    {
        if (!aenc)
            return Written;
        const bool ok = aenc->take(&audioOut);
        // the audio clock starts where its first sample was, relative to the file start
        const int64_t offset = av_rescale_q(audioStartMs - firstMs, AVRational{1, 1000}, audioTimeBase);
        int rc = ok ? int(Written) : int(ErrWrite);
        while (!audioOut.empty()) {
            AVPacket *p = audioOut.front();
            audioOut.pop_front();
            if (rc == Written) {
                p->pts += offset;
                p->dts += offset;
                if (p->dts >= 0) {
                    p->stream_index = ast->index;
                    av_packet_rescale_ts(p, audioTimeBase, ast->time_base);
                    rc = writePkt(p);
                }
            }
            av_packet_free(&p);
        }
        if (rc < 0)
            failed = true;
        return rc;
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
    // held until the file is closed: the recovery of unfinished files (in this process or
    // another copy of the program) leaves a file it cannot lock alone. Taking it waits at
    // most for a recovery pass over this one new file.
    while (::flock(d->fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    d->open = true;
    d->failed = false;
    d->error = 0;
    d->bytes = 0;
    d->wholeEnd = 0;
    d->startedWriteback = 0;
    d->wholeFragments = 0;
    d->pendingVideo = false;
    d->lastDts = -1;
    d->audioStartMs = -1;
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
    if (d->muxAudio() < 0)
        return ErrWrite;
    // A key frame ends the fragment in progress. The muxer ends it itself when it gets the
    // key frame (frag_keyframe), lining the fragment's last picture up with this one; a
    // flush asked for before would give that picture the nominal frame duration, and each
    // fragment after it would start that much off the stamps it was given.
    const bool endsFragment = keyFrame && d->pendingVideo;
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
    if (rc != Written)
        return rc;
    if (endsFragment) {
        // the ended fragment is in the file now, the key frame held for the next one
        if (!d->markWhole()) {
            d->failed = true;
            return ErrWrite;
        }
        ++d->wholeFragments;
    }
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
    d->pcm.resize(size_t(size));
    for (int i = 0; i < size; ++i)
        d->pcm[size_t(i)] = (d->alaw ? alawToLinear(data[i]) : ulawToLinear(data[i])) / 32768.0f;
    d->aenc->push(d->pcm.data(), size);
    return d->muxAudio();
}

int Mp4Writer::close()
{
    if (!d->open)
        return 0;
    int rc = 0;
    if (d->started) {
        if (d->aenc && !d->failed) {
            if (!d->aenc->finish())
                d->failed = true;
            d->muxAudio();
        }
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
