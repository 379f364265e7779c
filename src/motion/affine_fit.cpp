/*
 * Fits affine maps in double precision to the kept pairs of a tracker context and writes them as a
 * float matrix and its inverse. ContextPairs presents the context to the shared fitting templates,
 * which do the solving, reweighting and medians. A fit runs in a fixed order: least squares gives
 * the start, the refinement improves those parameters in place, and the median error judges them.
 * zrFitLocalAffine does this for a neighbourhood and, if that is not good enough, for all pairs,
 * and keeps the better. Where a fit cannot be used, both matrices become the identity together.
 */
#include "motion/affine_fit.h"

#include <cmath>

#include "motion/affine_fit_core.h"
#include "motion/linear_algebra.h"
#include "motion/similarity_fit.h"

namespace {

using zr_affine::AllPairs;
using zr_affine::Neighbourhood;

// The context's kept pairs, solved in double precision.
struct ContextPairs {
  using Real = double;
  // Borrowed; the adapter is built for a single call and must not outlive the context.
  const ZRTrackerContext* context;

  int32_t count() const { return context->keptCount; }
  // Slot i of referencePoints belongs to slot i of trackedPoints, so anything that reorders or
  // compacts one array must do the same to the other.
  float x(int32_t i) const { return context->referencePoints[i].x; }
  float y(int32_t i) const { return context->referencePoints[i].y; }
  float tx(int32_t i) const { return context->trackedPoints[i].x; }
  float ty(int32_t i) const { return context->trackedPoints[i].y; }

  static bool inside(float x, float y, int32_t cx, int32_t cy, int32_t radius) {
    return zrInAffineNeighbourhood({x, y}, cx, cy, radius);
  }
  static double unweightedCount(int32_t count) { return count; }
  static void invert(const double* normal, double* inverse) { zrInvert3x3Double(normal, inverse); }
};

// Stands for all pairs where a call demands a radius.
constexpr int32_t kGlobalRadius = 100000;

void writeIdentity(ZRTransform3x3* toRef, ZRTransform3x3* toFrame) {
  *toRef = kIdentityTransform;
  *toFrame = kIdentityTransform;
}

// toFrame = the fitted map, toRef = its inverse. False, with the identity written, when either is
// not finite.
bool writeTransforms(const ZRAffineParams& params, ZRTransform3x3* toRef, ZRTransform3x3* toFrame) {
  const double* p = params.p;
  const double map[9] = {p[0], p[1], p[2], p[3], p[4], p[5], 0, 0, 1};
  double inverse[9];
  zrInvert3x3Double(map, inverse);
  // Both matrices are tested before either output is written, so toRef and toFrame never come from
  // different fits.
  if (!zr_affine::allFinite(map, 9) || !zr_affine::allFinite(inverse, 9)) {
    writeIdentity(toRef, toFrame);
    return false;
  }
  for (int i = 0; i < 6; ++i) {
    toFrame->m[i] = static_cast<float>(map[i]);
    toRef->m[i] = static_cast<float>(inverse[i]);
  }
  // The inverse of an affine map is affine too, so the last row is set exactly instead of copying
  // rounding errors from the inversion.
  for (ZRTransform3x3* t : {toRef, toFrame}) {
    t->m[6] = 0;
    t->m[7] = 0;
    t->m[8] = 1;
  }
  return true;
}

// The callback receives the refinement's weights and their number m and fits the similarity with
// them, so both describe the same weighted pairs. simArea is separate from select because AllPairs
// has no centre or radius to hand on.
template <class Select>
bool refineContext(const ZRTrackerContext* context, ZRAffineParams* params, Select select,
                   const char* name, bool logFailure, float* similarity, Neighbourhood simArea) {
  const ContextPairs pairs{context};
  return zr_affine::refine(pairs, params->p, select, name, logFailure,
                           [&](const float* weights, int32_t m) {
                             if (!similarity) return;
                             zrFitSimilarityToContext(context, similarity, weights, simArea.cx,
                                                      simArea.cy, simArea.radius, m);
                           })
      .ran;
}

float measuredError(const ZRTrackerContext* context, const ZRAffineParams* params, int32_t cx,
                    int32_t cy, int32_t radius, bool* measured) {
  return zr_affine::medianError(ContextPairs{context}, params->p, Neighbourhood{cx, cy, radius},
                                true, "Memory allocation failed: getMedianError", measured);
}

}  // namespace

void zrFitAffineAll(const ZRTrackerContext* context, ZRAffineParams* params) {
  zr_affine::fitLeastSquares(ContextPairs{context}, params->p, AllPairs{}, nullptr);
}

void zrFitAffineLocal(const ZRTrackerContext* context, ZRAffineParams* params, int32_t cx,
                      int32_t cy, int32_t radius) {
  zr_affine::fitLeastSquares(ContextPairs{context}, params->p, Neighbourhood{cx, cy, radius},
                             nullptr);
}

void zrFitAffineWeightedAll(const ZRTrackerContext* context, ZRAffineParams* params,
                            const float* weights) {
  zr_affine::fitLeastSquares(ContextPairs{context}, params->p, AllPairs{}, weights);
}

void zrFitAffineWeightedLocal(const ZRTrackerContext* context, ZRAffineParams* params,
                              const float* weights, int32_t cx, int32_t cy, int32_t radius) {
  zr_affine::fitLeastSquares(ContextPairs{context}, params->p, Neighbourhood{cx, cy, radius},
                             weights);
}

void zrAffineResidualsLocal(const ZRTrackerContext* context, const ZRAffineParams* params,
                            float* residuals, int32_t cx, int32_t cy, int32_t radius,
                            int32_t* count) {
  *count = zr_affine::residuals(ContextPairs{context}, params->p, residuals,
                                Neighbourhood{cx, cy, radius});
}

void zrAffineResidualsAll(const ZRTrackerContext* context, const ZRAffineParams* params,
                          float* residuals) {
  // The returned number is dropped; over all pairs it is the kept count, which the caller has.
  zr_affine::residuals(ContextPairs{context}, params->p, residuals, AllPairs{});
}

bool RefineA(const ZRTrackerContext* context, ZRAffineParams* params, int32_t cx, int32_t cy,
             int32_t radius, float* similarity) {
  return refineContext(context, params, Neighbourhood{cx, cy, radius},
                       "Memory allocation failed: RefineA", true, similarity,
                       Neighbourhood{cx, cy, radius});
}

bool zrRefineAffineGlobal(const ZRTrackerContext* context, ZRAffineParams* params,
                          float* similarity) {
  return refineContext(context, params, AllPairs{},
                       "Memory allocation failed: zrRefineAffineGlobal", true, similarity,
                       Neighbourhood{0, 0, kGlobalRadius});
}

void zrRefineAffineGlobalBasic(const ZRTrackerContext* context, ZRAffineParams* params) {
  zrRefineAffineGlobal(context, params, nullptr);
}

float getMedianError(const ZRTrackerContext* context, const ZRAffineParams* params, int32_t cx,
                     int32_t cy, int32_t radius) {
  return measuredError(context, params, cx, cy, radius, nullptr);
}

// Tries the neighbourhood first and all pairs second, then passes the winner through the checks at
// the end. The order of those checks fixes what the caller sees: lack of memory comes before a bad
// fit, and a bad fit before the acceptance limit.
float zrFitLocalAffine(const ZRTrackerContext* context, ZRTransform3x3* toRef,
                       ZRTransform3x3* toFrame, int32_t cx, int32_t cy, int32_t r,
                       float* similarity) {
  const int32_t n = context->keptCount;
  // High enough that an ordinary global error beats it when no local fit was made.
  float error = 999.0f;
  int32_t within1 = 0, within2 = 0, within3 = 0;
  ZRAffineParams fit = {};
  bool tryGlobal = n >= 1;
  // Without its work memory a fit is no measure of the block's motion.
  bool measured = true;
  // With 30 pairs or fewer the three counts stay 0, so the block goes straight to the global fit
  // and its error is taken over kGlobalRadius.
  if (n >= 31) {
    const ContextPairs pairs{context};
    within1 = zr_affine::countSelected(pairs, Neighbourhood{cx, cy, r});
    within2 = zr_affine::countSelected(pairs, Neighbourhood{cx, cy, 2 * r});
    within3 = zr_affine::countSelected(pairs, Neighbourhood{cx, cy, 3 * r});
    // The smallest of three radii that holds 30 pairs. For r = 40 and counts of 20, 34 and 60 the
    // fit uses radius 80.
    const int32_t radius = within1 >= 30 ? r : within2 >= 30 ? 2 * r : within3 >= 30 ? 3 * r : 0;
    if (radius > 0) {
      zrFitAffineLocal(context, &fit, cx, cy, radius);
      measured = RefineA(context, &fit, cx, cy, radius, similarity);
      // The error asks for 16 pairs only, so it can be measured closer to the block than the fit
      // was made: in the same example 20 pairs are enough for radius 40.
      const int32_t errorRadius = within1 >= 16 ? r : within2 >= 16 ? 2 * r : 3 * r;
      error = measuredError(context, &fit, cx, cy, errorRadius, &measured);
      // A NaN error also skips the global fit, and the finite test further down then turns it into
      // the identity and -1.
      if (error <= 1.0f || std::isnan(error)) tryGlobal = false;
    }
  }
  if (tryGlobal) {
    ZRAffineParams global;
    zrFitAffineAll(context, &global);
    // The refinement stands left of && so that it runs even if measured is already false. It also
    // overwrites similarity, which keeps the global values even when the local fit wins.
    measured = zrRefineAffineGlobal(context, &global, similarity) && measured;
    const int32_t errorRadius = within1 >= 16   ? r
                                : within2 >= 16 ? 2 * r
                                : within3 >= 16 ? 3 * r
                                                : kGlobalRadius;
    const float globalError = measuredError(context, &global, cx, cy, errorRadius, &measured);
    // On a tie the local fit stays; a NaN global error loses as well, since the comparison is
    // false.
    if (globalError < error) {
      error = globalError;
      fit = global;
    }
  }
  if (!measured) {
    writeIdentity(toRef, toFrame);
    return kFitWithoutMemory;
  }
  // Without any fit the parameters would be unset; the identity stands in.
  if (error > 50.0f || n <= 3) {
    writeIdentity(toRef, toFrame);
    return -1.0f;
  }
  // A fit that is not finite has no error worth the name: all-NaN residuals have the median 0.
  if (!writeTransforms(fit, toRef, toFrame) || !std::isfinite(error)) {
    writeIdentity(toRef, toFrame);
    return -1.0f;
  }
  // A finite fit with an error between this limit and 50 returns -1 but leaves its matrices in
  // place. With an errorFactor of 1, an error of 4.2 is returned, 12 gives -1 with the fitted
  // matrices, and 60 gives -1 with the identity.
  return error < 5.0f * context->errorFactor ? error : -1.0f;
}

float zrFitLocalAffineBasic(const ZRTrackerContext* context, ZRTransform3x3* toRef,
                            ZRTransform3x3* toFrame, int32_t cx, int32_t cy, int32_t r) {
  return zrFitLocalAffine(context, toRef, toFrame, cx, cy, r, nullptr);
}

bool zrFitGlobalAffine(const ZRTrackerContext* context, ZRTransform3x3* toRef,
                       ZRTransform3x3* toFrame) {
  ZRAffineParams fit;
  zrFitAffineAll(context, &fit);
  if (!zrRefineAffineGlobal(context, &fit, nullptr)) {
    writeIdentity(toRef, toFrame);
    return false;
  }
  // The result is not passed on: a fit that is not finite leaves the identity and still returns
  // true, as false here means lack of memory.
  writeTransforms(fit, toRef, toFrame);
  return true;
}
