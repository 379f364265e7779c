// Bringing chroma planes filtered at half the chroma resolution (w / 4 x h / 4 samples for a
// w x h image, rows dense) back to the image's chroma, interpolated by 2 in each direction and
// written in the layout of its type, each row followed by padCols bytes of 128. Block pointers:
// u is the chroma block of types 8 and 9, or the U plane of type 11, whose V plane is at v.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "image/yuv_image.h"

// Types 8 and 9 through zrUpsampleHalfUVSemiPlanar, with rounding averages; type 11 on the calling
// thread with truncating ones, into planes of rows w / 2 + padCols apart, the last row of an odd
// count repeating the one above. Other types, and images below 4 x 4, write nothing. padRows is
// not read.
void zrSetUVDataFromHalf(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                         const ZRYUVMultiPlaneImage* image, int32_t padRows, int32_t padCols,
                         int32_t cores);

// Types 8 and 9: every source row but the last interpolated with the one below it (in bands on
// the worker pool for more than one core), the last source row repeated without interpolation,
// and, when there is an odd number of chroma rows, the last chroma row a copy of the one above.
// The result is the same for every core count.
void zrUpsampleHalfUVSemiPlanar(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                                const ZRYUVMultiPlaneImage* image, int32_t padCols, int32_t padRows,
                                int32_t cores);

// Source rows first to last (exclusive) of types 8 and 9 into chroma rows 2r and 2r + 1 (rows
// w + padCols apart): each source sample a gives a, (a + right + 1) >> 1 across and the rounded
// means with the row below beneath; the last sample of a row is repeated. Row last must exist.
void zrUpsampleHalfUVRows(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                          const ZRYUVMultiPlaneImage* image, int32_t padCols, int32_t unused,
                          int32_t first, int32_t last);
