#pragma once
// Where the recording engine reads its time: the local date and time (schedules, folder,
// file and index names) and a monotonic clock (throttled logs, storage checks). Tests
// hand the engine one of their own. Called from every recording thread.

#include <QDateTime>

#include <cstdint>

class RecordClock
{
public:
    virtual ~RecordClock() = default;
    virtual QDateTime localNow() const;
    virtual int64_t monotonicMs() const;
    int64_t monotonicSeconds() const { return monotonicMs() / 1000; }
};
