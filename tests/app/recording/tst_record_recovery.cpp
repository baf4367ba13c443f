// The start-up pass over every folder the program records into: unfinished files of manual
// recordings (device, day and channel folders below the manual path) and of scheduled ones
// (below each storage root) are finished; what lies elsewhere, behind a link or outside the
// manual path, or holds nothing whole, is left as it is.

#include "media_fixtures.h"
#include "mp4_writer.h"
#include "record_recovery.h"
#include "test_support.h"

#include "devkora.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstring>

using namespace vantora::test;

class TestRecordRecovery : public QObject {
    Q_OBJECT

    QByteArray m_recording;   // three whole fragments of video

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        media::VideoOptions vo;
        vo.frames = 75;
        std::string error;
        const media::EncodedVideo ev = media::makeVideo(vo, &error);
        QVERIFY2(ev.ok(), error.c_str());
        TempProgramDir dir;
        const QString path = dir.filePath("whole.mp4");
        TV_VideoParams video{};
        std::strcpy(video.szCodec, "H264");
        video.iWidth = ev.width;
        video.iHeight = ev.height;
        video.iFrameRate = 25;
        Mp4Writer w;
        QCOMPARE(w.open(path.toStdString(), video, TV_AudioParams{}), 0);
        for (size_t i = 0; i < ev.frames.size(); ++i)
            QCOMPARE(w.writeVideo(ev.frames[i].data(), int(ev.frames[i].size()), 1765000000000LL + int64_t(i) * 40,
                                  ev.keyFrames[i]), 1);
        QCOMPARE(w.close(), 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_recording = f.readAll();
    }
    void cleanupTestCase() { DVK_Cleanup(); }

    void finishesWhereRecordingsLieAndNowhereElse()
    {
        TempProgramDir dir;
        const QString manual = dir.filePath("video"), storage = dir.filePath("Vantora"), outside = dir.filePath("outside");
        struct Case {
            QString part;   // below the tree
            bool finished;
        };
        const QList<Case> cases = {
            {"video/127.0.0.11/20261229/20261229101010.mp4.part", true},          // a camera's day
            {"video/127.0.0.13/20261229/CH_01/20261229101010.mp4.part", true},    // a recorder channel's
            {"video/880001/20261229/20261229101010.mp4.part", true},              // a cloud device's
            {"Vantora/record/127.0.0.11/20261229/101010-vv-0.mp4.part", true},    // a strategy's
            {"video/127.0.0.11/notaday/20261229101010.mp4.part", false},          // not a day folder
            {"video/127.0.0.11/20261231/other/20261229101010.mp4.part", false},   // nor a channel folder
            {"video/20261229101010.mp4.part", false},                             // not in a device folder
            {"outside/dev/20261229/20261229101010.mp4.part", false},              // reached only through links
            {"outside/ch/20261229101010.mp4.part", false},
        };
        for (const Case &c : cases)
            dir.writeFile(c.part, m_recording);
        // a file with nothing whole: kept as it is, never deleted
        const QString headless = dir.writeFile("video/127.0.0.12/20261229/20261229111111.mp4.part", m_recording.left(100));
        QVERIFY(QFile::link(outside + "/dev", manual + "/linked"));
        QVERIFY(QDir().mkpath(manual + "/127.0.0.13/20261230"));
        QVERIFY(QFile::link(outside + "/ch", manual + "/127.0.0.13/20261230/CH_02"));
        QVERIFY(QFile::link(dir.filePath(cases.last().part), manual + "/127.0.0.11/20261229/20261229121212.mp4.part"));

        QCOMPARE(finishInterruptedRecordings(manual, {storage, dir.filePath("missing")}), 4);
        for (const Case &c : cases) {
            const QString part = dir.filePath(c.part), mp4 = part.chopped(5);
            QVERIFY2(QFile::exists(part) != c.finished && QFile::exists(mp4) == c.finished, qPrintable(c.part));
            if (c.finished)
                QCOMPARE(QFileInfo(mp4).size(), qint64(m_recording.size()));
        }
        QCOMPARE(QFileInfo(headless).size(), qint64(100));
        QVERIFY(QFileInfo(manual + "/127.0.0.11/20261229/20261229121212.mp4.part").isSymLink());
        QCOMPARE(finishInterruptedRecordings(manual, {storage}), 0);   // nothing new
        QCOMPARE(finishInterruptedRecordings(dir.filePath("none"), {}), 0);
    }
};

VANTORA_TEST_MAIN_CORE(TestRecordRecovery)
#include "tst_record_recovery.moc"
