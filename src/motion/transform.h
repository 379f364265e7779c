// The transform that motion estimation produces and the warps consume.
#pragma once

#include <cstdint>

// Row-major. (x, y) maps to (m0 x + m1 y + m2, m3 x + m4 y + m5); an affine transform keeps the
// last row (0, 0, 1).
struct ZRTransform3x3 {
  float m[9];

  bool operator==(const ZRTransform3x3&) const = default;
};

inline constexpr ZRTransform3x3 kIdentityTransform = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// One transform per block of a grid, row of blocks by row of blocks, and one such layer per frame:
// block b of frame f is at f x blocksX x blocksY + b.
using ZRBlockTransformGrid = ZRTransform3x3[];

// The part of the reference frame that every accepted frame covers; inclusive, in reference pixels.
struct ZRValidCrop {
  int32_t x0;
  int32_t x1;
  int32_t y0;
  int32_t y1;

  bool operator==(const ZRValidCrop&) const = default;
};

// The blocks of a grid over an area of `width` x `height` pixels: column k of gridX covers
// (width + 1) k / gridX to (width + 1) (k + 1) / gridX - 1, rows alike.
inline int32_t zrBlockStart(int32_t index, int32_t extent, int32_t blocks) {
  return static_cast<int32_t>((int64_t{extent} + 1) * index / blocks);
}
