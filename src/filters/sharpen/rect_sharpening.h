// Two small 3 x 3 sharpeners: an unsharp mask of integer amount over the [1 2 1] x [1 2 1]
// smoothing inside a rectangle, and a sharpening against the 3 x 3 box mean that acts only where a
// pixel differs from its neighbourhood by more than a threshold.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "base/work_split.h"

struct ZRRectBandJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  ZRRect rect;  // The part's rows; y1 = -1 for an empty part.
  int32_t hasBandAbove;
  int32_t hasBandBelow;
  int32_t amount;
};

struct ZRThresholdSharpenJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  int32_t threshold;
  int32_t skipFirstRow;
  int32_t skipLastRow;
  int32_t lastRow;  // Inclusive.
  int32_t firstRow;
};

// dst = c + floor(amount (16 c - S) / 32) inside the rectangle, S the [1 2 1] x [1 2 1] sum with
// columns beyond the rectangle repeating its edge columns and its top and bottom rows taking
// themselves as their outer neighbours. Nothing outside the rectangle is written; a rectangle
// reaching outside the plane is cut to it. src and dst differ. threads > 1 uses the pool.
void zrUnsharp3x3Parallel(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect, int amount,
                          int threads);

// One band: with hasBandAbove its first row is only read, as the upper neighbour of the second;
// with hasBandBelow its last row reads the row below it. Nothing when rect->y1 is negative.
void zrUnsharp3x3Rect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                      int hasBandAbove, int hasBandBelow, int amount);

void zrUnsharp3x3Band(ZRRectBandJob* job);

// Bands of at least two written rows from the top, each after the first starting on the row above
// its own, which the band above writes.
int zrSplitRectBands(int part, int parts, int flag, ZRRectBandJob* copy);

// dst = clamp(trunc((18 c - S9) / 9)) where |9 c - S9| exceeds the threshold, else c; S9 the 3 x 3
// sum. Columns 0 and w - 1 and rows 0 and h - 1 are left unwritten.
void zrSharpen3x3ThresholdParallel(const ZRGrayImage* src, ZRGrayImage* dst, int threshold,
                                   int threads);

// Rows firstRow + skipFirstRow to lastRow - skipLastRow, never the plane's first or last row,
// columns 1 to w - 2.
void zrSharpen3x3Threshold(const ZRGrayImage* src, ZRGrayImage* dst, int threshold, int firstRow,
                           int lastRow, int skipFirstRow, int skipLastRow);

void zrSharpen3x3ThresholdBand(ZRThresholdSharpenJob* job);

// Inclusive bands of lastRow / parts + 1 rows. The part that starts at row 0 skips its first row,
// and whichever part ends at the last row skips that one.
template <class Job>
int zrSplitRowsWithEdges(int part, int parts, int, Job* copy) {
  const int32_t last = copy->lastRow;
  const ZRSpan band = zrInclusiveShare(part, parts, last, 0);
  copy->firstRow = band.first;
  copy->lastRow = band.empty() ? -1 : band.last();
  copy->skipFirstRow = !band.empty() && band.first == 0;
  copy->skipLastRow = !band.empty() && band.last() == last;
  return copy->firstRow;
}
