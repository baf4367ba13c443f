// Recordings that claim more than they hold, alone or in what their tables expand to
// together: the box check refuses them with a reason before libavformat reads them,
// DVK_Loc_OpenFile fails with a log line and the last error, DVK_Loc_GetFileRecordTime
// refuses them too, and the recovery leaves such a file unfinished; good recordings (ours,
// the export tool's, FFmpeg's, one cut inside its media) still open and play, and a seek
// stays inside the file. The crafted files are those of fuzz_seeds/local_file_crafted, which
// the fuzz target's replay also runs under a 512 MB limit.

#include "devkora.h"
#include "devkora_recorder.h"
#include "media_fixtures.h"
#include "mp4_scan.h"
#include "mp4_writer.h"
#include "torvane.h"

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
            // each table fits its box and all samples fit the file; what they expand to does not
            {"tracks_x_edits_8x500x5500.mp4",
             "trak 1 of 5500 samples and 500 edits brings the index entries of the tracks to 2750000, more than 1048576"},
            {"tracks_x_edits_2x600x1000.mp4",
             "trak 2 of 1000 samples and 600 edits brings the index entries of the tracks to 1200000, more than 1048576"},
            {"tracks_x_samples_32x2000.mp4", "more than 8 tracks"},
            {"edits_in_udta_1x1000x2000.mp4",
             "trak 1 of 2000 samples and 1000 edits brings the index entries of the tracks to 2000000, more than 1048576"},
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
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
        QVERIFY(DVK_Loc_GetFileRecordTime(file.toUtf8().constData()) < 0);
    }

    // A file the reader refuses after the box check (here a video that is neither H.264 nor
    // H.265) has no length either, and both leave the reason in the last error.
    void refusedFileIsRefusedEverywhere()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("mpeg4.mp4");
        QVERIFY(writeAll(file, readAll(kSeeds + "/local_file/seed_plain.mp4").replace("avc1", "mp4v")));
        std::string why;
        QVERIFY2(checkMp4Bounds(file.toStdString(), &why), why.c_str());
        rec.clear();
        QCOMPARE(framesOf(file), -1);
        QCOMPARE(DVK_Loc_GetFileRecordTime(file.toUtf8().constData()), int(DVK_ERR_FAILED));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
        QVERIFY(logged("is refused: its video is mpeg4"));
        QCOMPARE(DVK_Loc_GetFileRecordTime(""), int(DVK_ERR_FAILED));
        QCOMPARE(DVK_Loc_OpenFile(nullptr, nullptr, nullptr), int64_t(0));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
    }

    // A seek is refused past the whole seconds the recording's length rounds up to, and the
    // position keeps what was played; within them it is taken and the frames follow.
    void seekPastTheEndIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("seconds");   // of the file: 0.6 s rounds up to 1
        QTest::addColumn<bool>("taken");
        const QString plain = kSeeds + "/local_file/seed_plain.mp4";
        const QString fragmented = kSeeds + "/local_file/seed_fragmented.mp4";
        QTest::newRow("plain, start") << plain << 0 << true;
        QTest::newRow("plain, the rounded-up end") << plain << 1 << true;
        QTest::newRow("plain, a second past it") << plain << 2 << false;
        QTest::newRow("plain, far past it") << plain << 100000 << false;
        QTest::newRow("plain, before the start") << plain << -1 << false;
        QTest::newRow("fragmented, the rounded-up end") << fragmented << 1 << true;
        QTest::newRow("fragmented, far past it") << fragmented << 100000 << false;
    }

    void seekPastTheEndIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(int, seconds);
        QFETCH(bool, taken);
        TV_VideoParams v;
        TV_AudioParams a;
        const int64_t h = DVK_Loc_OpenFile(file.toUtf8().constData(), &v, &a);
        QVERIFY(h > 0);
        const int rc = DVK_Loc_SeekFile(h, seconds);
        if (taken) {
            QCOMPARE(rc, 0);
            QCOMPARE(DVK_Loc_GetFilePlayPos(h), seconds);
        } else {
            QCOMPARE(rc, int(DVK_ERR_FAILED));
            QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
            QCOMPARE(DVK_Loc_GetFilePlayPos(h), 0);
        }
        int kind, size, key;
        char *data;
        int64_t t, d;
        QCOMPARE(DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key), 0);   // playing goes on
        DVK_FreeBuffer(data);
        DVK_Loc_CloseFile(h);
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
        QCOMPARE(DVK_Loc_GetFileRecordTime(ours.toUtf8().constData()), 10);

        // the export tool's file, with its sound
        const QString exported = dir.filePath("exported.mp4");
        QVERIFY(TV_CreateMp4File(exported.toUtf8().constData(), vp, ap) >= 0);
        for (size_t i = 0; i < video.frames.size(); ++i) {
            const int64_t t = int64_t(i) * 40;
            QCOMPARE(TV_WriteMp4Frame(reinterpret_cast<const char *>(video.frames[i].data()), int(video.frames[i].size()),
                                      1, t, video.keyFrames[i]), 1);
            QCOMPARE(TV_WriteMp4Frame(tone.constData(), tone.size(), 0, t, 0), 1);
        }
        QCOMPARE(TV_CloseMp4FileResult(), 0);
        QVERIFY2(checkMp4Bounds(exported.toStdString(), &why), why.c_str());
        QCOMPARE(framesOf(exported), 250);
        QCOMPARE(DVK_Loc_GetFileRecordTime(exported.toUtf8().constData()), 10);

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
