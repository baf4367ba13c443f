// The device playback window's LAN record download into MP4 against devsim's unpaced
// download (10 minutes of 1080p), beside ffmpeg remuxing the same elementary stream into
// MP4 in the same run. Prints media seconds per wall second and MB/s of both; the bar is
// 90 % of ffmpeg's throughput.

#include "test_support.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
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

#include <cstdio>

namespace {

void put(char *field, size_t size, const QByteArray &text) { qstrncpy(field, text.constData(), uint(size)); }

QString firstFile(const QString &dir, const QString &suffix)
{
    QDirIterator it(dir, {"*" + suffix}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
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
    DeviceConfig d;
    d.name = "Camera";
    d.password = "pw";
    d.serial = "BENCHCAM";
    d.address = vantora::test::privateLoopbackNet() + "31";
    d.main = {1920, 1080, 25, 4000000, 1};
    d.downloadSpeed = 0;   // unpaced
    d.recordDays = 2;
    c.devices << d;
    DevSim sim;
    QString error;
    if (!sim.start(c, &error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray addr = sim.address(0).toLatin1();
    DKV_DEV_INFO rec;
    resetDevInfo(&rec);
    rec.eDevKind = DEV_KIND_LAN_IPC;
    put(rec.szDevKey, sizeof rec.szDevKey, addr);
    put(rec.szDevId, sizeof rec.szDevId, "BENCHCAM");
    put(rec.devLoginUser, sizeof rec.devLoginUser, "admin");
    put(rec.devLoginPassword, sizeof rec.devLoginPassword, "pw");
    rec.iCmdPort = sim.port(0);
    rec.iOnlineState = 1;
    client.getDevInfoManager()->addDevInfo(addr, &rec);
    Global::instance()->addDevice(&rec);
    TStoragePaths paths{};
    put(paths.backupPath, sizeof paths.backupPath, dir.filePath("rec").toUtf8());
    put(paths.snapshotPath, sizeof paths.snapshotPath, dir.filePath("pic").toUtf8());
    put(paths.manualRecordPath, sizeof paths.manualRecordPath, dir.filePath("vid").toUtf8());
    Global::instance()->setSystemConfig(&paths);

    const double spanS = 600;
    RecordWnd w;
    const QDateTime start(QDate::currentDate().addDays(-1), QTime(13, 0));
    w.findChildren<QDateTimeEdit *>().value(0)->setDateTime(start);
    w.findChildren<QDateTimeEdit *>().value(1)->setDateTime(start.addSecs(int(spanS)));
    w.startDownload(Global::instance()->findRecordWndDevice(QStringLiteral("BENCHCAM")));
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
    check.start(10);
    loop.exec();
    check.stop();
    const double windowS = t.elapsed() / 1000.0;
    const QString file = firstFile(dir.filePath("rec"), ".mp4");
    if (!w.downloadProgressLabel().startsWith("Download finished") || file.isEmpty()) {
        std::fprintf(stderr, "download did not finish: %s\n", qPrintable(w.downloadProgressLabel()));
        return 1;
    }
    const double fileMB = QFileInfo(file).size() / 1e6;

    // the same elementary stream, dumped, then remuxed by ffmpeg (timed)
    const QString es = dir.filePath("clip.h264"), out = dir.filePath("ffmpeg.mp4");
    QProcess dump;
    dump.start("ffmpeg", {"-v", "error", "-y", "-i", file, "-map", "0:v", "-c", "copy", "-bsf:v", "h264_mp4toannexb",
                          "-f", "h264", es});
    dump.waitForFinished(600000);
    QProcess remux;
    QElapsedTimer f;
    f.start();
    remux.start("ffmpeg", {"-v", "error", "-y", "-f", "h264", "-framerate", "25", "-i", es, "-c", "copy", out});
    remux.waitForFinished(600000);
    const double ffS = f.elapsed() / 1000.0;
    const double esMB = QFileInfo(es).size() / 1e6;
    if (remux.exitCode() != 0 || !QFileInfo::exists(out)) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", remux.readAllStandardError().constData());
        return 1;
    }
    const double ratio = (spanS / windowS) / (spanS / ffS);
    std::printf("window download: %.1f s for %.0f s of 1080p: %.1f media s/s, %.1f MB/s (%.1f MB with audio)\n",
                windowS, spanS, spanS / windowS, fileMB / windowS, fileMB);
    std::printf("ffmpeg -c copy:  %.1f s: %.1f media s/s, %.1f MB/s (%.1f MB video)\n", ffS, spanS / ffS, esMB / ffS,
                esMB);
    std::printf("window / ffmpeg: %.0f %% (bar 90 %%): %s\n", ratio * 100, ratio >= 0.9 ? "met" : "missed");
    g_clientFunction = nullptr;
    return ratio >= 0.9 ? 0 : 1;
}
