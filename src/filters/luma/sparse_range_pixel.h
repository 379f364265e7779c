// One pixel of the scalar sparse range filters, the plain form of the rule that the vector filters
// follow: neighbours weigh max(0, limit - |difference|) (the pixel itself weighs the limit), their
// mean is rounded down, and the blend takes `blend` / 128 of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/gray_image.h"
#include "filters/luma/neighbour_sets.h"
#include "filters/luma/range_rules.h"

enum class ZRNeighbourReach {
  kInside,   // Every neighbour lies in the plane.
  kClamped,  // Neighbours outside the plane read its nearest sample.
};

enum class ZRBlendRounding { kDown, kNearest };

template <class Sample, ZRNeighbourReach Reach, ZRBlendRounding Rounding>
Sample zrSparseRangePixel(const ZRImagePlane<Sample>& src, int32_t x, int32_t y, ZRNeighbourSet set,
                          ZRRangeParameters parameters) {
  const int32_t centre = src.row(y)[x];
  uint32_t weightSum = 0;
  uint64_t weightedSum = 0;
  for (size_t i = 0; i < set.dx.size(); ++i) {
    int32_t nx = x + set.dx[i];
    int32_t ny = y + set.dy[i];
    if constexpr (Reach == ZRNeighbourReach::kClamped) {
      nx = std::clamp(nx, 0, src.width - 1);
      ny = std::clamp(ny, 0, src.height - 1);
    }
    const int32_t value = src.row(ny)[nx];
    const auto weight =
        static_cast<uint32_t>(std::clamp(parameters.limit - std::abs(value - centre), 0, 255));
    weightSum += weight;
    weightedSum += uint64_t{weight} * static_cast<uint32_t>(value);
  }
  // No weight at all only comes with a limit of 0, where the pixel stays as it is.
  if (weightSum == 0) return static_cast<Sample>(centre);
  const auto mean = static_cast<int64_t>(weightedSum / weightSum);
  const int64_t rounding = Rounding == ZRBlendRounding::kNearest ? 64 : 0;
  return static_cast<Sample>(
      (parameters.blend * mean + (kFullBlend - parameters.blend) * centre + rounding) >> 7);
}
