#pragma once
// A clock the test sets: the local time stands still where the test puts it, the
// monotonic clock runs with the machine's plus a jump the test adds.

#include "record_clock.h"

#include <QMutex>

#include <atomic>

class TestRecordClock : public RecordClock
{
public:
    QDateTime localNow() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_now.isValid() ? m_now : QDateTime::currentDateTime();
    }
    int64_t monotonicMs() const override { return RecordClock::monotonicMs() + m_jumpMs.load(); }

    void setNow(const QDateTime &t)
    {
        QMutexLocker lock(&m_mutex);
        m_now = t;
    }
    // makes the next storage check due at once
    void jumpSeconds(int s) { m_jumpMs += int64_t(s) * 1000; }

private:
    mutable QMutex m_mutex;
    QDateTime m_now;
    std::atomic<int64_t> m_jumpMs{0};
};
