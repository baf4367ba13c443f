#pragma once
// The player's clock: when a frame read from the card is due on the wall clock. Frames go
// out at the times their 90 kHz stamps give, counted from the frame that started the clock,
// so the time spent on each frame and the order in which sound blocks and pictures lie in
// the card (a sound block may lie after a later picture) never slow the play down.

#include <cstdint>

class PlayClock
{
public:
    // Milliseconds to wait, at monotonic time `nowMs`, before handing on a frame stamped
    // `stamp`. `continuous`: the frame follows the previous one of its kind and lens in the
    // same recording (its frame number is the next), so a long step is its frame spacing,
    // not a gap in the recording.
    int64_t Wait(uint64_t stamp, bool continuous, int64_t nowMs);
    // The next frame starts the clock again (a start, a seek, a resume).
    void Restart() { m_running = false; }
    bool IsRunning() const { return m_running; }

    // A step of the stamps this long (ms) between frames of different recordings is a gap
    // and is not waited out; nor is a frame that comes this much later than it was due
    // (a slow machine) made up for by hurrying the next ones.
    static constexpr int64_t kGapMs = 250;
    // Even within one recording a step beyond this is taken as a clock jump.
    static constexpr int64_t kJumpMs = 10000;

private:
    void Start(uint64_t stamp, int64_t nowMs);

    bool m_running = false;
    uint64_t m_startStamp = 0;   // the stamp and the time the clock started at
    int64_t m_startMs = 0;
    uint64_t m_front = 0;        // the latest stamp handed on
};
