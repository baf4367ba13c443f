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
#include <QThread>
#include <QtTest>

#include <cstring>

#include <sys/file.h>
#include <sys/stat.h>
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

// The library ended and started again: its memory of refused files written, then read back.
void restart(const QString &memo)
{
    QCOMPARE(DVK_Cleanup(), 0);
    QCOMPARE(DVK_Init(), 0);
    QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "0"), 0);
    QCOMPARE(DVK_SetOption("local/recover_memo", memo.toUtf8().constData()), 0);
}

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

struct Box {
    int at, size;
    QByteArray type;
};

QList<Box> topBoxes(const QByteArray &b)
{
    QList<Box> out;
    for (int pos = 0; pos + 8 <= b.size();) {
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + pos);
        const int size = int(quint32(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        if (size < 8)
            break;
        out << Box{pos, size, b.mid(pos + 4, 4)};
        pos += size;
    }
    return out;
}

// Frames a read through the file's open hands on; -1 when the open refuses it.
int framesPlayed(const QString &path)
{
    TV_VideoParams video{};
    TV_AudioParams audio{};
    const int64_t h = DVK_Loc_OpenFile(path.toUtf8().constData(), &video, &audio);
    if (h <= 0)
        return -1;
    int kind = 0, size = 0, key = 0, frames = 0;
    char *data = nullptr;
    int64_t t = 0, d = 0;
    while (DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key) == 0) {
        DVK_FreeBuffer(data);
        ++frames;
    }
    DVK_Loc_CloseFile(h);
    return frames;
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

    // A recording of ours as a crash, a power cut or a foreign writer leaves it: only a torn
    // end is cut, and every whole fragment after a stretch that cannot be read stays and
    // plays; what is not what a crash leaves, or would not play, stays byte for byte and is
    // remembered.
    void keepsEveryWholeFragment_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("frames");   // played after the pass, -1: left as it is
        QTest::addColumn<QString>("logged");
        QTest::newRow("a block of zeros over a moof, torn end") << "hole" << 50 << "1 unreadable stretches";
        QTest::newRow("an mdat's header lost") << "mdat" << 50 << "1 unreadable stretches";
        QTest::newRow("two stretches, whole fragments between") << "two" << 75 << "2 unreadable stretches";
        QTest::newRow("a tail of tiny boxes that hold no frame") << "tiny" << -1 << "more than a torn end";
        QTest::newRow("a torn end longer than any fragment") << "long" << -1 << "more than a torn end";
        QTest::newRow("after the stretch, a fragment that does not play") << "lying" << -1 << "what would stay does not play";
    }
    void keepsEveryWholeFragment()
    {
        QFETCH(QString, kind);
        QFETCH(int, frames);
        QFETCH(QString, logged);
        TempProgramDir dir;
        QCOMPARE(DVK_SetOption("local/recover_memo", dir.filePath("record_recovery.memo").toUtf8().constData()), 0);
        const QList<Box> boxes = topBoxes(m_fragments);
        QList<Box> moofs;
        for (const Box &b : boxes)
            if (b.type == "moof")
                moofs << b;
        QCOMPARE(moofs.size(), 3);   // a fragment a second
        const QByteArray lastFragment = m_fragments.mid(moofs[2].at);
        QByteArray bytes = m_fragments + lastFragment.left(lastFragment.size() / 2);   // torn
        QByteArray expected = m_fragments;   // what the finished file holds
        const auto freeBox = [](int size) { return be32(quint32(size)) + "free"; };
        if (kind == "hole" || kind == "mdat") {
            if (kind == "hole")
                bytes.replace(moofs[1].at, 600, QByteArray(600, '\0'));
            else
                bytes.replace(moofs[1].at + moofs[1].size, 8, QByteArray(8, '\0'));
            // the stretch stays as it is behind a free box's header, the torn end goes
            expected = bytes.left(m_fragments.size()).replace(moofs[1].at, 8, freeBox(moofs[2].at - moofs[1].at));
        } else if (kind == "two") {
            bytes = m_fragments.left(moofs[1].at) + QByteArray(100, 'x') + m_fragments.mid(moofs[1].at, moofs[2].at - moofs[1].at)
                    + QByteArray(3000, '\0') + lastFragment;   // no torn end
            expected = bytes;
            expected.replace(moofs[1].at + 100 + (moofs[2].at - moofs[1].at), 8, freeBox(3000));
            expected.replace(moofs[1].at, 8, freeBox(100));
        } else if (kind == "tiny") {
            QByteArray tiny;
            for (int i = 0; i < 20000; ++i)
                tiny += be32(17) + "moof" + be32(9) + "free" + '\0';
            bytes = m_fragments + tiny;
        } else if (kind == "long") {
            bytes = m_fragments + m_fragments.mid(moofs[2].at, moofs[2].size) + be32(4 << 20) + "mdat"
                    + QByteArray(1 << 20, 'x');
        } else if (kind == "lying") {
            // the fragment after the stretch starts at the end of time: libavformat refuses it
            bytes.replace(moofs[1].at, 600, QByteArray(600, '\0'));
            const int tfdt = bytes.indexOf("tfdt", moofs[2].at);
            QVERIFY(tfdt > 0 && bytes.at(tfdt + 4) == char(1));   // a 64-bit decode time
            bytes.replace(tfdt + 8, 8, QByteArray("\x7f\xff\xff\xff\xff\xff\xff\xff", 8));
        }
        const QString part = dir.writeFile("video/127.0.0.11/20261229/20261229101010.mp4.part", bytes);
        const QString mp4 = part.chopped(5);
        const QByteArray before = vantora::test::fileDigest(part);

        QCOMPARE(finishInterruptedRecordings(dir.filePath("video"), {}), frames >= 0 ? 1 : 0);
        QVERIFY2(logText().contains(logged), qPrintable(logText()));
        if (frames >= 0) {
            QVERIFY(!QFile::exists(part));
            QCOMPARE(vantora::test::readFile(mp4), expected);
            QCOMPARE(framesPlayed(mp4), frames);
            return;
        }
        QVERIFY(!QFile::exists(mp4));
        QCOMPARE(vantora::test::fileDigest(part), before);
        clearLog();
        QCOMPARE(finishInterruptedRecordings(dir.filePath("video"), {}), 0);
        QVERIFY2(logText().contains("is still as it was refused"), qPrintable(logText()));
    }

    // The memory of refused files is a plain file of its own: under its name something else
    // (or a file marked read-only) is left as it is, and the pass goes on without it.
    void memoryIsAFileOfItsOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a FIFO") << "fifo" << "is not a file";
        QTest::newRow("a link to a file elsewhere") << "link" << "is a link";
        QTest::newRow("a folder") << "folder" << "is not a file";
        QTest::newRow("read-only") << "readonly" << "is read-only";
    }
    void memoryIsAFileOfItsOwn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, logged);
        TempProgramDir dir;
        const QString memo = dir.filePath("record_recovery.memo");
        const QString elsewhere = dir.writeFile("elsewhere.txt", "kept\n");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(memo.toUtf8().constData(), 0600), 0);
        else if (kind == "link")
            QVERIFY(QFile::link(elsewhere, memo));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(memo));
        else
            QVERIFY(QFile::copy(elsewhere, memo) && QFile::setPermissions(memo, QFile::ReadOwner));
        QCOMPARE(DVK_SetOption("local/recover_memo", memo.toUtf8().constData()), 0);
        dir.writeFile("video/127.0.0.11/20261229/20261229101010.mp4.part", m_recording.left(100));
        const QString torn = dir.writeFile("video/127.0.0.11/20261229/20261229111111.mp4.part", m_fragments + "tail");
        QCOMPARE(finishInterruptedRecordings(dir.filePath("video"), {}), 1);
        restart(memo);
        QCOMPARE(finishInterruptedRecordings(dir.filePath("video"), {}), 0);
        restart("");
        QVERIFY2(logText().contains(logged), qPrintable(logText()));
        QCOMPARE(vantora::test::readFile(torn.chopped(5)), m_fragments);
        const QFileInfo after(memo);
        QCOMPARE(after.isSymLink(), kind == "link");
        QCOMPARE(after.isDir(), kind == "folder");
        QCOMPARE(vantora::test::readFile(elsewhere), QByteArray("kept\n"));
        if (kind == "fifo")
            QVERIFY(!after.isFile() && after.exists());
        if (kind == "readonly")
            QCOMPARE(vantora::test::readFile(memo), QByteArray("kept\n"));
    }

    // Past its bound the memory keeps what it holds: a start reads again only the refused
    // files it could not keep, and entries of files not found make room first.
    void memoryServesPastItsBound()
    {
        TempProgramDir dir;
        const QString memo = dir.filePath("record_recovery.memo");
        // a memory full of files no longer found (another folder, recorded into no more)
        QByteArray stale;
        for (int i = 0; i < 16384; ++i)
            stale += QByteArray::number(i) + " 1 100 1 1 /gone/20261228/" + QByteArray::number(i) + ".mp4.part\n";
        dir.writeFile("record_recovery.memo", stale);
        // the mode an administrator gave it stays through its rewrites
        const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(memo, mode));
        const QString day = dir.filePath("video/127.0.0.11/20261229");
        const QByteArray refused = m_recording.left(100);
        for (int i = 0; i < 16484; ++i)
            dir.writeFile(QString("video/127.0.0.11/20261229/2026122910%1.mp4.part").arg(i, 5, 10, QChar('0')), refused);
        for (const int read : {16484, 100, 100}) {
            restart(memo);
            clearLog();
            QCOMPARE(DVK_Loc_FinishRecordFiles(day.toUtf8().constData()), 0);
            QCOMPARE(int(logText().count(": no whole fragment with video")), read);
        }
        restart("");
        QVERIFY(!vantora::test::readFile(memo).contains("/gone/"));
        QCOMPARE(QFileInfo(memo).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
    }

    // A file its writer holds locked is left for good: the pass settles while the writer
    // goes on writing it, however recently it changed.
    void lockedFileDoesNotKeepThePassRunning()
    {
        QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "1500"), 0);
        TempProgramDir dir;
        const QString part = dir.writeFile("video/127.0.0.11/20261229/20261229101010.mp4.part", m_fragments);
        QFile writer(part);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(::flock(writer.handle(), LOCK_EX) == 0);
        RecordRecovery recovery;
        recovery.start(dir.filePath("video"), {});
        QVERIFY(writer.write("growing") == 7 && writer.flush());
        QVERIFY(recovery.waitIdle(1000));
        QVERIFY(writer.write("growing") == 7 && writer.flush());
        QVERIFY2(logText().contains("is being written"), qPrintable(logText()));
        QVERIFY2(!logText().contains("looked at again"), qPrintable(logText()));
        QCOMPARE(QFileInfo(part).size(), qint64(m_fragments.size() + 14));
        QCOMPARE(recovery.finished(), 0);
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
    // back for it, in the same run, once it has been quiet for the quiet time. The pages hear
    // of the file finished by that later pass, on their own thread.
    void writerWithoutLockIsLeftUntilQuiet()
    {
        QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "1500"), 0);
        QList<int> notices;
        bool onThisThread = true;
        QObject receiver;
        connect(RecordRecoveryNotice::instance(), &RecordRecoveryNotice::recordingsFinished, &receiver,
                [&](int count) {
                    notices << count;
                    onThisThread = onThisThread && QThread::currentThread() == receiver.thread();
                });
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
        QVERIFY(notices.isEmpty());
        QCOMPARE(vantora::test::readFile(part), written);   // nothing was cut under the writer
        QVERIFY(logText().contains("looked at again in"));
        QVERIFY(recovery.waitIdle(10000));
        QCOMPARE(recovery.finished(), 1);
        QVERIFY(!QFile::exists(part));
        QCOMPARE(vantora::test::readFile(mp4), m_fragments);
        QTRY_COMPARE(notices, QList<int>{1});
        QVERIFY(onThisThread);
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
