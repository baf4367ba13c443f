#pragma once
// Milliseconds of a monotonic clock, 64 bits: never jumps with the wall clock.

#include <cstdint>

uint64_t osTickCount64();
