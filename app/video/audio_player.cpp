#include "audio_player.h"

#include "generator.h"
#include "log_printf.h"
#include "movira.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QMutexLocker>

#include <cstring>

AudioPlayer::AudioPlayer(QObject *parent) : QThread(parent), m_generator(new Generator(this, this))
{
    connect(this, &AudioPlayer::startPlay, this, &AudioPlayer::onStartPlay);
    // Queued: a decoder thread asks, the GUI thread resumes the output.
    connect(this, &AudioPlayer::resumePlay, this, &AudioPlayer::onResumePlay, Qt::QueuedConnection);
}

AudioPlayer::~AudioPlayer()
{
    m_hasOutput = false;
    if (m_output) {
        m_output->stop();
        delete m_output;
        m_output = nullptr;
    }
    m_generator->close();
}

AudioPlayer *AudioPlayer::instance()
{
    static AudioPlayer *player = new AudioPlayer;   // kept for the life of the program
    return player;
}

bool AudioPlayer::setFormat(int sampleRate, int bits, int channels)
{
    m_stopped = true;
    m_format = QAudioFormat();
    m_format.setSampleRate(sampleRate >= 4000 && sampleRate <= 48000 ? sampleRate : 8000);
    m_format.setSampleSize(bits);
    m_format.setChannelCount(channels);
    m_format.setCodec(QStringLiteral("audio/pcm"));
    m_format.setSampleType(QAudioFormat::SignedInt);
    m_format.setByteOrder(QAudioFormat::LittleEndian);
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull()) {
        logPrintf(0, "QAudioDeviceInfo::defaultOutputDevice DeviceName is NULL\n");
        return false;
    }
    if (!device.isFormatSupported(m_format)) {
        logPrintf(0, "JDefault format not supported, trying to use the nearest\n");
        m_format = device.nearestFormat(m_format);
        return false;
    }
    return true;
}

void AudioPlayer::createOutput()
{
    m_hasOutput = false;
    if (m_output) {
        m_output->stop();
        delete m_output;
        m_output = nullptr;
    }
    QMutexLocker lock(&m_bufferMutex);
    m_buffer.clear();
    m_output = new QAudioOutput(QAudioDeviceInfo::defaultOutputDevice(), m_format, this);
    connect(m_output, &QAudioOutput::stateChanged, this, &AudioPlayer::handleStateChanged);
    if (!m_generator->isOpen())
        m_generator->open(QIODevice::ReadOnly);
    m_output->start(m_generator);
    m_output->setVolume(outputVolume());
    m_stopped = false;
    m_waitingForData = true;
    m_output->suspend();
    m_hasOutput = true;
}

void AudioPlayer::onStartPlay(int identity)
{
    if (identity != m_identity)
        return;
    m_paused = false;
    createOutput();
}

void AudioPlayer::onResumePlay()
{
    if (m_output)
        m_output->resume();
}

void AudioPlayer::handleStateChanged(QAudio::State)
{
}

int AudioPlayer::bufferedBytes() const
{
    QMutexLocker lock(&m_bufferMutex);
    return m_buffer.size();
}

void AudioPlayer::inputAudioData(int identity, const FRAME_INFO *frame)
{
    if (!frame || identity != m_identity || m_stopped || m_paused || !m_volumeEnabled || !m_hasOutput)
        return;
    if (frame->nAudioSize <= 0 || !frame->pData[0])
        return;
    bool resume = false;
    {
        QMutexLocker lock(&m_bufferMutex);
        m_buffer.append(reinterpret_cast<const char *>(frame->pData[0]), frame->nAudioSize);
        resume = m_waitingForData.exchange(false);
    }
    if (resume)
        emit resumePlay();
}

qint64 AudioPlayer::takeData(char *data, qint64 maxSize)
{
    QMutexLocker lock(&m_bufferMutex);
    if (m_buffer.isEmpty()) {
        if (!m_waitingForData.exchange(true) && m_output)
            m_output->suspend();
        return 0;
    }
    const qint64 n = qMin<qint64>(maxSize, m_buffer.size());
    std::memcpy(data, m_buffer.constData(), size_t(n));
    m_buffer.remove(0, int(n));
    return n;
}

void AudioPlayer::pausePlay(bool pause)
{
    m_paused = pause;
    if (pause) {
        if (m_output) {
            m_output->suspend();
            QMutexLocker lock(&m_bufferMutex);
            m_buffer.clear();
        }
        return;
    }
    if (m_output)
        m_output->resume();
    else
        createOutput();
}

void AudioPlayer::stopPlay(int identity)
{
    if (identity != m_identity)
        return;
    m_generator->close();
    if (m_output) {
        m_stopped = true;
        m_hasOutput = false;
        m_output->stop();
        delete m_output;
        m_output = nullptr;
        QMutexLocker lock(&m_bufferMutex);
        m_buffer.clear();
    }
}

void AudioPlayer::setVolume(double volume)
{
    m_volume = volume;
    if (m_output)
        m_output->setVolume(outputVolume());
}

void AudioPlayer::setVolumeEnable(bool enable)
{
    m_volumeEnabled = enable;
    if (m_output)
        m_output->setVolume(outputVolume());
    emit volumeEnable(enable);
}
