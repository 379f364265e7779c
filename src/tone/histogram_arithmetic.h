// The histogram arithmetic that the tone routines share: counting on a sampling grid, clipping bins
// with their excess handed to the neighbours, the band walk around neutral chroma, and mapping
// bytes through a table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/gray_image.h"

inline constexpr int kLevels = 256;

// Counts every stepX-th column of every stepY-th row of the rectangle (inclusive corners, inside
// the plane; an empty one counts nothing) into hist. Returns the number of samples.
int32_t zrGridHistogram(const ZRGrayImage& image, const ZRRect& rect, int32_t stepX, int32_t stepY,
                        int32_t hist[kLevels]);

// The whole plane.
inline ZRRect zrWholePlane(const ZRGrayImage& image) {
  return {0, 0, image.width - 1, image.height - 1};
}

// Cuts every bin above its limit to the limit and hands the excess to the bins at distances
// 1, 2, ... 255, the lower neighbour first; a neighbour above its own limit is cut too and its
// excess travels on. What finds no room is dropped. Makes at most `passes` passes and stops after
// a pass that cut nothing.
void zrSpreadExcess(int32_t hist[kLevels], const int32_t limits[kLevels], int passes);

// The same with one limit for every bin.
void zrSpreadExcessUniform(int32_t hist[kLevels], int32_t limit, int passes);

// The half-width of the band around level 128 in hist: starting from bin 128, bins 128 - d and
// 128 + d join for d = 1 ... 127, and `spread` becomes d + 1 whenever `threshold` still lies above
// the band's count. Left alone when that never happens.
void zrBandSpreadAround128(const int32_t hist[kLevels], float threshold, int32_t* spread);

// dst[i] = table[src[i]] for `count` bytes; src and dst may be the same.
void zrMapBytes(const uint8_t* src, uint8_t* dst, ptrdiff_t count, const uint8_t table[kLevels]);

// The sum of the bins.
int64_t zrHistogramTotal(const int32_t hist[kLevels]);
