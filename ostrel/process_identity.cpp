#include "process_identity.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool isZombie(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state follows the command name in parentheses, which may itself hold ')'.
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return true;
    const char state = text.at(close + 2);
    return state == 'Z' || state == 'X';
}

} // namespace

bool ProcessIdentity::isSameExecutable(qint64 pid, const QString &executablePath)
{
    if (pid <= 0 || executablePath.isEmpty())
        return false;
    struct stat target {};
    if (::stat(QFile::encodeName(executablePath).constData(), &target) != 0)
        return false;
    const QByteArray proc = QStringLiteral("/proc/%1").arg(pid).toLatin1();
    struct stat owner {};
    if (::stat(proc.constData(), &owner) != 0 || owner.st_uid != ::getuid())
        return false;
    struct stat running {};
    if (::stat((proc + "/exe").constData(), &running) != 0)
        return false;
    if (running.st_dev != target.st_dev || running.st_ino != target.st_ino)
        return false;
    return !isZombie(pid);
}

qint64 ProcessIdentity::findProcessByExecutable(const QString &executablePath)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0 && isSameExecutable(pid, executablePath))
            return pid;
    }
    return 0;
}

int ProcessIdentity::terminateIfSameExecutable(qint64 pid, const QString &executablePath, int *error)
{
    if (!isSameExecutable(pid, executablePath)) {
        if (error)
            *error = (pid > 0 && ::kill(pid_t(pid), 0) == 0) ? EPERM : ESRCH;
        return 0;
    }
    if (::kill(pid_t(pid), SIGKILL) != 0) {
        if (error)
            *error = errno;
        return 0;
    }
    if (error)
        *error = 0;
    return 1;
}
