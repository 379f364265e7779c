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

struct WarpBurst {
  WarpBurst(int32_t count, int32_t width, int32_t height, int32_t mapWidth, int32_t mapHeight,
            int32_t layers, int32_t blocksX = 1, int32_t blocksY = 1)
      : count(count),
        blocksX(blocksX),
        blocksY(blocksY),
        output(width, height),
        lut(std::clamp(255 * count + 1, 1, 255 * 50 + 1), 1),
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

  const ZRWarpPlaneTable* planes() const { return table.data(); }
  ZRWarpWeightMaps weightMaps() const { return mapPointers.data(); }

  int32_t count;
  int32_t blocksX;
  int32_t blocksY;
  std::deque<TestPlane<>> inputs;
  TestPlane<> output;
  std::deque<TestPlane<>> maps;
  TestPlane<> lut;
  std::vector<ZRTransform3x3> grid;
  std::vector<ZRGrayImage> table;
  std::vector<const ZRGrayImage*> mapPointers;
};

// Fills a plane with uniform noise from low to high.
inline void fillRandom(TestPlane<>& plane, uint32_t seed, int32_t low = 0, int32_t high = 255) {
  Random random(seed);
  for (uint8_t& sample : plane) sample = static_cast<uint8_t>(random.between(low, high));
}

// Copies the samples of a plane of the same size.
inline void copyPixels(const TestPlane<>& from, TestPlane<>& to) {
  ASSERT_EQ(from.area(), to.area());
  std::copy(from.begin(), from.end(), to.begin());
}

// x' = scaleX x + shiftX, y' = y + shiftY.
inline ZRTransform3x3 shiftAndScale(float scaleX, float shiftX, float shiftY = 0.0f) {
  return {{scaleX, 0, shiftX, 0, 1, shiftY, 0, 0, 1}};
}
