// What Local Video Playback costs, as a new user walks it after `make run`: scripts/run-demo
// starts a copy of the built program (fresh program directory, devsim with the demo devices)
// on a private Xvfb; the login dialog's Login is clicked as the first run's "admin"; once the
// demo's live panes play, the main program's CPU is read from /proc, split by thread, for
// Main View at rest, then the recorder's first channel is recorded by hand from its pane's
// menu for 20 s (its second channel, the fourth pane, beside it), the "Local Video Playback"
// page is opened from its tab (nothing playing), the recording is played from the device tree
// to its end, and the second channel's recording beside it in the next cell (two cells
// playing); after the ends the play button, a click on the segment and a seek (each after the
// file's end) must play again, and the last is paused from the play button. Each phase
// is measured over the given seconds; the play time is the
// wall time from the click to the last change of the picture, against the recording's
// length (ffprobe): real time is kept when they agree within a second and a half.
// Bars: with the page open and nothing playing, paused, and the device playback page open
// (nothing playing there), at most 0.05 cores above Main View's figure (its live panes go on
// streaming behind the other pages); one cell playing at most 0.1 cores above the page at
// rest and two at most 0.2; play, the segment click and the seek after the end each play.
//
// Runs in a network namespace of its own when it can (root, unshare): the demo devices
// take fixed loopback addresses and ports.
//
// Usage: bench_local_playback_cpu [seconds=8] [program folder=build/bin] [drawing=gl|software]
// "software": the play setting "video output" set to Direct3D, drawn in software here.

#include "test_support.h"
#include "xvfb_screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QDate>
#include <QElapsedTimer>
#include <QThread>

#include <climits>
#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>

using vantora::test::waitFor;
using namespace xvfb_screen;

namespace {

// Sampled pixels of the rectangle that differ between two pictures.
int changedPixels(const QImage &a, const QImage &b, const QRect &r)
{
    if (a.isNull() || b.isNull())
        return 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3)
            n += !near(a.pixel(x, y), b.pixel(x, y), 8);
    return n;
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
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 8;
    // the built program's folder: the main program, devsim, their libraries and the skin
    const QString from = argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath()
                                  : vantora::test::binDir();
    const QString drawing = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString("gl");
    if (drawing != "gl" && drawing != "software") {
        std::fprintf(stderr, "drawing: gl or software\n");
        return 2;
    }

    vantora::test::TempProgramDir tree;
    const QString bin = tree.filePath("bin");
    QDir().mkpath(bin);
    QDir().mkpath(tree.filePath("fb"));
    QDir().mkpath(tree.filePath("tmp"));
    bool copied = QFile::copy(from + "/Vantora", bin + "/Vantora") && QFile::copy(from + "/devsim", bin + "/devsim");
    for (const QString &f : QDir(from).entryList({"*.so", "*.qm", "*.css", "*.qss"}, QDir::Files))
        copied = copied && QFile::copy(from + "/" + f, bin + "/" + f);
    copied = copied && QProcess::execute("cp", {"-r", from + "/Skin", bin + "/Skin"}) == 0;
    {
        // English captions: this machine may have no font for the Chinese ones
        QFile ini(bin + "/vantora.ini");
        copied = copied && ini.open(QIODevice::WriteOnly) && ini.write("[UI_CONFIG]\nLanguageType=1\n") > 0;
    }
    if (!copied) {
        std::fprintf(stderr, "the program copy could not be made from %s\n", qPrintable(from));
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
    const QString shots = vantora::test::buildDir() + "/tests/screenshots";
    QDir().mkpath(shots);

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

    auto waitForPanes = [&](int wanted, int timeoutMs) {
        const QRect grid(244, 82, 1676, 953);
        int inARow = 0;
        QElapsedTimer wait;
        wait.start();
        QImage before = readXwd(screen);
        while (wait.elapsed() < timeoutMs && inARow < 3) {
            QThread::msleep(1000);
            const QImage after = readXwd(screen);
            const int playing = before.isNull() || after.isNull() ? 0 : changingCells(before, after, grid, 3);
            inARow = playing >= wanted ? inARow + 1 : 0;
            before = after;
        }
        return inARow >= 3;
    };
    // scripts/run-demo, the login dialog's Login (the left one of the green pair), the main
    // window and its five live panes playing; the main program's pid, 0 on failure
    auto startAndLogIn = [&]() -> qint64 {
        // the pointer off the dialog: a hovered Login button is of another green
        click(display, QPoint(1900, 1060));
        demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", tree.path()});
        QRect dialog;
        if (!waitFor([&] { return !(dialog = findVantoraWindow(display, QSize(532, 352))).isNull(); }, 60000)) {
            readXwd(screen).save(shots + "/local_playback_cpu_login.png");
            std::fprintf(stderr, "no login dialog (%s):\n%s\n", qPrintable(shots + "/local_playback_cpu_login.png"),
                         demo.readAll().constData());
            return 0;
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
            || !click(display, loginButton.center())) {
            readXwd(screen).save(shots + "/local_playback_cpu_login.png");
            std::fprintf(stderr, "the login dialog's button was not found (%s)\n",
                         qPrintable(shots + "/local_playback_cpu_login.png"));
            return 0;
        }
        if (!waitFor([&] { return !findVantoraWindow(display, QSize()).isNull(); }, 60000)) {
            std::fprintf(stderr, "no main window:\n%s\n", demo.readAll().constData());
            return 0;
        }
        qint64 pid = 0;
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs))
            if (QFile::symLinkTarget("/proc/" + e + "/exe") == QFileInfo(bin + "/Vantora").canonicalFilePath())
                pid = e.toLongLong();
        if (pid <= 0) {
            std::fprintf(stderr, "the program is not running\n");
            return 0;
        }
        if (!waitForPanes(5, 120000)) {
            readXwd(screen).save(shots + "/local_playback_cpu_live.png");
            std::fprintf(stderr, "the live panes do not play (%s)\n", qPrintable(shots + "/local_playback_cpu_live.png"));
            return 0;
        }
        return pid;
    };

    qint64 pid = startAndLogIn();
    if (pid <= 0)
        return 1;
    if (drawing == "software") {
        // the play setting "video output" set to Direct3D (drawn in software here), as the
        // system settings store it, and the program started again to take it: its first
        // start has written the record by now
        ::kill(pid_t(pid), SIGTERM);
        if (!demo.waitForFinished(30000)) {
            std::fprintf(stderr, "the demo did not end\n");
            return 1;
        }
        const QString db = bin + "/Vantora.db";
        // TSystemConfig::videoOutput: a little-endian int32 at byte 1308 of the record
        const QString set = "UPDATE system_config SET record = CAST(substr(record, 1, 1308) || X'01000000' || "
                            "substr(record, 1313) AS BLOB);";
        const QString check = run("sqlite3", {db, set + "SELECT length(record) || ' ' || hex(substr(record, 1309, 4)) "
                                                    "FROM system_config;"}).trimmed();
        if (check.isEmpty() || !check.endsWith(" 01000000")) {
            std::fprintf(stderr, "the play setting could not be set in %s (%s)\n", qPrintable(db), qPrintable(check));
            return 1;
        }
        pid = startAndLogIn();
        if (pid <= 0)
            return 1;
    }
    std::printf("drawing: %s, program folder %s\n", qPrintable(drawing), qPrintable(from));
    QThread::msleep(3000);   // past the first pictures' start-up

    auto measure = [&](const char *what) {
        const std::map<QString, double> cpu0 = vantora::test::threadCpuSeconds(pid);
        QElapsedTimer t;
        t.start();
        QThread::msleep(ulong(seconds) * 1000);
        const std::map<QString, double> cpu1 = vantora::test::threadCpuSeconds(pid);
        const double wall = double(t.elapsed()) / 1000.0;
        double total = 0;
        std::map<QString, double> per;
        for (const auto &[name, c] : cpu1)
            per[name] = (c - (cpu0.count(name) ? cpu0.at(name) : 0.0)) / wall;
        for (const auto &[name, c] : per)
            total += c;
        std::printf("%-40s %.3f cores;", what, total);
        for (const auto &[name, c] : per)
            if (c >= 0.005)
                std::printf(" %s %.3f", qPrintable(name), c);
        std::printf("\n");
        std::fflush(stdout);
        return total;
    };
    auto rightClickAt = [&](const QPoint &at) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", display);
        p.setProcessEnvironment(e);
        p.start("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
        p.waitForFinished(5000);
        QThread::msleep(700);
    };

    const double mainView = measure("Main View, live panes playing:");
    readXwd(screen).save(shots + "/local_playback_cpu_main_view.png");

    // manual recordings of the recorder's first channel (third pane) and its second (fourth
    // pane): "Manual recording" > "Open" of each pane's menu, and "Close" 20 s later
    const QPoint channelPane(1635, 237), secondChannelPane(524, 500);
    const QString day = QDate::currentDate().toString("yyyyMMdd");
    const QString folder = bin + "/video/127.0.0.13/" + day + "/CH_01";
    const QString secondFolder = bin + "/video/127.0.0.13/" + day + "/CH_02";
    for (const QPoint &pane : {channelPane, secondChannelPane}) {
        click(display, pane);
        rightClickAt(pane);
        keys(display, {"Down", "Down", "Down", "Down", "Right", "Return"});
    }
    QThread::msleep(20000);
    for (const QPoint &pane : {channelPane, secondChannelPane}) {
        rightClickAt(pane);
        keys(display, {"Down", "Down", "Down", "Down", "Right", "Down", "Return"});
        QThread::msleep(1500);
        keys(display, {"Escape"});
    }
    readXwd(screen).save(shots + "/local_playback_cpu_recorded.png");
    QStringList files;
    auto oneRecording = [&](const QString &in) {
        files = QDir(in).entryList({"*.mp4"}, QDir::Files);
        return files.size() == 1 && QDir(in).entryList({"*.part"}, QDir::Files).isEmpty();
    };
    const bool second = waitFor([&] { return oneRecording(secondFolder); }, 10000);
    waitFor([&] { return oneRecording(folder); }, 10000);
    if (files.size() != 1) {
        readXwd(screen).save(shots + "/local_playback_cpu_recording.png");
        std::fprintf(stderr, "no manual recording in %s\n", qPrintable(folder));
        return 1;
    }
    if (!second)
        std::fprintf(stderr, "no manual recording in %s: no second cell\n", qPrintable(secondFolder));
    const double length = run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                          folder + "/" + files.first()}).trimmed().toDouble();

    // the page from its tab
    click(display, QPoint(609, 40));
    QThread::msleep(4000);
    readXwd(screen).save(shots + "/local_playback_cpu_idle.png");
    const double idle = measure("Local Video Playback, nothing playing:");

    // the recorder in the device tree, then its first channel: today's recording plays
    const QRect cell(260, 110, 760, 380), otherCell(1100, 110, 760, 380);
    // its row chosen, then Right expands it (with Direct3D the first click on the page after
    // it opened was lost: a click on the arrow expanded nothing)
    click(display, QPoint(115, 400));
    QThread::msleep(500);
    click(display, QPoint(115, 400));
    QThread::msleep(300);
    keys(display, {"Right"});
    QThread::msleep(1500);
    auto movesIn = [&](const QList<QRect> &rects, int timeoutMs) {
        QImage before = readXwd(screen);
        return waitFor([&] {
            QThread::msleep(300);
            const QImage now = readXwd(screen);
            bool moving = true;
            for (const QRect &r : rects)
                moving = moving && changedPixels(before, now, r) > 200;
            before = now;
            return moving;
        }, timeoutMs);
    };
    click(display, QPoint(125, 419));
    QElapsedTimer played;
    played.start();
    if (!movesIn({cell}, 20000)) {
        readXwd(screen).save(shots + "/local_playback_cpu_playing.png");
        std::fprintf(stderr, "the recording does not play (%s)\n", qPrintable(shots + "/local_playback_cpu_playing.png"));
        return 1;
    }
    readXwd(screen).save(shots + "/local_playback_cpu_playing_start.png");   // the picture and marker moving on
    const double playing = measure("Local Video Playback, playing:");
    readXwd(screen).save(shots + "/local_playback_cpu_playing.png");

    // the second channel's row plays its recording in the next cell beside it
    double twoCells = -1;
    if (second) {
        click(display, QPoint(125, 438));
        const bool both = movesIn({cell, otherCell}, 10000);
        readXwd(screen).save(shots + "/local_playback_cpu_two_cells.png");
        if (both)
            twoCells = measure("Local Video Playback, two cells playing:");
        else
            std::fprintf(stderr, "the two cells do not play (%s)\n", qPrintable(shots + "/local_playback_cpu_two_cells.png"));
    }

    // on to the end: the wall time to the picture's last change
    auto lastChangeMs = [&](const QElapsedTimer &since, qint64 limitMs, const QRect &in) {
        qint64 lastChange = since.elapsed();
        QElapsedTimer quiet;
        quiet.start();
        QImage before = readXwd(screen);
        while (quiet.elapsed() < 4000 && since.elapsed() < limitMs) {
            QThread::msleep(200);
            const QImage now = readXwd(screen);
            if (changedPixels(before, now, in) > 200) {
                lastChange = since.elapsed();
                quiet.restart();
            }
            before = now;
        }
        return lastChange;
    };
    const double playSeconds = double(lastChangeMs(played, qint64(length * 1000) + 30000, cell)) / 1000.0;
    std::printf("recording %.2f s long, played in %.2f s of wall time\n", length, playSeconds);
    lastChangeMs(played, qint64(length * 1000) + 60000, QRect(260, 110, 1600, 760));   // both at their ends
    readXwd(screen).save(shots + "/local_playback_cpu_ended.png");

    // the play button after the day's last file ended plays the current device's file again
    click(display, QPoint(910, 971));
    const bool playsAgain = movesIn({second ? otherCell : cell}, 8000);
    std::printf("play after the end: %s\n", playsAgain ? "plays the file again" : "nothing plays");
    readXwd(screen).save(shots + "/local_playback_cpu_played_again.png");
    // a click on the segment and a seek (a drag of the strip) after the end: the time line
    // zoomed in at its marker (the red line) to see the segment
    const QRect current = second ? otherCell : cell;
    bool clickPlays = false, seekPlays = false;
    auto xdo = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", display);
        p.setProcessEnvironment(e);
        p.start("xdotool", args);
        p.waitForFinished(10000);
    };
    // the marker's left edge, read below the pointer (kept at the strip's top); the strip
    // reaches the screen's right edge, where the zoom takes a late hour's marker
    auto markerX = [&] {
        const QImage now = readXwd(screen);
        for (int x = 240; x < now.width(); ++x) {
            const QRgb p = now.pixel(x, 1072);
            if (qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 130)
                return x;
        }
        return -1;
    };
    auto toEnd = [&] {
        QElapsedTimer since;
        since.start();
        lastChangeMs(since, qint64(length * 1000) + 20000, current);
    };
    toEnd();
    int mx = markerX();
    // zoomed in steps, the pointer kept on the marker (the zoom keeps the time under it)
    for (int i = 0; i < 10 && mx > 0; ++i) {
        xdo({"mousemove", QString::number(mx), "1000"});
        xdo({"click", "--repeat", "6", "--delay", "40", "4"});
        QThread::msleep(300);
        const int now = markerX();
        if (now < 0)
            break;
        mx = now;
    }
    // the recording's segment by its colour (the time line's record blue), the run of it
    // nearest the marker: wherever the zoom left the marker (inside, at an edge of the strip,
    // beside the segment), whatever the hour the recording was made at
    auto segmentRun = [&] {
        const QImage now = readXwd(screen);
        QPair<int, int> best(-1, -1);
        int bestDistance = INT_MAX;
        for (int x = 240; x < now.width();) {
            if (!near(now.pixel(x, 1072), qRgb(0, 0, 255), 24)) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < now.width() && near(now.pixel(x, 1072), qRgb(0, 0, 255), 24))
                ++x;
            const int right = x - 1;
            const int distance = mx < left ? left - mx : mx > right ? mx - right : 0;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = {left, right};
            }
        }
        return best;
    };
    const QPair<int, int> run = segmentRun();
    const int width = run.first < 0 ? 0 : run.second - run.first + 1;
    std::printf("the segment is %d pixels wide on the zoomed time line (x %d..%d, marker at %d)\n", width, run.first,
                run.second, mx);
    readXwd(screen).save(shots + "/local_playback_cpu_ended_zoomed.png");
    if (mx > 0 && width >= 6) {
        click(display, QPoint((run.first + run.second) / 2, 1040));   // a click on the segment, inside it
        clickPlays = movesIn({current}, 8000);
        std::printf("a click on the segment after the end: %s\n", clickPlays ? "plays from there" : "nothing plays");
        readXwd(screen).save(shots + "/local_playback_cpu_segment_click.png");
        toEnd();
        mx = markerX();
    }
    if (mx > 0 && width >= 6) {
        // the strip dragged to the right under the marker: a seek back into the segment
        const int from = std::min(mx + 100, 1880);
        xdo({"mousemove", QString::number(from), "1040", "mousedown", "1"});
        for (int step = 1; step <= 8; ++step)
            xdo({"mousemove", QString::number(from + step * width / 2 / 8), "1040"});
        xdo({"mouseup", "1"});
        seekPlays = movesIn({current}, 8000);
        std::printf("a seek after the end: %s\n", seekPlays ? "plays from there" : "nothing plays");
        readXwd(screen).save(shots + "/local_playback_cpu_seek.png");
    } else {
        std::printf("the time line's marker was not found\n");
    }
    // playing again (after the end the play button plays the file again), then paused from
    // the play button
    if (!movesIn({current}, 2000)) {
        click(display, QPoint(910, 971));
        movesIn({current}, 8000);
    }
    QThread::msleep(1000);
    click(display, QPoint(910, 971));
    QThread::msleep(2000);
    readXwd(screen).save(shots + "/local_playback_cpu_paused.png");
    const double pausedCpu = measure("Local Video Playback, paused:");

    // the device playback page from its tab, nothing playing there
    click(display, QPoint(761, 40));
    QThread::msleep(4000);
    readXwd(screen).save(shots + "/local_playback_cpu_device_page.png");
    const double devicePage = measure("Device Video Playback, nothing playing:");

    // at rest as Main View is: its live panes go on streaming behind the other pages
    const double restBar = mainView + 0.05;
    const bool atRest = idle < restBar && pausedCpu < restBar && devicePage < restBar;
    const bool realTime = qAbs(playSeconds - length) < 1.5;
    // a playing cell costs what a live pane of the picture does plus its decoding: one above
    // the page at rest at most 0.1 cores, two at most 0.2
    const bool cellsCheap = playing - idle < 0.1 && (twoCells < 0 || twoCells - idle < 0.2);
    const bool endSteps = playsAgain && clickPlays && seekPlays;
    std::printf("Main View %.3f, nothing playing %.3f, playing %.3f, two cells playing %.3f, paused %.3f, device "
                "playback page %.3f cores\n",
                mainView, idle, playing, twoCells, pausedCpu, devicePage);
    std::printf("bar: nothing playing, paused and the device playback page under Main View's figure + 0.05 "
                "(%.3f cores): %s\n", restBar, atRest ? "PASS" : "FAIL");
    std::printf("bar: played at real time: %s\n", realTime ? "PASS" : "FAIL");
    std::printf("bar: one cell playing %.3f, two %.3f cores above the page at rest (under 0.1 and 0.2): %s\n",
                playing - idle, twoCells < 0 ? -1.0 : twoCells - idle, cellsCheap ? "PASS" : "FAIL");
    std::printf("bar: after the day's last file ended, play, a click on the segment and a seek play: %s\n",
                endSteps ? "PASS" : "FAIL");
    std::fflush(stdout);

    ::kill(pid_t(pid), SIGTERM);
    demo.waitForFinished(15000);
    return atRest && realTime && cellsCheap && endSteps ? 0 : 1;
}
