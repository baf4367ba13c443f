// The watchdog's service object in-process: usage data, the status machine of the checks.
// The watched main program is a copy of sleep(1) beside the test.

#include "kdaemon.h"
#include "process_identity.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <csignal>

using vantora::test::waitFor;

namespace {
const QString kMainName = QStringLiteral("tst_kdaemon_main");
QString mainPath() { return QCoreApplication::applicationDirPath() + "/" + kMainName; }
QJsonObject data(const QJsonObject &fields)
{
    QJsonObject o = fields;
    o.insert("type", "DataAcquisition");
    return o;
}
} // namespace

class TestKdaemon : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;

    // A port nobody listens on: the link stays down.
    static int closedPort() { return vantora::test::freeTcpPort(); }

private slots:
    void initTestCase()
    {
        QFile::remove(mainPath());
        QVERIFY(QFile::copy("/bin/sleep", mainPath()));
    }
    void cleanupTestCase() { QFile::remove(mainPath()); }

    void usageDataTakesOnlyFieldsOfTheRightType()
    {
        Kdaemon daemon("null", false, closedPort(), m_dir.filePath("Log_Dir"), 7);
        const QDateTime constructed = daemon.usageData().AppStartTime;
        QVERIFY(constructed.isValid());

        daemon.slotWebSocketJsonReceived(data({{"PatrolCount", 7}}));
        Kdaemon::UsageData u = daemon.usageData();
        QCOMPARE(u.PatrolCount, 7);
        QCOMPARE(u.TurnPageCount, 0);
        QCOMPARE(u.TestMode, 0);
        QCOMPARE(u.AppStartTime, constructed);

        daemon.slotWebSocketJsonReceived(data({{"TestMode", "1"}, {"ServerURL", 5},
                                               {"UserName", "op"}, {"LocalLogin", 1},
                                               {"AppStartTime", "2026-01-02 03:04:05.678"}}));
        u = daemon.usageData();
        QCOMPARE(u.TestMode, 0);               // a string: left as it was
        QCOMPARE(u.ServerURL, QString());      // a number: left as it was
        QCOMPARE(u.UserName, QStringLiteral("op"));
        QCOMPARE(u.LocalLogin, 1);
        QCOMPARE(u.AppStartTime, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678)));

        daemon.slotWebSocketJsonReceived(data({{"AppStartTime", "2026-01-02 03:04:05"}}));
        QVERIFY(!daemon.usageData().AppStartTime.isValid());
        // Other types change nothing.
        daemon.slotWebSocketJsonReceived({{"type", "somethingElse"}, {"PatrolCount", 9}});
        QCOMPARE(daemon.usageData().PatrolCount, 7);
    }

    void emptyNameIsNotWatched()
    {
        Kdaemon daemon("", true, closedPort(), m_dir.filePath("Log_Dir"), 7);
        QSignalSpy errors(&daemon, &Kdaemon::errorOccurred);
        QVERIFY(!daemon.startMonitoring());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("The name of the main program to be monitored has not been set"));
    }

    void twentyFifthBadCheckIsAHangAndAVanishedProgramACrash()
    {
        QProcess program;
        program.start(mainPath(), {"60"});
        QVERIFY(program.waitForStarted());

        Kdaemon daemon(kMainName, false, closedPort(), m_dir.filePath("Log_Dir"), 7);
        QSignalSpy changes(&daemon, &Kdaemon::statusChanged);
        QSignalSpy started(&daemon, &Kdaemon::mainProcessStarted);
        QSignalSpy hung(&daemon, &Kdaemon::mainProcessNotResponding);
        QSignalSpy crashed(&daemon, &Kdaemon::mainProcessCrashed);

        // Found, but the link is down: each check is a bad one.
        for (int i = 0; i < 24; ++i)
            daemon.slotMonitorTimeout();
        QCOMPARE(changes.count(), 1);   // not started -> running, at the first check
        QCOMPARE(changes.at(0).at(0).value<Kdaemon::ProcessStatus>(), Kdaemon::Running);
        QCOMPARE(changes.at(0).at(1).value<Kdaemon::ProcessStatus>(), Kdaemon::NotStarted);
        QCOMPARE(started.count(), 1);
        QCOMPARE(hung.count(), 0);

        daemon.slotMonitorTimeout();
        QCOMPARE(daemon.status(), Kdaemon::NotResponding);
        QCOMPARE(hung.count(), 1);
        daemon.slotMonitorTimeout();
        QCOMPARE(changes.count(), 2);   // stays not responding
        QCOMPARE(program.state(), QProcess::Running);   // restarting is off

        program.kill();
        QVERIFY(program.waitForFinished());
        daemon.slotMonitorTimeout();
        QCOMPARE(daemon.status(), Kdaemon::Crashed);
        QCOMPARE(crashed.count(), 1);
        daemon.slotMonitorTimeout();
        QCOMPARE(changes.count(), 3);
        QCOMPARE(ProcessIdentity::findProcessByExecutable(mainPath()), 0);   // not restarted
    }

    void crashFlagMakesAnExitReport_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::newRow("crash flag") << true;
        QTest::newRow("no crash flag") << false;
    }
    void crashFlagMakesAnExitReport()
    {
        QFETCH(bool, flag);
        const QString staging = QCoreApplication::applicationDirPath() + "/staging_file";
        QDir(staging).removeRecursively();
        // the main program writes its crash flag beside itself, in the shared program directory
        const QString flagPath = QFileInfo(mainPath()).absoluteDir().filePath("crash_flag");
        QFile::remove(flagPath);
        if (flag) {
            QFile f(flagPath);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("0") == 1);
        }

        QProcess program;
        program.start(mainPath(), {"60"});
        QVERIFY(program.waitForStarted());
        Kdaemon daemon(kMainName, false, closedPort(), m_dir.filePath("Log_Dir"), 7);
        daemon.slotWebSocketJsonReceived(data({{"PatrolCount", 4}, {"Version", "1.0.13.4"},
            {"AppStartTime", QDateTime::currentDateTime().addSecs(-90).toString("yyyy-MM-dd hh:mm:ss.zzz")}}));
        daemon.slotMonitorTimeout();
        program.kill();
        QVERIFY(program.waitForFinished());
        daemon.slotWebSocketDisconnected();   // its end closes the link too
        daemon.slotMonitorTimeout();
        QCOMPARE(daemon.status(), Kdaemon::Crashed);

        QVERIFY(!QFile::exists(flagPath));
        QFile file(staging + "/sensors_cached_data.json");
        const QString staged = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        if (!flag) {
            QVERIFY(!staged.contains("UCEnd"));
            return;
        }
        QVERIFY2(staged.contains("UCCrashed") && staged.contains("UCEnd"), qPrintable(staged));
        QVERIFY(staged.contains(QStringLiteral("程序未知原因闪退")));
        QVERIFY(staged.contains("patrol_count"));
        QVERIFY(staged.contains("1.0.13.4"));
        QVERIFY(QRegularExpression("\"\\$event_duration\":\\s*(89|9[0-9])\\b").match(staged).hasMatch());
        QDir(staging).removeRecursively();
    }

    void aProgramOfTheSameNameElsewhereIsNotTheMainProgram()
    {
        QTemporaryDir elsewhere;
        const QString other = elsewhere.filePath(kMainName);
        QVERIFY(QFile::copy("/bin/sleep", other));
        QProcess stranger;
        stranger.start(other, {"60"});
        QVERIFY(stranger.waitForStarted());

        Kdaemon daemon(kMainName, false, closedPort(), m_dir.filePath("Log_Dir"), 7);
        daemon.slotMonitorTimeout();
        QCOMPARE(daemon.status(), Kdaemon::Crashed);   // link down and no program of ours
        stranger.kill();
        stranger.waitForFinished();
    }
};

VANTORA_TEST_MAIN_CORE(TestKdaemon)
#include "tst_kdaemon.moc"
