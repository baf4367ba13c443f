#pragma once
// Shared test fixtures: a fresh program directory per test, paths of the built
// deliverables, and test entries that run every test on the offscreen platform.

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>
#include <vector>

namespace vantora::test {

// A temporary folder that stands in for the program directory (the folder of the
// executable, where the suite writes its ini file, database and logs). Removed when
// the fixture goes away, unless VANTORA_KEEP_TEST_DIRS is set.
class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir &) = delete;
    TempProgramDir &operator=(const TempProgramDir &) = delete;

    bool isValid() const;
    QString path() const;
    QString filePath(const QString &name) const;
    // Copies the built skin (bin/Skin) into the directory, for widget tests.
    bool copySkin() const;
    // Writes a file below the directory, creating folders; returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QString binDir();      // build/bin: the deliverables and their run-time files
// A program folder for tests that point appRootDir at the build's skin, translations and
// style sheets: those are linked here from bin/, so what the code under test writes
// beside them (database, key file, analytics staging, crash flag) stays out of bin/, which
// `make run` starts from. One per test process, removed when it ends.
QString builtSkinDir();
QString sourceDir();   // the repository
QString buildDir();    // the build tree
QString executable(const QString &name);   // binDir()/name

// Copies the built program into folder (created) as `make run` finds it in bin/: the named
// executables, bin/'s libraries, translations, style sheets and icon, its Skin and
// translations folders, and a vantora.ini with English captions (this machine may have no
// font for the Chinese ones). Returns what could not be copied; empty on success.
QString copyBuiltProgram(const QString &folder, const QStringList &executables = {"Vantora", "devsim"});

// A file's bytes (empty when it cannot be read), and the hex SHA-1 of its bytes read as a
// stream (empty when it cannot be read), for checks that a file stayed byte for byte.
QByteArray readFile(const QString &path);
QByteArray fileDigest(const QString &path);

// Kills (SIGKILL) every process whose executable lies inside folder: what a test started from
// its copy of the program, watchdog restarts included. Does nothing for a folder that does
// not exist or is the root, so a path left empty never reaches other programs.
void killStartedFrom(const QString &folder);

// Waits for cond() while spinning the event loop; false on time-out.
template <typename F> bool waitFor(F cond, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
    return true;
}

// A free TCP port on 127.0.0.1 at the time of asking.
quint16 freeTcpPort();

// "127.A.B.": a /24 of loopback for this process alone (A.B from its process id). The demo
// devices keep their fixed ports there while a running demo holds them on 127.0.0.x.
QString privateLoopbackNet();

// The p-quantile (0..1) of the values, nearest rank; 0 for none.
double percentile(std::vector<double> values, double p);

// CPU seconds (user and system) the X server of $DISPLAY has used so far, for benchmarks that
// must show what drawing costs the server; -1 when the server is not a process of this
// machine that can be found (an Xvfb or Xorg started with the display's number).
double displayServerCpuSeconds();

// CPU seconds (user and system) of the process or thread whose stat file this is
// ("/proc/PID/stat", "/proc/self/task/TID/stat"); -1 when it cannot be read.
double statCpuSeconds(const QString &statPath);

// CPU seconds (user and system) the process's threads have used so far, summed by thread name
// without its trailing number ("GUI" for the main thread), for benchmarks' split by thread.
std::map<QString, double> threadCpuSeconds(qint64 pid);

void prepareTestEnvironment();

// Runs this program again in a network namespace of its own with its loopback up (unshare -n
// as root, -rn otherwise), once: the demo devices take fixed loopback addresses and ports.
// Returns only where unshare or ip is missing or fails, to run in this namespace.
void reexecInOwnNetworkNamespace(int argc, char **argv);

// Answers the next modal message box as an operator would: polls for it for up to
// timeoutMs, stores its text in *text and presses OK. Call it before the action that
// raises the box; *text must outlive the wait.
void answerNextNotice(QString *text, int timeoutMs = 5000);

} // namespace vantora::test

// Test entries: the widget one runs on the offscreen platform unless a display was
// asked for explicitly (VANTORA_TEST_DISPLAY=1, used by the screenshot tests under Xvfb).
#define VANTORA_TEST_MAIN(TestObject)                                   \
    int main(int argc, char **argv)                                     \
    {                                                                   \
        vantora::test::prepareTestEnvironment();                        \
        QApplication app(argc, argv);                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                        \
        TestObject tc;                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                      \
        return QTest::qExec(&tc, argc, argv);                           \
    }

// A test that starts the demo on an Xvfb of its own: the test, its Xvfb and every program it
// starts in one network namespace of the test's own, so the programs reach that Xvfb by its
// abstract socket there. From another namespace they would find only the socket file in
// /tmp/.X11-unix, which an Xvfb of a third namespace that chose the same display number takes
// over (-displayfd writes no lock file): the program then showed on that screen.
#define VANTORA_TEST_MAIN_CORE_OWN_NETNS(TestObject)                    \
    int main(int argc, char **argv)                                     \
    {                                                                   \
        vantora::test::reexecInOwnNetworkNamespace(argc, argv);         \
        vantora::test::prepareTestEnvironment();                        \
        QCoreApplication app(argc, argv);                               \
        TestObject tc;                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                      \
        return QTest::qExec(&tc, argc, argv);                           \
    }

#define VANTORA_TEST_MAIN_CORE(TestObject)                              \
    int main(int argc, char **argv)                                     \
    {                                                                   \
        vantora::test::prepareTestEnvironment();                        \
        QCoreApplication app(argc, argv);                               \
        TestObject tc;                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                      \
        return QTest::qExec(&tc, argc, argv);                           \
    }
