#pragma once
// Runs a test's code on the transport engine's own thread, where the connections live.
#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <functional>

#include "zelrtc.h"

namespace zelrtc_test {

// Runs f on the engine thread through a posted call and waits for it (false on time-out).
template <typename F> bool onEngine(F f, int timeoutMs = 5000)
{
    static std::function<void()> job;
    static std::atomic<bool> done;
    job = f;
    done = false;
    void *t = ZELRTC_PostAsynCall(nullptr, 0, [](void *) {
        job();
        done = true;
    }, nullptr);
    QElapsedTimer timer;
    timer.start();
    while (!done.load() && timer.elapsed() < timeoutMs)
        QTest::qWait(2);
    ZELRTC_CancelAsynCall(t);
    return done.load();
}

} // namespace zelrtc_test
