#include "play_management.h"

#include "devkora.h"
#include "log_printf.h"
#include "low_multiple_manager.h"
#include "play_entity.h"
#include "play_pool_calls.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kFailureLimitMs = 5000;
constexpr int kPortCountLog = 72;
} // namespace

PlayManagement *PlayManagement::instance()
{
    static PlayManagement pool;
    return &pool;
}

PlayManagement::PlayManagement() = default;

PlayManagement::~PlayManagement()
{
    stopAllVideo();
}

void PlayManagement::buildVideoHeader(const TV_VideoParams &params, VideoMediaHeader *header)
{
    std::memset(header, 0, sizeof(*header));
    std::memcpy(header->codecName, params.szCodec, std::min(sizeof(header->codecName), strnlen(params.szCodec, sizeof(params.szCodec))));
    header->width = params.iWidth;
    header->height = params.iHeight;
    header->frameRate = params.iFrameRate;
    header->frameRateX4 = params.iFrameRate * 4;
    header->bitRate = params.iBitRate;
    // A count from the device is bounded by both buffers before it is used for the copy.
    const int count = std::clamp(params.iConfigLen, 0, int(sizeof(header->config)));
    std::memcpy(header->config, params.byConfig, size_t(count));
    header->configSize = count;
}

void PlayManagement::buildAudioHeader(const TV_AudioParams &params, AudioMediaHeader *header)
{
    std::memset(header, 0, sizeof(*header));
    std::memcpy(header->codecName, params.szCodec,
                std::min(sizeof(header->codecName), strnlen(params.szCodec, sizeof(params.szCodec))));
    header->sampleRate = params.iSampleRate;
    header->bitsPerSample = params.iBitsPerSample;
    header->channels = params.iChannels;
    header->bitRate = params.iBitRate;
    header->extra = params.iReserved;
}

int PlayManagement::getPlayPortByParams(const TV_VideoParams *video, const TV_AudioParams *audio)
{
    VideoMediaHeader v;
    AudioMediaHeader a;
    if (video)
        buildVideoHeader(*video, &v);
    if (audio)
        buildAudioHeader(*audio, &a);
    return getPlayPort(video ? &v : nullptr, audio ? &a : nullptr);
}

int PlayManagement::getPlayPort(const VideoMediaHeader *video, const AudioMediaHeader *audio)
{
    const PlayPoolCalls &calls = playPoolCalls();
    PlayEntity *entity = nullptr;
    bool openVideo = true;
    bool openAudio = true;
    {
        QMutexLocker lock(&m_mutex);
        PlayEntity *videoOnly = nullptr, *audioOnly = nullptr, *neither = nullptr;
        for (int port : qAsConst(m_order)) {
            PlayEntity *e = m_entities.value(port);
            if (!e || !e->idle)
                continue;
            const bool videoMatch = video && e->videoOpenResult == 0
                                    && std::memcmp(&e->videoHeader, video, sizeof(*video)) == 0;
            const bool audioMatch = audio && e->audioOpenResult == 0
                                    && std::memcmp(&e->audioHeader, audio, sizeof(*audio)) == 0;
            if (videoMatch && audioMatch) {
                entity = e;
                openVideo = openAudio = false;
                break;
            }
            if (videoMatch && !videoOnly)
                videoOnly = e;
            else if (audioMatch && !audioOnly)
                audioOnly = e;
            else if (!videoMatch && !audioMatch && !neither)
                neither = e;
        }
        if (!entity) {
            if (videoOnly) {
                entity = videoOnly;
                openVideo = false;
            } else if (audioOnly) {
                entity = audioOnly;
                openAudio = false;
            } else {
                entity = neither;
            }
        }
        if (entity)
            entity->idle = false;
    }

    const bool reused = entity != nullptr;
    if (reused) {
        calls.resetBuffer(entity->port);
    } else {
        const int port = calls.getPort();
        if (port <= 0) {
            logPrintf(0, "%s MVR_GetPort return %d", "PlayManagement::getPlayPort", port);
            return 0;
        }
        entity = new PlayEntity;
        entity->port = port;
        entity->pacer()->setPort(port);
    }
    const int port = entity->port;

    entity->resetFailures();
    entity->videoOpenResult = 0;
    entity->audioOpenResult = 0;
    if (video && openVideo) {
        entity->videoHeader = *video;
        entity->videoOpenResult = calls.openStream(port, video, sizeof(*video), MVR_STREAM_VIDEO, MVR_OPEN_STREAM_DEFAULT);
    }
    if (entity->videoOpenResult == 0 && audio && openAudio) {
        entity->audioHeader = *audio;
        // A stream whose sound cannot be opened still plays, without sound.
        entity->audioOpenResult = calls.openStream(port, audio, sizeof(*audio), MVR_STREAM_AUDIO, MVR_OPEN_STREAM_DEFAULT);
    }
    const bool ok = entity->videoOpenResult == 0;
    if (video)
        entity->pacer()->setFrameRate(video->frameRate);

    QMutexLocker lock(&m_mutex);
    entity->idle = !ok;
    PlayEntity *earlier = m_entities.value(port);
    if (earlier != entity) {
        // A number the library handed out again while an old record still named it:
        // that record's port is gone, so only the record is dropped.
        delete earlier;
        m_order.removeAll(port);
        m_order.append(port);
        m_entities.insert(port, entity);
    }
    if (m_entities.size() > kPortCountLog)
        logPrintf(0, "%s port count is %d", "PlayManagement::getPlayPort", int(m_entities.size()));
    return ok ? port : 0;
}

int PlayManagement::play(int port, void *window)
{
    QMutexLocker lock(&m_mutex);
    PlayEntity *e = m_entities.value(port);
    if (!e)
        return playPoolCalls().play(port, nullptr);
    if (e->playing)
        return 0;   // a reused port keeps decoding without a second start
    e->playing = true;
    return playPoolCalls().play(port, window);
}

int PlayManagement::inputVideoData(int port, const char *data, int length, int frameType, double timeStamp)
{
    PlayEntity *e;
    {
        QMutexLocker lock(&m_mutex);
        e = m_entities.value(port);
    }
    // A length from the stream is checked before a copy of that size is queued.
    if (!data || length <= 0 || length > MVR_MAX_FRAME_BYTES) {
        logPrintf(0, "%s port %d refused a frame of %d bytes", "PlayManagement::inputVideoData", port, length);
        if (e)
            e->accountInputResult(MVR_ERR_BAD_PARAM);
        return MVR_ERR_BAD_PARAM;
    }
    if (e && e->pacer()->enqueueIfPacing(data, length, frameType, timeStamp))
        return 0;
    const int ret = playPoolCalls().inputVideoData(port, data, length, frameType, decoderStamp(timeStamp));
    if (e)
        e->accountInputResult(ret);
    return ret;
}

void PlayManagement::setPlaySpeed(int port, int speed)
{
    LowMultipleManager *p = pacer(port);
    if (p)
        p->setPlaySpeed(speed);
}

void PlayManagement::clearSlowPlayQueue(int port)
{
    LowMultipleManager *p = pacer(port);
    if (p)
        p->clearQueue();
}

void PlayManagement::stopStream(int port)
{
    const PlayPoolCalls &calls = playPoolCalls();
    calls.setDecCallBack(port, nullptr, nullptr);
    calls.setEventCallBack(port, nullptr, nullptr);
    QMutexLocker lock(&m_mutex);
    PlayEntity *e = m_entities.value(port);
    if (!e)
        return;
    e->pacer()->stop();
    if (e->failureTotal() >= kFailureLimitMs) {
        e->playing = true;
        qDebug().nospace() << "void PlayManagement::stop(" << port << ")";
        calls.stop(port);
    }
}

void PlayManagement::stopPlay(int port)
{
    stopStream(port);
}

void PlayManagement::stop(int port)
{
    if (port < 1)
        return;
    stopStream(port);
    QMutexLocker lock(&m_mutex);
    PlayEntity *e = m_entities.value(port);
    if (!e) {
        playPoolCalls().freePort(port);
        return;
    }
    e->idle = true;
    if (e->failureTotal() >= kFailureLimitMs) {
        playPoolCalls().freePort(port);
        m_entities.remove(port);
        m_order.removeAll(port);
        delete e;
    }
}

void PlayManagement::stopAllVideo()
{
    const PlayPoolCalls &calls = playPoolCalls();
    QMutexLocker lock(&m_mutex);
    for (int port : qAsConst(m_order)) {
        PlayEntity *e = m_entities.value(port);
        calls.setDecCallBack(port, nullptr, nullptr);
        calls.setEventCallBack(port, nullptr, nullptr);
        qDebug().nospace() << "PlayManagement::stopAllVideo(" << port << ")";
        calls.stop(port);
        calls.freePort(port);
        delete e;
    }
    m_entities.clear();
    m_order.clear();
}

int PlayManagement::portCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_entities.size();
}

bool PlayManagement::isPooled(int port) const
{
    QMutexLocker lock(&m_mutex);
    return m_entities.contains(port);
}

bool PlayManagement::isIdle(int port) const
{
    QMutexLocker lock(&m_mutex);
    PlayEntity *e = m_entities.value(port);
    return e && e->idle;
}

int PlayManagement::failureTotal(int port) const
{
    QMutexLocker lock(&m_mutex);
    PlayEntity *e = m_entities.value(port);
    return e ? e->failureTotal() : 0;
}

LowMultipleManager *PlayManagement::pacer(int port) const
{
    QMutexLocker lock(&m_mutex);
    PlayEntity *e = m_entities.value(port);
    return e ? e->pacer() : nullptr;
}
