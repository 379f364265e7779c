// 256-bin histograms of 8-bit planes and frames: sparse counts, bin clipping, percentiles, and
// ratio statistics. The caller owns every histogram; a routine that fills one zeroes it first.
#pragma once

#include <cstdint>

#include "base/block_processing.h"
#include "base/gray_image.h"

// Counts every 8th pixel of every 8th row, leaving out the last row and column, and clips the
// result with zrClipHistogram256. Returns the number of samples, 0 for a plane under 2 x 2.
int32_t zrClippedHistogram256(const ZRGrayImage* image, float clipFraction, int32_t hist[256]);

// Cuts every bin to trunc(0.5 + total x clipFraction) and hands the excess to the neighbours at
// distances 1, 2, ..., the lower first; what finds no room is dropped.
void zrClipHistogram256(int32_t hist[256], int32_t total, float clipFraction);

// Counts every 8th pixel of every 8th row of the rectangle (inclusive corners; limited to the
// image). *low (and *high) become the first bin whose running count reaches lowFraction of the
// samples, *high then the first bin after it that reaches highFraction; nothing is written when no
// bin reaches lowFraction. spare is zeroed.
void zrHistogramRectPercentiles(const ZRGrayImage* image, const ZRRect* rect, int32_t hist[256],
                                int32_t spare[256], float highFraction, float lowFraction,
                                int32_t* high, int32_t* low);

// The first bin b above which at most total x fraction samples lie; 255 when none.
int32_t zrHistogramUpperTail(const int32_t hist[256], int32_t total, float fraction);

// The levels at which the running counts of two histograms reach k / 32 of fraction x total,
// k = 1 to 32 (255 where never). Returns 1.
int32_t zrHistogramPercentiles32(const int32_t histA[256], const int32_t histB[256], int32_t totalA,
                                 int32_t totalB, int32_t levelsA[32], int32_t levelsB[32],
                                 float fraction);

// The user record of zrCollectHistogramsBlock.
struct ZRHistogramBlockJob {
  int32_t count;
  int32_t** hists;
  ZRGrayImage** images;
};

// Histograms of every 4th pixel of every 8th row of `count` frames of one size, one frame per
// block on the worker pool; sums[i] = the sum of level x count. shares[i] (when not null) becomes
// the share of samples at levels 0 to 16, and *darkFlag is set to 1 when more than a fifth lie at
// 0 to 8 (it is never cleared). Returns (width / 4) x (height / 8) / count.
int32_t zrCollectFrameHistograms(ZRGrayImage** images, int32_t** hists, int32_t* sums,
                                 float* shares, int32_t count, int32_t* darkFlag);

void zrCollectHistogramsBlock(const ZRBlockRecord* block, ZRHistogramBlockJob* job);

// Histograms of the brightest colour channel, sliding to the luma above mid-grey, of every 2nd
// pixel of every 8th row of `count` frames. Returns the number of sample positions.
int32_t zrMaxRgbHistograms(ZRGrayImage** y, ZRGrayImage** u, ZRGrayImage** v, int32_t** hists,
                           int32_t* sums, int32_t count);

// The histogram of numerator / denominator - 4 (rounded, limited to 0..255) over every 16th
// sample: *mean its mean (0 without samples), *top one more than the last level below 99.99 % of
// the samples (left alone when none).
void zrRatioHistogramStats(const ZRIntImage* numerator, const ZRIntImage* denominator,
                           int32_t* mean, int32_t* top);
