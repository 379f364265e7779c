// The contrast stretch of the filter stage on a merged frame, in place, and the merge's tone tables
// for four frames.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/memory.h"
#include "base/worker_pool.h"
#include "tone/histogram_stretch.h"
#include "tone/tone_luts.h"
#include "yardstick.h"

namespace {

// The stretch works in place, so from the second iteration on it reads what the one before it
// wrote.
void histogramStretch(benchmark::State& state) {
  const auto cores = static_cast<int>(state.range(0));
  const int32_t width = benchWidth();
  const int32_t height = benchHeight();
  ZROwnedPlane<uint8_t> y = noisyPlane(width, height, 1);
  ZROwnedPlane<uint8_t> u = noisyPlane(width / 2, height / 2, 2);
  ZROwnedPlane<uint8_t> v = noisyPlane(width / 2, height / 2, 3);
  // The pool is made before the timed loop and released after it, so starting its threads is not
  // counted; with one core there is none.
  if (cores > 1) zrCreateWorkerPool(cores, 0, "BenchPool");
  // The yardstick copy covers all three planes: at 4000x3000 that is 12,000,000 + 2 * 3,000,000 =
  // 18,000,000 bytes.
  timeInCopies(state, y.area() + 2 * u.area(),
               [&] { zrHistogramStretch(&y, &u, &v, 5, 3, cores, 1.5f, 0, 1.0f, 0, nullptr); });
  if (cores > 1) zrReleaseWorkerPool();
}

void toneTables(benchmark::State& state) {
  const ZROwnedPlane<uint8_t> y = noisyPlane(benchWidth(), benchHeight(), 4);
  const ZROwnedPlane<uint8_t> u = noisyPlane(benchWidth() / 2, benchHeight() / 2, 5);
  const ZROwnedPlane<uint8_t> v = noisyPlane(benchWidth() / 2, benchHeight() / 2, 6);
  timeInCopies(state, y.area() + 2 * u.area(), [&] {
    uint8_t *lutY = nullptr, *lutU = nullptr, *lutV = nullptr;
    double gamma = 0.0, gain = 0.0;
    if (zrCreateToneLuts(3, 8, 5, 0, &y, &u, &v, &lutY, &lutU, &lutV, 4, &gamma, &gain) < 0) {
      std::abort();
    }
    // The tables are freed inside the timed work, so that they don't pile up over the iterations;
    // the figure includes that cost.
    zrFree(lutY);
    zrFree(lutU);
    zrFree(lutV);
  });
}

BENCHMARK(histogramStretch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toneTables)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
