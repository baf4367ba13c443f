#pragma once
// The one audio output of the player: decoded PCM is queued from the decoder thread and
// pulled by a QAudioOutput on the GUI thread; an underrun repeats the last chunk.

#include <QAudio>
#include <QAudioFormat>
#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <atomic>

class QAudioOutput;
class Generator;
struct FRAME_INFO;

class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    static AudioPlayer *instance();

    void setIdentity(int identity);
    int identity() const { return m_identity; }
    bool setFormat(int sampleRate, int bits, int channels);
    QAudioFormat format() const { return m_format; }
    void inputData(int identity, const FRAME_INFO *frame);
    void pausePlay(bool pause);
    void stopPlay(int identity);
    qint64 readData(char *data, qint64 maxlen);

    void setVolumeEnable(bool enable);
    void setVolume(double volume);
    double volume() const;
    bool isVolumeEnabled() const { return m_enable_volume; }
    qint64 bufferedSize();

    bool hasOutput() const { return m_audio.load() != nullptr; }
    bool isPaused() const { return m_pause_play; }
    bool isReset() const { return m_reset; }
    QByteArray lastBuffer();

signals:
    void startPlay(int identity);

public slots:
    void onStartPlay(int identity);
    void onVolumeChanged(int percent);
    void handleStateChanged(QAudio::State state);

private:
    AudioPlayer();
    // Output calls made on another thread reach the output's thread in call order.
    void onOutput(int op);

    std::atomic<bool> m_reset{false};
    std::atomic<bool> m_pause_play{false};
    std::atomic<bool> m_enable_volume{true};
    std::atomic<int> m_identity{-1};
    double m_volume = 1.0;
    std::atomic<QAudioOutput *> m_audio{nullptr};
    Generator *m_device = nullptr;
    QAudioFormat m_format;
    QByteArray m_buffers;
    QByteArray m_last_buf;
    QMutex m_mutex;
};
