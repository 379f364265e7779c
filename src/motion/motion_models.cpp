/*
 * Fits motions to point pairs by trying candidates and counting the pairs that agree. The
 * similarity search centres the pairs, fits each couple of them, keeps the largest inlier set and
 * refits on it. Segmentation repeats that search on a shrinking copy of the pairs, lets the
 * scoring function choose among the results and translates the winner's inliers back to the
 * caller's indices. Inlier arrays pass from the search to the model and are freed by
 * zrReleaseMotionModel; the translation search allocates none.
 */
#include "motion/motion_models.h"

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "motion/similarity_fit.h"

namespace {

// The square of 3 pixels, which spares a root per test.
constexpr float kInlierDistanceSquared = 9.0f;
constexpr int32_t kMostModels = 100;
// Weight of each of the three shares in a score; a model that is best in all of them gets about
// 100.
constexpr float kThird = 33.333332f;

void resetModel(ZRMotionModel* model) {
  *model = {};
  model->transform = kIdentityTransform;
  model->scale = 1.0f;
}

// Pairs as the search sees them: centred positions and their displacements.
struct Centred {
  ZRBuffer<float> positions;      // (X, Y) per pair.
  ZRBuffer<float> displacements;  // (dx, dy) per pair.

  bool build(const ZRPointPair* pairs, int32_t n, int32_t width, int32_t height) {
    if (!positions.allocate(2 * int64_t{n}) || !displacements.allocate(2 * int64_t{n}))
      return false;
    const float cx = static_cast<float>(width) * 0.5f;
    const float cy = static_cast<float>(height) * 0.5f;
    for (int32_t i = 0; i < n; ++i) {
      positions[2 * i] = pairs[i].x - cx;
      positions[2 * i + 1] = pairs[i].y - cy;
      displacements[2 * i] = (pairs[i].tx - cx) - (pairs[i].x - cx);
      displacements[2 * i + 1] = (pairs[i].ty - cy) - (pairs[i].y - cy);
    }
    return true;
  }

  // Compares the displacement predicted at the pair's position with the measured one. The bound is
  // strict: an error of (3, 0) gives 9 and is out, (2.9, 0) gives 8.41 and is in. A NaN makes the
  // comparison false, so a solution holding one explains nothing.
  bool explains(const float* s, int32_t k) const {
    const float X = positions[2 * k], Y = positions[2 * k + 1];
    const float ex = s[0] + s[2] * X + s[3] * Y - displacements[2 * k];
    const float ey = s[1] + s[2] * Y - s[3] * X - displacements[2 * k + 1];
    return ex * ex + ey * ey < kInlierDistanceSquared;
  }
};

// Gathers the chosen pairs into the front of the work arrays; work must have been created for at
// least count pairs.
void fillWork(ZRSimilarityFitWork* work, const Centred& centred, const int32_t* indices,
              int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = indices[k];
    work->positions[2 * k] = centred.positions[2 * i];
    work->positions[2 * k + 1] = centred.positions[2 * i + 1];
    work->targets[2 * k] = centred.displacements[2 * i];
    work->targets[2 * k + 1] = centred.displacements[2 * i + 1];
  }
}

void describe(ZRMotionModel* model, const float* s) {
  model->a = s[0];
  model->b = s[1];
  model->c = s[2];
  model->d = s[3];
  // The fit describes displacements, so the identity is added to get a transform that yields the
  // moved position itself.
  model->transform = {{1 + s[2], s[3], s[0], -s[3], 1 + s[2], s[1], 0, 0, 1}};
  model->angle = static_cast<float>(std::atan2(static_cast<double>(s[3]), 1.0 + s[2]));
  // For c = 0 and d = 1 the angle is pi / 4 and the scale 1 / 0.7071 = 1.414, the length of (1 +
  // c, d).
  const float sine = std::sin(model->angle);
  // Without a turn the scale is the length of the diagonal term; d / sin would be 0 / 0.
  model->scale = sine != 0 ? s[3] / sine : std::fabs(1 + s[2]);
}

}  // namespace

void zrReleaseMotionModel(ZRMotionModel* model) {
  // The count decides whether there is an array to free, so the model must have been reset or
  // filled before. Clearing both fields makes a second call harmless.
  if (model->inlierCount >= 1) zrFree(model->inliers);
  model->inliers = nullptr;
  model->inlierCount = 0;
}

void zrFindSimilarityMotion(ZRMotionModel* model, const ZRPointPair* pairs, int32_t n,
                            int32_t width, int32_t height) {
  // Resetting first leaves a releasable model on every early return. It frees nothing, so a model
  // that still owns inliers has to be released before it is passed in again.
  resetModel(model);
  if (n < 2) return;
  Centred centred;
  ZRBuffer<int32_t> best, trial;
  ZRSimilarityFitWork two;
  if (!centred.build(pairs, n, width, height) || !best.allocate(n) || !trial.allocate(n) ||
      !zrCreateSimilarityFitWork(&two, 2)) {
    return;
  }
  int32_t bestCount = 0;
  // Tries all n (n - 1) / 2 couples and tests every pair against each, so the cost grows with the
  // cube of n: 100 pairs mean 4950 fits and 495000 tests.
  for (int32_t i = 0; i + 1 < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      const int32_t chosen[2] = {i, j};
      fillWork(&two, centred, chosen, 2);
      zrFitSimilarity(&two);
      int32_t count = 0;
      for (int32_t k = 0; k < n; ++k) {
        // Indices are collected in ascending order, which zrSegmentMotions relies on when it takes
        // the inliers out.
        if (centred.explains(two.solution, k)) trial[count++] = k;
      }
      // Strictly more, so the earliest couple wins a tie.
      if (count > bestCount) {
        bestCount = count;
        std::memcpy(best.data(), trial.data(), sizeof(int32_t) * static_cast<size_t>(count));
      }
    }
  }
  zrReleaseSimilarityFitWork(&two);
  if (bestCount == 0) return;
  ZRSimilarityFitWork all;
  if (!zrCreateSimilarityFitWork(&all, bestCount)) return;
  // The refit uses all inliers of the best couple; the set is not counted again with the new
  // solution.
  fillWork(&all, centred, best.data(), bestCount);
  zrFitSimilarity(&all);
  describe(model, all.solution);
  zrReleaseSimilarityFitWork(&all);
  model->inlierCount = bestCount;
  // The model takes over the array, which has room for n indices although only bestCount are set.
  model->inliers = best.release();
}

int32_t zrChooseMotionModel(const ZRPointPair* const* inlierSets, const int32_t* counts,
                            int32_t models) {
  if (models < 1) return -1;
  if (models == 1) return 0;
  ZRBuffer<float> motion, area;
  if (!motion.allocate(models) || !area.allocate(models)) return 0;
  float mostMotion = 0, mostArea = 0, mostSupport = 0;
  for (int32_t m = 0; m < models; ++m) {
    float minX = 2147483648.0f, minY = 2147483648.0f;
    float maxX = -2147483648.0f, maxY = -2147483648.0f;
    float sum = 0;
    for (int32_t k = 0; k < counts[m]; ++k) {
      const ZRPointPair& p = inlierSets[m][k];
      // Distance of the horizontal displacement from -30: a displacement of -30 adds 0, one of 0
      // adds 30.
      sum += std::fabs(p.tx - p.x + 30);
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    motion[m] = counts[m] > 0 ? sum / static_cast<float>(counts[m]) : 0;
    area[m] = (maxX - minX) * (maxY - minY);
    mostMotion = std::max(mostMotion, motion[m]);
    mostArea = std::max(mostArea, area[m]);
    mostSupport = std::max(mostSupport, static_cast<float>(counts[m]));
  }
  // A largest value of 0 leaves nothing to compare by; that share counts as 0.
  const auto share = [](float value, float most) { return most > 0 ? value / most : 0.0f; };
  int32_t chosen = 0;
  float bestScore = 0;
  for (int32_t m = 0; m < models; ++m) {
    // With motions 10 and 20, areas 100 and 400 and counts 8 and 10, the first model scores 33.3 *
    // (0.5 + 0.25 + 0.8) = 51.7 and the second 33.3 * (0 + 1 + 1) = 66.7, so the second is chosen.
    const float score = kThird * (1 - share(motion[m], mostMotion)) +
                        kThird * share(area[m], mostArea) +
                        kThird * share(static_cast<float>(counts[m]), mostSupport);
    if (score > bestScore) {
      bestScore = score;
      chosen = m;
    }
  }
  return chosen;
}

void zrSegmentMotions(ZRMotionModel* model, const ZRPointPair* pairs, int32_t n, int32_t width,
                      int32_t height) {
  resetModel(model);
  ZRBuffer<ZRPointPair> working;
  ZRBuffer<ZRMotionModel> found;
  ZRBuffer<ZRPointPair*> sets;
  ZRBuffer<int32_t> counts;
  if (n < 1 || !working.allocate(n) || !found.allocate(kMostModels) ||
      !sets.allocateZeroed(kMostModels) || !counts.allocate(kMostModels)) {
    return;
  }
  // The loop compacts this copy in place; the caller's pairs stay intact for the index lookup at
  // the end.
  std::memcpy(working.data(), pairs, sizeof(ZRPointPair) * static_cast<size_t>(n));
  int32_t remaining = n;
  int32_t models = 0;
  while (remaining >= 5 && models < kMostModels) {
    ZRMotionModel next;
    zrFindSimilarityMotion(&next, working.data(), remaining, width, height);
    // The search returns the largest set it found, and repeating it on the same pairs would find
    // no more, so a small set ends the segmentation.
    if (next.inlierCount <= 4) {
      zrReleaseMotionModel(&next);
      break;
    }
    auto* set = static_cast<ZRPointPair*>(
        zrMalloc(sizeof(ZRPointPair) * static_cast<uint64_t>(next.inlierCount)));
    if (!set) {
      zrReleaseMotionModel(&next);
      break;
    }
    // Take the inliers out; the others keep their order.
    int32_t kept = 0;
    int32_t k = 0;
    for (int32_t i = 0; i < remaining; ++i) {
      // One pass suffices because the inlier indices ascend. kept never exceeds i, so no unread
      // pair is overwritten.
      if (k < next.inlierCount && next.inliers[k] == i) {
        set[k++] = working[i];
      } else {
        working[kept++] = working[i];
      }
    }
    remaining = kept;
    // A plain copy that hands the inlier array to found; next is therefore not released.
    found[models] = next;
    sets[models] = set;
    counts[models] = next.inlierCount;
    ++models;
  }
  const int32_t best = zrChooseMotionModel(sets.data(), counts.data(), models);
  if (best >= 0) {
    *model = found[best];
    for (int32_t k = 0; k < model->inlierCount; ++k) {
      // From the second round on, inlier indices refer to the compacted copy, so each inlier is
      // looked up by value in the original pairs. Equal pairs all get the index of the first one.
      const ZRPointPair& inlier = sets[best][k];
      int32_t index = -1;
      for (int32_t i = 0; i < n && index < 0; ++i) {
        if (pairs[i] == inlier) index = i;
      }
      if (index < 0) zrLogError("Vituiksi meni, ei pitas menna koskaan tanne!!!");
      model->inliers[k] = index;
    }
  }
  for (int32_t m = 0; m < models; ++m) {
    zrFree(sets[m]);
    // The chosen model's inliers now belong to the caller and must survive this cleanup.
    if (m != best) zrReleaseMotionModel(&found[m]);
  }
}

void zrFindTranslationMotion(ZRMotionModel* model, const ZRPointPair* pairs, int32_t n,
                             int32_t* inlierCount) {
  resetModel(model);
  int32_t bestCount = 0;
  float bestX = 0, bestY = 0;
  // Each pair's own displacement is a candidate and the first with the most support wins. It is
  // kept as it is, without averaging over its inliers; without pairs the transform is the identity
  // and the count 0.
  for (int32_t i = 0; i < n; ++i) {
    const float tx = pairs[i].tx - pairs[i].x;
    const float ty = pairs[i].ty - pairs[i].y;
    const int32_t count = zrCountTranslationInliers(pairs, n, tx, ty, 3.0f);
    if (count > bestCount) {
      bestCount = count;
      bestX = tx;
      bestY = ty;
    }
  }
  *inlierCount = bestCount;
  model->transform = {{1, 0, bestX, 0, 1, bestY, 0, 0, 1}};
}

int32_t zrCountTranslationInliers(const ZRPointPair* pairs, int32_t n, float tx, float ty,
                                  float threshold) {
  int32_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    const float ex = pairs[j].tx - pairs[j].x - tx;
    const float ey = pairs[j].ty - pairs[j].y - ty;
    count += ex * ex + ey * ey < threshold * threshold;
  }
  return count;
}
