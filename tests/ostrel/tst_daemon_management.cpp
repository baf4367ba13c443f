// The main program's side of the watchdog, with a stand-in watchdog started as a real
// child process and linked over 127.0.0.1.

#include "daemon_management.h"
#include "module_signal_manager.h"
#include "process_identity.h"
#include "test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <csignal>

using vantora::test::waitFor;

namespace {

QString fakeDaemon() { return QCoreApplication::applicationDirPath() + "/VantoraDaemon"; }

DaemonManagement &dm() { return TSingleton<DaemonManagement>::_instance(); }

bool alive(qint64 pid) { return ProcessIdentity::isSameExecutable(pid, fakeDaemon()); }

} // namespace

class TestDaemonManagement : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_records;
    QList<qint64> m_connected;   // pids of stand-ins that linked back with the token

    QString records() const { return m_records->path(); }

    // Stand-ins that have started so far, by pid.
    QMap<qint64, QJsonObject> started() const
    {
        QMap<qint64, QJsonObject> out;
        const QStringList files = QDir(records()).entryList({"started-*.json"}, QDir::Files);
        for (const QString &name : files) {
            QFile f(records() + "/" + name);
            f.open(QIODevice::ReadOnly);
            out.insert(name.mid(8, name.size() - 13).toLongLong(),
                       QJsonDocument::fromJson(f.readAll()).object());
        }
        return out;
    }
    QList<QJsonObject> received(qint64 pid) const
    {
        QList<QJsonObject> out;
        QFile f(records() + QStringLiteral("/received-%1.txt").arg(pid));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QList<QJsonObject> receivedOfType(qint64 pid, const QString &type) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &o : received(pid))
            if (o.value("type").toString() == type)
                out << o;
        return out;
    }
    // Starts the link and the stand-in; returns the pid of the one that linked back.
    qint64 startAndLink(int port, const QString &logDir = QString(), quint32 earlier = 0)
    {
        dm().init("VantoraDaemon.exe", earlier, logDir, LogImportant, 7, port, QString(), true, 20000);
        const int before = m_connected.size();
        dm().startDaemon();
        if (!waitFor([&] { return m_connected.size() > before; }, 10000))
            return 0;
        return m_connected.last();
    }
    static QStringList argsOf(const QJsonObject &start)
    {
        QStringList out;
        for (const QJsonValue &v : start.value("args").toArray())
            out << v.toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(fakeDaemon()));
        connect(&dm(), &DaemonManagement::logUploadProgress, this,
                [this](int current, int) { m_connected << current; });
    }
    void init()
    {
        m_records = std::make_unique<QTemporaryDir>();
        qputenv("VANTORA_FAKE_DAEMON_DIR", m_records->path().toUtf8());
        m_connected.clear();
    }
    void cleanup()
    {
        dm().stopDaemon();
        // Whatever stand-in is left (a failed test) must not outlive the test.
        for (qint64 pid; (pid = ProcessIdentity::findProcessByExecutable(fakeDaemon())) != 0;) {
            ::kill(pid_t(pid), SIGKILL);
            waitFor([&] { return !alive(pid); }, 2000);
        }
    }

    void watchdogGetsItsCommandLineAndToken()
    {
        QTemporaryDir base;
        const QString logDir = base.path() + "/log dir with spaces/";
        const int port = vantora::test::freeTcpPort();
        const qint64 pid = startAndLink(port, logDir);
        QVERIFY(pid);   // linked back over the link: the token reached it
        const QJsonObject start = started().value(pid);
        QVERIFY(start.value("hasToken").toBool());
        QCOMPARE(argsOf(start), (QStringList{"-m", "tst_daemon_management", "-r", "1", "-p",
                                             QString::number(port), "-l", logDir, "-c", "7"}));
        QVERIFY(!qEnvironmentVariableIsSet("VANTORA_LINK_TOKEN"));   // only the child has it

        dm().stopDaemon();
        QVERIFY(waitFor([&] { return !alive(pid); }));
    }

    void defaultLogDirAndTakenPort()
    {
        QTcpServer taken;
        QTcpServer probe;
        quint16 port = 0;
        for (int i = 0; i < 20 && !port; ++i) {
            const quint16 p = vantora::test::freeTcpPort();
            if (p < 65000 && taken.listen(QHostAddress::LocalHost, p)
                && probe.listen(QHostAddress::LocalHost, p + 1))
                port = p;
            else
                taken.close();
        }
        QVERIFY(port);
        probe.close();
        const qint64 pid = startAndLink(port);
        QVERIFY(pid);
        QCOMPARE(argsOf(started().value(pid)),
                 (QStringList{"-m", "tst_daemon_management", "-r", "1", "-p", QString::number(port + 1),
                              "-l", QCoreApplication::applicationDirPath() + "/Log_Dir/", "-c", "7"}));
    }

    void logLinesAtTheLevelAndAboveAreForwarded()
    {
        ModuleSignalManager::logOut("early", LogImportant, "before the start");
        const qint64 pid = startAndLink(vantora::test::freeTcpPort());
        QVERIFY(pid);
        ModuleSignalManager::logOut("Server", LogError, "three");
        ModuleSignalManager::logOut("Server", LogImportant, "four");
        ModuleSignalManager::logOut("", LogLevels(5), "five");
        // From another thread: delivered queued, on the manager's thread.
        QThread *worker = QThread::create([] { ModuleSignalManager::logOut("worker", LogImportant, "from a thread"); });
        worker->start();
        worker->wait();
        delete worker;

        QVERIFY(waitFor([&] { return receivedOfType(pid, "writeLog").size() == 3; }));
        QTest::qWait(300);
        const QList<QJsonObject> lines = receivedOfType(pid, "writeLog");
        QCOMPARE(lines.size(), 3);
        const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
        const struct { const char *key, *tail; } expected[] = {
            {"Server", "[important],four\n"}, {"", "[unknown],five\n"}, {"worker", "[important],from a thread\n"}};
        for (int i = 0; i < 3; ++i) {
            const QString log = lines[i].value("log").toString();
            QCOMPARE(lines[i].value("logKey").toString(), QString::fromLatin1(expected[i].key));
            QVERIFY2(stamp.match(log).hasMatch(), qPrintable(log));
            QCOMPARE(log.mid(24), QString::fromLatin1(expected[i].tail));
        }

        dm().stopDaemon();
        ModuleSignalManager::logOut("late", LogImportant, "after the stop");   // dropped, no link
        dm().sendJsonMessage({{"type", "DataAcquisition"}});
        dm().uploadLog(1);
    }

    void messagesBeforeTheWatchdogLinksArriveInOrder()
    {
        dm().sendJsonMessage({{"type", "DataAcquisition"}, {"PatrolCount", -1}});   // no link yet
        dm().init("VantoraDaemon", 0, QString(), LogImportant, 7, vantora::test::freeTcpPort(), QString(), true, 20000);
        dm().startDaemon();
        // Sent at once, while the stand-in is still starting.
        for (int i = 0; i < 5; ++i)
            dm().sendJsonMessage({{"type", "DataAcquisition"}, {"PatrolCount", i}});
        QVERIFY(waitFor([&] { return !m_connected.isEmpty(); }, 10000));
        const qint64 pid = m_connected.last();
        dm().sendJsonMessage({{"type", "DataAcquisition"}, {"PatrolCount", 5}});
        QVERIFY(waitFor([&] { return receivedOfType(pid, "DataAcquisition").size() >= 6; }));
        const QList<QJsonObject> got = receivedOfType(pid, "DataAcquisition");
        QCOMPARE(got.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(got[i].value("PatrolCount").toInt(), i);
    }

    void repliesOfTheWatchdog()
    {
        const qint64 pid = startAndLink(vantora::test::freeTcpPort());
        QVERIFY(pid);
        QSignalSpy finished(&dm(), &DaemonManagement::logUploadFinished);
        dm().uploadLog(3);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(0).at(0).value<DaemonManagement::UploadResult>(), DaemonManagement::UploadResult(3));
        const QList<QJsonObject> requests = receivedOfType(pid, "uploadLog");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].value("lastHours").toInt(), 3);

        dm().uploadLog(99);   // answered once without "type", then with it
        QVERIFY(waitFor([&] { return finished.count() == 2; }));
        QTest::qWait(200);
        QCOMPARE(finished.count(), 2);
        QCOMPARE(int(finished.at(1).at(0).value<DaemonManagement::UploadResult>()), 99);
    }

    void earlierWatchdogIsEndedButAReusedIdIsNot()
    {
        // The watchdog that started this program (its id came on the command line).
        QProcess earlier;
        earlier.setProgram(fakeDaemon());
        earlier.setArguments({"-p", "1"});
        earlier.start();
        QVERIFY(earlier.waitForStarted());
        const qint64 pid = startAndLink(vantora::test::freeTcpPort(), QString(), quint32(earlier.processId()));
        QVERIFY(pid);
        QVERIFY(pid != earlier.processId());
        QVERIFY(waitFor([&] { return earlier.state() == QProcess::NotRunning; }));
        QCOMPARE(earlier.exitStatus(), QProcess::CrashExit);

        // An id that by now belongs to another program: that program keeps running.
        QProcess other;
        other.start("sleep", {"30"});
        QVERIFY(other.waitForStarted());
        QVERIFY(startAndLink(vantora::test::freeTcpPort(), QString(), quint32(other.processId())));
        dm().stopDaemon();
        QTest::qWait(300);
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        other.waitForFinished();
    }

    void vanishedWatchdogIsStartedAgain()
    {
        // The server's monitor looks every 10 s; a short time-out makes the first look count.
        dm().init("VantoraDaemon", 0, QString(), LogImportant, 7, vantora::test::freeTcpPort(), QString(), true, 1000);
        dm().startDaemon();
        QVERIFY(waitFor([&] { return !m_connected.isEmpty(); }, 10000));
        const qint64 first = m_connected.last();
        ::kill(pid_t(first), SIGKILL);
        QVERIFY(waitFor([&] { return started().size() == 2; }, 25000));
        QVERIFY(waitFor([&] { return m_connected.size() == 2; }, 10000));
        const qint64 second = m_connected.last();
        QVERIFY(second != first);
        QVERIFY(alive(second));
        QCOMPARE(argsOf(started().value(second)), argsOf(started().value(first)));
    }

    void failedServerStartStillStartsTheWatchdog()
    {
        dm().init("VantoraDaemon", 0, QString(), LogImportant, 7, 70000, QString(), true, 20000);
        dm().startDaemon();
        QVERIFY(waitFor([&] { return started().size() == 1; }));
        const qint64 pid = started().firstKey();
        QCOMPARE(argsOf(started().value(pid)).mid(4, 2), (QStringList{"-p", "70000"}));
        dm().sendJsonMessage({{"type", "DataAcquisition"}});   // no link: nothing happens
        dm().uploadLog(1);
        QTest::qWait(500);
        QVERIFY(m_connected.isEmpty());
        dm().stopDaemon();
        QVERIFY(waitFor([&] { return !alive(pid); }));
    }
};

VANTORA_TEST_MAIN_CORE(TestDaemonManagement)
#include "tst_daemon_management.moc"
