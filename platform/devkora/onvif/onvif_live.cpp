#include "onvif_live.h"

#include "devkora_core.h"
#include "devkora_settings.h"
#include "media_stream.h"
#include "onvif_access_unit.h"
#include "onvif_session.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <QDateTime>
#include <QUrl>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxFrameBytes = 8 * 1024 * 1024;
// Redirects followed in one set-up; libavformat itself follows them without end.
constexpr int kMaxRedirects = 3;
// Reads (interrupt checks) one set-up may take. libavformat reads an answer's header a byte
// at a time, checking the callback before each read: a real set-up takes a few thousand,
// while a peer sending header lines without end kept a core busy until the deadline.
constexpr int kMaxSetupReads = 64 * 1024;

struct Reader {
    int64_t handle = 0;
    int64_t login = 0;
    std::shared_ptr<MediaStream> stream;
    std::weak_ptr<OnvifSession> session;
    QByteArray uri;          // with the credentials; never logged
    QByteArray maskedUri;
    OnvifSession::Profile profile;
    std::atomic<bool> stop{false};
    std::thread thread;
    // the end of the step libavformat is in (steady ms, 0: none); reader thread only, as the
    // interrupt callback runs inside that thread's libavformat calls
    int64_t deadline = 0;
    bool timedOut = false;
    // set-up bounds, reader thread only (the log callback runs inside its libavformat calls)
    AVFormatContext *fmt = nullptr;
    bool settingUp = false;
    bool describedVideo = false, describedSound = false;   // a section of each was taken
    int sectionsTaken = 0;
    int setupReads = 0;
    int redirects = 0;
    QByteArray refused;   // why the set-up was ended (redirects, endless answers)
    std::atomic<bool> played{false};   // a frame was handed on
    // the camera answered the set-up (a reply line came): a view that ends without one met
    // a camera that could not be reached, not one that fails
    bool answered = false;
};

thread_local Reader *t_reader = nullptr;   // the reader of this thread, for the log callback

std::mutex g_readersMutex;   // guards g_readers
std::map<int64_t, std::shared_ptr<Reader>> g_readers;

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Ends a blocking libavformat call on a stop and at the step's deadline; its own socket
// time-out never fires while a peer keeps sending (endless header lines, a trickled
// description, sender reports without media).
int interruptCb(void *opaque)
{
    auto *r = static_cast<Reader *>(opaque);
    if (r->stop.load())
        return 1;
    if (!r->refused.isEmpty())
        return 1;
    if (r->settingUp && ++r->setupReads > kMaxSetupReads) {
        r->refused = "the camera's RTSP answers did not end (" + QByteArray::number(kMaxSetupReads) +
                     " reads while setting up)";
        return 1;
    }
    if (r->deadline > 0 && steadyMs() >= r->deadline) {
        r->timedOut = true;
        return 1;
    }
    return 0;
}

// libavformat follows an RTSP redirect by itself and tells only its log: a redirect of our
// reader's session is counted and checked here, and past the bound (or to another host,
// which would get the login's credentials) the interrupt callback ends the set-up.
void noteRedirect(Reader *r, const char *location)
{
    ++r->redirects;
    // the next address describes its sections anew
    r->describedVideo = r->describedSound = false;
    r->sectionsTaken = 0;
    r->fmt->max_streams = 2;
    const QByteArray target(location);
    const QByteArray host = QUrl(QString::fromUtf8(target)).host().toLatin1();
    DevkoraCore::log(1, "ONVIF live stream %lld: the camera redirected the stream (%d of at most %d) to %s",
                     static_cast<long long>(r->handle), r->redirects, kMaxRedirects,
                     OnvifSession::masked(target.left(300)).constData());
    const QByteArray device = QUrl(QString::fromUtf8(r->uri)).host().toLatin1();
    if (host != device)
        r->refused = "the camera redirected the stream to another host (" + host.left(100) + ")";
    else if (r->redirects > kMaxRedirects)
        r->refused = "the camera redirected the stream more than " + QByteArray::number(kMaxRedirects) + " times";
}

// libavformat sets up every section of the description; it skips a section once it has
// max_streams of them. It traces each description line before it parses it, so at each
// media line the bound is set to take the first video and the first sound section only.
void chooseSection(Reader *r, const char *line)
{
    const bool video = std::strncmp(line, "video ", 6) == 0, sound = std::strncmp(line, "audio ", 6) == 0;
    const bool take = (video && !r->describedVideo) || (sound && !r->describedSound);
    if (take) {
        (video ? r->describedVideo : r->describedSound) = true;
        ++r->sectionsTaken;
    }
    r->fmt->max_streams = take ? r->sectionsTaken : std::max(1, r->sectionsTaken);
}

void logCallback(void *avcl, int level, const char *fmt, va_list vl)
{
    Reader *r = t_reader;
    if (r && avcl == r->fmt && fmt && r->settingUp && std::strcmp(fmt, "sdp: %c='%s'\n") == 0) {
        va_list copy;
        va_copy(copy, vl);
        const int letter = va_arg(copy, int);
        const char *line = va_arg(copy, const char *);
        va_end(copy);
        if (letter == 'm' && line)
            chooseSection(r, line);
    } else if (r && avcl == r->fmt && fmt && r->settingUp && std::strcmp(fmt, "line='%s'\n") == 0) {
        r->answered = true;   // libavformat traces each reply line it reads
    } else if (r && avcl == r->fmt && fmt && std::strncmp(fmt, "Status %d: Redirecting to %s", 28) == 0) {
        va_list copy;
        va_copy(copy, vl);
        const int status = va_arg(copy, int);
        const char *location = va_arg(copy, const char *);
        va_end(copy);
        (void)status;
        noteRedirect(r, location ? location : "");
    }
    av_log_default_callback(avcl, level, fmt, vl);
}

void installLogCallback()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logCallback); });
}

void arm(Reader *r, int ms)
{
    r->deadline = steadyMs() + ms;
}

// a deadline from the settings, never below 200 ms
int deadlineMs(const char *key)
{
    return std::max(200, DevkoraSettings::instance().number(key));
}

// the 7-byte ADTS header of one raw AAC frame, from the stream's AudioSpecificConfig
bool adtsHeader(const AVCodecParameters *par, int frameBytes, uint8_t out[7])
{
    if (!par->extradata || par->extradata_size < 2)
        return false;
    const int objectType = par->extradata[0] >> 3;
    const int freqIndex = ((par->extradata[0] & 0x07) << 1) | (par->extradata[1] >> 7);
    const int channels = (par->extradata[1] >> 3) & 0x0F;
    const int length = frameBytes + 7;
    if (objectType < 1 || objectType > 4 || freqIndex > 12 || length > 0x1FFF)
        return false;
    out[0] = 0xFF;
    out[1] = 0xF1;
    out[2] = uint8_t(((objectType - 1) << 6) | (freqIndex << 2) | (channels >> 2));
    out[3] = uint8_t(((channels & 3) << 6) | (length >> 11));
    out[4] = uint8_t((length >> 3) & 0xFF);
    out[5] = uint8_t(((length & 7) << 5) | 0x1F);
    out[6] = 0xFC;
    return true;
}

const char *audioCodecName(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_MULAW: return "G711U";
    case AV_CODEC_ID_PCM_ALAW: return "G711A";
    case AV_CODEC_ID_AAC: return "AAC";
    default: return nullptr;
    }
}

void finish(const std::shared_ptr<Reader> &r, bool lost, const char *why)
{
    if (r->stop)
        return;
    DevkoraCore::log(1, "ONVIF live stream %lld (%s) ended: %s", static_cast<long long>(r->handle),
                     r->maskedUri.constData(), why);
    // as after a LAN loss: the view gets no more frames and is started again after the login
    if (auto st = MediaStream::take(r->handle))
        st->stop();
    if (lost)
        if (auto s = r->session.lock())
            s->streamLost(r->played ? OnvifSession::ViewEnd::Played
                          : r->answered ? OnvifSession::ViewEnd::Failed
                                        : OnvifSession::ViewEnd::Unanswered);
}

void readLoop(const std::shared_ptr<Reader> &r)
{
    pthread_setname_np(pthread_self(), "dvk-rtsp");
    capMediaAllocations();   // a peer's announced description length is one allocation
    installLogCallback();
    t_reader = r.get();
    auto &settings = DevkoraSettings::instance();
    const int openMs = deadlineMs("onvif/rtsp_open_timeout_ms");
    const int firstFrameMs = deadlineMs("onvif/first_frame_timeout_ms");
    const int stallMs = deadlineMs("onvif/stall_timeout_ms");
    AVFormatContext *fmt = avformat_alloc_context();
    if (!fmt) {
        finish(r, false, "out of memory");
        return;
    }
    fmt->interrupt_callback.callback = interruptCb;
    fmt->interrupt_callback.opaque = r.get();
    r->fmt = fmt;
    // Only what the view plays is set up: libavformat sets up every section of the
    // description (a camera listing hundreds took hundreds of SETUPs and as many
    // depacketisers). chooseSection() takes the first video and sound sections; without
    // its trace line, the first two sections of either kind are taken.
    fmt->max_streams = 2;
    // Packets as the depacketiser gives them: the demuxer's parser would hold each picture
    // until the next one began (a frame interval); AccessUnitAssembler ends it sooner.
    fmt->flags |= AVFMT_FLAG_NOPARSE;
    AVDictionary *opts = nullptr;
    const QString transport = settings.text("onvif/rtsp_transport").toLower();
    av_dict_set(&opts, "rtsp_transport", transport == "udp" ? "udp" : "tcp", 0);
    av_dict_set(&opts, "allowed_media_types", "video+audio", 0);
    // libavformat's socket time-out ends a silent step with a misleading error ("Invalid
    // data found when processing input" for an unanswered OPTIONS): it is kept past every
    // deadline above, so the deadline ends each step and names it.
    const int timeoutMs = std::max({openMs, firstFrameMs, stallMs}) + 2000;
    av_dict_set(&opts, "timeout", QByteArray::number(qint64(timeoutMs) * 1000).constData(), 0);
    av_dict_set(&opts, "max_delay", "200000", 0);
    av_dict_set(&opts, "analyzeduration", "1000000", 0);
    av_dict_set(&opts, "probesize", "1000000", 0);
    const int64_t openStart = QDateTime::currentMSecsSinceEpoch();
    arm(r.get(), openMs);   // connect, OPTIONS, DESCRIBE, SETUP and PLAY
    r->settingUp = true;
    int rc = avformat_open_input(&fmt, r->uri.constData(), nullptr, &opts);
    r->settingUp = false;
    av_dict_free(&opts);
    if (rc < 0) {
        // a refused connection is the camera's answer; only silence means it is away
        if (rc == AVERROR(ECONNREFUSED))
            r->answered = true;
        char text[200];
        if (!r->refused.isEmpty())
            snprintf(text, sizeof text, "%s", r->refused.constData());
        else if (r->timedOut)
            snprintf(text, sizeof text, "the camera set up no RTSP session within %d ms", openMs);
        else
            av_strerror(rc, text, sizeof text);
        finish(r, true, text);
        return;   // fmt is freed by a failed open
    }
    arm(r.get(), firstFrameMs);   // from the PLAY to the first frame, the stream details on the way
    // An H.264 session's description carries the parameter sets, which give the picture
    // size: nothing is probed then (probing held the first picture back a second and, without
    // the parser, decoded unjoined fragments). Other streams are probed for their size.
    int describedWidth = 0, describedHeight = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters *par = fmt->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_H264 && par->extradata
            && h264PictureSize(par->extradata, par->extradata_size, &describedWidth, &describedHeight))
            break;
    }
    if (describedWidth > 0) {
        fmt->max_analyze_duration = 1;   // 0 would be the 5-s default
        fmt->probesize = 32;
    } else {
        fmt->max_analyze_duration = 1000000;
        // Without the parser the packets carry no durations, so the probe's second never
        // ends and the frame rate count would read on to the probe size; the rate comes
        // from the profile instead and the probe ends at the first decoded picture.
        fmt->fps_probe_size = 0;
    }
    rc = avformat_find_stream_info(fmt, nullptr);
    if (r->timedOut) {
        avformat_close_input(&fmt);
        finish(r, true, QByteArray("no frame within " + QByteArray::number(firstFrameMs) + " ms of the PLAY").constData());
        return;
    }
    int video = -1, audio = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters *par = fmt->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && video < 0)
            video = int(i);
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO && audio < 0 && audioCodecName(par->codec_id))
            audio = int(i);
    }
    const AVCodecParameters *vpar = video >= 0 ? fmt->streams[video]->codecpar : nullptr;
    if (!vpar || (vpar->codec_id != AV_CODEC_ID_H264 && vpar->codec_id != AV_CODEC_ID_HEVC)) {
        const char *name = vpar ? avcodec_get_name(vpar->codec_id) : "none";
        DevkoraCore::log(1, "ONVIF live stream %lld: the video codec %s cannot be decoded (H.264 and H.265 can)",
                         static_cast<long long>(r->handle), name);
        avformat_close_input(&fmt);
        finish(r, false, "unsupported video codec");
        return;
    }
    StreamHeader h{};
    h.sHasVideo = 1;
    std::strcpy(h.video.szCodec, vpar->codec_id == AV_CODEC_ID_HEVC ? "H265" : "H264");
    const bool described = vpar->width <= 0 && describedWidth > 0 && vpar->codec_id == AV_CODEC_ID_H264;
    h.video.iWidth = described ? describedWidth : vpar->width > 0 ? vpar->width : r->profile.width;
    h.video.iHeight = described ? describedHeight : vpar->height > 0 ? vpar->height : r->profile.height;
    const AVRational rate = fmt->streams[video]->avg_frame_rate.num > 0 ? fmt->streams[video]->avg_frame_rate
                                                                         : fmt->streams[video]->r_frame_rate;
    const int fps = rate.num > 0 && rate.den > 0 ? int(av_q2d(rate) + 0.5) : 0;
    h.video.iFrameRate = fps > 0 && fps <= 120 ? fps : (r->profile.fps > 0 ? r->profile.fps : 25);
    h.video.iBitRate = int(vpar->bit_rate / 1000);
    const QByteArray config = vpar->extradata && vpar->extradata_size > 0
                                  ? QByteArray(reinterpret_cast<const char *>(vpar->extradata), vpar->extradata_size)
                                  : QByteArray();
    if (config.size() <= int(sizeof h.video.byConfig)) {
        std::memcpy(h.video.byConfig, config.constData(), size_t(config.size()));
        h.video.iConfigLen = config.size();
    }
    if (audio >= 0) {
        const AVCodecParameters *apar = fmt->streams[audio]->codecpar;
        h.sHasAudio = 1;
        std::strcpy(h.audio.szCodec, audioCodecName(apar->codec_id));
        h.audio.iSampleRate = apar->sample_rate;
        h.audio.iBitsPerSample = 16;
        h.audio.iChannels = std::max(1, apar->ch_layout.nb_channels);
        h.audio.iReserved = apar->codec_id == AV_CODEC_ID_AAC ? 0 : 8;
        h.audio.iBitRate = int(apar->bit_rate);
    }
    DevkoraCore::log(2, "ONVIF live stream %lld: %s %dx%d at %d fps%s%s after %lld ms%s",
                     static_cast<long long>(r->handle), h.video.szCodec, h.video.iWidth, h.video.iHeight,
                     h.video.iFrameRate, audio >= 0 ? ", sound " : "", audio >= 0 ? h.audio.szCodec : "",
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - openStart),
                     rc < 0 ? " (stream details incomplete)" : "");
    r->stream->pushHeader(QByteArray(reinterpret_cast<const char *>(&h), sizeof h));

    // frame times: the PC clock at the first frame, then the stream's own clock from there
    int64_t anchorWall = -1, anchorPts = 0;
    // per stream: the last stamp handed on, and how far later stamps are moved to keep after it
    int64_t lastMs[2] = {INT64_MIN, INT64_MIN}, shiftMs[2] = {0, 0};
    AccessUnitAssembler pictures(vpar->codec_id == AV_CODEC_ID_HEVC, kMaxFrameBytes);
    std::vector<AccessUnitAssembler::Unit> units;
    int lateDropsLogged = 0, oversizedLogged = 0;
    auto stampOf = [&](int kind, const AVStream *st, int64_t ts) {
        const int64_t ptsMs = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, st->time_base, AVRational{1, 1000});
        if (anchorWall < 0) {
            anchorWall = QDateTime::currentMSecsSinceEpoch();
            anchorPts = ptsMs;
        }
        // The demuxer re-bases its clock when the first sender report arrives, which can
        // move stamps back; a player paces by them, so a stream's stamps never go back.
        int64_t stamp = anchorWall + (ptsMs - anchorPts) + shiftMs[kind];
        if (stamp < lastMs[kind]) {
            shiftMs[kind] += lastMs[kind] - stamp;
            stamp = lastMs[kind];
        }
        lastMs[kind] = stamp;
        return stamp;
    };
    auto pushPicture = [&](const AccessUnitAssembler::Unit &u) {
        devkora::link::LinkMediaFrame meta;
        meta.dataType = 0;
        meta.keyFrame = u.key ? 1 : 0;
        meta.timeMs = double(stampOf(0, fmt->streams[video], u.pts));
        // a key frame carries its parameter sets, as the LAN stream's do
        const bool prepend = u.key && !config.isEmpty() && !u.parameterSets;
        QByteArray frame;
        if (prepend) {
            frame.reserve(config.size() + u.data.size());
            frame.append(config);
            frame.append(u.data);
        } else {
            frame = u.data;
        }
        r->stream->pushFrame(frame, meta, 0, frame.size());
        r->played = true;
    };
    AVPacket *pkt = av_packet_alloc();
    const char *why = "the camera ended the stream";
    bool gotPacket = false;   // until then the first frame's deadline holds
    static thread_local char text[128];
    while (!r->stop) {
        // a deadline that ended a read may still bring frames the demuxer held back: they are
        // handed on (with the picture the assembler holds, below), then the view ends
        if (r->timedOut) {
            snprintf(text, sizeof text, gotPacket ? "the stream stalled: no frame for %d ms" : "no frame within %d ms of the PLAY",
                     gotPacket ? stallMs : firstFrameMs);
            why = text;
            break;
        }
        if (gotPacket)
            arm(r.get(), stallMs);
        rc = av_read_frame(fmt, pkt);
        if (rc < 0) {
            if (r->timedOut)
                continue;   // named above
            if (rc != AVERROR_EOF) {
                av_strerror(rc, text, sizeof text);
                why = text;
            }
            break;
        }
        gotPacket = true;
        const bool isVideo = pkt->stream_index == video;
        if ((!isVideo && pkt->stream_index != audio) || pkt->size <= 0) {
            av_packet_unref(pkt);
            continue;
        }
        const AVStream *st = fmt->streams[pkt->stream_index];
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (isVideo) {
            units.clear();
            pictures.push(pkt->data, pkt->size, ts, &units);
            av_packet_unref(pkt);
            for (const AccessUnitAssembler::Unit &u : units)
                pushPicture(u);
            if (pictures.lateDrops() != lateDropsLogged) {
                lateDropsLogged = pictures.lateDrops();
                DevkoraCore::log(1, "ONVIF live stream %lld: a picture went on before its last slice came "
                                 "(%d parts dropped); pictures now wait for the next one",
                                 static_cast<long long>(r->handle), lateDropsLogged);
            }
            if (pictures.oversized() != oversizedLogged) {
                oversizedLogged = pictures.oversized();
                DevkoraCore::log(1, "ONVIF live stream %lld: a frame above %d bytes is refused",
                                 static_cast<long long>(r->handle), kMaxFrameBytes);
            }
            continue;
        }
        if (pkt->size > kMaxFrameBytes) {
            DevkoraCore::log(1, "ONVIF live stream %lld: a frame of %d bytes is refused", static_cast<long long>(r->handle),
                             pkt->size);
            av_packet_unref(pkt);
            continue;
        }
        devkora::link::LinkMediaFrame meta;
        meta.dataType = 1;
        meta.keyFrame = 1;
        meta.timeMs = double(stampOf(1, st, ts));
        QByteArray frame;
        if (fmt->streams[audio]->codecpar->codec_id == AV_CODEC_ID_AAC) {
            uint8_t adts[7];
            if (!adtsHeader(fmt->streams[audio]->codecpar, pkt->size, adts)) {
                av_packet_unref(pkt);
                continue;
            }
            frame.reserve(pkt->size + 7);
            frame.append(reinterpret_cast<const char *>(adts), 7);
            frame.append(reinterpret_cast<const char *>(pkt->data), pkt->size);
        } else {
            frame = QByteArray(reinterpret_cast<const char *>(pkt->data), pkt->size);
        }
        av_packet_unref(pkt);
        r->stream->pushFrame(frame, meta, 0, frame.size());
    }
    if (!r->stop) {
        AccessUnitAssembler::Unit last;
        if (pictures.finish(&last))
            pushPicture(last);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    finish(r, true, why);
}

DevkoraCore &core()
{
    return DevkoraCore::instance();
}

int64_t fail(int code)
{
    DevkoraCore::setLastError(code);
    return 0;
}

} // namespace

namespace onvif_live {

int64_t start(int64_t loginHandle, DVK_RealDataCallBack cb, const RealPlayParam *param)
{
    auto session = OnvifSession::find(loginHandle);
    if (!session)
        return fail(DVK_ERR_NOT_FOUND);
    if (!cb || !param)
        return fail(DVK_ERR_FAILED);
    const RealPlayParam p = *param;
    // 0 main, 1 sub; a recorder-style selector carries the stream in its second byte
    const int stream = (p.iStreamSelector & DVK_NVR_CHANNEL_FLAG) ? (p.iStreamSelector >> 8) & 0xFF
                                                                   : p.iStreamSelector;
    auto r = std::make_shared<Reader>();
    QString error;
    const int rc = session->streamUri(stream, &r->uri, &r->profile, &error);
    if (rc != 0) {
        DevkoraCore::log(1, "ONVIF live stream of %lld refused (%d): %s", static_cast<long long>(loginHandle), rc,
                         qPrintable(error));
        return fail(rc);
    }
    const QString encoding = r->profile.encoding.toUpper();
    if (!encoding.isEmpty() && encoding != "H264" && encoding != "H265" && encoding != "HEVC") {
        DevkoraCore::log(1, "ONVIF live stream of %lld: the profile's video codec %s cannot be decoded (H.264 and H.265 can)",
                         static_cast<long long>(loginHandle), qPrintable(encoding.left(32)));
        return fail(DVK_ERR_NOT_SUPPORTED);
    }
    r->maskedUri = OnvifSession::masked(r->uri);
    r->handle = core().newHandle();
    r->login = loginHandle;
    r->session = session;
    r->stream = std::make_shared<MediaStream>(MediaStream::Kind::Live, r->handle, loginHandle, session->gate());
    r->stream->setLive(cb, p.pUser);
    r->stream->setLiveSource(p.iStreamSelector, p.iChannel);
    r->stream->setDirectDelivery(true);   // the reader is this stream's own thread
    r->stream->start();
    MediaStream::add(r->stream);
    {
        std::lock_guard<std::mutex> lock(g_readersMutex);
        g_readers[r->handle] = r;
    }
    r->thread = std::thread([r] { readLoop(r); });
    DevkoraCore::log(2, "ONVIF live stream %lld of %lld started: %s (profile %s)", static_cast<long long>(r->handle),
                     static_cast<long long>(loginHandle), r->maskedUri.constData(), r->profile.token.constData());
    return r->handle;
}

bool stop(int64_t streamHandle)
{
    std::shared_ptr<Reader> r;
    {
        std::lock_guard<std::mutex> lock(g_readersMutex);
        auto it = g_readers.find(streamHandle);
        if (it == g_readers.end())
            return false;
        r = it->second;
        g_readers.erase(it);
    }
    r->stop = true;
    if (auto st = MediaStream::take(streamHandle))
        st->stop();
    r->stream->stop();
    if (r->thread.joinable()) {
        if (r->thread.get_id() == std::this_thread::get_id())
            r->thread.detach();
        else
            r->thread.join();
    }
    DevkoraCore::log(2, "ONVIF live stream %lld stopped", static_cast<long long>(streamHandle));
    return true;
}

void stopAll(int64_t loginHandle)
{
    std::vector<int64_t> handles;
    {
        std::lock_guard<std::mutex> lock(g_readersMutex);
        for (const auto &entry : g_readers)
            if (loginHandle == 0 || entry.second->login == loginHandle)
                handles.push_back(entry.first);
    }
    for (int64_t h : handles)
        stop(h);
}

} // namespace onvif_live
