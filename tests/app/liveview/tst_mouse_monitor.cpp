// The idle monitor with short idle times: what counts as input, the 8-s re-arm, the
// countdown with and without the hang-up reminder, and the filter's life with its owners.

#include "local_config.h"
#include "local_config_records.h"
#include "mouse_monitor.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

namespace {

void setHangupReminder(bool on)
{
    TPlaySettings play{};
    getLocalConfig(CFG_ITEM_PLAY, &play);
    play.hangupReminder = on ? 1 : 0;
    setLocalConfig(CFG_ITEM_PLAY, &play);
}

void moveMouse(QWidget *w, QPoint at = QPoint(5, 5))
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void click(QWidget *w)
{
    const QPoint at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

void pressKey(QWidget *w)
{
    QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(w, &e);
}

} // namespace

class TstMouseMonitor : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    MouseMonitor *mm() const { return MouseMonitor::instance(); }

private slots:
    void initTestCase()
    {
        initLocalConfig(m_dir.path().toStdString());
    }
    // the monitor's debug lines started the program log's sender
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }
    void cleanup()
    {
        for (QWidget *w : mm()->owners())
            mm()->stopMonitor(w, false);
        QVERIFY(!mm()->isFilterInstalled());
    }

    void ownersAndTheFilter()
    {
        QWidget a, b;
        QVERIFY(!mm()->isFilterInstalled());
        mm()->startMonitor(&a, 900000);
        mm()->startMonitor(&a, 900000);
        QCOMPARE(mm()->owners().size(), 1);   // one entry per view
        QVERIFY(mm()->isFilterInstalled());
        mm()->startMonitor(&b, 900000);
        mm()->stopMonitor(&a, false);
        QVERIFY(mm()->isFilterInstalled());   // b still watches
        mm()->stopMonitor(&a, false);          // not registered: nothing changes
        QCOMPARE(mm()->owners(), QList<QWidget *>{&b});
        mm()->stopMonitor(&b, false);
        QVERIFY(mm()->owners().isEmpty());
        QVERIFY(!mm()->isFilterInstalled());
        {
            QWidget gone;
            mm()->startMonitor(&gone, 900000);
        }
        QVERIFY(mm()->owners().isEmpty());     // a destroyed view leaves the list
        QVERIFY(!mm()->isFilterInstalled());
    }

    void idleWithoutReminderOnlyReports()
    {
        setHangupReminder(false);
        QWidget pane;
        QSignalSpy stopped(mm(), &MouseMonitor::sigMouseStopped);
        QSignalSpy shown(mm(), &MouseMonitor::sigShowMessage);
        mm()->startMonitor(&pane, 300);
        QVERIFY(stopped.wait(2000));
        QTest::qWait(1500);
        QVERIFY(shown.isEmpty());
        QVERIFY(!mm()->isCountingDown());
    }

    void countdownThenStop()
    {
        setHangupReminder(true);
        QWidget pane;
        pane.resize(50, 50);
        QSignalSpy stopped(mm(), &MouseMonitor::sigMouseStopped);
        QSignalSpy shown(mm(), &MouseMonitor::sigShowMessage);
        mm()->startMonitor(&pane, 500);
        QVERIFY(stopped.wait(2000));
        QElapsedTimer t;
        t.start();
        QVERIFY(QTest::qWaitFor([&] { return shown.size() >= 16; }, 20000));
        QVERIFY(t.elapsed() > 15000);   // 16 ticks of a second after the idle time
        for (int i = 0; i < 15; ++i) {
            QCOMPARE(shown[i][0].toString(),
                     QString("Currently no operation, in order to save device power or 4G data,\nwill stop playing after %1 seconds")
                         .arg(15 - i));
            QCOMPARE(shown[i][1].toBool(), false);
        }
        QCOMPARE(shown[15][0].toString(), QString("No operation.To save device power or 4G traffic,\n stop playing"));
        QCOMPARE(shown[15][1].toBool(), true);
        QVERIFY(!mm()->isCountingDown());
    }

    void moveEndsTheCountdownClickDoesNot()
    {
        setHangupReminder(true);
        QWidget pane;
        pane.resize(50, 50);
        QSignalSpy cleared(mm(), &MouseMonitor::sigClearMessage);
        QSignalSpy shown(mm(), &MouseMonitor::sigShowMessage);
        QSignalSpy moved(mm(), &MouseMonitor::sigMouseMove);
        mm()->startMonitor(&pane, 300);
        QVERIFY(shown.wait(3000));
        click(&pane);
        QVERIFY(mm()->isCountingDown());
        QVERIFY(cleared.isEmpty() && moved.isEmpty());
        moveMouse(&pane);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(cleared.size(), 1);
        QVERIFY(!mm()->isCountingDown());
        mm()->stopMonitor(&pane, false);
        setHangupReminder(false);
    }

    // Taken input restarts the idle time; after a taken event the next 8 s are ignored.
    void rearmAfterEightSeconds()
    {
        setHangupReminder(false);
        QWidget pane;
        QSignalSpy moved(mm(), &MouseMonitor::sigMouseMove);
        QSignalSpy stopped(mm(), &MouseMonitor::sigMouseStopped);
        mm()->startMonitor(&pane, 6000);
        moveMouse(&pane);
        QCOMPARE(moved.size(), 1);
        QTest::qWait(3000);
        pressKey(&pane);   // 3 s later: not taken, the idle time runs on from the move
        QCOMPARE(moved.size(), 1);
        QVERIFY(stopped.wait(4000));   // 6 s after the move
        QTest::qWait(2500);
        pressKey(&pane);   // 9 s after the move: taken
        QCOMPARE(moved.size(), 2);
        stopped.clear();
        QTest::qWait(4000);
        QVERIFY(stopped.isEmpty());   // the idle time started again with the key
    }
};

VANTORA_TEST_MAIN(TstMouseMonitor)
#include "tst_mouse_monitor.moc"
