// A column pass of the seven-tap low-pass that splits a plane into low-pass and detail: on the
// three rows at each edge the low-pass goes into B and 2 B - low-pass into C; on the rows between
// B is rebuilt as low-pass plus its detail scaled by a half-resolution weight plane.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

struct ZRDetailSplitJob {
  const ZRGrayImage* rowPassed;  // A: B's rows through the seven taps.
  ZRGrayImage* image;            // B: read and written.
  ZRGrayImage* boosted;          // C: written on the edge rows only.
  const ZRGrayImage* weights;    // D: weight of (x, y) at (x / 2, y / 2), in halves.
  int32_t last;
  int32_t first;
};

// Inner rows: B = clamp(trunc(L + (B - L) w / 2)) with L the rounded low-pass, so weight 2 keeps
// B, 0 gives the low-pass and 4 doubles the detail. Edge rows: L truncated, C = clamp(2 B - L),
// B = L. Pixels beyond a short weight plane take its nearest weight. threads > 1 uses the pool.
void zrDetailSplitLowpassQ10Columns7Tap(const ZRGrayImage* A, ZRGrayImage* B, ZRGrayImage* C,
                                        const ZRGrayImage* D, int threads);

// Columns firstCol to lastCol, inclusive, every row.
void zrDetailSplitLowpassQ10Columns7TapKernel(const ZRGrayImage* A, ZRGrayImage* B, ZRGrayImage* C,
                                              const ZRGrayImage* D, int firstCol, int lastCol);

void zrDetailSplitLowpassQ10Columns7TapBody(ZRDetailSplitJob* copy);
