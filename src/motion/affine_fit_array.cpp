/*
 * Fits affine maps in single precision to a plain array of point pairs, using the same fitting
 * templates as the context version. ArrayPairs supplies the points, the neighbourhood test and the
 * float inversion. The steps again run from least squares through refinement in place to the
 * median error, but refinements report their number of inliers, and the block fit returns 0 or -1
 * instead of the error. Its neighbourhood widens to 1.5 and 2 times the base radius.
 */
#include "motion/affine_fit_array.h"

#include <cmath>

#include "base/saturate.h"
#include "motion/affine_fit_core.h"
#include "motion/linear_algebra.h"

namespace {

using zr_affine::AllPairs;
using zr_affine::Neighbourhood;

// A borrowed view of the caller's array: nothing is copied, so the array must stay alive and
// unchanged during the fit.
struct ArrayPairs {
  using Real = float;
  const ZRPointPair* pairs;
  int32_t n;

  int32_t count() const { return n; }
  float x(int32_t i) const { return pairs[i].x; }
  float y(int32_t i) const { return pairs[i].y; }
  float tx(int32_t i) const { return pairs[i].tx; }
  float ty(int32_t i) const { return pairs[i].ty; }

  // Distance is the sum of the two axis offsets, so the area is a diamond and its edge is
  // excluded. For radius 10 an offset of (6, 3.9) is inside, while (6, 5) is outside although its
  // straight distance is only 7.8.
  static bool inside(float x, float y, int32_t cx, int32_t cy, int32_t radius) {
    const float distance =
        std::fabs(x - static_cast<float>(cx)) + std::fabs(y - static_cast<float>(cy));
    return zrTruncToInt(distance) < radius;
  }
  static float unweightedCount(int32_t count) { return static_cast<float>(count); }
  static void invert(const float* normal, float* inverse) { zrInvert3x3Float(normal, inverse); }
};

constexpr int32_t kGlobalRadius = 100000;

// Shared by refinements that keep quiet on failure; RefineA below passes true for the same
// argument. The weights are of no use here, so the callback is empty.
int32_t refineArray(const ArrayPairs& pairs, float* params, auto select) {
  return zr_affine::refine(pairs, params, select, "Memory allocation failed: RefineA", false,
                           [](const float*, int32_t) {})
      .inliers;
}

void writeTransforms(const float* p, ZRTransform3x3* toRef, ZRTransform3x3* toFrame) {
  const float map[9] = {p[0], p[1], p[2], p[3], p[4], p[5], 0, 0, 1};
  float inverse[9];
  zrInvert3x3Float(map, inverse);
  // The caller is not told when the identity is written, so a status has to come from the error or
  // the inlier count instead.
  if (!zr_affine::allFinite(map, 9) || !zr_affine::allFinite(inverse, 9)) {
    *toRef = kIdentityTransform;
    *toFrame = kIdentityTransform;
    return;
  }
  for (int i = 0; i < 6; ++i) {
    toFrame->m[i] = map[i];
    toRef->m[i] = inverse[i];
  }
  for (ZRTransform3x3* t : {toRef, toFrame}) {
    t->m[6] = 0;
    t->m[7] = 0;
    t->m[8] = 1;
  }
}

}  // namespace

void zrFitAffineAllArray(const ZRPointPair* pairs, int32_t n, float params[6]) {
  zr_affine::fitLeastSquares(ArrayPairs{pairs, n}, params, AllPairs{}, nullptr);
}

void zrFitAffineLocalArray(const ZRPointPair* pairs, int32_t n, float params[6], int32_t cx,
                           int32_t cy, int32_t radius) {
  zr_affine::fitLeastSquares(ArrayPairs{pairs, n}, params, Neighbourhood{cx, cy, radius}, nullptr);
}

void zrFitAffineWeightedAllArray(const ZRPointPair* pairs, int32_t n, float params[6],
                                 const float* weights) {
  zr_affine::fitLeastSquares(ArrayPairs{pairs, n}, params, AllPairs{}, weights);
}

void zrFitAffineWeightedLocalArray(const ZRPointPair* pairs, int32_t n, float params[6],
                                   const float* weights, int32_t cx, int32_t cy, int32_t radius) {
  zr_affine::fitLeastSquares(ArrayPairs{pairs, n}, params, Neighbourhood{cx, cy, radius}, weights);
}

void zrAffineResidualsAllArray(const ZRPointPair* pairs, int32_t n, const float params[6],
                               float* residuals) {
  zr_affine::residuals(ArrayPairs{pairs, n}, params, residuals, AllPairs{});
}

void zrAffineResidualsLocalArray(const ZRPointPair* pairs, int32_t n, const float params[6],
                                 float* residuals, int32_t cx, int32_t cy, int32_t radius,
                                 int32_t* count) {
  *count =
      zr_affine::residuals(ArrayPairs{pairs, n}, params, residuals, Neighbourhood{cx, cy, radius});
}

int32_t zrRefineAffineGlobalArray(const ZRPointPair* pairs, int32_t n, float params[6]) {
  return refineArray(ArrayPairs{pairs, n}, params, AllPairs{});
}

// Overloads the context version by its parameters, but returns the number of inliers, not a bool.
int32_t RefineA(const ZRPointPair* pairs, int32_t n, float params[6], int32_t cx, int32_t cy,
                int32_t radius) {
  const ArrayPairs array{pairs, n};
  return zr_affine::refine(array, params, Neighbourhood{cx, cy, radius},
                           "Memory allocation failed: RefineA", true, [](const float*, int32_t) {})
      .inliers;
}

float zrMedianErrorArray(const ZRPointPair* pairs, int32_t n, const float params[6], int32_t cx,
                         int32_t cy, int32_t radius) {
  return zr_affine::medianError(ArrayPairs{pairs, n}, params, Neighbourhood{cx, cy, radius}, false,
                                nullptr);
}

void zrFitGlobalAffineArray(const ZRPointPair* pairs, int32_t n, ZRTransform3x3* toRef,
                            ZRTransform3x3* toFrame) {
  float params[6];
  zrFitAffineAllArray(pairs, n, params);
  // The inlier count is not looked at here, so whatever parameters stand after the refinement are
  // written.
  zrRefineAffineGlobalArray(pairs, n, params);
  writeTransforms(params, toRef, toFrame);
}

int32_t zrFitLocalAffineArray(const ZRPointPair* pairs, int32_t n, ZRTransform3x3* toRef,
                              ZRTransform3x3* toFrame, int32_t cx, int32_t cy, int32_t r) {
  const ArrayPairs array{pairs, n};
  // Truncates, so r = 25 gives 37.
  const int32_t r15 = static_cast<int32_t>(r * 1.5);
  const int32_t r2 = 2 * r;
  float error = 999.0f;
  int32_t within1 = 0, within15 = 0, within2 = 0;
  // Should neither fit be taken, the identity stands rather than unset parameters.
  float params[6] = {1, 0, 0, 0, 1, 0};
  bool tryGlobal = true;
  if (n >= 31) {
    within1 = zr_affine::countSelected(array, Neighbourhood{cx, cy, r});
    within15 = zr_affine::countSelected(array, Neighbourhood{cx, cy, r15});
    within2 = zr_affine::countSelected(array, Neighbourhood{cx, cy, r2});
    // The smallest radius holding 30 pairs wins. For r = 20 and counts of 18, 31 and 50 the fit
    // uses radius 30, while the error below needs just 16 pairs and stays at radius 20.
    const int32_t radius = within1 >= 30 ? r : within15 >= 30 ? r15 : within2 >= 30 ? r2 : 0;
    if (radius > 0) {
      zrFitAffineLocalArray(pairs, n, params, cx, cy, radius);
      RefineA(pairs, n, params, cx, cy, radius);
      const int32_t errorRadius = within1 >= 16 ? r : within15 >= 16 ? r15 : r2;
      error = zrMedianErrorArray(pairs, n, params, cx, cy, errorRadius);
      // A NaN error skips the global fit too; it then fails the final comparison and the function
      // returns -1.
      if (error <= 1.0f || std::isnan(error)) tryGlobal = false;
    }
  }
  if (tryGlobal) {
    float global[6];
    zrFitAffineAllArray(pairs, n, global);
    // Leaves before writeTransforms, so both matrices keep what they held, even if a local fit had
    // been made. A caller must not take them as written without looking at the result.
    if (zrRefineAffineGlobalArray(pairs, n, global) < 4) return -1;
    // When no neighbourhood holds 16 pairs, or none was counted because n is below 31, the error
    // covers kGlobalRadius.
    const int32_t errorRadius = within1 >= 16    ? r
                                : within15 >= 16 ? r15
                                : within2 >= 16  ? r2
                                                 : kGlobalRadius;
    const float globalError = zrMedianErrorArray(pairs, n, global, cx, cy, errorRadius);
    // Strictly smaller, so a tie or a NaN global error keeps the local parameters, or the identity
    // when there was no local fit.
    if (globalError < error) {
      error = globalError;
      for (int k = 0; k < 6; ++k) params[k] = global[k];
    }
  }
  // Written before the verdict, so -1 from the last line comes with matrices that are set: an
  // error of 1.2 returns 0, while 1.5 returns -1 with the same kind of output.
  writeTransforms(params, toRef, toFrame);
  return error < 1.5f ? 0 : -1;
}
