// Cloud devices through an outage, as an operator sees them: scripts/run-demo starts devsim
// (with its fake cloud) and a copy of the program on a private Xvfb, in a network namespace
// of the test's own; the demo account signs in from the login dialog, two cloud panes play
// (the second camera and the cloud recorder's first channel) and the first records by hand.
// devsim, its cloud and the cloud devices are then killed (SIGKILL) and devsim is started
// again 10 s later in the same namespace. While they are away both panes show the device
// offline (black, with the reminder's text in the middle) within a few seconds; within 20 s
// of the return both pictures move again with nothing written over them; the manual
// recording goes on into a second file that ffprobe reads; and the client opened a bounded
// number of watches (the "DVK_AddWatch" lines it writes) and relay logins (devsim's relay
// lines) over the outage. Screenshots: tests/screenshots/cloud_outage_*.png in the build tree.

#include "test_support.h"
#include "xvfb_screen.h"

#include <QDate>
#include <QElapsedTimer>

#include <csignal>

using namespace xvfb_screen;

namespace {

// The 3 x 3 grid's first two panes on a 1920 x 1080 screen, inside their overlays.
const QRect kPanes[2] = {QRect(300, 160, 440, 200), QRect(858, 160, 440, 200)};
// Where a pane's reminder text stands: the middle band of the pane.
QRect textBand(const QRect &pane) { return QRect(pane.x(), pane.y() + 50, pane.width(), 60); }

int countLines(const QString &path, qint64 from, const QByteArray &needle)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(qMin(from, f.size())))
        return -1;
    return f.readAll().count(needle);
}

} // namespace

class TstCloudOutage : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_tree;
    QString m_bin, m_display, m_shots;
    QProcess m_xvfb;
    QProcess m_shell;   // a shell in the test's network namespace: the demo and devsim run from it

    QImage screen() { return readXwd(m_tree.filePath("fb/Xvfb_screen0")); }
    void shell(const QString &line) { m_shell.write((line + "\n").toUtf8()); }

    // SIGKILL to every devsim of the tree: the simulator, its cloud and the cloud devices
    void killDevsim()
    {
        shell(QString("for e in /proc/[0-9]*; do [ \"$(readlink $e/exe 2>/dev/null)\" = '%1' ] && kill -9 ${e#/proc/}; done")
                  .arg(QFileInfo(m_bin + "/devsim").canonicalFilePath()));
    }

    // Both panes move: two screens a second apart differ in each, and neither is dark.
    bool panesMove(QImage *last)
    {
        const QImage first = screen();
        QTest::qWait(1000);
        *last = screen();
        for (const QRect &p : kPanes)
            if (blackShare(first, p) > 0.3 || blackShare(*last, p) > 0.3 || changed(first, *last, p) < 100)
                return false;
        return true;
    }

    // White text pixels in the panes' middle bands: the most of a few screens.
    int whiteInBands()
    {
        int most = 0;
        for (int i = 0; i < 3; ++i) {
            const QImage s = screen();
            for (const QRect &p : kPanes)
                most = qMax(most, countNear(s, textBand(p), qRgb(255, 255, 255), 10));
            QTest::qWait(300);
        }
        return most;
    }

    // the recording's files, finished ("*.mp4") and in writing ("*.mp4.part")
    QStringList recordings(const QString &folder) const
    {
        return QDir(folder).entryList({"*.mp4", "*.mp4.part"}, QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        m_bin = m_tree.filePath("bin");
        for (const char *d : {"bin", "fb", "tmp", "home"})
            QVERIFY(QDir().mkpath(m_tree.filePath(d)));
        const QString copied = vantora::test::copyBuiltProgram(m_bin);
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        m_shots = vantora::test::buildDir() + "/tests/screenshots";
        QDir().mkpath(m_shots);

        m_display = startXvfb(m_xvfb, m_tree.filePath("fb"));
        QVERIFY2(!m_display.isEmpty(), "Xvfb is not installed or named no display");

        // the namespace's shell; the test fails, never skips, where none can be made
        const QProcessEnvironment env = displayEnvironment(m_display, m_tree.path());
        m_shell.setProcessEnvironment(env);
        m_shell.setWorkingDirectory(vantora::test::sourceDir());
        m_shell.setProcessChannelMode(QProcess::MergedChannels);
        QVERIFY2(qEnvironmentVariableIsSet("VANTORA_BENCH_NETNS"),
                 "the test is not in a network namespace of its own (are unshare and ip installed?)");
        m_shell.start("bash", {"-s"});
        QVERIFY(m_shell.waitForStarted(5000));
        shell("ip link set lo up && echo namespace-ready");
        QVERIFY2(vantora::test::waitFor([&] { return m_shell.readAll().contains("namespace-ready"); }, 5000),
                 "no network namespace can be made here");
    }

    void cleanupTestCase()
    {
        // whatever check failed, nothing started from the tree outlives the test
        const QString root = QFileInfo(m_bin).canonicalFilePath() + "/";
        vantora::test::killStartedFrom(root);
        m_shell.closeWriteChannel();
        if (!m_shell.waitForFinished(5000))
            m_shell.kill();
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void watchThroughOutage()
    {
        // the recording's day folder must stay one day
        const QTime now = QTime::currentTime();
        if (now > QTime(23, 57))
            QTest::qWait(now.msecsTo(QTime(23, 59, 59, 999)) + 5000);
        const QString demoLog = m_tree.filePath("demo.log");
        const QString devsimLog = m_tree.filePath("devsim-again.log");
        shell(QString("bash scripts/run-demo '%1' > '%2' 2>&1 &").arg(m_tree.path(), demoLog));

        // the login dialog: "Platform user login", the demo account, Login
        QRect dialog;
        QVERIFY2(vantora::test::waitFor([&] {
            dialog = findWindowOfSize(m_display, QSize(532, 352));
            return !dialog.isNull();
        }, 60000), qPrintable(QString::fromUtf8(m_shell.readAll())));
        // drawn where it stays (it is placed after it shows): its green Login button is there
        const QRgb green = qRgb(0x21, 0xb0, 0x3e);
        QVERIFY(vantora::test::waitFor([&] {
            const QRect now = findWindowOfSize(m_display, QSize(532, 352));
            if (!now.isNull())
                dialog = now;
            return countNear(screen(), QRect(dialog.topLeft() + QPoint(180, 255), QSize(50, 20)), green, 24) > 20;
        }, 20000));
        // the platform tab, clicked until it is the green one
        QVERIFY(vantora::test::waitFor([&] {
            click(m_display, dialog.topLeft() + QPoint(338, 85));
            QTest::qWait(500);
            return countNear(screen(), QRect(dialog.topLeft() + QPoint(300, 78), QSize(80, 14)), green, 24) > 20;
        }, 15000));
        QVERIFY(click(m_display, dialog.topLeft() + QPoint(287, 138)));
        QVERIFY(type(m_display, "demo@vantora.test"));
        QVERIFY(click(m_display, dialog.topLeft() + QPoint(287, 182)));
        QVERIFY(type(m_display, "demo-790581"));
        screen().save(m_shots + "/cloud_outage_login.png");
        QVERIFY(click(m_display, dialog.topLeft() + QPoint(204, 266)));

        // the cloud tree: the second camera, then the recorder's first channel (the
        // recorder's row opens its channels)
        QVERIFY2(vantora::test::waitFor([&] { return findWindowOfSize(m_display, QSize(532, 352)).isNull(); }, 30000),
                 "the cloud login did not end");
        QTest::qWait(4000);
        QVERIFY(click(m_display, QPoint(132, 241), 1, 2));
        QTest::qWait(1500);
        QVERIFY(click(m_display, QPoint(130, 260), 1, 2));
        QTest::qWait(1500);
        QVERIFY(click(m_display, QPoint(164, 280), 1, 2));
        QImage shot;
        const bool playing = vantora::test::waitFor([&] { return panesMove(&shot); }, 30000);
        shot.save(m_shots + "/cloud_outage_before.png");
        QVERIFY2(playing, qPrintable(m_shots + "/cloud_outage_before.png"));

        // the first pane records: "Manual recording" > "Open" of its menu
        const QString folder = m_bin + "/video/880001/" + QDate::currentDate().toString("yyyyMMdd");
        QVERIFY(click(m_display, QPoint(521, 237)));
        QVERIFY(click(m_display, QPoint(521, 237), 3));
        QTest::qWait(700);
        QVERIFY(keys(m_display, {"Down", "Down", "Down", "Down", "Right", "Return"}));
        QVERIFY2(vantora::test::waitFor([&] { return recordings(folder).size() == 1; }, 10000), qPrintable(folder));
        QTest::qWait(4000);
        const int whiteBefore = whiteInBands();

        // the outage: everything of devsim killed, started again 10 s later
        const qint64 mark = QFileInfo(demoLog).size();
        QElapsedTimer away;
        away.start();
        killDevsim();
        bool offline = false;
        while (!offline && away.elapsed() < 5000) {
            QTest::qWait(250);
            shot = screen();
            offline = true;
            for (const QRect &p : kPanes)
                offline = offline && blackShare(shot, p) > 0.9 && countNear(shot, textBand(p), qRgb(255, 255, 255), 10) > 20;
        }
        shot.save(m_shots + "/cloud_outage_away.png");
        QVERIFY2(offline, qPrintable(m_shots + "/cloud_outage_away.png"));
        qInfo("both panes offline %lld ms after the loss", away.elapsed());
        QTest::qWait(int(qMax<qint64>(0, 10000 - away.elapsed())));
        shell(QString("(cd '%1' && exec ./devsim --config '%2') > '%3' 2>&1 &")
                  .arg(m_bin, vantora::test::sourceDir() + "/devsim/demo.json", devsimLog));
        QElapsedTimer back;
        back.start();

        const bool again = vantora::test::waitFor([&] { return panesMove(&shot); }, 20000);
        qInfo("both panes move again %lld ms after the return", back.elapsed());
        shot.save(m_shots + "/cloud_outage_back.png");
        QVERIFY2(again, qPrintable(m_shots + "/cloud_outage_back.png"));
        QTest::qWait(int(qMax<qint64>(0, 20000 - back.elapsed())));
        screen().save(m_shots + "/cloud_outage_grid_20s.png");
        const int whiteAfter = whiteInBands();
        QVERIFY2(whiteAfter <= whiteBefore + 20, qPrintable(QString("white text pixels %1 before, %2 after (%3)")
                                                                .arg(whiteBefore).arg(whiteAfter)
                                                                .arg(m_shots + "/cloud_outage_grid_20s.png")));

        // the manual recording went on into a second file, readable by ffprobe
        QStringList files;
        QVERIFY2(vantora::test::waitFor([&] { return (files = recordings(folder)).size() == 2; }, 10000),
                 qPrintable(recordings(folder).join(',')));
        QVERIFY2(files.first().endsWith(".mp4"), qPrintable(files.join(',')));   // finished whole at the loss
        QTest::qWait(3000);
        const double seconds = run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                               folder + "/" + files.last()}).trimmed().toDouble();
        QVERIFY2(seconds >= 2, qPrintable(QString("%1: %2 s").arg(files.last()).arg(seconds)));

        // a handful of watches and relay logins, not a storm: the two panes' new watches
        // and their two peer connections (each logs in at the relay from both ends)
        const int watches = countLines(demoLog, mark, "DVK_AddWatch, devID=");
        const int relayLogins = countLines(devsimLog, 0, "logged in on node");
        qInfo("over the outage: %d watches, %d relay logins", watches, relayLogins);
        QVERIFY2(watches >= 2 && watches <= 6, qPrintable(QString::number(watches)));
        QVERIFY2(relayLogins >= 2 && relayLogins <= 12, qPrintable(QString::number(relayLogins)));
    }
};

VANTORA_TEST_MAIN_CORE_OWN_NETNS(TstCloudOutage)
#include "tst_cloud_outage.moc"
