#pragma once
// The library's microphone capture on Qt Multimedia.
//
// openAudioInput starts capture in the given PCM format and returns 0, or a non-zero
// AudioInputResult when there is no device, it refuses the format, or it cannot start.
// Captured blocks arrive through signalReadAudioInputData on the object's thread.
// Opening again restarts capture with the new format; closeAudioInput stops it.
// The process-wide instance is TSingleton<fundara::AudioInput>::_instance().

#include "t_singleton.h"

#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QObject>

class QAudioInput;
class QIODevice;

namespace fundara {

class AudioInput : public QObject, public TSingleton<AudioInput>
{
    Q_OBJECT

public:
    enum AudioInputResult {
        Opened = 0,
        NoDevice = 1,
        FormatNotSupported = 2,
        StartFailed = 3,
        BadFormat = 4,
    };

    explicit AudioInput(QObject *parent = nullptr);
    ~AudioInput() override;

    int openAudioInput(int rate, int bits, int channels);
    void closeAudioInput();
    bool isOpen() const;

    // Input device to use from the next openAudioInput on; a null device means "none".
    // Without a call the system's default input device is used.
    void setInputDevice(const QAudioDeviceInfo &device);

signals:
    void signalReadAudioInputData(const QByteArray &data);

private:
    int openHere(int rate, int bits, int channels);
    void onReadyRead();

    QAudioInput *m_input = nullptr;
    QIODevice *m_io = nullptr;
    QAudioDeviceInfo m_device;
    bool m_deviceChosen = false;
};

} // namespace fundara
