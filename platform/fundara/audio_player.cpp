#include "audio_player.h"

#include <QAudioFormat>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QIODevice>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

namespace fundara {

// The output pulls queued PCM from here on the player's thread.
class AudioPlayerSource : public QIODevice
{
public:
    explicit AudioPlayerSource(AudioPlayer *player) : m_player(player) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_player->bytesAvailable() + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override { return m_player->readQueued(data, maxSize); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AudioPlayer *m_player;
};

namespace {

QAudioFormat pcmFormat(int rate, int bits, int channels)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleSize(bits);
    f.setCodec(QStringLiteral("audio/pcm"));
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setSampleType(bits == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    return f;
}

bool validFormat(int rate, int bits, int channels)
{
    return rate > 0 && rate <= 384000 && channels >= 1 && channels <= 8 &&
           (bits == 8 || bits == 16 || bits == 32);
}

template <typename F> void runOn(QObject *object, F &&fn)
{
    if (QThread::currentThread() == object->thread())
        fn();
    else
        QMetaObject::invokeMethod(object, std::forward<F>(fn), Qt::QueuedConnection);
}

} // namespace

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
{
    // Audio back-ends must be closed while Qt is still whole, not at static destruction
    // of an owning singleton.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QObject::destroyed, this, [this] { stopPlayHere(); }, Qt::DirectConnection);
}

AudioPlayer::~AudioPlayer()
{
    stopPlayHere();
}

void AudioPlayer::setOutputDevice(const QAudioDeviceInfo &device)
{
    runOn(this, [this, device] {
        m_device = device;
        m_deviceChosen = true;
    });
}

bool AudioPlayer::startPlay(int rate, int bits, int channels)
{
    if (QThread::currentThread() == thread())
        return startPlayHere(rate, bits, channels);
    bool result = false;
    QMetaObject::invokeMethod(this, [&] { result = startPlayHere(rate, bits, channels); },
                              Qt::BlockingQueuedConnection);
    return result;
}

bool AudioPlayer::startPlayHere(int rate, int bits, int channels)
{
    stopPlayHere();
    if (!validFormat(rate, bits, channels))
        return false;
    const QAudioDeviceInfo device = m_deviceChosen ? m_device : QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull())
        return false;
    const QAudioFormat format = pcmFormat(rate, bits, channels);
    if (!device.isFormatSupported(format))
        return false;

    {
        QMutexLocker lock(&m_mutex);
        m_queue.clear();
        m_frameBytes = channels * (bits / 8);
        m_maxQueued = qint64(rate) * m_frameBytes * 2;
    }
    m_paused = false;
    m_output = new QAudioOutput(device, format, this);
    m_source = new AudioPlayerSource(this);
    m_source->open(QIODevice::ReadOnly);
    m_playing = true;   // before start: the output may pull at once
    applyVolume();
    m_output->start(m_source);
    if (m_output->error() != QAudio::NoError || m_output->state() == QAudio::StoppedState) {
        stopPlayHere();
        return false;
    }
    return true;
}

void AudioPlayer::stopPlay()
{
    runOn(this, [this] { stopPlayHere(); });
}

void AudioPlayer::stopPlayHere()
{
    m_playing = false;
    if (m_output) {
        m_output->stop();
        delete m_output;
        m_output = nullptr;
    }
    if (m_source) {
        m_source->close();
        delete m_source;
        m_source = nullptr;
    }
    QMutexLocker lock(&m_mutex);
    m_queue.clear();
}

void AudioPlayer::pausePlay(bool pause)
{
    m_paused = pause;
    if (pause) {
        // Live audio: what was queued before the pause is stale afterwards.
        QMutexLocker lock(&m_mutex);
        m_queue.clear();
    }
    runOn(this, [this, pause] {
        if (!m_output)
            return;
        if (pause)
            m_output->suspend();
        else
            m_output->resume();
    });
}

void AudioPlayer::inputData(const char *data, int length)
{
    if (!data || length <= 0 || !m_playing || m_paused)
        return;
    QMutexLocker lock(&m_mutex);
    m_queue.append(data, length);
    qint64 excess = m_queue.size() - m_maxQueued;
    if (excess > 0) {
        if (m_frameBytes > 1)   // drop whole frames only
            excess = (excess + m_frameBytes - 1) / m_frameBytes * m_frameBytes;
        m_queue.remove(0, int(qMin<qint64>(excess, m_queue.size())));
    }
}

void AudioPlayer::setVolume(double volume)
{
    m_volume = qBound(0.0, volume, 1.0);
    runOn(this, [this] { applyVolume(); });
}

void AudioPlayer::setVolumeEnable(bool enable)
{
    m_volumeEnabled = enable;
    runOn(this, [this] { applyVolume(); });
}

void AudioPlayer::applyVolume()
{
    if (m_output)
        m_output->setVolume(m_volumeEnabled ? m_volume.load() : 0.0);
}

qint64 AudioPlayer::bytesAvailable() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

bool AudioPlayer::isPlaying() const
{
    return m_playing;
}

qint64 AudioPlayer::readQueued(char *data, qint64 maxSize)
{
    QMutexLocker lock(&m_mutex);
    const qint64 n = qMin<qint64>(maxSize, m_queue.size());
    if (n <= 0)
        return 0;
    memcpy(data, m_queue.constData(), size_t(n));
    m_queue.remove(0, int(n));
    return n;
}

} // namespace fundara
