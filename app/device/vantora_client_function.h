#pragma once
// The one client object of the main program: starts the device SDK and the playback
// library, registers the SDK callbacks and turns each callback into a copy handed to
// the GUI thread, and owns the device-side services. Every other part reaches it
// through g_clientFunction, which is null until the login page or the main window
// creates the client.

#include "login_method.h"
#include "scan_qrcode_status.h"
#include "t_4g_combo_info.h"
#include "t_client_http_header.h"
#include "t_nvr_channel_info.h"
#include "t_local_ip_info.h"
#include "t_upgrade_info.h"

#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <string>

class DevCmdHelper;
class DevInfoManager;
class QWidget;
class TTimer;
class WebSocketClient;
struct DKV_DEV_INFO;
struct TDbDevInfo;

class VideoManagement;
class RecordScheduleManager;
struct __NetSDK_IPC_ENTRYV2;
struct DKV_FRAME_HEADER;
struct DKV_CLOUD_FRAME_HEADER;

// The stream manager (app/video), the scheduled recorder (app/recording) and the playback
// side (app/playback) stand above this client: each fills its entries here from its own
// code when that code is linked in, so the client makes them and hands them the SDK's
// callbacks without including them. A program without one leaves its entries null.
struct ClientPartHooks {
    VideoManagement *(*makeVideoManagement)() = nullptr;
    void (*dropVideoManagement)(VideoManagement *) = nullptr;
    void (*cloudStreamHeader)(VideoManagement *, const void *message, int length) = nullptr;
    // the SDK's callback of cloud stream data, the stream manager's
    int (*cloudStreamData)(const char *key, int dataType, const char *data, unsigned length,
                           const DKV_CLOUD_FRAME_HEADER *header) = nullptr;
    RecordScheduleManager *(*makeRecordScheduleManager)() = nullptr;
    void (*dropRecordScheduleManager)(RecordScheduleManager *) = nullptr;
    // the recorder's tee of live frames, and a record leaving it for good
    void (*teeStreamData)(RecordScheduleManager *, DKV_DEV_INFO *, int kind, const char *data, int64_t length,
                          const DKV_FRAME_HEADER *info) = nullptr;
    void (*teeRemoveDevice)(RecordScheduleManager *, DKV_DEV_INFO *) = nullptr;
    // the playback side's forwarders of status events, LAN answers and cloud messages
    void (*deviceEvent)(int64_t handle, int event, const char *data) = nullptr;
    void (*lanResponse)(int64_t handle, int answerWord, const char *xml) = nullptr;
    void (*cloudMessage)(int type, const void *data, int length) = nullptr;
    // whether the playback side already holds a recorder channel's capability text
    bool (*channelCapabilityKnown)(const char *devKey) = nullptr;
    // a device was renamed: its playback players (and those of its lenses, 1..lensCount) follow
    void (*renamePlayers)(const QString &devKey, int lensCount, const std::string &name) = nullptr;
};
// Filled during static initialisation, read afterwards from any thread.
ClientPartHooks &clientPartHooks();

class VantoraClientFunction : public QObject {
    Q_OBJECT
public:
    explicit VantoraClientFunction(QWidget *receiver);
    ~VantoraClientFunction() override;

    DevInfoManager *getDevInfoManager() const { return m_devInfoManager; }
    DevCmdHelper *getDevCmdHelper() const { return m_devCmdHelper; }
    VideoManagement *getVideoManagement() const { return m_videoManagement; }
    WebSocketClient *getWebSocketClient() const { return m_webSocketClient; }
    // Null when the scheduled recorder is absent; live frames are then not teed.
    RecordScheduleManager *recordScheduleManager() const { return m_recordScheduleManager; }
    QWidget *receiver() const { return m_receiver; }
    // The main window, or null before it exists; read on callback threads.
    static QObject *mainWindow();
    const TClientHttpHeader &clientHeader() const { return m_header; }
    QString clientId() const { return m_clientId; }
    QString runId() const { return m_runId; }
    QString devCloudToken() const { return m_devCloudToken; }
    bool isStopping() const { return m_stop.load(); }

    // Sets the search, status, LAN-message, cloud-message and cloud-stream callbacks
    // to null; once it returns none of them runs or will run.
    void unregisterSdkCallbacks();
    // The user-centre host of the header with every "." replaced by "_": the key of
    // the stored device-cloud token.
    std::string authDomainKey() const;
    static int appVersionCode() { return 23; }

    // OS name and version of this machine from /etc/os-release (NAME, VERSION_ID or
    // VERSION); false when the file has no name.
    static bool queryOsInfo(QString &name, QString &version);
    // The file queryOsInfo reads (tests point it elsewhere).
    static void setOsReleasePath(const QString &path);

    // ---- requests handed to the worker; each returns at once
    // Asks the worker for a client upgrade check; the answer comes as
    // signalCheckUpgradeVersionResult.
    void requestCheckUpgradeVersion();
    bool isUpgradeCheckRequested() const { return m_upgradeCheckRequested; }
    void requestGetLoginQRCode();
    void requestCheckScanQRCode(const QString &token);
    int requestGet4GComboInfo(const QString &devSN);
    void requestGet4GComboInfoList(const QStringList &serials);
    void requestPurchaseGuidanceQRCode(const QString &devSN);
    void requestNetworkCheck(const QString &host, int count);
    void requestNetworkCheckForAnalytics();
    void requestGetFreeIPList(int count);
    void refreshDeviceListNow();
    // Converts count consecutive records into rows and queues them for the database,
    // under the owner key of this moment; -1 for no records.
    int saveDevicesAsync(DKV_DEV_INFO *devices, int count);

    // ---- cloud user-centre requests (synchronous, on the calling thread)
    int requestToken(int grantType, const QString &user, const QString &secret, QString *msg);
    int parseTokenResponse(const char *reply, QString *msg);
    int getUserInfo(const QString &user, QString *msg);
    int cloudLogout(QString *msg);
    void getLoginQRCode();
    void checkScanQRCode(const QString &token);
    void checkUpgradeVersion();
    void getPurchaseGuidanceQRCode(const QString &devSN);
    void get4GComboInfo(const QString &devSN);
    int connectPushServer(QString *msg);
    int checkForcedUpgrade(QString *msg);

    // ---- sign-in and device lists
    int cloudLogin(int grantType, const QString &user, const QString &secret, QString *msg);
    int getCloudDeviceList(QString *msg);
    int getCloudGroupList(QString *msg);
    int getDeviceSharePermission(QString *msg);
    int getLowPowerStatus(QString *msg);
    int wakeLowPowerDevices(const QList<int> &devIds, QString *msg);
    int modifyDeviceName(const QString &devId, const QString &name, QString *msg);
    void requestNVRChannelNames(const QStringList &nvrDevIds);
    void modifyNVRChannelName(const TNVR_ChannelInfo &info);
    bool checkNetwork();

    // state read by windows and tests
    QString accessToken() const;
    QString refreshToken() const;
    QString userId() const;
    QString businessIp() const;
    QString businessDomain() const;
    int grantType() const { return m_grantType.load(); }
    int listRefreshPeriod() const { return m_listRefreshPeriod.load(); }
    bool isListRefreshTimerActive() const;
    bool isLowPowerTimerActive() const;
    bool isWorkerRunning() const { return m_running.load(); }
    // The ping program of the network check (tests point it at a failing one).
    static void setPingProgram(const QString &program);
    // Host and count of a network check are usable: an IP address or host name that does
    // not start with "-", and a count of 1 to 100.
    static bool isValidCheckHost(const QString &host);

signals:
    void signalGetFreeIPListResult(QVector<TLocalIPInfo> vecIpInfoList);
    void signalGetLoginQRCodeResult(int code, QString msg, QString fixedCode, QString strToken);
    void signalCheckScanQRCodeResult(int code, QString msg, ScanQRCodeStatus scanStatus,
                                     QString strLoginEncrypt);
    void signalGetPurchaseGuidanceQRCodeResult(int code, QString msg, QString strH5PurchaseQRCode,
                                               int effectiveDuration);
    void signalGet4GComboInfoResult(QString devSN, T4GComboInfo comboInfo);
    void signalScanCodeLoginedUserName(QString userName, QString accessToken, QString refreshToken);
    void signalUpdateDevListResult(int code, QString msg);
    // code 0 when the service answered 200 (the offer in the record), else the
    // service's code and message, or the HTTP result with an empty record.
    void signalCheckUpgradeVersionResult(int code, QString msg, TUpgradeInfo upgradeVerInfo);
    // Recorder channel names and rename outcomes of the push channel.
    void signalGetNVRChannelNameResult(QList<TNVR_ChannelInfo> nvrChannelInfoList);
    void signalModifyNVRChannelNameResult(TNVR_ChannelInfo nvrChannelInfoList, bool bSuccess,
                                          QString msg);

private slots:
    void slotRefreshLowPowerStatusTimeout();
    void slotUpdateNetworkStatusTimeout();

private:
    struct TDevSaveJob {
        bool cloud = false;
        TDbDevInfo *rows = nullptr;
        int count = 0;
        QByteArray owner;   // the owner key when the job was queued
    };

    void initSdk();
    void initClientHeader();
    void workerLoop();
    void writeSaveJob(TDevSaveJob &job);
    void postToMainWindow(int type, QJsonArray *array, int value);
    void handOnCloudMessage(unsigned type, const QByteArray &json);

    QWidget *m_receiver = nullptr;
    VideoManagement *m_videoManagement = nullptr;
    RecordScheduleManager *m_recordScheduleManager = nullptr;
    DevInfoManager *m_devInfoManager = nullptr;
    DevCmdHelper *m_devCmdHelper = nullptr;
    TClientHttpHeader m_header{};
    QString m_userId;
    QString m_accessToken;
    QString m_refreshToken;
    QString m_businessDomain;
    QString m_backupBusinessDomain;
    QString m_businessIp;
    QString m_backupBusinessIp;
    QString m_devCloudToken;
    QString m_runId;
    QString m_clientId;
    std::atomic_uchar m_stop{0};
    std::atomic<bool> m_running{false};   // set by the worker while it runs
    std::atomic<bool> m_upgradeCheckRequested{false};
    std::atomic<bool> m_loginQrRequested{false};
    std::atomic<bool> m_scanQrRequested{false};
    std::atomic<bool> m_listRefreshRequested{false};
    std::atomic<bool> m_networkCheckRequested{false};
    std::atomic<bool> m_analyticsCheckRequested{false};
    std::atomic<bool> m_lowPowerRequested{false};
    std::atomic<bool> m_freeIpRequested{false};
    std::atomic<int> m_grantType{0};
    std::atomic<int> m_listRefreshPeriod{1800};   // seconds

    // m_queueMutex guards the queues and the request texts below, and the tokens and
    // business fields above (written by the signing-in thread, read by the worker)
    mutable QMutex m_queueMutex;
    QList<QString> m_4gQueue;
    QList<QString> m_purchaseQueue;
    QList<TDevSaveJob> m_saveQueue;
    QString m_pingHost;
    int m_pingCount = 3;
    QString m_qrToken;
    int m_freeIpCount = 0;

    TTimer *m_listRefreshTimer = nullptr;
    TTimer *m_lowPowerTimer = nullptr;
    TTimer *m_networkStatusTimer = nullptr;
    WebSocketClient *m_webSocketClient = nullptr;   // GUI thread only
};

extern VantoraClientFunction *g_clientFunction;
// 1 for a signed-in engineer account whose engineer status is 1 (set by getUserInfo).
extern std::atomic<int> g_engineerStatus;

// The SDK callbacks (plain functions, registered by the client).
long funClientLogCallBack(int level, const char *text);
long funClientSearchCallBack(int first, int devIdx, const __NetSDK_IPC_ENTRYV2 *entry, void *user);
long funClientStatusEventCallBack(int64_t handle, int event, const char *data, void *user);
long funClientAUXResponseCallBack(int64_t handle, int answerWord, const char *xml, void *user);
long funClientCloudAUXResponseCallBack(unsigned type, const void *data, unsigned length,
                                       void *reserved);
