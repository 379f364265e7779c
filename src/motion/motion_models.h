// Motion found as models rather than per block: an exhaustive two-point search for the dominant
// similarity motion with 3-pixel inliers and a refit, a segmentation of the pairs into up to 100
// such motions with a choice among them, and a translation-only search.
#pragma once

#include <cstdint>

#include "motion/point_pairs.h"
#include "motion/transform.h"

struct ZRMotionModel {
  // The similarity of the reference points, centred on the frame centre, onto their displacements.
  float a, b, c, d;
  ZRTransform3x3 transform;  // [1 + c, d, a; -d, 1 + c, b; 0, 0, 1] on centred coordinates.
  float angle;               // atan2(d, 1 + c), radians.
  float scale;
  int32_t inlierCount;
  int32_t* inliers;  // inlierCount indices into the pairs, owned; null when there are none.
};

// The dominant similarity motion of the pairs. Without two pairs, or when memory runs out, the
// model is the reset one: zeros, the identity, scale 1 and no inliers. Release it afterwards.
void zrFindSimilarityMotion(ZRMotionModel* model, const ZRPointPair* pairs, int32_t n,
                            int32_t width, int32_t height);

// Splits the pairs into motions, each taking the inliers the earlier ones left, and returns the
// one zrChooseMotionModel picks, its inlier indices referring to `pairs` (-1 for one not found).
void zrSegmentMotions(ZRMotionModel* model, const ZRPointPair* pairs, int32_t n, int32_t width,
                      int32_t height);

// Scores each model by small horizontal motion (about -30), wide extent and many inliers, a third
// each, and returns the first best; 0 when none scores above 0, -1 without models.
int32_t zrChooseMotionModel(const ZRPointPair* const* inlierSets, const int32_t* counts,
                            int32_t models);

// The displacement shared by most pairs within 3 pixels, as the model's transform, and the number
// of those pairs.
void zrFindTranslationMotion(ZRMotionModel* model, const ZRPointPair* pairs, int32_t n,
                             int32_t* inlierCount);

// The pairs whose displacement lies closer than `threshold` to (tx, ty).
int32_t zrCountTranslationInliers(const ZRPointPair* pairs, int32_t n, float tx, float ty,
                                  float threshold);

void zrReleaseMotionModel(ZRMotionModel* model);
