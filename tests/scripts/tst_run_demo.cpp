// scripts/run-demo keeps devsim, the demo's devices, as long as a main program of its
// program folder runs: after "Change user" (the program starts itself again) and after
// the watchdog starts a program that was killed, devsim still answers; once the
// program is closed, devsim is gone and run-demo returns 0. Interrupting run-demo (Ctrl-C)
// closes the program and ends devsim as well. The whole test runs in a network namespace
// of its own (main), so the demo's fixed addresses are its alone.

#include "program_copy.h"

#include <QTcpSocket>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// An address of the demo: the first camera's device port (devsim/demo.json).
bool demoAnswers()
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.11"), 8091);
    return s.waitForConnected(1000);
}

} // namespace

class TstRunDemo : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_tree;   // a build tree: run-demo's argument
    QString m_bin;

    QString probeLog() const { return m_tree.filePath("probe.log"); }

    QStringList probeLines() const
    {
        QFile f(probeLog());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }

    // Pids of the main program that reached its window, in order.
    QList<qint64> runningPrograms() const
    {
        QList<qint64> out;
        for (const QString &l : probeLines())
            if (l.section(' ', 2, 2) == "running") {
                const qint64 pid = ProgramCopy::probePid(l);
                if (!out.contains(pid))
                    out << pid;
            }
        return out;
    }

    std::vector<qint64> programsOf(const QString &name) const
    {
        std::vector<qint64> out;
        const QString exe = QFileInfo(m_bin + "/" + name).canonicalFilePath();
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            bool ok = false;
            const qint64 pid = e.toLongLong(&ok);
            if (ok && QFile::symLinkTarget("/proc/" + e + "/exe") == exe && ProgramCopy::isAlive(pid))
                out.push_back(pid);
        }
        return out;
    }

    void startDemo(QProcess &demo, const QMap<QString, QString> &extra)
    {
        QFile::remove(probeLog());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("WAYLAND_DISPLAY");
        // a display is named, so run-demo starts the program itself; it draws offscreen
        env.insert("DISPLAY", ":141");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_tree.filePath("home"));
        env.insert("TMPDIR", m_tree.filePath("tmp"));
        env.insert("XDG_RUNTIME_DIR", m_tree.filePath("run"));
        env.insert("LD_PRELOAD", QStringLiteral(VANTORA_STARTUP_PROBE));
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0:detect_leaks=0");
        env.insert("VANTORA_PROBE_LOG", probeLog());
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        demo.setProcessEnvironment(env);
        demo.setWorkingDirectory(vantora::test::sourceDir());
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", m_tree.path()});
        QVERIFY(demo.waitForStarted(5000));
    }

    // Waits for the n-th program to reach its window; its pid.
    qint64 waitForProgram(QProcess &demo, int n)
    {
        QList<qint64> pids;
        const bool ok = vantora::test::waitFor([&] { return (pids = runningPrograms()).size() >= n; }, 60000);
        if (!ok)
            qWarning("%s", demo.readAll().constData());
        return ok ? pids.at(n - 1) : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        m_bin = m_tree.filePath("bin");
        for (const char *d : {"bin", "tmp", "home", "run"})
            QVERIFY(QDir().mkpath(m_tree.filePath(d)));
        QFile::setPermissions(m_tree.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString built = vantora::test::binDir();
        for (const QString &f : QDir(built).entryList({"Vantora", "VantoraDaemon", "devsim", "*.so"}, QDir::Files))
            QVERIFY(QFile::copy(built + "/" + f, m_bin + "/" + f));
        QFile ini(m_bin + "/vantora.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[UI_CONFIG]\nLanguageType=1\n");
    }

    void cleanupTestCase()
    {
        // whatever check failed, nothing started from the tree outlives the test
        for (const char *name : {"Vantora", "VantoraDaemon", "devsim"})
            for (qint64 pid : programsOf(name))
                ::kill(pid_t(pid), SIGKILL);
    }

    void demoOutlivesChangeOfUserAndWatchdogRestart()
    {
        QProcess demo;
        startDemo(demo, {{"VANTORA_PROBE_CHANGE_USER_MS", "500"}});
        const qint64 first = waitForProgram(demo, 1);
        QVERIFY(first > 0);
        QVERIFY2(demoAnswers(), demo.readAll().constData());

        // "Change user": the program ends and starts itself again as a new process
        const qint64 second = waitForProgram(demo, 2);
        QVERIFY2(second > 0, "the program did not come back after Change user");
        QVERIFY(!ProgramCopy::isAlive(first));
        QCOMPARE(demo.state(), QProcess::Running);
        QVERIFY2(demoAnswers(), "devsim ended with the program that changed user");

        // the program dies; its watchdog starts it again
        QVERIFY(vantora::test::waitFor([&] { return !programsOf("VantoraDaemon").empty(); }, 20000));
        ::kill(pid_t(second), SIGKILL);
        const qint64 third = waitForProgram(demo, 3);
        QVERIFY2(third > 0, "the watchdog did not start the program again");
        QCOMPARE(demo.state(), QProcess::Running);
        QVERIFY2(demoAnswers(), "devsim ended with the program the watchdog replaced");

        // closed as a session end closes it: the demo ends with it
        ::kill(pid_t(third), SIGTERM);
        QVERIFY2(demo.waitForFinished(60000), "run-demo did not end with the last program");
        QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(demo.exitCode(), 0);
        QVERIFY(programsOf("Vantora").empty());
        // devsim's cloud devices follow it within moments
        QVERIFY(vantora::test::waitFor([&] { return programsOf("devsim").empty(); }, 5000));
        QVERIFY(!demoAnswers());
    }

    void interruptEndsProgramAndDemo()
    {
        QProcess demo;
        startDemo(demo, {});
        const qint64 program = waitForProgram(demo, 1);
        QVERIFY(program > 0);
        QVERIFY(demoAnswers());
        // Ctrl-C reaches run-demo and the program of its terminal
        ::kill(pid_t(demo.processId()), SIGINT);
        ::kill(pid_t(program), SIGINT);
        QVERIFY(demo.waitForFinished(30000));
        QVERIFY(programsOf("Vantora").empty());
        QVERIFY(programsOf("VantoraDaemon").empty());
        QVERIFY(vantora::test::waitFor([&] { return programsOf("devsim").empty(); }, 5000));
        QVERIFY(!demoAnswers());
    }
};

int main(int argc, char **argv)
{
    // A network namespace of our own (and IPC and a user namespace to make them): the
    // demo's addresses are fixed, and another demo or test may hold them outside.
    if (!qEnvironmentVariableIsSet("VANTORA_RUN_DEMO_NETNS")) {
        qputenv("VANTORA_RUN_DEMO_NETNS", "1");
        std::vector<char *> args = {const_cast<char *>("unshare"), const_cast<char *>("-rn"),
                                    const_cast<char *>("--ipc"), const_cast<char *>("sh"),
                                    const_cast<char *>("-c"),
                                    const_cast<char *>("ip link set lo up && exec \"$0\" \"$@\"")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("unshare", args.data());
        std::fprintf(stderr, "tst_run_demo: unshare cannot be run, so no network namespace can be made\n");
        return 1;
    }
    vantora::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    TstRunDemo tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_run_demo.moc"
