// Machine and process queries: the process check finds a child of the test by its
// executable name (also past the 15 characters the kernel keeps as the command name)
// and reports 0 for absent names; the figures are plausible for a running machine.

#include "system_base.h"
#include "system_fundara.h"
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/wait.h>
#include <unistd.h>

class TstSystemFundara : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;

private slots:
    void findsAChildByExecutableName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("short") << QStringLiteral("vsleep");
        QTest::newRow("longer than the command name") << QStringLiteral("VantoraDaemonLongNamedSleeper");
    }

    void findsAChildByExecutableName()
    {
        QFETCH(QString, fileName);
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY(!sleep.isEmpty());
        const QString copy = m_dir.filePath(fileName);
        QFile::remove(copy);
        QVERIFY(QFile::copy(sleep, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QCOMPARE(SystemFundara::isProcessRunning(fileName), qint64(0));
        QProcess child;
        child.start(copy, {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        QVERIFY(vantora::test::waitFor([&] { return SystemFundara::isProcessRunning(fileName) == pid; }));
        QCOMPARE(SystemBase::isProcessRunning(fileName), pid);
        // A caller holding the Windows form of the name still finds it.
        QCOMPARE(SystemFundara::isProcessRunning(fileName + QStringLiteral(".exe")), pid);
        QCOMPARE(SystemFundara::getProcessFilePath(pid), copy);

        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(SystemFundara::isProcessRunning(fileName), qint64(0));
        QCOMPARE(SystemFundara::getProcessFilePath(pid), QString());
    }

    void deadUnreapedChildIsNotRunning()
    {
        const QString name = QStringLiteral("vantora_zombie_child");
        const QString copy = m_dir.filePath(name);
        QFile::remove(copy);
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("true")), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = QFile::encodeName(copy);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(path.constData(), path.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        QVERIFY(pid > 0);
        // Wait until it has exited but leave it unreaped.
        siginfo_t info;
        QCOMPARE(::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT), 0);
        QCOMPARE(SystemFundara::isProcessRunning(name), qint64(0));
        QCOMPARE(SystemFundara::getProcessFilePath(pid), QString());
        QCOMPARE(::waitpid(pid, nullptr, 0), pid);
    }

    void absentNamesGiveZero()
    {
        QCOMPARE(SystemFundara::isProcessRunning(QStringLiteral("no-such-program-7f3a")), qint64(0));
        QCOMPARE(SystemFundara::isProcessRunning(QString()), qint64(0));
        // Part of a running name is not the name.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QCOMPARE(SystemFundara::isProcessRunning(self.left(5)), qint64(0));
        QCOMPARE(SystemFundara::isProcessRunning(self), QCoreApplication::applicationPid());
        SystemFundara::elevateProcessPrivilege();   // a no-op that must not fail
    }

    void figuresArePlausible()
    {
        QVERIFY(!SystemFundara::getSystemName().isEmpty());
        QVERIFY(!SystemFundara::getCoreName().isEmpty());
        const QString ver = SystemFundara::getSystemVer();
        QVERIFY(ver != QLatin1String("unknown"));
        QVERIFY(SystemFundara::getSystemArchitecture() == 64 || SystemFundara::getSystemArchitecture() == 32);
        QVERIFY(SystemFundara::getCoreNumber() >= 1);
        const int total = SystemFundara::getTotalMemerySize();
        QVERIFY(total > 0);
        QVERIFY(SystemFundara::getFreeMemerySize() > 0);
        QVERIFY(SystemFundara::getFreeMemerySize() <= total);
        QVERIFY(SystemFundara::getCurrentProcessMemory() > 0);
        QVERIFY(SystemFundara::getCurrentProcessMemory() <= total);
        QStringList gpus{QStringLiteral("stale")};
        const int gpuCount = SystemFundara::getGPUInfo(gpus);
        QCOMPARE(gpuCount, gpus.size());
        QVERIFY(!gpus.contains(QStringLiteral("stale")));
    }

    void hardDiskIdIsStable()
    {
        const QString id = SystemFundara::getHardDiskId(QStringLiteral("/"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(SystemFundara::getHardDiskId(QString()), id);
        QCOMPARE(SystemFundara::getHardDiskId(QStringLiteral("/no/such/folder")), id);
        QVERIFY(!id.contains(QLatin1Char('\n')));
    }
};

VANTORA_TEST_MAIN_CORE(TstSystemFundara)
#include "tst_system_fundara.moc"
