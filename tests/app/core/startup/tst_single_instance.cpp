// One running copy per user, with real copies of the built program: a second start
// asks after about 5 s and Cancel leaves the first alone (which hears of it through
// showUp) and, on a first start, leaves nothing a later start takes as finished; Yes
// closes the first copy with its process tree, from whichever folder it runs, also when
// it let go of the link while the question stood, and ends one that does not close; a
// copy killed with SIGKILL does not block the next start; exit code 777 starts a new
// copy that holds the instance without a question; the application name is cleaned for
// the key.

#include "program_copy.h"

#include <csignal>
#include <unistd.h>

class TstSingleInstance : public QObject
{
    Q_OBJECT

    static QString running(const ProgramCopy &copy, QProcess *p)
    {
        return copy.waitProbe(p->processId(), "running");
    }

    static int dialogsOf(const ProgramCopy &copy, qint64 pid)
    {
        int n = 0;
        for (const QString &l : copy.probeLines(pid))
            n += l.section(' ', 2, 2) == "dialog";
        return n;
    }

private slots:
    void secondStartAsksAndCancelLeavesFirstRunning()
    {
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        QProcess *first = copy.start({});
        const QString firstRunning = running(copy, first);
        QVERIFY2(!firstRunning.isEmpty(), first->readAll().constData());
        QVERIFY(ProgramCopy::probeTime(firstRunning) < 4500); // held at once, not after the 5 s wait

        QProcess *second = copy.start({}, {{"VANTORA_PROBE_ANSWER", "cancel"}});
        const qint64 secondPid = second->processId();
        const QString dialog = copy.waitProbe(secondPid, "dialog", 15000);
        QVERIFY2(!dialog.isEmpty(), second->readAll().constData());
        const qint64 askedAt = ProgramCopy::probeTime(dialog);
        QVERIFY2(askedAt >= 5000 && askedAt < 12000, qPrintable(dialog));
        QVERIFY(dialog.contains(" icon=4 default=Cancel ")); // question, Cancel as default
        QVERIFY(dialog.contains("title=Application Already Running|"));
        QVERIFY(dialog.contains("|text=The application is already running.|"));
        QVERIFY(dialog.contains("|info=Do you want to close the existing process and start a new one?|"));
        const QStringList buttons = dialog.section("|buttons=", 1).split(',');
        QCOMPARE(QSet<QString>(buttons.begin(), buttons.end()), QSet<QString>({"Yes", "Cancel"}));

        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(copy.probeEvent(secondPid, "running").isEmpty());

        // the first copy heard of it and runs on
        QVERIFY(!copy.waitProbe(first->processId(), "showUp", 3000).isEmpty());
        QTest::qWait(300);
        QCOMPARE(first->state(), QProcess::Running);
    }

    void yesEndsTheRunningCopyWithItsTree()
    {
        ProgramCopy copy(true);
        QVERIFY(copy.isValid());
        QProcess *first = copy.start({});
        QVERIFY(!running(copy, first).isEmpty());
        // the first copy started its watchdog (the stand-in) as a child
        std::vector<qint64> kids;
        QVERIFY(vantora::test::waitFor([&] { return !(kids = ProgramCopy::childrenOf(first->processId())).empty(); }));

        QProcess *second = copy.start({}, {{"VANTORA_PROBE_ANSWER", "yes"}});
        QVERIFY(!copy.waitProbe(second->processId(), "dialog", 15000).isEmpty());
        QVERIFY(first->waitForFinished(10000));
        // asked to close, it went the way of its close button
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        for (qint64 k : kids)
            QVERIFY(vantora::test::waitFor([k] { return !ProgramCopy::isAlive(k); }, 5000));

        const QString took = copy.waitProbe(second->processId(), "running", 10000);
        QVERIFY(!took.isEmpty());
        QCOMPARE(second->state(), QProcess::Running);
    }

    // The operator's Yes, when the running copy was started from another folder (another
    // program file): it closes, its watchdog with it, and no restart advice is shown.
    void yesClosesACopyRunningFromAnotherFolder()
    {
        ProgramCopy elsewhere(true);
        ProgramCopy here(false, &elsewhere);
        QVERIFY(elsewhere.isValid() && here.isValid());
        QProcess *first = elsewhere.start({});
        QVERIFY(!running(elsewhere, first).isEmpty());
        std::vector<qint64> kids;
        QVERIFY(vantora::test::waitFor([&] { return !(kids = ProgramCopy::childrenOf(first->processId())).empty(); }));

        QProcess *second = here.start({}, {{"VANTORA_PROBE_ANSWER", "yes"}});
        QVERIFY(!here.waitProbe(second->processId(), "dialog", 15000).isEmpty());
        QVERIFY(first->waitForFinished(15000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        for (qint64 k : kids)
            QVERIFY(vantora::test::waitFor([k] { return !ProgramCopy::isAlive(k); }, 5000));
        const QString took = here.waitProbe(second->processId(), "running", 20000);
        QVERIFY2(!took.isEmpty(), second->readAll().constData());
        QCOMPARE(dialogsOf(here, second->processId()), 1);   // the question only
    }

    // The operator's Yes after the running copy let go of the link while the question stood
    // (a copy of an older build did so after 15 s): it is reached again and asked to close,
    // and the new copy takes its place instead of giving up.
    void yesAfterTheLinkWasDroppedStillAsksTheRunningCopy()
    {
        ProgramCopy here;
        QVERIFY(here.isValid());
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", here.tmpDir());
        env.insert("XDG_RUNTIME_DIR", here.runDir());
        holder.setProcessEnvironment(env);
        holder.start(QStringLiteral(VANTORA_FAKE_RUNNING_COPY), {"marlixVantora-" + QString::number(::getuid())});
        QVERIFY(holder.waitForReadyRead(5000));
        QCOMPARE(holder.readLine(), QByteArray("holding\n"));

        QProcess *second = here.start({}, {{"VANTORA_PROBE_ANSWER", "yes"}});
        QVERIFY(!here.waitProbe(second->processId(), "dialog", 15000).isEmpty());
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);   // asked, not ended from outside
        QCOMPARE(holder.readAll(), QByteArray("asked\n"));
        const QString took = here.waitProbe(second->processId(), "running", 15000);
        QVERIFY2(!took.isEmpty(), second->readAll().constData());
        QCOMPARE(dialogsOf(here, second->processId()), 1);   // the question only
    }

    // A running copy that does not answer (stopped) is ended from outside once it has had
    // its time to close, and the new copy takes its place.
    void yesEndsACopyThatDoesNotClose()
    {
        ProgramCopy elsewhere;
        ProgramCopy here(false, &elsewhere);
        QVERIFY(elsewhere.isValid() && here.isValid());
        QProcess *first = elsewhere.start({});
        QVERIFY(!running(elsewhere, first).isEmpty());
        ::kill(pid_t(first->processId()), SIGSTOP);

        QProcess *second = here.start({}, {{"VANTORA_PROBE_ANSWER", "yes"}});
        QVERIFY(!here.waitProbe(second->processId(), "dialog", 15000).isEmpty());
        QVERIFY(first->waitForFinished(20000));
        QCOMPARE(first->exitStatus(), QProcess::CrashExit);   // ended from outside
        QVERIFY(!here.waitProbe(second->processId(), "running", 15000).isEmpty());
        QCOMPARE(dialogsOf(here, second->processId()), 1);
    }

    // A first start in a new folder while a copy runs elsewhere, cancelled at the question:
    // its database holds no configuration and no user, and the next start there is a
    // first start whose login with the offered "admin" succeeds.
    void cancelledFirstStartLeavesNothingBehind()
    {
        ProgramCopy elsewhere;
        ProgramCopy fresh(false, &elsewhere);
        QVERIFY(elsewhere.isValid() && fresh.isValid());
        QProcess *first = elsewhere.start({});
        QVERIFY(!running(elsewhere, first).isEmpty());

        QProcess *cancelled = fresh.start({}, {{"VANTORA_PROBE_ANSWER", "cancel"}});
        QVERIFY(!fresh.waitProbe(cancelled->processId(), "dialog", 15000).isEmpty());
        QVERIFY(cancelled->waitForFinished(10000));
        QCOMPARE(cancelled->exitCode(), 0);
        for (const char *table : {"system_config", "users", "json_data"})
            QVERIFY2(fresh.tableRows(table) == 0, table);

        first->terminate();
        QVERIFY(first->waitForFinished(10000));
        QProcess *next = fresh.start({});
        QVERIFY(!fresh.waitProbe(next->processId(), "login", 15000).isEmpty());
        QVERIFY2(!running(fresh, next).isEmpty(), next->readAll().constData());
        QCOMPARE(fresh.tableRows("system_config"), 1);
        QCOMPARE(fresh.tableRows("users WHERE type = 0 AND CAST(name AS TEXT) = 'admin'"), 1);
    }

    void copyKilledWithSigkillDoesNotBlockTheNextStart()
    {
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        QProcess *first = copy.start({});
        QVERIFY(!running(copy, first).isEmpty());
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(5000));

        QProcess *next = copy.start({});
        const QString line = running(copy, next);
        QVERIFY2(!line.isEmpty(), next->readAll().constData());
        QVERIFY2(ProgramCopy::probeTime(line) < 4500, qPrintable(line)); // no 5 s wait
        QVERIFY(copy.probeEvent(next->processId(), "dialog").isEmpty());
    }

    void exitCode777StartsANewCopyThatHoldsTheInstance()
    {
        ProgramCopy copy(true);
        QVERIFY(copy.isValid());
        QProcess *first = copy.start({"9000", "1234"}, {{"VANTORA_PROBE_RESTART_MS", "300"}});
        const qint64 firstPid = first->processId();
        QVERIFY(!running(copy, first).isEmpty());
        std::vector<qint64> firstWatchdog;
        QVERIFY(vantora::test::waitFor([&] { return !(firstWatchdog = ProgramCopy::childrenOf(firstPid)).empty(); }));
        QVERIFY(first->waitForFinished(10000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        // The loop's 777 leaves the process as 777 & 0xff: a Linux exit status has 8 bits.
        QCOMPARE(first->exitCode(), 777 & 0xff);
        QVERIFY(!copy.waitProbe(firstPid, "restart-request", 1000).isEmpty());
        // its watchdog was stopped on the way out
        for (qint64 k : firstWatchdog)
            QVERIFY(vantora::test::waitFor([k] { return !ProgramCopy::isAlive(k); }, 5000));

        // the new copy is not our child: find it through the probe
        QString newRunning;
        QVERIFY(vantora::test::waitFor([&] {
            for (const QString &l : copy.probeLines())
                if (l.section(' ', 2, 2) == "running" && ProgramCopy::probePid(l) != firstPid)
                    newRunning = l;
            return !newRunning.isEmpty();
        }, 15000));
        const qint64 pid = ProgramCopy::probePid(newRunning);
        QVERIFY(copy.probeEvent(pid, "dialog").isEmpty());
        QVERIFY(ProgramCopy::probeTime(newRunning) < 5000);
        QVERIFY(ProgramCopy::isAlive(pid));
        QCOMPARE(QFileInfo(QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid))).canonicalFilePath(),
                 QFileInfo(copy.dir() + "/Vantora").canonicalFilePath());
        // started with no arguments: its command line is the program alone
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        QCOMPARE(cmdline.readAll().count('\0'), 1);
        // and it runs a watchdog of its own
        QVERIFY(vantora::test::waitFor([pid] { return !ProgramCopy::childrenOf(pid).empty(); }));
    }

    void applicationNameIsCleanedForTheKey()
    {
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        copy.setIni("UI_CONFIG/AppTitle", "Cam/Lab#2");
        QProcess *p = copy.start({});
        const QString line = running(copy, p);
        // the application name and the window title take the configured text
        QVERIFY2(line.endsWith(" window=Cam/Lab#2|title=Cam/Lab#2"), qPrintable(line));
        const QString server = copy.tmpDir() + "/marlixCamLab2-" + QString::number(::getuid());
        QVERIFY2(QFileInfo(server).exists(), qPrintable(QDir(copy.tmpDir()).entryList().join(' ')));
        QVERIFY(!QFileInfo(copy.tmpDir() + "/marlixVantora-" + QString::number(::getuid())).exists());
    }
};

VANTORA_TEST_MAIN_CORE(TstSingleInstance)
#include "tst_single_instance.moc"
