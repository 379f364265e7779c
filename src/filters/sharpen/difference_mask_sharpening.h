// An unsharp mask that sharpens only where the image has local contrast: a difference mask marks
// the pixels whose local grey range reaches a small threshold, is smoothed, and scales the
// correction against a Gaussian of sigma 0.8 pixel by pixel.
#pragma once

#include "base/gray_image.h"

// dst = clamp(src + trunc((src - Gaussian) x mask x gain)), the mask 0 to 5: 5 where the vertical
// double box blur differs from the shifted 3 x 3 minimum and maximum by 3 or more in all, then
// smoothed by [1 2 1] x [1 2 1]. A negative gain softens. dst has src's size and its own pixels.
// When a work plane cannot be had, dst is left as it was.
void zrSharpenWithDifferenceMask(const ZRGrayImage* src, ZRGrayImage* dst, float gain, int threads);
