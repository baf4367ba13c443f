#include "local_record_file.h"

#include "devkora_core.h"
#include "devkora_settings.h"
#include "mp4_scan.h"
#include "record_storage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Annex B parameter sets from an avcC / hvcC record.
QByteArray parameterSets(const uint8_t *p, int n, bool hevc)
{
    QByteArray out;
    auto add = [&](const uint8_t *d, int len) {
        out.append("\x00\x00\x00\x01", 4);
        out.append(reinterpret_cast<const char *>(d), len);
    };
    if (n < 7 || p[0] != 1)
        return out;
    if (!hevc) {
        int pos = 5;
        for (int set = 0; set < 2 && pos < n; ++set) {
            const int count = set == 0 ? (p[pos] & 0x1F) : p[pos];
            ++pos;
            for (int i = 0; i < count && pos + 2 <= n; ++i) {
                const int len = (p[pos] << 8) | p[pos + 1];
                pos += 2;
                if (pos + len > n)
                    return out;
                add(p + pos, len);
                pos += len;
            }
        }
    } else {
        if (n < 23)
            return out;
        int pos = 22;
        const int arrays = p[pos++];
        for (int a = 0; a < arrays && pos + 3 <= n; ++a) {
            const int count = (p[pos + 1] << 8) | p[pos + 2];
            pos += 3;
            for (int i = 0; i < count && pos + 2 <= n; ++i) {
                const int len = (p[pos] << 8) | p[pos + 1];
                pos += 2;
                if (pos + len > n)
                    return out;
                add(p + pos, len);
                pos += len;
            }
        }
    }
    return out;
}

int rateIndex(int rate)
{
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (int i = 0; i < 13; ++i)
        if (rates[i] == rate)
            return i;
    return 11;
}

// keeps letters, digits, '-', '_' and '.'; never a leading '.'
QString safeName(const QString &name)
{
    QString out;
    for (QChar c : name)
        if (c.isLetterOrNumber() || c == '-' || c == '_' || c == '.')
            out += c;
    while (out.startsWith('.'))
        out.remove(0, 1);
    return out.left(64);
}

// What libavformat reads at a time. The fragment walk of an open reads this much at every
// fragment, and larger samples are read past it straight into their packets.
constexpr int kReadBuffer = 8 * 1024;
// Far past any recording's end: seeking there lands on the last key frame. Seconds, so that
// it stays far from overflowing in any time base.
constexpr int64_t kFarEndMs = int64_t(1000000000) * 1000;
// Packets the probe of streams the boxes do not describe may read. A recording's first
// picture is a key frame, which gives the picture size, and its frame rate is known from the
// boxes: the demuxer's probe then ends within some 50 packets a stream. Left alone it reads up
// to 5 MB of packets: a million ten-byte samples without a picture size, whose times do not
// advance, took it 1.1 s and 290 MB (each packet is kept and decoded).
constexpr int kProbePackets = 2000;
// Packets a read may pass over without a frame to hand on (packets the video filter cannot
// take, sound past the span): a recording's every packet is a frame. A file of a million
// ten-byte pictures the filter refuses took each read 1.1 s to find none.
constexpr int kMaxPacketsWithoutFrame = 2000;

// The MP4 boxes name the played streams' codecs and give the picture size, the parameter sets
// and the audio format: then nothing needs probing by decoding (a 1080p key picture, tens of
// ms of a seek into another file).
bool streamsDescribed(const AVFormatContext *fmt, int video, int audio)
{
    const AVCodecParameters *v = fmt->streams[video]->codecpar;
    if (v->codec_id == AV_CODEC_ID_NONE || v->width <= 0 || v->height <= 0 || v->extradata_size <= 0)
        return false;
    if (audio < 0)
        return true;
    const AVCodecParameters *a = fmt->streams[audio]->codecpar;
    return a->codec_id != AV_CODEC_ID_NONE && a->sample_rate > 0 && a->ch_layout.nb_channels > 0;
}

} // namespace

LocalRecordReader::~LocalRecordReader()
{
    closeAll();
}

void LocalRecordReader::dropPending()
{
    std::free(m_pending.data);
    m_pending = Frame();
    m_hasPending = false;
}

void LocalRecordReader::closeAll()
{
    dropPending();
    m_videoSpan = m_audioSpan = nullptr;
    m_spanEnded = false;
    m_videoRead = m_audioRead = 0;
    m_lastFrameUs = INT64_MIN;
    av_bsf_free(&m_bsf);
    av_packet_free(&m_pkt);
    avformat_close_input(&m_fmt);   // a custom reader is left to us
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_video = m_audio = -1;
}

int LocalRecordReader::reopenIfStale()
{
    if (!m_stale)
        return 0;
    // libavformat stopped midway through a fragment keeps what it had read of it as if it
    // were whole, and its reads there fail: the file is read again from its start
    closeAll();
    m_stale = false;
    m_lastMs = 0;
    const int rc = openUnderDeadline(QString::fromUtf8(m_name), nullptr, nullptr, Purpose::Play);
    if (rc != 0) {
        closeAll();
        m_dead = true;
        DevkoraCore::log(1, "the recording %s cannot be read again after a stopped seek", m_name.constData());
    }
    return rc;
}

int LocalRecordReader::startDeadline()
{
    const int limitMs = DevkoraSettings::instance().number("local/open_timeout_ms");
    m_limitMs = limitMs;
    m_timedOut = false;
    m_deadline = limitMs > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs)
                             : std::chrono::steady_clock::time_point::max();
    return limitMs;
}

void LocalRecordReader::stopDeadline()
{
    m_deadline = std::chrono::steady_clock::time_point::max();
    m_timedOut = false;
}

bool LocalRecordReader::expired()
{
    if (!m_timedOut && (std::chrono::steady_clock::now() >= m_deadline || (m_stop && m_stop())))
        m_timedOut = true;
    return m_timedOut;
}

int LocalRecordReader::interrupted(void *self)
{
    auto *r = static_cast<LocalRecordReader *>(self);
    // the stream probe asks once for every packet it reads
    if (r->m_probeLeft == 0)
        return 1;
    if (r->m_probeLeft > 0)
        --r->m_probeLeft;
    return r->expired() ? 1 : 0;
}

int LocalRecordReader::readPacket(void *self, uint8_t *buf, int size)
{
    auto *r = static_cast<LocalRecordReader *>(self);
    // the demuxer does not ask the interrupt callback between its own reads
    if (r->expired())
        return AVERROR_EXIT;
    if (r->m_length >= 0) {
        const off_t at = ::lseek(r->m_fd, 0, SEEK_CUR);
        if (at < 0)
            return AVERROR(errno);
        if (at >= r->m_length)
            return AVERROR_EOF;
        size = int(std::min<int64_t>(size, r->m_length - at));
    }
    ssize_t n;
    do
        n = ::read(r->m_fd, buf, size_t(size));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t LocalRecordReader::seekPacket(void *self, int64_t offset, int whence)
{
    auto *r = static_cast<LocalRecordReader *>(self);
    if (whence == AVSEEK_SIZE || (r->m_length >= 0 && (whence & ~AVSEEK_FORCE) == SEEK_END)) {
        struct stat st;
        if (::fstat(r->m_fd, &st) != 0)
            return AVERROR(errno);
        const int64_t size = r->m_length >= 0 ? std::min<int64_t>(st.st_size, r->m_length) : int64_t(st.st_size);
        if (whence == AVSEEK_SIZE)
            return size;
        offset += size;
        whence = SEEK_SET;
    }
    const off_t pos = ::lseek(r->m_fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return pos < 0 ? AVERROR(errno) : int64_t(pos);
}

// Opens a recording for the MP4 demuxer alone, after its boxes were checked against its
// size: a file that claims more than it holds is refused before libavformat allocates for it.
int LocalRecordReader::openRecording(const QByteArray &name, Purpose purpose)
{
    capMediaAllocations();
    // not blocking: a FIFO or a device under a recording's name would hold the caller
    m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        DevkoraCore::log(1, "the recording %s is refused: %s", name.constData(),
                         m_fd < 0 ? strerror(errno) : "not a regular file");
        return DVK_ERR_FAILED;
    }
    // The box check leaves the pages it read in the page cache. Beside them the demuxer's read
    // at each fragment looks like a stream to the kernel's read-ahead, which then pulled in
    // three times what the demuxer reads; while it opens, only what it asks for is read.
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
    std::string why;
    if (!checkMp4Bounds(name.toStdString(), &why, m_deadline, &m_facts, m_length)) {
        if (m_facts.timedOut) {
            m_timedOut = true;
            return DVK_ERR_RSP_TIMEOUT;
        }
        DevkoraCore::log(1, "the recording %s is refused: %s", name.constData(), why.c_str());
        return DVK_ERR_FAILED;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(kReadBuffer));
    m_io = buffer ? avio_alloc_context(buffer, kReadBuffer, 0, this, readPacket, nullptr, seekPacket) : nullptr;
    m_fmt = m_io ? avformat_alloc_context() : nullptr;
    if (!m_fmt) {
        if (!m_io)
            av_free(buffer);
        return DVK_ERR_OUT_OF_MEMORY;
    }
    m_fmt->pb = m_io;
    m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_fmt->interrupt_callback.callback = interrupted;
    m_fmt->interrupt_callback.opaque = this;
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set_int(&opts, "max_streams", kMp4MaxTracks, 0);
    // the mfra's index stands in for walking every fragment and the length reads the last one,
    // where the fragments back what it says; else they are walked as in a file without one
    m_useRandomAccess = purpose == Purpose::Length && m_facts.randomAccessBacked;
    if (m_useRandomAccess)
        av_dict_set(&opts, "use_mfra_for", "dts", 0);
    const int rc = avformat_open_input(&m_fmt, name.constData(), av_find_input_format("mov"), &opts);
    av_dict_free(&opts);
    if (rc < 0 || m_timedOut) {
        char text[128];
        av_strerror(rc, text, sizeof text);
        DevkoraCore::log(1, "the recording %s cannot be read: %s", name.constData(), m_timedOut ? "time-out" : text);
        return m_timedOut ? DVK_ERR_RSP_TIMEOUT : rc == AVERROR(ENOMEM) ? DVK_ERR_OUT_OF_MEMORY : DVK_ERR_FAILED;
    }
    return 0;
}

int LocalRecordReader::open(const QString &path, TV_VideoParams *video, TV_AudioParams *audio, Purpose purpose)
{
    m_name = path.toUtf8();
    // a file libavformat works on for long (a crafted one, a slow disk) does not hold up a
    // day's listing; the box check asks the same deadline as it walks the file
    startDeadline();
    const int rc = openUnderDeadline(path, video, audio, purpose);
    stopDeadline();   // playing takes its time
    return rc;
}

int LocalRecordReader::openUnderDeadline(const QString &path, TV_VideoParams *video, TV_AudioParams *audio,
                                         Purpose purpose)
{
    const QByteArray name = path.toUtf8();
    const int limitMs = m_limitMs;
    const auto timedOut = [&] {
        DevkoraCore::log(1, "the recording %s is refused: not read within %d ms", name.constData(), limitMs);
        return DVK_ERR_RSP_TIMEOUT;
    };
    if (const int rc = openRecording(name, purpose))
        return rc == DVK_ERR_RSP_TIMEOUT ? timedOut() : rc;
    m_video = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audio = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_video < 0) {
        DevkoraCore::log(1, "the recording %s is refused: it has no video", name.constData());
        return DVK_ERR_FAILED;
    }
    // one video and one audio stream at most are read: the demuxer skips the others' samples,
    // and nothing probes them
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
        if (int(i) != m_video && int(i) != m_audio)
            m_fmt->streams[i]->discard = AVDISCARD_ALL;
    for (const Mp4TrackSpan &t : m_facts.tracks) {
        if (t.id == uint32_t(m_fmt->streams[m_video]->id))
            m_videoSpan = &t;
        if (m_audio >= 0 && t.id == uint32_t(m_fmt->streams[m_audio]->id))
            m_audioSpan = &t;
    }
    if (!streamsDescribed(m_fmt, m_video, m_audio)) {
        m_probeLeft = kProbePackets;
        const int rc = avformat_find_stream_info(m_fmt, nullptr);
        const bool spent = m_probeLeft == 0;
        m_probeLeft = -1;
        if (m_timedOut)
            return timedOut();
        if (spent) {
            DevkoraCore::log(1, "the recording %s is refused: its streams are not described within its first %d packets",
                             name.constData(), kProbePackets);
            return DVK_ERR_FAILED;
        }
        if (rc < 0) {
            DevkoraCore::log(1, "the recording %s is refused: its streams cannot be read", name.constData());
            return DVK_ERR_FAILED;
        }
    }
    const AVCodecParameters *vp = m_fmt->streams[m_video]->codecpar;
    const bool hevc = vp->codec_id == AV_CODEC_ID_HEVC;
    if (!hevc && vp->codec_id != AV_CODEC_ID_H264) {
        DevkoraCore::log(1, "the recording %s is refused: its video is %s, neither H.264 nor H.265", name.constData(),
                         avcodec_get_name(vp->codec_id));
        return DVK_ERR_FAILED;
    }
    if (video) {
        memset(video, 0, sizeof *video);
        strcpy(video->szCodec, hevc ? "H265" : "H264");
        video->iWidth = vp->width;
        video->iHeight = vp->height;
        const AVRational fr = m_fmt->streams[m_video]->avg_frame_rate;
        video->iFrameRate = fr.num > 0 && fr.den > 0 ? std::max(1, fr.num / fr.den) : 25;
        video->iBitRate = int(vp->bit_rate / 1000);
        const QByteArray ps = parameterSets(vp->extradata, vp->extradata_size, hevc);
        video->iConfigLen = std::min(256, ps.size());
        memcpy(video->byConfig, ps.constData(), size_t(video->iConfigLen));
    }
    const AVBitStreamFilter *filter = av_bsf_get_by_name(hevc ? "hevc_mp4toannexb" : "h264_mp4toannexb");
    if (!filter || av_bsf_alloc(filter, &m_bsf) < 0)
        return DVK_ERR_FAILED;
    avcodec_parameters_copy(m_bsf->par_in, vp);
    m_bsf->time_base_in = m_fmt->streams[m_video]->time_base;
    if (av_bsf_init(m_bsf) < 0)
        return DVK_ERR_FAILED;
    if (audio)
        memset(audio, 0, sizeof *audio);
    if (m_audio >= 0) {
        const AVCodecParameters *ap = m_fmt->streams[m_audio]->codecpar;
        if (ap->codec_id == AV_CODEC_ID_AAC) {
            m_aacRate = rateIndex(ap->sample_rate);
            m_aacChannels = ap->ch_layout.nb_channels > 0 ? ap->ch_layout.nb_channels : 1;
            if (ap->extradata_size >= 1)
                m_aacProfile = std::max(1, ap->extradata[0] >> 3);
            if (audio) {
                strcpy(audio->szCodec, "AAC");
                audio->iSampleRate = ap->sample_rate;
                audio->iBitsPerSample = 16;
                audio->iChannels = m_aacChannels;
                audio->iBitRate = int(ap->bit_rate);
            }
        } else {
            m_audio = -1;   // only AAC is handed back
        }
    }
    m_pkt = av_packet_alloc();
    if (!m_pkt)
        return DVK_ERR_OUT_OF_MEMORY;
    // A file plays when it has a frame to hand on: one without (no sample, or none the filter
    // takes) is refused here, so that it has no length either. The frame is handed on first.
    const int rc = nextFrame(&m_pending);
    if (m_timedOut)
        return timedOut();
    if (rc != 0) {
        DevkoraCore::log(1, "the recording %s is refused: it has no frame to play", name.constData());
        return rc == DVK_ERR_OUT_OF_MEMORY ? rc : DVK_ERR_FAILED;
    }
    m_hasPending = true;
    if (m_useRandomAccess) {
        // The mfra gave each fragment's start; the last fragment's own index gives the end.
        // After the first frame: reading the last fragment's samples after this seek would
        // make the demuxer count its run again.
        dropPending();
        const AVRational tb = m_fmt->streams[m_video]->time_base;
        av_seek_frame(m_fmt, m_video, av_rescale_q(kFarEndMs, AVRational{1, 1000}, tb), AVSEEK_FLAG_BACKWARD);
        if (m_timedOut)
            return timedOut();
    }
    m_lastFrameUs = latestFrameUs();
    // a file has one length: one that an int's seconds do not hold is refused by both
    const int64_t us = endUs();
    if (us >= 0 && us / AV_TIME_BASE + (us % AV_TIME_BASE >= AV_TIME_BASE / 2 ? 1 : 0) > INT_MAX) {
        DevkoraCore::log(1, "the recording %s is refused: its length of %lld s does not fit", name.constData(),
                         static_cast<long long>(us / AV_TIME_BASE));
        return DVK_ERR_FAILED;
    }
    // reading on plays the file through: read ahead again (the first frame was read without,
    // as a length reads nothing after it)
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_NORMAL);
    return 0;
}

int64_t LocalRecordReader::inside(int64_t ms) const
{
    // The check holds a file's times to within a second of its samples; what the demuxer still
    // makes of them (an edit's start moves a fragmented file's pictures before it) is kept
    // within a second of the file.
    const int64_t length = lengthMs();
    return std::max<int64_t>(-1000, length >= 0 ? std::min(ms, length + 1000) : ms);
}

bool LocalRecordReader::pastSpan(const AVPacket *pkt, const Mp4TrackSpan *span, int64_t timeMs) const
{
    if (span && span->cutAt >= 0 && pkt->pos >= span->cutAt)
        return true;   // in or after the fragment that ended the span
    // edits that show the samples again and again: a read through ends with the samples
    const int64_t read = pkt->stream_index == m_video ? m_videoRead : m_audioRead;
    if (span && span->samples > 0 && read > span->samples)
        return true;
    if (!m_facts.fragmented)
        return false;   // a sample table's times were held inside its track by the check
    const int64_t length = lengthMs();
    return length >= 0 && timeMs > length + 1000;
}

int LocalRecordReader::nextFrame(Frame *frame)
{
    if (m_spanEnded)
        return -1;   // until a seek goes back into the span
    for (int passed = 0;;) {
        if (expired())
            return DVK_ERR_RSP_TIMEOUT;
        // a filtered video packet waiting?
        if (av_bsf_receive_packet(m_bsf, m_pkt) == 0) {
            const AVRational tb = m_fmt->streams[m_video]->time_base;
            char *buf = static_cast<char *>(std::malloc(size_t(m_pkt->size)));
            if (!buf) {
                av_packet_unref(m_pkt);
                return DVK_ERR_OUT_OF_MEMORY;
            }
            memcpy(buf, m_pkt->data, size_t(m_pkt->size));
            frame->kind = 1;
            frame->data = buf;
            frame->size = m_pkt->size;
            const int64_t pts = m_pkt->pts != AV_NOPTS_VALUE ? m_pkt->pts : m_pkt->dts;
            frame->timeMs = inside(av_rescale_q(pts, tb, AVRational{1, 1000}));
            frame->durationMs = av_rescale_q(m_pkt->duration, tb, AVRational{1, 1000});
            frame->key = (m_pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
            av_packet_unref(m_pkt);
            return 0;
        }
        if (passed++ == kMaxPacketsWithoutFrame) {
            DevkoraCore::log(1, "the recording %s has no frame in %d packets", m_name.constData(),
                             kMaxPacketsWithoutFrame);
            return DVK_ERR_FAILED;
        }
        const int rc = av_read_frame(m_fmt, m_pkt);
        if (rc < 0) {
            // stopped midway through a fragment, libavformat keeps the part it read as whole
            if (m_timedOut)
                m_stale = true;
            return m_timedOut ? DVK_ERR_RSP_TIMEOUT : -1;   // end of file (never 0 or 1)
        }
        if (m_pkt->stream_index == m_video) {
            ++m_videoRead;
            const int64_t pts = m_pkt->pts != AV_NOPTS_VALUE ? m_pkt->pts : m_pkt->dts;
            if (pastSpan(m_pkt, m_videoSpan,
                         av_rescale_q(pts, m_fmt->streams[m_video]->time_base, AVRational{1, 1000}))) {
                av_packet_unref(m_pkt);
                m_spanEnded = true;
                return -1;   // the end of what plays
            }
            if (av_bsf_send_packet(m_bsf, m_pkt) < 0)
                av_packet_unref(m_pkt);
            continue;
        }
        if (m_pkt->stream_index == m_audio) {
            ++m_audioRead;
            const AVRational tb = m_fmt->streams[m_audio]->time_base;
            const int64_t ms = av_rescale_q(m_pkt->pts, tb, AVRational{1, 1000});
            if (pastSpan(m_pkt, m_audioSpan, ms)) {
                av_packet_unref(m_pkt);
                continue;   // the video may go on
            }
            const int total = m_pkt->size + 7;
            char *buf = static_cast<char *>(std::malloc(size_t(total)));
            if (!buf) {
                av_packet_unref(m_pkt);
                return DVK_ERR_OUT_OF_MEMORY;
            }
            // ADTS header so a decoder needs no separate configuration
            uint8_t *h = reinterpret_cast<uint8_t *>(buf);
            h[0] = 0xFF;
            h[1] = 0xF1;
            h[2] = uint8_t(((m_aacProfile - 1) << 6) | (m_aacRate << 2) | ((m_aacChannels >> 2) & 1));
            h[3] = uint8_t(((m_aacChannels & 3) << 6) | ((total >> 11) & 3));
            h[4] = uint8_t((total >> 3) & 0xFF);
            h[5] = uint8_t(((total & 7) << 5) | 0x1F);
            h[6] = 0xFC;
            memcpy(buf + 7, m_pkt->data, size_t(m_pkt->size));
            frame->kind = 0;
            frame->data = buf;
            frame->size = total;
            frame->timeMs = inside(ms);
            frame->durationMs = av_rescale_q(m_pkt->duration, tb, AVRational{1, 1000});
            frame->key = 1;
            av_packet_unref(m_pkt);
            return 0;
        }
        av_packet_unref(m_pkt);
    }
}

int LocalRecordReader::readFrame(int *kind, char **data, int *size, int64_t *timeMs, int64_t *durationMs, int *key)
{
    if (m_dead)
        return DVK_ERR_FAILED;
    // a read has the open's deadline: libavformat's reads and the packets passed over stop
    // there, the reopen after a stopped seek included
    const int limitMs = startDeadline();
    int rc = reopenIfStale();
    Frame f;
    if (rc == 0 && m_hasPending) {
        f = m_pending;
        m_pending = Frame();
        m_hasPending = false;
    } else if (rc == 0) {
        rc = nextFrame(&f);
    }
    const bool late = m_timedOut;
    stopDeadline();
    if (rc != 0) {
        if (late && rc == DVK_ERR_RSP_TIMEOUT)
            DevkoraCore::log(1, "a read of %s is stopped: no frame within %d ms", m_name.constData(), limitMs);
        return rc;
    }
    *kind = f.kind;
    *data = f.data;
    *size = f.size;
    *timeMs = f.timeMs;
    *durationMs = f.durationMs;
    *key = f.key;
    if (f.kind == 1) {
        // the position stays inside the file, so that a reset seeks to a time the file has
        const int64_t length = lengthMs();
        m_lastMs = std::max<int64_t>(0, length >= 0 ? std::min(f.timeMs, length) : f.timeMs);
    }
    return 0;
}

int64_t LocalRecordReader::endUs() const
{
    if (!m_fmt)
        return -1;
    // 64 bits whatever the file claims: a sum past them is taken as their most
    const auto sum = [](int64_t a, int64_t b) {
        int64_t out;
        return __builtin_add_overflow(a, b, &out) ? (b < 0 ? INT64_MIN : INT64_MAX) : out;
    };
    int64_t us = m_fmt->duration != AV_NOPTS_VALUE ? m_fmt->duration : -1;
    for (const int i : {m_video, m_audio}) {
        const AVStream *st = i >= 0 ? m_fmt->streams[i] : nullptr;
        if (st && st->duration != AV_NOPTS_VALUE) {
            const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
            us = std::max(us, av_rescale_q(sum(start, st->duration), st->time_base, AV_TIME_BASE_Q));
        }
    }
    // never past what a fragmented file's fragments hold (a lying movie header or index)
    if (us >= 0 && m_facts.fragmented && m_facts.samplesEndUs >= 0)
        us = std::min(us, sum(m_facts.samplesEndUs, AV_TIME_BASE));
    // A played track's fragment that left the line ends what plays of the track: the length
    // is where the played tracks' spans end, whatever the demuxer made of the fragments past
    // it (their times, or an mfra's), so that it is the same with and without one.
    if ((m_videoSpan && m_videoSpan->cutAt >= 0) || (m_audioSpan && m_audioSpan->cutAt >= 0)) {
        us = -1;
        for (const Mp4TrackSpan *span : {m_videoSpan, m_audioSpan})
            if (span)
                us = std::max(us, span->endUs);
    }
    // A length is that of the frames a player gets: whatever the tables claim for the last
    // frame (a duration of 4 G ticks, deltas of 0, edits that end long after their samples),
    // it ends at most a second after that frame starts.
    if (us >= 0 && m_lastFrameUs != INT64_MIN)
        us = std::min(us, std::max<int64_t>(0, sum(m_lastFrameUs, AV_TIME_BASE)));
    return us;
}

int64_t LocalRecordReader::latestFrameUs() const
{
    int64_t latest = INT64_MIN;
    for (const int i : {m_video, m_audio}) {
        if (i < 0)
            continue;
        const Mp4TrackSpan *span = i == m_video ? m_videoSpan : m_audioSpan;
        // A fragmented track's from the check, which walked every fragment: the demuxer reads
        // a fragment behind a segment index only when playing comes to it, and stamps those
        // it reads for a length from the mfra otherwise than those it plays.
        // Either gives decode times: a picture is shown at most its largest composition
        // offset later.
        const int64_t shown = span ? span->shiftUs : 0;
        if (span && span->fragmented) {
            latest = std::max(latest, span->lastStartUs + shown);
            continue;
        }
        // Sample tables: the demuxer's index, edits applied, is what it hands out.
        AVStream *st = m_fmt->streams[i];
        const int entries = avformat_index_get_entries_count(st);
        int64_t top = INT64_MIN;
        for (int k = 0; k < entries; ++k)
            top = std::max(top, avformat_index_get_entry(st, k)->timestamp);
        if (top != INT64_MIN)
            latest = std::max(latest, av_rescale_q(top, st->time_base, AV_TIME_BASE_Q) + shown);
    }
    return latest;
}

int64_t LocalRecordReader::lengthMs() const
{
    const int64_t us = endUs();
    return us >= 0 ? us / 1000 : -1;
}

int LocalRecordReader::seek(int seconds)
{
    if (seconds < 0 || m_dead)
        return DVK_ERR_FAILED;
    // one deadline for the whole call, a new open after a stopped seek included
    const int limitMs = startDeadline();
    const int rc = seekUnderDeadline(seconds, limitMs);
    stopDeadline();
    return rc;
}

int LocalRecordReader::seekUnderDeadline(int seconds, int limitMs)
{
    if (const int rc = reopenIfStale())
        return rc;
    // past the end the demuxer would stop at the last key frame while the position read the
    // target; the whole seconds the length rounds up to are still inside
    const int64_t length = lengthMs();
    if (length >= 0 && int64_t(seconds) * 1000 >= length + 1000) {
        DevkoraCore::log(1, "a seek to %d s is refused: the recording ends at %lld ms", seconds,
                         static_cast<long long>(length));
        return DVK_ERR_FAILED;
    }
    // The demuxer's search of its index takes the times to go up: where a later fragment goes
    // back to the start, a seek there lands on it and would play only the end. The start is
    // read by opening the file again.
    if (seconds == 0 && m_videoSpan && m_videoSpan->goesBack) {
        m_stale = true;
        return reopenIfStale();
    }
    const int64_t ts = av_rescale_q(int64_t(seconds) * 1000, AVRational{1, 1000}, m_fmt->streams[m_video]->time_base);
    // a seek reads fragments too: it stops where an open would (the box check bounds the
    // demuxer's search of its index, which nothing interrupts)
    const int rc = av_seek_frame(m_fmt, m_video, ts, AVSEEK_FLAG_BACKWARD);
    if (m_timedOut) {
        DevkoraCore::log(1, "a seek to %d s in %s is stopped: not done within %d ms", seconds, m_name.constData(),
                         limitMs);
        m_stale = true;
        return DVK_ERR_RSP_TIMEOUT;
    }
    if (rc < 0)
        return DVK_ERR_FAILED;
    av_bsf_flush(m_bsf);
    dropPending();
    m_spanEnded = false;
    m_videoRead = m_audioRead = 0;
    m_lastMs = int64_t(seconds) * 1000;
    if (m_videoSpan && m_videoSpan->cutAt >= 0) {
        // The demuxer's index holds the fragments past the span too, out of line with it, and
        // its search may land there: the frame it leads to is read now, and where it lies past
        // the span the file is read from its start.
        const int peek = nextFrame(&m_pending);
        if (m_timedOut) {
            DevkoraCore::log(1, "a seek to %d s in %s is stopped: not done within %d ms", seconds, m_name.constData(),
                             limitMs);
            m_stale = true;
            return DVK_ERR_RSP_TIMEOUT;
        }
        m_hasPending = peek == 0;
        if (m_spanEnded) {
            DevkoraCore::log(2, "a seek to %d s in %s lands past the span that plays: read from the start", seconds,
                             m_name.constData());
            m_stale = true;
            if (const int rc = reopenIfStale())
                return rc;
        }
    }
    return 0;
}

int LocalRecordReader::reset()
{
    return seek(int(m_lastMs / 1000));
}

int LocalRecordReader::checkPlays(const QString &path, int64_t length, const std::function<bool()> &stop)
{
    LocalRecordReader r;
    r.m_length = length;
    r.m_stop = stop;
    return r.open(path, nullptr, nullptr, Purpose::Play);
}

int LocalRecordReader::recordSeconds(const QString &path)
{
    // refused by the same checks as playing it; of a file with an mfra only the first and the
    // last fragment are read
    LocalRecordReader r;
    if (const int rc = r.open(path, nullptr, nullptr, Purpose::Length))
        return rc;
    // what the probe measured before is the file's own length or its streams' end, which is
    // known without it; the end of a file read by its mfra is known once the seek read it
    const int64_t us = r.endUs();
    if (us < 0) {
        DevkoraCore::log(1, "the recording %s has no length", path.toUtf8().constData());
        return DVK_ERR_FAILED;
    }
    const int64_t seconds = us / AV_TIME_BASE + (us % AV_TIME_BASE >= AV_TIME_BASE / 2 ? 1 : 0);
    if (seconds > INT_MAX) {
        DevkoraCore::log(1, "the recording %s is refused: its length of %lld s does not fit", path.toUtf8().constData(),
                         static_cast<long long>(seconds));
        return DVK_ERR_FAILED;
    }
    return int(seconds);
}

PcRecorder::PcRecorder(int64_t handle, const StreamHeader &header, const QString &folder, int fileSeconds, int stream,
                       DVK_RecordFileNameCallBack cb, void *user)
    : m_handle(handle), m_header(header), m_folder(folder), m_fileSeconds(fileSeconds > 0 ? fileSeconds : 1800),
      m_stream(stream), m_cb(cb), m_user(user)
{
}

PcRecorder::~PcRecorder()
{
    closeFile();
}

void PcRecorder::closeFile()
{
    if (!m_writer)
        return;
    const int rc = m_writer->close();
    const int whole = m_writer->wholeFragments();
    const int error = m_writer->lastError();
    m_writer.reset();
    const QString part = m_finalPath + QStringLiteral(".part");
    if (whole == 0) {
        // nothing playable: an empty or headless file is not left behind
        QFile::remove(part);
        DevkoraCore::log(1, "recorder %lld removes %s: no whole fragment was written%s%s",
                         static_cast<long long>(m_handle), part.toUtf8().constData(), error ? ": " : "",
                         error ? strerror(error) : "");
        return;
    }
    if (rc < 0)
        DevkoraCore::log(1, "recorder %lld closes %s after a failed write (%s), cut back to its last whole fragment",
                         static_cast<long long>(m_handle), m_finalPath.toUtf8().constData(),
                         error ? strerror(error) : "unknown error");
    // whole now: the file takes its listed name
    if (!QFile::rename(part, m_finalPath))
        DevkoraCore::log(1, "recorder %lld cannot name %s", static_cast<long long>(m_handle),
                         m_finalPath.toUtf8().constData());
}

bool PcRecorder::needsFile(bool video, bool key, int64_t t) const
{
    return video && key && (!m_writer || t - m_fileStart >= int64_t(m_fileSeconds) * 1000 || t < m_fileStart);
}

QString PcRecorder::nameFor(int64_t timeMs) const
{
    char name[DVK_RECORD_NAME_SIZE] = {};
    QString base;
    if (m_cb && m_cb(m_handle, name, sizeof name, m_user) == 0)
        base = safeName(QString::fromUtf8(name, int(strnlen(name, sizeof name))));
    if (base.isEmpty())   // no name from the caller: the usual form of the time
        base = QDateTime::fromMSecsSinceEpoch(timeMs).toString("HHmmss") +
               (m_header.sHasAudio ? "-av-" : "-vv-") + QString::number(m_stream);
    return base;
}

int PcRecorder::openNext(int64_t timeMs, const QString &base)
{
    closeFile();
    const auto taken = [](const QString &p) { return QFileInfo::exists(p) || QFileInfo::exists(p + ".part"); };
    QString path = QDir(m_folder).filePath(base + ".mp4");
    for (int n = 1; taken(path) && n < 100; ++n)
        path = QDir(m_folder).filePath(base + QString("(%1).mp4").arg(n));
    auto writer = std::make_unique<Mp4Writer>();
    TV_AudioParams audio = m_header.audio;
    if (!m_header.sHasAudio)
        audio.szCodec[0] = '\0';
    // written under "<name>.part" until it is closed whole, so listings skip it
    errno = 0;
    const int opened = writer->open((path + ".part").toStdString(), m_header.video, audio);
    if (opened < 0) {
        const int error = errno;
        DevkoraCore::log(1, "recorder %lld cannot create %s: %s", static_cast<long long>(m_handle),
                         path.toUtf8().constData(), opened == Mp4Writer::ErrCodec ? "unknown codec" : strerror(error));
        return opened == Mp4Writer::ErrCodec ? DVK_ERR_WRITE_FAILED : RecordStorage::codeOf(error);
    }
    m_writer = std::move(writer);
    m_finalPath = path;
    m_fileStart = timeMs;
    return 0;
}

int PcRecorder::input(const char *data, int length, bool video, bool key, double timeMs, const QString *base)
{
    const int64_t t = int64_t(timeMs);
    if (base && needsFile(video, key, t)) {
        if (const int rc = openNext(t, *base))
            return rc;
    }
    if (!m_writer)
        return 0;   // before the first key frame
    const auto *p = reinterpret_cast<const uint8_t *>(data);
    const int rc = video ? m_writer->writeVideo(p, length, t, key) : m_writer->writeAudio(p, length, t);
    if (rc == Mp4Writer::ErrNoParameterSets) {
        // held back like a frame before the first key frame: reopening would not help, the
        // file waits for a key frame that carries its parameter sets
        DevkoraCore::log(2, "recorder %lld: a key frame without parameter sets is not written",
                         static_cast<long long>(m_handle));
        return 0;
    }
    if (rc < 0) {
        // a full disk: the file keeps its whole fragments; the next key frame opens a new one
        const int error = m_writer->lastError();
        DevkoraCore::log(1, "recorder %lld cannot write %s: %s", static_cast<long long>(m_handle),
                         m_finalPath.toUtf8().constData(), error ? strerror(error) : "write failed");
        closeFile();
        return error ? RecordStorage::codeOf(error) : DVK_ERR_WRITE_FAILED;
    }
    return 0;
}

namespace {

std::mutex g_filesMutex;   // guards g_readers, g_recorders
std::map<int64_t, std::shared_ptr<LocalRecordReader>> g_readers;
std::map<int64_t, std::shared_ptr<PcRecorder>> g_recorders;

std::shared_ptr<LocalRecordReader> reader(int64_t h)
{
    std::lock_guard<std::mutex> lock(g_filesMutex);
    auto it = g_readers.find(h);
    return it == g_readers.end() ? nullptr : it->second;
}

std::shared_ptr<PcRecorder> recorder(int64_t h)
{
    std::lock_guard<std::mutex> lock(g_filesMutex);
    auto it = g_recorders.find(h);
    return it == g_recorders.end() ? nullptr : it->second;
}

} // namespace

extern "C" {

int64_t DVK_Loc_OpenFile(const char *path, TV_VideoParams *video, TV_AudioParams *audio)
{
    // every refusal leaves its reason in DVK_GetLastError: the caller gets only a 0 handle
    if (!path || !*path) {
        DevkoraCore::setLastError(DVK_ERR_FAILED);
        return 0;
    }
    auto r = std::make_shared<LocalRecordReader>();
    if (const int rc = r->open(QString::fromUtf8(path), video, audio)) {
        DevkoraCore::log(1, "cannot open the recording %s", path);
        DevkoraCore::setLastError(rc);
        return 0;
    }
    const int64_t h = DevkoraCore::instance().newHandle();
    std::lock_guard<std::mutex> lock(g_filesMutex);
    g_readers[h] = r;
    return h;
}

int DVK_Loc_ReadFrame(int64_t fileHandle, int *kind, char **data, int *size, int64_t *timeMs, int64_t *durationMs,
                      int *keyFrame)
{
    auto r = reader(fileHandle);
    if (!r || !kind || !data || !size || !timeMs || !durationMs || !keyFrame)
        return DVK_ERR_FAILED;
    std::lock_guard<std::mutex> lock(r->mutex);
    *data = nullptr;
    return r->readFrame(kind, data, size, timeMs, durationMs, keyFrame);
}

int DVK_Loc_SeekFile(int64_t fileHandle, int seconds)
{
    auto r = reader(fileHandle);
    if (!r) {
        DevkoraCore::setLastError(DVK_ERR_FAILED);
        return DVK_ERR_FAILED;
    }
    std::lock_guard<std::mutex> lock(r->mutex);
    const int rc = r->seek(seconds);
    if (rc != 0)
        DevkoraCore::setLastError(rc);
    return rc;
}

int DVK_Loc_GetFilePlayPos(int64_t fileHandle)
{
    auto r = reader(fileHandle);
    if (!r)
        return DVK_ERR_FAILED;
    std::lock_guard<std::mutex> lock(r->mutex);
    return r->position();   // seconds from the file start
}

int DVK_Loc_ResetFile(int64_t fileHandle)
{
    auto r = reader(fileHandle);
    if (!r)
        return DVK_ERR_FAILED;
    std::lock_guard<std::mutex> lock(r->mutex);
    const int rc = r->reset();
    if (rc != 0)
        DevkoraCore::setLastError(rc);
    return rc;
}

int DVK_Loc_CloseFile(int64_t fileHandle)
{
    std::shared_ptr<LocalRecordReader> r;
    {
        std::lock_guard<std::mutex> lock(g_filesMutex);
        auto it = g_readers.find(fileHandle);
        if (it == g_readers.end())
            return DVK_ERR_FAILED;
        r = it->second;
        g_readers.erase(it);
    }
    std::lock_guard<std::mutex> lock(r->mutex);   // waits for a read in progress
    return 0;
}

int DVK_Loc_GetFileRecordTime(const char *path)
{
    const int seconds = path && *path ? LocalRecordReader::recordSeconds(QString::fromUtf8(path)) : DVK_ERR_FAILED;
    if (seconds < 0)
        DevkoraCore::setLastError(seconds);
    return seconds;
}

int64_t DVK_Loc_StartRecordFile(const StreamHeader *header, const char *dayFolderGbk, int fileSeconds, int,
                                int stream, DVK_RecordFileNameCallBack cb, void *user)
{
    // every refusal leaves its reason in DVK_GetLastError: the caller gets only a 0 handle
    if (!header || !dayFolderGbk || !*dayFolderGbk || !header->video.szCodec[0]) {
        DevkoraCore::setLastError(DVK_ERR_FAILED);
        return 0;
    }
    // the day folder comes as GBK bytes; the file system speaks UTF-8
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    const QString folder = gbk ? gbk->toUnicode(dayFolderGbk) : QString::fromLocal8Bit(dayFolderGbk);
    if (RecordStorage::checkFolder(folder, "scheduled recording refused") != 0)
        return 0;
    const int64_t h = DevkoraCore::instance().newHandle();
    auto rec = std::make_shared<PcRecorder>(h, *header, folder, fileSeconds, stream, cb, user);
    std::lock_guard<std::mutex> lock(g_filesMutex);
    g_recorders[h] = rec;
    return h;
}

int DVK_Loc_InputRecordStream(int64_t recordHandle, const char *data, int length, int video, int keyFrame,
                              double timeMs)
{
    if (!recordHandle || !data || length <= 0 || length > 8 * 1024 * 1024)
        return DVK_ERR_FAILED;
    auto rec = recorder(recordHandle);
    if (!rec)
        return DVK_ERR_NOT_FOUND;
    const int64_t t = int64_t(timeMs);
    bool needsFile;
    {
        std::lock_guard<std::mutex> lock(rec->mutex);
        needsFile = rec->needsFile(video != 0, keyFrame != 0, t);
    }
    // the name callback takes the client's locks: none of ours is held meanwhile
    const QString base = needsFile ? rec->nameFor(t) : QString();
    std::lock_guard<std::mutex> lock(rec->mutex);
    return rec->input(data, length, video != 0, keyFrame != 0, timeMs, needsFile ? &base : nullptr);
}

int DVK_Loc_StopRecordFile(int64_t recordHandle)
{
    std::shared_ptr<PcRecorder> rec;
    {
        std::lock_guard<std::mutex> lock(g_filesMutex);
        auto it = g_recorders.find(recordHandle);
        if (it == g_recorders.end())
            return 0;   // 0 and unknown handles are harmless
        rec = it->second;
        g_recorders.erase(it);
    }
    std::lock_guard<std::mutex> lock(rec->mutex);
    return 0;   // the last file is finished when rec goes
}

} // extern "C"
