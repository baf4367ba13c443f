#pragma once
// The abstract device of the library's device layer: login, live stream, configuration
// commands, file transfer, PTZ and talkback, the conversion of decoded frames into
// TDecodeFrameInfo records handed out by signal, and the encoding of talkback audio.

#include "ostrel_global.h"
#include "t_decode_frame_info.h"

#include "devkora.h"
#include "movira.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>

enum ENUM_V_DATA_FORMAT {
    V_DATA_PLANES = 0,   // planes copied unchanged
    V_DATA_YUV = 1,      // packed YUV (Y, V, U for planar frames)
    V_DATA_RGB24 = 2,
};

class OSTREL_EXPORT Device : public QObject
{
    Q_OBJECT

public:
    explicit Device(QObject *parent = nullptr);
    ~Device() override;

    // Results: 0 or positive on success, negative on failure.
    virtual int login(QString user, QString password) = 0;
    virtual int logout() = 0;
    virtual int startRealPlay(int stream, int channel) = 0;
    virtual int stopRealPlay() = 0;
    virtual int transferFile(int kind, QString path, int flag) = 0;
    virtual int getConfig(int command, int channel) = 0;
    virtual int setConfig(int command, QString xml, int channel) = 0;
    virtual int sendCommand(int command, QString body, int channel) = 0;
    virtual int sendParamCommand(int command, int subId, QString body, int channel) = 0;
    virtual int sendTextCommand(int command, QString text) = 0;
    virtual int sendPtzCommand(QString xml, int channel) = 0;
    virtual int startTalk() = 0;
    virtual int startTalkWithFile(QString path) = 0;
    virtual int stopTalk() = 0;
    virtual int openVoice();
    virtual int closeVoice();
    virtual int enterProductionTestMode();
    virtual int sendAudioFrame(const TTalkAudioFrame *frame) = 0;

    void setOutVideoFormat(ENUM_V_DATA_FORMAT format);
    bool isLogined() const;
    bool isOnline() const;
    int getVoiceParam(int &sampleRate, int &bits, int &channels) const;
    int decodeHandle() const { return m_decodeHandle; }
    int deviceType() const { return m_deviceType; }
    int linkState() const { return m_linkState; }
    int audioType() const { return m_audioType; }
    int audioSampleRate() const { return m_audioSampleRate; }
    int audioBitsPerSample() const { return m_audioBitsPerSample; }
    int audioChannels() const { return m_audioChannels; }
    // bytes of talkback PCM waiting for a whole chunk
    int pendingTalkBytes() const { return m_audioInputBuffer.size(); }

    // The decode callback handed to the decode manager with the device as user.
    static int funDecDataCallBack(int port, FRAME_INFO *frameInfo, void *user);
    // Fills a record from a decoded frame in the given output format.
    static void fillDecodeFrameInfo(TDecodeFrameInfo *out, const FRAME_INFO &in, int format);

    // Encodes the waiting talkback PCM in whole chunks (with flush: also the tail, padded
    // with silence) and sends each encoded frame.
    void dealReadAudioInputData(bool flush);

signals:
    void signalAUXResponseCallBack(int nType, QByteArray response);
    void signalStatusEventCallBack(int nStateCode, QByteArray response);
    void signalDecodeAVFrameCallBack(QSharedPointer<TDecodeFrameInfo> frameInfo);
    void signalTestThreadStatus(bool bStart);

public slots:
    void slotReadAudioInputData(QByteArray audioInputData);

protected:
    int doDecDataCallBack(int port, FRAME_INFO *frameInfo);
    // A process-wide number for an AAC encoder that lives as long as one talk.
    static int newAacHandle();

    std::atomic<int> m_decodeHandle{-1};
    int m_deviceType = 0;   // 0 camera, 1 NVR, 5 DVS, 6 DEC-RV428, 7 MDEC-RV428
    std::atomic<int> m_linkState{0};
    std::atomic<int> m_outVideoFormat{V_DATA_PLANES};
    int m_onlineFlag = 0;
    std::atomic<int> m_audioType{-1};         // 0 G.711, 1 AAC
    std::atomic<int> m_audioSampleRate{-1};
    std::atomic<int> m_audioBitsPerSample{-1};
    std::atomic<int> m_audioChannels{-1};
    std::atomic<int> m_aacHandle{0};          // encoder of the running AAC talk; 0 none
    QString m_talkFilePath;
    QByteArray m_audioInputBuffer;
    std::atomic<bool> m_voiceOpen{false};
    std::atomic<int> m_voiceSampleRate{-1};
    std::atomic<int> m_voiceBits{-1};
    std::atomic<int> m_voiceChannels{-1};
};
