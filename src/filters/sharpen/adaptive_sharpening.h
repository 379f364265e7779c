// The adaptive sharpening: a light 3 x 3 smoothing into a temporary plane, then four directional
// line responses over 5 x 5, each through a transfer curve whose dead zone and knees follow a
// noise threshold, added back with a gain. Noise is dropped, medium detail passes at a quarter and
// strong edges are reduced by the threshold and capped.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// dst = the sharpened src; dst may be src. Both passes run in 2 x threads row splits on temporary
// threads. Planes below 4 x 4 are copied; when the temporary plane cannot be had dst is left as it
// was.
void ZRAdaptiveImageSharpening(const ZRGrayImage* src, ZRGrayImage* dst, float gain,
                               float threshold, int threads);

// The first pass over rows begin to end - 1: tmp = trunc(0.9111 centre + 0.0111 x each of the
// eight neighbours), rows and columns mirrored about the edge (-1 reads 1).
void zrAdaptiveSmoothRows(const ZRGrayImage* src, ZRGrayImage* tmp, int begin, int end);

// The second pass over rows begin to end - 1: dst = clamp(trunc(tmp + gain x the sum of the
// curved vertical, horizontal, rising and falling responses)), the 5 x 5 window mirrored (-1
// reads 1, -2 reads 2). It reads tmp two rows beyond its range.
void zrAdaptiveDetailRows(const ZRGrayImage* tmp, ZRGrayImage* dst, float gain, float threshold,
                          int begin, int end);
