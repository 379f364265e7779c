// Time stamps, a stopwatch and a sleep with a deadline.
#pragma once

#include <cstdint>

// Nanoseconds of the raw monotonic clock, which no time adjustment moves.
uint64_t zrNowNs();

// |a - b|.
uint64_t zrAbsDiffU64(uint64_t a, uint64_t b);

struct ZRTimer {
  uint64_t startNs;
  uint64_t stopNs;  // 0 while the timer runs.
};

void zrTimerReset(ZRTimer* timer);
void zrTimerStart(ZRTimer* timer);
void zrTimerStop(ZRTimer* timer);

// From the start to the stop, or to now while the timer runs.
uint64_t zrTimerElapsedNs(const ZRTimer* timer);

// Nanoseconds since 1970 by the wall clock, in whole microseconds; 0 when the clock fails.
uint64_t zrWallClockNs();

// How far local time is ahead of UTC now, in seconds.
int32_t zrLocalUtcOffsetSeconds();

// Sleeps until `ns` from now on the monotonic clock, also across signals. Failures are logged.
void zrSleepNs(uint64_t ns);
