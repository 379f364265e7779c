// Robust affine fits of the tracker's kept pairs: least squares, then iteratively reweighted least
// squares with Andrews' sine weights and a scale from the median absolute deviation, per block of
// the grid with a neighbourhood that widens when the block holds few pairs.
#pragma once

#include <cstdint>

#include "motion/fit_neighbourhood.h"
#include "motion/tracker_context.h"
#include "motion/transform.h"

// x' = p0 x + p1 y + p2, y' = p3 x + p4 y + p5: reference point to tracked position.
struct ZRAffineParams {
  double p[6];
};

// What zrFitLocalAffine returns when a refinement or an error measure found no memory.
inline constexpr float kFitWithoutMemory = -2.0f;

// The block fit around (cx, cy) with base radius r. Writes toRef (frame to reference) and toFrame
// (reference to frame) always, the identity when the motion is not trusted. Returns the block's
// error when the fit is accepted, kFitWithoutMemory when memory ran out, else -1. similarity, when
// given, receives the weighted similarity (a, b, c, d) of the last refinement.
float zrFitLocalAffine(const ZRTrackerContext* context, ZRTransform3x3* toRef,
                       ZRTransform3x3* toFrame, int32_t cx, int32_t cy, int32_t r,
                       float* similarity);
float zrFitLocalAffineBasic(const ZRTrackerContext* context, ZRTransform3x3* toRef,
                            ZRTransform3x3* toFrame, int32_t cx, int32_t cy, int32_t r);

// The robust fit of all pairs into both matrices (the identity when it is not finite). False, with
// the identity in both and one error line, when the refinement finds no memory: the plain least
// squares alone would pass the outliers' pull off as the motion.
bool zrFitGlobalAffine(const ZRTrackerContext* context, ZRTransform3x3* toRef,
                       ZRTransform3x3* toFrame);

// Robust refinement of p over the neighbourhood, or over all pairs. When memory runs out the
// parameters stay as they were and the result is false.
bool RefineA(const ZRTrackerContext* context, ZRAffineParams* params, int32_t cx, int32_t cy,
             int32_t radius, float* similarity);
bool zrRefineAffineGlobal(const ZRTrackerContext* context, ZRAffineParams* params,
                          float* similarity);
void zrRefineAffineGlobalBasic(const ZRTrackerContext* context, ZRAffineParams* params);

// The median of the neighbourhood residuals, their upper quartile for 5 or fewer; 999.9 when
// memory runs out.
float getMedianError(const ZRTrackerContext* context, const ZRAffineParams* params, int32_t cx,
                     int32_t cy, int32_t radius);

// Least squares, all pairs or the neighbourhood, unweighted or weighted. Weights of the "All" form
// are one per pair; those of the local form one per neighbourhood pair, in slot order. A singular
// system gives zero parameters.
void zrFitAffineAll(const ZRTrackerContext* context, ZRAffineParams* params);
void zrFitAffineLocal(const ZRTrackerContext* context, ZRAffineParams* params, int32_t cx,
                      int32_t cy, int32_t radius);
void zrFitAffineWeightedAll(const ZRTrackerContext* context, ZRAffineParams* params,
                            const float* weights);
void zrFitAffineWeightedLocal(const ZRTrackerContext* context, ZRAffineParams* params,
                              const float* weights, int32_t cx, int32_t cy, int32_t radius);

// Residuals |tracked - p(reference)| of the neighbourhood pairs (compact, their number in *count)
// or of all pairs.
void zrAffineResidualsLocal(const ZRTrackerContext* context, const ZRAffineParams* params,
                            float* residuals, int32_t cx, int32_t cy, int32_t radius,
                            int32_t* count);
void zrAffineResidualsAll(const ZRTrackerContext* context, const ZRAffineParams* params,
                          float* residuals);
