#include <cstdlib>
#include "movira_port.h"

#include "movira_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kMaxQueueBytes = 64u * 1024 * 1024;
constexpr int kMaxQueueDepth = 1000;
constexpr int kDefaultQueueDepth = 40;

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t monotonicNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t readI32(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::string fixedText(const uint8_t *p, size_t n)
{
    size_t len = 0;
    while (len < n && p[len])
        ++len;
    std::string s(reinterpret_cast<const char *>(p), len);
    std::string upper;
    for (char c : s)
        if (c != ' ' && c != '.' && c != '-' && c != '_')
            upper += char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Finds a key picture (IDR / IRAP) or parameter set in an Annex B access unit. Data
// without any start code is not Annex B; it is let through for the decoder to judge.
bool hasKeyNal(bool hevc, const uint8_t *p, int n)
{
    bool sawStart = false;
    for (int i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0)
            continue;
        int h;
        if (p[i + 2] == 1)
            h = i + 3;
        else if (p[i + 2] == 0 && p[i + 3] == 1 && i + 4 < n)
            h = i + 4;
        else
            continue;
        if (h >= n)
            break;
        sawStart = true;
        if (hevc) {
            int t = (p[h] >> 1) & 0x3f;
            if ((t >= 16 && t <= 21) || t == 32 || t == 33)
                return true;
        } else {
            int t = p[h] & 0x1f;
            if (t == 5 || t == 7)
                return true;
        }
        i = h - 1;
    }
    return !sawStart;
}

AVPixelFormat pickHwFormat(AVCodecContext *ctx, const AVPixelFormat *formats)
{
    const auto want = static_cast<AVPixelFormat>(reinterpret_cast<intptr_t>(ctx->opaque));
    for (const AVPixelFormat *f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == want)
            return *f;
    return formats[0];   // software format: the decoder goes on without the device
}

// Copies bytes with streaming stores: the copy of a picture is far larger than the
// caches, so writing around them saves the read of every destination line.
void streamCopy(uint8_t *dst, const uint8_t *src, size_t n)
{
#if defined(__SSE2__)
    while (n && (reinterpret_cast<uintptr_t>(dst) & 15)) {
        *dst++ = *src++;
        --n;
    }
    size_t blocks = n / 64;
    for (; blocks; --blocks, dst += 64, src += 64, n -= 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst), a);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 48), d);
    }
#endif
    std::memcpy(dst, src, n);
}

// Copies a plane into packed rows (stride = row bytes).
uint8_t *copyPlane(uint8_t *dst, const uint8_t *src, int srcStride, int rowBytes, int rows)
{
    if (srcStride == rowBytes) {
        streamCopy(dst, src, size_t(rowBytes) * rows);
        return dst + size_t(rowBytes) * rows;
    }
    for (int r = 0; r < rows; ++r) {
        streamCopy(dst, src + size_t(r) * srcStride, size_t(rowBytes));
        dst += rowBytes;
    }
    return dst;
}

} // namespace

void moviraSetDecoderThreads(AVCodecContext *ctx, int threads)
{
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
}

MoviraPort::MoviraPort(int id) : m_id(id)
{
    m_frame = av_frame_alloc();
    m_transfer = av_frame_alloc();
    m_lastDelivered = av_frame_alloc();
}

MoviraPort::~MoviraPort()
{
    stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    dropQueued(true, true);
    closeVideoDecoder();
    closeAudioDecoder();
    av_frame_free(&m_frame);
    av_frame_free(&m_transfer);
    av_frame_free(&m_lastDelivered);
    for (AVFrame *&f : m_spareFrames)
        av_frame_free(&f);
    sws_freeContext(m_sws);
}

bool MoviraPort::onDecoderThread() const
{
    const auto self = std::this_thread::get_id();
    return m_threadId.load() == self || m_deliverThreadId.load() == self;
}

int MoviraPort::openStream(const void *header, int size, int kind, int queueDepth)
{
    if (!header)
        return MVR_ERR_BAD_PARAM;
    const auto *h = static_cast<const uint8_t *>(header);
    StreamConfig cfg;
    std::string name;
    if (kind == MVR_STREAM_VIDEO && (size == MVR_VIDEO_HEADER_SIZE || size == MVR_VIDEO_PARAMS_SIZE)) {
        const bool media = size == MVR_VIDEO_HEADER_SIZE;
        name = fixedText(h + (media ? 4 : 0), media ? 32 : 256);
        cfg.width = readI32(h + (media ? 36 : 256));
        cfg.height = readI32(h + (media ? 40 : 260));
        cfg.frameRate = readI32(h + (media ? 44 : 268));
        const int count = std::clamp(readI32(h + (media ? 312 : 532)), 0, 256);
        const uint8_t *conf = h + (media ? 56 : 276);
        cfg.config.assign(conf, conf + count);
        if (name == "H264" || name == "AVC")
            cfg.codec = Codec::H264;
        else if (name == "H265" || name == "HEVC")
            cfg.codec = Codec::H265;
    } else if (kind == MVR_STREAM_AUDIO && (size == MVR_AUDIO_HEADER_SIZE || size == MVR_AUDIO_PARAMS_SIZE)) {
        const bool media = size == MVR_AUDIO_HEADER_SIZE;
        name = fixedText(h + (media ? 4 : 0), media ? 32 : 256);
        cfg.sampleRate = readI32(h + (media ? 36 : 256));
        cfg.channels = readI32(h + (media ? 44 : 264));
        if (cfg.sampleRate <= 0 || cfg.sampleRate > 192000)
            cfg.sampleRate = 0;
        if (cfg.channels <= 0 || cfg.channels > 8)
            cfg.channels = 0;
        if (name == "G711U" || name == "G711" || name == "PCMU" || name == "ULAW" || name == "G711MU")
            cfg.codec = Codec::G711U;
        else if (name == "G711A" || name == "PCMA" || name == "ALAW")
            cfg.codec = Codec::G711A;
        else if (name == "AAC")
            cfg.codec = Codec::AAC;
        else if (name == "MP3")
            cfg.codec = Codec::MP3;
        else if (name == "PCM")
            cfg.codec = Codec::PCM;
    } else {
        moviraLog(MVR_LOG_WARNING, "MVR_OpenStream port %d: header of %d bytes for kind %d refused",
                  m_id, size, kind);
        return MVR_ERR_BAD_PARAM;
    }
    if (cfg.codec == Codec::None) {
        moviraLog(MVR_LOG_WARNING, "MVR_OpenStream port %d: unknown codec \"%s\"", m_id, name.c_str());
        return MVR_ERR_UNSUPPORTED;
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    if (queueDepth < 1 || queueDepth > kMaxQueueDepth)
        queueDepth = kDefaultQueueDepth;
    m_maxQueue = size_t(queueDepth);
    if (kind == MVR_STREAM_VIDEO) {
        cfg.generation = m_videoConfig.generation + 1;
        const bool sameDecoder = m_videoConfig.codec == cfg.codec && m_videoConfig.config == cfg.config
            && m_videoConfig.width == cfg.width && m_videoConfig.height == cfg.height;
        cfg.decoderGeneration = sameDecoder ? m_videoConfig.decoderGeneration : cfg.generation;
        m_videoConfig = std::move(cfg);
        // The new stream replaces the old one: nothing of the old one is shown any more.
        m_epoch.fetch_add(1);
        dropQueued(true, true);
    } else {
        cfg.generation = m_audioConfig.generation + 1;
        m_audioConfig = std::move(cfg);
        dropQueued(false, true);
    }
    return MVR_OK;
}

int MoviraPort::play()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_playing)
        return MVR_OK;
    if (m_threadAlive) {
        // Stopped from inside a callback: the old thread is still finishing.
        if (onDecoderThread())
            return MVR_ERR_BAD_PORT;
        m_wake.wait(lock, [this] { return !m_threadAlive; });
    }
    if (m_thread.joinable())
        m_thread.join();
    m_playing = true;
    m_stopRequested = false;
    m_threadAlive = true;
    std::shared_ptr<MoviraPort> self = shared_from_this();
    m_thread = std::thread([self] { self->run(); });
    return MVR_OK;
}

int MoviraPort::stop()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
        m_playing = false;
        dropQueued(true, true);
        if (!m_thread.joinable())
            return MVR_OK;
        if (onDecoderThread()) {
            // Called from one of our callbacks: the thread ends when the callback returns,
            // and the pictures still on their way are not handed out any more.
            m_epoch.fetch_add(1);
            m_thread.detach();
            m_wake.notify_all();
            return MVR_OK;
        }
        t = std::move(m_thread);
    }
    m_wake.notify_all();
    t.join();
    return MVR_OK;
}

int MoviraPort::resetBuffer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_epoch.fetch_add(1);
        dropQueued(true, true);
    }
    // Wait for a picture of the old stream being delivered right now.
    std::lock_guard<std::recursive_mutex> wait(m_decMutex);
    return MVR_OK;
}

int MoviraPort::setDecodeMode(int mode)
{
    if (mode != DECODE_MODE_HARDWARE && mode != DECODE_MODE_SOFTWARE)
        return MVR_ERR_BAD_PARAM;
    m_decodeMode = mode;
    m_settingsGen.fetch_add(1);
    return MVR_OK;
}

int MoviraPort::setThreadType(int type)
{
    if (type != DECODE_THREAD_SINGLE && type != DECODE_THREAD_MULTI)
        return MVR_ERR_BAD_PARAM;
    m_threadType = type;
    m_settingsGen.fetch_add(1);
    return MVR_OK;
}

int MoviraPort::setPlayMode(int mode)
{
    if (mode < STREAM_PLAY_MODE_DELAY || mode > STREAM_PLAY_MODE_REAL_TIME)
        return MVR_ERR_BAD_PARAM;
    m_playMode = mode;
    return MVR_OK;
}

int MoviraPort::inputVideo(const char *data, int length, int /*frameType*/, int timeStamp)
{
    if (!data || length <= 0)
        return MVR_ERR_BAD_PARAM;
    if (length > MVR_MAX_FRAME_BYTES)
        return MVR_ERR_TOO_LARGE;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_videoConfig.codec == Codec::None)
        return MVR_ERR_NOT_OPEN;
    if (m_queueVideo >= m_maxQueue || m_queueBytes + size_t(length) > kMaxQueueBytes)
        return MVR_ERR_QUEUE_FULL;
    AVPacket *pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, length) < 0) {
        av_packet_free(&pkt);
        return MVR_ERR_NO_MEMORY;
    }
    std::memcpy(pkt->data, data, size_t(length));
    m_queue.push_back(Input{pkt, true, timeStamp, m_epoch.load()});
    ++m_queueVideo;
    m_queueBytes += size_t(length);
    m_wake.notify_one();
    return MVR_OK;
}

int MoviraPort::inputAudio(const char *data, int length, int64_t timeStamp)
{
    if (!data || length <= 0)
        return MVR_ERR_BAD_PARAM;
    if (length > MVR_MAX_FRAME_BYTES)
        return MVR_ERR_TOO_LARGE;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_audioConfig.codec == Codec::None)
        return MVR_ERR_NOT_OPEN;
    const size_t audioQueued = m_queue.size() - m_queueVideo;
    if (audioQueued >= 4 * m_maxQueue || m_queueBytes + size_t(length) > kMaxQueueBytes)
        return MVR_ERR_QUEUE_FULL;
    AVPacket *pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, length) < 0) {
        av_packet_free(&pkt);
        return MVR_ERR_NO_MEMORY;
    }
    std::memcpy(pkt->data, data, size_t(length));
    m_queue.push_back(Input{pkt, false, timeStamp, m_epoch.load()});
    m_queueBytes += size_t(length);
    m_wake.notify_one();
    return MVR_OK;
}

int MoviraPort::setDecCallBack(MVR_DecCallBack cb, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_decMutex);
    m_decCb = cb;
    m_decUser = user;
    m_hasDecCb = cb != nullptr;
    return MVR_OK;
}

int MoviraPort::setEventCallBack(MVR_EventCallBack cb, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_eventMutex);
    m_eventCb = cb;
    m_eventUser = user;
    return MVR_OK;
}

void MoviraPort::dropQueued(bool video, bool audio)
{
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if ((it->video && video) || (!it->video && audio)) {
            if (it->video)
                --m_queueVideo;
            m_queueBytes -= size_t(it->packet->size);
            av_packet_free(&it->packet);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
}

bool MoviraPort::popInput(Input &in)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stopRequested || !m_queue.empty(); });
    if (m_stopRequested)
        return false;
    in = m_queue.front();
    m_queue.pop_front();
    if (in.video)
        --m_queueVideo;
    m_queueBytes -= size_t(in.packet->size);
    if (m_activeVideo.generation != m_videoConfig.generation)
        m_activeVideo = m_videoConfig;
    if (m_activeAudio.generation != m_audioConfig.generation)
        m_activeAudio = m_audioConfig;
    return true;
}

void MoviraPort::run()
{
    m_threadId = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        m_ringClosed = false;
    }
    m_deliverThread = std::thread([this] { deliverLoop(); });
    Input in;
    while (popInput(in)) {
        if (in.video)
            decodeVideo(in);
        else
            decodeAudio(in);
        av_packet_free(&in.packet);
    }
    drainVideo();
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        m_ringClosed = true;
    }
    m_ringCv.notify_all();
    m_deliverThread.join();   // the pictures still waiting are delivered first
    closeVideoDecoder();
    closeAudioDecoder();
    m_threadId = std::thread::id();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadAlive = false;
    m_wake.notify_all();
}

void MoviraPort::raiseEvent(int event, int64_t value, int value2)
{
    std::lock_guard<std::recursive_mutex> lock(m_eventMutex);
    if (m_eventCb)
        m_eventCb(m_id, event, value, value2, m_eventUser);
}

void MoviraPort::noteDropped(int code)
{
    std::unique_lock<std::mutex> lock(m_dropMutex);
    ++m_dropped;
    const int64_t now = nowMs();
    if (m_dropped == 1 || now - m_lastDropEventMs >= 1000) {
        m_lastDropEventMs = now;
        const uint64_t dropped = m_dropped;
        lock.unlock();
        moviraLog(MVR_LOG_DEBUG, "port %d: input dropped (%llu so far, code %d)", m_id,
                  static_cast<unsigned long long>(dropped), code);
        raiseEvent(EVENT_PLAYER_FRAME_DROPPED, int64_t(dropped), code);
    }
}

// A stream whose pictures keep breaking (cut slices, lost packets) still plays, concealed
// by the decoder, so nothing else would tell: reported at most every few seconds.
void MoviraPort::noteDamaged()
{
    constexpr int64_t kReportMs = 5000;
    ++m_damaged;
    const int64_t now = nowMs();
    if (m_damagedReported > 0 && now - m_lastDamageReportMs < kReportMs)
        return;
    const uint64_t fresh = m_damaged - m_damagedReported;
    m_damagedReported = m_damaged;
    m_lastDamageReportMs = now;
    moviraLog(MVR_LOG_WARNING, "port %d: %llu pictures did not decode whole since the last report (%llu so far)",
              m_id, static_cast<unsigned long long>(fresh), static_cast<unsigned long long>(m_damaged));
    raiseEvent(EVENT_PLAYER_PICTURES_DAMAGED, int64_t(m_damaged), int(std::min<uint64_t>(fresh, INT32_MAX)));
}

void MoviraPort::closeVideoDecoder()
{
    avcodec_free_context(&m_video);
    av_buffer_unref(&m_hwDevice);
    m_meta.clear();
    m_configSent = false;
}

void MoviraPort::closeAudioDecoder()
{
    avcodec_free_context(&m_audio);
    if (m_audioParser) {
        av_parser_close(static_cast<AVCodecParserContext *>(m_audioParser));
        m_audioParser = nullptr;
    }
    swr_free(&m_swr);
    m_swrInFormat = -1;
}

bool MoviraPort::ensureVideoDecoder()
{
    const uint64_t settings = m_settingsGen.load();
    const int wantMode = m_decodeMode.load();
    const int wantThreads = m_threadType.load() == DECODE_THREAD_SINGLE ? 1 : moviraDecoderThreads();
    // Every play mode gets each picture out with its input (slice threads, low delay): each
    // frame thread holds a picture back, and the main program plays live streams in the
    // buffered mode too (its first start's play mode, and always for cloud devices), where
    // four frame threads held three pictures, 120 ms at 25 a second. Slow and fast play
    // pace their own input, so no mode needs the frame threads' throughput.
    const bool wantLowDelay = true;   // moviraSetDecoderThreads
    if (settings != m_appliedSettings) {
        m_appliedSettings = settings;
        m_hwFailed = false;   // a new mode setting may try the hardware again
    }
    const int effectiveMode = (wantMode == DECODE_MODE_HARDWARE && !m_hwFailed)
                                  ? DECODE_MODE_HARDWARE : DECODE_MODE_SOFTWARE;
    if (m_video && m_videoGeneration == m_activeVideo.decoderGeneration
        && m_videoThreads == wantThreads && m_videoLowDelay == wantLowDelay
        && m_videoMode == effectiveMode)
        return true;
    if (!m_video && m_openFailed && m_videoGeneration == m_activeVideo.decoderGeneration)
        return false;   // this stream's decoder cannot open; wait for a new header

    closeVideoDecoder();
    m_videoGeneration = m_activeVideo.decoderGeneration;
    m_openFailed = false;
    m_waitKey = true;
    const AVCodecID id = m_activeVideo.codec == Codec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const AVCodec *codec = avcodec_find_decoder(id);
    for (int attempt = 0; codec && attempt < 2; ++attempt) {
        m_video = avcodec_alloc_context3(codec);
        if (!m_video)
            break;
        moviraSetDecoderThreads(m_video, wantThreads);
        if (attempt == 0 && !m_activeVideo.config.empty()) {
            const size_t n = m_activeVideo.config.size();
            m_video->extradata = static_cast<uint8_t *>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
            if (m_video->extradata) {
                std::memcpy(m_video->extradata, m_activeVideo.config.data(), n);
                m_video->extradata_size = int(n);
            }
        }
        m_videoMode = DECODE_MODE_SOFTWARE;
        if (effectiveMode == DECODE_MODE_HARDWARE) {
            bool started = false;
            // tests make hardware decoding unavailable on machines that have it
            const char *noHw = std::getenv("VANTORA_MOVIRA_NO_HWACCEL");
            const bool hwAllowed = !(noHw && *noHw && *noHw != '0');
            for (AVHWDeviceType type : {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VDPAU, AV_HWDEVICE_TYPE_CUDA}) {
                if (!hwAllowed)
                    break;
                AVPixelFormat hwFormat = AV_PIX_FMT_NONE;
                for (int i = 0;; ++i) {
                    const AVCodecHWConfig *hc = avcodec_get_hw_config(codec, i);
                    if (!hc)
                        break;
                    if ((hc->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && hc->device_type == type)
                        hwFormat = hc->pix_fmt;
                }
                if (hwFormat == AV_PIX_FMT_NONE)
                    continue;
                if (av_hwdevice_ctx_create(&m_hwDevice, type, nullptr, nullptr, 0) < 0)
                    continue;
                m_video->hw_device_ctx = av_buffer_ref(m_hwDevice);
                m_video->opaque = reinterpret_cast<void *>(intptr_t(hwFormat));
                m_video->get_format = pickHwFormat;
                started = true;
                break;
            }
            if (started) {
                m_videoMode = DECODE_MODE_HARDWARE;
            } else if (attempt == 0) {
                m_hwFailed = true;
                moviraLog(MVR_LOG_WARNING, "port %d: hardware decoding cannot start, decoding in software", m_id);
                raiseEvent(EVENT_PLAYER_VIDEO_DECODE_THREAD_ABNORMAL, 0, 0);
            }
        }
        m_videoThreads = wantThreads;
        m_videoLowDelay = wantLowDelay;
        if (avcodec_open2(m_video, codec, nullptr) == 0)
            return true;
        closeVideoDecoder();   // perhaps broken configuration bytes: try without them
    }
    m_openFailed = true;
    moviraLog(MVR_LOG_CRITICAL, "port %d: the video decoder cannot be opened", m_id);
    raiseEvent(EVENT_PLAYER_DECODE_ERROR, MVR_ERR_CODEC, 0);
    return false;
}

void MoviraPort::decodeVideo(Input &in)
{
    if (in.epoch != m_videoEpoch) {
        // Reset or new stream: forget the old pictures and wait for a key picture.
        m_videoEpoch = in.epoch;
        if (m_video)
            avcodec_flush_buffers(m_video);
        m_meta.clear();
        m_waitKey = true;
    }
    if (!ensureVideoDecoder()) {
        noteDropped(MVR_ERR_CODEC);
        return;
    }
    if (m_waitKey) {
        if (!hasKeyNal(m_activeVideo.codec == Codec::H265, in.packet->data, in.packet->size)) {
            noteDropped(MVR_ERR_NOT_OPEN);
            return;
        }
        m_waitKey = false;
    }
    in.packet->pts = m_nextPts++;
    m_meta[in.packet->pts] = PictureMeta{in.stamp, in.epoch};
    if (m_meta.size() > 512)
        m_meta.erase(m_meta.begin());
    int rc = avcodec_send_packet(m_video, in.packet);
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        noteDropped(rc);
        noteDamaged();
        return;
    }
    for (;;) {
        rc = avcodec_receive_frame(m_video, m_frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            noteDropped(rc);
            noteDamaged();
            break;
        }
        if (m_frame->decode_error_flags != 0 || (m_frame->flags & AV_FRAME_FLAG_CORRUPT))
            noteDamaged();
        queuePicture(m_frame);
        av_frame_unref(m_frame);
    }
}

void MoviraPort::drainVideo()
{
    if (!m_video)
        return;
    if (avcodec_send_packet(m_video, nullptr) < 0)
        return;
    while (avcodec_receive_frame(m_video, m_frame) == 0) {
        queuePicture(m_frame);
        av_frame_unref(m_frame);
    }
}

void MoviraPort::queuePicture(AVFrame *frame)
{
    PictureMeta meta{0, m_videoEpoch};
    auto it = m_meta.find(frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp);
    if (it != m_meta.end()) {
        meta = it->second;
        m_meta.erase(m_meta.begin(), std::next(it));
    }
    if (meta.epoch != m_epoch.load() || !m_hasDecCb || frame->width <= 0 || frame->height <= 0)
        return;   // an idle port decodes into no callback
    int fps = m_activeVideo.frameRate;
    if (fps <= 0 && m_video && m_video->framerate.num > 0 && m_video->framerate.den > 0)
        fps = m_video->framerate.num / m_video->framerate.den;

    const int64_t now = monotonicNs();
    if (m_lastPictureNs > 0) {
        const int64_t interval = now - m_lastPictureNs;
        m_intervalNs = m_intervalNs < 0 ? interval : m_intervalNs + (interval - m_intervalNs) / 8;
    }
    const int64_t deliverNs = m_deliverNs.load(std::memory_order_relaxed);
    if (deliverNs >= 0 && m_intervalNs > 0) {
        // hysteresis: back to the delivery thread only at twice the share
        if (m_inlineDelivery ? deliverNs * 8 > m_intervalNs : deliverNs * 16 < m_intervalNs)
            m_inlineDelivery = !m_inlineDelivery;
    }
    std::unique_lock<std::mutex> lock(m_ringMutex);
    if (m_inlineDelivery && m_ring.empty() && !m_delivering) {
        // Nothing is on its way, so the order of pictures and of callback calls holds.
        m_delivering = true;
        lock.unlock();
        deliverPicture(frame, meta, fps);   // takes the frame's reference when it keeps it
        lock.lock();
        m_delivering = false;
        m_lastPictureNs = monotonicNs();
        return;
    }
    // Two pictures in hand are enough to keep the decoder busy while the callback runs.
    m_ringCv.wait(lock, [this] { return m_ring.size() < 2; });
    AVFrame *ref = nullptr;
    if (!m_spareFrames.empty()) {
        ref = m_spareFrames.back();
        m_spareFrames.pop_back();
    } else if (!(ref = av_frame_alloc())) {
        lock.unlock();
        noteDropped(MVR_ERR_NO_MEMORY);
        return;
    }
    av_frame_move_ref(ref, frame);   // the caller's frame is emptied next anyway
    m_ring.push_back(Pending{ref, meta, fps});
    lock.unlock();
    m_ringCv.notify_all();
    m_lastPictureNs = monotonicNs();
}

void MoviraPort::deliverLoop()
{
    m_deliverThreadId = std::this_thread::get_id();
    for (;;) {
        Pending p;
        {
            std::unique_lock<std::mutex> lock(m_ringMutex);
            m_ringCv.wait(lock, [this] { return !m_ring.empty() || m_ringClosed; });
            if (m_ring.empty())
                break;
            p = m_ring.front();
            m_ring.pop_front();
            m_delivering = true;
        }
        m_ringCv.notify_all();
        deliverPicture(p.frame, p.meta, p.fps);
        av_frame_unref(p.frame);
        std::lock_guard<std::mutex> lock(m_ringMutex);
        m_delivering = false;
        m_spareFrames.push_back(p.frame);
    }
    m_deliverThreadId = std::thread::id();
}

void MoviraPort::deliverPicture(AVFrame *frame, const PictureMeta &meta, int fps)
{
    const int64_t t0 = monotonicNs();
    deliverPictureNow(frame, meta, fps);
    const int64_t took = monotonicNs() - t0;
    const int64_t avg = m_deliverNs.load(std::memory_order_relaxed);
    m_deliverNs.store(avg < 0 ? took : avg + (took - avg) / 8, std::memory_order_relaxed);
}

void MoviraPort::deliverPictureNow(AVFrame *frame, const PictureMeta &meta, int fps)
{
    // Real time keeps the latency short: with a backlog, only the newest pictures are shown.
    const int mode = m_playMode.load();
    if (mode != STREAM_PLAY_MODE_DELAY) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t limit = mode == STREAM_PLAY_MODE_REAL_TIME ? 2 : 8;
        if (m_queueVideo > limit)
            return;
    }

    std::lock_guard<std::recursive_mutex> lock(m_decMutex);
    if (!m_decCb || meta.epoch != m_epoch.load())
        return;   // an idle port decodes into no callback

    AVFrame *src = frame;
    if (frame->hw_frames_ctx) {
        av_frame_unref(m_transfer);
        if (av_hwframe_transfer_data(m_transfer, frame, 0) < 0) {
            noteDropped(MVR_ERR_CODEC);
            return;
        }
        src = m_transfer;
    }
    const int w = src->width, h = src->height;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    FRAME_INFO info{};
    info.nWidth = w;
    info.nHeight = h;
    info.nStamp = int32_t(meta.stamp);
    info.nType = MVR_FRAME_VIDEO;
    info.nFrameRate = fps > 0 && fps <= 1000 ? fps : 25;
    const auto fmt = static_cast<AVPixelFormat>(src->format);

    // The decoder's own picture goes by reference when its rows are packed already (every
    // width a multiple of 64, and many others): receivers copy what they keep, and the
    // reference held until the next picture keeps it valid and unchanged for a paused
    // viewer. Only padded rows and other formats are copied or converted.
    const bool planar420 = fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P;
    const bool packedRows = src->linesize[0] == w
        && (planar420 ? src->linesize[1] == cw && src->linesize[2] == cw
                      : fmt == AV_PIX_FMT_NV12 && src->linesize[1] == 2 * cw);
    if (packedRows && src->buf[0]) {
        info.nLinesize[0] = w;
        info.pData[0] = src->data[0];
        info.nLinesize[1] = src->linesize[1];
        info.pData[1] = src->data[1];
        if (planar420) {
            info.nLinesize[2] = cw;
            info.pData[2] = src->data[2];
        }
        m_deliveredVideo.fetch_add(1);
        m_decCb(m_id, &info, m_decUser);
        // the picture before stays valid until this one was delivered
        av_frame_unref(m_lastDelivered);
        av_frame_move_ref(m_lastDelivered, src);
        return;
    }

    std::vector<uint8_t> &buf = m_planes[m_planeIndex];
    m_planeIndex ^= 1;
    const size_t need = size_t(w) * h + 2 * size_t(cw) * ch;
    if (buf.size() < need)
        buf.resize(need);
    uint8_t *y = buf.data();
    uint8_t *u = y + size_t(w) * h;
    if (fmt == AV_PIX_FMT_NV12) {
        copyPlane(y, src->data[0], src->linesize[0], w, h);
        copyPlane(u, src->data[1], src->linesize[1], cw * 2, ch);
        info.nLinesize[0] = w;
        info.nLinesize[1] = cw * 2;
        info.pData[0] = y;
        info.pData[1] = u;
    } else {
        uint8_t *v = u + size_t(cw) * ch;
        if (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P) {
            copyPlane(y, src->data[0], src->linesize[0], w, h);
            copyPlane(u, src->data[1], src->linesize[1], cw, ch);
            copyPlane(v, src->data[2], src->linesize[2], cw, ch);
        } else {
            // 4:2:2, 4:4:4, 10-bit and the like become 8-bit 4:2:0.
            m_sws = sws_getCachedContext(m_sws, w, h, fmt, w, h, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!m_sws) {
                noteDropped(MVR_ERR_UNSUPPORTED);
                return;
            }
            uint8_t *dst[4] = {y, u, v, nullptr};
            int dstStride[4] = {w, cw, cw, 0};
            sws_scale(m_sws, src->data, src->linesize, 0, h, dst, dstStride);
        }
        info.nLinesize[0] = w;
        info.nLinesize[1] = cw;
        info.nLinesize[2] = cw;
        info.pData[0] = y;
        info.pData[1] = u;
        info.pData[2] = v;
    }
#if defined(__SSE2__)
    _mm_sfence();   // the streamed planes are complete before the callback reads them
#endif
    m_deliveredVideo.fetch_add(1);
    m_decCb(m_id, &info, m_decUser);
    av_frame_unref(m_lastDelivered);   // the copy is the last picture now
}

bool MoviraPort::ensureAudioDecoder()
{
    if (m_audio && m_audioGeneration == m_activeAudio.generation)
        return true;
    if (!m_audio && m_audioOpenFailed && m_audioGeneration == m_activeAudio.generation
        && m_activeAudio.codec != Codec::PCM)
        return false;
    closeAudioDecoder();
    m_audioGeneration = m_activeAudio.generation;
    m_audioOpenFailed = false;
    if (m_activeAudio.codec == Codec::PCM)
        return true;
    AVCodecID id = AV_CODEC_ID_PCM_MULAW;
    switch (m_activeAudio.codec) {
    case Codec::G711A: id = AV_CODEC_ID_PCM_ALAW; break;
    case Codec::AAC: id = AV_CODEC_ID_AAC; break;
    case Codec::MP3: id = AV_CODEC_ID_MP3; break;
    default: break;
    }
    const AVCodec *codec = avcodec_find_decoder(id);
    m_audio = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (m_audio) {
        m_audio->sample_rate = m_activeAudio.sampleRate > 0 ? m_activeAudio.sampleRate : 8000;
        av_channel_layout_default(&m_audio->ch_layout, m_activeAudio.channels > 0 ? m_activeAudio.channels : 1);
        if (avcodec_open2(m_audio, codec, nullptr) == 0) {
            if (id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP3)
                m_audioParser = av_parser_init(id);
            return true;
        }
        avcodec_free_context(&m_audio);
    }
    m_audioOpenFailed = true;
    moviraLog(MVR_LOG_CRITICAL, "port %d: the audio decoder cannot be opened", m_id);
    raiseEvent(EVENT_PLAYER_DECODE_ERROR, MVR_ERR_CODEC, 1);
    return false;
}

void MoviraPort::decodeAudio(Input &in)
{
    if (in.epoch != m_audioEpoch) {
        m_audioEpoch = in.epoch;
        if (m_audio)
            avcodec_flush_buffers(m_audio);
    }
    if (!ensureAudioDecoder()) {
        noteDropped(MVR_ERR_CODEC);
        return;
    }
    if (!m_audio) {   // 16-bit PCM passes through
        deliverAudio(in.packet->data, in.packet->size & ~1, in.stamp, in.epoch);
        return;
    }
    auto receive = [&] {
        for (;;) {
            int rc = avcodec_receive_frame(m_audio, m_frame);
            if (rc < 0) {
                if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
                    noteDropped(rc);
                return;
            }
            const int inRate = m_frame->sample_rate > 0 ? m_frame->sample_rate : m_audio->sample_rate;
            const int inCh = m_frame->ch_layout.nb_channels > 0 ? m_frame->ch_layout.nb_channels : 1;
            const int outRate = m_activeAudio.sampleRate > 0 ? m_activeAudio.sampleRate : inRate;
            const int outCh = m_activeAudio.channels > 0 ? m_activeAudio.channels : inCh;
            if (!m_swr || inRate != m_swrInRate || inCh != m_swrInChannels || m_frame->format != m_swrInFormat) {
                swr_free(&m_swr);
                AVChannelLayout inLayout, outLayout;
                av_channel_layout_default(&inLayout, inCh);
                av_channel_layout_default(&outLayout, outCh);
                if (swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                                        AVSampleFormat(m_frame->format), inRate, 0, nullptr) < 0
                    || swr_init(m_swr) < 0) {
                    swr_free(&m_swr);
                    noteDropped(MVR_ERR_UNSUPPORTED);
                    av_frame_unref(m_frame);
                    return;
                }
                m_swrInRate = inRate;
                m_swrInChannels = inCh;
                m_swrInFormat = m_frame->format;
            }
            const int maxOut = swr_get_out_samples(m_swr, m_frame->nb_samples);
            if (maxOut > 0) {
                m_pcm.resize(size_t(maxOut) * outCh * 2);
                uint8_t *out[1] = {m_pcm.data()};
                const int n = swr_convert(m_swr, out, maxOut, const_cast<const uint8_t **>(m_frame->extended_data),
                                          m_frame->nb_samples);
                if (n > 0)
                    deliverAudio(m_pcm.data(), n * outCh * 2, in.stamp, in.epoch);
            }
            av_frame_unref(m_frame);
        }
    };
    auto *parser = static_cast<AVCodecParserContext *>(m_audioParser);
    if (!parser) {
        const int rc = avcodec_send_packet(m_audio, in.packet);
        if (rc < 0 && rc != AVERROR(EAGAIN))
            noteDropped(rc);
        receive();
        return;
    }
    const uint8_t *data = in.packet->data;
    int left = in.packet->size;
    AVPacket *pkt = av_packet_alloc();
    while (pkt && left > 0) {
        const int used = av_parser_parse2(parser, m_audio, &pkt->data, &pkt->size, data, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            noteDropped(used);
            break;
        }
        data += used;
        left -= used;
        if (pkt->size > 0) {
            const int rc = avcodec_send_packet(m_audio, pkt);
            if (rc < 0 && rc != AVERROR(EAGAIN))
                noteDropped(rc);
            receive();
        }
        if (used == 0 && pkt->size == 0)
            break;
    }
    av_packet_free(&pkt);
}

void MoviraPort::deliverAudio(const uint8_t *pcm, int bytes, int64_t stamp, uint64_t epoch)
{
    if (bytes <= 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_decMutex);
    if (!m_decCb || epoch != m_epoch.load())
        return;
    FRAME_INFO info{};
    info.nStamp = int32_t(stamp);
    info.nType = MVR_FRAME_AUDIO;
    info.nAudioSize = bytes;
    info.pData[0] = const_cast<uint8_t *>(pcm);
    m_decCb(m_id, &info, m_decUser);
}
