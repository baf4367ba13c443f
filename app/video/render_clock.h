#pragma once
// The one clock of the playback renderers' timers and time-outs: monotonic milliseconds,
// so a change of the wall clock never shows or hides a wait animation.

#include <QtGlobal>

#include <chrono>

inline qint64 renderClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
