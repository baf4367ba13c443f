// What the program keeps over a long run: `make run`'s scripts/run-demo on a private Xvfb in a
// network namespace of its own, the first run's Login clicked; the one-click add's five live
// panes (two cameras, the recorder's channels 1-3), the demo cloud account signed in from the
// device list and its second camera opened, the ONVIF camera found by an ONVIF search on the
// device management page, added and opened: seven panes of the real 3 x 3 grid, all recording
// by hand (the toolbar's record button). Then, optionally, a healthy phase (a warm-up, then
// hours with no outage), then outage cycles: every devsim of the tree is killed (SIGKILL), started
// again with the same configuration after the outage, and left alone for the rest of the cycle.
//
// Printed after each cycle and every ten minutes of the healthy phase: the program's resident
// memory (VmRSS), the heap in use and the allocator's arena size (mallinfo2, which the program
// writes to a file every 2 s when VANTORA_HEAP_STATS names one), file descriptors (/proc/PID/fd)
// and threads (/proc/PID/task); after each outage, how long until every pane moved again and
// every recording went on into a new file. Bars: after 5 cycles' warm-up, resident memory grows
// less than 0.2 MB a cycle (least-squares slope over the rest); healthy, less than 1 MB an hour
// after the warm-up; file descriptors and threads flat (slopes under 0.1 a cycle and 1 an hour:
// Qt's pooled threads come and go, a leak stays); every pane and recording back after every outage.
//
// Usage: bench_soak [cycles=20] [outage s=20] [cycle s=75] [healthy hours=0] [healthy warm-up
//        min=10] [program=build/bin/Vantora]
// VANTORA_SOAK_HEAPTRACK=FILE runs the program under heaptrack (heaptrack -o FILE), for
// heaptrack_print afterwards; it is killed at the end, so its "leaked" allocations are what
// it held then. VANTORA_SOAK_SILENT=1 makes each outage a silent one, a cable pulled at a
// switch: devsim keeps running and every packet to and from its sockets is dropped (nftables,
// in the bench's own namespace) for the outage, then let through again; printed then also
// devsim's resident memory and established links, which a silent peer must not leave behind.
// VANTORA_SOAK_BIN=DIR copies devsim and the libraries from DIR instead of the build's bin
// folder (an older build beside the new one).

#include "test_support.h"
#include "xvfb_screen.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace xvfb_screen;
using vantora::test::waitFor;

namespace {

constexpr int kPanes = 7;          // panes 0-4: the one-click add's, 5: the cloud camera, 6: ONVIF
constexpr int kWarmupCycles = 5;

QRect pane(int i) { return QRect(300 + (i % 3) * 558, 160 + (i / 3) * 318, 440, 200); }

struct Sample {
    double rssMb = 0, heapMb = -1, arenaMb = -1, mmapMb = -1, cpuSeconds = 0;
    int fds = 0, threads = 0, arenas = -1;
};

Sample sample(qint64 pid, const QString &heapFile)
{
    Sample s;
    QFile status(QString("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                s.rssMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            s.cpuSeconds = (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    s.fds = QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
    s.threads = QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    QFile heap(heapFile);
    if (heap.open(QIODevice::ReadOnly)) {
        const QString line = QString::fromLatin1(heap.readAll());
        const auto field = [&](const char *name) {
            const auto m = QRegularExpression(QString("\\b%1=(\\d+)").arg(name)).match(line);
            return m.hasMatch() ? m.captured(1).toDouble() / 1048576.0 : -1.0;
        };
        s.heapMb = field("in_use");
        s.arenaMb = field("arena");
        s.mmapMb = field("mmap");
        const auto m = QRegularExpression("\\barenas=(\\d+)").match(line);
        s.arenas = m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    return s;
}

// Least-squares slope of y over x.
double slope(const std::vector<double> &x, const std::vector<double> &y)
{
    const size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return 0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i)
        mx += x[i], my += y[i];
    mx /= double(n), my /= double(n);
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i)
        num += (x[i] - mx) * (y[i] - my), den += (x[i] - mx) * (x[i] - mx);
    return den > 0 ? num / den : 0;
}

std::vector<double> asDoubles(const std::vector<int> &v) { return std::vector<double>(v.begin(), v.end()); }

// The recordings in writing: "device[/CH_nn]" (the day folder left out) to its newest file.
QMap<QString, QString> recordingFiles(const QString &video)
{
    QMap<QString, QString> newest;
    QDirIterator it(video, {"*.mp4", "*.mp4.part"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QStringList parts = f.mid(video.size() + 1).split('/');
        if (parts.size() < 3)
            continue;
        const QString name = parts.takeLast();
        parts.removeAt(1);   // the day
        const QString key = parts.join('/');
        if (!newest.contains(key) || QFileInfo(newest[key]).fileName() < name)
            newest[key] = f;
    }
    return newest;
}

struct Demo {
    vantora::test::TempProgramDir tree;
    QString bin, display, shots, devsimConfig;
    QProcess xvfb, demo, devsim;
    qint64 pid = 0;

    QImage screen() { return readXwd(tree.filePath("fb/Xvfb_screen0")); }

    // Every pane moves: two screens a second apart differ in each, and none is dark.
    bool panesMove(QImage *last, QString *which = nullptr, QVector<bool> *moving = nullptr)
    {
        const QImage first = screen();
        QTest::qWait(1000);
        *last = screen();
        QStringList still;
        for (int i = 0; i < kPanes; ++i) {
            const bool moves = !(first.isNull() || last->isNull() || blackShare(first, pane(i)) > 0.3
                                 || blackShare(*last, pane(i)) > 0.3 || changed(first, *last, pane(i)) < 100);
            if (!moves)
                still << QString::number(i);
            if (moving)
                (*moving)[i] = moves;
        }
        if (which)
            *which = still.join(',');
        return still.isEmpty();
    }

    // A double-click on the device tree's row plays the device in pane `index`.
    bool opensInto(int index, const QPoint &row)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            click(display, row, 1, 2);
            if (waitFor([&] {
                    const QImage a = screen();
                    QTest::qWait(1000);
                    const QImage b = screen();
                    return !a.isNull() && !b.isNull() && blackShare(b, pane(index)) < 0.3 && changed(a, b, pane(index)) > 100;
                }, 20000))
                return true;
        }
        return false;
    }

    QList<qint64> devsimPids()
    {
        QList<qint64> pids;
        const QString exe = QFileInfo(bin + "/devsim").canonicalFilePath();
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 p = e.toLongLong(&number);
            if (number && QFile::symLinkTarget("/proc/" + e + "/exe") == exe)
                pids << p;
        }
        return pids;
    }

    // A silent outage: every packet to or from a socket devsim listens on is dropped
    // (both ends of each of its links and devsim's own links to itself), devsim itself
    // untouched. False when nftables refused.
    bool silence(bool on)
    {
        if (!on)
            return QProcess::execute("nft", {"delete", "table", "inet", "soak_silent"}) == 0;
        QStringList pairs, ports;
        QProcess ss;
        ss.start("ss", {"-Hltunp"});
        ss.waitForFinished(10000);
        const QList<qint64> pids = devsimPids();
        for (const QString &line : QString::fromLocal8Bit(ss.readAllStandardOutput()).split('\n')) {
            bool ours = false;
            for (const qint64 p : pids)
                ours = ours || line.contains(QString("pid=%1,").arg(p));
            const QStringList f = line.simplified().split(' ');
            if (!ours || f.size() < 5)
                continue;
            const QString local = f[4];
            const int colon = local.lastIndexOf(':');
            const QString address = local.left(colon), port = local.mid(colon + 1);
            if (address == "*" || address == "0.0.0.0" || address == "[::]" || address.startsWith("["))
                ports << port;
            else
                pairs << address + " . " + port;
        }
        pairs.removeDuplicates();
        ports.removeDuplicates();
        QString rules = "table inet soak_silent {\n chain out {\n  type filter hook output priority 0; policy accept;\n";
        if (!pairs.isEmpty()) {
            rules += "  ip daddr . th dport { " + pairs.join(", ") + " } drop\n";
            rules += "  ip saddr . th sport { " + pairs.join(", ") + " } drop\n";
        }
        if (!ports.isEmpty()) {
            rules += "  th dport { " + ports.join(", ") + " } drop\n";
            rules += "  th sport { " + ports.join(", ") + " } drop\n";
        }
        rules += " }\n}\n";
        QProcess nft;
        nft.start("nft", {"-f", "-"});
        nft.write(rules.toUtf8());
        nft.closeWriteChannel();
        nft.waitForFinished(10000);
        if (nft.exitCode() != 0 || pairs.isEmpty()) {
            std::fprintf(stderr, "nft refused the silent outage (%d sockets): %s\n%s", int(pairs.size() + ports.size()),
                         nft.readAllStandardError().constData(), qPrintable(rules));
            return false;
        }
        return true;
    }

    // devsim's resident memory and its established TCP links (what ss lists), all and on
    // the cloud relay's port
    QString devsimLinks()
    {
        double rss = 0;
        QSet<QString> inodes;
        for (const qint64 p : devsimPids()) {
            QFile status(QString("/proc/%1/status").arg(p));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        rss += line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            const QDir fd(QString("/proc/%1/fd").arg(p));
            for (const QString &e : fd.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
                const QString target = QFile::symLinkTarget(fd.filePath(e));
                if (target.contains("socket:["))
                    inodes << target.mid(target.indexOf('[') + 1).chopped(1);
            }
        }
        int links = 0, relay = 0;
        for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            QFile f(table);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QList<QByteArray> c = line.simplified().split(' ');
                if (c.size() < 10 || c[3] != "01" || !inodes.contains(QString::fromLatin1(c[9])))
                    continue;
                ++links;
                if (c[1].endsWith(":481C"))   // 18460
                    ++relay;
            }
        }
        return QString("devsim rss %1 MB, links %2 (relay %3)").arg(rss, 0, 'f', 1).arg(links).arg(relay);
    }

    ~Demo()
    {
        // what was started from the copied program directory (Vantora, devsim, heaptrack's
        // helper), by its executable's path only
        const QString root = QFileInfo(bin).canonicalFilePath() + "/";
        vantora::test::killStartedFrom(root);
        devsim.waitForFinished(5000);
        demo.waitForFinished(5000);
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
};

bool fail(Demo &d, const char *what, const QString &shot)
{
    d.screen().save(d.shots + "/soak_" + shot + ".png");
    std::fprintf(stderr, "%s (%s)\n", what, qPrintable(d.shots + "/soak_" + shot + ".png"));
    return false;
}

// Copies the program, starts Xvfb and the demo, and brings up the seven recording panes.
bool setUp(Demo &d, const QString &program)
{
    d.bin = d.tree.filePath("bin");
    for (const char *f : {"bin", "fb", "tmp", "home"})
        QDir().mkpath(d.tree.filePath(f));
    const QString built = qEnvironmentVariableIsEmpty("VANTORA_SOAK_BIN") ? vantora::test::binDir()
                                                                          : qEnvironmentVariable("VANTORA_SOAK_BIN");
    bool copied = QFile::copy(program, d.bin + "/Vantora");
    for (const QString &f : QDir(built).entryList({"devsim", "*.so", "*.qm", "*.css", "*.qss", "*.ico"}, QDir::Files))
        copied = copied && QFile::copy(built + "/" + f, d.bin + "/" + f);
    for (const QString &folder : {QString("Skin"), QString("translations")})
        copied = copied && QProcess::execute("cp", {"-r", built + "/" + folder, d.bin + "/" + folder}) == 0;
    {
        // English captions: this machine may have no font for the Chinese ones
        QFile ini(d.bin + "/vantora.ini");
        copied = copied && ini.open(QIODevice::WriteOnly) && ini.write("[UI_CONFIG]\nLanguageType=1\n") > 0;
    }
    const QString heaptrack = qEnvironmentVariable("VANTORA_SOAK_HEAPTRACK");
    if (copied && !heaptrack.isEmpty()) {
        // run-demo starts ./Vantora: a script that runs the program file under heaptrack
        copied = QFile::rename(d.bin + "/Vantora", d.bin + "/Vantora.bin");
        QFile wrapper(d.bin + "/Vantora");
        copied = copied && wrapper.open(QIODevice::WriteOnly)
                 && wrapper.write(QString("#!/bin/sh\nexec heaptrack -o '%1' \"$(dirname \"$0\")/Vantora.bin\" \"$@\"\n")
                                      .arg(heaptrack).toUtf8()) > 0;
        wrapper.close();
        copied = copied && wrapper.setPermissions(wrapper.permissions() | QFile::ExeOwner);
    }
    if (!copied) {
        std::fprintf(stderr, "the program copy could not be made\n");
        return false;
    }
    d.shots = vantora::test::buildDir() + "/tests/screenshots";
    QDir().mkpath(d.shots);
    d.devsimConfig = vantora::test::sourceDir() + "/devsim/demo.json";

    d.xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-fbdir", d.tree.filePath("fb"), "-nolisten",
                          "tcp", "-br", "-noreset"});
    QByteArray number;
    if (!d.xvfb.waitForStarted(5000) || !waitFor([&] {
            number += d.xvfb.readAllStandardOutput();
            return number.contains('\n');
        }, 10000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    d.display = ":" + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *k : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "LIBGL_ALWAYS_SOFTWARE"})
        env.remove(k);
    env.insert("DISPLAY", d.display);
    env.insert("HOME", d.tree.filePath("home"));
    env.insert("TMPDIR", d.tree.filePath("tmp"));
    env.insert("VANTORA_HEAP_STATS", d.tree.filePath("heap.txt"));
    env.insert("VANTORA_HEAP_STATS_MS", "2000");
    d.demo.setProcessEnvironment(env);
    d.devsim.setProcessEnvironment(env);
    d.demo.setWorkingDirectory(vantora::test::sourceDir());
    d.demo.setProcessChannelMode(QProcess::MergedChannels);
    d.demo.setStandardOutputFile(d.tree.filePath("demo.log"));
    d.demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", d.tree.path()});

    // the login dialog's Login (the left one of the green pair), as the first run's "admin"
    const QSize loginSize(532, 352);
    const QRgb green = qRgb(0x21, 0xb0, 0x3e);
    QRect dialog;
    if (!waitFor([&] { return !(dialog = findWindowOfSize(d.display, loginSize)).isNull(); }, 90000))
        return fail(d, "no login dialog", "login");
    QRect pair;
    if (!waitFor([&] {
            const QRect now = findWindowOfSize(d.display, loginSize);
            if (!now.isNull())
                dialog = now;
            pair = QRect();
            const QImage s = d.screen();
            const QRect row(dialog.x(), dialog.y() + 230, dialog.width(), 70);
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    if (s.valid(x, y) && near(s.pixel(x, y), green, 16))
                        pair |= QRect(x, y, 1, 1);
            return pair.width() > 150;
        }, 60000)
        || !click(d.display, QPoint(pair.left() + 30, pair.center().y())))
        return fail(d, "the login dialog's button was not found", "login");

    // the one-click add's five panes
    QImage shot;
    const auto firstFive = [&] {
        const QImage a = d.screen();
        QTest::qWait(1000);
        shot = d.screen();
        for (int i = 0; i < 5; ++i)
            if (a.isNull() || shot.isNull() || blackShare(shot, pane(i)) > 0.3 || changed(a, shot, pane(i)) < 100)
                return false;
        return true;
    };
    if (!waitFor(firstFive, 120000))
        return fail(d, "the one-click add's panes do not play", "first_five");
    QTest::qWait(3000);

    // the demo cloud account from the device list's "login cloud account"
    if (!click(d.display, QPoint(125, 252)) || !waitFor([&] {
            return !(dialog = findWindowOfSize(d.display, loginSize)).isNull();
        }, 20000))
        return fail(d, "no cloud login dialog", "cloud_login");
    QTest::qWait(1500);
    dialog = findWindowOfSize(d.display, loginSize);
    if (!click(d.display, dialog.topLeft() + QPoint(287, 136)) || !type(d.display, "demo@vantora.test")
        || !click(d.display, dialog.topLeft() + QPoint(287, 180)) || !type(d.display, "demo-790581")
        || !click(d.display, dialog.topLeft() + QPoint(206, 268))
        || !waitFor([&] { return findWindowOfSize(d.display, loginSize).isNull(); }, 30000))
        return fail(d, "the cloud login did not end", "cloud_login");
    QTest::qWait(4000);
    // its second camera, from the cloud tree, into the first free pane (a slow start, as under
    // heaptrack, may need a second double-click)
    if (!d.opensInto(5, QPoint(132, 265)))
        return fail(d, "the cloud camera does not play", "cloud_camera");

    // the ONVIF camera: device management, "open onvif search", Start SearchDev, its row, Add Device
    click(d.display, QPoint(458, 46));
    QTest::qWait(2000);
    click(d.display, QPoint(1026, 131));
    click(d.display, QPoint(71, 131));
    const QRect firstRow(30, 188, 300, 14);
    if (!waitFor([&] { return countNear(d.screen(), firstRow, qRgb(0, 0, 0), 60) > 10; }, 30000))
        return fail(d, "the ONVIF search found nothing", "onvif_search");
    QTest::qWait(1000);
    click(d.display, QPoint(22, 195));
    click(d.display, QPoint(196, 131));
    QTest::qWait(3000);
    click(d.display, QPoint(959, 547));   // "Add device success": OK
    QTest::qWait(500);
    click(d.display, QPoint(71, 131));    // Stop SearchDev
    click(d.display, QPoint(307, 46));    // Main View
    QTest::qWait(2000);
    if (!d.opensInto(6, QPoint(119, 227)))   // 127.0.0.14, the local tree's fourth device
        return fail(d, "the ONVIF camera does not play", "onvif_camera");

    QString still;
    if (!waitFor([&] { return d.panesMove(&shot, &still); }, 60000))
        return fail(d, qPrintable("panes not playing: " + still), "seven");

    // every pane records by hand: the toolbar's record button
    click(d.display, QPoint(512, 1058));
    const QString video = d.bin + "/video";
    if (!waitFor([&] { return recordingFiles(video).size() == kPanes; }, 20000))
        return fail(d, qPrintable("recordings: " + recordingFiles(video).keys().join(',')), "recording");

    const QString exe = QFileInfo(d.bin + (heaptrack.isEmpty() ? "/Vantora" : "/Vantora.bin")).canonicalFilePath();
    for (const QString &e : QDir("/proc").entryList(QDir::Dirs))
        if (QFile::symLinkTarget("/proc/" + e + "/exe") == exe)
            d.pid = e.toLongLong();
    if (d.pid <= 0) {
        std::fprintf(stderr, "the program is not running\n");
        return false;
    }
    d.screen().save(d.shots + "/soak_start.png");
    return true;
}

void print(const char *label, double at, const Sample &s, const QString &more = QString())
{
    std::printf("%-8s %5.0f  rss %6.1f MB  heap %6.1f MB (mmap %5.1f)  arenas %6.1f MB in %3d  fds %3d  threads %3d%s\n",
                label, at, s.rssMb, s.heapMb, s.mmapMb, s.arenaMb, s.arenas, s.fds, s.threads, qPrintable(more));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    vantora::test::reexecInOwnNetworkNamespace(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(0, atoi(argv[1])) : 20;
    const int outage = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    const int cycleLength = argc > 3 ? std::max(outage + 20, atoi(argv[3])) : 75;
    const double healthyHours = argc > 4 ? std::max(0.0, atof(argv[4])) : 0.0;
    const double warmupMinutes = argc > 5 ? std::max(0.0, atof(argv[5])) : 10.0;
    const QString program = argc > 6 ? QString::fromLocal8Bit(argv[6]) : vantora::test::executable("Vantora");

    Demo d;
    QElapsedTimer clock;
    clock.start();
    if (!setUp(d, program))
        return 1;
    const QString heapFile = d.tree.filePath("heap.txt");
    const QString video = d.bin + "/video";
    std::printf("soak: %d panes playing and recording after %.0f s; pid %lld; program %s\n", kPanes,
                clock.elapsed() / 1000.0, d.pid, qPrintable(program));
    std::printf("      %d cycles of %d s (outage %d s), healthy %.2f h after %.0f min warm-up; in %s\n", cycles,
                cycleLength, outage, healthyHours, warmupMinutes, qPrintable(d.tree.path()));
    QTest::qWait(5000);
    print("start", clock.elapsed() / 1000.0, sample(d.pid, heapFile));
    bool ok = true;

    // healthy: a warm-up, then a sample every minute, printed every ten
    double healthySlope = 0;
    if (healthyHours > 0) {
        QTest::qWait(int(warmupMinutes * 60000));
        const Sample base = sample(d.pid, heapFile);
        print("healthy", 0, base, "  (after the warm-up; minutes below)");
        std::vector<double> t, rss, heap;
        std::vector<int> fds, threads;
        const int minutes = int(std::lround(healthyHours * 60));
        for (int m = 1; m <= minutes; ++m) {
            QTest::qWait(60000);
            const Sample s = sample(d.pid, heapFile);
            t.push_back(m / 60.0), rss.push_back(s.rssMb), heap.push_back(s.heapMb);
            fds.push_back(s.fds), threads.push_back(s.threads);
            if (m % 10 == 0 || m == minutes)
                print("healthy", m, s,
                      QString("  rss %1 MB/h, heap %2 MB/h so far").arg(slope(t, rss), 0, 'f', 2).arg(slope(t, heap), 0, 'f', 2));
        }
        healthySlope = slope(t, rss);
        const double fdSlope = slope(t, asDoubles(fds)), threadSlope = slope(t, asDoubles(threads));
        const bool bar = healthySlope < 1.0 && fdSlope < 1.0 && threadSlope < 1.0;
        std::printf("bar healthy: rss %.2f MB/h (heap %.2f MB/h) over %.2f h, fds %.2f/h, threads %.2f/h: %s\n",
                    healthySlope, slope(t, heap), healthyHours, fdSlope, threadSlope, bar ? "PASS" : "FAIL");
        ok = ok && bar;
    }

    // outage cycles
    std::vector<double> n, rss, heap;
    std::vector<int> fds, threads;
    int notBack = 0;
    Sample last = sample(d.pid, heapFile);
    const bool silent = qEnvironmentVariable("VANTORA_SOAK_SILENT") == "1";
    if (silent)
        std::printf("      silent outages: devsim's packets dropped, devsim left running; %s\n",
                    qPrintable(d.devsimLinks()));
    for (int c = 1; c <= cycles; ++c) {
        const QMap<QString, QString> before = recordingFiles(video);
        QElapsedTimer cycle;
        cycle.start();
        if (silent) {
            if (!d.silence(true))
                return 1;
            QTest::qWait(outage * 1000);
            d.silence(false);
        } else {
            for (const qint64 p : d.devsimPids())
                ::kill(pid_t(p), SIGKILL);
            QTest::qWait(outage * 1000);
            if (d.devsim.state() != QProcess::NotRunning)
                d.devsim.waitForFinished(5000);
            d.devsim.setWorkingDirectory(d.bin);
            d.devsim.setProcessChannelMode(QProcess::MergedChannels);
            d.devsim.setStandardOutputFile(d.tree.filePath("devsim.log"));   // this cycle's only
            d.devsim.start(d.bin + "/devsim", {"--config", d.devsimConfig});
        }
        QElapsedTimer back;
        back.start();
        const int room = (cycleLength - outage - 5) * 1000;
        QImage shot;
        QString still;
        // when each pane first moved again (the ONVIF camera's is pane 6)
        QVector<double> paneBack(kPanes, -1);
        QVector<bool> moving(kPanes, false);
        const bool panes = waitFor([&] {
            const bool all = d.panesMove(&shot, &still, &moving);
            for (int i = 0; i < kPanes; ++i)
                if (moving[i] && paneBack[i] < 0)
                    paneBack[i] = back.elapsed() / 1000.0;
            return all;
        }, room);
        const double panesBack = back.elapsed() / 1000.0;
        // each recording in a new file that keeps growing (its writes come in bursts)
        QStringList missing;
        QMap<QString, double> fileBack;
        const bool files = waitFor([&] {
            const QMap<QString, QString> now = recordingFiles(video);
            QMap<QString, qint64> sizes;
            for (auto it = before.begin(); it != before.end(); ++it)
                if (now.value(it.key()) != it.value())
                    sizes[it.key()] = QFileInfo(now.value(it.key())).size();
            QTest::qWait(3000);
            missing.clear();
            for (auto it = before.begin(); it != before.end(); ++it) {
                if (!sizes.contains(it.key()) || QFileInfo(now.value(it.key())).size() <= sizes[it.key()])
                    missing << it.key();
                else if (!fileBack.contains(it.key()))
                    fileBack[it.key()] = back.elapsed() / 1000.0;
            }
            return missing.isEmpty();
        }, int(qMax<qint64>(1000, room - back.elapsed())));
        const double filesBack = back.elapsed() / 1000.0;
        if (!panes || !files) {
            ++notBack;
            shot.save(d.shots + QString("/soak_cycle_%1.png").arg(c));
        }
        QTest::qWait(int(qMax<qint64>(0, cycleLength * 1000 - cycle.elapsed())));
        const Sample s = sample(d.pid, heapFile);
        QString more = QString("  cpu %1 %  panes back %2 s, recordings %3 s")
                           .arg(100.0 * (s.cpuSeconds - last.cpuSeconds) / (cycle.elapsed() / 1000.0), 0, 'f', 0)
                           .arg(panesBack, 0, 'f', 1).arg(filesBack, 0, 'f', 1);
        QStringList each;
        for (int i = 0; i < kPanes; ++i)
            each << (paneBack[i] < 0 ? QString("-") : QString::number(paneBack[i], 'f', 1));
        // the ONVIF camera's recording: the device folder of 127.0.0.14
        QString onvifFile = "-";
        for (auto it = fileBack.begin(); it != fileBack.end(); ++it)
            if (it.key().contains("127.0.0.14"))
                onvifFile = QString::number(it.value(), 'f', 1);
        more += QString("\n    each pane moved again after %1 s (ONVIF pane %2 s, its recording %3 s)")
                    .arg(each.join(' '), each.value(6), onvifFile);
        if (silent)
            more += "; " + d.devsimLinks();
        last = s;
        if (!panes)
            more += "  NOT BACK: panes " + still;
        if (!files) {
            more += "  NOT BACK: recordings " + missing.join(',');
            const QMap<QString, QString> now = recordingFiles(video);
            for (const QString &k : qAsConst(missing))
                more += QString("\n    %1: before %2, now %3 (%4 bytes)").arg(k, QFileInfo(before.value(k)).fileName(),
                                                                           QFileInfo(now.value(k)).fileName())
                            .arg(QFileInfo(now.value(k)).size());
        }
        print("cycle", c, s, more);
        if (::kill(pid_t(d.pid), 0) != 0) {
            std::printf("the program ended\n");
            return 1;
        }
        if (c > kWarmupCycles) {
            n.push_back(c), rss.push_back(s.rssMb), heap.push_back(s.heapMb);
            fds.push_back(s.fds), threads.push_back(s.threads);
        }
    }
    if (cycles > 0) {
        const double perCycle = slope(n, rss), heapPerCycle = slope(n, heap);
        const double fdSlope = slope(n, asDoubles(fds)), threadSlope = slope(n, asDoubles(threads));
        const bool bar = n.size() >= 2 && perCycle < 0.2 && fdSlope < 0.1 && threadSlope < 0.1 && notBack == 0;
        std::printf("bar outages: rss %.3f MB a cycle (heap in use %.3f MB a cycle) over cycles %d-%d, fds %.2f and "
                    "threads %.2f a cycle, %d outages with something not back: %s\n",
                    perCycle, heapPerCycle, kWarmupCycles + 1, cycles, fdSlope, threadSlope, notBack,
                    bar ? "PASS" : "FAIL");
        if (perCycle >= 0.2 && heapPerCycle < 0.2)
            std::printf("  the resident size grows while the heap in use does not: the allocator's arenas keep it\n");
        ok = ok && bar;
    }
    std::fflush(stdout);

    // Under heaptrack the program is killed, so that its "leaked" allocations are what it
    // held at the end (what grows shows in a diff against a run of fewer cycles: heaptrack_print
    // -d); heaptrack writes its file out once the program is gone.
    const bool traced = !qEnvironmentVariableIsEmpty("VANTORA_SOAK_HEAPTRACK");
    ::kill(pid_t(d.pid), traced ? SIGKILL : SIGTERM);
    waitFor([&] { return ::kill(pid_t(d.pid), 0) != 0; }, 30000);
    if (traced)
        waitFor([&] { return d.demo.state() == QProcess::NotRunning; }, 300000);
    return ok ? 0 : 1;
}
