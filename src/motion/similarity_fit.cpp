/*
 * Fits a four-parameter similarity to point displacements by least squares, plain or weighted. The
 * workspace carries the state between steps: the plain fit stores the terms of each point and sums
 * them into the normal equations, and the solver turns the sums into a, b, c and d. The weighted
 * fit sums the stored terms again under new weights, so it must follow a plain fit of the same
 * points. The context variant runs both on the tracked pairs of one neighbourhood.
 */
#include "motion/similarity_fit.h"

#include <cmath>
#include <initializer_list>
#include <iterator>

#include "base/memory.h"
#include "motion/fit_neighbourhood.h"

bool zrCreateSimilarityFitWork(ZRSimilarityFitWork* work, int32_t m) {
  *work = {};
  // A count below 1 still allocates room for one point, so no block is asked for with size zero.
  const int64_t points = m < 1 ? 1 : m;
  // Each block is asked for only after the one before it, so that a failure logs one line.
  float** const blocks[] = {&work->targets, &work->positions, &work->pointRightHand,
                            &work->pointMatrix};
  // In the order of the blocks above; the two lists must change together.
  constexpr int64_t kFloatsPerPoint[] = {2, 2, 4, 10};
  for (size_t i = 0; i < std::size(blocks); ++i) {
    *blocks[i] = static_cast<float*>(
        zrMalloc(static_cast<uint64_t>(points * kFloatsPerPoint[i]) * sizeof(float)));
    if (!*blocks[i]) {
      // The workspace was cleared first, so the blocks not yet asked for are null here.
      zrReleaseSimilarityFitWork(work);
      return false;
    }
  }
  work->count = m;
  return true;
}

void zrReleaseSimilarityFitWork(ZRSimilarityFitWork* work) {
  for (float* array : {work->targets, work->positions, work->pointRightHand, work->pointMatrix}) {
    zrFree(array);
  }
  *work = {};
}

void zrBuildSimilarityNormalMatrix(ZRSimilarityFitWork* work) {
  for (float& sum : work->normalMatrix) sum = 0;
  for (int32_t i = 0; i < work->count; ++i) {
    const float x = work->positions[2 * i];
    const float y = work->positions[2 * i + 1];
    const float squares = x * x + y * y;
    float* terms = work->pointMatrix + 10 * i;
    // Each point adds the equation rows (1, 0, x, y) and (0, 1, y, -x). These are the products of
    // their columns; the last two columns give x y - y x = 0.
    const float values[10] = {1, 0, x, y, 1, y, -x, squares, 0, squares};
    for (int k = 0; k < 10; ++k) {
      terms[k] = values[k];
      work->normalMatrix[k] += values[k];
    }
  }
}

// Needs at least two different positions, or l22 becomes 0 and is divided by. Positions (0, 0) and
// (2, 0) with targets (0, 0) and (1, 0) give c = 0.5 and a = b = d = 0, a scale of 1.5.
void zrSolveSimilarity(ZRSimilarityFitWork* work) {
  const float* n = work->normalMatrix;
  const float* r = work->rightHand;
  // N11 = N00, N12 = N03, N13 = -N02, N23 = 0 and N33 = N22 for this model.
  const float l0 = std::sqrt(n[0]);
  const float l3 = n[3] / l0;
  const float l2 = n[2] / l0;
  // The square is the spread of the positions about their mean: for (0, 0) and (2, 0) it is 4 - 0
  // - 2 = 2.
  const float l22 = std::sqrt(n[7] - l3 * l3 - l2 * l2);
  const float y0 = r[0] / l0;
  const float y1 = r[1] / l0;
  const float y2 = (r[2] - l3 * y1 - l2 * y0) / l22;
  const float y3 = (r[3] + l2 * y1 - l3 * y0) / l22;
  // Back substitution runs from the last unknown to the first, as a and b need c and d.
  const float d = y3 / l22;
  const float c = y2 / l22;
  const float b = (y1 - l3 * c + l2 * d) / l0;
  const float a = (y0 - l2 * c - l3 * d) / l0;
  work->solution[0] = a;
  work->solution[1] = b;
  work->solution[2] = c;
  work->solution[3] = d;
}

void zrFitSimilarity(ZRSimilarityFitWork* work) {
  for (float& sum : work->rightHand) sum = 0;
  for (int32_t i = 0; i < work->count; ++i) {
    const float u = work->targets[2 * i];
    const float v = work->targets[2 * i + 1];
    const float x = work->positions[2 * i];
    const float y = work->positions[2 * i + 1];
    float* terms = work->pointRightHand + 4 * i;
    terms[0] = u;
    terms[1] = v;
    terms[2] = u * x + v * y;
    terms[3] = u * y - v * x;
    for (int k = 0; k < 4; ++k) work->rightHand[k] += terms[k];
  }
  zrBuildSimilarityNormalMatrix(work);
  zrSolveSimilarity(work);
}

void zrFitSimilarityWeighted(ZRSimilarityFitWork* work, const float* weights) {
  float weightSum = 0, sumX = 0, sumY = 0, sumSquares = 0;
  for (float& sum : work->rightHand) sum = 0;
  for (int32_t i = 0; i < work->count; ++i) {
    const float w = weights[i];
    const float* terms = work->pointRightHand + 4 * i;
    for (int k = 0; k < 4; ++k) work->rightHand[k] += w * terms[k];
    const float* matrix = work->pointMatrix + 10 * i;
    weightSum += w;
    // Entries 2, 3 and 7 of a point's terms are x, y and x^2 + y^2. With the weight sum they
    // determine all ten matrix entries.
    sumX += w * matrix[2];
    sumY += w * matrix[3];
    sumSquares += w * matrix[7];
  }
  float* n = work->normalMatrix;
  n[0] = n[4] = weightSum;
  n[1] = n[8] = 0;
  n[2] = sumX;
  n[3] = sumY;
  n[5] = sumY;
  n[6] = -sumX;
  n[7] = n[9] = sumSquares;
  zrSolveSimilarity(work);
}

void zrFitSimilarityToContext(const ZRTrackerContext* context, float out[4], const float* weights,
                              int32_t cx, int32_t cy, int32_t radius, int32_t m) {
  ZRSimilarityFitWork work;
  if (!zrCreateSimilarityFitWork(&work, m)) return;
  int32_t taken = 0;
  // Takes the first m pairs inside the neighbourhood in context order. Pairs outside use up no
  // weight, so weights must be numbered by the same test.
  for (int32_t i = 0; i < context->keptCount && taken < m; ++i) {
    const ZRPoint2f reference = context->referencePoints[i];
    if (!zrInAffineNeighbourhood(reference, cx, cy, radius)) continue;
    const ZRPoint2f tracked = context->trackedPoints[i];
    work.positions[2 * taken] = tracked.x;
    work.positions[2 * taken + 1] = tracked.y;
    // The target leads from the tracked point back to the reference point, which sets the
    // direction of the fitted map.
    work.targets[2 * taken] = reference.x - tracked.x;
    work.targets[2 * taken + 1] = reference.y - tracked.y;
    ++taken;
  }
  // Fewer than m pairs may lie inside, and the arrays are filled only that far.
  work.count = taken;
  zrFitSimilarity(&work);
  // The plain fit above is run for its stored point terms; its solution is overwritten here.
  zrFitSimilarityWeighted(&work, weights);
  for (int k = 0; k < 4; ++k) out[k] = work.solution[k];
  zrReleaseSimilarityFitWork(&work);
}
