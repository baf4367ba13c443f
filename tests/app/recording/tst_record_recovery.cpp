// The pass that finishes recordings a crash left in writing, over every folder the program
// records into: unfinished files of manual recordings (device, day and channel folders below
// the manual path) and of scheduled ones (below each storage root) are finished; what lies
// elsewhere, behind a link or outside the manual path, or holds nothing whole, is left as it
// is. A file is touched only when no one may still be writing it and it is cut only when what
// stays takes its name: every other file stays byte for byte, and one that was refused is not
// read again while it stays the same. The program's pass runs on a thread of its own and
// comes back for a file that was changed lately.

#include "media_fixtures.h"
#include "mp4_writer.h"
#include "record_recovery.h"
#include "test_support.h"

#include "devkora.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QtTest>

#include <cstring>

#include <sys/file.h>
#include <unistd.h>

using namespace vantora::test;

namespace {

QMutex g_logMutex;
QStringList g_log;

long captureLog(int, const char *text)
{
    QMutexLocker lock(&g_logMutex);
    g_log << QString::fromUtf8(text);
    return 0;
}

QString logText()
{
    QMutexLocker lock(&g_logMutex);
    return g_log.join('\n');
}

void clearLog()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

} // namespace

class TestRecordRecovery : public QObject {
    Q_OBJECT

    QByteArray m_recording;   // three whole fragments of video, closed
    QByteArray m_fragments;   // the same without its closing mfra, as a crash leaves it

private slots:
    void initTestCase()
    {
        DVK_SetLogCallBack(captureLog, 3);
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
        m_recording = vantora::test::readFile(path);
        // the top-level boxes up to the mfra
        int pos = 0;
        while (pos + 8 <= m_recording.size() && m_recording.mid(pos + 4, 4) != "mfra") {
            const auto *p = reinterpret_cast<const uchar *>(m_recording.constData() + pos);
            pos += int(quint32(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        }
        m_fragments = m_recording.left(pos);
        QVERIFY(m_fragments.size() > 1000 && m_fragments.size() < m_recording.size());
    }
    void cleanupTestCase()
    {
        DVK_Cleanup();
        DVK_SetLogCallBack(nullptr, -1);
    }
    void init()
    {
        // this test's files are written a moment before each pass
        QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "0"), 0);
        QCOMPARE(DVK_SetOption("local/recover_memo", ""), 0);
        clearLog();
    }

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

    // Each kind of file in a day folder, its bytes (and those of any file it is linked with)
    // before and after a pass.
    void touchesOnlyWhatItShould_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("logged");
        QTest::newRow("torn mid-fragment") << "torn" << true << "finished";
        QTest::newRow("many tiny fragments") << "tiny" << false << "more than 524288 boxes";
        QTest::newRow("not read within the open's deadline") << "slow" << false << "not read within 1 ms";
        QTest::newRow("hard link to a file elsewhere") << "hardlink" << false << "it has 2 links";
        QTest::newRow("whole fragments the check refuses, torn tail") << "lying" << false << "trun brings the samples";
        QTest::newRow("no free name to take") << "taken" << false << "no free name";
        QTest::newRow("a folder where no name can be taken") << "readonly" << false << "cannot finish the 1 unfinished";
        QTest::newRow("locked by its writer") << "locked" << false << "is being written";
        QTest::newRow("empty") << "empty" << false << "no whole fragment with video";
    }
    void touchesOnlyWhatItShould()
    {
        QFETCH(QString, kind);
        QFETCH(bool, finished);
        QFETCH(QString, logged);
        TempProgramDir dir;
        const QString day = dir.filePath("video/127.0.0.11/20261229");
        const QString part = day + "/20261229101010.mp4.part", mp4 = day + "/20261229101010.mp4";
        QVERIFY(QDir().mkpath(day));
        const QByteArray torn = m_fragments + QByteArray(m_fragments.mid(m_fragments.lastIndexOf("moof") - 4)).left(300);
        QByteArray bytes = torn;
        QString elsewhere;   // a file the .part shares its bytes with
        int lockFd = -1;
        if (kind == "tiny") {
            // a 24-byte fragment (an empty moof and mdat) 600,000 times after the recording's
            QByteArray tiny;
            for (int i = 0; i < 1000; ++i)
                tiny += be32(16) + "moof" + be32(8) + "free" + be32(8) + "mdat";
            bytes = m_fragments + tiny.repeated(600);
        } else if (kind == "slow") {
            // 400,000 boxes, within the bound; the deadline of 1 ms comes first
            QByteArray tiny;
            for (int i = 0; i < 1000; ++i)
                tiny += be32(16) + "moof" + be32(8) + "free" + be32(8) + "mdat";
            bytes = m_fragments + tiny.repeated(200);
            QCOMPARE(DVK_SetOption("local/open_timeout_ms", "1"), 0);
        } else if (kind == "lying") {
            QByteArray crafted = vantora::test::readFile(QStringLiteral(VANTORA_FUZZ_SEEDS) + "/local_file_crafted/trun_80M_samples.mp4");
            QCOMPARE(crafted.size(), 5510);   // ftyp, moov, two fragments and an mfra at 5,424
            bytes = crafted.left(5424) + be32(4000) + "moof" + QByteArray(5039, 'x');   // 5,047 torn bytes
        } else if (kind == "empty") {
            bytes.clear();
        } else if (kind == "taken") {
            dir.writeFile("video/127.0.0.11/20261229/20261229101010.mp4", "other");
            for (int n = 1; n < 100; ++n)
                dir.writeFile(QString("video/127.0.0.11/20261229/20261229101010(%1).mp4").arg(n), "other");
        }
        if (kind == "hardlink") {
            elsewhere = dir.writeFile("outside/kept.mp4", torn);
            QCOMPARE(::link(elsewhere.toUtf8().constData(), part.toUtf8().constData()), 0);
        } else {
            dir.writeFile("video/127.0.0.11/20261229/20261229101010.mp4.part", bytes);
        }
        if (kind == "readonly") {
            if (::geteuid() == 0)
                QSKIP("the system's administrator renames in a read-only folder (\"no free name\" stands for it)");
            QVERIFY(QFile::setPermissions(day, QFile::ReadOwner | QFile::ExeOwner));
        }
        if (kind == "locked") {
            lockFd = ::open(part.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(lockFd >= 0 && ::flock(lockFd, LOCK_EX) == 0);
        }
        const QByteArray before = vantora::test::fileDigest(part);
        const qint64 size = QFileInfo(part).size();

        QCOMPARE(finishInterruptedRecordings(dir.filePath("video"), {}), finished ? 1 : 0);
        if (lockFd >= 0)
            ::close(lockFd);
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "5000"), 0);
        if (kind == "readonly")
            QFile::setPermissions(day, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(logText().contains(logged), qPrintable(logText()));
        if (finished) {
            QVERIFY(!QFile::exists(part));
            QCOMPARE(vantora::test::readFile(mp4), m_fragments);   // the whole fragments, to the byte
            return;
        }
        QCOMPARE(QFileInfo(part).size(), size);
        QCOMPARE(vantora::test::fileDigest(part), before);
        if (kind != "taken")
            QVERIFY(!QFile::exists(mp4));
        if (!elsewhere.isEmpty())
            QCOMPARE(vantora::test::readFile(elsewhere), torn);
        if (kind == "taken")
            QCOMPARE(vantora::test::readFile(mp4), QByteArray("other"));
    }

    // A file the pass refused is not read again while it stays as it is, in this run and the
    // next (the memory file); once it changes it is read again.
    void refusedFileIsNotReadAgain()
    {
        TempProgramDir dir;
        QCOMPARE(DVK_SetOption("local/recover_memo", dir.filePath("record_recovery.memo").toUtf8().constData()), 0);
        const QString day = dir.filePath("video/127.0.0.11/20261229");
        const QString part = dir.writeFile("video/127.0.0.11/20261229/20261229101010.mp4.part", m_recording.left(100));
        const QString torn = dir.writeFile("video/127.0.0.11/20261229/20261229111111.mp4.part", m_fragments + "tail");
        QCOMPARE(DVK_Loc_FinishRecordFiles(day.toUtf8().constData()), 1);
        QVERIFY(logText().contains("cannot finish " + part + ": no whole fragment with video"));
        QVERIFY(vantora::test::readFile(dir.filePath("record_recovery.memo")).contains("20261229101010.mp4.part"));
        QVERIFY(!vantora::test::readFile(dir.filePath("record_recovery.memo")).contains("20261229111111"));
        QCOMPARE(vantora::test::readFile(torn.chopped(5)), m_fragments);
        // a new start: the memory is read back from its file
        QCOMPARE(DVK_SetOption("local/recover_memo", ""), 0);
        QCOMPARE(DVK_Loc_FinishRecordFiles(day.toUtf8().constData()), 0);
        QCOMPARE(DVK_SetOption("local/recover_memo", dir.filePath("record_recovery.memo").toUtf8().constData()), 0);
        clearLog();
        QCOMPARE(DVK_Loc_FinishRecordFiles(day.toUtf8().constData()), 0);
        QVERIFY2(!logText().contains("cannot finish"), qPrintable(logText()));
        QVERIFY2(logText().contains(part + " is still as it was refused"), qPrintable(logText()));
        // changed: read again, and finished once it holds whole fragments
        {
            QFile f(part);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(m_fragments);
        }
        QCOMPARE(DVK_Loc_FinishRecordFiles(day.toUtf8().constData()), 1);
        QCOMPARE(vantora::test::readFile(part.chopped(5)), m_fragments);
    }

    // A writer that takes no lock: the pass leaves the file while it keeps changing and comes
    // back for it, in the same run, once it has been quiet for the quiet time.
    void writerWithoutLockIsLeftUntilQuiet()
    {
        QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "1500"), 0);
        TempProgramDir dir;
        const QString part = dir.writeFile("video/127.0.0.11/20261229/20261229101010.mp4.part", m_fragments);
        const QString mp4 = part.chopped(5);
        QFile writer(part);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
        RecordRecovery recovery;
        recovery.start(dir.filePath("video"), {});
        QByteArray written = m_fragments;
        for (int i = 0; i < 12; ++i) {   // 3 s of writing, a piece every 250 ms
            QTest::qWait(250);
            const QByteArray piece = QByteArray(100, char('a' + i));
            QCOMPARE(writer.write(piece), qint64(piece.size()));
            QVERIFY(writer.flush());
            written += piece;
            QVERIFY2(QFile::exists(part) && !QFile::exists(mp4), "finished under its writer");
        }
        writer.close();
        QCOMPARE(vantora::test::readFile(part), written);   // nothing was cut under the writer
        QVERIFY(logText().contains("looked at again in"));
        QVERIFY(recovery.waitIdle(10000));
        QCOMPARE(recovery.finished(), 1);
        QVERIFY(!QFile::exists(part));
        QCOMPARE(vantora::test::readFile(mp4), m_fragments);
    }

    // A pass ends at its next file once it is asked to stop (it is asked between files and as
    // each is read): a thousand unfinished files do not hold the program's end.
    void stopsAtTheNextFile()
    {
        TempProgramDir dir;
        for (int i = 0; i < 1000; ++i)
            dir.writeFile(QString("video/127.0.0.11/20261229/2026122910%1.mp4.part").arg(i, 4, 10, QChar('0')), m_fragments + "tail");
        const QString day = dir.filePath("video/127.0.0.11/20261229");
        int asked = 0;
        const DVK_StopCallBack stop = [](void *user) { return ++*static_cast<int *>(user) > 50 ? 1 : 0; };
        int later = 0;
        const int finished = DVK_Loc_FinishRecordFilesEx(day.toUtf8().constData(), 0, stop, &asked, &later);
        QVERIFY2(finished > 0 && finished < 50, qPrintable(QString::number(finished)));
        QCOMPARE(later, -1);
        QCOMPARE(QDir(day).entryList({"*.mp4.part"}).size(), 1000 - finished);
        // the program's pass, stopped while it works, is joined at once
        RecordRecovery recovery;
        recovery.start(dir.filePath("video"), {});
        QVERIFY(waitFor([&] { return QDir(day).entryList({"*.mp4.part"}).size() < 1000 - finished; }, 10000));
        recovery.stop();
        const int left = QDir(day).entryList({"*.mp4.part"}).size();
        QVERIFY2(left > 0, "stopped only once all were done");
        QCOMPARE(QDir(day).entryList({"*.mp4"}).size(), 1000 - left);
    }
};

VANTORA_TEST_MAIN_CORE(TestRecordRecovery)
#include "tst_record_recovery.moc"
