// What `make run` costs while it shows live video: scripts/run-demo starts a copy of the
// built program (fresh program directory, devsim with the demo devices) on a private
// Xvfb; the login dialog's Login is clicked as the first run's "admin"; once the
// one-click add has the demo's five live streams playing (the two cameras and the
// recorder's channels 1-3; its channel 4 is offline by design), five panes whose pictures
// change between two screenshots, the main program's CPU time is read from /proc over 30 s,
// split by thread (GUI thread, Mesa's rasteriser threads, stream threads, the rest).
// Bar: under half a core.
//
// Runs in a network namespace of its own when it can (root, unshare): the demo devices
// take fixed loopback addresses and ports.
//
// Usage: bench_demo_cpu [seconds=30] [program=build/bin/Vantora]
//   program  another build of the main program to measure in the same conditions

#include "test_support.h"
#include "xvfb_screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>

using vantora::test::waitFor;
using namespace xvfb_screen;

namespace {

bool clickAt(const QString &display, const QPoint &p)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(env);
    xdotool.start("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

struct EndEverything {
    QString root;
    QProcess *xvfb = nullptr;
    ~EndEverything()
    {
        // what was started from the copied program directory (Vantora, devsim), by its
        // executable's path only
        vantora::test::killStartedFrom(root);
        if (xvfb) {
            xvfb->terminate();
            xvfb->waitForFinished(5000);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    vantora::test::reexecInOwnNetworkNamespace(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : vantora::test::executable("Vantora");

    vantora::test::TempProgramDir tree;
    const QString bin = tree.filePath("bin");
    QDir().mkpath(bin);
    QDir().mkpath(tree.filePath("fb"));
    QDir().mkpath(tree.filePath("tmp"));
    bool copied = QFile::copy(program, bin + "/Vantora")
                  && QFile::copy(vantora::test::executable("devsim"), bin + "/devsim");
    for (const QString &f : QDir(vantora::test::binDir()).entryList({"*.so", "*.qm", "*.css", "*.qss"}, QDir::Files))
        copied = copied && QFile::copy(vantora::test::binDir() + "/" + f, bin + "/" + f);
    copied = copied && QProcess::execute("cp", {"-r", vantora::test::binDir() + "/Skin", bin + "/Skin"}) == 0;
    {
        // English captions: this machine may have no font for the Chinese ones
        QFile ini(bin + "/vantora.ini");
        copied = copied && ini.open(QIODevice::WriteOnly) && ini.write("[UI_CONFIG]\nLanguageType=1\n") > 0;
    }
    if (!copied) {
        std::fprintf(stderr, "the program copy could not be made\n");
        return 1;
    }

    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-fbdir", tree.filePath("fb"), "-nolisten",
                        "tcp", "-br", "-noreset"});
    EndEverything end{QFileInfo(bin).canonicalFilePath() + "/", &xvfb};
    QByteArray number;
    if (!xvfb.waitForStarted(5000) || !waitFor([&] {
            number += xvfb.readAllStandardOutput();
            return number.contains('\n');
        }, 10000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QString display = ":" + QString::fromLatin1(number.trimmed());
    const QString screen = tree.filePath("fb/Xvfb_screen0");

    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    env.remove("LIBGL_ALWAYS_SOFTWARE");
    env.insert("DISPLAY", display);
    env.insert("TMPDIR", tree.filePath("tmp"));
    demo.setProcessEnvironment(env);
    demo.setWorkingDirectory(vantora::test::sourceDir());
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", tree.path()});

    // the login dialog, then its Login button (the left one of the green pair)
    QRect dialog;
    if (!waitFor([&] { return !(dialog = findVantoraWindow(display, QSize(532, 352))).isNull(); }, 60000)) {
        std::fprintf(stderr, "no login dialog:\n%s\n", demo.readAll().constData());
        return 1;
    }
    const QRect buttonRow(dialog.x(), dialog.y() + 230, dialog.width(), 70);
    QRect loginButton;
    if (!waitFor([&] {
            const QRect now = findVantoraWindow(display, QSize(532, 352));
            const QRect row = now.isNull() ? buttonRow : QRect(now.x(), now.y() + 230, now.width(), 70);
            const QRect both = boxOf(readXwd(screen), row, qRgb(0x21, 0xb0, 0x3e), 16);
            loginButton = QRect(both.left(), both.top(), 60, both.height());
            return both.width() > 150;
        }, 60000)
        || !clickAt(display, loginButton.center())) {
        std::fprintf(stderr, "the login dialog's button was not found\n");
        return 1;
    }
    if (!waitFor([&] { return !findVantoraWindow(display, QSize()).isNull(); }, 60000)) {
        std::fprintf(stderr, "no main window:\n%s\n", demo.readAll().constData());
        return 1;
    }
    qint64 pid = 0;
    for (const QString &e : QDir("/proc").entryList(QDir::Dirs))
        if (QFile::symLinkTarget("/proc/" + e + "/exe") == QFileInfo(bin + "/Vantora").canonicalFilePath())
            pid = e.toLongLong();
    if (pid <= 0) {
        std::fprintf(stderr, "the program is not running\n");
        return 1;
    }

    // the live panes playing: the one-click add finds the demo devices and they play by
    // themselves in the first start's split of 9; three comparisons a second apart in a
    // row must each see them change (a dialog coming or going changes them once)
    const QRect grid(244, 82, 1676, 953);
    constexpr int kSide = 3;
    constexpr int kDemoLiveStreams = 5;
    int playing = 0, inARow = 0;
    QElapsedTimer wait;
    wait.start();
    QImage before = readXwd(screen);
    while (wait.elapsed() < 120000 && inARow < 3) {
        QThread::msleep(1000);
        const QImage after = readXwd(screen);
        playing = before.isNull() || after.isNull() ? 0 : changingCells(before, after, grid, kSide);
        inARow = playing >= kDemoLiveStreams ? inARow + 1 : 0;
        before = after;
    }
    const QString shots = vantora::test::buildDir() + "/tests/screenshots";
    QDir().mkpath(shots);
    before.save(shots + "/demo_cpu_playing.png");
    if (inARow < 3) {
        std::fprintf(stderr, "only %d panes play after %lld s (%s)\n", playing, wait.elapsed() / 1000,
                     qPrintable(shots + "/demo_cpu_playing.png"));
        return 1;
    }
    std::printf("demo: %d panes playing %lld s after the main window; measuring %d s\n", playing,
                wait.elapsed() / 1000, seconds);
    QThread::msleep(3000);   // past the first pictures' start-up

    const std::map<QString, double> cpu0 = vantora::test::threadCpuSeconds(pid);
    QElapsedTimer t;
    t.start();
    QThread::msleep(ulong(seconds) * 1000);
    const std::map<QString, double> cpu1 = vantora::test::threadCpuSeconds(pid);
    const double wall = double(t.elapsed()) / 1000.0;
    const QImage last = readXwd(screen);
    last.save(shots + "/demo_cpu_end.png");
    const int stillPlaying = changingCells(before, last, grid, kSide);

    double total = 0;
    std::printf("Vantora CPU over %.0f s on %d cores:", wall, QThread::idealThreadCount());
    std::map<QString, double> per;
    for (const auto &[name, c] : cpu1)
        per[name] = (c - (cpu0.count(name) ? cpu0.at(name) : 0.0)) / wall;
    for (const auto &[name, c] : per)
        total += c;
    std::printf(" %.2f cores in all;", total);
    for (const auto &[name, c] : per)
        if (c >= 0.005)
            std::printf(" %s %.2f", qPrintable(name), c);
    std::printf("\n  panes still changing at the end: %d\n", stillPlaying);
    const bool ok = total < 0.5;
    std::printf("bar: Vantora under half a core with %d panes playing: %s\n", kDemoLiveStreams, ok ? "PASS" : "FAIL");
    std::fflush(stdout);

    ::kill(pid_t(pid), SIGTERM);
    demo.waitForFinished(15000);
    return ok ? 0 : 1;
}
