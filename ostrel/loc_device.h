#pragma once
// A device found by the LAN search: logs in with the device SDK, runs the live stream
// into the decode manager, sends configuration, command, PTZ and file-transfer requests,
// runs talkback from the microphone or from a PCM file, and enters production test mode.

#include "device.h"

#include <atomic>
#include <thread>

class OSTREL_EXPORT LocDevice : public Device
{
    Q_OBJECT

public:
    explicit LocDevice(QObject *parent = nullptr);
    ~LocDevice() override;

    // Keeps the search entry (copied whole) and the work mode; sets the device type.
    void setSearchEntry(const __NetSDK_IPC_ENTRYV2 &entry, int workMode);

    int login(QString user, QString password) override;
    int logout() override;
    int startRealPlay(int stream, int channel) override;
    int stopRealPlay() override;
    int transferFile(int kind, QString path, int flag) override;
    int getConfig(int command, int channel) override;
    int setConfig(int command, QString xml, int channel) override;
    int sendCommand(int command, QString body, int channel) override;
    int sendParamCommand(int command, int subId, QString body, int channel) override;
    int sendTextCommand(int command, QString text) override;
    int sendPtzCommand(QString xml, int channel) override;
    int startTalk() override;
    int startTalkWithFile(QString path) override;
    int stopTalk() override;
    int enterProductionTestMode() override;
    int sendAudioFrame(const TTalkAudioFrame *frame) override;

    qint64 loginHandle() const { return m_loginHandle; }
    qint64 streamHandle() const { return m_iStreamHandle; }
    const TRealPlayParam &realPlayParam() const { return m_realPlayParam; }
    QByteArray realPlayUrl() const { return m_realPlayUrl; }
    bool isFileTalkRunning() const { return m_fileTalkRunning; }

    // The live data callback given to the SDK (on its stream thread).
    static int funRealDataCallBack(int64_t streamHandle, int dataType, char *buffer, int size,
                                   DKV_FRAME_HEADER *header);

public slots:
    void slotStatusEventCallBack(qint64 lUser, int nStateCode, QByteArray response);
    void slotAUXResponseCallBack(qint64 lUser, int nType, QByteArray response);

private:
    int onRealData(int64_t streamHandle, int dataType, char *buffer, int size,
                   const DKV_FRAME_HEADER *header);
    int getAudioParam(const QByteArray &response);
    void playTalkFile();
    void finishTalk();
    void joinTalkThread();
    QByteArray address() const;

    int m_workMode = 3;
    std::atomic<qint64> m_loginHandle{-1};
    QString m_userName;
    QString m_password;
    std::atomic<qint64> m_iStreamHandle{-1};
    __NetSDK_IPC_ENTRYV2 m_ipcEntry{};
    TRealPlayParam m_realPlayParam{};
    QByteArray m_realPlayUrl;
    std::atomic<bool> m_fileTalkRunning{false};
    std::atomic<bool> m_fileTalkStop{false};
    std::atomic<bool> m_micConnected{false};
    std::thread m_talkThread;
};
