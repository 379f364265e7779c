// Where each output pixel of a block lands in an input: the block's own transform and those of its
// left, upper and upper-left neighbours are blended across the block, so that neighbouring blocks
// meet without a seam. Nothing here depends on the sample type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"

struct ZRWarpPoint {
  float x;
  float y;
};

// (m0 x + m1 y + m2, m3 x + m4 y + m5), each product and sum rounded in that order.
inline ZRWarpPoint zrApplyWarpTransform(const ZRTransform3x3& transform, float x, float y) {
  const float* m = transform.m;
  return {(m[1] * y + m[0] * x) + m[2], (m[4] * y + m[3] * x) + m[5]};
}

// The four transforms that one layer blends across a block. At the grid's top row and left column
// the missing neighbours are the block's own transform (or its left one).
struct ZRWarpCorners {
  const ZRTransform3x3* own;
  const ZRTransform3x3* left;
  const ZRTransform3x3* up;
  const ZRTransform3x3* upLeft;
};

// `ownInLayer0` is the block's transform in layer 0; layer k lies k x blocksX x blocksY further on.
inline ZRWarpCorners zrWarpCorners(const ZRTransform3x3* ownInLayer0, int32_t layer,
                                   int32_t blocksX, int32_t blocksY, int32_t blockX,
                                   int32_t blockY) {
  const ZRTransform3x3* own =
      ownInLayer0 + static_cast<ptrdiff_t>(layer) * blocksX * static_cast<ptrdiff_t>(blocksY);
  const ZRTransform3x3* left = blockX > 0 ? own - 1 : own;
  return {own, left, blockY > 0 ? own - blocksX : own, blockY > 0 ? left - blocksX : left};
}

// One layer's position at the first pixel of row y, its steps along the row, and the y of the row
// below it, which takes the row's x and steps and moves down by the block's own m4 alone.
struct ZRWarpRowStart {
  float x;
  float y;
  float y2;
  float dx;
  float dy;
};

// The row's two ends follow the block's left and right edges, each blended from the upper to the
// lower transform by t = (y - y0) / (y1 - y0); the steps run evenly from end to end, and are 0 for
// a row of one pixel. `startOffset` (0.5 for nearest sampling) is added to the start.
inline ZRWarpRowStart zrWarpRowStart(const ZRWarpCorners& corners, const ZRRect& rect, int32_t y,
                                     float startOffset) {
  const float rows = rect.y1 == rect.y0 ? 1.0f : static_cast<float>(rect.y1 - rect.y0);
  const float t = static_cast<float>(y - rect.y0) / rows;
  const float keep = 1.0f - t;
  const auto row = static_cast<float>(y);
  const auto left = static_cast<float>(rect.x0);
  const auto right = static_cast<float>(rect.x1);
  const ZRWarpPoint upperStart = zrApplyWarpTransform(*corners.upLeft, left, row);
  const ZRWarpPoint lowerStart = zrApplyWarpTransform(*corners.left, left, row);
  const ZRWarpPoint upperEnd = zrApplyWarpTransform(*corners.up, right, row);
  const ZRWarpPoint lowerEnd = zrApplyWarpTransform(*corners.own, right, row);
  const float startX = keep * upperStart.x + t * lowerStart.x;
  const float startY = keep * upperStart.y + t * lowerStart.y;
  const float endX = keep * upperEnd.x + t * lowerEnd.x;
  const float endY = keep * upperEnd.y + t * lowerEnd.y;

  ZRWarpRowStart start{};
  const int64_t span = int64_t{rect.x1} - rect.x0;
  if (span != 0) {
    start.dx = static_cast<float>(static_cast<double>(endX - startX) / static_cast<double>(span));
    start.dy = static_cast<float>(static_cast<double>(endY - startY) / static_cast<double>(span));
  }
  start.x = startX + startOffset;
  start.y = startY + startOffset;
  start.y2 = start.y + corners.own->m[4];
  return start;
}
