// The luma noise filters on one frame, in copies of the plane.
#include <benchmark/benchmark.h>

#include <functional>

#include "base/worker_pool.h"
#include "filters/luma/fast_range_filter.h"
#include "filters/luma/luma_range_filter.h"
#include "filters/luma/multi_scale_smooth.h"
#include "yardstick.h"

namespace {

// The phone's and the build machine's core count.
constexpr int32_t kCores = 8;

struct LumaFrame {
  ZROwnedPlane<uint8_t> src = noisyPlane(benchWidth(), benchHeight(), 1);
  ZROwnedPlane<uint8_t> dst;
  ZROwnedPlane<uint8_t> workA;
  ZROwnedPlane<uint8_t> workB;
  ZROwnedPlane<uint8_t> mask;

  // Must succeed before a filter sees the frame. It sizes the other planes from src, and the first
  // allocation that fails ends it with false.
  bool allocate() {
    if (!dst.allocate(src.width, src.height) || !workA.allocate(src.width, src.height) ||
        !workB.allocate(src.width, src.height) ||
        !mask.allocate((src.width + 7) / 8, (src.height + 7) / 8)) {
      return false;
    }
    // The mask has one byte for each 8x8 block, rounded up so that a partial block still gets one:
    // a width of 4001 gives 501. The values cycle through 0 to 8, so the filters meet a mix of
    // them.
    for (size_t i = 0; i < mask.area(); ++i) mask.data[i] = static_cast<uint8_t>(i % 9);
    return true;
  }
};

// Times `filter` on one frame with the state's thread count, the pool running as in a burst.
void timeFilter(benchmark::State& state,
                const std::function<void(LumaFrame&, int32_t threads)>& filter) {
  const auto threads = static_cast<int32_t>(state.range(0));
  LumaFrame frame;
  // SkipWithError does not leave the function, so the return is needed. No pool exists yet, so
  // there is nothing to release.
  if (!frame.allocate()) {
    state.SkipWithError("no memory");
    return;
  }
  // The pool is made and released outside the timed lambda, so its start-up is not counted. Both
  // calls test the same condition and must stay paired; a run with one thread makes no pool.
  if (threads > 1) zrCreateWorkerPool(threads, 0, "BenchPool");
  timeInCopies(state, frame.src.area(), [&] { filter(frame, threads); });
  if (threads > 1) zrReleaseWorkerPool();
}

void rangeFilterFast(benchmark::State& state) {
  timeFilter(state, [](LumaFrame& frame, int32_t threads) {
    zrBilateralFilterNEON_FAST(&frame.src, &frame.dst, &frame.mask, 5.0f, threads);
  });
}

void luminanceFilter(benchmark::State& state) {
  timeFilter(state, [](LumaFrame& frame, int32_t threads) {
    zrLuminanceFilter(&frame.src, &frame.dst, &frame.mask, 5, threads);
  });
}

void multiScaleSmooth(benchmark::State& state) {
  timeFilter(state, [](LumaFrame& frame, int32_t threads) {
    zrMultiScaleRangeSmooth(&frame.src, &frame.dst, &frame.workA, &frame.workB, 5.0f, 0, threads,
                            &frame.mask);
  });
}

}  // namespace

// Wall-clock time is needed here: by default the library goes by the main thread's CPU time, which
// would leave out the work done on the pool's threads.
BENCHMARK(rangeFilterFast)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(luminanceFilter)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(multiScaleSmooth)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
