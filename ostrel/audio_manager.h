#pragma once
// Lets several users share one PCM player: each user has a handle with its own volume
// and mute setting, and only the current handle's audio is played.

#include "ostrel_global.h"

#include "t_singleton.h"

#include <QMutex>
#include <QObject>
#include <QVector>

#include <atomic>

namespace fundara {
class AudioPlayer;
}

class OSTREL_EXPORT AudioManager : public QObject, public TSingleton<AudioManager>
{
    Q_OBJECT
    friend class TSingleton<AudioManager>;

public:
    quint32 createAudioHandle();
    bool startPlay(quint32 handle, int sampleRate, int bitsPerSample, int channels);
    bool isPlaying(quint32 handle) const;
    void pausePlay(quint32 handle, bool pause);
    void stopPlay(quint32 handle);
    void inputData(quint32 handle, const char *data, int length);
    void setVolume(quint32 handle, double volume);
    double getVolume(quint32 handle);
    void setVolumeEnable(quint32 handle, bool enabled);
    bool isVolumeEnable(quint32 handle);
    qint64 bytesAvailable(quint32 handle) const;

    // the shared player (tests choose its output device)
    fundara::AudioPlayer *player() const { return m_player; }

private:
    explicit AudioManager(QObject *parent = nullptr);
    ~AudioManager() override;

    struct HandleEntry {
        quint32 handle = 0;
        double volume = 1.0;
        bool volumeEnabled = true;
    };

    bool isCurrent(quint32 handle) const { return handle != 0 && handle == m_currentHandle; }

    QMutex m_mutex;   // guards m_handles and the start of playback
    std::atomic<quint32> m_currentHandle{0};
    fundara::AudioPlayer *m_player = nullptr;
    QVector<HandleEntry> m_handles;
};
