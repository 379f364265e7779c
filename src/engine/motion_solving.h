// The motion of each kept frame against the base: its feature points tracked, one transform fitted
// per block of the grid, the common valid area narrowed, and a small copy of the frame warped onto
// the base's small grid as its weight map.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"
#include "motion/tracker_context.h"
#include "motion/transform.h"

// Aligns every slot below alignFrameCount but the base slot, appending the frames it accepts to
// the per-burst tables (alignedFrameCount of them). U and V may be null. Returns false, with an
// error logged and no frame aligned, when its tables cannot be allocated.
bool SolveMotion(ZRLumenstackEngine* engine, const ZRGrayImage* frameY, const ZRGrayImage* frameU,
                 const ZRGrayImage* frameV, int32_t gridX, int32_t gridY);

// Tracks the base's points into `view` and fits the blocks in parallel: errors[b] is the fit
// error of block b, 999 where the fit failed. Returns the number of blocks fitted.
int32_t zrTrackAndFitBlocks(ZRTrackerContext* context, int32_t marginCols, int32_t marginRows,
                            int32_t variant, const ZRGrayImage* view, float* errors,
                            ZRTransform3x3* toReference, ZRTransform3x3* toFrame, int32_t gridX,
                            int32_t gridY, int32_t cores);

// zrTrackAndFitBlocks, the count at least 0. Nothing in the library calls it.
int32_t zrSolveMotionTrackOnly(ZRTrackerContext* context, int32_t marginCols, int32_t marginRows,
                               int32_t variant, const ZRGrayImage* view, float* errors,
                               ZRTransform3x3* toReference, ZRTransform3x3* toFrame, int32_t gridX,
                               int32_t gridY, int32_t cores);

// The argument block of the parallel block fit, with its optional warp of each block.
struct ZRFitJob {
  int32_t firstBlock;
  int32_t lastBlock;
  int32_t gridX;
  int32_t gridY;
  const ZRTrackerContext* context;
  const ZRGrayImage* view;
  ZRTransform3x3* toReference;
  ZRTransform3x3* toFrame;
  float* errors;
  int32_t marginCols;
  int32_t marginRows;
  // The optional block warp: the frame's small image into target at the maps' scale.
  int32_t warpFlag;
  int32_t reduction;
  const ZRGrayImage* warpSource;
  ZRGrayImage* warpTarget;
};

// The optional block warp of the fit alone, over the job's blocks. Nothing in the library calls
// it.
void zrWarpBlocksValidRegionBody(const ZRFitJob& job);

// Warps `small` (the frame at the weight maps' scale) block by block into weightMap, inside the
// crop {x0..x1, y0..y1} of full-scale pixels; the map keeps its bytes outside the crop.
void WarpSmallFrameFromInput(int32_t variant, const ZRGrayImage* view, ZRGrayImage* weightMap,
                             int32_t gridX, int32_t gridY, const ZRTransform3x3* toReference,
                             const ZRTransform3x3* toFrame, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, const ZRGrayImage* small, int32_t cores);

// One frame's small warp: its block transforms with their translations at the maps' scale, and
// its crop at that scale.
struct ZRSmallWarp {
  const ZRTransform3x3* toReference;
  const ZRTransform3x3* toFrame;
  ZRRect crop;
  int32_t bilinear;
  const ZRGrayImage* small;
  ZRGrayImage* weightMap;
};

// Several frames' small warps, whose blocks run as one list of items.
struct ZRSmallWarpList {
  const ZRSmallWarp* warps;
  int32_t gridX;
  int32_t gridY;
};

// The parallel body of the small warps, one item a block: block `block` of frame `frame` warps
// `small` into that block's rectangle of its weight map (the map cut into gridX x gridY blocks),
// inside the crop; the map keeps every other byte. Each item writes only its own pixels, so any
// split of the list gives the same maps.
void zrSmallWarpBody(const ZRSmallWarpList& list, int32_t frame, int32_t block);

// The ISO that a noise level stands for: 200 below 2, 2000 above 8, linear between. Nothing in
// the library calls it.
int32_t zrIsoFromNoiseLevel(float level);

// Linear interpolation in a table of n ascending xs, held at its ends. Nothing in the library
// calls them.
float zrInterpolateIntTable(const int32_t* xs, const int32_t* ys, int32_t n, int32_t x);
float zrInterpolateFloatTable(const int32_t* xs, const float* ys, int32_t n, int32_t x);

// Stores count (x, y) pairs as the tracker's reference points (which 1) or tracked points. Nothing
// in the library calls it.
void zrSetTrackerPoints(ZRTrackerContext* context, int32_t count, const float* points,
                        int32_t which);
