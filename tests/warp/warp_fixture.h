// A burst for the warp tests: guarded inputs, output, weight maps and table, allocated to their
// exact sizes, and a transform grid.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "motion/transform.h"
#include "support/planes.h"
#include "support/random.h"
#include "warp/warp_merge.h"

// The table holds count x (largest sample) + 1 entries, or at least one.
template <class Sample>
struct WarpBurstOf {
  static constexpr int32_t kLargestSample = (1 << (8 * sizeof(Sample))) - 1;

  WarpBurstOf(int32_t count, int32_t width, int32_t height, int32_t mapWidth, int32_t mapHeight,
              int32_t layers, int32_t blocksX = 1, int32_t blocksY = 1)
      : count(count),
        blocksX(blocksX),
        blocksY(blocksY),
        output(width, height),
        lut(std::clamp(kLargestSample * count + 1, 1, kLargestSample * 50 + 1), 1),
        grid(static_cast<size_t>(layers * blocksX * blocksY), kIdentityTransform) {
    for (int32_t k = 0; k < count; ++k) inputs.emplace_back(width, height);
    for (int32_t k = 0; k < count; ++k) maps.emplace_back(mapWidth, mapHeight);
    for (auto& input : inputs) table.push_back(input);
    table.push_back(output);
    for (auto& map : maps) mapPointers.push_back(&map);
  }

  ZRTransform3x3& transform(int32_t layer, int32_t blockX = 0, int32_t blockY = 0) {
    return grid[static_cast<size_t>((layer * blocksY + blockY) * blocksX + blockX)];
  }
  void setAllLayers(const ZRTransform3x3& transform) {
    for (auto& t : grid) t = transform;
  }

  const ZRImagePlane<Sample>* planes() const { return table.data(); }
  ZRWarpWeightMaps weightMaps() const { return mapPointers.data(); }

  int32_t count;
  int32_t blocksX;
  int32_t blocksY;
  std::deque<TestPlane<Sample>> inputs;
  TestPlane<Sample> output;
  std::deque<TestPlane<>> maps;
  TestPlane<Sample> lut;
  std::vector<ZRTransform3x3> grid;
  std::vector<ZRImagePlane<Sample>> table;
  std::vector<const ZRGrayImage*> mapPointers;
};

using WarpBurst = WarpBurstOf<uint8_t>;
using WarpBurst16 = WarpBurstOf<uint16_t>;

// Fills a plane with uniform noise from low to high.
template <class Sample>
void fillRandom(TestPlane<Sample>& plane, uint32_t seed, int32_t low = 0,
                int32_t high = (1 << (8 * sizeof(Sample))) - 1) {
  Random random(seed);
  for (Sample& sample : plane) sample = static_cast<Sample>(random.between(low, high));
}

// Copies the samples of a plane of the same size.
template <class Sample>
void copyPixels(const TestPlane<Sample>& from, TestPlane<Sample>& to) {
  ASSERT_EQ(from.area(), to.area());
  std::copy(from.begin(), from.end(), to.begin());
}

// x' = scaleX x + shiftX, y' = y + shiftY.
inline ZRTransform3x3 shiftAndScale(float scaleX, float shiftX, float shiftY = 0.0f) {
  return {{scaleX, 0, shiftX, 0, 1, shiftY, 0, 0, 1}};
}
