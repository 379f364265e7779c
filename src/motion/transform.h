// The transform that motion estimation produces and the warps consume.
#pragma once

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
