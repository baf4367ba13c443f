#include "av_decode_manager.h"

#include "low_multiple_manager.h"
#include "module_signal_manager.h"

#include <QDebug>

#include <cstring>

namespace {

void copyCodecName(char (&out)[32], const char *name, size_t nameSize)
{
    std::memset(out, 0, sizeof out);
    const size_t n = strnlen(name, std::min(nameSize, sizeof out));
    std::memcpy(out, name, n);
}

} // namespace

TDecodePortInfo::~TDecodePortInfo()
{
    delete pacer;   // stops and joins its thread first
}

AVDecodeManager::AVDecodeManager() = default;

AVDecodeManager::~AVDecodeManager()
{
    deinit();
}

void AVDecodeManager::init(int logLevel)
{
    deinit();
    MVR_SetLogCallBack(&AVDecodeManager::funPlayLogCallBack, logLevel);
    MVR_Init();
}

void AVDecodeManager::deinit()
{
    releaseAllDecodePorts();
    MVR_SetLogCallBack(nullptr, -1);
    MVR_Cleanup();
}

void AVDecodeManager::setDecodeMode(DECODE_MODE mode)
{
    m_decodeMode = int(mode);
}

void AVDecodeManager::setDecodeThreadType(DECODE_THREAD_TYPE type)
{
    m_decodeThreadType = int(type);
}

void AVDecodeManager::setPlayMode(ENUM_STREAM_PLAY_MODE mode)
{
    m_playMode = int(mode);
}

bool AVDecodeManager::makeVideoHeader(const TV_VideoParams &p, TVideoMediaHeader *h)
{
    std::memset(h, 0, sizeof *h);
    if (p.iConfigLen < 0 || p.iConfigLen > int(sizeof h->config))
        return false;
    copyCodecName(h->codecName, p.szCodec, sizeof p.szCodec);
    h->width = p.iWidth;
    h->height = p.iHeight;
    h->frameRate = p.iFrameRate;
    h->frameRateX4 = p.iFrameRate * 4;
    h->bitRate = p.iBitRate;
    std::memcpy(h->config, p.byConfig, size_t(p.iConfigLen));
    h->configSize = p.iConfigLen;
    return true;
}

void AVDecodeManager::makeAudioHeader(const TV_AudioParams &p, TAudioMediaHeader *h)
{
    std::memset(h, 0, sizeof *h);
    copyCodecName(h->codecName, p.szCodec, sizeof p.szCodec);
    h->sampleRate = p.iSampleRate;
    h->bitsPerSample = p.iBitsPerSample;
    h->channels = p.iChannels;
    h->bitRate = p.iBitRate;
    h->extra = p.iReserved;
}

int AVDecodeManager::openDecodePort(const TV_VideoParams *video, const TV_AudioParams *audio,
                                    MVR_DecCallBack callback, void *user)
{
    TVideoMediaHeader videoHeader;
    TAudioMediaHeader audioHeader;
    if (video && !makeVideoHeader(*video, &videoHeader)) {
        ModuleSignalManager::log(LogError, "openDecodePort: video header length %d refused",
                                 video->iConfigLen);
        return 0;
    }
    if (audio)
        makeAudioHeader(*audio, &audioHeader);
    return openDecodePortWithHeaders(video ? &videoHeader : nullptr, audio ? &audioHeader : nullptr,
                                     callback, user);
}

int AVDecodeManager::openDecodePortWithHeaders(const TVideoMediaHeader *video,
                                               const TAudioMediaHeader *audio,
                                               MVR_DecCallBack callback, void *user)
{
    if (video && (video->configSize < 0 || video->configSize > int(sizeof video->config)))
        return 0;
    TDecodePortInfo *entry = nullptr;
    bool openVideo = true;
    bool openAudio = true;
    {
        QMutexLocker lock(&m_mutex);
        TDecodePortInfo *videoOnly = nullptr, *audioOnly = nullptr, *other = nullptr;
        for (TDecodePortInfo *e : qAsConst(m_pool)) {   // ascending port order
            if (!e->free)
                continue;
            const bool videoMatch = video && e->videoResult == 0 &&
                                    std::memcmp(&e->videoHeader, video, sizeof *video) == 0;
            const bool audioMatch = audio && e->audioResult == 0 &&
                                    std::memcmp(&e->audioHeader, audio, sizeof *audio) == 0;
            if (videoMatch && audioMatch) {
                entry = e;
                openVideo = openAudio = false;
                break;
            }
            if (videoMatch && !videoOnly)
                videoOnly = e;
            else if (audioMatch && !audioOnly)
                audioOnly = e;
            else if (!videoMatch && !audioMatch && !other)
                other = e;
        }
        if (!entry) {
            if (videoOnly) {
                entry = videoOnly;
                openVideo = false;
            } else if (audioOnly) {
                entry = audioOnly;
                openAudio = false;
            } else {
                entry = other;
            }
        }
        if (entry)
            entry->free = false;
    }
    if (!entry) {
        const int port = MVR_GetPort();
        if (port <= 0) {
            ModuleSignalManager::log(LogError, "openDecodePort: no play port (%d)", port);
            return 0;
        }
        entry = new TDecodePortInfo;
        entry->port = port;
        entry->free = false;
    }
    const int port = entry->port;
    entry->videoResult = 0;
    entry->audioResult = 0;
    if (video && openVideo) {
        entry->videoHeader = *video;
        entry->videoResult = MVR_OpenStream(port, &entry->videoHeader, MVR_VIDEO_HEADER_SIZE,
                                            MVR_STREAM_VIDEO, MVR_OPEN_STREAM_DEFAULT);
    }
    if (entry->videoResult == 0 && audio && openAudio) {
        entry->audioHeader = *audio;
        entry->audioResult = MVR_OpenStream(port, &entry->audioHeader, MVR_AUDIO_HEADER_SIZE,
                                            MVR_STREAM_AUDIO, MVR_OPEN_STREAM_DEFAULT);
    }
    const bool opened = entry->videoResult == 0 && entry->audioResult == 0;
    entry->free = !opened;
    {
        QMutexLocker lock(&m_mutex);
        TDecodePortInfo *old = m_pool.value(port);
        m_pool.insert(port, entry);
        if (old && old != entry)
            delete old;
    }
    if (!opened)
        return 0;
    MVR_SetDecCallBack(port, callback, user);
    MVR_SetEventCallBack(port, &AVDecodeManager::funDecEventCallBack, this);
    if (!entry->started) {
        entry->started = true;
        MVR_SetDecodeMode(port, m_decodeMode);
        MVR_SetDecodeThreadType(port, m_decodeThreadType);
        MVR_SetStreamPlayMode(port, m_playMode);
        MVR_Play(port, nullptr);
    }
    return port;
}

void AVDecodeManager::releaseDecodePort(int port)
{
    if (port <= 0)
        return;   // never a port of the playback library
    MVR_SetDecCallBack(port, nullptr, nullptr);
    MVR_SetEventCallBack(port, nullptr, nullptr);
    TDecodePortInfo *entry = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        entry = m_pool.take(port);
        delete entry;   // under the lock: a frame being handed to its pacer finishes first
    }
    MVR_Stop(port);
    MVR_FreePort(port);
}

void AVDecodeManager::releaseAllDecodePorts()
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_pool.begin(); it != m_pool.end(); ++it) {
        const int port = it.key();
        MVR_SetDecCallBack(port, nullptr, nullptr);
        MVR_SetEventCallBack(port, nullptr, nullptr);
        MVR_Stop(port);
        MVR_FreePort(port);
        delete it.value();
    }
    m_pool.clear();
}

bool AVDecodeManager::isDecodePortStarted(int port)
{
    QMutexLocker lock(&m_mutex);
    const TDecodePortInfo *e = m_pool.value(port);
    return e && e->started;
}

bool AVDecodeManager::isSameMediaHeader(int port, const TStreamHeader *header)
{
    QMutexLocker lock(&m_mutex);
    const TDecodePortInfo *e = m_pool.value(port);
    if (!e || !e->started || !header)
        return false;
    if (header->sHasVideo) {
        TVideoMediaHeader v;
        if (!makeVideoHeader(header->video, &v))
            return false;
        const TVideoMediaHeader &s = e->videoHeader;
        if (v.streamIndex != s.streamIndex || v.width != s.width || v.height != s.height ||
            v.frameRate != s.frameRate || v.frameRateX4 != s.frameRateX4 ||
            v.bitRate != s.bitRate || v.configSize != s.configSize ||
            std::strncmp(v.codecName, s.codecName, sizeof v.codecName) != 0 ||
            std::memcmp(v.config, s.config, size_t(v.configSize)) != 0)
            return false;
    }
    if (!header->sHasAudio)
        return true;
    TAudioMediaHeader a;
    makeAudioHeader(header->audio, &a);
    const TAudioMediaHeader &s = e->audioHeader;
    return a.reserved == s.reserved && a.sampleRate == s.sampleRate &&
           a.bitsPerSample == s.bitsPerSample && a.extra == s.extra && a.channels == s.channels &&
           a.bitRate == s.bitRate &&
           std::strncmp(a.codecName, s.codecName, sizeof a.codecName) == 0;
}

int AVDecodeManager::inputVideoData(int port, const char *data, int length, int frameType,
                                    double timeStamp)
{
    {
        // the pacer stays alive while the frame is handed to it: deleting it needs the lock
        QMutexLocker lock(&m_mutex);
        const TDecodePortInfo *e = m_pool.value(port);
        if (e && e->pacer && e->pacer->queueVideoData(data, length, frameType, timeStamp))
            return 0;
    }
    return MVR_InputVideoData(port, data, length, frameType,
                              ostrel::playLibraryStamp(timeStamp));
}

int AVDecodeManager::inputAudioData(int port, const char *data, int length, double timeStamp)
{
    return MVR_InputAudioData(port, data, length, int64_t(timeStamp));
}

void AVDecodeManager::setPlaySpeed(int port, int speed)
{
    QMutexLocker lock(&m_mutex);
    TDecodePortInfo *e = m_pool.value(port);
    if (!e)
        return;
    if (!e->pacer)
        e->pacer = new LowMultipleManager;
    e->pacer->setDecodeHandle(e->port);
    e->pacer->setFrameRate(e->videoHeader.frameRate);
    e->pacer->setPlaySpeed(speed);
}

void AVDecodeManager::clearSlowPlayQueue(int port)
{
    QMutexLocker lock(&m_mutex);
    TDecodePortInfo *e = m_pool.value(port);
    if (e && e->pacer)
        e->pacer->clearQueue();
}

QList<int> AVDecodeManager::pooledPorts()
{
    QMutexLocker lock(&m_mutex);
    return m_pool.keys();
}

QList<int> AVDecodeManager::freePorts()
{
    QMutexLocker lock(&m_mutex);
    QList<int> out;
    for (const TDecodePortInfo *e : qAsConst(m_pool))
        if (e->free)
            out << e->port;
    return out;
}

LowMultipleManager *AVDecodeManager::pacer(int port)
{
    QMutexLocker lock(&m_mutex);
    const TDecodePortInfo *e = m_pool.value(port);
    return e ? e->pacer : nullptr;
}

void AVDecodeManager::funPlayLogCallBack(int level, const char *text)
{
    if (!text)
        return;
    switch (level) {
    case 0: qCritical("%s", text); break;
    case 1: qWarning("%s", text); break;
    case 2: qInfo("%s", text); break;
    case 3: case 4: case 5: case 6: case 7: case 8: qDebug("%s", text); break;
    default: break;
    }
}

int AVDecodeManager::funDecEventCallBack(int port, int event, int64_t, int, void *user)
{
    auto *self = static_cast<AVDecodeManager *>(user);
    if (!self)
        return -1;
    if (event != EVENT_PLAYER_VIDEO_DECODE_THREAD_ABNORMAL && event != EVENT_PLAYER_DECODE_ERROR)
        return 0;
    int hardware = DECODE_MODE_HARDWARE;
    int multi = DECODE_THREAD_MULTI;
    if (self->m_decodeMode.compare_exchange_strong(hardware, DECODE_MODE_SOFTWARE)) {
        emit self->signalNotSupportHardwareDecode();
        MVR_SetDecodeMode(port, DECODE_MODE_SOFTWARE);
    } else if (self->m_decodeThreadType.compare_exchange_strong(multi, DECODE_THREAD_SINGLE)) {
        emit self->signalMultithreadDecodeError();
        MVR_SetDecodeThreadType(port, DECODE_THREAD_SINGLE);
    }
    return 0;
}
