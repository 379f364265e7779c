// Where a block transform takes a point, in double precision, to compare with a known motion.
#pragma once

#include "motion/transform.h"

inline void applyTransform(const ZRTransform3x3& t, double x, double y, double* ox, double* oy) {
  *ox = t.m[0] * x + t.m[1] * y + t.m[2];
  *oy = t.m[3] * x + t.m[4] * y + t.m[5];
}
