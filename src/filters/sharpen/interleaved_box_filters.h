// Small smoothing filters outside the burst's road: a [1 2 1] smoothing of three-byte pixels, box
// blurs of two-channel planes (each byte of a pixel a channel of its own), one-channel column box
// blurs over a range of columns, and the banded drivers of the 32-bit box blurs.
//
// Every box blur here takes n = window | 1 (limited first to the length of the pass less one, so
// that no window reaches outside), averages the first h + 1 and last h outputs (h = n / 2) over
// their own count as trunc(0.5 + sum / count) in single precision, and the others as
// (sum x R) >> 16 with R = trunc(1 + 65536 / n), at most 255. Windows of 0 and 1 copy.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "image/row_band_job.h"

struct ZRBoxBlur32Job {
  const ZRIntImage* src;
  ZRIntImage* dst;
  int32_t window;
  int32_t last;  // Inclusive.
  int32_t first;
};

// [1 2 1] / 4 along the rows and then down the columns of three-byte pixels, per channel, edges
// repeated, rounded. Rows are 3 x width bytes; src and dst are separate buffers.
void zrSmooth3x3RGB(const uint8_t* src, uint8_t* dst, int height, int width);

// Two-channel planes: width counts pixels of two bytes. Rows (columns) first to last, inclusive.
void zrBoxBlurHorizontal2Ch(const ZRGrayImage* src, ZRGrayImage* dst, int window, int firstRow,
                            int lastRow);
// Keeps its column sums in tracked memory; without it, logs and writes nothing.
void zrBoxBlurVertical2Ch(const ZRGrayImage* src, ZRGrayImage* dst, int window, int firstColumn,
                          int lastColumn);
void zrBoxBlurHorizontal2ChBand(ZRRowBandJob* job);
void zrBoxBlurVertical2ChBand(ZRRowBandJob* job);
// threads > 1 runs bands on the pool.
void zrBoxBlurHorizontal2ChParallel(const ZRGrayImage* src, ZRGrayImage* dst, int window,
                                    int threads);
void zrBoxBlurVertical2ChParallel(const ZRGrayImage* src, ZRGrayImage* dst, int window,
                                  int threads);

// The 32-bit box blurs over all rows (columns), in bands on the pool for threads > 1.
void zrBoxBlurRows32Parallel(const ZRIntImage* src, ZRIntImage* dst, int window, int threads);
void zrBoxBlurColumns32Parallel(const ZRIntImage* src, ZRIntImage* dst, int window, int threads);
void zrBoxBlurRows32Band(ZRBoxBlur32Job* job);
void zrBoxBlurColumns32Band(ZRBoxBlur32Job* job);
int zrSplitBoxBlur32Bands(int part, int parts, int flag, ZRBoxBlur32Job* copy);

// One channel, columns first to last over all rows. The 32-bit form forms its products in 64
// bits and shifts the signed sums arithmetically.
void zrBoxBlurColumnsRange(const ZRGrayImage* src, ZRGrayImage* dst, int window, int firstColumn,
                           int lastColumn);
void zrBoxBlurColumns32Range(const ZRIntImage* src, ZRIntImage* dst, int window, int firstColumn,
                             int lastColumn);
