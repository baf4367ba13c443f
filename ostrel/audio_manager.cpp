#include "audio_manager.h"

#include "audio_player.h"

AudioManager::AudioManager(QObject *parent)
    : QObject(parent)
    , m_player(new fundara::AudioPlayer(this))
{
}

AudioManager::~AudioManager()
{
    delete m_player;
    m_player = nullptr;
}

quint32 AudioManager::createAudioHandle()
{
    QMutexLocker lock(&m_mutex);
    HandleEntry entry;
    entry.handle = quint32(m_handles.size()) + 1;
    m_handles.append(entry);
    return entry.handle;
}

bool AudioManager::startPlay(quint32 handle, int sampleRate, int bitsPerSample, int channels)
{
    if (!m_player)
        return false;
    QMutexLocker lock(&m_mutex);
    if (handle < 1 || handle > quint32(m_handles.size()))
        return false;
    const HandleEntry &entry = m_handles.at(int(handle) - 1);
    m_player->stopPlay();
    m_currentHandle = handle;
    m_player->setVolume(entry.volume);
    m_player->setVolumeEnable(entry.volumeEnabled);
    return m_player->startPlay(sampleRate, bitsPerSample, channels);
}

bool AudioManager::isPlaying(quint32 handle) const
{
    return isCurrent(handle);
}

void AudioManager::pausePlay(quint32 handle, bool pause)
{
    if (isCurrent(handle) && m_player)
        m_player->pausePlay(pause);
}

void AudioManager::stopPlay(quint32 handle)
{
    if (!isCurrent(handle) || !m_player)
        return;
    m_currentHandle = 0;
    m_player->stopPlay();
}

void AudioManager::inputData(quint32 handle, const char *data, int length)
{
    if (isCurrent(handle) && m_player && data && length > 0)
        m_player->inputData(data, length);
}

void AudioManager::setVolume(quint32 handle, double volume)
{
    QMutexLocker lock(&m_mutex);
    if (handle < 1 || handle > quint32(m_handles.size()))
        return;
    m_handles[int(handle) - 1].volume = volume;
    if (isCurrent(handle) && m_player)
        m_player->setVolume(volume);
}

double AudioManager::getVolume(quint32 handle)
{
    QMutexLocker lock(&m_mutex);
    if (handle < 1 || handle > quint32(m_handles.size()))
        return 0.0;
    return m_handles.at(int(handle) - 1).volume;
}

void AudioManager::setVolumeEnable(quint32 handle, bool enabled)
{
    QMutexLocker lock(&m_mutex);
    if (handle < 1 || handle > quint32(m_handles.size()))
        return;
    m_handles[int(handle) - 1].volumeEnabled = enabled;
    if (isCurrent(handle) && m_player)
        m_player->setVolumeEnable(enabled);
}

bool AudioManager::isVolumeEnable(quint32 handle)
{
    QMutexLocker lock(&m_mutex);
    if (handle < 1 || handle > quint32(m_handles.size()))
        return false;
    return m_handles.at(int(handle) - 1).volumeEnabled;
}

qint64 AudioManager::bytesAvailable(quint32 handle) const
{
    return isCurrent(handle) && m_player ? m_player->bytesAvailable() : 0;
}
