#include "record_clock.h"

#include <chrono>

QDateTime RecordClock::localNow() const
{
    return QDateTime::currentDateTime();
}

int64_t RecordClock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
