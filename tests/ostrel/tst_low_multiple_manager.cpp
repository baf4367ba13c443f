// Slow play of a decode port on the real playback library: the constants of each speed,
// frames fed with their spacing stretched N times and capped, pause and resume of the
// source, and one pacing thread per port.

#include "av_decode_manager.h"
#include "low_multiple_manager.h"
#include "ostrel_media.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using vantora::test::waitFor;
using namespace ostrel_test;

namespace {

// Wall-clock times at which the decoder delivered each picture, by time stamp.
struct DeliveryLog {
    std::mutex mutex;
    QElapsedTimer clock;
    QMap<int, qint64> at;
    QMap<int, qint64> arrived;   // when the test put each frame in
    static int callback(int, FRAME_INFO *f, void *user)
    {
        auto *self = static_cast<DeliveryLog *>(user);
        std::lock_guard<std::mutex> l(self->mutex);
        if (f->nType == MVR_FRAME_VIDEO)
            self->at.insert(f->nStamp, self->clock.elapsed());
        return 0;
    }
    int count()
    {
        std::lock_guard<std::mutex> l(mutex);
        return at.size();
    }
    // mean spacing of the arrivals of frames first..last
    double arrivalSpacing(int first, int last)
    {
        std::lock_guard<std::mutex> l(mutex);
        return double(arrived.value(last) - arrived.value(first)) / (last - first);
    }
    QVector<qint64> gaps(int first, int last)   // between pictures stamped first..last
    {
        std::lock_guard<std::mutex> l(mutex);
        QVector<qint64> out;
        for (int s = first + 1; s <= last; ++s)
            if (at.contains(s) && at.contains(s - 1))
                out << at.value(s) - at.value(s - 1);
        return out;
    }
};

double mean(const QVector<qint64> &v)
{
    double sum = 0;
    for (qint64 x : v)
        sum += double(x);
    return v.isEmpty() ? 0 : sum / v.size();
}

// How late this machine wakes a thread that sleeps `stepMs` at a time, as the pacing thread
// does: the pacer feeds a frame at its first pass once the frame is due, so on a loaded
// machine a frame may come one such pass late. The spacing bounds allow that much.
class PassProbe
{
public:
    explicit PassProbe(int stepMs)
        : m_thread([this, stepMs] {
              QElapsedTimer t;
              t.start();
              while (!m_stop) {
                  const qint64 before = t.elapsed();
                  std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
                  const qint64 pass = t.elapsed() - before;
                  std::lock_guard<std::mutex> l(m_mutex);
                  m_sum += pass;
                  m_max = std::max(m_max, pass);
                  ++m_count;
              }
          })
    {
    }
    ~PassProbe() { finish(); }
    void finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double meanPass()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_count ? double(m_sum) / m_count : 0;
    }
    qint64 longestPass()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_max;
    }

private:
    std::mutex m_mutex;
    qint64 m_sum = 0, m_max = 0;
    int m_count = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void sleepUntil(const QElapsedTimer &clock, qint64 ms)
{
    while (clock.elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

class TestLowMultipleManager : public QObject
{
    Q_OBJECT

    AVDecodeManager &mgr() { return TSingleton<AVDecodeManager>::_instance(); }

    int openPort(DeliveryLog *log)
    {
        const TStreamHeader h = streamHeader("H264", 320, 240, 25);
        return mgr().openDecodePort(&h.video, nullptr, &DeliveryLog::callback, log);
    }

    // Feeds frames 0..count-1 of the fixture `spacingMs` apart; frame i is stamped i. The
    // times the frames went in (on the log's clock) land in `arrivals` when given.
    void feed(int port, int from, int to, int spacingMs, DeliveryLog *arrivals = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        for (int i = from; i < to; ++i) {
            sleepUntil(clock, qint64(i - from) * spacingMs);
            const auto &f = m_video.frames[size_t(i)];
            if (arrivals) {
                std::lock_guard<std::mutex> l(arrivals->mutex);
                arrivals->arrived.insert(i, arrivals->clock.elapsed());
            }
            mgr().inputVideoData(port, reinterpret_cast<const char *>(f.data()), int(f.size()),
                                 m_video.keyFrames[size_t(i)], i);
        }
    }

    vantora::test::media::EncodedVideo m_video;

private slots:
    void initTestCase()
    {
        m_video = video(320, 240, 50);
        QVERIFY(m_video.ok());
        mgr().init(1);
        mgr().setDecodeMode(DECODE_MODE_SOFTWARE);
        mgr().setDecodeThreadType(DECODE_THREAD_SINGLE);
        mgr().setPlayMode(STREAM_PLAY_MODE_DELAY);
    }

    void cleanup() { mgr().releaseAllDecodePorts(); }

    void constantsOfEachSpeed_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("spacing");
        QTest::newRow("1/1 at 25 fps") << 25 << -1 << 4000 << 1000 << 20 << 1000;
        QTest::newRow("1/2 at 25 fps") << 25 << -2 << 2000 << 500 << 20 << 2000;
        QTest::newRow("1/4 at 30 fps") << 30 << -4 << 1000 << 250 << 16 << 4000;
        QTest::newRow("frame rate 1 counts as 3") << 1 << -2 << 2000 << 500 << 166 << 2000;
    }

    void constantsOfEachSpeed()
    {
        QFETCH(int, fps);
        QFETCH(int, speed);
        LowMultipleManager pacer;
        pacer.setDecodeHandle(999);
        pacer.setFrameRate(fps);
        pacer.setPlaySpeed(speed);
        QTEST(pacer.highWater(), "high");
        QTEST(pacer.lowWater(), "low");
        QTEST(pacer.sleepStep(), "step");
        QTEST(pacer.maxSpacing(), "spacing");
        QVERIFY(pacer.isRunning());
        pacer.stop();
        QVERIFY(!pacer.isRunning());
    }

    void oneThreadPerPort()
    {
        DeliveryLog a, b;
        const int portA = openPort(&a), portB = openPort(&b);
        QVERIFY(portA > 0 && portB > 0 && portA != portB);
        QVERIFY(!mgr().pacer(portA));
        mgr().setPlaySpeed(portA, -1);
        mgr().setPlaySpeed(portA, -1);   // the same speed again changes nothing
        mgr().setPlaySpeed(portA, -2);   // another slow speed keeps the running thread
        mgr().setPlaySpeed(portB, -2);
        LowMultipleManager *pa = mgr().pacer(portA), *pb = mgr().pacer(portB);
        QVERIFY(pa && pb && pa != pb);
        QCOMPARE(pa->threadStarts(), 1);
        QCOMPARE(pb->threadStarts(), 1);
        QCOMPARE(pa->maxSpacing(), 2000);

        // normal speed ends the thread by itself; slow again starts one new thread
        mgr().setPlaySpeed(portA, 0);
        QVERIFY(waitFor([&] { return !pa->isRunning(); }, 2000));
        mgr().setPlaySpeed(portA, -1);
        QCOMPARE(pa->threadStarts(), 2);
        QVERIFY(pa->isRunning());
        // a port not in the pool gets no pacer
        mgr().setPlaySpeed(4321, -2);
        QVERIFY(!mgr().pacer(4321));
    }

    void framesKeepTheirSpacingStretched_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<double>("stretch");
        // 40 ms arrivals stretched N times, fed when due at passes of 20 ms: the mean may
        // exceed N times the arrivals by up to one pass (plus the margin for the decoder)
        QTest::newRow("-1") << -1 << 1.0;
        QTest::newRow("-2") << -2 << 2.0;
    }

    void framesKeepTheirSpacingStretched()
    {
        QFETCH(int, speed);
        DeliveryLog log;
        log.clock.start();
        const int port = openPort(&log);
        QVERIFY(port > 0);
        mgr().setPlaySpeed(port, speed);
        LowMultipleManager *pacer = mgr().pacer(port);
        QVERIFY(pacer);

        // the first frame starts the pacing clock and goes straight to the decoder
        const auto &first = m_video.frames[0];
        QCOMPARE(mgr().inputVideoData(port, reinterpret_cast<const char *>(first.data()),
                                      int(first.size()), 1, 0), 0);
        QCOMPARE(pacer->queueLength(), 0);
        PassProbe probe(pacer->sleepStep());
        feed(port, 1, 21, 40, &log);
        QVERIFY(waitFor([&] { return log.count() >= 21; }, 20000));
        probe.finish();
        const QVector<qint64> gaps = log.gaps(2, 20);
        QVERIFY(gaps.size() >= 15);
        const double m = mean(gaps);
        QFETCH(double, stretch);
        // measured against the arrivals as they happened: a late feeder stretches them too
        const double expected = stretch * log.arrivalSpacing(2, 20);
        const double pass = probe.meanPass();
        qInfo("mean spacing %.1f ms, arrivals stretched %.1f ms, pacing pass %.1f ms", m, expected, pass);
        QVERIFY2(expected >= stretch * 39, qPrintable(QString("arrivals %1 ms").arg(expected)));
        QVERIFY2(m >= expected - 3 && m <= expected + pass + 12,
                 qPrintable(QString("mean spacing %1 ms, expected %2 ms, pass %3 ms").arg(m).arg(expected).arg(pass)));
    }

    void longGapIsCappedAtTheMaximumSpacing()
    {
        DeliveryLog log;
        log.clock.start();
        const int port = openPort(&log);
        mgr().setPlaySpeed(port, -2);
        // 40 frames at 40 ms build a backlog of about 1.6 s at half speed; a 3 s gap in the
        // arrivals then waits the maximum spacing of 2000 ms, not twice the gap
        PassProbe probe(mgr().pacer(port)->sleepStep());
        feed(port, 0, 40, 40, &log);
        QTest::qSleep(3000);
        feed(port, 40, 41, 0, &log);
        QVERIFY(waitFor([&] { return log.count() >= 41; }, 20000));
        probe.finish();
        const QVector<qint64> gap = log.gaps(39, 40);
        QCOMPARE(gap.size(), 1);
        {
            std::lock_guard<std::mutex> l(log.mutex);
            // the frame came in after the backlog was fed: its wait runs from frame 39's feed
            QVERIFY2(log.arrived.value(40) < log.at.value(39) + 2000,
                     qPrintable(QString("frame 40 came in %1 ms after frame 39 was shown")
                                    .arg(log.arrived.value(40) - log.at.value(39))));
        }
        // one late pass of the pacer on top of the cap, and the decoder's own jitter
        const qint64 late = probe.longestPass();
        qInfo("spacing after the gap %lld ms, longest pacing pass %lld ms", static_cast<long long>(gap[0]),
              static_cast<long long>(late));
        QVERIFY2(gap[0] >= 1900 && gap[0] <= 2000 + late + 250,
                 qPrintable(QString("gap %1 ms, longest pass %2 ms").arg(gap[0]).arg(late)));
    }

    void sourcePausesAndResumes()
    {
        QSignalSpy spy(&mgr(), &AVDecodeManager::signalPauseReplayPlay);
        LowMultipleManager pacer;
        pacer.setDecodeHandle(999);   // the library answers "unknown port"; results are ignored
        pacer.setFrameRate(3);        // 166 ms passes: the queue grows while frames come in
        pacer.setPlaySpeed(-4);       // high water 1000, low water 250
        QByteArray frame(16, 'x');
        QVERIFY(!pacer.queueVideoData(frame.constData(), frame.size(), 0, 0));
        for (int i = 0; i < 1200; ++i)
            QVERIFY(pacer.queueVideoData(frame.constData(), frame.size(), 0, i));
        QVERIFY(waitFor([&] { return spy.count() >= 1; }, 2000));
        QCOMPARE(spy.at(0).at(0).toInt(), 999);
        QCOMPARE(spy.at(0).at(1).toBool(), true);
        QVERIFY(pacer.isPaused());
        // another slow speed keeps the slow state; with no pause between passes and all
        // frames due at once the queue drains below the new low water (200)
        pacer.setFrameRate(1000);
        pacer.setPlaySpeed(-5);
        QCOMPARE(pacer.sleepStep(), 0);
        QVERIFY(waitFor([&] { return spy.count() >= 2; }, 20000));
        QVERIFY(pacer.queueLength() < 200);
        QCOMPARE(spy.at(1).at(1).toBool(), false);
        QVERIFY(!pacer.isPaused());
        QCOMPARE(spy.count(), 2);
    }

    void normalSpeedWhilePausedResumesOnceAndEmpties()
    {
        QSignalSpy spy(&mgr(), &AVDecodeManager::signalPauseReplayPlay);
        LowMultipleManager pacer;
        pacer.setDecodeHandle(998);
        pacer.setFrameRate(3);        // 166 ms passes: the queue stays long
        pacer.setPlaySpeed(-8);       // high water 500
        QByteArray frame(8, 'y');
        pacer.queueVideoData(frame.constData(), frame.size(), 0, 0);
        for (int i = 0; i < 600; ++i)
            pacer.queueVideoData(frame.constData(), frame.size(), 0, i);
        QVERIFY(pacer.isPaused());
        QCOMPARE(spy.count(), 1);
        pacer.setPlaySpeed(0);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(1).toBool(), false);
        QCOMPARE(pacer.queueLength(), 0);
        // at normal speed frames are fed directly
        QVERIFY(!pacer.queueVideoData(frame.constData(), frame.size(), 0, 1));

        // clearing while paused clears the flag without a signal
        pacer.setPlaySpeed(-8);
        pacer.queueVideoData(frame.constData(), frame.size(), 0, 0);
        for (int i = 0; i < 600; ++i)
            pacer.queueVideoData(frame.constData(), frame.size(), 0, i);
        QVERIFY(pacer.isPaused());
        const int before = spy.count();
        pacer.clearQueue();
        QVERIFY(!pacer.isPaused());
        QCOMPARE(pacer.queueLength(), 0);
        QCOMPARE(spy.count(), before);
        // after a clear the next frame starts the clock again and is fed directly
        QVERIFY(!pacer.queueVideoData(frame.constData(), frame.size(), 0, 1));
    }
};

VANTORA_TEST_MAIN_CORE(TestLowMultipleManager)
#include "tst_low_multiple_manager.moc"
