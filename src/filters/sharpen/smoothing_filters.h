// Small smoothing filters of 8-bit planes: the mild anti-alias smoothing, five-tap Gaussian and
// caller-tap separable blurs, a truncating seven-tap low-pass and a seven-tap unsharp mask in
// double precision.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// dst = src smoothed by [1 6 1] / 8 in each direction, edges repeated. src and dst differ.
void zrFilterImageFastHalf(const ZRGrayImage* src, ZRGrayImage* dst, int threads);

// The five Q10 taps of a Gaussian of this sigma: from the rows of its 5 x 5 table, truncated, the
// centre taking what the truncation lost. Sigma 0 gives 0, 0, 1024, 0, 0.
void zrGaussianTaps5(float sigma, int32_t taps[5]);

// Rows of src into tmp, then columns of tmp into dst, with the Gaussian taps; dst may be src, tmp
// differs from both. A sigma whose square is 0 copies src into dst and leaves tmp alone.
void zrGaussianBlur5Tap(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp, float sigma,
                        int threads);

// The same two passes with the caller's taps, which must not be negative and sum to 1,024.
void zrSeparableFilter5Tap(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp,
                           const int32_t* taps, int threads);

// img = its seven-tap low-pass [72 134 195 222 195 134 72], both passes truncating, through tmp.
void zrLowpass7TapTruncating(ZRGrayImage* img, ZRGrayImage* tmp);

// img = 2 img - its seven-tap low-pass in double precision; tmp receives the truncated row pass.
void zrUnsharp7TapDouble(ZRGrayImage* img, ZRGrayImage* tmp);
