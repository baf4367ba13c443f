// The real Vantora and VantoraDaemon together, copied into a fresh program directory:
// start-up of the watchdog, restart after a crash and after a hang.

#include "process_identity.h"
#include "test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QUuid>

#include <csignal>
#include <unistd.h>

using vantora::test::waitFor;

namespace {

QStringList cmdline(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &part : f.readAll().split('\0'))
        if (!part.isEmpty())
            out << QString::fromLocal8Bit(part);
    return out;
}

qint64 parentOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    return text.mid(text.lastIndexOf(')') + 4).split(' ').value(0).toLongLong();
}

QByteArray environmentValue(qint64 pid, const QByteArray &name)
{
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &entry : f.readAll().split('\0'))
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    return {};
}

// Vantora in a process group of its own, led by it, whose parent (this test) sits in
// another group of the session. The test's group may be orphaned (a run started in the
// background by a shell that has since returned): when its last outside link exits, the
// kernel sends SIGHUP and SIGCONT to every process in it, which would wake the copy this
// test stopped and close it through its hangup handler, watchdog and all.
class OwnGroupProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

} // namespace

class TestWatchdogWithVantora : public QObject
{
    Q_OBJECT

    std::unique_ptr<vantora::test::TempProgramDir> m_dir;
    OwnGroupProcess m_vantora;
    int m_port = 0;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString output() const
    {
        QFile f(path("output.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    qint64 find(const QString &name) const { return ProcessIdentity::findProcessByExecutable(path(name)); }
    // The watchdog started by the main program `pid`.
    qint64 watchdogOf(qint64 pid) const
    {
        const qint64 w = find("VantoraDaemon");
        return w && parentOf(w) == pid ? w : 0;
    }
    void killAll()
    {
        for (const QString &name : {QStringLiteral("Vantora"), QStringLiteral("VantoraDaemon")})
            for (qint64 pid; (pid = find(name)) != 0;) {
                ::kill(pid_t(pid), SIGKILL);
                waitFor([&] { return !ProcessIdentity::isSameExecutable(pid, path(name)); }, 3000);
            }
    }
    // Starts Vantora and waits for its watchdog; returns the watchdog's pid.
    qint64 startVantora()
    {
        m_vantora.setProgram(path("Vantora"));
        m_vantora.setArguments({QString::number(m_port), "0"});
        m_vantora.setWorkingDirectory(m_dir->path());
        // Into a file, not a pipe: the programs started after this one write there too,
        // and outlive this QProcess.
        m_vantora.setStandardOutputFile(path("output.txt"), QIODevice::Append);
        m_vantora.setStandardErrorFile(path("output.txt"), QIODevice::Append);
        m_vantora.start();
        if (!m_vantora.waitForStarted())
            return 0;
        const qint64 pid = m_vantora.processId();
        waitFor([&] { return watchdogOf(pid) != 0; }, 15000);
        return watchdogOf(pid);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<vantora::test::TempProgramDir>();
        for (const QString &name : QDir(vantora::test::binDir()).entryList({"Vantora", "VantoraDaemon", "lib*.so*"}, QDir::Files))
            QVERIFY(QFile::copy(vantora::test::binDir() + "/" + name, path(name)));
        m_dir->copySkin();
        // A single-instance key of its own, so that no other copy of Vantora interferes.
        m_dir->writeFile("vantora.ini", "[UI_CONFIG]\nAppTitle=VantoraWatchdogTest-"
                                            + QUuid::createUuid().toByteArray(QUuid::Id128) + "\n");
        m_port = vantora::test::freeTcpPort();
    }
    void cleanup()
    {
        killAll();
        m_vantora.waitForFinished(3000);
        if (QTest::currentTestFailed())
            qInfo().noquote() << output().right(6000);
    }

    void vantoraStartsItsWatchdogWhichLinksWithTheToken()
    {
        const qint64 watchdog = startVantora();
        QVERIFY(watchdog);
        QCOMPARE(cmdline(watchdog), (QStringList{path("VantoraDaemon"), "-m", "Vantora", "-r", "1", "-p",
                                                 QString::number(m_port), "-l", path("Log_Dir") + "/", "-c", "7"}));
        const QByteArray token = environmentValue(watchdog, "VANTORA_LINK_TOKEN");
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromLatin1(token)).hasMatch());
        QVERIFY(environmentValue(m_vantora.processId(), "VANTORA_LINK_TOKEN").isEmpty());

        QVERIFY(waitFor([&] { return output().contains("CLIENT: Connected to 127.0.0.1"); }, 10000));
        QVERIFY(output().contains("SERVER: Client connected from 127.0.0.1"));
        QVERIFY(!output().contains("refused"));
        QVERIFY(!output().contains(QString::fromLatin1(token)));
        // The watchdog's first check finds the main program answering.
        QVERIFY(waitFor([&] { return output().contains("The main program is running normally"); }, 8000));
    }

    void killedVantoraIsStartedAgainWithPortAndWatchdogId()
    {
        const qint64 first = m_vantora.processId();
        const qint64 watchdog = startVantora();
        QVERIFY(watchdog);
        QVERIFY(waitFor([&] { return output().contains("CLIENT: Connected to"); }, 10000));

        ::kill(pid_t(m_vantora.processId()), SIGKILL);
        QVERIFY(m_vantora.waitForFinished());
        Q_UNUSED(first)
        qint64 second = 0;
        // A process caught between fork and exec, or already ending, has no command line yet.
        QVERIFY(waitFor([&] { return (second = find("Vantora")) != 0 && !cmdline(second).isEmpty(); }, 15000));
        QCOMPARE(cmdline(second), (QStringList{path("Vantora"), QString::number(m_port), QString::number(watchdog)}));
        // The new copy ends the watchdog that started it and starts its own.
        qint64 ownWatchdog = 0;
        QVERIFY(waitFor([&] { return (ownWatchdog = watchdogOf(second)) != 0; }, 15000));
        QVERIFY(ownWatchdog != watchdog);
        QVERIFY(!ProcessIdentity::isSameExecutable(watchdog, path("VantoraDaemon")));
        QVERIFY(waitFor([&] { return output().count("CLIENT: Connected to 127.0.0.1") >= 2; }, 10000));
    }

    void stoppedVantoraIsSeenHungAndRestarted()
    {
        const qint64 watchdog = startVantora();
        QVERIFY(watchdog);
        QVERIFY(waitFor([&] { return output().contains("The main program is running normally"); }, 10000));
        const qint64 stopped = m_vantora.processId();
        ::kill(pid_t(stopped), SIGSTOP);
        // Silence is a loss after 10 s; 25 bad checks 5 s apart make a hang.
        qint64 next = 0;
        QVERIFY(waitFor([&] { next = find("Vantora"); return next && next != stopped && !cmdline(next).isEmpty(); }, 170000));
        // the watchdog's lines may still be on their way through its output pipe
        QVERIFY(waitFor([&] { return output().contains("The main program did not respond"); }, 5000));
        QVERIFY(waitFor([&] { return output().contains("Killed hung main process"); }, 5000));
        QVERIFY(m_vantora.waitForFinished(3000) || m_vantora.state() == QProcess::NotRunning);
        QCOMPARE(m_vantora.exitStatus(), QProcess::CrashExit);
        QCOMPARE(cmdline(next), (QStringList{path("Vantora"), QString::number(m_port), QString::number(watchdog)}));
        QVERIFY(waitFor([&] { return watchdogOf(next) != 0; }, 15000));
    }

    void watchdogWithoutRestartLeavesVantoraNotStarted()
    {
        QProcess watchdog;
        watchdog.setWorkingDirectory(m_dir->path());
        watchdog.setStandardOutputFile(path("output.txt"), QIODevice::Append);
        watchdog.setStandardErrorFile(path("output.txt"), QIODevice::Append);
        watchdog.start(path("VantoraDaemon"), {"-m", "Vantora", "-r", "0", "-p", QString::number(m_port),
                                               "-l", path("Log_Dir") + "/", "-c", "7"});
        QVERIFY(watchdog.waitForStarted());
        // No main program and no link: the first check counts it as crashed.
        QVERIFY(waitFor([&] { return output().contains("The main program crashed."); }, 8000));
        QTest::qWait(5500);   // and one more check
        QCOMPARE(find("Vantora"), 0);
        QVERIFY(!output().contains("Try to automatically restart the main program"));
        QVERIFY(!output().contains("Try to start the main program"));
        watchdog.kill();
        watchdog.waitForFinished();
    }
};

VANTORA_TEST_MAIN(TestWatchdogWithVantora)
#include "tst_watchdog_with_vantora.moc"
