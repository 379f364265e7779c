// Least-squares fit of a four-parameter similarity (translation, rotation, uniform scale) through
// its 4 x 4 normal equations, whose fixed structure leaves a Cholesky factor with two square roots.
#pragma once

#include <cstdint>

#include "motion/tracker_context.h"

// Target (u, v) of a position (x, y): u = a + c x + d y, v = b + c y - d x. As a map of p onto
// p + (u, v) this is [1 + c, d, a; -d, 1 + c, b; 0, 0, 1].
struct ZRSimilarityFitWork {
  int32_t count;
  float* targets;         // (u, v) per point.
  float* positions;       // (x, y) per point.
  float* pointRightHand;  // (u, v, u x + v y, u y - v x) per point.
  float rightHand[4];
  float* pointMatrix;      // (1, 0, x, y, 1, y, -x, x^2 + y^2, 0, x^2 + y^2) per point.
  float normalMatrix[10];  // Upper triangle, row by row: N00 N01 N02 N03 N11 N12 N13 N22 N23 N33.
  float solution[4];       // a, b, c, d.
};

// Sets the count and allocates every array for m points. Returns false, with nothing allocated,
// when memory runs out.
bool zrCreateSimilarityFitWork(ZRSimilarityFitWork* work, int32_t m);
void zrReleaseSimilarityFitWork(ZRSimilarityFitWork* work);

// Fills the point matrix terms and sums them into the normal matrix (zero for no points).
void zrBuildSimilarityNormalMatrix(ZRSimilarityFitWork* work);
// Solves the normal equations in the workspace into the solution.
void zrSolveSimilarity(ZRSimilarityFitWork* work);
// The plain fit of the count points.
void zrFitSimilarity(ZRSimilarityFitWork* work);
// Refits with one weight per point, from the point terms of zrFitSimilarity.
void zrFitSimilarityWeighted(ZRSimilarityFitWork* work, const float* weights);

// The weighted similarity that carries the tracked positions of the context's pairs within the
// neighbourhood (cx, cy, radius) onto their reference points; weight k belongs to the k-th pair
// taken, of m. Writes (a, b, c, d) to out, or leaves it when memory runs out.
void zrFitSimilarityToContext(const ZRTrackerContext* context, float out[4], const float* weights,
                              int32_t cx, int32_t cy, int32_t radius, int32_t m);
