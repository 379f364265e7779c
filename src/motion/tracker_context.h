// The point tracker's working state: the pyramids of a reference and a current frame, up to 1000
// point pairs with their measures, and the options that steer tracking.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

inline constexpr int32_t kTrackerCapacity = 1000;
inline constexpr int32_t kMaxPyramidLevels = 8;

struct ZRPoint2f {
  float x;
  float y;
};

// Full-resolution pixel coordinates, x to the right, y down, pixel centres on integers. The count
// is kept beside the list.
using ZRPointList = ZRPoint2f[kTrackerCapacity];

struct ZRTrackerContext {
  int32_t width;
  int32_t height;
  float rectAspect;  // Written by zrTrackRectangle only.
  int32_t levels;    // Pyramid records below full resolution, 2 to 8.
  int32_t minKeptPairs;
  int32_t preSmooth;  // 1: binomial 3 x 3 smoothing of every frame before its pyramid.
  int32_t capacity;
  // The frames themselves, never copied: their data points at the caller's pixels.
  ZRGrayImage referenceView;
  ZRGrayImage currentView;
  ZRGrayImage* preSmoothed;
  // width x height / 3 + 2 bytes each; record i of a pyramid is (w >> (i + 1)) x (h >> (i + 1)).
  uint8_t* referencePool;
  uint8_t* currentPool;
  ZRGrayImage referenceLevels[kMaxPyramidLevels];
  ZRGrayImage currentLevels[kMaxPyramidLevels];
  ZRPointList referencePoints;
  ZRPointList trackedPoints;
  ZRPointList backTrackedPoints;
  float similarity[kTrackerCapacity];
  float fbDistance[kTrackerCapacity];
  uint8_t status[kTrackerCapacity];  // 1 while a point is tracked, 0 once lost.
  float keptDx[kTrackerCapacity];
  float keptDy[kTrackerCapacity];
  int32_t keptIndex[kTrackerCapacity];
  int32_t patchHalfWidth;
  int32_t patchHalfHeight;
  int32_t keptCount;
  float medianDistance;
  float medianSimilarity;
  float medianDx;
  float medianDy;
  int32_t useGridPoints;
  int32_t featureCount;  // -1 while no feature points are saved.
  int32_t coarseMode;
  ZRPointList savedFeatures;
  int32_t carryOver;
  int32_t carriedCount;
  int32_t initialOffsetY;
  int32_t initialOffsetX;
  float errorFactor;
  int32_t ownsPools;
  int32_t wideThresholds;
};

// The bytes of one pyramid pool for frames of this size.
int64_t zrPyramidPoolSize(int32_t width, int32_t height);

// The number of pyramid records for frames of this size: round(log2(min / 16)), limited to 2..8.
int32_t zrPyramidLevelCount(int32_t width, int32_t height);

// Creates a context for frames of width x height; with ownPools 1 it allocates its own pools, else
// the caller sets both before the first load. *context receives the record as soon as it exists,
// also on failure, for zrReleaseTrackerContext. Returns 0, or 1 on a failed allocation or a size
// below 1 (then *context is null).
int32_t zrCreateTrackerContext(int32_t width, int32_t height, int32_t ownPools,
                               ZRTrackerContext** context);

// Frees what the context owns, then the context, and nulls *context. Null is fine. Returns 0.
int32_t zrReleaseTrackerContext(ZRTrackerContext** context);

// Makes `reference` the reference frame and builds its pyramid; creates a context of its size when
// none is given. Returns the context, or null when that creation failed or the frame's size is not
// the context's.
ZRTrackerContext* zrLoadReferenceFrame(const ZRGrayImage* reference, ZRTrackerContext* context,
                                       int32_t cores);

// Builds `count` pyramid records of `source` into `pool` and `levels`: the first by a 2 x 2 mean,
// the rest by the [1 3 3 1] filter, each in row bands on `cores` threads. The pool holds
// zrPyramidPoolSize bytes.
void zrBuildGrayPyramid(const ZRGrayImage* source, uint8_t* pool, ZRGrayImage* levels,
                        int32_t count, int32_t cores);
void zrBuildGrayPyramidSerial(const ZRGrayImage* source, uint8_t* pool, ZRGrayImage* levels,
                              int32_t count);

// Builds the current pyramids of `count` contexts (of one size and record count) from their
// frames at once: each record of all the frames as one parallel loop of row bands, with the bytes
// of zrBuildGrayPyramid. The contexts' pools must not overlap.
void zrBuildCurrentPyramids(ZRTrackerContext* const* contexts, const ZRGrayImage* frames,
                            int32_t count, int32_t cores);

// The frame that pyramids are built from: `frame`, or with preSmooth 1 its smoothed copy.
const ZRGrayImage* zrTrackerSource(ZRTrackerContext* context, const ZRGrayImage* frame,
                                   int32_t cores);

// Makes the last tracked frame the reference: exchanges the views, pools and pyramids, and in
// carry-over mode keeps the first carriedCount tracked points as the new reference points.
void zrAdvanceTrackerFrame(ZRTrackerContext* context);
