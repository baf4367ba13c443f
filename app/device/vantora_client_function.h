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
#include "t_upgrade_info.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

class DevInfoManager;
class QWidget;
class VideoManagement;
struct __NetSDK_IPC_ENTRYV2;

class VantoraClientFunction : public QObject {
    Q_OBJECT
public:
    explicit VantoraClientFunction(QWidget *receiver);
    ~VantoraClientFunction() override;

    DevInfoManager *getDevInfoManager() const { return m_devInfoManager; }
    VideoManagement *getVideoManagement() const { return m_videoManagement; }
    QWidget *receiver() const { return m_receiver; }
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

    // Asks the worker for a client upgrade check; the answer comes as
    // signalCheckUpgradeVersionResult.
    void requestCheckUpgradeVersion();
    bool isUpgradeCheckRequested() const { return m_upgradeCheckRequested; }

signals:
    // code 0 when the service answered 200 (the offer in the record), else the
    // service's code and message, or the HTTP result with an empty record.
    void signalCheckUpgradeVersionResult(int code, QString msg, TUpgradeInfo upgradeVerInfo);
    // Recorder channel names and rename outcomes of the push channel.
    void signalGetNVRChannelNameResult(QList<TNVR_ChannelInfo> nvrChannelInfoList);
    void signalModifyNVRChannelNameResult(TNVR_ChannelInfo nvrChannelInfoList, bool bSuccess,
                                          QString msg);

private:
    void initSdk();
    void initClientHeader();

    QWidget *m_receiver = nullptr;
    VideoManagement *m_videoManagement = nullptr;
    DevInfoManager *m_devInfoManager = nullptr;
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
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};   // set by the worker while it runs
    std::atomic<bool> m_upgradeCheckRequested{false};
};

extern VantoraClientFunction *g_clientFunction;

// The SDK callbacks (plain functions, registered by the client).
long funClientLogCallBack(int level, const char *text);
long funClientSearchCallBack(int first, int devIdx, const __NetSDK_IPC_ENTRYV2 *entry, void *user);
long funClientStatusEventCallBack(int64_t handle, int event, const char *data, void *user);
long funClientAUXResponseCallBack(int64_t handle, int answerWord, const char *xml, void *user);
long funClientCloudAUXResponseCallBack(unsigned type, const void *data, unsigned length,
                                       void *reserved);
