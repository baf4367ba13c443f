// A start over a day folder that holds a large unfinished recording of tiny fragments (240 MiB
// of 24-byte moof and mdat pairs, some ten million boxes, past what the box check reads),
// as a folder others can write into may hold one: the program, with its watchdog, on a
// private Xvfb in a network namespace of the test's own. The login dialog shows within a few
// seconds of the start (a pass that read the file through on the GUI thread held it some 10 s
// on the machine that measured it), the pass goes past the file to a torn recording after it and
// finishes that one, the large file stays byte for byte, and SIGTERM ends the program through
// its close path within a second with nothing of the tree left running. A FIFO stands under the
// name of the memory of refused files: it is left as it is and holds up neither the pass nor
// the end.

#include "test_support.h"
#include "xvfb_screen.h"

#include <QElapsedTimer>

#include <csignal>

#include <sys/stat.h>

using namespace xvfb_screen;

namespace {

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

} // namespace

class TstStartUnfinishedFiles : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_tree;
    QString m_bin, m_display;
    QProcess m_xvfb;

    QList<pid_t> startedFromTree()
    {
        QList<pid_t> out;
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const int pid = e.toInt(&number);
            if (number && QFile::symLinkTarget("/proc/" + e + "/exe").startsWith(m_bin + "/"))
                out << pid_t(pid);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        m_bin = QFileInfo(m_tree.filePath("bin")).absoluteFilePath();
        for (const char *d : {"bin", "tmp", "home"})
            QVERIFY(QDir().mkpath(m_tree.filePath(d)));
        const QString copied = vantora::test::copyBuiltProgram(m_bin, {"Vantora", "VantoraDaemon"});
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        m_bin = QFileInfo(m_bin).canonicalFilePath();
        QVERIFY2(qEnvironmentVariableIsSet("VANTORA_BENCH_NETNS"),
                 "the test is not in a network namespace of its own (are unshare and ip installed?)");
        m_display = startXvfb(m_xvfb, QString(), "1280x1024x24");
        QVERIFY2(!m_display.isEmpty(), "Xvfb is not installed or named no display");
    }

    void cleanupTestCase()
    {
        vantora::test::killStartedFrom(m_bin);
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void loginDialogDoesNotWaitForTheFolders()
    {
        // a recording's header and first fragment, then the tiny fragments
        const QByteArray seed = vantora::test::readFile(vantora::test::sourceDir()
                                        + "/tests/platform/devkora/fuzz_seeds/local_file/seed_fragmented.mp4");
        QCOMPARE(seed.size(), 5510);
        const QByteArray whole = seed.left(3632);   // ftyp, moov, one fragment
        const QString day = m_bin + "/video/127.0.0.11/20261229";
        QVERIFY(QDir().mkpath(day));
        const QString large = day + "/20261229101010.mp4.part";
        {
            QFile f(large);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(whole) == whole.size());
            const QByteArray chunk = (be32(16) + "moof" + be32(8) + "free" + be32(8) + "mdat").repeated(1 << 20);
            for (int i = 0; i < 256 / 24; ++i)
                QVERIFY(f.write(chunk) == chunk.size());
        }
        const qint64 largeSize = QFileInfo(large).size();
        const QByteArray largeDigest = vantora::test::fileDigest(large);
        // a torn recording after it in the folder, and a pass that takes files written just now
        const QString torn = day + "/20261229111111.mp4.part";
        {
            QFile f(torn);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(whole + be32(400) + "moof" + QByteArray(100, 'x'));
        }
        const QString memo = m_bin + "/record_recovery.memo";
        QCOMPARE(::mkfifo(memo.toUtf8().constData(), 0600), 0);
        {
            QFile ini(m_bin + "/devkora.ini");
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Devkora]\nlocal\\recover_quiet_ms=0\n");
        }

        QProcess program;
        const QProcessEnvironment env = displayEnvironment(m_display, m_tree.path());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(m_tree.filePath("program.log"));
        QElapsedTimer sinceStart;
        sinceStart.start();
        program.start(m_bin + "/Vantora", QStringList());
        QVERIFY(program.waitForStarted(5000));
        QVERIFY2(vantora::test::waitFor([&] { return !findWindowOfSize(m_display, QSize(532, 352)).isNull(); }, 60000),
                 "no login dialog within 60 s");
        const double seconds = sinceStart.elapsed() / 1000.0;
        qInfo("login dialog %.2f s after the start, with a %lld-byte unfinished file of tiny fragments", seconds,
              static_cast<long long>(largeSize));
        // generous for a loaded two-core machine; the start over an empty folder takes 0.3-0.4 s here
        QVERIFY2(seconds < 5.0, qPrintable(QString::number(seconds)));

        // the pass goes past the large file
        QVERIFY2(vantora::test::waitFor([&] { return QFile::exists(torn.chopped(5)) && !QFile::exists(torn); }, 30000),
                 "the torn recording after the large file was not finished");
        QCOMPARE(vantora::test::readFile(torn.chopped(5)), whole);

        // SIGTERM: the close path, and nothing started from the tree stays
        QElapsedTimer sinceTerm;
        sinceTerm.start();
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY2(program.waitForFinished(20000), "SIGTERM did not end the program");
        qInfo("SIGTERM ended the program in %lld ms", static_cast<long long>(sinceTerm.elapsed()));
        QVERIFY2(sinceTerm.elapsed() <= 1000, qPrintable(QString::number(sinceTerm.elapsed())));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(vantora::test::waitFor([&] { return startedFromTree().isEmpty(); }, 15000), "the watchdog stayed or started it again");
        QTest::qWait(2000);
        QVERIFY2(startedFromTree().isEmpty(), "the watchdog started the program again");

        QCOMPARE(QFileInfo(large).size(), largeSize);
        QCOMPARE(vantora::test::fileDigest(large), largeDigest);
        QVERIFY(!QFile::exists(large.chopped(5)));
        struct stat st {};
        QVERIFY(::lstat(memo.toUtf8().constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        QFile::remove(large);   // the disk is shared
    }
};

VANTORA_TEST_MAIN_CORE_OWN_NETNS(TstStartUnfinishedFiles)
#include "tst_start_unfinished_files.moc"
