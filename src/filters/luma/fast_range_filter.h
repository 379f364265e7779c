// Vector range filters: each output pixel is the rounded mean of 23 sparse neighbours within 15
// pixels and itself, each weighted by how close its value is to the pixel's, then blended with the
// pixel. Eight pixels, one 8 x 8 block column, share one block weight.
//
// Source and destination have the same size and must be different planes. Every destination
// sample is written. Planes narrower than 24 or lower than 31 samples, which the sparse reach does
// not fit, are copied unchanged. Rows near the top and bottom take their far neighbours from the
// other side; the first columns repeat the first eight to their left; the last full group of eight
// and the at most seven samples after it use neighbour sets that look only left.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "filters/luma/range_rules.h"

template <class Sample>
struct ZRBilateralJobOf {
  const ZRImagePlane<Sample>* src;
  ZRImagePlane<Sample>* dst;
  const ZRBlockWeightMask* weights;  // Null, or null data: no block weights.
  int32_t firstRow;
  int32_t lastRow;  // Exclusive.
  float strength;
};
using ZRBilateralJob = ZRBilateralJobOf<uint8_t>;
using ZRBilateral16Job = ZRBilateralJobOf<uint16_t>;

// The strength rule: the range limit grows from 3 to 40 with the strength (0 to 10), and each
// unit of block weight adds 13 to the blend factor. Without weights the blend is the strength's.
void zrBilateralFilterNEON_FAST(const ZRGrayImage* src, ZRGrayImage* dst,
                                const ZRBlockWeightMask* weights, float strength, int32_t threads);
// The block-weight rule: the block weight (0 to 64) is both the range limit and half the blend
// factor, so a block of weight 0 is copied. The strength is not used.
void zrBilateralFilterNEON_FAST_EXTRAWEIGHT(const ZRGrayImage* src, ZRGrayImage* dst,
                                            const ZRBlockWeightMask* weights, float strength,
                                            int32_t threads);
// The block-weight rule on 10-bit samples. The range limit is not scaled to 10 bits.
void zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(const ZRGray16Image* src, ZRGray16Image* dst,
                                                  const ZRBlockWeightMask* weights, float strength,
                                                  int32_t threads);

// Rows first..last-1 over the whole width; nothing when first >= last. Sizes are not checked.
void zrBilateralFastKernel(const ZRGrayImage* src, ZRGrayImage* dst,
                           const ZRBlockWeightMask* weights, float strength, int32_t first,
                           int32_t last);
void zrBilateralFastExtraWeightKernel(const ZRGrayImage* src, ZRGrayImage* dst,
                                      const ZRBlockWeightMask* weights, float strength,
                                      int32_t first, int32_t last);
void zrBilateralFastExtraWeight10BitKernel(const ZRGray16Image* src, ZRGray16Image* dst,
                                           const ZRBlockWeightMask* weights, float strength,
                                           int32_t first, int32_t last);

void zrBilateralFastBody(const ZRBilateralJob& job);
void zrBilateralFastExtraWeightBody(const ZRBilateralJob& job);
void zrBilateralFastExtraWeight10BitBody(const ZRBilateral16Job& job);

// Bands from firstRow to lastRow whose sizes differ by a row at most, so that no part lags the
// others; every row is filtered alone, so the bands do not change a byte.
template <class Sample>
void zrSplitBilateralRows(int part, int parts, bool pooled, ZRBilateralJobOf<Sample>& job);

// The scalar filter of 10-bit planes on the static parallel-for, with clamped neighbours: the
// block-weight rule for rule 0, otherwise the strength rule with a fourfold range limit.
struct ZRBilateral10BitJob {
  int32_t firstRow;
  int32_t lastRow;  // Exclusive.
  const ZRGray16Image* src;
  ZRGray16Image* dst;
  const ZRBlockWeightMask* weights;
  float strength;
  int32_t rule;
};

void zrBilateralFilterCPU_10Bit(const ZRGray16Image* src, ZRGray16Image* dst,
                                const ZRBlockWeightMask* weights, float strength, int32_t rule,
                                int32_t threads);
void zrBilateralFilterCPU_10BitBody(const ZRBilateral10BitJob& job);
void zrSplitBilateral10BitRows(int part, int parts, bool pooled, ZRBilateral10BitJob& job);
