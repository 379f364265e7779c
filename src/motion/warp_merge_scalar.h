// The plain scalar form of the multi-frame merge: N planes warped by one affine transform each,
// sampled at the nearest pixel, blended with equal weights or by weight maps, and written through
// a byte lookup table.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"

// N inputs, then the output, one record after another.
using ZRWarpPlaneTable = ZRGrayImage;

// One 8-bit weight map per input: byte m gives the input the weight 5 - m.
using ZRWarpWeightMaps = const ZRGrayImage* const*;

// planes: N inputs then the output. Input k uses the first of its gridX x gridY transforms (output
// to input). Input N - 1 is the reference; its unwarped pixel R joins the blends that use it. The
// lookup table holds 255 (N + 1) + 1 entries:
//   no maps, flag <= 0: lut[R + sum of P]        no maps, flag > 0: lut[sum of P]
//   maps, flag <= 0: lut[(R + sum (5 - m) P) (N + 1) / (1 + sum (5 - m))] for N up to 10,
//     else lut[R (N + 1)]
//   maps, flag > 0: lut[(5 P(N - 1) + sum over k < N - 1 of (5 - m) P) N / (5 + sum (5 - m))]
//     for N of 2 to 11, else lut[P(N - 1) N]
// Map bytes above 5 count as 5. Positions are clamped to the inputs. Returns 0, or 1 when its
// scratch cannot be had (output untouched).
int32_t zrWarpMergeScalar(const ZRWarpPlaneTable* planes, ZRWarpWeightMaps weightMaps,
                          const ZRRect* rect, const ZRTransform3x3* transforms, int32_t unused,
                          int32_t gridX, int32_t gridY, int32_t frames, int32_t flag,
                          const uint8_t* lut);
