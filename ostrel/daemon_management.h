#pragma once
// The main program's side of the watchdog: runs the link server, starts the watchdog
// with its command line, ends an earlier watchdog by id, starts a new one when the link
// falls silent and no watchdog runs, and forwards log lines and usage objects.

#include "ostrel_global.h"

#include "log_levels.h"
#include "t_singleton.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class QProcess;
class WebSocketManager;

class OSTREL_EXPORT DaemonManagement : public QObject, public TSingleton<DaemonManagement>
{
    Q_OBJECT
    friend class TSingleton<DaemonManagement>;

public:
    // The result of a log extraction as the watchdog reports it; other values pass too
    // (the fixed underlying type makes any int a value of the enum).
    enum UploadResult : int { UploadSuccess = 0, UploadWriteFailed = 1, UploadNotFound = 2 };
    Q_ENUM(UploadResult)

    // Environment variable through which the watchdog receives the link's secret.
    static constexpr const char *kLinkTokenVariable = "VANTORA_LINK_TOKEN";

    // Empty logDir: the program directory + "/Log_Dir/". Empty mainProcessName: the file
    // name of this program's executable without extensions. A trailing ".exe" on either
    // executable name is dropped (Linux executables carry none).
    void init(const QString &daemonFileName, quint32 daemonProcessId, QString logDir,
              LogLevels logLevel, int logCacheDays, int port, QString mainProcessName,
              bool restartMainProcess, int heartbeatTimeoutMs);
    void setLogLevel(LogLevels level);
    void setLogCacheDays(int days);

    void startDaemon();
    void stopDaemon();
    void sendJsonMessage(const QJsonObject &message);
    void uploadLog(int hours);

signals:
    void logUploadFinished(DaemonManagement::UploadResult result);
    void logUploadProgress(int current, int total);

private slots:
    void slotWebSocketConnected();
    void slotWebSocketDisconnected();
    void slotWebSocketMessageReceived(const QString &message);
    void slotWebSocketJsonReceived(const QJsonObject &json);
    void slotWebSocketStatusChanged(const QString &status);
    void slotWebSocketErrorOccurred(const QString &error);
    void slotLogOut(const QString &fileName, LogLevels level, const QString &message);
    void slotHeartbeatStop();

private:
    DaemonManagement();
    ~DaemonManagement() override;

    struct Settings {
        int port = 8080;
        int logCacheDays = 30;
        LogLevels logLevel = LogImportant;
        QString logDir;
        bool restartMainProcess = false;
        int heartbeatTimeout = 20;
        QString mainProcessName;
        QString daemonFileName;
        quint32 daemonProcessId = 0;
        QString programDir;   // where the watchdog file lies: this program's directory
    };

    void startDaemonProcess();
    void killDaemonProcess();
    QString daemonFilePath() const;

    Settings *m_settings = nullptr;
    WebSocketManager *m_link = nullptr;
    QProcess *m_process = nullptr;
    QString m_linkToken;   // one per run of the program, handed to every watchdog it starts
};
