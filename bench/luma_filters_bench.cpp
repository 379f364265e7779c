// The luma noise filters on one frame, in copies of the plane.
#include <benchmark/benchmark.h>

#include <thread>

#include "base/worker_pool.h"
#include "filters/luma/fast_range_filter.h"
#include "yardstick.h"

namespace {

int32_t cores() { return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())); }

void rangeFilterFast(benchmark::State& state) {
  const int32_t threads = static_cast<int32_t>(state.range(0));
  const ZROwnedPlane<uint8_t> src = noisyPlane(benchWidth(), benchHeight(), 1);
  ZROwnedPlane<uint8_t> dst;
  ZROwnedPlane<uint8_t> mask;
  if (!dst.allocate(src.width, src.height) ||
      !mask.allocate((src.width + 7) / 8, (src.height + 7) / 8)) {
    state.SkipWithError("no memory");
    return;
  }
  for (int32_t i = 0; i < static_cast<int32_t>(mask.area()); ++i) mask.data[i] = i % 9;
  if (threads > 1) zrCreateWorkerPool(threads, 0, "BenchPool");
  timeInCopies(state, src.area(),
               [&] { zrBilateralFilterNEON_FAST(&src, &dst, &mask, 5.0f, threads); });
  if (threads > 1) zrReleaseWorkerPool();
}

}  // namespace

BENCHMARK(rangeFilterFast)->Arg(1)->Arg(cores())->Unit(benchmark::kMillisecond)->UseRealTime();
