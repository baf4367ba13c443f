#include "audio_input.h"

#include "devkora.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "movira.h"

#include <QAudioInput>
#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
constexpr int kBufferBytes = 10240;
constexpr int kReadStep = 640;
constexpr int kG711Chunk = 2048;
constexpr int kAacChunk = 4096;
constexpr int kG711Packet = kG711Chunk / 2;

// One sequence for every packet the process sends, across talkbacks.
std::atomic<uint32_t> g_talkSequence{0};

const TalkCalls kDefaultTalkCalls{&MVR_G711Encode, &MVR_InitAACEncode, &MVR_AACEncode,
                                  &MVR_CloseAACEncode, &DVK_Loc_InputTalkData, &DVK_InputTalkData};
} // namespace

const TalkCalls &defaultTalkCalls()
{
    return kDefaultTalkCalls;
}

TalkCalls &talkCalls()
{
    static TalkCalls calls = kDefaultTalkCalls;
    return calls;
}

AudioInput::AudioInput(QWidget *parent)
    : QWidget(parent), m_device(QAudioDeviceInfo::defaultInputDevice()),
      m_captureBuffer(kBufferBytes, '\0'), m_encodeBuffer(kBufferBytes, '\0')
{
}

AudioInput::~AudioInput()
{
    if (m_audioInput)
        stopAudio();
}

int AudioInput::initializeAudio(DKV_DEV_INFO *talkDevices, int count, int audioType, int sampleRate,
                                int bitsPerSample, int channels, int encoderHandle)
{
    m_talkDevices = talkDevices;
    m_talkCount = count;
    m_audioType = audioType;
    m_encoderHandle = encoderHandle;
    m_pending = 0;
    logPrintf(0, "initializeAudio is audiotype=%d, samplerate=%d,bitspersample=%d,channels=%d", audioType,
              sampleRate, bitsPerSample, channels);
    if (audioType == 1) {
        const int rc = talkCalls().initAACEncode(sampleRate, bitsPerSample, channels, encoderHandle);
        if (rc != 0)
            logPrintf(0, "MVR_InitAACEncode return error code=%d,", rc);
    }

    m_format = QAudioFormat();
    m_format.setSampleRate(sampleRate);
    m_format.setChannelCount(channels);
    m_format.setSampleSize(bitsPerSample);
    m_format.setSampleType(QAudioFormat::SignedInt);
    m_format.setByteOrder(QAudioFormat::LittleEndian);
    m_format.setCodec(QStringLiteral("audio/pcm"));
    if (!m_device.isFormatSupported(m_format)) {
        qWarning() << "Default format not supported - trying to use nearest";
        m_format = m_device.nearestFormat(m_format);
    }

    delete m_audioInput;
    m_audioInput = new QAudioInput(m_device, m_format, this);
    connect(m_audioInput, &QAudioInput::notify, this, &AudioInput::notified);
    if (!m_bytesReady) {
        m_audioInputIODevice = m_device.isNull() ? nullptr : m_audioInput->start();
        if (!m_audioInputIODevice || m_audioInput->error() != QAudio::NoError) {
            logPrintf(0, "initializeAudio: no microphone to record from");
            m_audioInputIODevice = nullptr;
            return -1;
        }
        connect(m_audioInputIODevice, &QIODevice::readyRead, this, &AudioInput::readMore);
    }
    return 0;
}

void AudioInput::setCaptureSource(QIODevice *device, std::function<qint64()> bytesReady)
{
    if (m_audioInputIODevice)
        disconnect(m_audioInputIODevice, nullptr, this, nullptr);
    m_audioInputIODevice = device;
    m_bytesReady = std::move(bytesReady);
    if (device)
        connect(device, &QIODevice::readyRead, this, &AudioInput::readMore);
}

void AudioInput::readMore()
{
    if (!m_audioInput || !m_audioInputIODevice)
        return;
    const qint64 ready = std::min<qint64>(m_bytesReady ? m_bytesReady() : m_audioInput->bytesReady(), kBufferBytes);
    if (ready < kReadStep)
        return;
    const int chunkSize = m_audioType == 0 ? kG711Chunk : kAacChunk;
    char *buffer = m_captureBuffer.data();
    for (qint64 step = 0; step < ready / kReadStep; ++step) {
        // After each step fewer than one chunk stays pending, so a whole step always fits.
        const qint64 got = m_audioInputIODevice->read(buffer + m_pending, kReadStep);
        if (got <= 0) {
            logPrintf(0, "m_audioInputIODevice->read return =%d!=%d,", int(got), kReadStep);
            continue;
        }
        m_pending += int(got);
        int offset = 0;
        while (m_pending - offset >= chunkSize) {
            sendChunk(buffer + offset, chunkSize);
            offset += chunkSize;
        }
        if (offset > 0) {
            m_pending -= offset;
            std::memmove(buffer, buffer + offset, size_t(m_pending));
        }
    }
}

void AudioInput::sendChunk(const char *chunk, int chunkSize)
{
    const TalkCalls &calls = talkCalls();
    char *out = m_encodeBuffer.data();
    int count;
    if (m_audioType == 0) {
        // The encoder's answer is checked: a short or failed encode would otherwise
        // send stale bytes of the previous packet as this one.
        count = calls.g711Encode(out, chunk, chunkSize);
        if (count != kG711Packet) {
            logPrintf(0, "audio Encode return error code=%d,m_audiotype=%d", count, m_audioType);
            return;
        }
    } else {
        count = calls.aacEncode(out, chunk, chunkSize, m_encoderHandle);
    }
    if (count <= 0) {
        logPrintf(0, "audio Encode return error code=%d,m_audiotype=%d", count, m_audioType);
        return;
    }
    const uint32_t seq = g_talkSequence.fetch_add(1);
    TalkAudioFrame frame{};
    frame.iLength = count;
    frame.uTime = uint32_t(QDateTime::currentMSecsSinceEpoch());
    frame.usSeq = uint16_t(seq);
    frame.uSeq = seq;
    frame.pData = out;
    for (int i = 0; i < m_talkCount; ++i) {
        DKV_DEV_INFO *dev = &m_talkDevices[i];
        if (isCloudDevice(dev))
            calls.inputTalkData(dev->szDevId, &frame);
        else
            calls.locInputTalkData(dev->lLoginHandle, &frame);
    }
}

void AudioInput::notified()
{
    if (!m_audioInput)
        return;
    qWarning() << "bytesReady = " << m_audioInput->bytesReady() << ", "
               << "elapsedUSecs = " << m_audioInput->elapsedUSecs() << ", "
               << "processedUSecs = " << m_audioInput->processedUSecs();
}

void AudioInput::stopAudio()
{
    if (!m_audioInput)
        return;
    m_audioInput->stop();
    disconnect(m_audioInput, nullptr, this, nullptr);
    if (m_audioInputIODevice)
        disconnect(m_audioInputIODevice, nullptr, this, nullptr);
    m_audioInputIODevice = nullptr;
    m_bytesReady = nullptr;
    if (m_audioType == 1) {
        talkCalls().closeAACEncode(m_encoderHandle);
        m_encoderHandle = -1;
    }
    delete m_audioInput;
    m_audioInput = nullptr;
}
