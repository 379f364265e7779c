// The neighbourhood of a block's centre from which the local fits take their pairs.
#pragma once

#include <cstdint>

#include "motion/tracker_context.h"

// A reference point belongs to the neighbourhood of radius R around (cx, cy) when
// trunc(|x - cx|) + trunc(|y - cy|) < R, each difference in single precision.
bool zrInAffineNeighbourhood(ZRPoint2f point, int32_t cx, int32_t cy, int32_t radius);
