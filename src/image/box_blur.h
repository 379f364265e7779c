// Box (moving-average) blurs along one direction, with windows that shrink at the plane's ends.
//
// A window is first cut to the extent along the pass less one and made odd (an even window grows
// by one), so n = 2r + 1; windows of 0 or 1 copy the source. Outputs whose window lies inside the
// plane, and that are at least r + 1 from the start, are (sum x q + 32,768) >> 16 with q the 16.16
// reciprocal of n; the others average the samples that are inside, trunc(sum x (1 / count) + 0.5)
// in single precision. Source and destination are distinct planes of the same size, row stride =
// width; the sizes are taken from the source. Empty or null planes are left alone.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Every row of src into dst. threads below 0 runs on -threads temporary threads, above 1 on the
// worker pool in bands of rows, otherwise on the caller.
void zrBoxBlurHorizontal(const ZRGrayImage* src, ZRGrayImage* dst, int32_t window, int32_t threads);

// Every column of src into dst, in bands of columns; threads as for zrBoxBlurHorizontal.
void zrBoxBlurVertical(const ZRGrayImage* src, ZRGrayImage* dst, int32_t window, int32_t threads);

// The horizontal pass from src to tmp, then the vertical one from tmp to dst. tmp has the size of
// src and is distinct from both.
void zrBoxBlur(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp, int32_t window,
               int32_t threads);

// The horizontal kernel over rows first to last, inclusive.
void zrBoxBlurRows(const ZRGrayImage* src, ZRGrayImage* dst, int32_t window, int32_t first,
                   int32_t last);

// The vertical kernel over columns first to last, inclusive. It keeps one sum per column in
// tracked memory; without it, it still blurs the band, a few columns at a time, and logs nothing.
void boxbv(const ZRGrayImage* src, ZRGrayImage* dst, int32_t window, int32_t first, int32_t last);

// The kernels on 32-bit samples: the same windows, with full windows computed as
// (sum x q32) >> 16 (arithmetic), q32 = trunc(1 + 65,536 x (1 / n)), and no rounding term. The
// sums and products are 64-bit, so no window or sample overflows them.
void zrBoxBlurRows32(const ZRIntImage* src, ZRIntImage* dst, int32_t window, int32_t first,
                     int32_t last);
void zrBoxBlurColumns32(const ZRIntImage* src, ZRIntImage* dst, int32_t window, int32_t first,
                        int32_t last);
