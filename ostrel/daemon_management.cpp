#include "daemon_management.h"

#include "module_signal_manager.h"
#include "process_identity.h"
#include "system_fundara.h"
#include "websocket_manager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kServerHeartbeatIntervalMs = 5000;
constexpr int kServerMonitorIntervalMs = 10000;
constexpr int kPortRange = 100;

QString withoutExe(QString name)
{
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

QString levelTag(LogLevels level)
{
    switch (int(level)) {
    case 1: return QStringLiteral("[info]");
    case 2: return QStringLiteral("[warning]");
    case 3: return QStringLiteral("[error]");
    case 4: return QStringLiteral("[important]");
    default: return QStringLiteral("[unknown]");
    }
}

int intMember(const QJsonObject &json, const char *key)
{
    return json.value(QLatin1String(key)).toInt(0);
}

} // namespace

DaemonManagement::DaemonManagement()
    : QObject(nullptr)
    , m_settings(new Settings)
    , m_linkToken(WebSocketManager::createLinkToken())
{
    qRegisterMetaType<LogLevels>("LogLevels");
    qRegisterMetaType<DaemonManagement::UploadResult>("DaemonManagement::UploadResult");
    connect(&TSingleton<ModuleSignalManager>::_instance(), &ModuleSignalManager::signalLogOut,
            this, &DaemonManagement::slotLogOut, Qt::AutoConnection);
}

DaemonManagement::~DaemonManagement()
{
    stopDaemon();
    delete m_settings;
    m_settings = nullptr;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    delete m_process;
    m_process = nullptr;
}

void DaemonManagement::init(const QString &daemonFileName, quint32 daemonProcessId, QString logDir,
                            LogLevels logLevel, int logCacheDays, int port,
                            QString mainProcessName, bool restartMainProcess,
                            int heartbeatTimeoutMs)
{
    if (!m_settings)
        return;
    m_settings->programDir = QCoreApplication::applicationDirPath();
    if (logDir.isEmpty())
        logDir = m_settings->programDir + QStringLiteral("/Log_Dir/");
    if (mainProcessName.isEmpty())
        mainProcessName = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    m_settings->daemonFileName = withoutExe(daemonFileName);
    m_settings->daemonProcessId = daemonProcessId;
    m_settings->logDir = logDir;
    setLogLevel(logLevel);
    setLogCacheDays(logCacheDays);
    m_settings->port = port;
    m_settings->mainProcessName = withoutExe(mainProcessName);
    m_settings->restartMainProcess = restartMainProcess;
    m_settings->heartbeatTimeout = heartbeatTimeoutMs;
}

void DaemonManagement::setLogLevel(LogLevels level)
{
    if (m_settings)
        m_settings->logLevel = level;
}

void DaemonManagement::setLogCacheDays(int days)
{
    if (m_settings)
        m_settings->logCacheDays = days;
}

QString DaemonManagement::daemonFilePath() const
{
    if (m_settings->programDir.isEmpty())   // started without init
        m_settings->programDir = QCoreApplication::applicationDirPath();
    return m_settings->programDir + QLatin1Char('/') + m_settings->daemonFileName;
}

void DaemonManagement::startDaemon()
{
    if (!m_settings)
        return;
    if (m_link)
        stopDaemon();

    m_link = new WebSocketManager(WebSocketManager::ServerMode, kServerHeartbeatIntervalMs,
                                  m_settings->heartbeatTimeout, kServerMonitorIntervalMs, this);
    m_link->setLinkToken(m_linkToken);
    connect(m_link, &WebSocketManager::signalConnected, this, &DaemonManagement::slotWebSocketConnected);
    connect(m_link, &WebSocketManager::signalDisconnected, this, &DaemonManagement::slotWebSocketDisconnected);
    connect(m_link, &WebSocketManager::signalMessageReceived, this, &DaemonManagement::slotWebSocketMessageReceived);
    connect(m_link, &WebSocketManager::signalJsonReceived, this, &DaemonManagement::slotWebSocketJsonReceived);
    connect(m_link, &WebSocketManager::signalStatusChanged, this, &DaemonManagement::slotWebSocketStatusChanged);
    connect(m_link, &WebSocketManager::signalErrorOccurred, this, &DaemonManagement::slotWebSocketErrorOccurred);
    connect(m_link, &WebSocketManager::signalHeartbeatStop, this, &DaemonManagement::slotHeartbeatStop);

    // A port outside 1-65535 opens nothing; the range end is kept inside 16 bits.
    const int port = m_settings->port;
    bool started = false;
    if (port >= 1 && port <= 65535)
        started = m_link->startServerWithAutoPort(quint16(port), quint16(qMin(port + kPortRange, 65535)));
    if (started) {
        const int p = m_link->getCurrentPort();
        qDebug().noquote() << QStringLiteral("The server has started successfully. Port: %1").arg(p);
        if (p != m_settings->port) {
            qDebug().noquote() << QStringLiteral("Note: Port %1 is occupied and has been automatically switched to port %2")
                                      .arg(m_settings->port).arg(p);
            m_settings->port = p;
        }
    } else {
        qDebug().noquote() << QStringLiteral("Server startup failed");
        stopDaemon();
    }
    startDaemonProcess();
}

void DaemonManagement::startDaemonProcess()
{
    if (!m_settings)
        return;
    killDaemonProcess();

    const QString program = daemonFilePath();
    const QStringList arguments = {
        QStringLiteral("-m"), m_settings->mainProcessName,
        QStringLiteral("-r"), m_settings->restartMainProcess ? QStringLiteral("1") : QStringLiteral("0"),
        QStringLiteral("-p"), QString::number(m_settings->port),
        QStringLiteral("-l"), m_settings->logDir,
        QStringLiteral("-c"), QString::number(m_settings->logCacheDays),
    };
    qDebug().noquote() << "DaemonManagement::startDaemonProcess"
                       << QStringLiteral("\"%1/%2\" -m %3 -r %4 -p %5 -l %6 -c %7")
                              .arg(m_settings->programDir, m_settings->daemonFileName,
                                   m_settings->mainProcessName, arguments.at(3), arguments.at(5),
                                   m_settings->logDir, arguments.at(9));

    if (!m_process) {
        m_process = new QProcess(this);
        // The watchdog's channels are not used: reading none of them through pipes would
        // let them fill up, and a pipe left behind by this program would end the watchdog
        // with SIGPIPE once this program is gone. Its standard output and error are this
        // program's, handed down on purpose; every other descriptor closes on exec.
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->setStandardInputFile(QProcess::nullDevice());
    }
    if (m_process->state() != QProcess::NotRunning) {
        // Still the earlier watchdog this object started (or its exit not yet collected).
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kLinkTokenVariable), m_linkToken);
    m_process->setProcessEnvironment(environment);
    m_process->start(program, arguments);
    m_settings->daemonProcessId = m_process->waitForStarted(5000) ? quint32(m_process->processId()) : 0;
}

void DaemonManagement::killDaemonProcess()
{
    if (!m_settings || m_settings->daemonProcessId == 0)
        return;
    SystemFundara::elevateProcessPrivilege();
    const qint64 pid = m_settings->daemonProcessId;
    const QString program = daemonFilePath();
    if (!ProcessIdentity::isSameExecutable(pid, program)) {
        // Gone, another user's, or by now another program's: it is left alone.
        if (SystemFundara::getProcessFilePath(pid).isEmpty()) {
            std::printf("OpenProcess failured:%d\n", ESRCH);
            std::fflush(stdout);
        }
        return;
    }
    int error = 0;
    const int ret = ProcessIdentity::terminateIfSameExecutable(pid, program, &error);
    std::printf("TerminateProcess ret:%d lastError:%d\n", ret, error);
    std::fflush(stdout);
    // Collect our own child at once, so that a new start finds the object free.
    if (ret && m_process && m_process->processId() == pid)
        m_process->waitForFinished(2000);
}

void DaemonManagement::stopDaemon()
{
    if (m_link) {
        m_link->disconnect();
        m_link->deleteLater();
        m_link = nullptr;
    }
    killDaemonProcess();
}

void DaemonManagement::sendJsonMessage(const QJsonObject &message)
{
    if (m_link)
        m_link->sendJson(message);
}

void DaemonManagement::uploadLog(int hours)
{
    if (!m_link)
        return;
    QJsonObject request;
    request.insert(QStringLiteral("type"), QStringLiteral("uploadLog"));
    request.insert(QStringLiteral("lastHours"), hours);
    m_link->sendJson(request);
}

void DaemonManagement::slotLogOut(const QString &fileName, LogLevels level, const QString &message)
{
    if (!m_settings || !m_link || int(level) < int(m_settings->logLevel))
        return;
    const QString line = QStringLiteral("%1 %2,%3\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                  levelTag(level), message);
    QJsonObject json;
    json.insert(QStringLiteral("type"), QStringLiteral("writeLog"));
    json.insert(QStringLiteral("logKey"), fileName);
    json.insert(QStringLiteral("log"), line);
    m_link->sendJson(json);
}

void DaemonManagement::slotHeartbeatStop()
{
    if (!m_settings)
        return;
    // Only a watchdog running our own watchdog file counts; a process of that name from
    // elsewhere does not watch this program.
    if (ProcessIdentity::findProcessByExecutable(daemonFilePath()) != 0)
        return;
    startDaemonProcess();
}

void DaemonManagement::slotWebSocketJsonReceived(const QJsonObject &json)
{
    if (!json.contains(QLatin1String("type")))
        return;
    const QString type = json.value(QLatin1String("type")).toString();
    if (type == QLatin1String("uploadLogFinished"))
        emit logUploadFinished(UploadResult(intMember(json, "result")));
    else if (type == QLatin1String("uploadLogProgress"))
        emit logUploadProgress(intMember(json, "current"), intMember(json, "total"));
}

void DaemonManagement::slotWebSocketConnected() {}
void DaemonManagement::slotWebSocketDisconnected() {}
void DaemonManagement::slotWebSocketMessageReceived(const QString &) {}
void DaemonManagement::slotWebSocketStatusChanged(const QString &) {}
void DaemonManagement::slotWebSocketErrorOccurred(const QString &) {}
