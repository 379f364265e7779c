// Whole-plane warps by an eight-parameter homography (the ninth element is taken as 1), and a
// parallel nearest-neighbour affine warp. Each destination pixel (x, y) reads the source at
// ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w) with w = m6 x + m7 y + 1; a w of 0, and a
// position whose 2 x 2 square leaves the source, are outside.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"

struct ZRPerspectiveWarpJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  const ZRGrayImage* srcB;  // The pair driver's second planes.
  ZRGrayImage* dstB;
  int32_t firstRow;
  int32_t endRow;
  int32_t fill;  // Its low byte goes to outside pixels.
  const float* matrix;
};

// Float weights on the calling thread; outside pixels get the fill byte (0 for the integer plane).
int32_t zrPerspectiveWarpGray(const ZRGrayImage* src, ZRGrayImage* dst, const float* matrix,
                              uint8_t fill);
int32_t zrPerspectiveWarpInt(const ZRIntImage* src, ZRIntImage* dst, const float* matrix);

// An outW x outH window of the warped plane, output sample (i, j) at (x0 + i, y0 + j); outside 0.
void zrPerspectiveCropWarpGray(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                               int32_t outW, int32_t outH, const float* matrix, int32_t x0,
                               int32_t unused, int32_t y0);
void zrPerspectiveCropWarpInt(const int32_t* src, int32_t* dst, int32_t srcW, int32_t srcH,
                              int32_t outW, int32_t outH, const float* matrix, int32_t x0,
                              int32_t unused, int32_t y0);

// One core or fewer: zrPerspectiveWarpGray. More: rows on the worker pool with 8-bit fixed-point
// weights rounded to nearest, so the two paths may differ by one.
void zrPerspectiveWarpGrayParallel(const ZRGrayImage* src, ZRGrayImage* dst, const float* matrix,
                                   uint8_t fill, int32_t cores);
// Two planes with the weights of the first (such as two chroma planes), on at least two cores.
void zrPerspectiveWarpGrayPairParallel(const ZRGrayImage* srcA, const ZRGrayImage* srcB,
                                       ZRGrayImage* dstA, ZRGrayImage* dstB, const float* matrix,
                                       uint8_t fill, int32_t cores);
// Nearest pixel with the position clamped to the source: no pixel is outside.
void zrPerspectiveWarpGrayNearestParallel(const ZRGrayImage* src, ZRGrayImage* dst,
                                          const float* matrix, int32_t cores);

void zrPerspectiveWarpGrayBody(const ZRPerspectiveWarpJob& job);
void zrPerspectiveWarpGrayPairBody(const ZRPerspectiveWarpJob& job);
void zrPerspectiveWarpGrayNearestBody(const ZRPerspectiveWarpJob& job);
// Rows cut at trunc(first + (end - first) / parts x part) in single precision.
void zrSplitWarpRows(int part, int parts, bool pooled, ZRPerspectiveWarpJob& job);

struct ZRAffineWarpJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  const ZRTransform3x3* matrix;
  int32_t x0;
  int32_t firstRow;
  int32_t xEnd;
  int32_t endRow;
};

// dst(x, y) = src at the nearest pixel of matrix (x, y), each row walked with a constant step from
// its two ends; positions are clamped to the source. Returns 0.
int32_t zrAffineWarpGrayNearestParallel(const ZRGrayImage* src, ZRGrayImage* dst,
                                        const ZRTransform3x3* matrix, int32_t cores);
void zrAffineWarpGrayNearestBody(const ZRAffineWarpJob& job);
// (end - first) / parts whole rows per part; the last part takes the rest.
void zrSplitWarpRowsInt(int part, int parts, bool pooled, ZRAffineWarpJob& job);
