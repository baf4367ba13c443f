#pragma once
// The watchdog's service object: checks every few seconds that the main program runs and
// answers, restarts it when asked to, is the link client of the main program (log lines,
// usage data, log searches) and reports abnormal ends of a run to usage analytics.

#include "search_log_uploader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>

#include <atomic>

class QTimer;
class WebSocketManager;

class Kdaemon : public QObject
{
    Q_OBJECT

public:
    enum ProcessStatus { Running = 0, NotResponding = 1, Crashed = 2, NotStarted = 3 };
    Q_ENUM(ProcessStatus)

    static constexpr int kCheckIntervalMs = 5000;
    static constexpr int kBadChecksBeforeHang = 24;   // the 25th bad check in a row is a hang

    Kdaemon(const QString &mainProcessName, bool restartMainProcess, int port,
            const QString &logPath, int logCacheDays);
    ~Kdaemon() override;

    bool startMonitoring();

    ProcessStatus status() const { return m_status; }
    // The usage data last received from the main program.
    struct UsageData {
        QDateTime AppStartTime;
        int TestMode = 0;
        QString ServerURL;
        QString DistinctId;
        int LocalLogin = -1;
        QString UserName;
        QString Version;
        int PatrolCount = 0;
        int TurnPageCount = 0;
    };
    UsageData usageData() const;

signals:
    void statusChanged(Kdaemon::ProcessStatus newStatus, Kdaemon::ProcessStatus oldStatus);
    void mainProcessNotResponding();
    void mainProcessCrashed();
    void mainProcessStarted();
    void errorOccurred(const QString &error);

public slots:
    void slotMonitorTimeout();
    void slotProcessStateChanged(QProcess::ProcessState newState);
    void slotProcessError(QProcess::ProcessError error);
    void slotWebSocketConnected();
    void slotWebSocketDisconnected();
    void slotWebSocketMessageReceived(const QString &message);
    void slotWebSocketJsonReceived(const QJsonObject &json);
    void slotWebSocketStatusChanged(const QString &status);
    void slotWebSocketErrorOccurred(const QString &error);
    void slotHeartbeatStop();
    void slotUploadFinished(SearchLogUploader::UploadResult result, const QString &message);
    void slotProgressUpdate(int current, int total);

private:
    bool startMainProcess();
    bool killHungMainProcess();
    void reportAbnormalExit(const QString &reason, int kind);
    // Usage analytics of an abnormal end (under the usage mutex).
    void submitExitEvents(const QString &reason, int kind, qint64 durationSeconds);
    void shutdownAnalytics();
    void releaseStartedProcess();
    void writeLog(const QString &logKey, const QString &line);
    void handleDataAcquisition(const QJsonObject &json);
    void handleUploadLog(const QJsonObject &json);
    QString mainProgramPath() const;

    QString m_mainProcessName;
    bool m_restartMainProcess;
    int m_port;
    QString m_logPath;
    int m_logCacheDays;
    WebSocketManager *m_link = nullptr;
    SearchLogUploader *m_uploader = nullptr;
    QTimer *m_timer = nullptr;
    ProcessStatus m_status = NotStarted;
    QProcess *m_process = nullptr;
    qint64 m_pid = 0;
    std::atomic_bool m_linkUp{false};
    int m_badChecks = 0;

    mutable QMutex m_usageMutex;
    UsageData m_usage;
    bool m_kitInitialised = false;
    int m_kitTestMode = 0;
};
