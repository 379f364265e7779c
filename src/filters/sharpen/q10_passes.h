// Single Q10 passes of the separable family and the drivers that run one over a whole plane: the
// passes with caller-given taps, the column twins of the smooth and triangle sets, a soft
// three-tap row pass, and two Gaussian passes gated by a block weight image.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "image/row_band_job.h"

// Kernels over rows (or columns) first to last, inclusive. The caller's taps must not be negative
// and must sum to at most 1,024; only the low byte of each shifted sum is kept.
void zrTapsQ10Rows5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, const int32_t* taps,
                             int firstRow, int lastRow);
void zrTapsQ10Columns5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, const int32_t* taps,
                                int firstCol, int lastCol);
void zrSmoothQ10Columns5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstCol,
                                  int lastCol);
void zrTriQ10Columns3TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstCol, int lastCol);
// [281 463 281], which sums to 1,025 and still keeps every byte.
void zrSoftQ10Rows3TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow);

// The Gaussian [101 246 330 246 101] where the pixel's block weight is not 0: the row pass writes
// it, the column pass mixes it in by weight / 16 (larger weights count as 16), in single
// precision, truncated. Blocks are dst width / weights width pixels square (at least 1); pixels
// beyond the last block take the nearest one.
void zrMaskedGaussQ10Rows5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst,
                                    const ZRGrayImage* weights, int firstRow, int lastRow);
void zrMaskedGaussQ10Columns5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst,
                                       const ZRGrayImage* weights, int firstCol, int lastCol);

// Bodies: the taps come from param6, the weights from param2.
void zrTapsQ10Rows5TapBody(ZRRowBandJob* copy);
void zrTapsQ10Columns5TapBody(ZRRowBandJob* copy);
void zrSmoothQ10Columns5TapBody(ZRRowBandJob* copy);
void zrTriQ10Columns3TapBody(ZRRowBandJob* copy);
void zrMaskedGaussQ10Rows5TapBody(ZRRowBandJob* copy);
void zrMaskedGaussQ10Columns5TapBody(ZRRowBandJob* copy);

// Whole-plane drivers: threads > 1 uses the pool; zrSmoothQ10Rows5Tap and zrSmoothQ10Columns5Tap
// run a negative count on that many temporary threads, the others on the caller.
void zrTriQ10Rows3Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads);
void zrTriQ10Columns3Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads);
void zrGaussQ10Rows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads);
void zrSmoothQ10Rows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads);
void zrFlatQ10Rows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads);
void zrWideQ10Rows7Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads);
void zrBoxQ10Rows9Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads);
void zrSmoothQ10Columns5Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads);
void zrMaskedGaussQ10Rows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                              int threads);
void zrMaskedGaussQ10Columns5Tap(const ZRGrayImage* src, ZRGrayImage* dst,
                                 const ZRGrayImage* weights, int threads);
