// Start-up rules that need no running program: the command-line table, the render
// mapping, the font choice, the instance key, the process-tree end and the signals
// that close the program.

#include "app_globals.h"
#include "module_signal_ctrl.h"
#include "single_application.h"
#include "startup_options.h"
#include "termination_signal_handler.h"
#include "test_support.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

class TstStartupUnits : public QObject
{
    Q_OBJECT

    static bool alive(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        return s.mid(s.lastIndexOf(')') + 2, 1) != "Z";
    }

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("port");
        QTest::addColumn<unsigned>("id");
        QTest::newRow("none") << QStringList{"Vantora"} << 8080 << 0u;
        QTest::newRow("9000 1234") << QStringList{"Vantora", "9000", "1234"} << 9000 << 1234u;
        QTest::newRow("0 1234") << QStringList{"Vantora", "0", "1234"} << 8080 << 0u;
        QTest::newRow("70000 1234") << QStringList{"Vantora", "70000", "1234"} << 8080 << 0u;
        QTest::newRow("9000 x") << QStringList{"Vantora", "9000", "x"} << 8080 << 0u;
        QTest::newRow("one argument") << QStringList{"Vantora", "9000"} << 8080 << 0u;
        QTest::newRow("65535 1") << QStringList{"Vantora", "65535", "1"} << 65535 << 1u;
        QTest::newRow("negative id") << QStringList{"Vantora", "9000", "-5"} << 8080 << 0u;
        QTest::newRow("hex port") << QStringList{"Vantora", "0x10", "1"} << 8080 << 0u;
        QTest::newRow("extra argument") << QStringList{"Vantora", "9001", "7", "more"} << 9001 << 7u;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, port);
        QFETCH(unsigned, id);
        const StartupOptions o = StartupOptions::fromArguments(args);
        QCOMPARE(o.port, port);
        QCOMPARE(o.watchdogId, id);
    }

    void renderMapping_data()
    {
        QTest::addColumn<int>("videoOutput");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("frameImage");
        QTest::newRow("frame image") << 2 << 0 << true;
        QTest::newRow("OpenGL") << 0 << 0 << false;
        QTest::newRow("Direct3D 9") << 1 << 1 << false;
    }
    void renderMapping()
    {
        QFETCH(int, videoOutput);
        QFETCH(int, mode);
        QFETCH(bool, frameImage);
        renderMode = 7;
        frameImageMode = !frameImage;
        applyVideoOutputMode(videoOutput);
        QCOMPARE(renderMode, mode);
        QCOMPARE(frameImageMode, frameImage);
    }

    void initialValues()
    {
        // checked before anything above changes them would need its own process;
        // the names and the restart code are what callers rely on
        QCOMPARE(appName, QString("Vantora"));
        QCOMPARE(kRestartExitCode, 777);
    }

    void fontByScreenWidth()
    {
        const QFont wide = startupFont(2560);
        QCOMPARE(wide.family(), QString("Arial"));
        QCOMPARE(wide.pointSize(), 12);
        const QFont narrow = startupFont(2559);
        QCOMPARE(narrow.family(), QString("Arial"));
        QCOMPARE(narrow.pixelSize(), 12);
        QCOMPARE(narrow.pointSize(), -1);
    }

    void instanceKey()
    {
        const QString uid = QString::number(::getuid());
        QCOMPARE(SingleApplication::instanceKey("marlix", "Vantora"), "marlixVantora-" + uid);
        QCOMPARE(SingleApplication::instanceKey("marlix", "Cam/Lab#2"), "marlixCamLab2-" + uid);
        // names that differ only in removed characters share one key
        QCOMPARE(SingleApplication::instanceKey("marlix", "Cam/Lab#2"),
                 SingleApplication::instanceKey("marlix", "CamLab2#"));
        QCOMPARE(SingleApplication::instanceKey("marlix", "My App-1.0_x"), "marlixMy App-1.0_x-" + uid);
        QVERIFY(!SingleApplication::instanceKey("marlix", "a\\b:c*d?e").contains(QRegularExpression("[\\\\:*?]")));
    }

    void killProcessTreeEndsChildrenAndParent()
    {
        // the parent becomes a sleep that does not wait for its children: a shell waiting
        // for them could end by itself once they are killed, before its own turn
        QProcess sh;
        sh.start("/bin/sh", {"-c", "sleep 60 & sleep 60 & echo ready; exec sleep 60"});
        QVERIFY(sh.waitForStarted());
        QVERIFY(sh.waitForReadyRead(5000));
        const qint64 root = sh.processId();
        QList<qint64> kids;
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            QFile stat("/proc/" + e + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray s = stat.readAll();
            const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 1 && f[1].toLongLong() == root)
                kids << e.toLongLong();
        }
        QCOMPARE(kids.size(), 2);
        QVERIFY(SingleApplication::killProcessTree(unsigned(root)));
        QVERIFY(sh.waitForFinished(5000));
        QCOMPARE(sh.exitStatus(), QProcess::CrashExit);
        for (qint64 k : kids)
            QVERIFY(vantora::test::waitFor([&] { return !alive(k); }, 3000));
    }

    void killProcessTreeNeverEndsItself()
    {
        QVERIFY(SingleApplication::killProcessTree(unsigned(QCoreApplication::applicationPid())));
        QVERIFY(alive(QCoreApplication::applicationPid()));
        // an id that names no process is simply nothing to end
        QVERIFY(SingleApplication::killProcessTree(0x3ffffff0u));
    }

    void terminationSignals_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<bool>("ignoredAtStart");
        QTest::addColumn<bool>("closes");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false << true;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false << true;
        QTest::newRow("SIGINT") << int(SIGINT) << false << true;
        // nohup
        QTest::newRow("SIGHUP ignored") << int(SIGHUP) << true << false;
        // a background job of a script
        QTest::newRow("SIGINT ignored") << int(SIGINT) << true << true;
        QTest::newRow("SIGTERM ignored") << int(SIGTERM) << true << true;
    }

    void terminationSignals()
    {
        QFETCH(int, sig);
        QFETCH(bool, ignoredAtStart);
        QFETCH(bool, closes);
        struct sigaction start {}, saved {};
        start.sa_handler = ignoredAtStart ? SIG_IGN : SIG_DFL;
        sigemptyset(&start.sa_mask);
        ::sigaction(sig, &start, &saved);
        int closed = 0;
        {
            TerminationSignalHandler handler;
            connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp, &handler,
                    [&] { ++closed; });
            ::raise(sig);
            if (closes)
                QVERIFY(vantora::test::waitFor([&] { return closed == 1; }, 3000));
            else
                QTest::qWait(300);
            QCOMPARE(closed, closes ? 1 : 0);
        }
        // what the launcher chose is what is left behind
        struct sigaction after {};
        ::sigaction(sig, &saved, &after);
        QVERIFY(after.sa_handler == (ignoredAtStart ? SIG_IGN : SIG_DFL));
    }
};

VANTORA_TEST_MAIN(TstStartupUnits)
#include "tst_startup_units.moc"
