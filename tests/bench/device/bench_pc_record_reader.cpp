// The PC recording readers on the GUI thread: one day of 48 record files over two storage
// roots, and the month scan of a 31-day month over four roots. Prints the time per call
// and the share of the day read spent asking the SDK for each file's length.

#include "devkora.h"
#include "devkora_task.h"
#include "global.h"
#include "local_config.h"
#include "media_fixtures.h"
#include "player_device.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>

using namespace vantora::test;

namespace {

QString writeRecording(const TempProgramDir &dir)
{
    media::VideoOptions vo;
    vo.frames = 250;   // 10 s
    std::string error;
    const media::EncodedVideo ev = media::makeVideo(vo, &error);
    if (!ev.ok()) {
        std::fprintf(stderr, "no encoder: %s\n", error.c_str());
        return QString();
    }
    StreamHeader header{};
    header.sHasVideo = 1;
    std::strcpy(header.video.szCodec, "H264");
    header.video.iWidth = vo.width;
    header.video.iHeight = vo.height;
    header.video.iFrameRate = vo.fps;
    const QString folder = dir.filePath("made") + "/";
    const int64_t r = DVK_Loc_StartRecordFile(&header, folder.toLocal8Bit().constData(), 3600, -1, 0, nullptr, nullptr);
    for (size_t i = 0; i < ev.frames.size(); ++i)
        DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(ev.frames[i].data()), int(ev.frames[i].size()), 1,
                                  ev.keyFrames[i] ? 1 : 0, 1765000000000.0 + double(i) * 40.0);
    DVK_Loc_StopRecordFile(r);
    const QStringList made = QDir(folder).entryList({"*.mp4"}, QDir::Files);
    return made.isEmpty() ? QString() : folder + made.first();
}

QString dayFolder(const TempProgramDir &dir, int root, const QString &day)
{
    const QString f = dir.filePath(QString("root%1/record/BENCH/%2").arg(root).arg(day));
    QDir().mkpath(f);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    DVK_Init();
    TempProgramDir dir;
    initLocalConfig(dir.path().toStdString());
    const QString file = writeRecording(dir);
    if (file.isEmpty())
        return 1;

    // 48 half-hour files of one day, alternating between two roots, with an index each
    QStringList paths;
    for (int i = 0; i < 48; ++i) {
        const QString folder = dayFolder(dir, i % 2, "20261215");
        const QString name = QString("%1%2%3-av-0.mp4").arg(i / 2, 2, 10, QChar('0')).arg(i % 2 ? "30" : "00").arg("00");
        QFile::copy(file, folder + "/" + name);
        paths << folder + "/" + name;
        QFile idx(folder + "/record.idx");
        if (!idx.exists() && idx.open(QIODevice::WriteOnly))
            idx.write(QByteArray(1440, 'A'));
    }
    // the month: a file every third day, spread over four roots
    for (int d = 1; d <= 31; d += 3)
        QFile::copy(file, dayFolder(dir, d % 4, QString("202612%1").arg(d, 2, 10, QChar('0'))) +
                              "/100000-av-0.mp4");

    auto player = PlayerDevice::create();
    player->m_dev_id = "BENCH";
    player->m_local_source = true;
    Global::instance()->addLocalReplayDevice(player, false);
    DevkoraTask task;

    LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/StorageRoots",
                                         QStringList{dir.filePath("root0"), dir.filePath("root1")});
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        task.GetRecordTimeFromFile("BENCH", "20261215");
    const double dayMs = double(t.nsecsElapsed()) / 1e6 / rounds;
    const int segments = player->getRecords("20261215").size();
    t.restart();
    for (int i = 0; i < rounds; ++i)
        for (const QString &p : paths)
            DVK_Loc_GetFileRecordTime(p.toUtf8().constData());
    const double lengthMs = double(t.nsecsElapsed()) / 1e6 / rounds;

    LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/StorageRoots",
                                         QStringList{dir.filePath("root0"), dir.filePath("root1"),
                                                     dir.filePath("root2"), dir.filePath("root3")});
    t.restart();
    for (int i = 0; i < rounds; ++i)
        task.scanLocalRecordMonth("BENCH", "20261201");
    const double monthMs = double(t.nsecsElapsed()) / 1e6 / rounds;

    std::printf("day of 48 files over 2 roots: %.1f ms per call (bar 500 ms), %d segments\n", dayMs, segments);
    std::printf("  of which DVK_Loc_GetFileRecordTime: %.1f ms (%.0f %%)\n", lengthMs, 100 * lengthMs / dayMs);
    std::printf("month scan, 31 days over 4 roots: %.2f ms per call (bar 100 ms), mask %s\n", monthMs,
                qPrintable(player->getRecordDayMask("202612")));
    Global::instance()->removeLocalReplayDevice(player);
    DVK_Cleanup();
    return 0;
}
