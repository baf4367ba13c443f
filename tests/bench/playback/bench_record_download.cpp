// The device playback window's LAN record download into MP4 against devsim's unpaced
// download (10 minutes of 1080p), beside ffmpeg doing the same work in the same run:
// - a camera without sound against `ffmpeg -c copy` remuxing the same video elementary
//   stream (the devsim clip, dumped) into MP4;
// - a camera with G.711 sound (transcoded to AAC by the writer) against ffmpeg remuxing the
//   same video and encoding the same G.711 stream to AAC.
// Prints media seconds per wall second and MB/s of each; the bar is 90 % of ffmpeg's
// throughput for both.

#include "test_support.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "pattern_encoder.h"
#include "record_wnd.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kSpanS = 600;

void put(char *field, size_t size, const QByteArray &text) { qstrncpy(field, text.constData(), uint(size)); }

QString firstFile(const QString &dir, const QString &suffix)
{
    QDirIterator it(dir, {"*" + suffix}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

void addCamera(VantoraClientFunction &client, const DevSim &sim, int index, const QByteArray &serial)
{
    const QByteArray addr = sim.address(index).toLatin1();
    DKV_DEV_INFO rec;
    resetDevInfo(&rec);
    rec.eDevKind = DEV_KIND_LAN_IPC;
    put(rec.szDevKey, sizeof rec.szDevKey, addr);
    put(rec.szDevId, sizeof rec.szDevId, serial);
    put(rec.devLoginUser, sizeof rec.devLoginUser, "admin");
    put(rec.devLoginPassword, sizeof rec.devLoginPassword, "pw");
    rec.iCmdPort = sim.port(index);
    rec.iOnlineState = 1;
    client.getDevInfoManager()->addDevInfo(addr, &rec);
    Global::instance()->addDevice(&rec);
}

// one download of the span through the window into its own record folder; the wall
// seconds from the SDK call to the finished text, or < 0
double download(const QByteArray &serial, const QString &recordDir, QString *file)
{
    TStoragePaths paths{};
    put(paths.backupPath, sizeof paths.backupPath, recordDir.toUtf8());
    put(paths.snapshotPath, sizeof paths.snapshotPath, (recordDir + "-pic").toUtf8());
    put(paths.manualRecordPath, sizeof paths.manualRecordPath, (recordDir + "-vid").toUtf8());
    Global::instance()->setSystemConfig(&paths);

    RecordWnd w;
    const QDateTime start(QDate::currentDate().addDays(-1), QTime(13, 0));
    w.findChildren<QDateTimeEdit *>().value(0)->setDateTime(start);
    w.findChildren<QDateTimeEdit *>().value(1)->setDateTime(start.addSecs(int(kSpanS)));
    w.startDownload(Global::instance()->findRecordWndDevice(QString::fromLatin1(serial)));
    while (w.isDownloadPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // wait in the event loop (a busy processEvents loop would take a core from the download)
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (w.downloadProgressLabel().startsWith("Download finished") || w.downloadProgressLabel().startsWith("Download failed")
            || t.elapsed() > 600000)
            loop.quit();
    });
    check.start(5);
    loop.exec();
    check.stop();
    const double seconds = t.elapsed() / 1000.0;
    *file = firstFile(recordDir, ".mp4");
    if (!w.downloadProgressLabel().startsWith("Download finished") || file->isEmpty()) {
        std::fprintf(stderr, "download of %s did not finish: %s\n", serial.constData(),
                     qPrintable(w.downloadProgressLabel()));
        return -1;
    }
    return seconds;
}

// the file's duration as ffprobe reads it
double probedSeconds(const QString &file)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

double timedFfmpeg(const QStringList &args)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    p.waitForFinished(600000);
    const double s = t.elapsed() / 1000.0;
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return s;
}

bool report(const char *what, double windowS, const QString &file, const char *ffWhat, double ffS)
{
    const double ratio = (kSpanS / windowS) / (kSpanS / ffS);
    const double mb = QFileInfo(file).size() / 1e6;
    std::printf("%s\n  window download: %.2f s: %.0f media s/s, %.0f MB/s (%.1f MB)\n", what, windowS, kSpanS / windowS,
                mb / windowS, mb);
    std::printf("  %s: %.2f s: %.0f media s/s, %.0f MB/s\n", ffWhat, ffS, kSpanS / ffS, mb / ffS);
    std::printf("  window / ffmpeg: %.0f %% (bar 90 %%): %s\n", ratio * 100, ratio >= 0.9 ? "met" : "missed");
    return ratio >= 0.9;
}

} // namespace

int main(int argc, char **argv)
{
    vantora::test::prepareTestEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    appRootDir = dir.path();
    initLocalConfig(dir.path().toStdString());
    renderMode = 1;
    VantoraClientFunction client(nullptr);
    g_clientFunction = &client;

    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    for (int i = 0; i < 2; ++i) {
        DeviceConfig d;
        d.name = "Camera";
        d.password = "pw";
        d.serial = i == 0 ? "BENCHMUTE" : "BENCHSOUND";
        d.address = vantora::test::privateLoopbackNet() + QString::number(31 + i);
        d.main = {1920, 1080, 25, 4000000, 1};
        d.downloadSpeed = 0;   // unpaced
        d.recordDays = 2;
        d.audio = i == 1;
        c.devices << d;
    }
    DevSim sim;
    QString error;
    if (!sim.start(c, &error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    addCamera(client, sim, 0, "BENCHMUTE");
    addCamera(client, sim, 1, "BENCHSOUND");

    QString mute, sound;
    const double muteS = download("BENCHMUTE", dir.filePath("rec-mute"), &mute);
    const double soundS = download("BENCHSOUND", dir.filePath("rec-sound"), &sound);
    if (muteS < 0 || soundS < 0)
        return 1;
    for (const QString &f : {mute, sound}) {
        // a fast download only counts when the whole span is in the file
        const double probed = probedSeconds(f);
        if (std::abs(probed - kSpanS) > 1) {
            std::fprintf(stderr, "%s holds %.2f s, not %.0f s\n", qPrintable(f), probed, kSpanS);
            return 1;
        }
    }

    // the same elementary streams, dumped: the video of the download, and devsim's G.711
    // tone for the span (one 40 ms block, as the device sends it, over and over)
    const QString es = dir.filePath("clip.h264"), g711 = dir.filePath("tone.ul");
    if (timedFfmpeg({"-i", mute, "-map", "0:v", "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264", es}) < 0)
        return 1;
    {
        double phase = 0;
        const QByteArray block = PatternEncoder::tone(320, &phase);
        QFile f(g711);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < int(kSpanS * 25); ++i)
            f.write(block);
    }
    const double copyS = timedFfmpeg({"-f", "h264", "-framerate", "25", "-i", es, "-c", "copy", dir.filePath("ff1.mp4")});
    const double aacS = timedFfmpeg({"-f", "h264", "-framerate", "25", "-i", es, "-f", "mulaw", "-ar", "8000", "-ac", "1",
                                     "-i", g711, "-c:v", "copy", "-c:a", "aac", "-b:a", "24k", dir.filePath("ff2.mp4")});
    if (copyS < 0 || aacS < 0)
        return 1;
    std::printf("%.0f s of 1080p at 4 Mbit/s, devsim unpaced\n", kSpanS);
    const bool a = report("camera without sound", muteS, mute, "ffmpeg -c copy", copyS);
    const bool b = report("camera with G.711 sound (AAC in the file)", soundS, sound,
                          "ffmpeg -c:v copy -c:a aac", aacS);
    std::printf("with sound against the video-only remux: %.0f %% (for comparison, no bar)\n",
                copyS / soundS * 100);
    g_clientFunction = nullptr;
    return a && b ? 0 : 1;
}
