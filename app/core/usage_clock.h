#pragma once
// The tick count of usage analytics and the result trackers: 64-bit milliseconds of a
// monotonic clock, so that a change of the wall clock never bends a measured period.
// Tests put a clock of their own in its place.

#include <QtGlobal>

class UsageClock {
public:
    using Source = qint64 (*)();

    static qint64 tickCount();
    // Null restores the monotonic clock.
    static void setSource(Source source);
};
