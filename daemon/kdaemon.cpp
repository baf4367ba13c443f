#include "kdaemon.h"

#include "analytics_kit.h"
#include "log_manager.h"
#include "process_identity.h"
#include "system_base.h"
#include "websocket_manager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char *kLinkTokenVariable = "VANTORA_LINK_TOKEN";
constexpr int kMaxSearchHours = 24 * (SearchLogUploader::kMaxEarlierDays + 1);

// A log key from the link becomes part of a file name: only letters, digits, '-', '_' and
// '.', never a leading '.'.
QString safeLogKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_' || u == '.')
            out += c;
    }
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out;
}

bool liesInside(const QString &path, const QString &dir)
{
    const QString parent = QDir::cleanPath(QFileInfo(path).absolutePath());
    return parent == QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

} // namespace

Kdaemon::Kdaemon(const QString &mainProcessName, bool restartMainProcess, int port,
                 const QString &logPath, int logCacheDays)
    : QObject(nullptr)
    , m_mainProcessName(mainProcessName)
    , m_restartMainProcess(restartMainProcess)
    , m_port(port)
    , m_logPath(logPath)
    , m_logCacheDays(logCacheDays)
{
    // Linux executables carry no ".exe".
    if (m_mainProcessName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        m_mainProcessName.chop(4);
    m_usage.AppStartTime = QDateTime::currentDateTime();
    qRegisterMetaType<Kdaemon::ProcessStatus>("Kdaemon::ProcessStatus");

    m_link = new WebSocketManager(WebSocketManager::ClientMode, 3000, 10000, 1000);
    // The secret arrives through the environment; it is not passed on to the programs
    // this watchdog starts.
    m_link->setLinkToken(qEnvironmentVariable(kLinkTokenVariable));
    qunsetenv(kLinkTokenVariable);
    connect(m_link, &WebSocketManager::signalConnected, this, &Kdaemon::slotWebSocketConnected);
    connect(m_link, &WebSocketManager::signalDisconnected, this, &Kdaemon::slotWebSocketDisconnected);
    connect(m_link, &WebSocketManager::signalMessageReceived, this, &Kdaemon::slotWebSocketMessageReceived);
    connect(m_link, &WebSocketManager::signalJsonReceived, this, &Kdaemon::slotWebSocketJsonReceived);
    connect(m_link, &WebSocketManager::signalStatusChanged, this, &Kdaemon::slotWebSocketStatusChanged);
    connect(m_link, &WebSocketManager::signalErrorOccurred, this, &Kdaemon::slotWebSocketErrorOccurred);
    connect(m_link, &WebSocketManager::signalHeartbeatStop, this, &Kdaemon::slotHeartbeatStop);
    m_link->setServerPort(m_port);
    m_link->connectToServer(QString());

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Kdaemon::slotMonitorTimeout);

    if (!m_logPath.isEmpty())
        LogManager::setLogDir(m_logPath);
    LogManager::setLogCacheDays(m_logCacheDays);
}

Kdaemon::~Kdaemon()
{
    m_timer->stop();
    qDebug() << "Stop monitoring the main program";
    if (m_process) {
        QObject::disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(1000);
            }
        }
        delete m_process;
        m_process = nullptr;
    }
    m_link->disconnect();
    m_link->deleteLater();
    m_link = nullptr;
    shutdownAnalytics();
}

Kdaemon::UsageData Kdaemon::usageData() const
{
    QMutexLocker lock(&m_usageMutex);
    return m_usage;
}

QString Kdaemon::mainProgramPath() const
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + m_mainProcessName;
}

bool Kdaemon::startMonitoring()
{
    if (m_mainProcessName.isEmpty()) {
        emit errorOccurred(QStringLiteral("The name of the main program to be monitored has not been set"));
        return false;
    }
    qDebug() << "Start monitoring the main program:" << m_mainProcessName;
    m_timer->start(kCheckIntervalMs);
    return true;
}

void Kdaemon::releaseStartedProcess()
{
    if (!m_process)
        return;
    // Deleting a QProcess would end the program; it is kept, unheard, until it exits.
    QObject::disconnect(m_process, nullptr, this, nullptr);
    QProcess *process = m_process;
    m_process = nullptr;
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
    else
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                &QObject::deleteLater);
}

void Kdaemon::slotMonitorTimeout()
{
    // Only a process of this user running our own main program file is the main program
    // (never one found by its name alone).
    m_pid = ProcessIdentity::findProcessByExecutable(mainProgramPath());
    ProcessStatus next;
    if (m_pid != 0) {
        releaseStartedProcess();
        // Its windows cannot be asked here: the main program answers the link's heartbeat
        // on its GUI thread, so a link that has gone silent is a GUI thread that hangs.
        const bool good = m_linkUp.load();
        if (good) {
            m_badChecks = 0;
            next = Running;
        } else {
            ++m_badChecks;
            next = m_badChecks > kBadChecksBeforeHang ? NotResponding : Running;
        }
    } else if (m_linkUp.load()) {
        next = NotStarted;
    } else if (m_process) {
        m_badChecks = 0;
        next = NotStarted;
    } else {
        next = Crashed;
    }

    if (next == m_status)
        return;
    const ProcessStatus old = m_status;
    m_status = next;
    emit statusChanged(next, old);
    switch (next) {
    case Running:
        emit mainProcessStarted();
        qDebug() << "The main program is running normally:" << m_mainProcessName;
        break;
    case NotResponding:
        emit mainProcessNotResponding();
        reportAbnormalExit(QStringLiteral("程序长时间未响应"), 2);
        if (m_restartMainProcess)
            killHungMainProcess();
        qWarning() << "The main program did not respond:" << m_mainProcessName;
        break;
    case Crashed:
        emit mainProcessCrashed();
        reportAbnormalExit(QStringLiteral("程序未知原因闪退"), 2);
        qWarning() << "The main program crashed.:" << m_mainProcessName;
        if (m_restartMainProcess) {
            qDebug() << "Try to automatically restart the main program";
            killHungMainProcess();
        }
        break;
    case NotStarted:
        qDebug() << "The main program has not started:" << m_mainProcessName;
        if (m_restartMainProcess) {
            qDebug() << "Try to start the main program";
            startMainProcess();
        }
        break;
    }
}

bool Kdaemon::startMainProcess()
{
    m_linkUp = false;
    {
        QMutexLocker lock(&m_usageMutex);
        m_usage.AppStartTime = QDateTime::currentDateTime();
        m_usage.PatrolCount = 0;
        m_usage.TurnPageCount = 0;
    }
    if (m_mainProcessName.isEmpty())
        return false;
    const QString path = mainProgramPath();
    if (!QFileInfo::exists(path)) {
        emit errorOccurred(QStringLiteral("The main program file does not exist: %1").arg(path));
        return false;
    }
    if (!m_process) {
        m_process = new QProcess(this);
        connect(m_process, &QProcess::stateChanged, this, &Kdaemon::slotProcessStateChanged);
        connect(m_process, &QProcess::errorOccurred, this, &Kdaemon::slotProcessError);
        // The main program's channels are not read here. Pipes would fill up, and once
        // this watchdog is ended (the new main program ends it) a write to them would end
        // the main program with SIGPIPE. Its standard output and error are this watchdog's,
        // handed down on purpose; every other descriptor here closes on exec.
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    }
    const QString appDir = QCoreApplication::applicationDirPath();
    m_process->setWorkingDirectory(appDir);
    const QStringList arguments = {QString::number(m_port),
                                   QString::number(QCoreApplication::applicationPid())};
    qDebug() << "The main program was successfully launched:" << path << arguments;
    m_process->start(path, arguments);
    if (!m_process->waitForStarted(5000)) {
        emit errorOccurred(QStringLiteral("The main program has timed out"));
        return false;
    }
    return true;
}

bool Kdaemon::killHungMainProcess()
{
    m_timer->stop();
    if (m_process) {
        QObject::disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(1000);
            }
        }
        delete m_process;
        m_process = nullptr;
    }
    if (m_pid != 0) {
        SystemBase::elevateProcessPrivilege();
        int error = 0;
        const qint64 pid = m_pid;
        if (ProcessIdentity::terminateIfSameExecutable(pid, mainProgramPath(), &error)) {
            qWarning() << "Killed hung main process" << pid;
            // Its end is awaited, so the new copy does not meet the old one still running.
            for (int i = 0; i < 300 && ProcessIdentity::isSameExecutable(pid, mainProgramPath()); ++i)
                QThread::msleep(10);
        } else {
            qWarning() << "OpenProcess failed:" << error;
        }
        m_pid = 0;
    }
    const bool started = startMainProcess();
    m_timer->start(kCheckIntervalMs);
    return started;
}

void Kdaemon::slotProcessStateChanged(QProcess::ProcessState newState)
{
    qDebug() << "The status of the main program process changes:" << newState;
    switch (newState) {
    case QProcess::Starting:
        qDebug() << "The main program is starting";
        break;
    case QProcess::Running:
        m_status = Running;
        emit mainProcessStarted();
        qDebug() << "The main program has started successfully";
        break;
    case QProcess::NotRunning:
        if (m_process && m_process->exitStatus() == QProcess::CrashExit) {
            m_status = Crashed;
            emit mainProcessCrashed();
            qWarning() << "The main program crashes and exits";
        } else if (m_process) {
            qDebug() << "The main program exits normally. Exit code:" << m_process->exitCode();
        }
        break;
    }
}

void Kdaemon::slotProcessError(QProcess::ProcessError error)
{
    QString text;
    switch (error) {
    case QProcess::FailedToStart: text = QStringLiteral("Failed startup"); break;
    case QProcess::Crashed: text = QStringLiteral("Process crash"); break;
    case QProcess::Timedout: text = QStringLiteral("Operation timeout"); break;
    case QProcess::ReadError: text = QStringLiteral("Reading error"); break;
    case QProcess::WriteError: text = QStringLiteral("Write error"); break;
    default: text = QStringLiteral("Unknown error"); break;
    }
    emit errorOccurred(QStringLiteral("Main program error: %1").arg(text));
    qCritical() << "Main program error:" << text;
}

void Kdaemon::slotWebSocketConnected() { m_linkUp = true; }
void Kdaemon::slotWebSocketDisconnected() { m_linkUp = false; }
void Kdaemon::slotWebSocketMessageReceived(const QString &) { m_linkUp = true; }
void Kdaemon::slotWebSocketStatusChanged(const QString &) {}
void Kdaemon::slotHeartbeatStop() { m_linkUp = false; }

void Kdaemon::slotWebSocketErrorOccurred(const QString &error)
{
    qDebug() << "Kdaemon::slotWebSocketErrorOccurred" << error;
}

void Kdaemon::slotWebSocketJsonReceived(const QJsonObject &json)
{
    m_linkUp = true;
    const QString type = json.value(QLatin1String("type")).toString();
    if (type == QLatin1String("writeLog"))
        writeLog(json.value(QLatin1String("logKey")).toString(), json.value(QLatin1String("log")).toString());
    else if (type == QLatin1String("uploadLog"))
        handleUploadLog(json);
    else if (type == QLatin1String("DataAcquisition"))
        handleDataAcquisition(json);
}

void Kdaemon::writeLog(const QString &logKey, const QString &line)
{
    const QString key = safeLogKey(logKey);
    if (key.isEmpty() && !logKey.isEmpty()) {
        qWarning() << "Log line refused: its key names no file";
        return;
    }
    const QString path = LogManager::getLogFilePathByDate(QDate::currentDate(), key);
    if (!liesInside(path, LogManager::logDir())) {
        qWarning() << "Log line refused: its key does not name a file in the log folder";
        return;
    }
    if (!LogManager::printLog(key, line))
        qWarning() << "Failed to write the log file" << path;
}

void Kdaemon::handleUploadLog(const QJsonObject &json)
{
    const QJsonValue value = json.value(QLatin1String("lastHours"));
    const int hours = value.isDouble() ? qBound(0, int(value.toDouble()), kMaxSearchHours) : 0;
    if (!m_uploader) {
        m_uploader = new SearchLogUploader(this);
        m_uploader->setJumpStep(50);
        m_uploader->setMinStep(5);
        connect(m_uploader, &SearchLogUploader::uploadFinished, this, &Kdaemon::slotUploadFinished);
        connect(m_uploader, &SearchLogUploader::progressUpdate, this, &Kdaemon::slotProgressUpdate);
    }
    m_uploader->searchLogs(m_logPath, hours * 3600);
}

void Kdaemon::handleDataAcquisition(const QJsonObject &json)
{
    QMutexLocker lock(&m_usageMutex);
    const auto text = [&json](const char *key, QString &field) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isString())
            field = v.toString();
    };
    const auto number = [&json](const char *key, int &field) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isDouble())
            field = int(v.toDouble());
    };
    const QJsonValue start = json.value(QLatin1String("AppStartTime"));
    if (start.isString())
        m_usage.AppStartTime = QDateTime::fromString(start.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    number("TestMode", m_usage.TestMode);
    text("ServerURL", m_usage.ServerURL);
    text("DistinctId", m_usage.DistinctId);
    number("LocalLogin", m_usage.LocalLogin);
    text("UserName", m_usage.UserName);
    text("Version", m_usage.Version);
    number("PatrolCount", m_usage.PatrolCount);
    number("TurnPageCount", m_usage.TurnPageCount);
}

void Kdaemon::slotUploadFinished(SearchLogUploader::UploadResult result, const QString &)
{
    QJsonObject reply;
    reply.insert(QStringLiteral("type"), QStringLiteral("uploadLogFinished"));
    reply.insert(QStringLiteral("result"), int(result));
    m_link->sendJson(reply);
}

void Kdaemon::slotProgressUpdate(int current, int total)
{
    QJsonObject reply;
    reply.insert(QStringLiteral("type"), QStringLiteral("uploadLogProgress"));
    reply.insert(QStringLiteral("current"), current);
    reply.insert(QStringLiteral("total"), total);
    m_link->sendJson(reply);
}

void Kdaemon::reportAbnormalExit(const QString &reason, int kind)
{
    QMutexLocker lock(&m_usageMutex);
    // The main program writes its crash flag into the program directory it shares with us.
    const QString flag = QFileInfo(mainProgramPath()).absoluteDir().filePath(QStringLiteral("crash_flag"));
    if (!QFile::exists(flag))
        return;
    QFile::remove(flag);
    if (!m_usage.AppStartTime.isValid())
        m_usage.AppStartTime = QDateTime::currentDateTime();
    const qint64 duration = m_usage.AppStartTime.secsTo(QDateTime::currentDateTime());
    submitExitEvents(reason, kind, duration);
}

void Kdaemon::submitExitEvents(const QString &reason, int kind, qint64 durationSeconds)
{
    using sensors_analytics::AnalyticsKit;
    using sensors_analytics::PropertiesNode;
    if (!m_kitInitialised || m_usage.TestMode != m_kitTestMode) {
        const bool modeChanged = m_kitInitialised;
        m_kitInitialised = true;
        if (modeChanged)
            AnalyticsKit::shutdown();
        m_kitTestMode = m_usage.TestMode;
        if (m_kitTestMode != 0)
            AnalyticsKit::enableLog(true);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/staging_file");
        QDir().mkpath(folder);
        AnalyticsKit::init(folder + QStringLiteral("/sensors_cached_data.json"), m_usage.ServerURL,
                           m_usage.DistinctId, false, 200);
    }
    PropertiesNode super;
    super.setString(QStringLiteral("uc_version"), m_usage.Version);
    super.setInt(QStringLiteral("is_local_login"), m_usage.LocalLogin);
    AnalyticsKit::registerSuperProperties(super);

    const qint32 duration = qint32(qBound<qint64>(0, durationSeconds, INT32_MAX));
    if (kind == 1 || kind == 2) {
        PropertiesNode crashed;
        crashed.setString(QStringLiteral("$app_crashed_reason"), reason);
        crashed.setInt(QStringLiteral("$event_duration"), duration);
        crashed.setInt(QStringLiteral("app_used_memery"), -1);
        crashed.setInt(QStringLiteral("free_memery_size"), -1);
        AnalyticsKit::track(QStringLiteral("UCCrashed"), crashed);
    }
    PropertiesNode end;
    end.setInt(QStringLiteral("$event_duration"), duration);
    end.setString(QStringLiteral("method"), reason);
    end.setInt(QStringLiteral("patrol_count"), m_usage.PatrolCount);
    end.setInt(QStringLiteral("turn_page_count"), m_usage.TurnPageCount);
    AnalyticsKit::track(QStringLiteral("UCEnd"), end);
    AnalyticsKit::flush();
}

void Kdaemon::shutdownAnalytics()
{
    if (m_kitInitialised)
        sensors_analytics::AnalyticsKit::shutdown();
    m_kitInitialised = false;
}
