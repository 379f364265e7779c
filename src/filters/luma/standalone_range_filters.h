// Members of the small-window range filter family that nothing in the library calls: kernels on a
// rectangle, with a built-in blend, on 16-bit samples, with the strength rule, and a range filter
// driven by a weight table.
// Source and destination are distinct planes of one size; each member writes only its region.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// 16 samples (rows -4, -2, 0, 2, 4) with limit 30 and the floor of the quotient: rows y0 + 4 to
// y1 - 4 of the rectangle (corners inside), in blocks of 16 from x0 while the block start + 7 <
// x1 - 38, each writing columns start + 6 to start + 21.
void zrLumaRangeRectNEON(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect);

// 15 samples with limit 30 (the pixel itself counting 30), blended in single precision by
// B = min(1, strength / 10 + level / 10), the level read from the weight image (0 without one,
// at most 9): rows y0 + 4 to y1 - 4 and columns x0 + 7 to x1 - 7 of the rectangle.
void zrLumaRangeBlendRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                          const ZRGrayImage* weights, float strength);
// The 16-bit twin with limit 100 and samples two columns and rows apart.
void zrLumaRangeBlendRect16(const ZRPlane16* src, ZRPlane16* dst, const ZRRect* rect,
                            const ZRGrayImage* weights, float strength);
// The 16-bit frame filter with limit 240 on x0..x1-1 by y0..y1-1: the window shifts by 6 columns
// at the left and right edges, and rows outside the plane take the nearest row of their parity.
void zrLumaRangeEdges16(const ZRPlane16* src, ZRPlane16* dst, int32_t x0, int32_t x1, int32_t y0,
                        int32_t y1);
// The scaled blend of the luma range filter on 16-bit samples over x0..x1-1 by y0..y1-1, the
// lookup step in 8.8 fixed point; level 0 everywhere without a weight image.
void zrLumaBlendWeightsScaled16(const ZRPlane16* src, ZRPlane16* dst, const ZRGrayImage* weights,
                                int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t strength);
// The three 16-bit steps over the whole plane on the calling thread: the blended interior, the
// frame, then the frame's blend. Planes below 32 x 9 are copied.
void zrLuminanceFilter16(const ZRPlane16* src, ZRPlane16* dst, const ZRGrayImage* weights,
                         int32_t strength);

// The kernel of the luma range filter over columns 6 to zrLumaRightFrameStart(w) - 1; rows only
// when w >= 46.
void zrLumaRangeKernelNEONAlt(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstRow,
                              int32_t lastRow);

// 15 samples with the strength rule's limit (the pixel itself counting the limit) and a rounded
// quotient, no blend: rows firstRow..endRow-1, columns 0 to 8 ((w >> 3) - 1) - 1. Near the top
// and bottom the far rows are replaced by the pixel's own; left of the row, column c reads column
// (c + 9) mod 8, the first block turned by one byte. Planes below 16 x 9 are left alone.
void zrStrengthRangeFilterNEON(const ZRGrayImage* src, ZRGrayImage* dst, int32_t, float strength,
                               int32_t firstRow, int32_t endRow);

// 256 rows of 512 weights, the first 511 of each filled: row r lets differences below
// 50 (r + 1) / 256 through, falling linearly to 0.
void zrBuildRangeWeightTable(float* table);
// For rows yStart + ry + 1 to height - ry - 1 and columns rx + 1 to width - rx - 1: the mean of the
// window of (2 ry + 1) x (2 rx + 1) reach sampled every `step`, each sample weighed by the table
// row that the level plane gives the pixel. A window without weight keeps the pixel.
void zrTableRangeFilterRows(const uint8_t* src, uint8_t* dst, const uint8_t* levels, int32_t width,
                            int32_t, int32_t yStart, int32_t height, int32_t ry, int32_t rx,
                            int32_t step, const float* table);
