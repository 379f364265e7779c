// Small entry points that apply a caller's curve or count a histogram.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Applies the 256-entry curve to y, u and v in place by gain, with the brightness index
// (zrApplyToneGainNEON). Planes as that kernel takes them.
void zrAdjustHistogramFunc(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t level,
                           int32_t colourBoost, int32_t cores, float shadowChroma,
                           const uint8_t* curve);

// The same with the luma as the index (zrApplyToneGainByLuma).
void zrAdjustHistogramFuncByLuma(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t level,
                                 int32_t colourBoost, int32_t cores, float shadowChroma,
                                 const uint8_t* curve);

// The rows first to last (inclusive) of one part of zrApplyLutInPlace.
struct ZRLutRowsJob {
  ZRGrayImage* image;
  const uint8_t* lut;
  int32_t first;
  int32_t last;
};

// Replaces every byte b of the plane by lut[b], in row bands on `cores` cores.
void zrApplyLutInPlace(ZRGrayImage* image, const uint8_t* lut, int32_t cores);

void zrApplyLutRowsBody(ZRLutRowsJob& job);

// trunc((last - first) / parts) rows for each part, the last part taking the rest.
void zrSplitLutRows(int part, int parts, bool pooled, ZRLutRowsJob& job);

// Counts every 16th pixel of every 16th row.
void zrSparseHistogram256(const ZRGrayImage* img, uint32_t hist[256]);
