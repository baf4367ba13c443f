// The program and its watchdog as scripts/run-demo starts them, on a private Xvfb in a
// network namespace of the test's own: the live view records, the log sender sends, and
// the program is killed and started again by its watchdog, once through "Change user".
// Every start holds only what it opened itself: no descriptor of either program lacks
// close-on-exec, and their descriptors, by kind, are the same after the last start as
// after the first. A descriptor handed down would be in every later program and watchdog
// of the chain, one more with each start.

#include "test_support.h"
#include "xvfb_screen.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

using namespace xvfb_screen;
using vantora::test::waitFor;

namespace {

using Kinds = QMap<QString, int>;

qint64 parentOf(qint64 pid)
{
    const QByteArray text = vantora::test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return text.mid(text.lastIndexOf(')') + 4).split(' ').value(0).toLongLong();
}

QString linkOf(const QString &path)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
}

// Socket inode -> protocol, from the tables the process sees.
QHash<QString, QString> socketProtocols(qint64 pid)
{
    QHash<QString, QString> out;
    for (const char *table : {"tcp", "tcp6", "udp", "udp6", "raw", "raw6", "icmp", "icmp6", "unix", "netlink"}) {
        const QList<QByteArray> lines = vantora::test::readFile(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(table)).split('\n');
        const QByteArray t(table);
        // the inode is the 10th field of the inet tables, the 7th of unix, the 9th of netlink
        const int column = t == "unix" ? 6 : t == "netlink" ? 8 : 9;
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines.at(i).simplified().split(' ');
            if (f.size() > column)
                out.insert(QString::fromLatin1(f.at(column)), QString::fromLatin1(t.endsWith('6') ? t.chopped(1) : t));
        }
    }
    return out;
}

// Each descriptor but the standard three, by what it is: a socket by protocol, an
// anonymous descriptor by its name, a file by its path with numbers left out (a
// recording's name carries its start time), the test's folder named "<tree>".
Kinds kindsOf(qint64 pid, const QString &tree)
{
    const QHash<QString, QString> protocols = socketProtocols(pid);
    static const QRegularExpression inode("^socket:\\[(\\d+)\\]$"), digits("\\d+"), pipe("^pipe:\\[\\d+\\]$");
    Kinds kinds;
    const QString dir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(dir).entryList(QDir::Files | QDir::System)) {
        if (fd.toInt() <= 2)
            continue;
        QString kind = linkOf(dir + "/" + fd);
        const auto m = inode.match(kind);
        if (m.hasMatch())
            kind = "socket " + protocols.value(m.captured(1), QStringLiteral("other"));
        else if (pipe.match(kind).hasMatch())
            kind = QStringLiteral("pipe");
        else
            kind = kind.replace(tree, QStringLiteral("<tree>")).replace(digits, QStringLiteral("#"));
        ++kinds[kind];
    }
    return kinds;
}

// The descriptors above the standard three that a program started now would keep.
QStringList withoutCloseOnExec(qint64 pid)
{
    QStringList out;
    const QString dir = QStringLiteral("/proc/%1/fdinfo").arg(pid);
    for (const QString &fd : QDir(dir).entryList(QDir::Files)) {
        if (fd.toInt() <= 2)
            continue;
        static const QRegularExpression flags("^flags:\\s+([0-7]+)$", QRegularExpression::MultilineOption);
        const auto m = flags.match(QString::fromLatin1(vantora::test::readFile(dir + "/" + fd)));
        if (m.hasMatch() && !(m.captured(1).toLongLong(nullptr, 8) & O_CLOEXEC))
            out << fd + " " + linkOf(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
    }
    return out;
}

// Without what follows the program's moment rather than its start: the skin's animations
// of panes still waiting for video, the recordings of the panes that played when the
// button was pressed, and the event descriptors of the threads running.
Kinds steady(Kinds kinds)
{
    for (auto it = kinds.begin(); it != kinds.end();)
        it = it.key().startsWith("<tree>/bin/Skin/") || it.key().startsWith("<tree>/bin/video/")
                     || it.key().startsWith("anon_inode:")
                 ? kinds.erase(it)
                 : it + 1;
    return kinds;
}

QString describe(const Kinds &kinds)
{
    QStringList out;
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        out << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
    return out.join("; ");
}

// The demo as an operator's session starts it: with its standard streams only, whatever
// descriptors the test itself was handed (ctest's log file, a shell's).
class DemoProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < 4096; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
};

} // namespace

class TstWatchdogDescriptors : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_tree;
    QString m_bin, m_display;
    QProcess m_xvfb;
    DemoProcess m_demo;
    QSet<QString> m_recorded;   // the recordings' files seen so far

    QString probeLog() const { return m_tree.filePath("probe.log"); }

    // Processes started from the tree's program file of that name.
    QList<qint64> programs(const QString &name) const
    {
        QList<qint64> out;
        const QString exe = QFileInfo(m_bin + "/" + name).canonicalFilePath();
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = e.toLongLong(&number);
            if (number && QFile::symLinkTarget("/proc/" + e + "/exe") == exe)
                out << pid;
        }
        return out;
    }

    // The main programs that reached their window, in order (the probe's lines).
    QList<qint64> started() const
    {
        QList<qint64> out;
        for (const QByteArray &line : vantora::test::readFile(probeLog()).split('\n'))
            if (line.split(' ').value(2) == "running") {
                const qint64 pid = line.split(' ').value(0).mid(4).toLongLong();
                if (!out.contains(pid))
                    out << pid;
            }
        return out;
    }

    // Waits for the n-th program to reach its window beside a watchdog it started, then
    // has it record; the program's pid, or 0 with what did not happen in *missing.
    qint64 nthStartRecording(int n, QString *missing)
    {
        QList<qint64> pids;
        *missing = QStringLiteral("start %1: no main window").arg(n);
        if (!waitFor([&] { return (pids = started()).size() >= n; }, 60000))
            return 0;
        const qint64 pid = pids.at(n - 1);
        *missing = QStringLiteral("start %1: no watchdog of its own").arg(n);
        if (!waitFor([&] {
                const QList<qint64> w = programs("VantoraDaemon");
                return w.size() == 1 && parentOf(w.first()) == pid;
            }, 20000))
            return 0;
        *missing = QStringLiteral("start %1: no recording").arg(n);
        // the button records the panes that play: pressed until one writes
        int fresh = 0;
        const bool recording = waitFor([&] {
            m_tree.writeFile("action", "record");
            QTest::qWait(1500);
            for (QDirIterator it(m_bin + "/video", {"*.mp4.part"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                if (!m_recorded.contains(it.next())) {
                    m_recorded.insert(it.filePath());
                    ++fresh;
                }
            return fresh > 0;
        }, 40000);
        return recording ? pid : 0;
    }

    void check(const QString &when, qint64 program, Kinds *programKinds, Kinds *watchdogKinds)
    {
        const qint64 watchdog = programs("VantoraDaemon").value(0);
        QVERIFY(watchdog);
        for (qint64 pid : {program, watchdog}) {
            const QStringList open = withoutCloseOnExec(pid);
            QVERIFY2(open.isEmpty(), qPrintable(when + ": " + open.join(", ")));
        }
        *programKinds = kindsOf(program, m_tree.path());
        *watchdogKinds = kindsOf(watchdog, m_tree.path());
        qInfo().noquote() << when << "program:" << describe(*programKinds);
        qInfo().noquote() << when << "watchdog:" << describe(*watchdogKinds);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        m_bin = m_tree.filePath("bin");
        for (const char *d : {"bin", "fb", "tmp", "home"})
            QVERIFY(QDir().mkpath(m_tree.filePath(d)));
        const QString copied = vantora::test::copyBuiltProgram(m_bin, {"Vantora", "VantoraDaemon", "devsim"});
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        QVERIFY2(qEnvironmentVariableIsSet("VANTORA_BENCH_NETNS"),
                 "the test is not in a network namespace of its own (are unshare and ip installed?)");
        m_display = startXvfb(m_xvfb, m_tree.filePath("fb"));
        QVERIFY2(!m_display.isEmpty(), "Xvfb is not installed or named no display");
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            for (const char *log : {"demo.log", "probe.log"})
                qInfo().noquote() << log << ":\n" << QString::fromUtf8(vantora::test::readFile(m_tree.filePath(log)).right(3000));
    }

    void cleanupTestCase()
    {
        vantora::test::killStartedFrom(m_bin);
        m_demo.waitForFinished(5000);
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void everyStartHoldsOnlyItsOwnDescriptors()
    {
        QProcessEnvironment env = displayEnvironment(m_display, m_tree.path());
        // the probe logs in with the first run's account and does what the action file
        // asks; it comes after the midday clock's library the test may run with
        const QString preload = env.value("LD_PRELOAD");
        env.insert("LD_PRELOAD", (preload.isEmpty() ? QString() : preload + ":") + QStringLiteral(VANTORA_STARTUP_PROBE));
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0:detect_leaks=0");
        env.insert("VANTORA_PROBE_LOG", probeLog());
        env.insert("VANTORA_PROBE_ACTION_FILE", m_tree.filePath("action"));
        m_demo.setProcessEnvironment(env);
        m_demo.setWorkingDirectory(vantora::test::sourceDir());
        m_demo.setProcessChannelMode(QProcess::MergedChannels);
        m_demo.setStandardOutputFile(m_tree.filePath("demo.log"));
        m_demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", m_tree.path()});
        QVERIFY(m_demo.waitForStarted(5000));

        QString missing;
        qint64 program = nthStartRecording(1, &missing);
        QVERIFY2(program, qPrintable(missing));
        Kinds firstProgram, firstWatchdog, lastProgram, lastWatchdog;
        // killed, "Change user", killed
        const QStringList restarts{"kill", "change-user", "kill"};
        for (int i = 0; i < restarts.size(); ++i) {
            if (restarts.at(i) == "kill")
                QCOMPARE(::kill(pid_t(program), SIGKILL), 0);
            else
                m_tree.writeFile("action", "change-user");
            program = nthStartRecording(i + 2, &missing);
            QVERIFY2(program, qPrintable(missing + " after " + restarts.at(i)));
            const QString when = QStringLiteral("after restart %1 (%2)").arg(i + 1).arg(restarts.at(i));
            if (i == 0)
                check(when, program, &firstProgram, &firstWatchdog);
            else
                check(when, program, &lastProgram, &lastWatchdog);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(describe(lastWatchdog), describe(firstWatchdog));
        QCOMPARE(describe(steady(lastProgram)), describe(steady(firstProgram)));
    }
};

VANTORA_TEST_MAIN_CORE_OWN_NETNS(TstWatchdogDescriptors)
#include "tst_watchdog_descriptors.moc"
