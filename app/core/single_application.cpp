#include "single_application.h"

#include "app_globals.h"
#include "load_language_translators.h"
#include "log_printf.h"
#include "module_signal_ctrl.h"
#include "socket_log_manager.h"
#include "system_fundara.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

struct SingleApplication::Private {
    qint64 processId = 0;
    QSharedMemory *sharedMemory = nullptr;
    SingleApplication *owner = nullptr;
    QLocalServer *localServer = nullptr;
    QLocalSocket *localSocket = nullptr;
    // a second copy: the process (of this user) that holds the instance, when known
    bool peerKnown = false;
    pid_t peerPid = 0;
};

namespace {

// What a second copy writes to the running one when the operator chose to replace it.
const QByteArray kQuitRequest = QByteArrayLiteral("quit\n");
// How long the running copy gets to close by itself before it is ended from outside.
constexpr int kQuitWaitMs = 10000;

// The process at the other end of a local connection, and its user; false when the
// system does not tell.
bool peerOf(const QLocalSocket *socket, pid_t *pid, uid_t *uid)
{
    if (!socket || socket->socketDescriptor() < 0)
        return false;
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0
        || cred.pid <= 0)
        return false;
    *pid = cred.pid;
    *uid = cred.uid;
    return true;
}

bool processAlive(pid_t pid)
{
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    // a zombie has ended; it only waits for its parent
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "re");
    if (!f)
        return false;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char *close = std::strrchr(buf, ')');
    return !(close && close[1] == ' ' && close[2] == 'Z');
}

struct ProcEntry {
    pid_t pid;
    pid_t ppid;
    uid_t uid;
};

// All processes from /proc, in ascending id order; false when /proc cannot be read.
bool processSnapshot(std::vector<ProcEntry> &out)
{
    out.clear();
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return false;
    while (dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE *f = std::fopen(path, "re");
        if (!f)
            continue;
        char buf[1024];
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = '\0';
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const char *close = std::strrchr(buf, ')');
        char state = 0;
        long ppid = 0;
        if (!close || std::sscanf(close + 1, " %c %ld", &state, &ppid) != 2)
            continue;
        struct stat st {};
        std::snprintf(path, sizeof path, "/proc/%ld", pid);
        if (::stat(path, &st) != 0)
            continue;
        out.push_back({pid_t(pid), pid_t(ppid), st.st_uid});
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const ProcEntry &a, const ProcEntry &b) { return a.pid < b.pid; });
    return true;
}

QString exeLink(pid_t pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// Another running copy of this program: a process of this user whose executable is
// this very file (a copy whose file has since been replaced still counts). A process
// is never picked by its name alone.
pid_t findRunningCopy()
{
    std::vector<ProcEntry> procs;
    if (!processSnapshot(procs))
        return -1;
    struct stat self {};
    if (::stat("/proc/self/exe", &self) != 0)
        return 0;
    const QString selfPath = exeLink(::getpid());
    const uid_t uid = ::getuid();
    for (const ProcEntry &p : procs) {
        if (p.pid == ::getpid() || p.uid != uid)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/exe", int(p.pid));
        struct stat st {};
        if (::stat(path, &st) == 0 && st.st_dev == self.st_dev && st.st_ino == self.st_ino)
            return p.pid;
        const QString target = exeLink(p.pid);
        if (!selfPath.isEmpty() && target == selfPath + QLatin1String(" (deleted)"))
            return p.pid;
    }
    return 0;
}

bool killTree(pid_t id, const std::vector<ProcEntry> &procs, int depth)
{
    if (depth > 64) // a cycle in a changing process table
        return true;
    for (const ProcEntry &p : procs)
        if (p.ppid == id && p.pid != id)
            killTree(p.pid, procs, depth + 1);
    SystemFundara::elevateProcessPrivilege();
    auto self = std::find_if(procs.begin(), procs.end(), [id](const ProcEntry &p) { return p.pid == id; });
    // Another user's process, this process, or one already gone: skipped.
    if (id == ::getpid() || self == procs.end() || self->uid != ::getuid())
        return true;
    ::kill(id, SIGKILL);
    return true;
}

} // namespace

QString SingleApplication::instanceKey(const QString &organization, const QString &application)
{
    QString key = organization + application;
    key.remove(QRegularExpression(QStringLiteral("[^\\w\\-. ]")));
    return key + QLatin1Char('-') + QString::number(::getuid());
}

bool SingleApplication::killProcessTree(unsigned processId)
{
    if (processId <= 1) // no process, or init with everything below it
        return true;
    std::vector<ProcEntry> procs;
    if (!processSnapshot(procs))
        return false;
    return killTree(pid_t(processId), procs, 0);
}

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv), d(new Private)
{
    d->owner = this;
    const QString key = instanceKey(organizationName(), applicationName());
    d->sharedMemory = new QSharedMemory(key);
    QElapsedTimer since;
    since.start();

    appRootDir = QCoreApplication::applicationDirPath();
    loadLanguageTranslators(0);

    bool held = tryCreateSegment();
    // A copy that is shutting down (before a restart, say) gets time to let go.
    while (!held && since.elapsed() <= 5000) {
        QThread::msleep(50);
        held = tryCreateSegment();
    }

    if (!held) {
        d->localSocket = new QLocalSocket;
        d->localSocket->connectToServer(key, QIODevice::ReadWrite);
        if (!d->localSocket->waitForConnected(100)) {
            logPrintf(0, "SingleApplication: instance %s is held by a copy that does not answer",
                      qPrintable(key));
            endProcess();
        }
        // Who holds the instance, noted while the link is sure to be up.
        uid_t peerUid = 0;
        d->peerKnown = peerOf(d->localSocket, &d->peerPid, &peerUid) && peerUid == ::getuid();
        // The running copy has emitted showUp by now.
        QMessageBox box(QMessageBox::Question, tr("Application Already Running"),
                        tr("The application is already running."));
        box.setInformativeText(tr("Do you want to close the existing process and start a new one?"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        box.button(QMessageBox::Yes)->setText(tr("Yes"));
        box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
        box.setDefaultButton(QMessageBox::Cancel);
        box.setWindowIcon(QIcon(QStringLiteral("vantora.ico")));
        if (box.exec() != QMessageBox::Yes)
            endProcess();

        held = replaceRunningCopy(key);
        if (!held) {
            QMessageBox::warning(nullptr, tr("Startup Failed"),
                                 tr("Unable to start new vantora, please try again later.\n(If multiple attempts still fail, please restart your computer)"),
                                 QMessageBox::Ok);
            endProcess();
        }
    }

    startLocalServer(key);
    d->processId = QCoreApplication::applicationPid();
}

SingleApplication::~SingleApplication()
{
    if (d->sharedMemory) {
        if (d->sharedMemory->isAttached())
            d->sharedMemory->detach();
        delete d->sharedMemory;
    }
    if (d->localServer)
        d->localServer->close();
    delete d->localServer;
    delete d->localSocket;
    delete d;
}

// The running copy may run from another folder (another program file), so it is asked
// through its own local server to close, as its window's close button would; it is
// ended with its process tree only when it has not let go of the instance in time.
bool SingleApplication::replaceRunningCopy(const QString &key)
{
    // The question may have stood open for long: a running copy that has let go of the
    // link since (one of an older build did) is reached again to be asked. The process
    // noted before may have ended meanwhile: its id is not used again then.
    auto ask = [this] {
        if (d->localSocket->state() != QLocalSocket::ConnectedState)
            return false;
        d->localSocket->write(kQuitRequest);
        return d->localSocket->waitForBytesWritten(1000);
    };
    bool asked = ask();
    if (!asked) {
        d->peerKnown = false;
        d->localSocket->abort();
        d->localSocket->connectToServer(key, QIODevice::ReadWrite);
        uid_t uid = 0;
        if (d->localSocket->waitForConnected(1000)) {
            d->peerKnown = peerOf(d->localSocket, &d->peerPid, &uid) && uid == ::getuid();
            asked = ask();
        }
    }
    const bool knowPeer = d->peerKnown;
    const pid_t peer = d->peerPid;
    logPrintf(0, "SingleApplication: asked the running copy %d to close (%s)", int(peer),
              asked ? "sent" : "not sent");

    bool held = false;
    QElapsedTimer waited;
    waited.start();
    // Held once the segment is free; the old process also gets to finish its way out.
    while (asked && waited.elapsed() < kQuitWaitMs) {
        if (!held)
            held = tryCreateSegment();
        if (held && !(knowPeer && processAlive(peer)))
            break;
        QThread::msleep(100);
    }
    d->localSocket->abort();
    delete d->localSocket;
    d->localSocket = nullptr;
    if (held) {
        logPrintf(0, "SingleApplication: the running copy %d closed", int(peer));
        return true;
    }

    const pid_t running = knowPeer ? peer : findRunningCopy();
    if (running < 0 || (running > 0 && !killProcessTree(unsigned(running)))) {
        QMessageBox::warning(nullptr, tr("Close Failed"),
                             tr("Unable to close the existing process, please close it manually and try again."),
                             QMessageBox::Ok);
        endProcess();
    }
    logPrintf(0, "SingleApplication: ended the running copy %d", int(running));

    QThread::msleep(500);
    if (d->sharedMemory->isAttached())
        d->sharedMemory->detach();
    delete d->sharedMemory;
    d->sharedMemory = new QSharedMemory(key);
    for (int i = 0; i < 10 && !held; ++i) {
        held = tryCreateSegment();
        if (!held)
            QThread::msleep(200);
    }
    return held;
}

// A segment left by a copy that crashed has no process attached: attaching and
// detaching removes it, so create succeeds at once. A live copy keeps it alive.
bool SingleApplication::tryCreateSegment()
{
    if (d->sharedMemory->attach(QSharedMemory::ReadOnly))
        d->sharedMemory->detach();
    return d->sharedMemory->create(1, QSharedMemory::ReadOnly);
}

void SingleApplication::startLocalServer(const QString &key)
{
    d->localServer = new QLocalServer;
    QLocalServer::removeServer(key);
    // Only this user may connect to wake the running copy.
    d->localServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!d->localServer->listen(key))
        logPrintf(0, "SingleApplication: local server %s: %s", qPrintable(key),
                  qPrintable(d->localServer->errorString()));
    connect(d->localServer, &QLocalServer::newConnection, this,
            &SingleApplication::slotConnectionEstablished);
}

void SingleApplication::slotConnectionEstablished()
{
    while (QLocalSocket *socket = d->localServer->nextPendingConnection()) {
        // Kept open until the other copy hangs up: it asks its operator first, for as long
        // as the question stands, and a copy that replaces this one says so on it.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        emit showUp();
    }
}

void SingleApplication::readRequest(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > 64) {   // never a request of ours
        socket->abort();
        return;
    }
    if (!socket->canReadLine() || socket->readLine() != kQuitRequest)
        return;
    pid_t pid = 0;
    uid_t uid = 0;
    // Only a program of this user may close this one (the server's file says the same).
    if (!peerOf(socket, &pid, &uid) || uid != ::getuid()) {
        logPrintf(0, "SingleApplication: a close request from another user was ignored");
        socket->abort();
        return;
    }
    if (m_closeRequested)
        return;
    m_closeRequested = true;
    logPrintf(0, "SingleApplication: copy %d replaces this one: closing", int(pid));
    // The window's own way out: the watchdog is stopped and the instance released.
    emit ModuleSignalCtrl::instance()->signalCloseApp(false, QString());
    QCoreApplication::exit(0);
}

void SingleApplication::endProcess()
{
    delete d->localSocket;
    d->localSocket = nullptr;
    delete d->sharedMemory;
    d->sharedMemory = nullptr;
    // The log sender holds a thread of the global pool, which process exit waits for.
    SocketLogManager::instance()->stop();
    std::fflush(nullptr);
    std::exit(0);
}
