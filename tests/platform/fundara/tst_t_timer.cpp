// Timers of the utility library: single-shot per start, interval kept by start(-1),
// start/stop from other threads carried out on the timer thread, and shutdown.

#include "t_timer.h"
#include "t_timer_manager.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts time-outs on the thread it lives on (the test's main thread).
class Receiver : public QObject
{
    Q_OBJECT
public:
    int count = 0;
    int lastArgument = -1;
    QThread *deliveredOn = nullptr;
    QElapsedTimer sinceStart;
    qint64 lastElapsed = -1;

public slots:
    void onTimeout(int ms)
    {
        ++count;
        lastArgument = ms;
        deliveredOn = QThread::currentThread();
        lastElapsed = sinceStart.isValid() ? sinceStart.elapsed() : -1;
    }
};

} // namespace

class TstTTimer : public QObject
{
    Q_OBJECT

private slots:
    void oneTimeoutPerStart()
    {
        TTimer *t = TTimerManager::createTimer(30);
        QVERIFY(t);
        QVERIFY(!t->isActive());   // made stopped
        Receiver r;
        connect(t, &TTimer::signalTimeout, &r, &Receiver::onTimeout);

        QTest::qWait(80);
        QCOMPARE(r.count, 0);

        for (int round = 1; round <= 3; ++round) {
            t->start();
            QVERIFY(t->isActive());
            QVERIFY(vantora::test::waitFor([&] { return r.count == round; }, 2000));
            QVERIFY(!t->isActive());
            QTest::qWait(120);   // four more intervals: still exactly one per start
            QCOMPARE(r.count, round);
        }
        TTimerManager::releaseTimer(t);
    }

    void restartBeforeExpiryGivesOneLateTimeout()
    {
        TTimer *t = TTimerManager::createTimer(200);
        Receiver r;
        connect(t, &TTimer::signalTimeout, &r, &Receiver::onTimeout);
        r.sinceStart.start();
        t->start();
        QTest::qWait(120);
        t->start();   // re-arm: the time-out is due 200 ms from here
        QVERIFY(vantora::test::waitFor([&] { return r.count == 1; }, 2000));
        QVERIFY2(r.lastElapsed >= 300, qPrintable(QString::number(r.lastElapsed)));
        QTest::qWait(250);
        QCOMPARE(r.count, 1);
        TTimerManager::releaseTimer(t);
    }

    void startMinusOneKeepsInterval()
    {
        TTimer *t = TTimerManager::createTimer(10);
        Receiver r;
        connect(t, &TTimer::signalTimeout, &r, &Receiver::onTimeout);
        t->start(150);
        QCOMPARE(t->interval(), 150);
        QVERIFY(vantora::test::waitFor([&] { return r.count == 1; }, 2000));
        QCOMPARE(r.lastArgument, 150);

        r.sinceStart.start();
        t->start(-1);
        QCOMPARE(t->interval(), 150);
        QVERIFY(vantora::test::waitFor([&] { return r.count == 2; }, 2000));
        QCOMPARE(r.lastArgument, 150);
        QVERIFY2(r.lastElapsed >= 140, qPrintable(QString::number(r.lastElapsed)));
        TTimerManager::releaseTimer(t);
    }

    void stopCancels()
    {
        TTimer *t = TTimerManager::createTimer(40);
        Receiver r;
        connect(t, &TTimer::signalTimeout, &r, &Receiver::onTimeout);
        t->start();
        t->stop();
        QVERIFY(!t->isActive());
        QTest::qWait(150);
        QCOMPARE(r.count, 0);
        t->stop();   // stopping a stopped timer is harmless
        TTimerManager::releaseTimer(t);
    }

    void startFromWorkerFiresOnTimerThread()
    {
        TTimer *t = TTimerManager::createTimer(20);
        QThread *timerThread = TTimerManager::timerThread();
        QVERIFY(timerThread);
        QCOMPARE(t->thread(), timerThread);
        QVERIFY(timerThread != QThread::currentThread());

        std::atomic<QThread *> directOn{nullptr};
        connect(t, &TTimer::signalTimeout, t, [&](int) { directOn = QThread::currentThread(); },
                Qt::DirectConnection);
        Receiver r;   // lives on the main thread: gets it queued
        connect(t, &TTimer::signalTimeout, &r, &Receiver::onTimeout);

        std::thread worker([t] { t->start(); });
        worker.join();
        QVERIFY(vantora::test::waitFor([&] { return r.count == 1; }, 2000));
        QCOMPARE(directOn.load(), timerThread);
        QCOMPARE(r.deliveredOn, QThread::currentThread());

        // Stop from a worker as well.
        t->start(100);
        std::thread stopper([t] { t->stop(); });
        stopper.join();
        QTest::qWait(250);
        QCOMPARE(r.count, 1);
        TTimerManager::releaseTimer(t);
    }

    void racingStartsAndStopsSettle()
    {
        TTimer *t = TTimerManager::createTimer(5);
        Receiver r;
        connect(t, &TTimer::signalTimeout, &r, &Receiver::onTimeout);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([t, i] {
                for (int n = 0; n < 2000; ++n)
                    (n + i) % 2 ? t->start(1000) : t->stop();
            });
        for (auto &th : threads)
            th.join();
        t->stop();
        QTest::qWait(50);
        const int settled = r.count;
        t->start(30);   // the last word: exactly one time-out
        QVERIFY(vantora::test::waitFor([&] { return r.count == settled + 1; }, 2000));
        QTest::qWait(100);
        QCOMPARE(r.count, settled + 1);
        TTimerManager::releaseTimer(t);
    }

    void releaseRunningTimer()
    {
        TTimer *t = TTimerManager::createTimer(30);
        Receiver r;
        connect(t, &TTimer::signalTimeout, &r, &Receiver::onTimeout);
        t->start();
        TTimerManager::releaseTimer(t);
        TTimerManager::releaseTimer(t);   // a second release is ignored
        TTimerManager::releaseTimer(nullptr);
        QTest::qWait(120);
        QCOMPARE(r.count, 0);
    }

    // Runs last: the manager does not come back after shutdown.
    void createAfterShutdownReturnsNull()
    {
        TTimer *before = TTimerManager::createTimer(20);
        QVERIFY(before);
        Receiver r;
        connect(before, &TTimer::signalTimeout, &r, &Receiver::onTimeout);
        before->start();

        TTimerManager::shutdown();
        QVERIFY(TTimerManager::isShutdown());
        QVERIFY(!TTimerManager::timerThread());
        QVERIFY(!before->isActive());
        QCOMPARE(TTimerManager::createTimer(10), static_cast<TTimer *>(nullptr));

        // A caller that treats a null timer as "feature absent" keeps working.
        struct Caller {
            TTimer *timer = TTimerManager::createTimer(100);
            int polls = 0;
            void poll() { ++polls; if (timer) timer->start(-1); }
        } caller;
        QVERIFY(!caller.timer);
        caller.poll();
        QCOMPARE(caller.polls, 1);

        // Timers made before shutdown stay usable objects that do nothing.
        before->start(10);
        QVERIFY(!before->isActive());
        before->stop();
        QTest::qWait(80);
        QCOMPARE(r.count, 0);
        TTimerManager::releaseTimer(before);
        TTimerManager::shutdown();   // again: harmless
    }
};

VANTORA_TEST_MAIN_CORE(TstTTimer)
#include "tst_t_timer.moc"
