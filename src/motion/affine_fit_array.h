// The robust affine fits on a plain array of point pairs, all in single precision. Parameters are
// six floats with the meaning of ZRAffineParams. A pair lies in the neighbourhood of radius R
// around (cx, cy) when trunc(|x - cx| + |y - cy|) < R: the sum is truncated, not each difference.
#pragma once

#include <cstdint>

#include "motion/point_pairs.h"
#include "motion/transform.h"

// Least squares over all pairs or the neighbourhood; weights as in affine_fit.h.
void zrFitAffineAllArray(const ZRPointPair* pairs, int32_t n, float params[6]);
void zrFitAffineLocalArray(const ZRPointPair* pairs, int32_t n, float params[6], int32_t cx,
                           int32_t cy, int32_t radius);
void zrFitAffineWeightedAllArray(const ZRPointPair* pairs, int32_t n, float params[6],
                                 const float* weights);
void zrFitAffineWeightedLocalArray(const ZRPointPair* pairs, int32_t n, float params[6],
                                   const float* weights, int32_t cx, int32_t cy, int32_t radius);

void zrAffineResidualsAllArray(const ZRPointPair* pairs, int32_t n, const float params[6],
                               float* residuals);
void zrAffineResidualsLocalArray(const ZRPointPair* pairs, int32_t n, const float params[6],
                                 float* residuals, int32_t cx, int32_t cy, int32_t radius,
                                 int32_t* count);

// Robust refinements; each returns the pairs its last weighing did not cut off (0 when it stopped
// at once on an exact fit, or ran out of memory, which leaves the parameters unchanged).
int32_t zrRefineAffineGlobalArray(const ZRPointPair* pairs, int32_t n, float params[6]);
int32_t RefineA(const ZRPointPair* pairs, int32_t n, float params[6], int32_t cx, int32_t cy,
                int32_t radius);

// The median of the neighbourhood residuals; 999.9 when memory runs out.
float zrMedianErrorArray(const ZRPointPair* pairs, int32_t n, const float params[6], int32_t cx,
                         int32_t cy, int32_t radius);

// The robust fit of all pairs into both matrices.
void zrFitGlobalAffineArray(const ZRPointPair* pairs, int32_t n, ZRTransform3x3* toRef,
                            ZRTransform3x3* toFrame);

// The block fit with the radii r, 1.5 r and 2 r. Returns 0 when its error is below 1.5, else -1;
// when the global fit keeps fewer than 4 pairs it returns -1 at once and writes neither matrix.
int32_t zrFitLocalAffineArray(const ZRPointPair* pairs, int32_t n, ZRTransform3x3* toRef,
                              ZRTransform3x3* toFrame, int32_t cx, int32_t cy, int32_t r);
