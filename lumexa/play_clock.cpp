#include "play_clock.h"

void PlayClock::Start(uint64_t stamp, int64_t nowMs)
{
    m_running = true;
    m_startStamp = stamp;
    m_startMs = nowMs;
    m_front = stamp;
}

int64_t PlayClock::Wait(uint64_t stamp, bool continuous, int64_t nowMs)
{
    if (!m_running) {
        Start(stamp, nowMs);
        return 0;
    }
    const uint64_t bound = uint64_t(continuous ? kJumpMs : kGapMs) * 90;
    if (stamp <= m_front) {
        // behind the latest frame: already due (a sound block after a later picture),
        // unless the stamps went back to another recording or a seek's target
        if (m_front - stamp >= bound)
            Start(stamp, nowMs);
        return 0;
    }
    if (stamp - m_front >= bound) {
        Start(stamp, nowMs);
        return 0;
    }
    m_front = stamp;
    const int64_t wait = m_startMs + int64_t(stamp - m_startStamp) / 90 - nowMs;
    if (wait < -kGapMs) {
        Start(stamp, nowMs);
        return 0;
    }
    return wait > 0 ? wait : 0;
}
