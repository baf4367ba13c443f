#pragma once
// The library's PCM player on Qt Multimedia.
//
// startPlay opens the output device for one PCM format and returns false, quickly and
// without side effects, when there is no device or it refuses the format. inputData
// queues PCM from any thread; the output pulls it on the player's thread. Control calls
// (startPlay, pausePlay, stopPlay, setVolume, setVolumeEnable) made from another thread
// are carried out on the player's thread; startPlay then waits for the result.
// At most two seconds of audio are kept queued; older data is dropped first.

#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <atomic>

class QAudioOutput;

namespace fundara {

class AudioPlayerSource;

class AudioPlayer : public QObject
{
    Q_OBJECT
    friend class AudioPlayerSource;

public:
    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    // rate in Hz, bits 8 or 16 (or 32), channels >= 1.
    bool startPlay(int rate, int bits, int channels);
    void pausePlay(bool pause);
    void stopPlay();                 // harmless when idle
    void inputData(const char *data, int length);
    void setVolume(double volume);   // 0..1, applied at once
    void setVolumeEnable(bool enable);
    qint64 bytesAvailable() const;   // bytes still queued
    bool isPlaying() const;

    // Output device to use from the next startPlay on; a null device means "none".
    // Without a call the system's default output device is used.
    void setOutputDevice(const QAudioDeviceInfo &device);

private:
    bool startPlayHere(int rate, int bits, int channels);
    void stopPlayHere();
    void applyVolume();
    qint64 readQueued(char *data, qint64 maxSize);

    QAudioOutput *m_output = nullptr;
    AudioPlayerSource *m_source = nullptr;
    QAudioDeviceInfo m_device;
    bool m_deviceChosen = false;

    mutable QMutex m_mutex;          // guards m_queue and m_maxQueued
    QByteArray m_queue;
    qint64 m_maxQueued = 0;
    int m_frameBytes = 1;

    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_volumeEnabled{true};
    std::atomic<double> m_volume{1.0};
};

} // namespace fundara
