// A joint range filter of the two chroma planes: each sample weighs the product of three range
// weights, for its difference in U, in V and in the luma at the same place. Two coarse passes on
// the even grid at a large and a medium distance, then a last pass at distance 2 that returns to
// every pixel, guided by the unfiltered planes.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "filters/luma/range_rules.h"
#include "filters/luma/range_smooth_job.h"

// U and V planes and the four work planes share one size, W x H, with rows of W bytes; the luma
// plane is r times as wide and high, r = its width / W. The work planes are overwritten; dst may
// be src. Mode 1 samples at distances 14, 6 and 2, any other mode at 26, 8 and 2. A mask (a block
// weight mask or null) selects wider tables where its value is 5 or more, and gives the unfiltered
// pixel a heavier weight. An odd last row or column repeats the one before it. Planes below
// 2 x 26 + 2 (or 2 x 14 + 2) samples either way are copied. The last argument is not used.
void zrChromaRangeFilter(const ZRGrayImage* luma, const ZRGrayImage* srcU, const ZRGrayImage* srcV,
                         ZRGrayImage* dstU, ZRGrayImage* dstV, ZRGrayImage* workU1,
                         ZRGrayImage* workU2, ZRGrayImage* workV1, ZRGrayImage* workV2,
                         int32_t sigmaLuma, int32_t sigmaV, int32_t sigmaU, int32_t mode,
                         const ZRBlockWeightMask* mask, int32_t cores, int32_t);

void zrChromaRangeSmoothPass(const ZRRangeSmoothJob& job);
void zrChromaRangeSmoothFinal(const ZRRangeSmoothJob& job);
