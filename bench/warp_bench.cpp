// The merge of one luma plane: N frames with small motions onto the base frame, on one core, timed
// in copies of its N input planes. Map weights, as every burst runs them.
#include <cstdlib>
#include <deque>
#include <vector>

#include "support/random.h"
#include "warp/warp_merge.h"
#include "yardstick.h"

namespace {

struct MergeScene {
  MergeScene(int32_t count, int32_t width, int32_t height) : count(count) {
    Random random(static_cast<uint32_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      inputs.push_back(noisyPlane(width, height, static_cast<uint32_t>(k)));
      table.push_back(inputs.back());
    }
    if (!output.allocate(width, height)) std::abort();
    table.push_back(output);
    for (int32_t k = 0; k + 1 < count; ++k) {
      maps.emplace_back();
      if (!maps.back().allocate(width / 4, height / 4)) std::abort();
      ZROwnedPlane<uint8_t>& map = maps.back();
      for (size_t i = 0; i < map.area(); ++i) map.data[i] = random.between(0, 7) == 0 ? 5 : 0;
      mapPointers.push_back(&maps.back());
    }
    // Each frame moves by a few pixels, turns and zooms a little, block by block.
    for (int32_t k = 0; k < count; ++k) {
      for (int32_t block = 0; block < 16; ++block) {
        const bool base = k == count - 1;
        const float turn = base ? 0.0f : random.uniform(-0.002f, 0.002f);
        const float zoom = base ? 1.0f : random.uniform(0.998f, 1.002f);
        grid.push_back({{zoom, -turn, base ? 0.0f : random.uniform(-6.0f, 6.0f), turn, zoom,
                         base ? 0.0f : random.uniform(-6.0f, 6.0f), 0, 0, 1}});
      }
    }
  }

  int32_t merge(int32_t samplingCode) const {
    const int32_t margin = 16;
    return zrWarpMergeFrames(table.data(), nullptr, count > 1 ? mapPointers.data() : nullptr,
                             grid.data(), grid.data(), margin, output.width - 1 - margin, margin,
                             output.height - 1 - margin, count, nullptr, nullptr, 1, 1,
                             samplingCode, 4, 4);
  }

  int32_t count;
  std::deque<ZROwnedPlane<uint8_t>> inputs;
  ZROwnedPlane<uint8_t> output;
  std::deque<ZROwnedPlane<uint8_t>> maps;
  std::vector<ZRGrayImage> table;
  std::vector<const ZRGrayImage*> mapPointers;
  std::vector<ZRTransform3x3> grid;
};

// Arguments: the frame count and the sampling code (0 nearest, 1 bilinear). "copies" is measured
// against one copy of all N inputs, so it stays level while time grows as N; 8 and 9 lie either
// side of the counts that have kernels of their own.
void warpMergeLuma(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  const MergeScene scene(count, benchWidth(), benchHeight());
  const size_t bytes = static_cast<size_t>(count) * scene.output.area();
  timeInCopies(state, bytes, [&] { benchmark::DoNotOptimize(scene.merge(state.range(1))); });
}

BENCHMARK(warpMergeLuma)
    ->ArgsProduct({{2, 5, 8, 9, 10, 50}, {0, 1}})
    ->ArgNames({"frames", "bilinear"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
