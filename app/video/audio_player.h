#pragma once
// Plays decoded PCM of one source at a time: decoder threads append to the buffer,
// Qt's audio output pulls it through a Generator. The thread is never started: the
// slots run on the GUI thread that owns the player.

#include <QAudio>
#include <QAudioFormat>
#include <QByteArray>
#include <QMutex>
#include <QThread>

#include <atomic>

struct FRAME_INFO;
class Generator;
class QAudioOutput;

class AudioPlayer : public QThread
{
    Q_OBJECT
public:
    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    static AudioPlayer *instance();

    bool setFormat(int sampleRate, int bits, int channels);
    void setAudioSourceId(int identity) { m_identity = identity; }
    int audioSourceId() const { return m_identity; }
    void stopPlay(int identity);
    void inputAudioData(int identity, const FRAME_INFO *frame);
    void pausePlay(bool pause);
    void setVolume(double volume);
    void setVolumeEnable(bool enable);
    bool isVolumeEnabled() const { return m_volumeEnabled; }

    const QAudioFormat &format() const { return m_format; }
    QAudioOutput *output() const { return m_output; }
    Generator *generator() const { return m_generator; }
    bool isStopped() const { return m_stopped; }
    int bufferedBytes() const;

    // The Generator's pull: at most maxSize bytes off the front of the buffer.
    qint64 takeData(char *data, qint64 maxSize);

signals:
    void startPlay(int identity);
    void resumePlay();
    void volumeEnable(bool enable);

public slots:
    void onStartPlay(int identity);
    void onResumePlay();
    void handleStateChanged(QAudio::State state);

private:
    void createOutput();
    double outputVolume() const { return m_volumeEnabled ? m_volume : 0.0; }

    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_volumeEnabled{true};
    std::atomic<bool> m_waitingForData{false};
    std::atomic<int> m_identity{-1};
    double m_volume = 1.0;
    QAudioOutput *m_output = nullptr;
    std::atomic<bool> m_hasOutput{false};   // read by decoder threads
    Generator *m_generator;
    QAudioFormat m_format;
    mutable QMutex m_bufferMutex;           // guards m_buffer and the output's suspension from pulls
    QByteArray m_buffer;
};
