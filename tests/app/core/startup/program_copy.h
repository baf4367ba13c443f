#pragma once
// A copy of the built main program in a fresh program directory, started for real
// under the offscreen platform with the start-up probe preloaded. Copies started from
// one ProgramCopy share one executable file and one temporary folder (the namespace
// of the single-instance segment and local server), apart from every other test and
// from a program the user runs. A ProgramCopy made with another as its session is a
// second program folder (another executable file) of the same user session.

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

class ProgramCopy
{
public:
    explicit ProgramCopy(bool withWatchdog = false, const ProgramCopy *session = nullptr)
        : m_session(session)
    {
        const QString bin = vantora::test::binDir();
        bool ok = m_dir.isValid() && QFile::copy(bin + "/Vantora", m_dir.filePath("Vantora"));
        for (const QString &lib : QDir(bin).entryList({"*.so", "*.so.*"}, QDir::Files))
            ok = ok && QFile::copy(bin + "/" + lib, m_dir.filePath(lib));
        if (withWatchdog)
            ok = ok && QFile::copy(QStringLiteral(VANTORA_FAKE_WATCHDOG), m_dir.filePath("VantoraDaemon"));
        ok = ok && QDir(m_dir.path()).mkpath("tmp") && QDir(m_dir.path()).mkpath("run");
        ::chmod(QFile::encodeName(m_dir.filePath("run")).constData(), 0700);
        m_valid = ok;
    }

    ~ProgramCopy()
    {
        // Ends what this test started: its children, and copies of this very program
        // file that they started in turn (a restart, a watchdog).
        for (auto &p : m_processes)
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(2000);
                }
            }
        for (qint64 pid : processesOfThisCopy()) {
            ::kill(pid_t(pid), SIGTERM);
            vantora::test::waitFor([pid] { return !isAlive(pid); }, 5000);
            if (isAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }

    bool isValid() const { return m_valid; }
    QString dir() const { return m_dir.path(); }
    QString tmpDir() const { return m_session ? m_session->tmpDir() : m_dir.filePath("tmp"); }
    QString runDir() const { return m_session ? m_session->runDir() : m_dir.filePath("run"); }
    QString probeLog() const { return m_dir.filePath("probe.log"); }

    void setIni(const QString &key, const QVariant &value)
    {
        QSettings ini(m_dir.filePath("vantora.ini"), QSettings::IniFormat);
        ini.setValue(key, value);
    }

    QProcess *start(const QStringList &args, const QMap<QString, QString> &env = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("TMPDIR", tmpDir());
        e.insert("XDG_RUNTIME_DIR", runDir());
        e.insert("LD_PRELOAD", QStringLiteral(VANTORA_STARTUP_PROBE));
        // a sanitizer build wants its runtime first (the probe is), and exit codes
        // are what these tests read, not leak reports
        e.insert("ASAN_OPTIONS", e.value("ASAN_OPTIONS") + ":verify_asan_link_order=0:detect_leaks=0");
        e.insert("VANTORA_PROBE_LOG", probeLog());
        for (auto it = env.begin(); it != env.end(); ++it)
            e.insert(it.key(), it.value());
        p->setProcessEnvironment(e);
        p->setWorkingDirectory(dir());
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(m_dir.filePath("Vantora"), args);
        p->waitForStarted(5000);
        m_processes.push_back(std::move(p));
        return m_processes.back().get();
    }

    // Probe lines, optionally of one process only.
    QStringList probeLines(qint64 pid = 0) const
    {
        QFile f(probeLog());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QString prefix = QStringLiteral("pid=%1 ").arg(pid);
        for (const QString &l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            if (pid == 0 || l.startsWith(prefix))
                out << l;
        return out;
    }

    // The first probe line of `pid` whose event is `event` (pid 0: any process).
    QString probeEvent(qint64 pid, const QString &event) const
    {
        for (const QString &l : probeLines(pid)) {
            const QStringList parts = l.split(' ');
            if (parts.size() >= 3 && parts[2] == event)
                return l;
        }
        return QString();
    }

    QString waitProbe(qint64 pid, const QString &event, int ms = 15000) const
    {
        QString line;
        vantora::test::waitFor([&] { return !(line = probeEvent(pid, event)).isEmpty(); }, ms);
        return line;
    }

    static qint64 probeTime(const QString &line)
    {
        const QStringList parts = line.split(' ');
        return parts.size() > 1 && parts[1].startsWith("t=") ? parts[1].mid(2).toLongLong() : -1;
    }
    static qint64 probePid(const QString &line)
    {
        return line.startsWith("pid=") ? line.section(' ', 0, 0).mid(4).toLongLong() : 0;
    }

    static bool isAlive(qint64 pid)
    {
        if (::kill(pid_t(pid), 0) != 0)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        return close < 0 || s.mid(close + 2, 1) != "Z";
    }

    // Live processes whose executable lies in this program directory.
    std::vector<qint64> processesOfThisCopy() const
    {
        std::vector<qint64> out;
        const QString prefix = QFileInfo(dir()).canonicalFilePath() + "/";
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            bool ok = false;
            const qint64 pid = e.toLongLong(&ok);
            if (!ok || pid == QCoreApplication::applicationPid())
                continue;
            const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
            if (exe.startsWith(prefix) && isAlive(pid))
                out.push_back(pid);
        }
        return out;
    }

    // Children of a process, from /proc.
    static std::vector<qint64> childrenOf(qint64 parent)
    {
        std::vector<qint64> out;
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            bool ok = false;
            const qint64 pid = e.toLongLong(&ok);
            if (!ok)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray s = stat.readAll();
            const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 1 && f[1].toLongLong() == parent)
                out.push_back(pid);
        }
        return out;
    }

    // Rows of a table of this folder's Vantora.db, read by the sqlite3 shell; -1 when it
    // cannot be read.
    int tableRows(const QString &table) const
    {
        QProcess shell;
        shell.start("sqlite3", {m_dir.filePath("Vantora.db"), "SELECT count(*) FROM " + table});
        if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
            return -1;
        bool ok = false;
        const int n = shell.readAllStandardOutput().trimmed().toInt(&ok);
        return ok ? n : -1;
    }

private:
    const ProgramCopy *m_session = nullptr;
    vantora::test::TempProgramDir m_dir;
    bool m_valid = false;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
