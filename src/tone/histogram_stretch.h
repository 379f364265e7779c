// Contrast stretching of the merged image: a tone curve from the clipped luma histogram, applied
// in place by gain with the colour boost.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Builds the stretch curve of strength 0 to 10 from every 16th pixel of every 16th row of y,
// optionally caps its dark slopes (targetSet 1) and raises it to `exponent`, and applies it to
// y, u and v in place with zrApplyToneGainNEON (or the weighted kernel when weights is given) on
// `cores` cores. mode 1 asks for the white pre-gain. Planes as for zrApplyToneGainNEON; others are
// refused with a log line.
void zrHistogramStretch(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t strength,
                        int32_t colourBoost, int32_t cores, float shadowChroma, int32_t mode,
                        float exponent, int32_t targetSet, ZRGrayImage* weights);

// Writes the curve from hist, which it clips. The levels at which the clipped running count passes
// thirteen target fractions (targetSet >= 1 or < 1 picks the set) go to thirteen fixed outputs,
// blended by strength / 10 with a straight stretch; slopes stay within 0.1 and 5, the darkest
// levels go to 0 and the brightest to 250. Strength 0 (strengths clamp to 0..10), or a histogram of
// too few samples to clip (40 or fewer), gives the identity and leaves hist alone.
void zrBuildStretchCurve(int32_t strength, int32_t, uint8_t curve[256], int32_t mode,
                         int32_t hist[256], int32_t targetSet);

// Cuts each bin to four times its share of `total` in a bell-shaped target distribution (levels
// below 100 take the share of 100) and hands the excess to the neighbours, in up to 10 passes.
void zrClipHistogramToTarget(int32_t hist[256], int32_t total);

// The histogram of zrHistogramStretch and zrBuildStretchCurve, without the apply.
void zrComputeStretchCurve(int32_t strength, const ZRGrayImage* y, uint8_t curve[256], int32_t mode,
                           int32_t targetSet);
