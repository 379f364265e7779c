// Times are reported in copies: multiples of what one memcpy of the same data takes on one thread,
// measured in the same run. That figure carries from one machine to the next; milliseconds do not.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/gray_image.h"

// The frame size: 4000 x 3000, unless LUMENSTACK_BENCH_SIZE gives another, such as 640x480.
int32_t benchWidth();
int32_t benchHeight();

// A plane of mid-grey slopes with some noise on them.
ZROwnedPlane<uint8_t> noisyPlane(int32_t width, int32_t height, uint32_t seed);

// The best of a few timings of one memcpy of that many bytes.
double secondsPerCopy(size_t bytes);

// Runs the benchmark's loop over `work` and reports its fastest run as the counter "copies".
// Returns that run's seconds.
double timeInCopies(benchmark::State& state, size_t bytes, const std::function<void()>& work);
