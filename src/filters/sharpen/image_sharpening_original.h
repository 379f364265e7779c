// The first form of the unsharp-mask sharpening: a truncating interior pass eight pixels a step,
// a weighting pass that scales the weight mask over the plane, and a scalar pass over the frame
// of rows and columns that the interior pass cannot reach.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "filters/sharpen/unsharp_pixel.h"

struct ZRSharpenOriginalJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  const ZRGrayImage* weights;  // Null for none.
  int32_t endRow;
  int32_t firstRow;
  float strength;
  int32_t mode;
  float noiseLevel;
};

// Times zrImageSharpeningOriginal as one stage. The third plane is not read.
void ZRFastImageSharpen(ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage*,
                        ZRBlockWeightMask* weights, float strength, float noiseLevel, int mode,
                        int threads);

// dst = src + about strength x (src - blur), small details within 1.5 x noiseLevel / 4 levels
// smoothed, half of the gained detail limited to 15 levels; the blur taps by mode as in
// zrImageSharpening, at gain steps of 1/8. Weights (0 to 16, larger counting as 16) keep that many
// 16ths of the source, the mask scaled over the plane. The frame, `border` = 3 (mode 7) or 2 rows
// at top and bottom and the first `border` and last columns from 8 (width / 8) - 6, takes a
// shallower sharpening of its own, which is also written into the frame of src; in mode 7 column 2
// of the inner rows keeps the source. Everything else of src stays. Below 8 x (2 border) dst
// becomes a copy. threads < 0 runs on -threads temporary threads.
void zrImageSharpeningOriginal(ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                               float strength, float noiseLevel, int mode, int threads);

// The interior rows firstRow to endRow - 1, columns border to 8 (width / 8) - 9 + border;
// nothing on planes narrower than 16.
void zrSharpenOriginalRows(ZRSharpenOriginalJob* job);

// The weighting of rows firstRow to endRow (inclusive), columns 2 to width - 3.
void zrSharpenWeightRows(ZRSharpenOriginalJob* job);

// endRow / parts rows a part from firstRow, at least 1; the last part ends at endRow.
int zrSplitSharpenOriginalRows(int part, int parts, int flag, ZRSharpenOriginalJob* copy);

// Inclusive ranges from row 0 up to endRow, endRow / parts + 1 rows a part.
int zrSplitSharpenWeightRows(int part, int parts, int flag, ZRSharpenOriginalJob* copy);

// The frame: its smoothing into dst, its sharpening into src, then src's frame copied into dst.
void zrSharpenOriginalEdges(ZRGrayImage* src, ZRGrayImage* dst, float strength,
                            const ZRGrayImage* weights, int xEnd, int border);

// dst's frame = src smoothed along the rows with [15 30 38 30 15] / 128, columns clamped.
void zrSmoothEdgeFrame(const ZRGrayImage* src, ZRGrayImage* dst, int xEnd, int border);

// The frame of src sharpened against dst's smoothed frame, blurred down the columns as well.
void zrSharpenEdgeFrame(ZRGrayImage* src, const ZRGrayImage* dst, float strength,
                        const ZRGrayImage* weights, int xEnd, int border);

// The interior pass for one tap set each, over rows firstRow to endRow - 1, which the caller keeps
// two (three for seven taps) rows inside the plane.
void zrSharpenRows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, float strength, float noiseLevel,
                       int firstRow, int endRow);
void zrSharpenRows5TapFlat(const ZRGrayImage* src, ZRGrayImage* dst, float strength,
                           float noiseLevel, int firstRow, int endRow);
void zrSharpenRows7Tap(const ZRGrayImage* src, ZRGrayImage* dst, float strength, float noiseLevel,
                       int firstRow, int endRow);

// dst = (m src + (16 - m) dst) >> 4 over rows yFirst to yLast and columns xFirst to xEnd - 1, m
// from the mask scaled over the plane. weights must not be null.
void zrSharpenWeightRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                         int xFirst, int xEnd, int yFirst, int yLast);
