// A 3 x 3 filter that pulls each pixel towards its eight neighbours by an influence function of
// their differences: small differences (noise) pull, large ones (edges) saturate. The function
// blends two of three fixed curves by a strength f and a mode.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Filters rows and columns 3 to size - 4 of src into dst (same size, distinct); every other pixel,
// and every pixel for a mode other than 0, 1 and 2, is copied. threads above 1 runs row bands on
// the worker pool. The unnamed int is not read.
void zrInfluenceFilter3x3(const ZRGrayImage* src, ZRGrayImage* dst, float f, int32_t mode, int32_t,
                          int32_t threads);

// Rows max(firstRow, margin) to min(height - margin, lastRow) and columns margin to width - margin
// - 1, with rows `width` bytes apart: dst = clamp(c - (sum of table[n - c + 255] >> 8), 0, 255).
// An unknown mode writes nothing. The last argument is not used.
void zrInfluenceFilter3x3Rows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                              int32_t firstRow, int32_t lastRow, int32_t margin, float f,
                              int32_t mode, int32_t);

struct ZRInfluenceJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  float f;
  int32_t mode;
  int32_t firstRow;
  int32_t lastRow;  // Inclusive.
};

// Bands of last / parts + 1 rows; the last part ends at the last row.
void zrSplitInfluenceBands(int part, int parts, bool pooled, ZRInfluenceJob& job);
void zrInfluenceBandBody(const ZRInfluenceJob& job);
