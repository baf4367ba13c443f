#pragma once
// Entry point of the library's device layer: starts and stops the device SDK, forwards
// the decode settings, runs the LAN search across the local adapters, makes LAN devices
// from search results, fans the SDK's status and answer callbacks out as signals, turns
// MP3 files into PCM files for file talkback, and sends cloud HTTP requests.

#include "ostrel_global.h"
#include "t_decode_frame_info.h"

#include "devkora.h"
#include "movira.h"
#include "t_local_ip_info.h"
#include "t_singleton.h"

#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstddef>

class Device;
class TTimer;

struct OSTREL_EXPORT THttpHeader {
    QString language;
    QString appVersion;
    QString versionTag;
    QString extraInfo1;    // user centre host
    QString extraInfo2;    // its backup host
    QString upgradeHost;
    QString clientId;
    QString sdkClientId;
};

// The client description handed to the SDK: nine NUL-terminated text slots.
struct TSdkHttpHeader {
    char platform[32];
    char language[32];
    char osName[32];
    char osVersion[32];
    char appVersion[32];
    char versionTag[32];
    char clientId[64];
    char extraInfo1[64];
    char extraInfo2[128];
};
static_assert(sizeof(TSdkHttpHeader) == 448, "TSdkHttpHeader layout");
static_assert(offsetof(TSdkHttpHeader, appVersion) == 128, "TSdkHttpHeader layout");
static_assert(offsetof(TSdkHttpHeader, clientId) == 192, "TSdkHttpHeader layout");
static_assert(offsetof(TSdkHttpHeader, extraInfo1) == 256, "TSdkHttpHeader layout");
static_assert(offsetof(TSdkHttpHeader, extraInfo2) == 320, "TSdkHttpHeader layout");

struct OSTREL_EXPORT THttpResponse {
    int code = -1;
    QString msg;
    QJsonValue data;
};

struct OSTREL_EXPORT THttpLoginResponse {
    QString userId;
    QString accessToken;
    QString refreshToken;
    QString bizDomain;
    QString bizDomainBackup;
    qint64 expiresIn = 0;
};

class OSTREL_EXPORT DeviceManager : public QObject, public TSingleton<DeviceManager>
{
    Q_OBJECT
    friend class TSingleton<DeviceManager>;

public:
    void init(THttpHeader &header, ENUM_SDK_LOG_LEVEL level);
    void deinit();

    void setDecodeMode(DECODE_MODE mode);
    void setDecodeThreadType(DECODE_THREAD_TYPE type);
    void setPlayMode(ENUM_STREAM_PLAY_MODE mode);
    void setDeviceAccessType(DeviceAccessTypes type);

    void startSearchLocDevice(const QString &localIp, ENUM_DEVICE_MODE mode);
    void stopSearchLocDevice();
    Device *createLocDevice(const __NetSDK_IPC_ENTRYV2 &entry);

    QString convertMP3File2PCMFile(const QString &path, bool force);

    THttpResponse httpRequest2Cloud(HTTP_REQUEST_TYPE method, SERVER_DOMAIN_TYPE server,
                                    const QString &path, const QString &body,
                                    THttpLoginResponse *login);

    // The local address the running search was last started on ("" = any adapter).
    QString currentSearchLocalIp() const { return m_currentSearchIp; }
    QVector<TLocalIPInfo> localIpList() const { return m_localIpList; }
    QString clientId() const { return m_clientId; }

    static long sdkSearchIPCCallBack(int first, int index, const __NetSDK_IPC_ENTRYV2 *entry,
                                     void *user);
    static long funStatusEventCallBack(int64_t handle, int code, const char *text, void *user);
    static long funAUXResponseCallBack(int64_t handle, int code, const char *text, void *user);
    static long funSdkLogCallBack(int level, const char *text);
    static int funReplayDataCallBack(int64_t, int, const char *, int, DKV_REPLAY_FRAME_HEADER *);
    static long funCloudAUXResponseCallBack(unsigned, const void *, unsigned, void *);
    static int funCloudStreamCallBack(const char *, int, const char *, unsigned,
                                      const DKV_CLOUD_FRAME_HEADER *);

signals:
    void signalFoundALocDevice(int index, __NetSDK_IPC_ENTRYV2 ipcEntry);
    void signalStatusEventCallBack(qint64 lUser, int nStateCode, QByteArray response);
    void signalAUXResponseCallBack(qint64 lUser, int nType, QByteArray response);

public slots:
    void slotSearchStartTimeout();
    void slotSwitch2NextLocalIPTimeout();
    void slotGetNetworkInfoResult(const QVector<TLocalIPInfo> &outIpInfoList);

private:
    DeviceManager();
    ~DeviceManager() override;

    THttpResponse onParseRefreshAccessToken(const char *answer, THttpLoginResponse *login);
    void acceptFoundDevice(int index, const __NetSDK_IPC_ENTRYV2 &entry);
    static void fillSdkHttpHeader(const THttpHeader &header, TSdkHttpHeader *out);

    THttpHeader m_httpHeader;
    QString m_clientId;
    bool m_clientIdSent = false;
    std::atomic<int> m_searchMode{3};
    QString m_searchLocalIp;
    QVector<TLocalIPInfo> m_localIpList;
    int m_localIpIndex = 0;
    TTimer *m_searchStartTimer = nullptr;
    TTimer *m_switchLocalIpTimer = nullptr;
    QSet<QString> m_foundAddresses;
    QString m_currentSearchIp;
    bool m_sdkStarted = false;
};

Q_DECLARE_METATYPE(__NetSDK_IPC_ENTRYV2)
