// Engine timers: order, restart and cancel, the wait they allow the loop, a clock that
// steps back, the cancel-all flag, and what 10,000 timers cost to insert and poll.

#include "re_engine.h"
#include "test_support.h"
#include "zelrtc_test_util.h"

#include <QtTest>
#include <vector>

using zelrtc_test::LogCapture;
using zelrtc_test::runLoop;

namespace {

uint64_t g_clock = 100000;
uint64_t fakeClock()
{
    return g_clock;
}

struct Fired {
    std::vector<int> order;
};

struct Timer {
    struct tmr t;
    int id;
    Fired *fired;
    Timer(int i, Fired *f) : id(i), fired(f) { tmr_init(&t); }
    ~Timer() { tmr_cancel(&t); }
    static void OnFire(void *arg)
    {
        auto *self = static_cast<Timer *>(arg);
        self->fired->order.push_back(self->id);
    }
    void start(uint64_t delay) { tmr_start(&t, delay, OnFire, this); }
};

} // namespace

class TestZelrtcTimer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        g_clock = 100000;
        tmr_set_clock(fakeClock);
        tmr_cancel_all(false);
    }
    void cleanup() { tmr_set_clock(nullptr); }
    void sameMillisecondOrder();
    void restartAndStop();
    void nextTimeout();
    void clockStepsBack();
    void cancelAllFlag();
    void tenThousandTimers();
    void cancelFromHandlerOnEngineThread();
};

void TestZelrtcTimer::sameMillisecondOrder()
{
    Fired fired;
    Timer a(1, &fired), b(2, &fired), c(3, &fired), z(4, &fired);
    a.start(10);
    b.start(10);
    c.start(10);
    g_clock += 10;
    z.start(0);   // due in the same millisecond, started later
    tmr_poll(tmrl_get());
    QCOMPARE(fired.order, (std::vector<int>{1, 2, 3, 4}));
    QCOMPARE(QString(a.t.name), QString("OnFire"));
}

void TestZelrtcTimer::restartAndStop()
{
    Fired fired;
    Timer a(1, &fired), b(2, &fired);
    a.start(10);
    b.start(20);
    a.start(30);   // moved behind b
    QCOMPARE(tmr_is_pending(&a.t), 0);
    QCOMPARE(tmr_get_expire(&a.t), (uint64_t)30);
    g_clock += 30;
    tmr_poll(tmrl_get());
    QCOMPARE(fired.order, (std::vector<int>{2, 1}));
    QCOMPARE(tmr_is_pending(&a.t), -1);

    a.start(5);
    tmr_start_real(&a.t, 5, nullptr, nullptr, "stop");   // a null handler stops it
    QCOMPARE(tmr_is_pending(&a.t), -1);
    b.start(5);
    tmr_cancel(&b.t);
    QCOMPARE(QString(b.t.name), QString("NULL"));
    QCOMPARE(tmr_is_pending(nullptr), -1);
    QCOMPARE(tmr_get_expire(nullptr), (uint64_t)0);
    g_clock += 10;
    tmr_poll(tmrl_get());
    QCOMPARE(fired.order.size(), (size_t)2);
}

void TestZelrtcTimer::nextTimeout()
{
    Fired fired;
    Timer a(1, &fired);
    QCOMPARE(tmr_next_timeout(tmrl_get()), (uint64_t)1);
    const struct { uint64_t delay; uint64_t wait; } rows[] = {{50, 50}, {100, 100}, {101, 10},
                                                              {5000, 10}};
    for (const auto &r : rows) {
        a.start(r.delay);
        QCOMPARE(tmr_next_timeout(tmrl_get()), r.wait);
    }
    a.start(5);
    g_clock += 6;
    QCOMPARE(tmr_next_timeout(tmrl_get()), (uint64_t)1);   // overdue
    tmr_cancel(&a.t);
}

void TestZelrtcTimer::clockStepsBack()
{
    LogCapture log;
    Fired fired;
    Timer a(1, &fired);
    a.start(2000);
    g_clock -= 5000;   // the clock steps back
    tmr_poll(tmrl_get());
    QVERIFY(log.contains("tmr: Adjust the clock to an earlier time"));
    QCOMPARE(tmr_get_expire(&a.t), (uint64_t)2000);   // keeps its remaining time
    g_clock += 1999;
    tmr_poll(tmrl_get());
    QVERIFY(fired.order.empty());
    g_clock += 1;
    tmr_poll(tmrl_get());
    QCOMPARE(fired.order, (std::vector<int>{1}));

    // A timer whose due value is below the step is not moved.
    fired.order.clear();
    g_clock = 1000;
    tmr_set_clock(fakeClock);
    Timer x(2, &fired), y(3, &fired);
    x.start(1000);   // due 2000
    g_clock = 8000;
    y.start(2000);   // due 10000
    g_clock = 3000;  // five seconds back
    tmr_poll(tmrl_get());
    QCOMPARE(fired.order, (std::vector<int>{2}));   // x kept 2000 and is due
    QCOMPARE(y.t.jfs, (uint64_t)5000);
    QCOMPARE(tmr_get_expire(&y.t), (uint64_t)2000);
}

void TestZelrtcTimer::cancelAllFlag()
{
    Fired fired;
    Timer a(1, &fired), b(2, &fired), c(3, &fired);
    a.start(1);
    b.start(1);
    c.start(1);
    g_clock += 5;
    tmr_cancel_all(true);
    tmr_poll(tmrl_get());
    QVERIFY(fired.order.empty());
    QCOMPARE(tmr_is_pending(&a.t), -1);   // taken out without running
    QCOMPARE(tmr_is_pending(&b.t), 0);
    QCOMPARE(tmr_is_pending(&c.t), 0);
    tmr_cancel_all(false);
    tmr_poll(tmrl_get());
    QCOMPARE(fired.order, (std::vector<int>{2, 3}));
}

void TestZelrtcTimer::tenThousandTimers()
{
    // Ascending delays insert from the tail in one step each; zero delays from the head;
    // a poll touches only what is due plus the first timer not yet due.
    Fired fired;
    std::vector<Timer> timers;
    timers.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        timers.emplace_back(i, &fired);
    tmr_scan_count(true);
    for (int i = 0; i < 10000; ++i)
        timers[i].start(1000 + (uint64_t)i);
    QVERIFY2(tmr_scan_count(true) <= 10000, "each insertion is one step from the tail");
    QCOMPARE(list_count(tmrl_get()), 10000u);

    Timer head(-1, &fired);
    head.start(0);
    QVERIFY(tmr_scan_count(true) <= 1);

    g_clock += 1000 + 9;   // the head timer and ten of the others are due
    tmr_poll(tmrl_get());
    QCOMPARE(fired.order.size(), (size_t)11);
    QVERIFY(tmr_scan_count(true) <= 12);

    for (int i = 0; i < 10000; ++i)
        tmr_cancel(&timers[i].t);
    QCOMPARE(list_count(tmrl_get()), 0u);
}

void TestZelrtcTimer::cancelFromHandlerOnEngineThread()
{
    // On the real clock and loop: a handler cancels another timer and restarts itself.
    tmr_set_clock(nullptr);
    struct Ctx {
        struct tmr a, b, self;
        int selfRuns = 0;
        bool bRan = false;
        static void SelfHandler(void *p)
        {
            auto *c = static_cast<Ctx *>(p);
            if (++c->selfRuns < 5)
                tmr_start(&c->self, 1, SelfHandler, c);
        }
    } ctx;
    tmr_init(&ctx.a);
    tmr_init(&ctx.b);
    tmr_init(&ctx.self);
    QVERIFY(runLoop(
        [&] {
            tmr_start(&ctx.b, 30, [](void *p) { static_cast<Ctx *>(p)->bRan = true; }, &ctx);
            tmr_start(&ctx.a, 5, [](void *p) { tmr_cancel(&static_cast<Ctx *>(p)->b); }, &ctx);
            tmr_start(&ctx.self, 1, Ctx::SelfHandler, &ctx);
        },
        [&] { return ctx.selfRuns >= 5 && tmr_is_pending(&ctx.b) != 0; }, 2000));
    QVERIFY(!ctx.bRan);
    tmr_cancel(&ctx.a);
    tmr_cancel(&ctx.b);
    tmr_cancel(&ctx.self);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcTimer)
#include "tst_zelrtc_timer.moc"
