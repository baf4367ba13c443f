// Recordings that claim more than they hold: the box check refuses them with a reason
// before libavformat reads them, DVK_Loc_OpenFile fails with a log line, and the recovery
// leaves such a file unfinished; good recordings (ours, FFmpeg's, one cut inside its media)
// still open and play. The crafted files are those of fuzz_seeds/local_file_crafted, which
// the fuzz target's replay also runs under a 512 MB limit.

#include "devkora.h"
#include "devkora_recorder.h"
#include "media_fixtures.h"
#include "mp4_scan.h"
#include "mp4_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

DevkoraRecorder &rec = DevkoraRecorder::instance();

const QString kSeeds = QStringLiteral(VANTORA_FUZZ_SEEDS);

bool logged(const QByteArray &text)
{
    for (const QByteArray &line : rec.logs())
        if (line.contains(text))
            return true;
    return false;
}

// video frames of a file, -1 when it does not open
int framesOf(const QString &path)
{
    TV_VideoParams v;
    TV_AudioParams a;
    const int64_t h = DVK_Loc_OpenFile(path.toUtf8().constData(), &v, &a);
    if (h <= 0)
        return -1;
    int kind, size, key, video = 0;
    char *data;
    int64_t t, d;
    while (DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key) == 0) {
        video += kind == 1;
        DVK_FreeBuffer(data);
    }
    DVK_Loc_CloseFile(h);
    return video;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestDevkoraBoundedFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        rec.install();
    }

    void cleanupTestCase() { DVK_Cleanup(); }

    void craftedFilesAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");   // part of the reason the check gives
        const QDir dir(kSeeds + "/local_file_crafted");
        const QHash<QString, QString> reasons = {
            {"stsz_constant_size_80M_samples.mp4", "stsz claims 80000000 samples of 1 bytes"},
            {"stco_200M_entries.mp4", "stco claims 200000000 entries"},
            {"stsc_300M_entries.mp4", "stsc claims 300000000 entries"},
            {"stss_500M_entries.mp4", "stss claims 500000000 entries"},
            {"stts_250M_entries.mp4", "stts claims 250000000 entries"},
            {"stsz_400M_entries.mp4", "stsz claims 400000000 entries"},
            {"stts_entry_80M_samples.mp4", "stts times 80000"},
            {"trun_80M_samples.mp4", "trun brings the samples claimed to 80000"},
            {"trun_80M_entries.mp4", "trun claims 80000000 entries"},
            {"tfra_100M_entries.mp4", "tfra claims 100000000 entries"},
            {"moov_past_end.mp4", "moov of 1073741824 bytes at"},
            {"avcC_past_parent.mp4", "avcC of 2147483632 bytes does not fit in its avc1"},
        };
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), reasons.size());   // every crafted file has its case
        for (const QString &name : files) {
            QVERIFY2(reasons.contains(name), qPrintable(name));
            QTest::newRow(qPrintable(name)) << dir.filePath(name) << reasons.value(name);
        }
    }

    // Each is refused by the check with its reason, by the reader with a log line, and its
    // length is not read either; none reaches libavformat's allocations.
    void craftedFilesAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        std::string why;
        QVERIFY(!checkMp4Bounds(file.toStdString(), &why));
        QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());
        rec.clear();
        QCOMPARE(framesOf(file), -1);
        QVERIFY(logged("is refused: " + QByteArray(why.c_str())));
        QVERIFY(DVK_Loc_GetFileRecordTime(file.toUtf8().constData()) < 0);
    }

    // FFmpeg's plain and fragmented files, one of ours with sound over many fragments, and a
    // fragmented file cut inside its last media data all pass and play.
    void goodRecordingsStillPlay()
    {
        QTemporaryDir dir;
        QCOMPARE(framesOf(kSeeds + "/local_file/seed_plain.mp4"), 3);
        QCOMPARE(framesOf(kSeeds + "/local_file/seed_fragmented.mp4"), 3);

        vantora::test::media::VideoOptions o;
        o.frames = 250;
        o.gop = 10;
        const auto video = vantora::test::media::makeVideo(o);
        QVERIFY(video.ok());
        TV_VideoParams vp{};
        std::strcpy(vp.szCodec, "H264");
        vp.iWidth = video.width;
        vp.iHeight = video.height;
        vp.iFrameRate = video.fps;
        TV_AudioParams ap{};
        std::strcpy(ap.szCodec, "G711U");
        ap.iSampleRate = 8000;
        ap.iBitsPerSample = 16;
        ap.iChannels = 1;
        const QString ours = dir.filePath("ours.mp4");
        Mp4Writer writer;
        QCOMPARE(writer.open(ours.toStdString(), vp, ap), 0);
        const QByteArray tone(320, char(0xFF));
        for (size_t i = 0; i < video.frames.size(); ++i) {
            const int64_t t = int64_t(i) * 40;
            QVERIFY(writer.writeVideo(video.frames[i].data(), int(video.frames[i].size()), t, video.keyFrames[i]) >= 0);
            QVERIFY(writer.writeAudio(reinterpret_cast<const uint8_t *>(tone.constData()), tone.size(), t) >= 0);
        }
        QCOMPARE(writer.close(), 0);
        std::string why;
        QVERIFY2(checkMp4Bounds(ours.toStdString(), &why), why.c_str());
        QCOMPARE(framesOf(ours), 250);

        QByteArray cut = readAll(kSeeds + "/local_file/seed_fragmented.mp4");
        cut.chop(86 + 100);   // the closing mfra and the end of the last mdat
        const QString torn = dir.filePath("torn.mp4");
        QVERIFY(writeAll(torn, cut));
        QVERIFY2(checkMp4Bounds(torn.toStdString(), &why), why.c_str());
        QVERIFY(framesOf(torn) >= 1);
    }

    // The recovery cuts a crash's file back to its whole fragments; when those still claim
    // more than the file holds, it stays "<name>.mp4.part" with a log line.
    void recoveryLeavesCraftedFilesUnfinished()
    {
        QTemporaryDir root;
        const QString day = root.filePath("record/dev/2026-12-01");
        QVERIFY(QDir().mkpath(day));
        QByteArray torn = readAll(kSeeds + "/local_file/seed_fragmented.mp4");
        torn.chop(86 + 100);
        QVERIFY(writeAll(day + "/080000-vv-0.mp4.part", torn));
        QVERIFY(writeAll(day + "/090000-vv-0.mp4.part", readAll(kSeeds + "/local_file_crafted/trun_80M_samples.mp4")));
        rec.clear();
        QCOMPARE(DVK_Loc_RecoverRecordFiles(root.path().toUtf8().constData()), 1);
        QCOMPARE(framesOf(day + "/080000-vv-0.mp4"), 2);
        QVERIFY(QFile::exists(day + "/090000-vv-0.mp4.part"));
        QVERIFY(!QFile::exists(day + "/090000-vv-0.mp4"));
        QVERIFY(logged("cannot finish " + day.toUtf8() + "/090000-vv-0.mp4.part: trun brings the samples"));
    }
};

QTEST_GUILESS_MAIN(TestDevkoraBoundedFiles)
#include "tst_devkora_bounded_files.moc"
