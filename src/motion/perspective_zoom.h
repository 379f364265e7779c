// Cutting a window out of an interleaved colour or packed 4:2:2 image, zooming it to the full
// output size and correcting it by a homography, in one pass. The window's width sets one step for
// both axes; source and output are W x H pixels. Positions outside the source give zero samples.
#pragma once

#include <cstdint>

#include "motion/transform.h"

inline constexpr int32_t kVgaRemapEntries = 320 * 480;

// Three 16-bit channels. *output receives a buffer of W H 6 bytes from malloc when it is null (the
// caller frees it with free). Returns 0, or 66 when that buffer cannot be had.
int32_t zrPerspectiveZoomRgb48(const uint16_t* src, uint16_t** output, int32_t width,
                               int32_t height, int32_t* outWidth, int32_t* outHeight,
                               const ZRTransform3x3* matrix, int32_t x0, int32_t x1, int32_t y0,
                               int32_t y1, float* areaRatio);

// Three, and four 8-bit channels (the fourth set to 255). Return 0.
int32_t zrPerspectiveZoomRgb24(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                               int32_t* outWidth, int32_t* outHeight, const ZRTransform3x3* matrix,
                               int32_t x0, int32_t x1, int32_t y0, int32_t y1, float* areaRatio);
int32_t zrPerspectiveZoomRgba32(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                int32_t* outWidth, int32_t* outHeight, const ZRTransform3x3* matrix,
                                int32_t x0, int32_t x1, int32_t y0, int32_t y1, float* areaRatio);

// Packed Y0 U Y1 V pairs: one position per output pair. The bilinear form mixes the even luma at
// the position, the odd luma one pixel on and the chroma halfway between the two pairs; the
// nearest form copies the pair that holds the position.
void zrPerspectiveZoomYuyv(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                           const ZRTransform3x3* matrix, int32_t x0, int32_t x1, int32_t y0,
                           int32_t y1, float* areaRatio);
void zrPerspectiveZoomYuyvNearest(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                  const ZRTransform3x3* matrix, int32_t x0, int32_t x1, int32_t y0,
                                  int32_t y1, float* areaRatio);

// Index tables for 640 x 480 packed 4:2:2 frames: table A from the first matrix, B from the
// second. They live for the process; a build must not overlap another build or a remap.
void zrBuildYuyvVgaRemapTables(const ZRTransform3x3* first, const ZRTransform3x3* second,
                               int32_t x0, int32_t x1, int32_t y0);
// Output pair i = source pair table[i], from table A when selector is non-zero, else B.
void zrRemapYuyvVga(const uint8_t* src, uint8_t* dst, int32_t selector);
