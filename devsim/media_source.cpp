#include "media_source.h"

#include <cmath>

#include "devkora.h"
#include "link_encoder.h"

#include <QDateTime>

#include <pthread.h>

#include <cstring>
#include <map>

using namespace devkora::link;
using Clock = std::chrono::steady_clock;

MediaSource::MediaSource(Options options, Sink sink, EndSink end)
    : m_options(std::move(options)), m_sink(std::move(sink)), m_end(std::move(end))
{
}

MediaSource::~MediaSource()
{
    stop();
}

namespace {

std::mutex g_clipMutex;
std::map<QString, std::shared_ptr<const MediaSource::Clip>> g_clips;

QString clipKey(const PatternEncoder::Options &v)
{
    return QString("%1x%2@%3/%4/%5/%6/%7").arg(v.width).arg(v.height).arg(v.fps).arg(v.bitRate)
        .arg(v.keyFrameSeconds).arg(v.h265).arg(v.name);
}

} // namespace

std::shared_ptr<const MediaSource::Clip> MediaSource::unpacedClip(const PatternEncoder::Options &video,
                                                                   qint64 startMs, QString *error)
{
    // held while encoding: a second download of the same picture waits for the first clip
    std::lock_guard<std::mutex> lock(g_clipMutex);
    const QString key = clipKey(video);
    auto it = g_clips.find(key);
    if (it != g_clips.end())
        return it->second;
    // the clip outlives the device it was first made for: it shows the centred scene
    PatternEncoder::Options centred = video;
    centred.framing = nullptr;
    PatternEncoder encoder;
    if (!encoder.open(centred, error))
        return nullptr;
    const int fps = std::max(1, video.fps);
    const double frameMs = 1000.0 / fps;
    const int clipFrames = std::max(1, fps * std::max(1, video.keyFrameSeconds));
    auto clip = std::make_shared<Clip>();
    QByteArray encoded;
    for (int i = 0; i < clipFrames * 3 && int(clip->frames.size()) < clipFrames; ++i) {
        bool key = false;
        if (!encoder.encode(startMs + qint64(i * frameMs), clip->frames.empty(), &encoded, &key))
            continue;   // the encoder's delay
        if (clip->frames.empty() && !key)
            continue;
        if (clip->frames.empty())
            clip->parameterSets = encoder.parameterSets();
        clip->frames.push_back({encoded, key});
    }
    if (clip->frames.empty()) {
        if (error)
            *error = QStringLiteral("the encoder gave no frames");
        return nullptr;
    }
    g_clips[key] = clip;
    return clip;
}

bool MediaSource::start(QString *error)
{
    if (m_options.mode == Mode::Download && m_options.downloadSpeed == 0) {
        // the clip is made (or found) before the thread starts, so the download begins at once
        m_clip = unpacedClip(m_options.video, m_options.startMs, error);
        if (!m_clip)
            return false;
    } else if (!m_encoder.open(m_options.video, error)) {
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void MediaSource::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void MediaSource::setPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = paused;
    }
    m_wake.notify_all();
}

void MediaSource::setSpeed(double factor)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_speed = std::max(1.0 / 32, std::min(32.0, factor));
    }
    m_wake.notify_all();
}

void MediaSource::seek(qint64 ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seekTo = ms;
    }
    m_wake.notify_all();
}

void MediaSource::step()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_steps;
    }
    m_wake.notify_all();
}

bool MediaSource::waitUntil(Clock::time_point t)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_until(lock, t, [this] { return m_stop || m_seekTo >= 0; });
    return !m_stop;
}

QByteArray MediaSource::headerFrame() const
{
    StreamHeader h{};
    h.sHasVideo = 1;
    h.sHasAudio = m_options.audio ? 1 : 0;
    strcpy(h.video.szCodec, "H264");
    h.video.iWidth = m_options.video.width;
    h.video.iHeight = m_options.video.height;
    h.video.iFrameRate = m_options.video.fps;
    h.video.iBitRate = m_options.video.bitRate / 1000;
    const QByteArray &ps = m_clip ? m_clip->parameterSets : m_encoder.parameterSets();
    memcpy(h.video.byConfig, ps.constData(), size_t(std::min(256, ps.size())));
    h.video.iConfigLen = std::min(256, ps.size());
    if (m_options.audio) {
        strcpy(h.audio.szCodec, "G711U");
        h.audio.iSampleRate = 8000;
        h.audio.iBitsPerSample = 16;
        h.audio.iChannels = 1;
        h.audio.iReserved = 8;
        h.audio.iBitRate = 64000;
    }
    LinkMediaHeader m;
    m.streamId = m_options.streamId;
    m.header = QByteArray(reinterpret_cast<const char *>(&h), sizeof h);
    return LinkEncoder::frame(LinkType::MediaHeader, 0, LinkEncoder::encode(m));
}

bool MediaSource::stalled(qint64 t) const
{
    if (m_options.mode != Mode::Download || !m_options.stallAt)
        return false;
    const qint64 at = m_options.stallAt->load();
    return at >= 0 && t >= at;
}

void MediaSource::runUnpaced()
{
    const int fps = std::max(1, m_options.video.fps);
    const double frameMs = 1000.0 / fps;
    const std::vector<Clip::Frame> &clip = m_clip->frames;
    m_sink(headerFrame(), true, true);
    const QByteArray pcm = [] {
        double phase = 0;
        return PatternEncoder::tone(320, &phase);
    }();
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_options.clock()).date();
    double cursor = double(m_options.startMs), audioCursor = cursor;
    qint64 recordedUntil = 0;   // end of the recorded segment the cursor is in
    bool sentAny = false;
    for (size_t i = 0;; ++i) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
        }
        if (qint64(cursor) >= recordedUntil) {
            // the plan is asked only at a segment's end (its local-time lookups are costly)
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(cursor));
            QDateTime until;
            const QDateTime rec = m_options.plan.nextRecorded(at, today, nullptr, &until);
            if (!rec.isValid() || rec.toMSecsSinceEpoch() >= m_options.endMs) {
                if (m_end)
                    m_end(sentAny ? DVK_ERR_RECORD_END : DVK_ERR_NO_RECORD);
                return;
            }
            if (rec > at)
                cursor = audioCursor = double(rec.toMSecsSinceEpoch());
            recordedUntil = until.toMSecsSinceEpoch();
        }
        if (cursor >= double(m_options.endMs)) {
            if (m_end)
                m_end(sentAny ? DVK_ERR_RECORD_END : DVK_ERR_NO_RECORD);
            return;
        }
        // the peer sets the pace: wait while what was handed over is still unsent
        while (m_options.backlog && m_options.backlog->load() > 4 * 1024 * 1024) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            m_wake.wait_for(lock, std::chrono::milliseconds(2));
        }
        const Clip::Frame &f = clip[i % clip.size()];
        m_sink(LinkEncoder::mediaFrame(m_options.streamId, 0, f.key, uint16_t(m_options.lens), cursor,
                                       uint32_t(frameMs), f.data.constData(), f.data.size()),
               f.key, false);
        sentAny = true;
        ++m_framesSent;
        while (m_options.audio && audioCursor <= cursor) {
            m_sink(LinkEncoder::mediaFrame(m_options.streamId, 1, true, uint16_t(m_options.lens), audioCursor, 40,
                                           pcm.constData(), pcm.size()),
                   true, false);
            audioCursor += 40;
        }
        cursor += frameMs;
    }
}

void MediaSource::run()
{
    pthread_setname_np(pthread_self(), "devsim-media");
    const bool live = m_options.mode == Mode::Live;
    const bool download = m_options.mode == Mode::Download;
    if (download && m_options.downloadSpeed == 0) {
        runUnpaced();
        return;
    }
    const int fps = std::max(1, m_encoder.options().fps);
    const double frameMs = 1000.0 / fps;
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_options.clock()).date();
    double cursor = double(m_options.startMs);   // recording time (playback, download)
    double audioCursor = -1;
    double phase = 0;
    QByteArray encoded, lastParameterSets;
    bool sentAny = false;
    Clock::time_point next = Clock::now();
    for (;;) {
        bool paused, doStep = false;
        double speed;
        qint64 seekTo;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            seekTo = m_seekTo;
            m_seekTo = -1;
            paused = m_paused;
            if (paused && m_steps > 0) {
                --m_steps;
                doStep = true;
            }
            speed = m_speed;
            if (paused && !doStep && seekTo < 0) {
                m_wake.wait_for(lock, std::chrono::milliseconds(100));
                next = Clock::now();
                continue;
            }
        }
        if (seekTo >= 0) {
            cursor = double(seekTo);
            audioCursor = -1;
            m_keyRequest = true;
            lastParameterSets.clear();   // the header again, as after a seek on a device
            next = Clock::now();
        }
        if (!live) {
            char type = 'A';
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(cursor));
            const QDateTime rec = m_options.plan.nextRecorded(at, today, &type);
            if (!rec.isValid() || (download && rec.toMSecsSinceEpoch() >= m_options.endMs)) {
                if (m_end)
                    m_end(download && !sentAny ? DVK_ERR_NO_RECORD : DVK_ERR_RECORD_END);
                return;
            }
            if (rec > at) {
                cursor = double(rec.toMSecsSinceEpoch());
                m_keyRequest = true;
            }
        }
        const qint64 t = live ? m_options.clock() : qint64(cursor);
        if (stalled(t)) {
            // a stalled download: the connection stays, no frame comes
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
            next = Clock::now();
            continue;
        }
        bool key = false;
        if (!m_encoder.encode(t, m_keyRequest.exchange(false), &encoded, &key))
            continue;
        if (key && m_encoder.parameterSets() != lastParameterSets) {
            lastParameterSets = m_encoder.parameterSets();
            m_sink(headerFrame(), true, true);
        }
        // live stamps are taken when the frame leaves, so latency is measured from here
        const qint64 stamp = live ? m_options.clock() : t;
        m_sink(LinkEncoder::mediaFrame(m_options.streamId, 0, key, uint16_t(m_options.lens), double(stamp),
                                       uint32_t(frameMs), encoded.constData(), encoded.size()),
               key, false);
        sentAny = true;
        ++m_framesSent;
        if (m_options.audio) {
            // a clock that was set (or jumped) restarts the sound there, not seconds or
            // years of it at once, nor silence until the old time comes round again
            if (audioCursor < 0 || std::abs(audioCursor - double(stamp)) > 2000)
                audioCursor = double(stamp);
            while (audioCursor <= double(stamp)) {
                const QByteArray pcm = PatternEncoder::tone(320, &phase);   // 40 ms
                m_sink(LinkEncoder::mediaFrame(m_options.streamId, 1, true, uint16_t(m_options.lens),
                                               audioCursor, 40, pcm.constData(), pcm.size()),
                       true, false);
                audioCursor += 40;
            }
        }
        cursor += frameMs;
        if (doStep)
            continue;
        const double factor = download ? double(std::max(1, m_options.downloadSpeed)) : (live ? 1.0 : speed);
        next += std::chrono::microseconds(qint64(frameMs * 1000 / factor));
        const auto now = Clock::now();
        if (next < now - std::chrono::milliseconds(500))
            next = now;   // fell behind (a slow machine): do not burst
        if (!waitUntil(next))
            return;
    }
}
