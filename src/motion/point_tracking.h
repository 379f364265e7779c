// Pyramidal forward-backward point tracking: points of the reference frame are followed into the
// current frame from the coarsest pyramid record down to full resolution, followed back, and kept
// when their patches correlate and they return close to where they started.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/gray_image.h"
#include "motion/tracker_context.h"

// The parallel job of one slice of the points. The points, status bytes and results of the slice
// begin at firstSlot of the context's arrays.
struct ZRTrackJob {
  ZRTrackerContext* context;
  int32_t firstSlot;
  int32_t count;
  int32_t offsetX;
  int32_t offsetY;
  int32_t total;
  // Set by a slice that found no memory for a level; the driver reads it after the join.
  std::atomic<bool>* outOfMemory = nullptr;
};

// Tracks the saved feature points (or, without any, a grid) into `frame`, a frame of the context's
// size. The outcome is keptCount and the kept pairs at the front of referencePoints, trackedPoints,
// similarity and fbDistance. False when a level found no memory: the points could not all be
// followed, keptCount is 0, and the frame's motion is unknown rather than poorly measured.
bool zrTrackReferencePoints(ZRTrackerContext* context, const ZRGrayImage* frame, int32_t cores);

// The same with the frame's pyramid already in the context's current records, as
// zrBuildCurrentPyramids leaves it; for a context without pre-smoothing.
bool zrTrackReferencePointsInBuiltPyramid(ZRTrackerContext* context, const ZRGrayImage* frame,
                                          int32_t cores);

// The whole forward-backward step on `frame`; the rectangles bound generated points. False as
// zrTrackReferencePoints.
bool zrTrackPointsForwardBackward(ZRTrackerContext* context, const ZRRect* outer,
                                  const ZRRect* inner, const ZRGrayImage* frame, int32_t offsetX,
                                  int32_t offsetY, int32_t cores);

// Tracks count points in one direction through every level. The first guess of a point is its
// position plus the offset. False when a level found no memory (its points are then lost).
bool zrTrackPointsPyramid(const ZRTrackerContext* context, const ZRGrayImage* fromView,
                          const ZRGrayImage* toView, const ZRGrayImage* fromLevels,
                          const ZRGrayImage* toLevels, uint8_t* status, const ZRPoint2f* from,
                          ZRPoint2f* to, int32_t count, int32_t offsetX, int32_t offsetY);

// One level: `from` points are full-resolution positions, `to` points the estimates at the coarser
// level, which become estimates at this one. A point that cannot be tracked gets status 0. False
// when there was no memory for the gradients: every point then gets status 0.
bool zrTrackPointsLevel(const ZRGrayImage* fromImage, const ZRGrayImage* toImage,
                        const ZRPoint2f* from, ZRPoint2f* to, uint8_t* status, int32_t halfWidth,
                        int32_t halfHeight, int32_t level, int32_t count);

// Scharr gradients (x 32) of the area's pixels, row after row with the area's width as stride; the
// area keeps one pixel from every image edge. rowBuffer holds 2 x (area width + 2) int16 values.
void zrScharrGradients(const ZRGrayImage* image, int16_t* gx, int16_t* gy, const ZRRect* area,
                       int16_t* rowBuffer);

// Zero-mean normalised cross-correlation of the patch x patch windows around each pair. With a
// scale other than 1 the window origins are scaled onto the given images. 0 when a window leaves
// its image or is flat.
void zrPatchCorrelation(const ZRGrayImage* a, const ZRGrayImage* b, const ZRPoint2f* pointsA,
                        const ZRPoint2f* pointsB, int32_t count, float* out, int32_t patch,
                        float scale);

// The distance by which each tracked point fails to come back to its reference point.
void zrForwardBackwardDistances(const ZRPoint2f* reference, const ZRPoint2f* tracked,
                                const ZRPoint2f* backTracked, float* out, int32_t count);

// Point sources. Coordinates are truncated; the rectangles are inclusive.
void zrRingGridPoints(const ZRRect* outer, const ZRRect* inner, ZRPoint2f* out, int32_t* count);
void zrRectGridPoints(const ZRRect* rect, ZRPoint2f* out);
void zrRandomRectPoints(const ZRRect* rect, ZRPoint2f* points, int32_t first, int32_t end,
                        int32_t* count);
void zrLinePoints(const ZRRect* rect, ZRPoint2f* out);

void zrSplitTrackedPoints(int part, int parts, bool pooled, ZRTrackJob& job);
void zrTrackPointsBody(const ZRTrackJob& job);
