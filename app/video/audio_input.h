#pragma once
// Talkback capture: the PC microphone is read in 640-byte steps, cut into chunks of
// 2,048 (G.711) or 4,096 (AAC) bytes, encoded through the playback library and sent
// as one TalkAudioFrame to every talk device in array order. Lives on the GUI thread.

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QWidget>

#include <cstdint>
#include <functional>

struct DKV_DEV_INFO;
struct TalkAudioFrame;
class QAudioInput;
class QIODevice;

// The encoder and device SDK calls of talkback; tests put wrappers in their place.
struct TalkCalls {
    int (*g711Encode)(char *output, const char *input, int length);
    int (*initAACEncode)(int sampleRate, int bits, int channels, int handle);
    int (*aacEncode)(char *output, const char *input, int length, int handle);
    int (*closeAACEncode)(int handle);
    int (*locInputTalkData)(int64_t loginHandle, const TalkAudioFrame *frame);
    int (*inputTalkData)(const char *devId, const TalkAudioFrame *frame);
};
TalkCalls &talkCalls();
const TalkCalls &defaultTalkCalls();

class AudioInput : public QWidget
{
    Q_OBJECT
public:
    explicit AudioInput(QWidget *parent = nullptr);
    ~AudioInput() override;

    // 0 when the microphone (or the capture source put in its place) runs; -1 when this PC
    // has no microphone or it cannot be opened, which the caller tells the operator
    int initializeAudio(DKV_DEV_INFO *talkDevices, int count, int audioType, int sampleRate,
                        int bitsPerSample, int channels, int encoderHandle);
    // The microphone talkback records from (the default input device unless a test sets one;
    // a null device: none on this PC).
    void setInputDevice(const QAudioDeviceInfo &device) { m_device = device; }
    void stopAudio();

    // Reads from another device instead of the microphone (tests, file replay); the
    // function tells how many bytes are ready, as QAudioInput::bytesReady does.
    void setCaptureSource(QIODevice *device, std::function<qint64()> bytesReady);

    QAudioInput *audioInput() const { return m_audioInput; }
    const QAudioFormat &format() const { return m_format; }
    int pendingBytes() const { return m_pending; }
    int encoderHandle() const { return m_encoderHandle; }

public slots:
    void readMore();
    void notified();

private:
    void sendChunk(const char *chunk, int chunkSize);

    DKV_DEV_INFO *m_talkDevices = nullptr;
    int m_talkCount = 0;
    int m_audioType = 0;
    int m_encoderHandle = -1;
    QAudioDeviceInfo m_device;
    QAudioFormat m_format;
    QAudioInput *m_audioInput = nullptr;
    QIODevice *m_audioInputIODevice = nullptr;
    std::function<qint64()> m_bytesReady;
    QByteArray m_captureBuffer;   // both allocated once
    QByteArray m_encodeBuffer;
    int m_pending = 0;
};
