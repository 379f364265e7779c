// Luma-only tone operations: a linear stretch between two percentile points, and histogram
// equalisation of a plane or a rectangle.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "tone/curve_apply_job.h"

// Stretches y in place from the levels at which the running count of every 8th pixel of every 8th
// row reaches `low` and `high` of the samples (the black point at most 15, the white point at
// least 240) onto the sampled range widened by 127 on each side. Maps row pairs on `cores` cores;
// a last odd row or column stays as it is.
void zrStretchLumaPercentiles(ZRGrayImage* y, float low, float high, int32_t cores);

// The body of zrStretchLumaPercentiles: zrApplyLumaLutRowPairs on the job's y, rows and curve.
void zrLumaLutRowPairsBody(ZRCurveApplyJob& job);

// Maps luma rows 2r and 2r + 1 through the table for firstRow <= r < endRow, in pixel pairs.
void zrApplyLumaLutRowPairs(ZRGrayImage* y, int32_t firstRow, int32_t endRow, const uint8_t* table);

// dst (src's size) receives src equalised over all its pixels: the lowest level goes to 0, the
// rest spread over 1 to 255 by their running count. A one-level plane is copied.
void zrEqualizeHistogramPlane(const ZRGrayImage* src, ZRGrayImage* dst);

// Equalises the rows rect[1] to rect[3] - 1 and columns rect[0] to rect[2] - 1 in place (the end
// corner is outside; the region is limited to the image).
void zrEqualizeHistogramRect(ZRGrayImage* image, const int32_t rect[4]);
