// What every multi-frame launcher checks before it starts, and how it reads its codes.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"
#include "warp/warp_merge.h"

enum ZRWarpModeCode : int32_t {
  kWarpModeCodeWeightedSum = 2,
  kWarpModeCodeLayered = 4,
};

inline constexpr int32_t kWarpSamplingCodeBilinear = 1;

inline ZRWarpMergeMode zrWarpModeForCode(int32_t modeCode) {
  if (modeCode == kWarpModeCodeLayered) return kWarpLayeredMapWeights;
  if (modeCode == kWarpModeCodeWeightedSum) return kWarpWeightedSum;
  return kWarpMapWeights;
}

// Every input of a table is addressed with entry 0's width and clamped to entry 0's size, so each
// must hold at least that much.
template <class Sample>
bool zrWarpTableUsable(const ZRImagePlane<Sample>* planes, int32_t count) {
  if (planes == nullptr || planes[0].width < 1 || planes[0].height < 1) return false;
  for (int32_t k = 0; k <= count; ++k) {
    if (planes[k].data == nullptr || planes[k].width < 0 || planes[k].height < 0) return false;
    if (k < count && planes[k].area() < planes[0].area()) return false;
  }
  return true;
}

// The maps that the mode reads, each as large as map 0, whose width addresses them all.
inline bool zrWarpMapsUsable(ZRWarpWeightMaps maps, ZRWarpMergeMode mode, int32_t count) {
  const int32_t read = mode == kWarpWeightedSum ? count : count - 1;
  if (read == 0) return true;
  if (maps == nullptr || maps[0] == nullptr || maps[0]->width < 1 || maps[0]->height < 1) {
    return false;
  }
  for (int32_t k = 0; k < read; ++k) {
    if (maps[k] == nullptr || maps[k]->data == nullptr || maps[k]->area() < maps[0]->area()) {
      return false;
    }
  }
  return true;
}

// Null when a launch may start, else what stops it: a count outside 1 to maxCount, a grid outside
// 1 x 1 to 4096 x 4096, a missing grid, a missing plane or one smaller than input 0, a missing map
// or one smaller than map 0, or a table for planesC but none for planesD.
template <class Sample>
const char* zrWarpLaunchFault(const ZRImagePlane<Sample>* planesC,
                              const ZRImagePlane<Sample>* planesD, ZRWarpWeightMaps weightMaps,
                              const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                              int32_t count, int32_t maxCount, const Sample* lutC,
                              const Sample* lutD, ZRWarpMergeMode mode, int32_t blocksX,
                              int32_t blocksY, bool scaled) {
  if (count < 1 || count > maxCount) return "the count is outside the launcher's range";
  if (blocksX < 1 || blocksY < 1 || blocksX > 4096 || blocksY > 4096) {
    return "the block grid is empty or too large";
  }
  if (sampleMaps == nullptr || (scaled && forwardMaps == nullptr)) {
    return "a transform grid is missing";
  }
  if (!zrWarpTableUsable(planesC, count) ||
      (planesD != nullptr && !zrWarpTableUsable(planesD, count))) {
    return "a plane is missing or smaller than input 0";
  }
  if (!zrWarpMapsUsable(weightMaps, mode, count)) {
    return "a weight map is missing or smaller than map 0";
  }
  if (lutC != nullptr && planesD != nullptr && lutD == nullptr) {
    return "the second plane set has no table";
  }
  return nullptr;
}
