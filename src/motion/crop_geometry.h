// Geometry of frames under 3 x 3 transforms with the perspective divide, and the crops that fit
// inside them. A frame of W x H has its far corners at W and H.
#pragma once

#include <cstdint>

#include "motion/transform.h"

// (X, Y) of a point; a w of exactly 0 is taken as 1.
void zrMapPointPerspective(const ZRTransform3x3* transform, int32_t x, int32_t y, float* outX,
                           float* outY);
void zrMapPointPerspectiveFloat(const ZRTransform3x3* transform, float x, float y, float* outX,
                                float* outY);

// The bounding box of both transformed frames.
void zrWarpedRectsBounds(const ZRTransform3x3* first, const ZRTransform3x3* second, int32_t w1,
                         int32_t h1, int32_t w2, int32_t h2, float* minX, float* maxX, float* minY,
                         float* maxY);

// The widest crop with the aspect w1 / h1 inside both transformed frames: the best of a search
// anchored on the bottom edges where it is wider than the inner box fitted to the aspect, else that
// box; (0, 0, 0, 0) when the frames do not overlap.
void zrLargestCommonRect(const ZRTransform3x3* first, const ZRTransform3x3* second, int32_t w1,
                         int32_t h1, int32_t w2, int32_t h2, int32_t* x0, int32_t* x1, int32_t* y0,
                         int32_t* y1);

// Narrows the crop to the aspect w / h, taking an odd pixel from the low side.
void zrFitCropToAspect(int32_t w, int32_t h, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1);

// Folds a crop and its zoom to outW x outH into per-frame tables of block matrices (one pointer
// per frame): inverse_f = G inverse_f and forward_f = forward_f F for the other frames, while every
// block of the reference frame receives F and G themselves.
void zrApplyCropScaleToFrameTables(ZRTransform3x3** forwardTables, ZRTransform3x3** inverseTables,
                                   int32_t gridX, int32_t gridY, int32_t x0, int32_t x1, int32_t y0,
                                   int32_t y1, int32_t outW, int32_t outH, int32_t frames,
                                   int32_t reference);

// A simpler valid-crop test that nothing in the library calls: mapped edges of the frame ->
// reference blocks, with margins of factor / 2 of the size. 1 and the crop narrowed, or 0 and the
// crop unchanged.
int32_t zrUpdateValidCropSimple(const ZRTransform3x3* blocks, int32_t gridX, int32_t gridY,
                                int32_t w, int32_t h, int32_t* x0, int32_t* x1, int32_t* y0,
                                int32_t* y1, float factor);
