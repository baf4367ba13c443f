// Export of a 10-minute 1080p 25 fps recording from a card to MP4 by the export worker,
// beside ffmpeg remuxing the same recording (the generator's plain files) with
// `-c:v copy -c:a aac` in the same run, so both turn G.711 into AAC alike. Prints wall
// time and MB/s of both; the export has to reach 90 % of ffmpeg's rate.
//
//   bench_lumexa_export [--card DIR]   (a card of devsim_card, with DIR.plain beside it)
//
// Without --card it writes the card with devsim_card (a few minutes of encoding).

#include "lumexa.h"
#include "quillon.h"
#include "test_support.h"
#include "video_expor_thread_work_func.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

// the worker reports to a window; the bench waits for the finished file instead
bool exportDone(const QString &out)
{
    const QStringList names = QDir(out).entryList(QDir::Files);
    return !names.isEmpty() && names.filter(".part").isEmpty();
}

qint64 folderBytes(const QString &dir, const QString &filter)
{
    qint64 n = 0;
    for (const QFileInfo &fi : QDir(dir).entryInfoList({filter}, QDir::Files))
        n += fi.size();
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString card;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--card"))
            card = QString::fromLocal8Bit(argv[i + 1]);
    QTemporaryDir tmp;
    const qint64 start = QDateTime(QDate(2026, 10, 5), QTime(8, 0)).toSecsSinceEpoch();
    if (card.isEmpty()) {
        card = tmp.filePath("card");
        std::printf("writing the card with devsim_card ...\n");
        std::fflush(stdout);
        QProcess p;
        p.start(vantora::test::executable("devsim_card"),
                {"--out", card, "--size", "1920x1080", "--fps", "25", "--bitrate", "6000000", "--lenses", "1",
                 "--segment", "2026-10-05T08:00:00,600,0x2,0x0"});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "devsim_card failed\n");
            return 2;
        }
    }
    const QString plain = card + ".plain";
    const qint64 input = folderBytes(plain, "seg*_lens0.*");
    if (QL_InitStorage(card.toUtf8().constData(), 0) != 0) {
        std::fprintf(stderr, "cannot open the card\n");
        return 2;
    }

    // the worker, driven on its own thread as the window drives it
    const QString out = tmp.filePath("export") + "/";
    QDir().mkpath(out);
    QThread thread;
    auto *worker = new VideoExporThreadWorkFunc;
    worker->moveToThread(&thread);
    thread.start();
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(worker, "OnStartExpor", Qt::QueuedConnection, Q_ARG(QString, out),
                              Q_ARG(long, long(start + 3)), Q_ARG(long, long(start + 598)), Q_ARG(long, 1800L));
    while (!exportDone(out))
        QThread::msleep(5);
    const double exportSecs = t.elapsed() / 1000.0;
    QMetaObject::invokeMethod(worker, "OnStopExpor", Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    delete worker;
    QL_CloseStorage();

    const QString ref = tmp.filePath("ffmpeg.mp4");
    t.restart();
    const int rc = QProcess::execute(
        "ffmpeg", {"-v", "error", "-y", "-f", "h264", "-framerate", "25", "-i", QDir(plain).entryInfoList({"seg*_lens0.h264"}).value(0).filePath(), "-f",
                   "mulaw", "-ar", "8000", "-ac", "1", "-i", QDir(plain).entryInfoList({"seg*_lens0.ulaw"}).value(0).filePath(), "-c:v", "copy", "-c:a", "aac",
                   ref});
    const double ffmpegSecs = t.elapsed() / 1000.0;
    if (rc != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 2;
    }
    const double mb = input / 1e6;
    const double exportRate = mb / exportSecs, ffmpegRate = mb / ffmpegSecs;
    std::printf("input %.1f MB\n", mb);
    std::printf("export  %.2f s  %.1f MB/s  (%lld bytes written)\n", exportSecs, exportRate,
                folderBytes(out, "*.mp4"));
    std::printf("ffmpeg  %.2f s  %.1f MB/s\n", ffmpegSecs, ffmpegRate);
    const bool ok = exportRate >= 0.9 * ffmpegRate;
    std::printf("export / ffmpeg = %.0f %%: %s (needs 90 %%)\n", 100.0 * exportRate / ffmpegRate, ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
