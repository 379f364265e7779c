// Filling a plane around a rectangle, as the difference and mask images are framed before the
// inside is computed.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Sets rows [0, top) and [bottom, h), and on the rows between columns [0, left) and [right, w), to
// value. The bounds are limited to the image.
void zrFillOutsideRect(ZRGrayImage* img, int32_t top, int32_t bottom, int32_t left, int32_t right,
                       uint8_t value);
