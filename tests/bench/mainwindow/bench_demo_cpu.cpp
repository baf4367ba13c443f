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

namespace {

// Xvfb keeps its screen as an XWD file in -fbdir (32 bits a pixel, most significant first).
QImage readXwd(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray data = f.readAll();
    if (data.size() < 100)
        return QImage();
    auto word = [&](int i) {
        const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + i * 4;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    };
    const quint32 headerSize = word(0), width = word(4), height = word(5), byteOrder = word(7);
    const quint32 bitsPerPixel = word(11), bytesPerLine = word(12), ncolors = word(19);
    const qint64 offset = qint64(headerSize) + qint64(ncolors) * 12;
    if (bitsPerPixel != 32 || byteOrder != 0 || offset + qint64(bytesPerLine) * height > data.size())
        return QImage();
    return QImage(reinterpret_cast<const uchar *>(data.constData()) + offset, int(width), int(height),
                  int(bytesPerLine), QImage::Format_RGB32)
        .copy();
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRect boxOf(const QImage &img, const QRect &r, QRgb colour, int tolerance)
{
    QRect box;
    const QRect in = r & img.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (near(img.pixel(x, y), colour, tolerance))
                box |= QRect(x, y, 1, 1);
    return box;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The viewable top-level window titled "Vantora" of that size, or an empty rectangle.
QRect findWindow(const QString &display, const QSize &size)
{
    const QRegularExpression line(
        "(0x[0-9a-f]+) \"Vantora\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)");
    const QString tree = run("xwininfo", {"-display", display, "-root", "-tree"});
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if ((size.isEmpty() ? r.width() >= 800 : r.size() == size)
            && run("xwininfo", {"-display", display, "-id", m.captured(1)}).contains("Map State: IsViewable"))
            return r;
    }
    return QRect();
}

bool clickAt(const QString &display, const QPoint &p)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(env);
    xdotool.start("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// The panes of the grid whose pictures changed between the two screenshots. The grid is
// split into cells of the given count per side; a cell counts when enough of its inner
// pixels changed.
int changingCells(const QImage &a, const QImage &b, const QRect &grid, int side)
{
    int cells = 0;
    for (int cy = 0; cy < side; ++cy)
        for (int cx = 0; cx < side; ++cx) {
            const QRect cell(grid.x() + cx * grid.width() / side + 10, grid.y() + cy * grid.height() / side + 10,
                             grid.width() / side - 20, grid.height() / side - 20);
            int changed = 0;
            for (int y = cell.top(); y <= cell.bottom(); y += 3)
                for (int x = cell.left(); x <= cell.right(); x += 3)
                    changed += !near(a.pixel(x, y), b.pixel(x, y), 8);
            cells += changed > 50;
        }
    return cells;
}

// CPU seconds of the process per thread kind.
std::map<QString, double> threadCpu(qint64 pid)
{
    std::map<QString, double> cpu;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString task = QString("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(task + "/" + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        QString name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        name.remove(QRegularExpression("[-:]?\\d+$"));
        if (tid.toLongLong() == pid)
            name = "GUI";
        const QList<QByteArray> f = line.mid(close + 2).split(' ');
        if (f.size() > 12)
            cpu[name] += (f[11].toDouble() + f[12].toDouble()) / tick;
    }
    return cpu;
}

struct EndEverything {
    QString root;
    QProcess *xvfb = nullptr;
    ~EndEverything()
    {
        // what was started from the copied program directory (Vantora, devsim), by its
        // executable's path only
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = e.toLongLong(&number);
            if (number && QFile::symLinkTarget("/proc/" + e + "/exe").startsWith(root))
                ::kill(pid_t(pid), SIGKILL);
        }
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
    if (!waitFor([&] { return !(dialog = findWindow(display, QSize(532, 352))).isNull(); }, 60000)) {
        std::fprintf(stderr, "no login dialog:\n%s\n", demo.readAll().constData());
        return 1;
    }
    const QRect buttonRow(dialog.x(), dialog.y() + 230, dialog.width(), 70);
    QRect loginButton;
    if (!waitFor([&] {
            const QRect now = findWindow(display, QSize(532, 352));
            const QRect row = now.isNull() ? buttonRow : QRect(now.x(), now.y() + 230, now.width(), 70);
            const QRect both = boxOf(readXwd(screen), row, qRgb(0x21, 0xb0, 0x3e), 16);
            loginButton = QRect(both.left(), both.top(), 60, both.height());
            return both.width() > 150;
        }, 60000)
        || !clickAt(display, loginButton.center())) {
        std::fprintf(stderr, "the login dialog's button was not found\n");
        return 1;
    }
    if (!waitFor([&] { return !findWindow(display, QSize()).isNull(); }, 60000)) {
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

    const std::map<QString, double> cpu0 = threadCpu(pid);
    QElapsedTimer t;
    t.start();
    QThread::msleep(ulong(seconds) * 1000);
    const std::map<QString, double> cpu1 = threadCpu(pid);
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
