#include "audio_input.h"

#include <QAudioFormat>
#include <QAudioInput>
#include <QCoreApplication>
#include <QIODevice>
#include <QMetaObject>
#include <QThread>

namespace fundara {

AudioInput::AudioInput(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The process-wide instance may be made on any thread; keep it with the application.
        if (!parent && thread() != app->thread())
            moveToThread(app->thread());
        connect(app, &QObject::destroyed, this, [this] { closeAudioInput(); }, Qt::DirectConnection);
    }
}

AudioInput::~AudioInput()
{
    closeAudioInput();
}

void AudioInput::setInputDevice(const QAudioDeviceInfo &device)
{
    m_device = device;
    m_deviceChosen = true;
}

int AudioInput::openAudioInput(int rate, int bits, int channels)
{
    if (QThread::currentThread() == thread())
        return openHere(rate, bits, channels);
    int result = StartFailed;
    QMetaObject::invokeMethod(this, [&] { result = openHere(rate, bits, channels); },
                              Qt::BlockingQueuedConnection);
    return result;
}

int AudioInput::openHere(int rate, int bits, int channels)
{
    closeAudioInput();
    if (rate <= 0 || rate > 384000 || channels < 1 || channels > 8 ||
        (bits != 8 && bits != 16 && bits != 32))
        return BadFormat;
    const QAudioDeviceInfo device = m_deviceChosen ? m_device : QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull())
        return NoDevice;
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(bits);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(bits == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    if (!device.isFormatSupported(format))
        return FormatNotSupported;

    m_input = new QAudioInput(device, format, this);
    m_io = m_input->start();
    if (!m_io || m_input->error() != QAudio::NoError || m_input->state() == QAudio::StoppedState) {
        closeAudioInput();
        return StartFailed;
    }
    connect(m_io, &QIODevice::readyRead, this, &AudioInput::onReadyRead);
    return Opened;
}

void AudioInput::closeAudioInput()
{
    if (!m_input)
        return;
    if (m_io)
        m_io->disconnect(this);
    m_input->stop();
    delete m_input;   // also ends m_io, which the input owns
    m_input = nullptr;
    m_io = nullptr;
}

bool AudioInput::isOpen() const
{
    return m_input != nullptr;
}

void AudioInput::onReadyRead()
{
    if (!m_io)
        return;
    const QByteArray block = m_io->readAll();
    if (!block.isEmpty())
        emit signalReadAudioInputData(block);
}

} // namespace fundara
