// The scan conversion shared by the valid-region warps: the frame's corners are mapped forward,
// and each destination row is cut to the span that the mapped quadrilateral covers. Private to the
// motion folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/gray_image.h"
#include "base/saturate.h"
#include "motion/transform.h"

namespace zr_scan {

struct Corner {
  float x;
  float y;
};

inline Corner mapAffine(const ZRTransform3x3& t, float x, float y) {
  return {t.m[0] * x + t.m[1] * y + t.m[2], t.m[3] * x + t.m[4] * y + t.m[5]};
}

// The frame's four corners under the forward matrix, in the order top-left, top-right,
// bottom-left, bottom-right.
struct Quad {
  Corner p00, p10, p01, p11;

  // False when the map mirrors the frame, turns it a quarter or more, or it has one row.
  bool ordered() const {
    return p11.x >= p01.x && p10.x >= p00.x && p00.y < p01.y && p10.y < p11.y;
  }
};

inline Quad mapFrame(const ZRTransform3x3& forward, int32_t width, int32_t height) {
  const auto right = static_cast<float>(width - 1);
  const auto bottom = static_cast<float>(height - 1);
  return {mapAffine(forward, 0, 0), mapAffine(forward, right, 0), mapAffine(forward, 0, bottom),
          mapAffine(forward, right, bottom)};
}

inline float crossing(Corner from, Corner to, float y) {
  return from.x + (to.x - from.x) * ((y - from.y) / (to.y - from.y));
}

struct Span {
  int32_t start;
  int32_t end;
};

// The columns of row y, within x0..x1, that the quadrilateral covers; false when none. Crossings
// are clipped as floats, so that a nearly horizontal edge cannot overflow an integer.
inline bool coveredSpan(const Quad& q, int32_t y, int32_t x0, int32_t x1, Span* span) {
  const auto row = static_cast<float>(y);
  float left = crossing(q.p01, q.p00, row);
  float right = crossing(q.p11, q.p10, row);
  if (q.p10.y == q.p00.y) {
    if (row < q.p10.y) return false;
  } else {
    const float top = crossing(q.p00, q.p10, row);
    if (q.p10.y < q.p00.y) left = std::max(left, top);
    if (q.p10.y > q.p00.y) right = std::min(right, top);
  }
  if (q.p11.y == q.p01.y) {
    if (row >= q.p11.y) return false;
  } else {
    const float bottom = crossing(q.p01, q.p11, row);
    if (q.p11.y > q.p01.y) left = std::max(left, bottom);
    if (q.p11.y < q.p01.y) right = std::min(right, bottom);
  }
  if (std::isnan(left) || std::isnan(right)) return false;
  const auto first = static_cast<float>(x0);
  const auto last = static_cast<float>(x1);
  left = std::clamp(left, first - 1, last + 1);
  right = std::clamp(right, first - 1, last + 1);
  if (left > std::trunc(left)) left = std::trunc(left) + 1;
  const int32_t end = std::min(zrTruncToInt(right), x1);
  const int32_t start = zrTruncToInt(std::max(first, left));
  if (start > end) return false;
  *span = {start, end};
  return true;
}

// Positions along one row: a start and a constant step, in double precision.
struct RowWalk {
  double x, y;
  double stepX, stepY;
};

inline RowWalk walkRow(const ZRTransform3x3& sampling, int32_t first, int32_t last, float row) {
  const Corner start = mapAffine(sampling, static_cast<float>(first), row);
  const Corner end = mapAffine(sampling, static_cast<float>(last), row);
  RowWalk walk = {start.x, start.y, 0, 0};
  if (last > first) {
    walk.stepX = (static_cast<double>(end.x) - start.x) / (last - first);
    walk.stepY = (static_cast<double>(end.y) - start.y) / (last - first);
  }
  return walk;
}

// The 2 x 2 bilinear mix of a plane at a position, in single precision, into *value. False, with
// nothing read, when the square leaves the plane. Between -1 and 0 the square still counts as
// inside and the mix extrapolates; the caller limits it to its range.
inline bool bilinear(const ZRGrayImage& plane, double sx, double sy, float* value) {
  const int32_t ix = zrTruncToInt(sx);
  const int32_t iy = zrTruncToInt(sy);
  if (!(std::isfinite(sx) && std::isfinite(sy) && ix >= 0 && ix < plane.width - 1 && iy >= 0 &&
        iy < plane.height - 1)) {
    return false;
  }
  const auto fx = static_cast<float>(sx - ix);
  const auto fy = static_cast<float>(sy - iy);
  const uint8_t* p = plane.row(iy) + ix;
  const uint8_t* below = p + plane.width;
  *value = (1 - fx) * (1 - fy) * static_cast<float>(p[0]) +
           fx * (1 - fy) * static_cast<float>(p[1]) + (1 - fx) * fy * static_cast<float>(below[0]) +
           fx * fy * static_cast<float>(below[1]);
  return true;
}

// The nearest pixel, the half added in double precision; false when it lies outside the plane.
inline bool nearest(const ZRGrayImage& plane, double sx, double sy, uint8_t* value) {
  const int32_t ix = zrTruncToInt(sx + 0.5);
  const int32_t iy = zrTruncToInt(sy + 0.5);
  if (!(std::isfinite(sx) && std::isfinite(sy) && ix >= 0 && ix < plane.width && iy >= 0 &&
        iy < plane.height)) {
    return false;
  }
  *value = plane.row(iy)[ix];
  return true;
}

// The whole scan: the order test (-1 when it fails), then every row of the region, clipped to the
// frame of width x height, cut to its covered span, its ends settled by EndRule(row, &span) (false
// drops the row), and walked. Pixel(x, y, sx, sy) handles each pixel. Returns 0 otherwise.
template <class EndRule, class Pixel>
int32_t scanValidRegion(const ZRTransform3x3& sampling, const ZRTransform3x3& forward,
                        int32_t width, int32_t height, ZRRect region, EndRule endRule,
                        Pixel pixel) {
  const Quad quad = mapFrame(forward, width, height);
  if (!quad.ordered()) return -1;
  region.x0 = std::max(region.x0, 0);
  region.y0 = std::max(region.y0, 0);
  region.x1 = std::min(region.x1, width - 1);
  region.y1 = std::min(region.y1, height - 1);
  for (int32_t y = region.y0; y <= region.y1; ++y) {
    Span span;
    const auto row = static_cast<float>(y);
    if (!coveredSpan(quad, y, region.x0, region.x1, &span) || !endRule(row, &span)) continue;
    RowWalk walk = walkRow(sampling, span.start, span.end, row);
    for (int32_t x = span.start; x <= span.end; ++x) {
      pixel(x, y, walk.x, walk.y);
      walk.x += walk.stepX;
      walk.y += walk.stepY;
    }
  }
  return 0;
}

}  // namespace zr_scan
