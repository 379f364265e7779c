// The wavelet noise filter of the post filter: the luma plane cut into 16 x 16 tiles at a step of
// 8, the tiles whose block weight asks for it soft-thresholded in the wavelet domain, and every
// tile put back by a cosine-windowed overlap-add. In place.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/gray_image.h"

// What the filter needs of the engine that runs it.
struct ZRWaveletFilterSettings {
  float noiseReductionStrength;  // 0 to 10; the threshold is 25 more.
  int32_t alignedFrameCount;     // Frames merged besides the base frame.
};

struct ZRWaveletJob {
  int32_t tileSize;
  uint8_t mode;
  int16_t threshold;
  const int32_t* levels;
  int32_t levelCount;
  int32_t undecimatedLevels;
  int32_t overlap;
  int32_t tileCols;
  int32_t paddedWidth;
  const uint8_t* padded;
  int32_t* accumulator;
  const float* window;
  int32_t firstTileRow;
  int32_t endTileRow;
  int32_t maskWidth;
  int32_t maskHeight;
  const uint8_t* weights;
  int32_t parity;              // Of the tile rows that this run processes.
  std::atomic<bool>* starved;  // Set by a part that could not get its buffers.
};

// Filters the plane in place when frames were merged (alignedFrameCount of 1 or more). A tile is
// transformed when its block's weight exceeds 7; the tiles of the last row and column take the
// nearest block. Every other pixel above 0 comes back one lower. Planes below 16 x 16 are left as
// they are, and so is the plane when memory runs out. Logs its size at information priority.
void zrWaveletFilter(ZRGrayImage* plane, const ZRWaveletFilterSettings* settings,
                     const ZRGrayImage* weights);

// An n x n table of w(r) x w(c), w rising over the first m entries and falling over the last m,
// 1 between: sin^2 for the cosine window, (i + 1) / (m + 1) for the linear one.
void zrCreateCosineWindow(float* table, int n, int m);
void zrCreateLinearWindow(float* table, int n, int m);

// Those of the tile rows first to end - 1 of a part that have the job's parity, added into the
// accumulator. Tile rows of one parity never overlap, so parts of one run never add into the same
// place, whatever the number of parts.
void zrWaveletFilterRows(ZRWaveletJob* job);

// endTileRow / parts tile rows a part, the last part ending at the job's end.
int zrSplitWaveletRows(int part, int parts, int flag, ZRWaveletJob* job);
