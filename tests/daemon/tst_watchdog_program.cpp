// The real VantoraDaemon, copied into a fresh program directory, linked to a link server
// of the test's own; a copy of sleep(1) stands in for the main program.

#include "process_identity.h"
#include "test_support.h"
#include "websocket_manager.h"

#include <QDir>
#include <QSignalSpy>

#include <csignal>

using vantora::test::waitFor;

namespace {

const QString kMain = QStringLiteral("FakeMain");

QStringList cmdline(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &part : f.readAll().split('\0'))
        if (!part.isEmpty())
            out << QString::fromLocal8Bit(part);
    return out;
}

QString dayFile(const QString &dir, const QString &key, int daysAgo = 0)
{
    const QString day = QDate::currentDate().addDays(-daysAgo).toString("yyyy-MM-dd");
    return dir + "/" + (key.isEmpty() ? day : key + "_" + day) + ".log";
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestWatchdogProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<vantora::test::TempProgramDir> m_dir;
    std::unique_ptr<WebSocketManager> m_server;
    QProcess m_daemon;
    QList<QJsonObject> m_replies;

    QString logDir() const { return m_dir->filePath("Log_Dir"); }
    QString workDir() const { return m_dir->filePath("work"); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    void startDaemon(const QString &restart, const QString &token)
    {
        m_daemon.setProgram(path("VantoraDaemon"));
        m_daemon.setArguments({"-m", kMain, "-r", restart, "-p", QString::number(m_server->getCurrentPort()),
                               "-l", logDir() + "/", "-c", "7"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VANTORA_LINK_TOKEN", token);
        m_daemon.setProcessEnvironment(env);
        m_daemon.setWorkingDirectory(workDir());
        m_daemon.setStandardOutputFile(path("daemon.out"), QIODevice::Append);
        m_daemon.setStandardErrorFile(path("daemon.out"), QIODevice::Append);
        m_daemon.start();
        QVERIFY(m_daemon.waitForStarted());
    }
    void startLinked(const QString &restart = "0")
    {
        startDaemon(restart, m_server->linkToken());
        QVERIFY2(waitFor([&] { return m_server->isConnected(); }, 10000), qPrintable(readAll(path("daemon.out"))));
    }
    void send(const QJsonObject &o)
    {
        m_server->sendJson(o);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<vantora::test::TempProgramDir>();
        // The program finds its libraries beside it.
        QVERIFY(QFile::copy(vantora::test::executable("VantoraDaemon"), path("VantoraDaemon")));
        for (const QString &lib : QDir(vantora::test::binDir()).entryList({"*.so", "*.so.*"}, QDir::Files))
            QVERIFY(QFile::copy(vantora::test::executable(lib), path(lib)));
        QVERIFY(QFile::copy("/bin/sleep", path(kMain)));
        QDir().mkpath(workDir());
        QDir().mkpath(logDir());
        m_server = std::make_unique<WebSocketManager>(WebSocketManager::ServerMode, 5000, 60000, 60000);
        QVERIFY(m_server->startServer(vantora::test::freeTcpPort()));
        m_replies.clear();
        connect(m_server.get(), &WebSocketManager::signalJsonReceived, this,
                [this](const QJsonObject &o) { m_replies << o; });
    }
    void cleanup()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
        for (const QString &name : {QStringLiteral("VantoraDaemon"), kMain})
            for (qint64 pid; (pid = ProcessIdentity::findProcessByExecutable(path(name))) != 0;) {
                ::kill(pid_t(pid), SIGKILL);
                waitFor([&] { return !ProcessIdentity::isSameExecutable(pid, path(name)); }, 2000);
            }
        m_server.reset();
        if (QTest::currentTestFailed())
            qInfo().noquote() << readAll(path("daemon.out")).right(4000);
    }

    void watchdogWithoutTheTokenIsRefused()
    {
        startDaemon("0", "not-the-token");
        QTest::qWait(1500);
        QVERIFY(!m_server->isConnected());
    }

    void logLinesLandInTheFilesOfTheirKeys()
    {
        // Files past the days to keep go when the watchdog starts; others stay.
        const QStringList old = {dayFile(logDir(), "", 7), dayFile(logDir(), "Server", 10)};
        const QStringList kept = {dayFile(logDir(), "", 6), dayFile(logDir(), "Server", 1),
                                  logDir() + "/notes.txt"};
        for (const QString &f : old + kept)
            QVERIFY(!m_dir->writeFile(QDir(m_dir->path()).relativeFilePath(f), "x\n").isEmpty());

        startLinked();
        if (QTest::currentTestFailed())
            return;
        for (const QString &f : old)
            QVERIFY2(!QFile::exists(f), qPrintable(f));
        for (const QString &f : kept)
            QVERIFY2(QFile::exists(f), qPrintable(f));

        const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const struct { const char *key, *file; } cases[] = {
            {"Server", "Server"}, {"", ""}, {"../x", "x"}, {"a/b", "ab"}, {"..", nullptr}, {"../../..", nullptr}};
        int n = 0;
        for (const auto &c : cases)
            send({{"type", "writeLog"}, {"logKey", c.key}, {"log", QStringLiteral("line %1\n").arg(n++)}});
        send({{"type", "writeLog"}, {"logKey", "Server"}, {"log", "last\n"}});
        QVERIFY(waitFor([&] { return readAll(dayFile(logDir(), "Server")).contains("last\n"); }));

        QCOMPARE(readAll(dayFile(logDir(), "Server")), QStringLiteral("line 0\nlast\n"));
        QCOMPARE(readAll(dayFile(logDir(), "")), QStringLiteral("line 1\n"));
        QCOMPARE(readAll(dayFile(logDir(), "x")), QStringLiteral("line 2\n"));
        QCOMPARE(readAll(dayFile(logDir(), "ab")), QStringLiteral("line 3\n"));
        // Nothing was written outside the log folder; the refused keys wrote nowhere.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFileInfo::exists(QDir(m_dir->path()).filePath("../x_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log")));
        const QStringList inLog = QDir(logDir()).entryList(QDir::Files);
        QCOMPARE(inLog.size(), kept.size() + 4);   // Server, "", x and ab of today
        for (const QString &f : inLog)
            QVERIFY2(!readAll(logDir() + "/" + f).contains("line 4") && !readAll(logDir() + "/" + f).contains("line 5"), qPrintable(f));
    }

    void logSearchWritesTheAskedHours()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime older = now.addSecs(-2 * 3600);
        if (older.date() == now.date())   // an older line in today's file
            m_dir->writeFile("Log_Dir/" + QFileInfo(dayFile(logDir(), "")).fileName(),
                             older.toString("yyyy-MM-dd hh:mm:ss.zzz").toUtf8() + " [important],two hours ago\n");
        startLinked();
        if (QTest::currentTestFailed())
            return;
        const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz");
        send({{"type", "writeLog"}, {"logKey", ""}, {"log", stamp + " [important],recent 1\n"}});
        send({{"type", "writeLog"}, {"logKey", ""}, {"log", stamp + " [unknown],recent 2\n"}});
        send({{"type", "writeLog"}, {"logKey", "Server"}, {"log", stamp + " [important],other key\n"}});
        QVERIFY(waitFor([&] { return readAll(dayFile(logDir(), "")).contains("recent 2"); }));

        send({{"type", "uploadLog"}, {"lastHours", 1}});
        QVERIFY(waitFor([&] { return !m_replies.isEmpty(); }));
        QCOMPARE(m_replies.last().value("type").toString(), QStringLiteral("uploadLogFinished"));
        QCOMPARE(m_replies.last().value("result").toInt(), 0);
        QCOMPARE(readAll(workDir() + "/output.log"),
                 stamp + " [important],recent 1\n" + stamp + " [unknown],recent 2");

        // Nothing within the last 0 hours: "not found", and output.log stays.
        QTest::qWait(1100);
        send({{"type", "uploadLog"}, {"lastHours", 0}});
        QVERIFY(waitFor([&] { return m_replies.size() == 2; }));
        QCOMPARE(m_replies.last().value("result").toInt(), 2);
        QVERIFY(readAll(workDir() + "/output.log").contains("recent 1"));
    }

    void vanishedMainProgramIsRestartedOnlyWhenAsked_data()
    {
        QTest::addColumn<QString>("restart");
        QTest::newRow("restart 1") << "1";
        QTest::newRow("restart 0") << "0";
    }
    void vanishedMainProgramIsRestartedOnlyWhenAsked()
    {
        QFETCH(QString, restart);
        QProcess program;
        program.start(path(kMain), {"600"});
        QVERIFY(program.waitForStarted());
        startLinked(restart);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(5500);   // one check: found and answering
        program.kill();
        QVERIFY(program.waitForFinished());

        const auto restarted = [&] { return ProcessIdentity::findProcessByExecutable(path(kMain)); };
        if (restart == "0") {
            QTest::qWait(11000);   // two more checks
            QCOMPARE(restarted(), 0);
            return;
        }
        QVERIFY(waitFor([&] { return restarted() != 0; }, 12000));
        const qint64 pid = restarted();
        // Started from the watchdog's folder with the port and the watchdog's own id.
        QCOMPARE(cmdline(pid), (QStringList{path(kMain), QString::number(m_server->getCurrentPort()),
                                            QString::number(m_daemon.processId())}));
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath(),
                 QFileInfo(m_dir->path()).canonicalFilePath());
        QVERIFY(!QProcessEnvironment::systemEnvironment().contains("VANTORA_LINK_TOKEN"));
        QVERIFY(!readAll(QStringLiteral("/proc/%1/environ").arg(pid)).contains("VANTORA_LINK_TOKEN"));
    }
};

VANTORA_TEST_MAIN_CORE(TestWatchdogProgram)
#include "tst_watchdog_program.moc"
