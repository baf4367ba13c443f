// `make run` shows the window: scripts/run-demo starts a copy of the built program on
// a private Xvfb display. A fresh program directory opens on the login dialog: its
// screenshot (tests/screenshots/login_dialog.png) shows the logo, the type buttons and
// the account page, and on its QR page zbarimg reads the code shown from the screen.
// Logged in through the dialog as the first run's "admin", the window titled with the
// application name appears, and a screenshot of the screen (kept as
// tests/screenshots/main_window.png in the build tree) shows its title bar drawn from
// the skin (logo, page tabs with the live view's selected, the square buttons) and the
// live-view page below it. SIGTERM then ends the program through its close path.

#include "xvfb_screen.h"
#include "program_copy.h"
#include "qr_reader.h"

#include <QImage>
#include <QSettings>
#include <QTest>
#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

namespace {

using xvfb_screen::readXwd;

bool near(QRgb a, QRgb b, int tolerance = 2)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels of the rectangle near the colour.
int countNear(const QImage &img, const QRect &r, QRgb colour, int tolerance = 12)
{
    int n = 0;
    const QRect in = r & img.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += near(img.pixel(x, y), colour, tolerance);
    return n;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The viewable top-level window titled "Vantora" whose size passes the test, or an empty
// rectangle.
template <typename F> QRect findWindow(const QString &display, F sizeTest)
{
    const QRegularExpression line(
        "(0x[0-9a-f]+) \"Vantora\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)");
    const QString tree = run("xwininfo", {"-display", display, "-root", "-tree"});
    // native children of the window (a live grid drawn in software) carry its name too:
    // the largest viewable one is the window itself
    QRect found;
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (sizeTest(r) && r.width() * r.height() > found.width() * found.height()
            && run("xwininfo", {"-display", display, "-id", m.captured(1)}).contains("Map State: IsViewable"))
            found = r;
    }
    return found;
}

// The bounding box of the pixels near the colour inside the rectangle.
QRect boxOf(const QImage &img, const QRect &r, QRgb colour, int tolerance = 12)
{
    QRect box;
    const QRect in = r & img.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (near(img.pixel(x, y), colour, tolerance))
                box |= QRect(x, y, 1, 1);
    return box;
}

using xvfb_screen::findWindowOfSize;

// Types the text with the X server's keyboard.
bool typeText(const QString &display, const QString &text)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(env);
    xdotool.start("xdotool", {"type", "--delay", "40", text});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

// A click of the X server's pointer at a point of the screen.
bool clickAt(const QString &display, const QPoint &p)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(env);
    xdotool.start("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

} // namespace

class TstMainWindowScreen : public QObject
{
    Q_OBJECT
private slots:
    void makeRunShowsTheWindow()
    {
        // a build tree of our own: run-demo takes it as its argument and runs bin/Vantora
        vantora::test::TempProgramDir tree;
        const QString bin = tree.filePath("bin");
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(tree.filePath("fb")) && QDir().mkpath(tree.filePath("tmp")));
        QVERIFY(QFile::copy(vantora::test::executable("Vantora"), bin + "/Vantora"));
        // the demo cloud answers the login dialog's QR-code request
        QVERIFY(QFile::copy(vantora::test::executable("devsim"), bin + "/devsim"));
        for (const QString &lib : QDir(vantora::test::binDir()).entryList({"*.so", "*.qm", "*.css", "*.qss"}, QDir::Files))
            QVERIFY(QFile::copy(vantora::test::binDir() + "/" + lib, bin + "/" + lib));
        // the skin the title bar and the login dialog are drawn from
        for (const QString &page : {QString("MainWinodw"), QString("Login")}) {
            const QString skin = vantora::test::binDir() + "/Skin/Default/" + page;
            QVERIFY(QDir().mkpath(bin + "/Skin/Default/" + page));
            for (const QString &f : QDir(skin).entryList(QDir::Files))
                QVERIFY(QFile::copy(skin + "/" + f, bin + "/Skin/Default/" + page + "/" + f));
        }
        // English captions: this machine may have no font for the Chinese ones
        {
            QFile ini(bin + "/vantora.ini");
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[UI_CONFIG]\nLanguageType=1\n");
        }

        QProcess xvfb;
        const QString display = xvfb_screen::startXvfb(xvfb, tree.filePath("fb"));
        QVERIFY2(!display.isEmpty(), "Xvfb is not installed or named no display");

        // whatever check fails, nothing started from the copied program directory outlives the
        // test: a stray devsim would hold the demo's ports for the tests after it
        struct KillLeftovers {
            QString dir;
            ~KillLeftovers()
            {
                const QString root = QFileInfo(dir).canonicalFilePath() + "/";
                vantora::test::killStartedFrom(root);
            }
        } leftovers{bin};
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        env.insert("DISPLAY", display);
        env.insert("TMPDIR", tree.filePath("tmp"));
        demo.setProcessEnvironment(env);
        demo.setWorkingDirectory(vantora::test::sourceDir());
        demo.setProcessChannelMode(QProcess::MergedChannels);
        // in the test's own network namespace: a demo left open on this machine, or another
        // test's, keeps its loopback addresses and cannot answer in place of this one's devsim
        QVERIFY2(qEnvironmentVariableIsSet("VANTORA_BENCH_NETNS"),
                 "the test is not in a network namespace of its own (are unshare and ip installed?)");
        demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", tree.path()});
        QVERIFY(demo.waitForStarted(5000));

        // a fresh program directory opens on the login dialog
        const QString shots = vantora::test::buildDir() + "/tests/screenshots";
        QDir().mkpath(shots);
        QRect dialog;
        QVERIFY2(vantora::test::waitFor([&] {
            dialog = findWindow(display, [](const QRect &r) { return r.size() == QSize(532, 352); });
            return !dialog.isNull();
        }, 30000), demo.readAll().constData());
        // the demo's settings read back as written: the cloud media's access server included
        {
            QSettings ini(bin + "/devkora.ini", QSettings::IniFormat);
            QCOMPARE(ini.value("Devkora/search/address").toString(), QString("127.0.0.1"));
            QCOMPARE(ini.value("Devkora/cloud/access_host").toString(), QString("127.0.0.1"));
            QCOMPARE(ini.value("Devkora/cloud/access_port").toInt(), 18450);
            QVERIFY(ini.value("Devkora/cloud/ca_file").toString().endsWith("/devsim-tls/ca.pem"));
        }
        const QRgb green = qRgb(29, 168, 56), ink = qRgb(0x1f, 0x26, 0x30);
        QImage login;
        QRect typeRow;
        // the dialog is looked up again each time: it may still move after it is first mapped
        const bool drawn = vantora::test::waitFor([&] {
            const QRect now = findWindow(display, [](const QRect &r) { return r.size() == QSize(532, 352); });
            if (!now.isNull())
                dialog = now;
            typeRow = QRect(dialog.x(), dialog.y() + 62, dialog.width(), 48);
            login = readXwd(tree.filePath("fb/Xvfb_screen0"));
            return !login.isNull() && countNear(login, QRect(dialog.topLeft(), QSize(532, 62)), ink) > 200
                   && countNear(login, typeRow, green) > 2000;
        }, 60000);
        if (!drawn) {
            login.save(shots + "/login_dialog_failed.png");
            const QString windows = run("xwininfo", {"-display", display, "-root", "-tree"});
            QFAIL(qPrintable(QString("the login dialog at %1,%2 is not drawn (screen in %3); windows:\n%4\nprogram:\n%5")
                                 .arg(dialog.x()).arg(dialog.y()).arg(shots + "/login_dialog_failed.png", windows,
                                      QString::fromLocal8Bit(demo.readAll()))));
        }
        login.copy(dialog).save(shots + "/login_dialog.png");
        // the logo's camera and letters; the local type chosen; the account page's buttons
        QVERIFY(countNear(login, QRect(dialog.topLeft(), QSize(532, 62)), green) > 200);
        const QRect localButton = boxOf(login, typeRow, green);
        QVERIFY2(localButton.width() > 100 && localButton.center().x() < dialog.center().x(), qPrintable(shots));
        const QRect buttonRow(dialog.x(), dialog.y() + 230, dialog.width(), 70);
        QVERIFY(countNear(login, buttonRow, qRgb(0x21, 0xb0, 0x3e), 16) > 2000);

        // the QR page: the cloud type, then the mode link; the code on screen reads back
        QVERIFY(clickAt(display, QPoint(localButton.right() + 60, localButton.center().y())));
        QImage cloud;
        QRect modeLink;
        QVERIFY(vantora::test::waitFor([&] {
            cloud = readXwd(tree.filePath("fb/Xvfb_screen0"));
            modeLink = boxOf(cloud, QRect(dialog.x() + dialog.width() / 2, dialog.y() + 290, dialog.width() / 2, 50),
                             green, 40);
            return modeLink.width() > 50;
        }, 10000));
        QVERIFY(clickAt(display, modeLink.center()));
        QByteArray code;
        QImage qr;
        const bool read = vantora::test::waitFor([&] {
            qr = readXwd(tree.filePath("fb/Xvfb_screen0"));
            code = vantora::test::readQrCode(vantora::test::framedCode(qr.copy(dialog), 24, false));
            return code.startsWith("vantora-login:");
        }, 30000);
        qr.copy(dialog).save(shots + "/login_qrcode.png");
        QVERIFY2(read, qPrintable(shots + "/login_qrcode.png"));
        // the fixed part followed by the token, which the fixed part ends with too
        const QByteArray token = code.mid(int(qstrlen("vantora-login:")), (code.size() - int(qstrlen("vantora-login:"))) / 2);
        QVERIFY(!token.isEmpty());
        QCOMPARE(code, "vantora-login:" + token + token);

        // back to the local type, and Login with the first run's "admin"
        QVERIFY(clickAt(display, localButton.center()));
        QRect loginButton;
        QVERIFY(vantora::test::waitFor([&] {
            const QImage page = readXwd(tree.filePath("fb/Xvfb_screen0"));
            const QRect both = boxOf(page, buttonRow, qRgb(0x21, 0xb0, 0x3e), 16);
            loginButton = both.isNull() ? QRect() : QRect(both.left(), both.top(), 60, both.height());
            return both.width() > 150;
        }, 10000));
        QVERIFY(clickAt(display, loginButton.center()));

        // the window titled with the application name appears on the display
        QRect window;
        const bool shown = vantora::test::waitFor([&] {
            window = findWindow(display, [](const QRect &r) { return r.width() >= 800 && r.height() >= 500; });
            return !window.isNull();
        }, 30000);
        QVERIFY2(shown, demo.readAll().constData());
        QVERIFY(window.width() >= 800 && window.height() >= 500);
        QVERIFY(QRect(0, 0, 1920, 1080).contains(window));

        // the window takes the whole screen after the login (while it is laid out, a native
        // child moved between windows can stand alone on the root for a moment)
        vantora::test::waitFor([&] {
            window = findWindow(display, [](const QRect &r) { return r.width() >= 800 && r.height() >= 500; });
            return window == QRect(0, 0, 1920, 1080);
        }, 10000);
        QCOMPARE(window, QRect(0, 0, 1920, 1080));

        QImage shot;
        const QRgb pane = qRgb(0, 0, 0);               // live-view panes: black around their logo
        const QRgb blue = qRgb(0x2b, 0x7f, 0xd0);      // logo and selected-tab stripe
        const QRgb icon = qRgb(0x4d, 0x58, 0x66);      // tab pictures
        const QRgb button = qRgb(0x5a, 0x65, 0x72);    // title buttons
        const QRect logo(0, 0, 230, 80), firstTab(236, 0, 145, 80), buttons(1820, 0, 100, 30);
        const QRect grid(260, 120, 1600, 900);
        const bool painted = vantora::test::waitFor([&] {
            shot = readXwd(tree.filePath("fb/Xvfb_screen0"));
            return !shot.isNull() && countNear(shot, grid, pane, 2) > grid.width() * grid.height() / 2
                   && countNear(shot, logo, blue) > 200;
        }, 30000);
        const QString png = shots + "/main_window.png";
        if (!shot.isNull())
            shot.save(png);
        QVERIFY2(painted, qPrintable(png));
        // the title background is the light skin strip, not the page
        for (int x : {900, 1200, 1500}) {
            const QRgb c = shot.pixel(x, 40);
            QVERIFY2(qRed(c) > 215 && qGreen(c) > 215 && qBlue(c) > 215 && qBlue(c) >= qRed(c),
                     qPrintable(QString("%1: title at %2 is %3").arg(png).arg(x).arg(c, 0, 16)));
        }
        // the live view's tab alone is selected: its light blue background
        const QRgb selected = qRgb(0xc0, 0xdc, 0xf7);
        QVERIFY2(countNear(shot, firstTab, selected, 28) > 4000, qPrintable(png));
        QVERIFY2(countNear(shot, firstTab.translated(151, 0), selected, 28) < 100, qPrintable(png));
        QVERIFY2(countNear(shot, firstTab, icon, 16) > 40, qPrintable(png));
        int pictures = 0;
        for (int tab = 1; tab < 6; ++tab)
            pictures += countNear(shot, firstTab.translated(tab * 151, 0), icon, 16) > 40;
        QCOMPARE(pictures, 5); // all six tabs after the local login
        QVERIFY2(countNear(shot, buttons, button, 16) > 30, qPrintable(png));

        // the first login found no LAN device: the one-click add finds the demo devices on
        // loopback and they play by themselves (most of the grid is no longer black)
        QImage playing;
        const bool played = vantora::test::waitFor([&] {
            playing = readXwd(tree.filePath("fb/Xvfb_screen0"));
            return !playing.isNull() && countNear(playing, grid, pane, 2) < grid.width() * grid.height() * 45 / 100;
        }, 40000);
        playing.save(shots + "/main_window_playing.png");
        QVERIFY2(played, qPrintable(shots + "/main_window_playing.png"));
        // four panes: each shows live video (two screenshots a second apart differ in each)
        QVERIFY(clickAt(display, QPoint(1779, 1058)));
        QTest::qWait(2500);
        const QImage first = readXwd(tree.filePath("fb/Xvfb_screen0"));
        QTest::qWait(1000);
        const QImage second = readXwd(tree.filePath("fb/Xvfb_screen0"));
        second.save(shots + "/four_panes.png");
        const QRect panes(250, 90, 1660, 930);
        for (int q = 0; q < 4; ++q) {
            const QRect quarter(panes.x() + (q % 2) * panes.width() / 2 + 20, panes.y() + (q / 2) * panes.height() / 2 + 20,
                                panes.width() / 2 - 40, panes.height() / 2 - 40);
            int changed = 0;
            for (int y = quarter.top(); y <= quarter.bottom(); y += 2)
                for (int x = quarter.left(); x <= quarter.right(); x += 2)
                    changed += !near(first.pixel(x, y), second.pixel(x, y), 8);
            QVERIFY2(changed > 50, qPrintable(QString("pane %1 did not change (%2)").arg(q).arg(shots + "/four_panes.png")));
        }

        // the main menu's "Lock screen": the program takes no input until the password
        const QSize lockSize(385, 187);
        QVERIFY(clickAt(display, QPoint(1834, 13)));
        QTest::qWait(800);
        QVERIFY(clickAt(display, QPoint(1815, 50)));
        QRect lock;
        QVERIFY2(vantora::test::waitFor([&] {
            lock = findWindowOfSize(display, lockSize);
            return !lock.isNull();
        }, 10000), "the lock screen did not open");
        // a tab click while locked changes nothing
        QVERIFY(clickAt(display, firstTab.center() + QPoint(151, 0)));
        QVERIFY(clickAt(display, lock.topLeft() + QPoint(150, 80)));
        QVERIFY(typeText(display, "wrong"));
        QVERIFY(clickAt(display, lock.topLeft() + QPoint(187, 122)));
        QTest::qWait(700);
        const QImage locked = readXwd(tree.filePath("fb/Xvfb_screen0"));
        locked.save(shots + "/lock_screen.png");
        QVERIFY2(!findWindowOfSize(display, lockSize).isNull(), "a wrong password unlocked");
        QVERIFY(clickAt(display, lock.topLeft() + QPoint(150, 80)));
        {
            QProcess keys;
            QProcessEnvironment kenv = QProcessEnvironment::systemEnvironment();
            kenv.insert("DISPLAY", display);
            keys.setProcessEnvironment(kenv);
            keys.start("xdotool", {"key", "ctrl+a", "BackSpace"});
            QVERIFY(keys.waitForFinished(5000));
        }
        QVERIFY(typeText(display, "790581"));   // the first run's password of "admin"
        QVERIFY(clickAt(display, lock.topLeft() + QPoint(187, 122)));
        QVERIFY2(vantora::test::waitFor([&] { return findWindowOfSize(display, lockSize).isNull(); }, 10000),
                 "the right password did not unlock");
        const QImage after = readXwd(tree.filePath("fb/Xvfb_screen0"));
        QVERIFY2(countNear(after, firstTab, selected, 28) > 4000, "the tab clicked while locked was taken");

        // end it as a session would: the program closes and run-demo returns 0
        qint64 pid = 0;
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            const QString exe = QFile::symLinkTarget("/proc/" + e + "/exe");
            if (exe == QFileInfo(bin + "/Vantora").canonicalFilePath())
                pid = e.toLongLong();
        }
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(demo.waitForFinished(15000));
        QCOMPARE(demo.exitCode(), 0);
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
};

VANTORA_TEST_MAIN_CORE_OWN_NETNS(TstMainWindowScreen)
#include "tst_main_window_screen.moc"
