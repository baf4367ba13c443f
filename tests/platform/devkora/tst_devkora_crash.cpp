// A recorder killed with SIGKILL in the middle of a file: the files it closed are whole, the
// interrupted one is left as ".part" (never listed) and untouched by a recovery while it is
// still written, and the recovery call finishes it with all but the fragment in progress.

#include "../torvane/ffprobe_info.h"
#include "devkora.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

using namespace vantora::test;

class TestDevkoraCrash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        // the kill's file is finished at once: the writer's lock, not its quiet time, is what
        // this test shows
        QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "0"), 0);
    }
    void cleanupTestCase() { DVK_Cleanup(); }

    void killedMidFile()
    {
        TempProgramDir dir;
        QProcess helper;
        helper.start(VANTORA_RECORD_CRASH_HELPER, {dir.path()});
        QVERIFY(helper.waitForStarted());
        int fed = 0;
        const QRegularExpression line("fed (\\d+)");
        // 3.5 s into the second file: three fragments flushed, the fourth half written
        while (fed < 88 && helper.state() == QProcess::Running) {
            if (!helper.waitForReadyRead(5000))
                break;
            while (helper.canReadLine()) {
                const auto m = line.match(QString::fromLatin1(helper.readLine()));
                if (m.hasMatch())
                    fed = m.captured(1).toInt();
            }
        }
        QVERIFY2(fed >= 88, qPrintable(helper.readAllStandardError()));
        // a start-up while the recorder still runs (a second copy, a restart while the old
        // process ends) leaves the file in writing alone
        const QString folder = dir.filePath("record/dev/20261216/");
        const qint64 writing = QFileInfo(folder + "second.mp4.part").size();
        QCOMPARE(DVK_Loc_RecoverRecordFiles(dir.path().toUtf8().constData()), 0);
        QCOMPARE(DVK_Loc_FinishRecordFiles(folder.toUtf8().constData()), 0);
        QVERIFY(QFileInfo(folder + "second.mp4.part").size() >= writing);
        QVERIFY(!QFile::exists(folder + "second.mp4"));
        ::kill(pid_t(helper.processId()), SIGKILL);
        QVERIFY(helper.waitForFinished(5000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const ProbeInfo first = ffprobe(folder + "first.mp4");
        QVERIFY(first.ok);
        QCOMPARE(first.videoFrames, 50);
        QVERIFY(qAbs(first.durationS - 2.0) < 0.05);
        QCOMPARE(QDir(folder).entryList({"*.mp4"}), QStringList{"first.mp4"});   // what playback lists
        QVERIFY(QFile::exists(folder + "second.mp4.part"));

        QCOMPARE(DVK_Loc_RecoverRecordFiles(dir.path().toUtf8().constData()), 1);
        const QString second = folder + "second.mp4";
        const ProbeInfo info = ffprobe(second);
        QVERIFY(info.ok);
        // at most the fragment in progress (one key-frame interval, 25 frames) is lost
        QVERIFY2(info.videoFrames >= fed - 25 && info.videoFrames % 25 == 0, qPrintable(QString::number(info.videoFrames)));
        QVERIFY2(qAbs(info.durationS - info.videoFrames * 0.04) < 0.05, qPrintable(QString::number(info.durationS)));
        QCOMPARE(DVK_Loc_GetFileRecordTime(second.toUtf8().constData()), int(info.durationS + 0.5));
    }

    // A real full disk: a 2 MiB tmpfs in a user and mount namespace of its own. The writes
    // fail with the system's reason, what was written stays playable, no empty or unfinished
    // file is left, and once there is room recording goes on in a new file.
    void realFullDisk()
    {
        TempProgramDir dir;
        QDir().mkpath(dir.filePath("disk"));
        QDir().mkpath(dir.filePath("out"));
        QProcess p;
        p.start("unshare", {"-Urm", "sh", "-c", "mount -t tmpfs -o size=2m tmpfs \"$1\" || exit 97; exec \"$2\" \"$1\" fill \"$3\"",
                            "sh", dir.filePath("disk"), VANTORA_RECORD_CRASH_HELPER, dir.filePath("out")});
        if (!p.waitForStarted())
            QSKIP("no unshare program (the file size limit case runs in tst_devkora_media)");
        QVERIFY(p.waitForFinished(50000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (p.exitCode() == 97 || (p.exitCode() != 0 && !out.contains("failures")))
            QSKIP(qPrintable("user and mount namespaces refused here (the file size limit case runs in "
                             "tst_devkora_media): " + QString::fromUtf8(p.readAllStandardError())));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains("failures 10"), qPrintable(out.right(2000)));
        QVERIFY2(out.contains("No space left on device"), qPrintable(out.right(2000)));
        QVERIFY2(!out.contains("failed after room"), qPrintable(out.right(2000)));
        const QDir o(dir.filePath("out"));
        QCOMPARE(o.entryList({"*.part"}, QDir::Files), QStringList());
        const QStringList files = o.entryList(QDir::Files);
        QVERIFY2(files.size() >= 2, qPrintable(files.join(',')));   // before the disk filled, after room
        for (const QString &f : files) {
            QVERIFY2(f.endsWith(".mp4"), qPrintable(f));
            QVERIFY(QFileInfo(o.filePath(f)).size() > 0);
            const ProbeInfo info = ffprobe(o.filePath(f));
            QVERIFY2(info.ok && info.videoFrames >= 25, qPrintable(f));
        }
    }
};

VANTORA_TEST_MAIN_CORE(TestDevkoraCrash)
#include "tst_devkora_crash.moc"
