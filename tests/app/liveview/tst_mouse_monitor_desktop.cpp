// The idle monitor on an X server: input anywhere on the desktop (over the root window and
// over another client's window, sent with XTest by xdotool) restarts the idle time; clicks
// and the wheel do not; the last owner's removal deselects the events and leaves the
// application's own selections; without XInput the monitor falls back to its own windows.

#include "local_config.h"
#include "local_config_records.h"
#include "log_printf.h"
#include "mouse_monitor.h"
#include "os_desktop_input.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>
#include <QX11Info>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

QMutex g_linesLock;
QStringList g_lines;
void tapLine(const char *line)
{
    QMutexLocker lock(&g_linesLock);
    g_lines << QString::fromUtf8(line);
}
bool logged(const QString &text)
{
    QMutexLocker lock(&g_linesLock);
    for (const QString &l : g_lines)
        if (l.contains(text))
            return true;
    return false;
}

void setHangupReminder(bool on)
{
    TPlaySettings play{};
    getLocalConfig(CFG_ITEM_PLAY, &play);
    play.hangupReminder = on ? 1 : 0;
    setLocalConfig(CFG_ITEM_PLAY, &play);
}

// XTest input as another program makes it; the event loop runs meanwhile
void xdotool(const QStringList &args)
{
    QProcess p;
    p.start("xdotool", args);
    QVERIFY2(p.waitForFinished(5000) && p.exitCode() == 0, qPrintable(args.join(' ')));
    QTest::qWait(150);
}

// What this program has selected for all devices on the root window, by event type.
QVector<bool> rootSelection()
{
    Display *dpy = QX11Info::display();
    QVector<bool> on(XI_LASTEVENT + 1, false);
    int n = 0;
    if (XIEventMask *masks = XIGetSelectedEvents(dpy, DefaultRootWindow(dpy), &n)) {
        for (int i = 0; i < n; ++i)
            if (masks[i].deviceid == XIAllDevices)
                for (int t = 0; t <= XI_LASTEVENT && t < masks[i].mask_len * 8; ++t)
                    on[t] = XIMaskIsSet(masks[i].mask, t);
        XFree(masks);
    }
    return on;
}

// A window of another X client, where the pointer and keys go in one of the cases.
struct OtherClientWindow
{
    Display *dpy = XOpenDisplay(nullptr);
    Window w = 0;
    OtherClientWindow()
    {
        if (!dpy)
            return;
        w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 600, 500, 300, 200, 0, 0, 0xffffff);
        XMapRaised(dpy, w);
        XSync(dpy, False);
    }
    ~OtherClientWindow()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

} // namespace

class TstMouseMonitorDesktop : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    MouseMonitor *mm() const { return MouseMonitor::instance(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QX11Info::isPlatformX11(), "runs on an X server");
        initLocalConfig(m_dir.path().toStdString());
        setLogTap(tapLine);
        setHangupReminder(false);
    }
    void cleanupTestCase()
    {
        setLogTap(nullptr);
        SocketLogManager::instance()->stop();
    }
    void cleanup()
    {
        for (QWidget *w : mm()->owners())
            mm()->stopMonitor(w, false);
        DesktopInputWatcher::setExtensionMissingForTest(false);
    }

    // The program shows no window: every event below is outside it.
    void desktopInputCountsClicksAndWheelDoNot()
    {
        OtherClientWindow other;
        QVERIFY(other.w);
        const QVector<bool> before = rootSelection();
        QWidget pane;   // registered, never shown
        QSignalSpy moved(mm(), &MouseMonitor::sigMouseMove);
        QSignalSpy stopped(mm(), &MouseMonitor::sigMouseStopped);
        mm()->startMonitor(&pane, 6000);
        QVERIFY(mm()->isWatchingDesktop());
        const QVector<bool> watching = rootSelection();
        QVERIFY(watching[XI_RawMotion] && watching[XI_RawKeyPress]);
        QVERIFY(!watching[XI_RawButtonPress]);

        // An absolute move is a warp of the pointer, which no device made: it places the
        // pointer without counting, as on the desktop; a mouse moves relatively.
        xdotool({"mousemove", "40", "40"});
        xdotool({"click", "1"});
        xdotool({"click", "4"});   // the wheel
        xdotool({"click", "5"});
        QTest::qWait(300);
        QVERIFY2(moved.isEmpty(), "a click or the wheel was taken as input");

        xdotool({"mousemove_relative", "8", "5"});   // over the root window
        QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 1, 2000);
        QTest::qWait(3000);
        xdotool({"mousemove", "700", "600"});
        xdotool({"mousemove_relative", "3", "3", "key", "a"});   // 3 s later, over the other client
        QTest::qWait(300);
        QCOMPARE(moved.size(), 1);                // not taken: the idle time runs from the move
        QVERIFY(stopped.wait(4000));              // 6 s after the taken move
        QTest::qWait(2500);
        xdotool({"key", "b"});                    // 9 s after the move: taken
        QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 2, 2000);
        stopped.clear();
        QTest::qWait(4000);
        QVERIFY(stopped.isEmpty());               // the idle time started again with the key

        mm()->stopMonitor(&pane, false);
        QVERIFY(!mm()->isFilterInstalled());
        QCOMPARE(rootSelection(), before);        // ours gone, the application's kept
    }

    // A desktop move ends the countdown the idle time started.
    void desktopMoveEndsTheCountdown()
    {
        setHangupReminder(true);
        QWidget pane;
        QSignalSpy shown(mm(), &MouseMonitor::sigShowMessage);
        QSignalSpy cleared(mm(), &MouseMonitor::sigClearMessage);
        mm()->startMonitor(&pane, 300);
        QVERIFY(shown.wait(3000));
        QVERIFY(mm()->isCountingDown());
        xdotool({"mousemove_relative", "--", "-4", "6"});
        QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 1, 2000);
        QVERIFY(!mm()->isCountingDown());
        setHangupReminder(false);
    }

    void withoutTheExtensionOwnWindowsOnly()
    {
        DesktopInputWatcher::setExtensionMissingForTest(true);
        QWidget pane;
        pane.resize(80, 60);
        pane.move(0, 0);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QSignalSpy moved(mm(), &MouseMonitor::sigMouseMove);
        mm()->startMonitor(&pane, 900000);
        QVERIFY(!mm()->isWatchingDesktop());
        QVERIFY(mm()->isFilterInstalled());
        QTRY_VERIFY(logged("Failed to install mouse hook!"));
        QVERIFY(logged("Failed to install Keyboard hook!"));
        QVERIFY(logged("watching the program's own windows"));
        const QVector<bool> sel = rootSelection();
        QVERIFY(!sel[XI_RawMotion] && !sel[XI_RawKeyPress]);
        xdotool({"mousemove", "900", "700"});
        xdotool({"mousemove_relative", "5", "5"});   // outside the program: unseen
        QTest::qWait(300);
        QVERIFY(moved.isEmpty());
        xdotool({"mousemove", "30", "30"});
        xdotool({"mousemove_relative", "5", "5"});   // over its own window
        QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 1, 2000);
        mm()->stopMonitor(&pane, false);
        QVERIFY(!mm()->isFilterInstalled());
    }
};

VANTORA_TEST_MAIN(TstMouseMonitorDesktop)
#include "tst_mouse_monitor_desktop.moc"
