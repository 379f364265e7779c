// Fixed-point Harris corners: Prewitt gradients, their products smoothed by a 7-tap Gaussian, the
// response with k = 10 / 256, and local maxima over 7 x 7 pixels picked per cell of an 8 x 8 grid
// so that the points spread over the whole image.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/gray_image.h"
#include "base/work_split.h"
#include "motion/tracker_context.h"

inline constexpr int32_t kCornerCellsPerAxis = 8;
inline constexpr int32_t kMostCandidatesPerCell = 1000;

// The first stage's job for one band of rows. Its tensor area holds four int16 planes of
// width x (end - start) values.
struct ZRCornerBandJob {
  int32_t width;
  int32_t height;
  int32_t bandEnd;
  int32_t bandStart;
  int32_t threshold;
  int32_t part;
  int32_t* response;
  uint8_t* scratch;
  int16_t* tensor;
  const uint8_t* image;
  const uint8_t* bandImage;
  // Set by a band whose smoothing found no memory; the driver reads it after the join.
  std::atomic<bool>* outOfMemory = nullptr;
};

// The second stage's job for a range of cell rows. Each cell row has its own list of
// kCornerCellsPerAxis x cap points and its own count.
struct ZRCornerSelectJob {
  int32_t part;
  const int32_t* response;
  int32_t width;
  int32_t height;
  int32_t threshold;
  int32_t* counts;
  int32_t maxPoints;
  int32_t firstCellRow;
  int32_t endCellRow;
  ZRPoint2f* lists;
};

// The points that a cell keeps at most: maxPoints / 64, or 2 below 128; never above 1000.
int32_t zrCornersPerCell(int32_t maxPoints);

// The scratch bytes that zrFindPoints needs for an image of this size.
int64_t zrFindPointsScratchSize(int32_t width, int32_t height);

// Finds at most 64 x zrCornersPerCell(maxPoints) corners of `image` into `points`, which has room
// for that many (never more than maxPoints, or 128 below 128). Points lie at x 14..width - 11 and
// y 12..height - 13. lowThreshold non-zero selects the response threshold 100, else 1500. scratch
// holds zrFindPointsScratchSize bytes, or is null to allocate them. Returns 0, or 1 when memory
// runs out (count not written). Images below 25 x 32 have no cells and give count 0.
int32_t zrFindPoints(const ZRGrayImage* image, ZRPoint2f* points, int32_t* count, int32_t maxPoints,
                     int32_t lowThreshold, uint8_t* scratch, int32_t cores);

// The rows of part `part` of `parts`: bands of max(100, height / parts) rows that overlap by 13
// for reading; a part after the one that reaches the last row is empty.
ZRSpan zrCornerBandRows(int part, int parts, int32_t height);

void zrSplitCornerBands(int part, int parts, bool pooled, ZRCornerBandJob& job);
void zrCornerResponseBand(const ZRCornerBandJob& job);

// The 7-tap Gaussian [72 134 195 221 195 134 72] / 1024 of one plane, each way, on rows 3 to
// rows - 4. Column c receives the value centred at c + 2, for c = 1 to 8 (width / 8 - 1); the
// columns from there to width - 1, and column 0, are 0. Needs width >= 8 and rows >= 7 (other
// sizes write nothing). False when memory ran out; the target then holds zeros.
bool zrSmoothTensorPlane(const int16_t* source, int16_t* target, int32_t width, int32_t rows);

void zrSplitCornerCellRows(int part, int parts, bool pooled, ZRCornerSelectJob& job);
void zrSelectCornersBody(const ZRCornerSelectJob& job);

// The bounds of an 8 x 8 grid of cells: cell (i, k) covers rows rows[i] to rows[i + 1] - 1 and
// columns columns[k] to columns[k + 1] - 1.
struct ZRCellGrid {
  int32_t rows[kCornerCellsPerAxis + 1];
  int32_t columns[kCornerCellsPerAxis + 1];
};

// The selection both detector families share. Per cell, row by row, a candidate is a response
// above the threshold that nothing in its 7 x 7 block exceeds; the first 1000 count, and a cell
// with more than `cap` keeps its strongest first. Points are stored as (x + 2, y + yOffset). The
// grid must keep 3 pixels from the plane's edges.
void zrSelectCornersInGrid(const int32_t* response, int32_t width, const ZRCellGrid& grid,
                           int32_t firstCellRow, int32_t endCellRow, int32_t threshold, int32_t cap,
                           float yOffset, ZRPoint2f* points, int32_t* count);

// Picks the corners of cell rows first..end - 1 into `points` (room for 8 x cap per cell row) and
// stores their number.
void zrSelectCornersInCells(const int32_t* response, int32_t width, int32_t height,
                            int32_t threshold, ZRPoint2f* points, int32_t* count, int32_t maxPoints,
                            int32_t firstCellRow, int32_t endCellRow);
