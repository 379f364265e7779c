// Older builders of two-valued difference masks, kept beside the de-ghosting maps that replaced
// them. Nothing in the burst's road calls them.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// mask = 1 where the offset difference of a and b, (a - offsetA) - (b - offsetB), smoothed by the
// 3 x 3 binomial kernel, lies more than threshold from 0, on the pixels one inside the border;
// other pixels keep their values. The difference is limited to +-(trunc(16 threshold / 3) + 1)
// first (at most 127). The marks are then dilated by 3. All three images have one size. When the
// two temporaries cannot be had the mask is left unchanged.
void zrOffsetDifferenceMask(const ZRGrayImage* a, const ZRGrayImage* b, ZRGrayImage* mask,
                            int32_t threshold, float offsetA, float offsetB, int32_t cores);

// Marks where base and mask (whose current values serve as the frame) differ, in place of the
// mask. The working range is columns [x0, x1 - 1) and rows [y0, y1 - 1) of rect, within the image;
// outside it the mask becomes 0. The difference table turns each pixel pair into a difference
// around 128, which is smoothed; pixels more than threshold from 128 get the mask value (20 when
// flag is 1, else 5). The marks are then closed (dilated by 27 and eroded by 17; with flag 1 by
// 3.5 % of the smaller side and half that) and low-passed (four times with flag 1). Returns the
// share of marked pixels in the image. buffer holds 2 w h bytes. 0 for unusable arguments.
float zrDifferenceMaskRect(const ZRGrayImage* base, ZRGrayImage* mask, const ZRRect* rect,
                           const uint8_t* lut, int32_t threshold, uint8_t* buffer, int32_t flag,
                           int32_t cores);

// zrDifferenceMaskRect over {0, 0, w, h}.
float zrDifferenceMask(const ZRGrayImage* base, ZRGrayImage* mask, const uint8_t* lut,
                       int32_t threshold, uint8_t* buffer, int32_t flag, int32_t cores);

// As zrDifferenceMaskRect, but a pixel inside the threshold band is still marked (and not counted)
// where the detail |c3 - c4| + 2 |c1 - c2| exceeds detailThreshold; c1 to c4 have base's size. With
// flag 1 the closing is by 27 and 12.
float zrDifferenceMaskExtraRect(const ZRGrayImage* base, ZRGrayImage* mask, const ZRRect* rect,
                                const uint8_t* lut, int32_t threshold, int32_t detailThreshold,
                                uint8_t* buffer, const ZRGrayImage* c1, const ZRGrayImage* c2,
                                const ZRGrayImage* c3, const ZRGrayImage* c4, int32_t flag,
                                int32_t cores);

float zrDifferenceMaskExtra(const ZRGrayImage* base, ZRGrayImage* mask, const uint8_t* lut,
                            int32_t threshold, int32_t detailThreshold, uint8_t* buffer,
                            const ZRGrayImage* c1, const ZRGrayImage* c2, const ZRGrayImage* c3,
                            const ZRGrayImage* c4, int32_t flag, int32_t cores);
