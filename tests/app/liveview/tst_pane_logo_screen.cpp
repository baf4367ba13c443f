// The camera logo of the live grid's empty panes, as a new user sees it after `make run`:
// each start is scripts/run-demo on a fresh copy of the built program, on the test's own
// Xvfb; the test runs in a network namespace of its own (the demo's fixed addresses may be
// taken outside it) with its Xvfb and every start in it. After the first local login the one-click add fills the first five panes of
// the 3 x 3 grid with live video and the recorder's offline channel takes the sixth; the
// bottom row stays empty. Each empty pane must show the whole logo on black: the test finds
// the panes on the screen by the grid's lines, draws the logo itself as the pane lays it
// out (a third of the pane along the side that limits it, centred) and compares. Checked
// at the start and after a change to 4 panes and back to 9, in several fresh folders, in
// both drawing modes of the OpenGL pane (software presentation, which this machine's
// software rasteriser picks, and GL composition).
// Screenshots: tests/screenshots/pane_logo_*.png in the build tree.

#include "xvfb_screen.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStyle>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

using xvfb_screen::boxOf;
using xvfb_screen::changed;
using xvfb_screen::click;
using xvfb_screen::findWindowOfSize;
using xvfb_screen::near;
using xvfb_screen::readXwd;

// the grid's background, seen as the lines between its panes
const QRgb kGridLine = qRgb(30, 30, 30);

// Rows (or columns) of the picture where nearly every sampled pixel is the grid's line
// colour: the lines between the panes, as [first, last] runs.
QVector<QPair<int, int>> lineRuns(const QImage &s, bool rows, int from, int to, int spanFrom, int spanTo)
{
    QVector<QPair<int, int>> runs;
    for (int i = from; i < to; ++i) {
        int hits = 0, all = 0;
        for (int j = spanFrom; j < spanTo; j += 5, ++all)
            hits += (rows ? s.pixel(j, i) : s.pixel(i, j)) == kGridLine;
        if (all == 0 || hits * 10 < all * 8)
            continue;
        if (!runs.isEmpty() && runs.last().second == i - 1)
            runs.last().second = i;
        else
            runs.append({i, i});
    }
    return runs;
}

// The panes of the grid on the screen, row by row: the areas between its lines.
QVector<QRect> gridPanes(const QImage &s)
{
    // the lines between rows run across most of the screen (the grid beside the device list)
    const auto rowLines = lineRuns(s, true, 0, s.height(), 0, s.width());
    if (rowLines.size() < 2)
        return {};
    const int top = rowLines.first().first, bottom = rowLines.last().second;
    const auto colLines = lineRuns(s, false, 0, s.width(), top, bottom);
    QVector<QRect> panes;
    for (int r = 0; r + 1 < rowLines.size(); ++r)
        for (int c = 0; c + 1 < colLines.size(); ++c) {
            const QRect pane(QPoint(colLines[c].second + 1, rowLines[r].second + 1),
                             QPoint(colLines[c + 1].first - 1, rowLines[r + 1].first - 1));
            if (pane.width() < 60 || pane.height() < 60)
                return {};   // not a grid: lines of something else
            panes << pane;
        }
    return panes;
}

// The pane as it shows no video: black, the logo scaled to a third of the pane along the
// side that limits it and centred in the middle third.
QImage expectedEmptyPane(const QSize &pane, const QImage &logo)
{
    const int w = pane.width(), h = pane.height();
    const bool wider = double(w) / h > double(logo.width()) / logo.height();
    const QImage scaled = wider ? logo.scaledToHeight(h / 3, Qt::SmoothTransformation)
                                : logo.scaledToWidth(w / 3, Qt::SmoothTransformation);
    const QRect third((w - w / 3) / 2, (h - h / 3) / 2, w / 3, h / 3);
    QImage out(pane, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, scaled.size(), third), scaled);
    return out;
}

struct LogoCompare {
    int logoPixels = 0;   // of the expected picture, not black
    int wrong = 0;        // pixels of the pane's middle third unlike the expected picture
};

LogoCompare compareLogo(const QImage &screen, const QRect &pane, const QImage &expected)
{
    LogoCompare c;
    const int w = pane.width(), h = pane.height();
    // the middle third and a margin around it: a logo drawn at another size or place shows there
    const QRect area = QRect((w - w / 3) / 2, (h - h / 3) / 2, w / 3, h / 3).adjusted(-8, -8, 8, 8) & expected.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb e = expected.pixel(x, y), got = screen.pixel(pane.x() + x, pane.y() + y);
            c.logoPixels += qGray(e) > 8;
            c.wrong += qAbs(qRed(e) - qRed(got)) > 24 || qAbs(qGreen(e) - qGreen(got)) > 24
                       || qAbs(qBlue(e) - qBlue(got)) > 24;
        }
    return c;
}

// The bottom bar's layout buttons on the test's 1920 x 1080 screen (one, four, nine, sixteen
// panes from x = 1742 on, 38 apart).
const QPoint kFourPanesButton(1780, 1058);
const QPoint kNinePanesButton(1818, 1058);

} // namespace

class TstPaneLogoScreen : public QObject
{
    Q_OBJECT

    QString m_display, m_shots;
    QProcess m_xvfb;
    vantora::test::TempProgramDir m_fb;
    std::unique_ptr<vantora::test::TempProgramDir> m_tree;   // the start's program folder
    std::unique_ptr<QProcess> m_demo;

    QImage screen() { return readXwd(m_fb.filePath("Xvfb_screen0")); }

    // Everything started from the start's folder (the program, devsim), by its executable's path.
    void endStart()
    {
        if (m_tree) {
            const QString root = QFileInfo(m_tree->filePath("bin")).canonicalFilePath() + "/";
            vantora::test::killStartedFrom(root);
        }
        if (m_demo) {
            if (!m_demo->waitForFinished(15000))
                m_demo->kill();
            m_demo->waitForFinished(5000);
        }
        m_demo.reset();
        m_tree.reset();
    }

    // A fresh copy of the built program, started by scripts/run-demo in the test's network
    // namespace (the last start's addresses are free again once its programs are ended).
    void startDemo(const QString &drawing)
    {
        m_tree = std::make_unique<vantora::test::TempProgramDir>();
        QVERIFY(m_tree->isValid());
        const QString bin = m_tree->filePath("bin");
        for (const char *d : {"bin", "tmp", "home"})
            QVERIFY(QDir().mkpath(m_tree->filePath(d)));
        const QString copied = vantora::test::copyBuiltProgram(bin);
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        m_demo = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *k : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                              "LIBGL_ALWAYS_SOFTWARE"})
            env.remove(k);
        env.insert("DISPLAY", m_display);
        env.insert("HOME", m_tree->filePath("home"));
        env.insert("TMPDIR", m_tree->filePath("tmp"));
        env.insert("VANTORA_LIVE_DRAWING", drawing);
        m_demo->setProcessEnvironment(env);
        m_demo->setWorkingDirectory(vantora::test::sourceDir());
        m_demo->setProcessChannelMode(QProcess::MergedChannels);
        m_demo->start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", m_tree->path()});
        QVERIFY(m_demo->waitForStarted(5000));
    }

    // The login dialog's Login button (the first run's "admin" and its remembered password fill it).
    void logIn()
    {
        QRect dialog;
        const bool found = vantora::test::waitFor([&] {
            dialog = findWindowOfSize(m_display, QSize(532, 352));
            return !dialog.isNull();
        }, 60000);
        if (!found)
            screen().save(m_shots + "/pane_logo_login.png");
        QVERIFY2(found, qPrintable("no login dialog: " + m_shots + "/pane_logo_login.png\n"
                                   + QString::fromLocal8Bit(m_demo->readAll())));
        QRect both;
        QImage s;
        const bool shown = vantora::test::waitFor([&] {
            const QRect now = findWindowOfSize(m_display, QSize(532, 352));   // it may be placed again
            if (!now.isNull())
                dialog = now;
            s = screen();
            both = boxOf(s, QRect(dialog.x(), dialog.y() + 230, dialog.width(), 70), qRgb(0x21, 0xb0, 0x3e), 16);
            return both.width() > 150;
        }, 20000);
        if (!shown)
            s.save(m_shots + "/pane_logo_login.png");
        QVERIFY2(shown, qPrintable("no Login button: " + m_shots + "/pane_logo_login.png"));
        QVERIFY(click(m_display, QPoint(both.left() + 30, both.center().y())));
    }

    // The 3 x 3 grid on the screen with its first `playing` panes playing (two screens a
    // second apart differ in each).
    void waitForGrid(QVector<QRect> *panes, int playing, const QString &shot)
    {
        QImage first, second;
        const bool shown = vantora::test::waitFor([&] {
            first = screen();
            QTest::qWait(1000);
            second = screen();
            *panes = gridPanes(second);
            if (panes->size() != 9)
                return false;
            for (int i = 0; i < playing; ++i)
                if (changed(first, second, panes->at(i).adjusted(10, 10, -10, -10)) < 100)
                    return false;
            return true;
        }, 90000);
        second.save(m_shots + "/" + shot);
        QVERIFY2(shown, qPrintable(QString("no 3 x 3 grid with %1 playing panes (%2 panes found): %3")
                                       .arg(playing).arg(panes->size()).arg(m_shots + "/" + shot)));
    }

    // Each pane of the bottom row shows the whole logo on black within a few seconds; else
    // what is wrong.
    QString emptyPanesFault(const QVector<QRect> &panes, const QString &shot)
    {
        const QImage logo(m_tree->filePath("bin/Skin/Default/MainWinodw/video_logo.png"));
        if (logo.isNull())
            return "the skin has no logo";
        QStringList report;
        QImage s;
        const bool whole = vantora::test::waitFor([&] {
            s = screen();
            report.clear();
            bool all = true;
            for (int i = 6; i < 9; ++i) {
                const LogoCompare c = compareLogo(s, panes[i], expectedEmptyPane(panes[i].size(), logo));
                // a cut logo leaves most of its pixels black; scaling and edges differ in a few
                const bool ok = c.logoPixels > 500 && c.wrong * 20 < c.logoPixels;
                all = all && ok;
                report << QString("pane %1 (%2x%3): %4 of %5 logo pixels wrong").arg(i + 1).arg(panes[i].width())
                                                                                .arg(panes[i].height()).arg(c.wrong)
                                                                                .arg(c.logoPixels);
            }
            return all;
        }, 8000);
        s.save(m_shots + "/" + shot);
        qInfo().noquote() << shot << report.join("; ");
        return whole ? QString() : report.join("; ") + ": " + m_shots + "/" + shot;
    }

private slots:
    void initTestCase()
    {
        m_shots = vantora::test::buildDir() + "/tests/screenshots";
        QDir().mkpath(m_shots);
        // a namespace of our own needs unshare and ip; the test fails, never skips, without them
        QVERIFY2(qEnvironmentVariableIsSet("VANTORA_BENCH_NETNS"),
                 "the test is not in a network namespace of its own (are unshare and ip installed?)");
        m_display = xvfb_screen::startXvfb(m_xvfb, m_fb.path());
        QVERIFY2(!m_display.isEmpty(), "Xvfb is not installed or named no display");
    }

    void cleanup() { endStart(); }

    void cleanupTestCase()
    {
        endStart();
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void logoWholeAtStartAndAfterLayoutChange_data()
    {
        QTest::addColumn<QString>("drawing");
        QTest::newRow("software, first folder") << "software";
        QTest::newRow("software, second folder") << "software";
        QTest::newRow("gl") << "gl";
    }

    void logoWholeAtStartAndAfterLayoutChange()
    {
        QFETCH(QString, drawing);
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "_");
        // (a helper's failed check returns from the helper only)
        startDemo(drawing);
        QVERIFY(!QTest::currentTestFailed());
        logIn();
        QVERIFY(!QTest::currentTestFailed());
        QVector<QRect> panes;
        waitForGrid(&panes, 5, "pane_logo_" + tag + "_start.png");
        QVERIFY(!QTest::currentTestFailed());
        const QString atStart = emptyPanesFault(panes, "pane_logo_" + tag + "_start.png");

        // four panes, then nine again
        QImage four;
        bool changedToFour = false;
        for (int attempt = 0; attempt < 3 && !changedToFour; ++attempt) {
            QVERIFY(click(m_display, kFourPanesButton));
            changedToFour = vantora::test::waitFor([&] {
                four = screen();
                return gridPanes(four).size() == 4;
            }, 5000);
        }
        four.save(m_shots + "/pane_logo_" + tag + "_4.png");
        QVERIFY2(changedToFour, qPrintable("the grid did not change to four panes: " + m_shots + "/pane_logo_" + tag + "_4.png"));
        QTest::qWait(1000);
        QVERIFY(click(m_display, kNinePanesButton));
        // (the panes shown again play on as they can: not this test's matter)
        waitForGrid(&panes, 0, "pane_logo_" + tag + "_4_to_9.png");
        QVERIFY(!QTest::currentTestFailed());
        const QString afterChange = emptyPanesFault(panes, "pane_logo_" + tag + "_4_to_9.png");
        QVERIFY2(atStart.isEmpty(), qPrintable("at the start: " + atStart));
        QVERIFY2(afterChange.isEmpty(), qPrintable("after 4 -> 9 panes: " + afterChange));
    }
};

// Xvfb and the demo's programs in one network namespace: they reach this Xvfb by its
// abstract socket there. From a namespace of their own they would find only the socket
// file in /tmp/.X11-unix, which an Xvfb of another namespace that chose the same display
// number takes over (-displayfd writes no lock file): the demo then showed on that screen.
int main(int argc, char **argv)
{
    vantora::test::reexecInOwnNetworkNamespace(argc, argv);
    vantora::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstPaneLogoScreen tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_pane_logo_screen.moc"
