// Where the weight maps are read, and what their bytes weigh. All maps are read at one position,
// addressed with map 0's width and clamped to map 0's size. The map scale s is
// (width of map 0 - 1) / (width of input 0), for both axes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/saturate.h"
#include "warp/warp_merge_job.h"
#include "warp/warp_sampling.h"

// The largest byte that counts as a map weight; it leaves its input out.
inline constexpr int32_t kWarpMapWeightMax = 5;

// The maps of one call, and the scale that takes input positions to map positions.
struct ZRWarpMapSet {
  ZRWarpWeightMaps maps;
  const ZRGrayImage* first;
  float scale;

  static ZRWarpMapSet make(ZRWarpWeightMaps maps, int32_t input0Width) {
    return {maps, maps[0],
            static_cast<float>(maps[0]->width - 1) / static_cast<float>(input0Width)};
  }
  int32_t lastColumn() const { return first->width - 1; }
  int32_t lastRow() const { return first->height - 1; }
  int32_t column(int32_t index) const { return std::clamp(index, 0, lastColumn()); }
  int32_t rowOffset(int32_t index) const { return std::clamp(index, 0, lastRow()) * first->width; }
  int32_t byte(int32_t map, int32_t offset) const { return maps[map]->data[offset]; }
};

// Map weights: the map row is fixed for a row (or pair) at trunc(0.5 + s y); a pixel reads column
// trunc(0.5 + s x), a group of eight trunc(s (x + 4)), with the reference position at its first
// pixel. weight() counts a byte above 5 as 5; signedWeight() takes the byte as it stands.
struct ZRWarpMapWeights {
  ZRWarpMapSet set;
  int32_t rowOffset;

  void startRow(float referenceY) {
    rowOffset = set.rowOffset(zrTruncToInt(0.5f + set.scale * referenceY));
  }
  int32_t pixelOffset(float referenceX) const {
    return rowOffset + set.column(zrTruncToInt(0.5f + set.scale * referenceX));
  }
  int32_t groupOffset(float referenceX) const {
    return rowOffset + set.column(zrTruncToInt(set.scale * (referenceX + 4.0f)));
  }
  // The weight 5 - w of input `map` at a map offset.
  int32_t weight(int32_t map, int32_t offset) const {
    return kWarpMapWeightMax - std::min(set.byte(map, offset), kWarpMapWeightMax);
  }
  // The same, negative for a byte above 5.
  int32_t signedWeight(int32_t map, int32_t offset) const {
    return kWarpMapWeightMax - set.byte(map, offset);
  }
};

// Weighted-sum weights, sampled bilinearly from every input's own map. The map row r = trunc(s y)
// is fixed at the row's first pixel and serves the whole row (and pair), while the vertical
// fraction comes from each pixel's own y.
struct ZRWarpSumWeights {
  ZRWarpMapSet set;
  int32_t topOffset;
  int32_t bottomOffset;

  void startRow(float referenceY) {
    const int32_t row = zrTruncToInt(clampRow(set.scale * referenceY));
    topOffset = set.rowOffset(row);
    bottomOffset = set.rowOffset(row + 1);
  }

  // One pixel: ((1 - fy) top + fy bottom) + 0.5, truncated, with top and bottom blended across.
  uint32_t pixelWeight(int32_t map, float referenceX, float referenceY) const {
    const float u = clampColumn(set.scale * referenceX);
    const float v = clampRow(set.scale * referenceY);
    const int32_t column = zrTruncToInt(u);
    const int32_t next = set.column(column + 1);
    const float fractionX = u - static_cast<float>(column);
    const float fractionY = v - static_cast<float>(zrTruncToInt(v));
    const float keepX = 1.0f - fractionX;
    const auto at = [&](int32_t offset) { return static_cast<float>(set.byte(map, offset)); };
    const float top = keepX * at(topOffset + column) + fractionX * at(topOffset + next);
    const float bottom = keepX * at(bottomOffset + column) + fractionX * at(bottomOffset + next);
    return zrTruncToUint(((1.0f - fractionY) * top + fractionY * bottom) + 0.5f);
  }

  // A group of eight: the weight runs linearly from the map column of the group's first pixel to
  // that of the next group's, blended down on a scale of 255 and shifted by 8.
  struct Group {
    int32_t firstColumn;
    int32_t nextColumn;
    int32_t fraction;  // 0 to 254.
  };
  Group group(float referenceX, float referenceY, float referenceStep8) const {
    const float v = clampRow(set.scale * referenceY);
    const float fraction = v - static_cast<float>(zrTruncToInt(v));
    return {zrTruncToInt(clampColumn(set.scale * referenceX)),
            zrTruncToInt(clampColumn(set.scale * (referenceX + referenceStep8))),
            zrTruncToInt(255.0f * fraction)};
  }
  void groupWeights(int32_t map, const Group& group, uint16_t weights[8]) const {
    const auto blendDown = [&](int32_t column) {
      return (255 - group.fraction) * set.byte(map, topOffset + column) +
             group.fraction * set.byte(map, bottomOffset + column);
    };
    const int32_t first = blendDown(group.firstColumn);
    const int32_t step = (blendDown(group.nextColumn) - first) / 8;
    for (int32_t lane = 0; lane < 8; ++lane) {
      weights[lane] = static_cast<uint16_t>((first + lane * step) >> 8);
    }
  }

 private:
  float clampColumn(float u) const { return zrClampWarpPosition(u, set.lastColumn()); }
  float clampRow(float v) const { return zrClampWarpPosition(v, set.lastRow()); }
};
