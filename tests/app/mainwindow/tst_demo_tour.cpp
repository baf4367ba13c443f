// What a new user does with `make run`, end to end in one program directory, on a private
// Xvfb, the test and its Xvfb in a network namespace of their own (the demo's fixed addresses
// may be taken by a demo or a test outside it): scripts/run-demo starts devsim and the program, the
// first local login adds the demo devices by the one-click add and five panes play (the
// recorder's fourth channel is offline, its camera's address answers nothing); a manual
// recording of the recorder's first channel runs for twelve seconds from the pane's menu;
// the program ends through its window's close button. Started again in the same directory,
// the three devices and the recorder's three live channels play again (the recorder is reached on
// its own port, 18555), and local playback lists and plays the manual recording for today.
// Screenshots: tests/screenshots/tour_*.png in the build tree.

#include "xvfb_screen.h"
#include "test_support.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

using namespace xvfb_screen;

double ffprobeSeconds(const QString &file)
{
    return run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file}).trimmed().toDouble();
}

// The panes of the 3 x 3 grid that the demo's six streams take, on a 1920 x 1080 screen; the
// last is the recorder's offline fourth channel.
QList<QRect> demoPanes()
{
    QList<QRect> panes;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            panes << QRect(300 + col * 558, 160 + row * 318, 440, 200);
    return panes;
}

} // namespace

class TstDemoTour : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_tree;
    QString m_bin, m_display, m_shots;
    QProcess m_xvfb;

    QImage screen() { return readXwd(m_tree.filePath("fb/Xvfb_screen0")); }

    // scripts/run-demo on the test's tree, in a network namespace of its own with its loopback up
    void startDemo(QProcess &demo)
    {
        const QProcessEnvironment env = displayEnvironment(m_display, m_tree.path());
        demo.setProcessEnvironment(env);
        demo.setWorkingDirectory(vantora::test::sourceDir());
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", m_tree.path()});
        QVERIFY(demo.waitForStarted(5000));
    }

    // The login dialog, then a click on its Login button (the first run's "admin" and its
    // remembered password fill it).
    void logIn(QProcess &demo)
    {
        QRect dialog;
        QVERIFY2(vantora::test::waitFor([&] {
            dialog = findWindowOfSize(m_display, QSize(532, 352));
            return !dialog.isNull();
        }, 60000), demo.readAll().constData());
        QRect both;
        QVERIFY(vantora::test::waitFor([&] {
            const QRect now = findWindowOfSize(m_display, QSize(532, 352));
            if (!now.isNull())
                dialog = now;
            both = boxOf(screen(), QRect(dialog.x(), dialog.y() + 230, dialog.width(), 70), qRgb(0x21, 0xb0, 0x3e), 16);
            return both.width() > 150;
        }, 20000));
        QVERIFY(click(m_display, QPoint(both.left() + 30, both.center().y())));
    }

    // The five live panes show moving video (two screens a second apart differ in each); the
    // offline channel's pane stays dark.
    void livePanesPlay(const QString &shot)
    {
        QImage first, second;
        QList<int> counts;
        const QList<QRect> panes = demoPanes();
        const bool playing = vantora::test::waitFor([&] {
            first = screen();
            QTest::qWait(1000);
            second = screen();
            counts.clear();
            for (const QRect &p : panes.mid(0, 5))
                counts << (blackShare(first, p) < 0.3 && blackShare(second, p) < 0.3 ? changed(first, second, p) : 0);
            return std::all_of(counts.begin(), counts.end(), [](int n) { return n > 100; });
        }, 60000);
        second.save(m_shots + "/" + shot);
        QVERIFY2(playing, qPrintable(QString("panes changed %1 (%2)").arg(
                              [&] { QStringList t; for (int n : counts) t << QString::number(n); return t.join(','); }(),
                              m_shots + "/" + shot)));
        QVERIFY2(changed(first, second, panes.at(5)) == 0, qPrintable(m_shots + "/" + shot));
    }

    // The main window's close button; run-demo returns 0 once the program and devsim ended.
    void closeProgram(QProcess &demo)
    {
        QVERIFY(click(m_display, QPoint(1903, 14)));
        QVERIFY2(demo.waitForFinished(30000), "the program did not end through its close button");
        QCOMPARE(demo.exitCode(), 0);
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
        // a namespace of our own needs unshare and ip; the test fails, never skips, without them
        QVERIFY2(qEnvironmentVariableIsSet("VANTORA_BENCH_NETNS"),
                 "the test is not in a network namespace of its own (are unshare and ip installed?)");

        m_display = startXvfb(m_xvfb, m_tree.filePath("fb"));
        QVERIFY2(!m_display.isEmpty(), "Xvfb is not installed or named no display");
    }

    void cleanupTestCase()
    {
        // whatever check failed, nothing started from the tree outlives the test
        const QString root = QFileInfo(m_bin).canonicalFilePath() + "/";
        vantora::test::killStartedFrom(root);
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void recordExitAndStartAgain()
    {
        // "today" must stay one day from the recording to the second start's playback
        const QTime now = QTime::currentTime();
        if (now > QTime(23, 55))
            QTest::qWait(now.msecsTo(QTime(23, 59, 59, 999)) + 5000);
        const QString today = QDate::currentDate().toString("yyyyMMdd");

        QProcess demo;
        startDemo(demo);
        logIn(demo);
        // the one-click add finds the demo devices: both cameras and the recorder's channels play
        livePanesPlay("tour_first_start.png");

        // the recorder's first channel (third pane): "Manual recording" > "Open" of its menu
        const QPoint channelPane(1635, 237);
        const QString folder = m_bin + "/video/127.0.0.13/" + today + "/CH_01";
        QVERIFY(click(m_display, channelPane));
        QVERIFY(click(m_display, channelPane, 3));
        QTest::qWait(700);
        screen().save(m_shots + "/tour_pane_menu.png");
        QVERIFY(keys(m_display, {"Down", "Down", "Down", "Down", "Right", "Return"}));
        const bool started = vantora::test::waitFor([&] {
            return !QDir(folder).entryList({"*.mp4.part"}, QDir::Files).isEmpty();   // in writing
        }, 10000);
        screen().save(m_shots + "/tour_recording.png");
        QVERIFY2(started, qPrintable(folder + " (" + m_shots + "/tour_recording.png)"));
        QTest::qWait(12000);
        QVERIFY(click(m_display, channelPane, 3));
        QTest::qWait(700);
        QVERIFY(keys(m_display, {"Down", "Down", "Down", "Down", "Right", "Down", "Return"}));
        QTest::qWait(1500);
        screen().save(m_shots + "/tour_recorded.png");
        QVERIFY(keys(m_display, {"Escape"}));
        QStringList files;
        QVERIFY(vantora::test::waitFor([&] {
            files = QDir(folder).entryList({"*.mp4"}, QDir::Files);
            return files.size() == 1 && QDir(folder).entryList({"*.part"}, QDir::Files).isEmpty();
        }, 5000));
        const double seconds = ffprobeSeconds(folder + "/" + files.first());
        QVERIFY2(seconds >= 10, qPrintable(QString("%1 s").arg(seconds)));

        closeProgram(demo);

        // the second start in the same program directory
        QProcess again;
        startDemo(again);
        logIn(again);
        livePanesPlay("tour_main_window_after_restart.png");

        // local playback: the recorder's first channel lists today's manual recording and plays it
        QVERIFY(click(m_display, QPoint(609, 40)));
        QTest::qWait(2000);
        QVERIFY(click(m_display, QPoint(125, 419)));
        const QRect cell(260, 110, 760, 380);
        QImage first, second;
        const bool played = vantora::test::waitFor([&] {
            first = screen();
            QTest::qWait(1000);
            second = screen();
            return blackShare(second, cell) < 0.3 && changed(first, second, cell) > 200;
        }, 20000);
        second.save(m_shots + "/tour_local_playback.png");
        QVERIFY2(played, qPrintable(m_shots + "/tour_local_playback.png"));
        closeProgram(again);
    }
};

VANTORA_TEST_MAIN_CORE_OWN_NETNS(TstDemoTour)
#include "tst_demo_tour.moc"
