#pragma once
// Usage analytics of the main program: records how the program is used and how well it
// performs as events of the usage-event collector kit, and tells the watchdog the same
// identity, version, start time, login kind and counters ("DataAcquisition" messages),
// so that it can report an end the program could not report itself.
//
// One object per process (instance). Every operation runs on the GUI thread, except
// flushEvents (the cloud client's worker thread) and onCrash (the crashing thread).

#include "login_report.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <string>

struct DKV_DEV_INFO;
class DownloadResultTracker;
class PlayResultTracker;
class TTimer;

namespace sensors_analytics {
class PropertiesNode;
}

class DataAcquisionCtrl : public QObject {
    Q_OBJECT
public:
    static DataAcquisionCtrl *instance();

    void onApplicationStart();
    void onUserLogin(const LoginReport &report);
    // The last login attempt reported.
    const LoginReport &currentLogin() const { return m_currentLogin; }
    void onApplicationExit();
    void onCrash(const QString &description);

    void setScreenMode(int mode);
    void setPatrolState(bool on);
    void setReplayMultiplier(int speed);
    void countTurnPage();
    quint32 turnPageCount() const { return m_turnPageCount; }
    int screenMode() const { return m_screenMode; }
    void flushEvents();

    void reportRealPlayResult(const PlayResultTracker &tracker, DKV_DEV_INFO *device, int stream,
                              const QString &failReason);
    void reportPlaybackResult(const PlayResultTracker &tracker, const std::string &deviceId,
                              const QString &failReason, bool isCloud);
    void reportDownloadResult(const DownloadResultTracker &tracker, const std::string &deviceId,
                              bool isCloud);

    // The ini key that names the collector ("host[:port]", reached over https). There is no
    // built-in collector: without the setting every event stays staged.
    static constexpr const char *kCollectorHostKey = "DEFAULT_CONFIG/AnalyticsHost";
    static constexpr int kUploadIntervalMs = 600000;

    // The collector's URL for a host setting and a test mode: https://<host>/sa with
    // "project=production" for test mode 0 and "project=default" otherwise; empty without
    // a host. A setting with a scheme of its own is taken as the base ("http://" only
    // counts for a loopback collector, the kit refuses it elsewhere).
    static QString serverUrlFor(const QString &hostSetting, int testMode);
    static QString screenModeText(int mode);
    static QString multiplierText(int speed);
    // Folder of the program's own files: the start-up program directory.
    static QString applicationDir();
    QString crashFlagPath() const { return m_crashFlagPath; }
    QString distinctId() const { return m_distinctId; }
    QString serverUrl() const { return m_serverUrl; }

private slots:
    void slotUploadEventDataTimeout();

private:
    DataAcquisionCtrl();
    ~DataAcquisionCtrl() override;

    QString makeDistinctId() const;
    void sendMessage(QJsonObject members);
    void closeScreenPeriod();
    void reportMultiplierPeriod();
    void addConnectInfo(sensors_analytics::PropertiesNode &properties, const DKV_DEV_INFO *device);
    void restartUploadTimer();
    qint64 secondsSinceStart() const;

    TTimer *m_uploadTimer = nullptr;
    int m_uploadInterval = kUploadIntervalMs;
    bool m_firstRun = false;
    QDateTime m_appStartTime;
    qint64 m_appStartTick = 0;          // monotonic twin of the start time, for durations
    LoginReport m_currentLogin;
    LoginReport m_firstSuccessLogin;
    int m_screenMode = 0;
    qint64 m_screenPeriodStart = -1;    // tick count; -1 when no period runs
    int m_replayMultiplier = 0;
    qint64 m_multiplierStart = -1;
    quint32 m_patrolCount = 0;
    quint32 m_turnPageCount = 0;
    bool m_patrolOn = false;
    std::atomic<bool> m_crashReported{false};

    QString m_crashFlagPath;
    QByteArray m_crashFlagNativePath;   // ready for the crash path
    QString m_serverUrl;
    QString m_distinctId;
};
