#include "usage_clock.h"

#include <atomic>
#include <chrono>

namespace {

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<UsageClock::Source> g_source{&steadyMs};

} // namespace

qint64 UsageClock::tickCount()
{
    return g_source.load(std::memory_order_relaxed)();
}

void UsageClock::setSource(Source source)
{
    g_source.store(source ? source : &steadyMs, std::memory_order_relaxed);
}
