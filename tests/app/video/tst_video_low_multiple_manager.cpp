// Slow-speed pacing of a pooled port: the settings of each speed, frames handed to the
// decoder N times further apart than they arrived, pause and resume requests on the
// signal hub, and the pacing thread ended and joined with its port.

#include "low_multiple_manager.h"
#include "module_signal_ctrl.h"
#include "play_management.h"
#include "pool_fixture.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <numeric>

using vantora::test::waitFor;

namespace {

// the pacing threads of this process (other threads of the libraries come and go)
int threadCount()
{
    int n = 0;
    const QDir tasks("/proc/self/task");
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "slow-pacer")
            ++n;
    }
    return n;
}

// Pause requests of the hub, seen on the emitting thread.
struct PauseLog {
    QMutex mutex;
    QList<bool> requests;          // true pause, false resume
    QList<int> queuedAtResume;     // queue length when each resume was asked
    LowMultipleManager *pacer = nullptr;
    QMetaObject::Connection c;
    explicit PauseLog(int port, LowMultipleManager *p) : pacer(p)
    {
        c = QObject::connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalPausePlay,
                             ModuleSignalCtrl::instance(), [this, port](int from, bool pause) {
                                 if (from != port)
                                     return;
                                 QMutexLocker l(&mutex);
                                 requests << pause;
                                 if (!pause)
                                     queuedAtResume << pacer->queuedCount();
                             }, Qt::DirectConnection);
    }
    ~PauseLog() { QObject::disconnect(c); }
    int count(bool pause)
    {
        QMutexLocker l(&mutex);
        return int(requests.count(pause));
    }
};

} // namespace

class TestLowMultipleManager : public QObject {
    Q_OBJECT

    PlayManagement *m_pool = nullptr;

    int openPort(int fps)
    {
        const VideoMediaHeader v = videoHeader(320, 180, fps);
        return m_pool->getPlayPort(&v, nullptr);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(MVR_Init(), 0);
        installCountingPoolCalls();
    }

    void cleanupTestCase()
    {
        MVR_Cleanup();
        SocketLogManager::instance()->stop();
    }

    void init()
    {
        poolLog().forwardInput = false;   // pacing is about when frames go, not what they are
        poolLog().fakeClock = false;
        poolLog().failInputs = 0;
        poolLog().clearCounts();
        m_pool = new PlayManagement;
    }

    void cleanup()
    {
        delete m_pool;
        m_pool = nullptr;
    }

    void settings_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("sleep");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::newRow("-2 at 25 fps") << 25 << -2 << 2000 << 20 << 2000 << 500;
        QTest::newRow("-4 at 25 fps") << 25 << -4 << 4000 << 20 << 1000 << 250;
        QTest::newRow("-1 at 25 fps") << 25 << -1 << 1000 << 20 << 4000 << 1000;
        QTest::newRow("-8 at 1 fps (rate at least 3)") << 1 << -8 << 8000 << 166 << 500 << 125;
    }

    void settings()
    {
        QFETCH(int, fps);
        QFETCH(int, speed);
        const int port = openPort(fps);
        QVERIFY(port > 0);
        LowMultipleManager *p = m_pool->pacer(port);
        QVERIFY(p);
        QCOMPARE(p->port(), port);
        m_pool->setPlaySpeed(port, speed);
        QTEST(p->spacingCap(), "cap");
        QTEST(p->sleepStep(), "sleep");
        QTEST(p->highWater(), "high");
        QTEST(p->lowWater(), "low");
        QVERIFY(p->isRunning());
    }

    // Frames that arrive 40 ms apart reach the decoder about 80 ms apart at -2; the first
    // after a reset goes straight through and becomes the reference.
    void spacing()
    {
        const int port = openPort(25);
        m_pool->play(port, nullptr);
        m_pool->setPlaySpeed(port, -2);
        m_pool->clearSlowPlayQueue(port);
        const char frame[64] = {};
        QList<int64_t> arrivals{realMs()};
        QCOMPARE(m_pool->inputVideoData(port, frame, sizeof frame, 1, 0), 0);
        QCOMPARE(poolLog().input.load(), 1);   // at once, on this thread
        const int kFrames = 10;
        for (int i = 1; i < kFrames; ++i) {
            QThread::msleep(40);
            arrivals << realMs();
            QCOMPARE(m_pool->inputVideoData(port, frame, sizeof frame, 0, i * 40), 0);
        }
        QVERIFY(m_pool->pacer(port)->queuedCount() > 0);
        QVERIFY(waitFor([] { return poolLog().input.load() == kFrames; }, 4000));
        QList<int64_t> times;
        {
            QMutexLocker l(&poolLog().feedMutex);
            times = poolLog().feedTimes;
        }
        // each frame waits twice its arrival gap after the one before it (a clock tick of
        // slack below, a few sleep steps above for a loaded machine)
        double feedSum = 0, arrivalSum = 0;
        for (int i = 1; i < times.size(); ++i) {
            const int64_t gap = times[i] - times[i - 1];
            const int64_t due = 2 * (arrivals[i] - arrivals[i - 1]);
            QVERIFY2(gap >= due - 2 && gap <= due + 80,
                     qPrintable(QString("frame %1: fed %2 ms after the last, due %3").arg(i).arg(gap).arg(due)));
            feedSum += gap;
            arrivalSum += arrivals[i] - arrivals[i - 1];
        }
        const double ratio = feedSum / arrivalSum;
        QVERIFY2(ratio > 1.9 && ratio < 2.6, qPrintable(QString("spacing ratio %1").arg(ratio)));
    }

    // Arrival gaps longer than the cap are fed after the cap, not N times the gap.
    void spacingCap()
    {
        poolLog().fakeClock = true;
        poolLog().clockMs = 1000;
        const int port = openPort(25);
        m_pool->setPlaySpeed(port, -2);
        const char frame[8] = {};
        m_pool->inputVideoData(port, frame, sizeof frame, 1, 0);   // reference at 1000
        poolLog().clockMs = 1000 + 5000;                         // 5 s later: due 10 s, capped at 2 s
        m_pool->inputVideoData(port, frame, sizeof frame, 0, 0);
        poolLog().clockMs = 1000 + 1999;
        QThread::msleep(100);
        QCOMPARE(poolLog().input.load(), 1);
        poolLog().clockMs = 1000 + 2000;
        QVERIFY(waitFor([] { return poolLog().input.load() == 2; }, 1000));
    }

    // Above the high water one pause is asked; the queue drains and one resume follows
    // below the low water. A fast rate keeps the drain short: -8 at 200 fps waters 500/125.
    void pauseAndResume()
    {
        const int port = openPort(200);
        LowMultipleManager *p = m_pool->pacer(port);
        PauseLog log(port, p);
        m_pool->setPlaySpeed(port, -8);
        QCOMPARE(p->highWater(), 500);
        QCOMPARE(p->lowWater(), 125);
        const char frame[16] = {};
        m_pool->inputVideoData(port, frame, sizeof frame, 1, 0);
        for (int i = 0; i < 600; ++i)
            QCOMPARE(m_pool->inputVideoData(port, frame, sizeof frame, 0, 0), 0);
        QCOMPARE(log.count(true), 1);
        QVERIFY(p->isPaused());
        QVERIFY(waitFor([&] { return log.count(false) == 1; }, 10000));
        {
            QMutexLocker l(&log.mutex);
            QVERIFY2(log.queuedAtResume[0] < 125 && log.queuedAtResume[0] >= 100,
                     qPrintable(QString("resumed at %1 queued").arg(log.queuedAtResume[0])));
        }
        QVERIFY(!p->isPaused());
        QThread::msleep(50);
        QCOMPARE(log.count(false), 1);
    }

    // At -2 and 25 fps the pause comes above 2,000 queued frames.
    void pauseAboveHighWater()
    {
        const int port = openPort(25);
        LowMultipleManager *p = m_pool->pacer(port);
        PauseLog log(port, p);
        m_pool->setPlaySpeed(port, -2);
        poolLog().fakeClock = true;   // the reference and every arrival share one time: due 0
        poolLog().clockMs = 5000;
        const char frame[16] = {};
        m_pool->inputVideoData(port, frame, sizeof frame, 1, 0);
        int sent = 0;
        while (log.count(true) == 0 && sent < 3000) {
            m_pool->inputVideoData(port, frame, sizeof frame, 0, 0);
            ++sent;
        }
        QCOMPARE(log.count(true), 1);
        // the pacer feeds at most one frame per 20 ms step meanwhile
        QVERIFY2(sent - p->queuedCount() <= 5, qPrintable(QString("sent %1").arg(sent)));
        // the pause came at 2,001 queued; the pacer may have fed one or two since
        const int queued = p->queuedCount();
        QVERIFY2(queued >= 1995 && queued <= 2001, qPrintable(QString("queued %1").arg(queued)));

        // back to normal speed while paused: exactly one resume, and the queue is dropped
        m_pool->setPlaySpeed(port, 0);
        QCOMPARE(log.count(false), 1);
        QCOMPARE(p->queuedCount(), 0);
        m_pool->setPlaySpeed(port, 0);
        m_pool->setPlaySpeed(port, 1);
        QCOMPARE(log.count(false), 1);
        QVERIFY(waitFor([&] { return !p->isRunning(); }, 1000));
        // and the next frame goes straight to the decoder
        const int before = poolLog().input;
        m_pool->inputVideoData(port, frame, sizeof frame, 0, 0);
        QCOMPARE(poolLog().input.load(), before + 1);
    }

    // Emptying the queue forgets the pause without a request and resets the reference.
    void clearSlowPlayQueue()
    {
        const int port = openPort(25);
        LowMultipleManager *p = m_pool->pacer(port);
        PauseLog log(port, p);
        m_pool->setPlaySpeed(port, -4);
        poolLog().fakeClock = true;
        const char frame[16] = {};
        for (int i = 0; i < 1100; ++i)
            m_pool->inputVideoData(port, frame, sizeof frame, 0, 0);
        QCOMPARE(log.count(true), 1);
        m_pool->clearSlowPlayQueue(port);
        QCOMPARE(p->queuedCount(), 0);
        QVERIFY(!p->isPaused());
        const int before = poolLog().input;
        m_pool->inputVideoData(port, frame, sizeof frame, 0, 0);
        QCOMPARE(poolLog().input.load(), before + 1);   // the new reference
        m_pool->inputVideoData(port, frame, sizeof frame, 0, 0);
        QCOMPARE(p->queuedCount() + (poolLog().input.load() - before), 2);
        QCOMPARE(log.count(false), 0);
    }

    // A frame longer than the library takes is refused at once, never queued as a copy.
    void oversizedFrameRefused()
    {
        const int port = openPort(25);
        m_pool->setPlaySpeed(port, -2);
        const char frame[16] = {};
        m_pool->inputVideoData(port, frame, sizeof frame, 1, 0);   // the reference
        QByteArray big(MVR_MAX_FRAME_BYTES + 1, '\0');
        QCOMPARE(m_pool->inputVideoData(port, big.constData(), big.size(), 0, 0), int(MVR_ERR_BAD_PARAM));
        QCOMPARE(m_pool->inputVideoData(port, nullptr, 10, 0, 0), int(MVR_ERR_BAD_PARAM));
        QCOMPARE(m_pool->pacer(port)->queuedCount(), 0);
        QCOMPARE(m_pool->inputVideoData(port, frame, sizeof frame, 0, 0), 0);
        QCOMPARE(m_pool->pacer(port)->queuedCount() + poolLog().input.load(), 2);
    }

    // The pacing thread ends and is joined when the stream ends, when the pool closes
    // its ports, and when a pacer is deleted while pacing.
    void threadJoined()
    {
        const int before = threadCount();
        const int port = openPort(25);
        m_pool->setPlaySpeed(port, -2);
        QCOMPARE(threadCount(), before + 1);
        m_pool->stopPlay(port);
        QCOMPARE(threadCount(), before);   // joined, not just told to end
        QVERIFY(!m_pool->pacer(port)->isRunning());
        m_pool->stop(port);

        // speed 0 then negative again before the thread has seen it: one thread, not two
        const int again = openPort(25);
        QCOMPARE(again, port);
        for (int i = 0; i < 20; ++i) {
            m_pool->setPlaySpeed(again, -2);
            m_pool->setPlaySpeed(again, 0);
        }
        m_pool->setPlaySpeed(again, -4);
        QThread::msleep(50);
        QCOMPARE(threadCount(), before + 1);
        QVERIFY(m_pool->pacer(again)->isRunning());
        m_pool->stopAllVideo();
        QCOMPARE(threadCount(), before);

        auto *pacer = new LowMultipleManager;
        pacer->setPort(7);
        pacer->setPlaySpeed(-8);
        QCOMPARE(threadCount(), before + 1);
        delete pacer;
        QCOMPARE(threadCount(), before);
    }
};

VANTORA_TEST_MAIN_CORE(TestLowMultipleManager)
#include "tst_video_low_multiple_manager.moc"
