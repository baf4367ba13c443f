// Crash handler: a helper process (this program, started with --crash-helper) crashes
// on purpose; the registered callback runs once, on the crashing thread, with a
// description, and the process still ends by the signal.

#include "fundara.h"
#include "mini_dumper.h"
#include "test_support.h"

#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<long> g_crashingTid{0};

void writeOut(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    ssize_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(1, p, size_t(left));
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
}

void crashNow(const QByteArray &kind)
{
    g_crashingTid = long(::syscall(SYS_gettid));
    if (kind == "segv") {
        volatile int *p = nullptr;
        *p = 1;
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "fpe") {
        volatile int zero = 0;
        volatile int r = 1 / zero;
        (void)r;
        ::raise(SIGFPE);   // where division by zero does not trap
    } else if (kind == "bus") {
        ::raise(SIGBUS);
    } else if (kind == "ill") {
        __builtin_trap();
    }
}

int crashHelper(const QByteArray &kind)
{
    struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);   // no core files from the test
    Fundara::setAppVersion(QStringLiteral("9.8.7.6-test"));
    MiniDumper::setCrashDescriptionCallBack([](const QString &description) {
        const bool onCrashingThread = long(::syscall(SYS_gettid)) == g_crashingTid.load();
        writeOut(QByteArray("CALLBACK on-crashing-thread=") + (onCrashingThread ? "1" : "0") + "\n" +
                 description.toUtf8() + "\nEND\n");
    });
    if (kind.startsWith("thread-")) {
        std::thread worker([kind] { crashNow(kind.mid(7)); });
        worker.join();
    } else {
        crashNow(kind);
    }
    writeOut("SURVIVED\n");
    return 0;
}

} // namespace

class TstMiniDumper : public QObject
{
    Q_OBJECT

private slots:
    void crashCallsBackAndEndsBySignal_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("null write") << QByteArray("segv") << int(SIGSEGV) << "SIGSEGV";
        QTest::newRow("abort") << QByteArray("abort") << int(SIGABRT) << "SIGABRT";
        QTest::newRow("division by zero") << QByteArray("fpe") << int(SIGFPE) << "SIGFPE";
        QTest::newRow("bus error") << QByteArray("bus") << int(SIGBUS) << "SIGBUS";
        QTest::newRow("illegal instruction") << QByteArray("ill") << int(SIGILL) << "SIGILL";
        QTest::newRow("null write on a worker") << QByteArray("thread-segv") << int(SIGSEGV) << "SIGSEGV";
        QTest::newRow("abort on a worker") << QByteArray("thread-abort") << int(SIGABRT) << "SIGABRT";
    }

    void crashCallsBackAndEndsBySignal()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, signalNumber);
        QFETCH(QString, name);

        QProcess helper;
        helper.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--crash-helper"), QString::fromLatin1(kind)});
        QVERIFY(helper.waitForStarted());
        QVERIFY(helper.waitForFinished(30000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());

        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QCOMPARE(helper.exitCode(), signalNumber);
        QVERIFY2(!out.contains(QStringLiteral("SURVIVED")), qPrintable(out));
        QCOMPARE(out.count(QStringLiteral("CALLBACK")), 1);
        QVERIFY2(out.contains(QStringLiteral("CALLBACK on-crashing-thread=1")), qPrintable(out));
        QVERIFY2(out.contains(name), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("(signal %1)").arg(signalNumber)));
        QCOMPARE(out.contains(QStringLiteral(" at address 0x")), signalNumber != SIGABRT);
        QVERIFY(out.contains(QStringLiteral("9.8.7.6-test")));
        // A backtrace with at least a few frames.
        const int backtrace = out.indexOf(QStringLiteral("Backtrace:"));
        QVERIFY(backtrace > 0);
        QVERIFY(out.mid(backtrace).count(QRegularExpression(QStringLiteral("\n#\\d+ "))) >= 3);
    }

    void descriptionNamesSignalAndAddress()
    {
        const QString d = MiniDumper::buildDescription(SIGSEGV, reinterpret_cast<void *>(0x1234));
        QVERIFY(d.startsWith(QStringLiteral("Crash: SIGSEGV (signal 11) at address 0x1234")));
        QVERIFY(d.contains(QStringLiteral("Process: %1").arg(QCoreApplication::applicationPid())));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--crash-helper") == 0)
        return crashHelper(QByteArray(argv[2]));
    vantora::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    TstMiniDumper tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mini_dumper.moc"
