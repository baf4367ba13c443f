#include "audio_player.h"

#include "generator.h"
#include "log_file.h"
#include "movira.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QMutexLocker>
#include <QThread>

namespace {
enum OutputOp { OpSuspend, OpResume, OpRelease };
}

AudioPlayer *AudioPlayer::instance()
{
    static AudioPlayer *s_instance = new AudioPlayer;
    return s_instance;
}

AudioPlayer::AudioPlayer()
{
    m_device = new Generator(this);
    connect(this, &AudioPlayer::startPlay, this, &AudioPlayer::onStartPlay);
}

void AudioPlayer::setIdentity(int identity)
{
    LogPrint(DEBUG, "AudioPlayer:: setIdentity(), identity = %d", identity);
    m_identity = identity;
}

bool AudioPlayer::setFormat(int sampleRate, int bits, int channels)
{
    LogPrint(DEBUG, "AudioPlayer:: setFormat() Enter");
    m_reset = true;
    if (sampleRate < 4000 || sampleRate > 48000)
        sampleRate = 8000;
    m_format = QAudioFormat();
    m_format.setCodec(QStringLiteral("audio/pcm"));
    m_format.setSampleRate(sampleRate);
    m_format.setSampleSize(bits);
    m_format.setChannelCount(channels);
    // The decoder gives signed 16-bit PCM; unsigned would distort it or be refused.
    m_format.setSampleType(QAudioFormat::SignedInt);
    m_format.setByteOrder(QAudioFormat::LittleEndian);
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultOutputDevice();
    if (info.isNull()) {
        LogPrint(ERROR, "AudioPlayer:: setFormat() Exit, OutputDeviceInfo is Null");
        return false;
    }
    if (!info.isFormatSupported(m_format)) {
        LogPrint(ERROR, "AudioPlayer:: setFormat() Exit, format not supported, ret = %d", 0);
        return false;
    }
    LogPrint(DEBUG, "AudioPlayer:: setFormat() Exit");
    return true;
}

void AudioPlayer::onStartPlay(int identity)
{
    LogPrint(DEBUG, "AudioPlayer:: onStartPlay() Enter");
    if (identity != m_identity) {
        LogPrint(ERROR, "AudioPlayer:: onStartPlay() Exit, m_identity = %d, identity = %d", int(m_identity), identity);
        return;
    }
    m_pause_play = false;
    // A codec change starts again without a stop: the old output goes first.
    if (QAudioOutput *old = m_audio.exchange(nullptr)) {
        old->stop();
        delete old;
    }
    auto *audio = new QAudioOutput(m_format);
    connect(audio, &QAudioOutput::stateChanged, this, &AudioPlayer::handleStateChanged);
    {
        QMutexLocker lock(&m_mutex);
        m_last_buf.append(4, '\0');
    }
    if (!m_device->isOpen())
        m_device->open(QIODevice::ReadOnly);
    audio->start(m_device);
    audio->setVolume(m_enable_volume ? m_volume : 0.0);
    m_audio = audio;
    m_reset = false;
    LogPrint(DEBUG, "AudioPlayer:: onStartPlay() Exit");
}

void AudioPlayer::inputData(int identity, const FRAME_INFO *frame)
{
    LogPrint(ALLLOG, "AudioPlayer:: inputData() Enter, identity = %d", identity);
    if (identity != m_identity) {
        LogPrint(ALLLOG, "AudioPlayer:: inputData() Exit, m_identity = %d, identity = %d", int(m_identity), identity);
        return;
    }
    if (!frame) {
        LogPrint(ALLLOG, "AudioPlayer:: inputData() Exit, pFrameInfo is NULL");
        return;
    }
    if (m_reset) {
        LogPrint(ALLLOG, "AudioPlayer:: inputData() Exit, m_reset is true");
        return;
    }
    if (m_pause_play) {
        LogPrint(ALLLOG, "AudioPlayer:: inputData() Exit, m_pause_play is true");
        return;
    }
    if (!m_enable_volume) {
        LogPrint(ALLLOG, "AudioPlayer:: inputData() Exit, m_enable_volume is false");
        return;
    }
    if (!m_device || !m_audio.load()) {
        LogPrint(ALLLOG, "AudioPlayer:: inputData() Exit, m_device is NULL or m_audio is NULL");
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (frame->pData[0] && frame->nAudioSize > 0)
        m_buffers.append(reinterpret_cast<const char *>(frame->pData[0]), frame->nAudioSize);
    LogPrint(ALLLOG, "AudioPlayer:: inputData() Exit");
}

qint64 AudioPlayer::readData(char *data, qint64 maxlen)
{
    LogPrint(ALLLOG, "AudioPlayer:: readData() Enter");
    if (maxlen <= 0) {
        LogPrint(ALLLOG, "AudioPlayer:: readData() Exit, maxlen = 0");
        return 0;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_buffers.isEmpty()) {
        const qint64 n = qMin<qint64>(maxlen, m_buffers.size());
        memcpy(data, m_buffers.constData(), size_t(n));
        m_last_buf = m_buffers.left(int(n));
        m_buffers.remove(0, int(n));
        LogPrint(ALLLOG, "AudioPlayer:: readData() Exit");
        return n;
    }
    if (m_last_buf.isEmpty()) {
        LogPrint(ALLLOG, "AudioPlayer:: readData() Exit, m_last_buf is empty");
        return -1;
    }
    const qint64 n = qMin<qint64>(maxlen, m_last_buf.size());
    memcpy(data, m_last_buf.constData(), size_t(n));
    LogPrint(ALLLOG, "AudioPlayer:: readData() Exit, m_buffers is empty, Keep the last playback data");
    return n;
}

void AudioPlayer::onOutput(int op)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, op] { onOutput(op); }, Qt::QueuedConnection);
        return;
    }
    QAudioOutput *audio = m_audio.load();
    if (!audio)
        return;
    switch (op) {
    case OpSuspend:
        audio->suspend();
        break;
    case OpResume:
        audio->resume();
        break;
    case OpRelease:
        m_audio = nullptr;
        audio->stop();
        delete audio;
        break;
    }
}

void AudioPlayer::pausePlay(bool pause)
{
    LogPrint(DEBUG, "AudioPlayer:: pausePlay() Enter");
    m_pause_play = pause;
    if (m_audio.load()) {
        if (pause) {
            onOutput(OpSuspend);
            QMutexLocker lock(&m_mutex);
            m_buffers.clear();
        } else {
            onOutput(OpResume);
        }
    }
    LogPrint(DEBUG, "AudioPlayer:: pausePlay() Exit");
}

void AudioPlayer::stopPlay(int identity)
{
    LogPrint(DEBUG, "AudioPlayer:: stopPlay() Enter");
    if (identity != m_identity) {
        LogPrint(ERROR, "AudioPlayer:: stopPlay() Exit, m_identity = %d, identity = %d", int(m_identity), identity);
        return;
    }
    if (m_device && m_device->isOpen()) {
        if (QThread::currentThread() == thread())
            m_device->close();
        else
            QMetaObject::invokeMethod(m_device, [d = m_device] { d->close(); }, Qt::QueuedConnection);
    }
    if (!m_audio.load()) {
        LogPrint(DEBUG, "AudioPlayer:: stopPlay() Exit, m_audio is NULL");
        return;
    }
    m_reset = true;
    onOutput(OpRelease);
    QMutexLocker lock(&m_mutex);
    m_buffers.clear();
    m_last_buf.clear();
    LogPrint(DEBUG, "AudioPlayer:: stopPlay() Exit");
}

void AudioPlayer::setVolumeEnable(bool enable)
{
    LogPrint(DEBUG, "AudioPlayer:: setVolumeEnable() Enter, enable = %d", int(enable));
    m_enable_volume = enable;
    if (QAudioOutput *audio = m_audio.load())
        audio->setVolume(enable ? m_volume : 0.0);
    LogPrint(DEBUG, "AudioPlayer:: setVolumeEnable() Exit");
}

void AudioPlayer::setVolume(double volume)
{
    m_volume = volume;
    if (QAudioOutput *audio = m_audio.load())
        audio->setVolume(volume);
}

double AudioPlayer::volume() const
{
    if (QAudioOutput *audio = m_audio.load())
        return audio->volume();
    return m_volume;
}

void AudioPlayer::onVolumeChanged(int percent)
{
    setVolume(percent * 0.01);
}

qint64 AudioPlayer::bufferedSize()
{
    QMutexLocker lock(&m_mutex);
    return m_buffers.size();
}

QByteArray AudioPlayer::lastBuffer()
{
    QMutexLocker lock(&m_mutex);
    return m_last_buf;
}

void AudioPlayer::handleStateChanged(QAudio::State state)
{
    LogPrint(ALLLOG, "AudioPlayer:: handleStateChanged() Enter, state = %d", int(state));
    LogPrint(ALLLOG, "AudioPlayer:: handleStateChanged() Exit");
}
