// The luma range filter: a range filter over 16 samples within 6 columns and 4 rows of each pixel
// (a fixed limit of 30 grey levels), a 15-sample twin for the frame of 4 rows and 6 columns that
// the vector kernel does not reach, then a blend of the filtered and the unfiltered plane by the
// strength and a weight image of levels 0 to 8.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Writes every pixel of dst, a plane of src's size distinct from it. Strengths run from 0 to 10.
// weights is any weight image or null; the blend picks its lookup by the size ratio. A negative
// thread count runs the parallel stages on that many temporary threads. Planes below 32 x 9 are
// copied.
void zrLuminanceFilter(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                       int32_t strength, int32_t threads);

struct ZRLumaFilterJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  const ZRGrayImage* weights;
  int32_t endRow;  // Inclusive in the kernel stage, exclusive in the blending stage.
  int32_t firstRow;
  int32_t strength;
};

// Reads rows firstRow..lastRow (inclusive) and writes rows firstRow + 4..lastRow - 4, columns 6 to
// 16 floor(w / 16) - 11, sixteen at a time. The quotient uses the vector reciprocal estimate
// unrefined, so a flat plane comes out one level low.
void zrLumaRangeKernelNEON(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstRow,
                           int32_t lastRow);
void zrSplitLumaKernelBands(int part, int parts, bool pooled, ZRLumaFilterJob& job);
void zrLumaKernelBandBody(const ZRLumaFilterJob& job);

// The rectangle x0..x1-1 by y0..y1-1 with the frame samples: the window shifts by 6 columns at the
// left and right edges and its rows are clamped into the plane. The plane must be at least 13 wide.
void zrLumaRangeEdges(const ZRGrayImage* src, ZRGrayImage* dst, int32_t x0, int32_t x1, int32_t y0,
                      int32_t y1);

void zrSplitLumaWeightBands(int part, int parts, bool pooled, ZRLumaFilterJob& job);
void zrLumaWeightBandBody(const ZRLumaFilterJob& job);

// Blends dst (filtered) with src over rows first..end-1: dst = (b dst + (128 - b) src) >> 7, eight
// columns at a time; the last width mod 8 columns keep the filtered value. The uniform blend has b
// = 128 strength / 10; the others add 13 per weight level, read per pixel, per 2 x 2 or per 4 x 4
// pixels (the weight rows stepped by the source width, a half or a quarter of it), and leave rows
// short of a whole 2 or 4 filtered.
void zrLumaBlendUniform(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                        int32_t strength);
void zrLumaBlendWeights1x(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                          const ZRGrayImage* weights, int32_t strength);
void zrLumaBlendWeights2x(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                          const ZRGrayImage* weights, int32_t strength);
void zrLumaBlendWeights4x(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                          const ZRGrayImage* weights, int32_t strength);
// Any other size ratio: each pixel's weight level (limited to 8) picks t = min(256, 25.6 (strength
// + level)) and dst = (t dst + (256 - t) src) >> 8, over columns x0..x1-1.
void zrLumaBlendWeightsScaled(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                              int32_t x0, int32_t x1, int32_t first, int32_t end, int32_t strength);

// The first column of the right frame rectangle: 6 below width 46, else ((w - 46) & ~15) + 22.
int32_t zrLumaRightFrameStart(int32_t width);
