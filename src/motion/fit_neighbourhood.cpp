/*
 * Measures nearness as a sum of truncated axis distances, added in 64 bits so that it cannot
 * overflow.
 */
#include "motion/fit_neighbourhood.h"

#include <cmath>

#include "base/saturate.h"

bool zrInAffineNeighbourhood(ZRPoint2f point, int32_t cx, int32_t cy, int32_t radius) {
  const int64_t dx = zrTruncToInt(std::fabs(point.x - static_cast<float>(cx)));
  const int64_t dy = zrTruncToInt(std::fabs(point.y - static_cast<float>(cy)));
  return dx + dy < radius;
}
