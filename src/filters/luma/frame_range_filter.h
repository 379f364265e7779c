// The frame stage of the luma range filters, for 8-bit and 16-bit samples: the border rows and
// columns that the interior kernels do not reach.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "base/gray_image.h"

// A sample of a range filter's neighbourhood, relative to the pixel.
struct ZRFrameTap {
  int8_t dy;
  int8_t dx;
};

// Filters x0..x1-1 by y0..y1-1 (cut to the plane) from src into dst. The pixel itself weighs
// `limit`; the 14 taps are read around the column x + s, with s = 6 in the first six columns, -6
// in the last six and 0 between, so the window never leaves the row; each weighs
// max(0, limit - |difference|), and the mean is rounded down. A tap's row y + dy is taken from
// rowOf(y, dy), which keeps it inside the plane.
template <class Sample, class RowOf>
void zrShiftedFrameFilter(const ZRImagePlane<Sample>& src, ZRImagePlane<Sample>& dst,
                          const std::array<ZRFrameTap, 14>& taps, int32_t limit, int32_t x0,
                          int32_t x1, int32_t y0, int32_t y1, const RowOf& rowOf) {
  constexpr int32_t kShift = 6;
  const int32_t width = src.width;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, src.height);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t centre = src.row(y)[x];
      const int32_t shift = x < kShift ? kShift : x >= width - kShift ? -kShift : 0;
      int64_t weightSum = limit;
      int64_t sum = int64_t{limit} * centre;
      for (const ZRFrameTap& tap : taps) {
        const int32_t value = src.row(rowOf(y, tap.dy))[x + shift + tap.dx];
        const int32_t weight = std::max(0, limit - std::abs(value - centre));
        weightSum += weight;
        sum += int64_t{weight} * value;
      }
      dst.row(y)[x] = static_cast<Sample>(sum / weightSum);
    }
  }
}
