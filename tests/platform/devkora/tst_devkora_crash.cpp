// A recorder killed with SIGKILL in the middle of a file: the files it closed are whole, the
// interrupted one is left as ".part" (never listed), and the recovery call finishes it with
// all but the fragment in progress.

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
    void initTestCase() { QCOMPARE(DVK_Init(), 0); }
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
        ::kill(pid_t(helper.processId()), SIGKILL);
        QVERIFY(helper.waitForFinished(5000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const QString folder = dir.filePath("record/dev/20261216/");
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
};

VANTORA_TEST_MAIN_CORE(TestDevkoraCrash)
#include "tst_devkora_crash.moc"
