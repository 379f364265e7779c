// The argument block of the multi-scale range smoothing and of the joint chroma range filter, and
// their row splitter.
#pragma once

#include <array>
#include <cstdint>

#include "base/gray_image.h"

// Weights 0 to 64 of the differences -255 to 256, at index difference + 255.
using ZRExpWeightLut512 = std::array<int32_t, 512>;

struct ZRRangeSmoothJob {
  int32_t step;     // Sample distance of the pass.
  int32_t rowStep;  // Row increment of the coarse passes.
  int32_t width;
  int32_t height;
  const ZRGrayImage* input;  // The pass's input; the luma plane of the chroma filter.
  ZRGrayImage* output;
  const ZRGrayImage* guide;  // The unfiltered plane; the luma plane of the chroma filter.
  int32_t evenJitter;        // Random offsets rounded to even numbers.
  int32_t lumaWidth;
  int32_t firstRow;
  int32_t lastRow;  // Exclusive.
  const int32_t* table;
  int32_t outPad;  // Bytes after each output row of the last pass.
  int32_t chromaWidth;
  int32_t chromaHeight;
  const ZRGrayImage* inputU;
  ZRGrayImage* outputU;
  const ZRGrayImage* guideU;
  const ZRGrayImage* inputV;
  ZRGrayImage* outputV;
  const ZRGrayImage* guideV;
  const int32_t* tableU;
  const int32_t* tableV;
  float strength;
  const ZRGrayImage* mask;  // A block weight mask, or null.
};

// Rewrites firstRow and lastRow for one part: even bounds, equal shares inline and on temporary
// threads, shrinking shares on the pool.
void zrSplitEvenRows(int part, int parts, bool pooled, ZRRangeSmoothJob& job);
void zrSplitEvenRowsGuided(int part, int parts, ZRRangeSmoothJob& job);
void zrSplitEvenRowsUniform(int part, int parts, ZRRangeSmoothJob& job);

// Fills 512 entries for one sigma: the mean of two Gaussians of 64, one sigma wide and one four
// times as wide, each rounded down. The pair fills 1,024: sigma1's, then sigma2's. A sigma below 1
// counts as 1.
void zrBuildExpWeightLut(int32_t* table, int32_t sigma);
void zrBuildExpWeightLutPair(int32_t* table, int32_t sigma1, int32_t sigma2);
