// The chroma filter on a frame's chroma planes, guided by its luma, in copies of the two planes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "base/worker_pool.h"
#include "filters/chroma/chroma_filter.h"
#include "yardstick.h"

namespace {

// Times zrChromaFilterThreePass on noise planes: a full-size guide and U and V at half its width
// and height. Planes, and a worker pool when more than one core is asked for, are set up before
// the lambda goes to timeInCopies, and the pool is released after it.
void chromaFilterThreePass(benchmark::State& state) {
  const auto cores = static_cast<int>(state.range(0));
  const int32_t width = benchWidth() / 2;
  const int32_t height = benchHeight() / 2;
  const ZROwnedPlane<uint8_t> guide = noisyPlane(2 * width, 2 * height, 1);
  const ZROwnedPlane<uint8_t> srcU = noisyPlane(width, height, 2);
  const ZROwnedPlane<uint8_t> srcV = noisyPlane(width, height, 3);
  ZROwnedPlane<uint8_t> dstU, dstV;
  std::array<ZROwnedPlane<uint8_t>, 4> work;
  bool ok = dstU.allocate(width, height) && dstV.allocate(width, height);
  // Work planes halve the chroma size again: width 960 gives 480. After one failure, `ok &&` skips
  // the remaining allocations.
  for (auto& plane : work) ok = ok && plane.allocate(width / 2, height / 2);
  if (!ok) std::abort();
  if (cores > 1) zrCreateWorkerPool(cores, 0, "BenchPool");
  timeInCopies(state, 2 * srcU.area(), [&] {
    zrChromaFilterThreePass(&guide, &srcU, &srcV, &dstU, &dstV, &work[0], &work[1], &work[2],
                            &work[3], nullptr, 0, 5.0f, cores);
  });
  if (cores > 1) zrReleaseWorkerPool();
}

// Wall-clock time is reported because CPU time of the calling thread would leave out work done on
// pool threads.
BENCHMARK(chromaFilterThreePass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
