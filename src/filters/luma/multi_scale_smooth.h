// Edge-preserving smoothing of a luma plane at four scales. Three coarse passes work on the even
// pixel grid with five randomly jittered samples at a shrinking distance (16, 8, 4); a last pass
// at distance 2 returns to every pixel, guided by the source, and keeps more of the source the
// lower the strength. Each part of a coarse pass draws from its own generator with a fixed seed,
// so the output is the same from run to run on one core count, but not between core counts.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "filters/luma/range_rules.h"
#include "filters/luma/range_smooth_job.h"

// src, workA and workB have one size and rows without gaps; dst has that size and rows of width +
// outPad bytes. workA and workB are overwritten. dst may be src when outPad is 0; otherwise the
// planes are distinct. Strengths are brought into 0..10. A plane below 48 samples either way is
// copied; of an odd size, the last row or column is copied. mask is a block weight mask or null.
void zrMultiScaleRangeSmooth(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* workA,
                             ZRGrayImage* workB, float strength, int32_t outPad, int32_t cores,
                             const ZRBlockWeightMask* mask);

// The bodies of the coarse passes and of the last pass. The last pass writes rows of
// output->width bytes, which the driver sets to the width plus outPad.
void zrMultiScaleRangeSmoothPass(const ZRRangeSmoothJob& job);
void zrMultiScaleRangeSmoothFinal(const ZRRangeSmoothJob& job);

// The source pixel's weight in the last pass: from 1,800 at strength 1 down to 1 at strength 10,
// interpolated between whole strengths. Strengths below 1 keep 1,800.
int32_t zrMultiScaleGuideWeight(float strength);
