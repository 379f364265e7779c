/*
 * Projects the point onto the segment's line, limits the projection to the segment's ends and
 * measures from there.
 */
#include "base/segment_distance.h"

#include <algorithm>
#include <cmath>

float zrPointSegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax;
  const float dy = by - ay;
  const float lengthSquared = dx * dx + dy * dy;
  // When A and B coincide the numerator is 0 too, so t is 0.
  const float along =
      ((px - ax) * dx + (py - ay) * dy) / (lengthSquared == 0.0f ? 1.0f : lengthSquared);
  const float t = std::clamp(along, 0.0f, 1.0f);
  return std::sqrt((ax + t * dx - px) * (ax + t * dx - px) +
                   (ay + t * dy - py) * (ay + t * dy - py));
}
