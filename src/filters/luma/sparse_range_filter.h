// Scalar sparse range filters: each pixel becomes the mean of 24 (or 48) sparse neighbours within
// 15 pixels, weighted by max(0, limit - |difference|), blended with the pixel. Source and
// destination are different planes of one size.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "filters/luma/range_rules.h"

// The block-weight rule over the whole plane: the block's byte (0 to 64) is the range limit and
// half the blend factor, so blocks of 0, and every pixel without a mask, are copied. The interior
// runs in row bands (on -threads temporary threads for a negative count); the 15-pixel frame then
// follows on the calling thread with neighbours clamped into the plane.
// The unnamed arguments are not read.
void zrLuminanceFilterCPU_extraWeight(const ZRGrayImage* src, ZRGrayImage* dst, int32_t,
                                      const ZRBlockWeightMask* mask, float, float, int32_t, int32_t,
                                      int32_t threads);

struct ZRExtraWeightJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  const ZRBlockWeightMask* mask;
  int32_t endRow;  // Exclusive.
  int32_t firstRow;
};

// Bands of endRow / parts rows from row 15, none past endRow; the last part ends at endRow.
void zrSplitExtraWeightBands(int part, int parts, bool pooled, ZRExtraWeightJob& job);
void zrExtraWeightBandBody(const ZRExtraWeightJob& job);

// Rows firstRow..endRow-1 and columns 15..w-16 by the block-weight rule, unchecked: the rows must
// lie 15 from the plane's top and bottom. Mode 2 takes the 48 neighbours.
void zrExtraWeightFilterInterior(const ZRGrayImage* src, ZRGrayImage* dst,
                                 const ZRBlockWeightMask* mask, int32_t mode, int32_t firstRow,
                                 int32_t endRow);

// The rectangle x0..x1-1 by y0..y1-1, cut to the plane, with clamped neighbours.
void zrExtraWeightFilterClamped(const ZRGrayImage* src, ZRGrayImage* dst,
                                const ZRBlockWeightMask* mask, int32_t x0, int32_t x1, int32_t y0,
                                int32_t y1);

// The strength rule (strength 0 to 10) on the calling thread, on rows and columns 15 to size - 16
// only; dst's 15-pixel frame keeps what it held. Planes below 31 x 31 are left alone. Mode 2 takes
// the 48 neighbours.
void zrLuminanceFilterCPU(const ZRGrayImage* src, ZRGrayImage* dst, const ZRBlockWeightMask* mask,
                          float strength, int32_t mode);

// The strength rule on every pixel, neighbours clamped into the plane, the blend rounded.
void zrLuminanceFilterCPUClamped(const ZRGrayImage* src, ZRGrayImage* dst,
                                 const ZRBlockWeightMask* mask, float strength);

// floor(numerator / denominator) for quotients 0 to 255, by restoring division: no divide
// instruction. Larger quotients give 255; a denominator of 0 gives 0.
int32_t zrDivideU8(int32_t numerator, int32_t denominator);
