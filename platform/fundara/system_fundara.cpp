#include "system_fundara.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(64 * 1024);
}

// Value in KiB of a "Name:   1234 kB" line of /proc/meminfo or /proc/self/status.
qint64 kibField(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(name + ':'))
            continue;
        const QList<QByteArray> parts = line.mid(name.size() + 1).simplified().split(' ');
        if (!parts.isEmpty())
            return parts.first().toLongLong();
    }
    return -1;
}

int kibToMib(qint64 kib)
{
    return kib < 0 ? 0 : static_cast<int>(kib / 1024);
}

bool ownedByUs(const QString &procDir)
{
    struct stat st;
    if (::stat(QFile::encodeName(procDir).constData(), &st) != 0)
        return false;
    return st.st_uid == ::getuid();
}

bool isZombie(const QString &procDir)
{
    // "pid (comm) S ...": the state follows the last ')'.
    const QByteArray stat = readSmallFile(procDir + QStringLiteral("/stat"));
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return true;
    const char state = stat.at(close + 2);
    return state == 'Z' || state == 'X';
}

QString executableOf(const QString &procDir)
{
    QString target = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QString trimmed(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

QString SystemFundara::getSystemName()
{
    return QSysInfo::prettyProductName();
}

QString SystemFundara::getSystemVer()
{
    const QString v = QSysInfo::productVersion();
    return v == QLatin1String("unknown") ? QString() : v;
}

QString SystemFundara::getCoreName()
{
    const QByteArray info = readSmallFile(QStringLiteral("/proc/cpuinfo"));
    for (const QByteArray &line : info.split('\n')) {
        if (line.startsWith("model name") || line.startsWith("Model") ||
            line.startsWith("Hardware")) {
            const int colon = line.indexOf(':');
            if (colon > 0) {
                const QString name = trimmed(line.mid(colon + 1));
                if (!name.isEmpty())
                    return name;
            }
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

int SystemFundara::getSystemArchitecture()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    return arch.contains(QLatin1String("64")) ? 64 : 32;
}

int SystemFundara::getCoreNumber()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : QThread::idealThreadCount();
}

int SystemFundara::getTotalMemerySize()
{
    return kibToMib(kibField(readSmallFile(QStringLiteral("/proc/meminfo")), "MemTotal"));
}

int SystemFundara::getFreeMemerySize()
{
    const QByteArray info = readSmallFile(QStringLiteral("/proc/meminfo"));
    qint64 kib = kibField(info, "MemAvailable");
    if (kib < 0)
        kib = kibField(info, "MemFree");
    return kibToMib(kib);
}

int SystemFundara::getCurrentProcessMemory()
{
    return kibToMib(kibField(readSmallFile(QStringLiteral("/proc/self/status")), "VmRSS"));
}

int SystemFundara::getGPUInfo(QStringList &out)
{
    out.clear();
    // One entry per DRM card ("card0", not its connectors "card0-HDMI-A-1").
    const QDir drm(QStringLiteral("/sys/class/drm"));
    QStringList cards = drm.entryList(QStringList() << QStringLiteral("card*"), QDir::Dirs | QDir::System);
    cards.erase(std::remove_if(cards.begin(), cards.end(),
                               [](const QString &c) { return c.contains(QLatin1Char('-')); }),
                cards.end());
    for (const QString &card : cards) {
        const QString dev = drm.filePath(card) + QStringLiteral("/device");
        QString driver, pciId;
        for (const QByteArray &line : readSmallFile(dev + QStringLiteral("/uevent")).split('\n')) {
            if (line.startsWith("DRIVER="))
                driver = trimmed(line.mid(7));
            else if (line.startsWith("PCI_ID="))
                pciId = trimmed(line.mid(7));
        }
        if (driver.isEmpty() && pciId.isEmpty())
            continue;
        out << (pciId.isEmpty() ? driver : QStringLiteral("%1 (%2)").arg(driver, pciId));
    }
    return out.size();
}

QString SystemFundara::getHardDiskId(const QString &drive)
{
    QString path = drive.isEmpty() ? QStringLiteral("/") : drive;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 &&
        ::stat("/", &st) != 0)
        st.st_dev = 0;
    if (st.st_dev != 0) {
        // /sys/dev/block/M:m is the partition; its parent folder is the whole disk.
        const QString block = QStringLiteral("/sys/dev/block/%1:%2")
                                  .arg(major(st.st_dev)).arg(minor(st.st_dev));
        QString dir = QFileInfo(block).canonicalFilePath();
        for (int up = 0; !dir.isEmpty() && up < 2; ++up) {
            for (const char *name : {"device/serial", "device/wwid", "serial", "wwid"}) {
                const QString id = trimmed(readSmallFile(dir + QLatin1Char('/') + QLatin1String(name)));
                if (!id.isEmpty())
                    return id;
            }
            dir = QFileInfo(dir).path();
        }
    }
    for (const char *file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const QString id = trimmed(readSmallFile(QString::fromLatin1(file)));
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

qint64 SystemFundara::isProcessRunning(const QString &executable)
{
    if (executable.isEmpty())
        return 0;
    // Names written the Windows way ("x.exe") also find "x".
    QString alternative;
    if (executable.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        alternative = executable.left(executable.size() - 4);

    const QDir proc(QStringLiteral("/proc"));
    QList<qint64> pids;
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());

    qint64 alternativePid = 0;
    for (qint64 pid : pids) {
        const QString dir = QStringLiteral("/proc/%1").arg(pid);
        if (!ownedByUs(dir))
            continue;
        QString name = QFileInfo(executableOf(dir)).fileName();
        if (name.isEmpty()) {
            // No readable exe link: the first word of the command line.
            const QByteArray cmd = readSmallFile(dir + QStringLiteral("/cmdline"));
            name = QFileInfo(QString::fromUtf8(cmd.left(cmd.indexOf('\0')))).fileName();
        }
        if (name.isEmpty() || (name != executable && name != alternative))
            continue;
        if (isZombie(dir))
            continue;
        if (name == executable)
            return pid;
        if (!alternativePid)
            alternativePid = pid;
    }
    return alternativePid;
}

QString SystemFundara::getProcessFilePath(qint64 pid)
{
    if (pid <= 0)
        return QString();
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    if (!ownedByUs(dir) || isZombie(dir))
        return QString();
    return executableOf(dir);
}

void SystemFundara::elevateProcessPrivilege()
{
}
