/*
 * Fits motion models to synthetic point pairs whose true motion is known, then checks crop
 * rectangles derived from such maps. One helper draws the pairs from a seeded generator; the tests
 * add outliers by shifting chosen targets, so a robust fit must ignore them to meet its tolerance.
 * Degenerate input, such as no pairs, coincident points or a zero divisor, has its own expected
 * result, often the identity or untouched output. A fitted map is judged by where it sends points
 * as well as by its parameters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "apply_transform.h"
#include "motion/affine_fit_array.h"
#include "motion/crop_geometry.h"
#include "motion/motion_models.h"
#include "support/intercept.h"
#include "support/scene.h"

namespace {

// Each pair holds a source point and its mapped target. The noise is drawn even when its factor is
// 0, so one seed gives the same source points with or without noise. The draws follow in a fixed
// order because a braced list is evaluated from left to right.
std::vector<ZRPointPair> pairsOf(const Affine& truth, int32_t n, uint32_t seed, float noise = 0) {
  Random random(seed);
  std::vector<ZRPointPair> pairs;
  for (int32_t i = 0; i < n; ++i) {
    const float x = random.uniform(10, 630), y = random.uniform(10, 470);
    double tx, ty;
    truth.apply(x, y, &tx, &ty);
    pairs.push_back({x, y, static_cast<float>(tx) + noise * random.normal(),
                     static_cast<float>(ty) + noise * random.normal()});
  }
  return pairs;
}

TEST(AffineFitArray, BlockFitRecoversTheMotionOrRefuses) {
  const Affine truth = Affine::motion(1.0, 1.0, 3.0, -2.0, 320, 240);
  std::vector<ZRPointPair> pairs = pairsOf(truth, 300, 1, 0.1f);
  // Every sixth pair, 50 of the 300, is off by 40 pixels. A plain average would move by 40 / 6,
  // about 6.7 pixels, far beyond the 0.1 allowed below.
  for (int32_t i = 0; i < 300; i += 6) pairs[i].tx += 40;  // Outliers.
  ZRTransform3x3 toRef, toFrame;
  EXPECT_EQ(zrFitLocalAffineArray(pairs.data(), 300, &toRef, &toFrame, 320, 240, 150), 0);
  double fx, fy, ex, ey;
  applyTransform(toFrame, 320, 240, &fx, &fy);
  truth.apply(320, 240, &ex, &ey);
  EXPECT_LT(std::hypot(fx - ex, fy - ey), 0.1);
  // The backward map is fed the true target, not the forward map's output, so an error shared by
  // both maps cannot cancel out.
  applyTransform(toRef, ex, ey, &fx, &fy);
  EXPECT_LT(std::hypot(fx - 320, fy - 240), 0.1);

  // Without pairs the global fit finds no inliers: -1, and the matrices stay as they were.
  ZRTransform3x3 untouched = {{9, 9, 9, 9, 9, 9, 9, 9, 9}}, alsoUntouched = untouched;
  EXPECT_EQ(zrFitLocalAffineArray(pairs.data(), 0, &untouched, &alsoUntouched, 0, 0, 10), -1);
  EXPECT_EQ(untouched.m[0], 9);
  EXPECT_EQ(alsoUntouched.m[4], 9);
}

// The forms that no block fit calls: unit weights give the plain fits bit for bit, and the global
// fit recovers the motion past outliers with toRef its inverse.
TEST(AffineFitArray, WeightedAndGlobalFormsAgreeWithThePlainOnes) {
  const Affine truth = Affine::motion(-0.8, 1.02, -5.0, 4.0, 320, 240);
  std::vector<ZRPointPair> pairs = pairsOf(truth, 200, 4, 0.1f);
  for (int32_t i = 0; i < 200; i += 9) pairs[i].ty -= 30;
  // Multiplying by 1 is exact in floating point, so equality without tolerance is fair. Adding the
  // terms in another order in just one of the two forms could change the last bits and fail here.
  const std::vector<float> ones(200, 1.0f);
  float plain[6], weighted[6];
  zrFitAffineAllArray(pairs.data(), 200, plain);
  zrFitAffineWeightedAllArray(pairs.data(), 200, weighted, ones.data());
  for (int k = 0; k < 6; ++k) EXPECT_EQ(weighted[k], plain[k]) << "parameter " << k;
  zrFitAffineLocalArray(pairs.data(), 200, plain, 320, 240, 250);
  zrFitAffineWeightedLocalArray(pairs.data(), 200, weighted, ones.data(), 320, 240, 250);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(weighted[k], plain[k]) << "parameter " << k;

  ZRTransform3x3 toRef, toFrame;
  zrFitGlobalAffineArray(pairs.data(), 200, &toRef, &toFrame);
  // The second point lies far from the first, so a wrong linear part shows up even if the
  // translation fits at one of them.
  for (const auto& [x, y] : {std::pair{100.0, 100.0}, std::pair{320.0, 240.0}}) {
    double fx, fy, ex, ey, bx, by;
    applyTransform(toFrame, x, y, &fx, &fy);
    truth.apply(x, y, &ex, &ey);
    EXPECT_LT(std::hypot(fx - ex, fy - ey), 0.1) << x << ", " << y;
    applyTransform(toRef, ex, ey, &bx, &by);
    EXPECT_LT(std::hypot(bx - x, by - y), 0.1) << x << ", " << y;
  }
  // The residuals of every pair in slot order: the outliers stand 30 pixels off.
  std::vector<float> residuals(200);
  const float fitted[6] = {toFrame.m[0], toFrame.m[1], toFrame.m[2],
                           toFrame.m[3], toFrame.m[4], toFrame.m[5]};
  zrAffineResidualsAllArray(pairs.data(), 200, fitted, residuals.data());
  // The threshold of 20 lies between the small noise and the shift of 30, so it separates the 23
  // shifted pairs only if the fit itself has ignored them.
  for (int32_t i = 0; i < 200; ++i) EXPECT_EQ(residuals[i] > 20, i % 9 == 0) << "pair " << i;
}

// Whatever allocation fails, the matrices are either untouched or a finite map, never unset
// parameters.
TEST(AffineFitArray, BlockFitWithoutMemoryWritesNothingUnset) {
  const std::vector<ZRPointPair> pairs = pairsOf({1, 0, 3, 0, 1, 1}, 20, 8, 0.2f);
  refuseEachAllocation([&](const AllocationWatch&) {
    // The matrices are refilled on every run, so a value left from an earlier run cannot pass for
    // a result.
    ZRTransform3x3 toRef = {{7, 7, 7, 7, 7, 7, 7, 7, 7}}, toFrame = toRef;
    const int32_t result = zrFitLocalAffineArray(pairs.data(), 20, &toRef, &toFrame, 100, 100, 50);
    // The true m[0] is 1, so a 7 means that nothing was written. A written map must be finite even
    // when the call returns -1; any other result must also come close to the true shift of 3.
    if (toFrame.m[0] != 7) {
      for (const float v : toFrame.m) EXPECT_TRUE(std::isfinite(v));
      EXPECT_TRUE(result == -1 || std::fabs(toFrame.m[2] - 3) < 0.2f);
    }
  });
}

TEST(AffineFitArray, RefinementCountsItsInliersAndNeighbourhoodSumsFirst) {
  // Equal residuals leave no spread: the refinement stops at once and reports no inliers.
  const ZRPointPair still[4] = {{0, 0, 0, 0}, {10, 0, 10, 0}, {0, 10, 0, 10}, {10, 10, 10, 10}};
  float params[6] = {1, 0, 0, 0, 1, 0};
  EXPECT_EQ(zrRefineAffineGlobalArray(still, 4, params), 0);
  EXPECT_EQ(params[0], 1);
  std::vector<ZRPointPair> noisy = pairsOf({1, 0, 2, 0, 1, 1}, 50, 3, 0.3f);
  // One target off by 30 moves the mean of the 50 targets by 0.6, so the plain fit starts out
  // biased. The refinement has to drop that pair, hence at most 49 inliers.
  noisy[0].tx += 30;
  zrFitAffineAllArray(noisy.data(), 50, params);
  const int32_t inliers = zrRefineAffineGlobalArray(noisy.data(), 50, params);
  EXPECT_GE(inliers, 40);
  EXPECT_LE(inliers, 49);
  EXPECT_NEAR(params[2], 2, 0.2);
  // |dx| 0.6 and |dy| R - 0.5 sum to R: outside here.
  const ZRPointPair pair = {100.6f, 109.5f, 0, 0};
  float residuals[1];
  int32_t count = -1;
  const float identity[6] = {1, 0, 0, 0, 1, 0};
  // The sum 0.6 + 9.5 = 10.1 reaches the radius of 10, so the pair is left out. Truncating each
  // part first would give 0 + 9 = 9, and the straight-line distance is about 9.52; either would
  // wrongly let it in.
  zrAffineResidualsLocalArray(&pair, 1, identity, residuals, 100, 100, 10, &count);
  EXPECT_EQ(count, 0);
}

TEST(MotionModels, SimilaritySearchFindsTheDominantMotion) {
  std::vector<ZRPointPair> pairs = pairsOf({1, 0, 4, 0, 1, -3}, 30, 4);
  ZRMotionModel model;
  zrFindSimilarityMotion(&model, pairs.data(), 30, 640, 480);
  EXPECT_EQ(model.inlierCount, 30);
  EXPECT_NEAR(model.a, 4, 1e-3);
  EXPECT_NEAR(model.b, -3, 1e-3);
  EXPECT_NEAR(model.c, 0, 1e-4);
  EXPECT_NEAR(model.d, 0, 1e-4);
  EXPECT_NEAR(model.transform.m[2], 4, 1e-3);
  EXPECT_FALSE(std::isnan(model.scale));  // d may be exactly 0 here.
  EXPECT_NEAR(model.scale, 1, 1e-3);
  zrReleaseMotionModel(&model);
  // A half turn about the frame centre, on whole pixels so that d comes out exactly 0: the scale
  // is |1 + c| = 1, where d / sin(pi) would give 0.
  std::vector<ZRPointPair> turned;
  for (int32_t i = 0; i < 12; ++i) {
    // The product is taken before the remainder: for i = 11, x = 40 + 407 = 447 and y = 30 + 583 %
    // 420 = 193. Whole numbers of this size are exact in float, and so are the targets 193 and
    // 287.
    const auto x = static_cast<float>(40 + 37 * i % 560), y = static_cast<float>(30 + 53 * i % 420);
    turned.push_back({x, y, 640 - x, 480 - y});
  }
  zrFindSimilarityMotion(&model, turned.data(), 12, 640, 480);
  EXPECT_EQ(model.inlierCount, 12);
  // The scale check below tests the special case only if this value is exactly 0, so a near miss
  // must stop the test.
  ASSERT_EQ(model.d, 0.0f);
  EXPECT_NEAR(model.c, -2, 1e-4);
  EXPECT_EQ(model.scale, 1.0f);
  zrReleaseMotionModel(&model);
  // One pair cannot fix a turn and a scale as well as a shift, so the search falls back to the
  // identity with no inliers.
  zrFindSimilarityMotion(&model, pairs.data(), 1, 640, 480);
  EXPECT_EQ(model.inlierCount, 0);
  EXPECT_EQ(model.transform, kIdentityTransform);
  EXPECT_EQ(model.scale, 1.0f);
}

TEST(MotionModels, SegmentationSplitsTwoGroupsAndChoosesOne) {
  std::vector<ZRPointPair> pairs = pairsOf({1, 0, 10, 0, 1, 0}, 20, 5);
  const std::vector<ZRPointPair> second = pairsOf({1, 0, -30, 0, 1, 5}, 20, 6);
  pairs.insert(pairs.end(), second.begin(), second.end());
  ZRMotionModel model;
  zrSegmentMotions(&model, pairs.data(), 40, 640, 480);
  // The second group moves by -30, the motion the score prefers.
  ASSERT_EQ(model.inlierCount, 20);
  EXPECT_NEAR(model.a, -30, 1e-3);
  // The inliers are indices into the array as passed in, in rising order: the second group fills
  // slots 20 to 39.
  for (int32_t k = 0; k < 20; ++k) EXPECT_EQ(model.inliers[k], 20 + k);
  zrReleaseMotionModel(&model);
}

TEST(MotionModels, ChoiceScoresSafelyAndTranslationCounts) {
  const ZRPointPair still[2] = {{5, 5, 5, 5}, {5, 5, 5, 5}};
  const ZRPointPair* sets[2] = {still, still};
  const int32_t counts[2] = {2, 2};
  // Every area is 0: that share counts 0 instead of making every score NaN; the tie takes the
  // first.
  EXPECT_EQ(zrChooseMotionModel(sets, counts, 2), 0);
  EXPECT_EQ(zrChooseMotionModel(sets, counts, 0), -1);
  const std::vector<ZRPointPair> pairs = pairsOf({1, 0, 2, 0, 1, 2}, 12, 7);
  ZRMotionModel model;
  int32_t inliers = 0;
  zrFindTranslationMotion(&model, pairs.data(), 12, &inliers);
  EXPECT_EQ(inliers, 12);
  EXPECT_NEAR(model.transform.m[2], 2, 1e-4);
  // The targets were rounded to float, so the tolerance of 0.01 leaves room for that rounding.
  EXPECT_EQ(zrCountTranslationInliers(pairs.data(), 12, 2, 2, 0.01f), 12);
  EXPECT_EQ(zrCountTranslationInliers(pairs.data(), 12, 5, 2, 3.0f), 0);
  // The count still holds 12 from the call above, so this also shows that an empty input resets
  // it.
  zrFindTranslationMotion(&model, pairs.data(), 0, &inliers);
  EXPECT_EQ(inliers, 0);
  EXPECT_EQ(model.transform, kIdentityTransform);
}

TEST(CropGeometry, PerspectivePointsBoundsAndCommonCrops) {
  const ZRTransform3x3 zeroW = {{1, 0, 0, 0, 1, 0, 0, 0, 0}};
  float x, y;
  // The divisor is 0 for this matrix, and the point comes back undivided instead of as infinity.
  zrMapPointPerspective(&zeroW, 3, 4, &x, &y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  const ZRTransform3x3 shift = {{1, 0, 10, 0, 1, 0, 0, 0, 1}};
  float minX, maxX, minY, maxY;
  // The bounds enclose both rectangles: 0 to 160 and 10 to 170 together span 0 to 170.
  zrWarpedRectsBounds(&kIdentityTransform, &shift, 160, 90, 160, 90, &minX, &maxX, &minY, &maxY);
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 170);
  EXPECT_EQ(maxY, 90);
  int32_t x0, x1, y0, y1;
  zrLargestCommonRect(&kIdentityTransform, &kIdentityTransform, 160, 90, 160, 90, &x0, &x1, &y0,
                      &y1);
  EXPECT_EQ((std::array<int32_t, 4>{x0, x1, y0, y1}), (std::array<int32_t, 4>{0, 160, 0, 90}));
  // Shifted by 10: the inner box (10, 160, 0, 90) loses 90 - trunc(150 / (16 / 9) + 0.5) = 6 rows.
  zrLargestCommonRect(&kIdentityTransform, &shift, 160, 90, 160, 90, &x0, &x1, &y0, &y1);
  // The 6 lost rows are split evenly, 3 at the top and 3 at the bottom. The right and lower bounds
  // here are edges, not last pixels: 160 - 10 is the full width of 150.
  EXPECT_EQ((std::array<int32_t, 4>{x0, x1, y0, y1}), (std::array<int32_t, 4>{10, 160, 3, 87}));
  // A shift of 200 exceeds the width of 160, so the frames do not overlap and the answer is an
  // empty rectangle at 0.
  const ZRTransform3x3 away = {{1, 0, 200, 0, 1, 0, 0, 0, 1}};
  zrLargestCommonRect(&kIdentityTransform, &away, 160, 90, 160, 90, &x0, &x1, &y0, &y1);
  EXPECT_EQ((std::array<int32_t, 4>{x0, x1, y0, y1}), (std::array<int32_t, 4>{0, 0, 0, 0}));
  // A slight turn: the crop lies inside both frames and keeps the aspect.
  const ZRTransform3x3 turn = {{0.9994f, -0.0349f, 3, 0.0349f, 0.9994f, -2, 0, 0, 1}};
  zrLargestCommonRect(&kIdentityTransform, &turn, 160, 90, 160, 90, &x0, &x1, &y0, &y1);
  EXPECT_GT(x1 - x0, 120);
  // Whole-pixel bounds cannot hold 16:9 exactly: with 128 x 72, one row more or less changes the
  // ratio by about 0.025.
  EXPECT_NEAR(static_cast<double>(x1 - x0) / (y1 - y0), 16.0 / 9, 0.1);
}

TEST(CropGeometry, AspectFitAndFrameTables) {
  int32_t x0 = 0, x1 = 1999, y0 = 0, y1 = 999;
  // The fit works on the differences of the bounds: 999 * 16 / 9 = 1776 columns. The spare 1999 -
  // 1776 = 223 is halved to 111.5 and rounded to 112, and 112 + 1776 = 1888.
  zrFitCropToAspect(16, 9, &x0, &x1, &y0, &y1);
  EXPECT_EQ(x0, 112);
  EXPECT_EQ(x1, 1888);
  ZRTransform3x3 forward[2][2] = {{kIdentityTransform, kIdentityTransform},
                                  {{{1, 0, 4, 0, 1, 0, 0, 0, 1}}, kIdentityTransform}};
  ZRTransform3x3 inverse[2][2] = {{kIdentityTransform, kIdentityTransform},
                                  {{{1, 0, -4, 0, 1, 0, 0, 0, 1}}, kIdentityTransform}};
  ZRTransform3x3* forwardTables[2] = {forward[0], forward[1]};
  ZRTransform3x3* inverseTables[2] = {inverse[0], inverse[1]};
  zrApplyCropScaleToFrameTables(forwardTables, inverseTables, 2, 1, 0, 1919, 0, 1079, 960, 540, 2,
                                0);
  const ZRTransform3x3 half = {{0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1}};
  const ZRTransform3x3 twice = {{2, 0, 0, 0, 2, 0, 0, 0, 1}};
  EXPECT_EQ(forward[0][0], half);
  EXPECT_EQ(forward[0][1], half);
  EXPECT_EQ(inverse[0][1], twice);
  // The scale applies before the shift here, so the 4 is not halved. The inverse takes the shift
  // off first and then doubles: 2 (x - 4) = 2x - 8, which still undoes 0.5x + 4.
  EXPECT_EQ(forward[1][0], (ZRTransform3x3{{0.5f, 0, 4, 0, 0.5f, 0, 0, 0, 1}}));  // M x F
  EXPECT_EQ(inverse[1][0], (ZRTransform3x3{{2, 0, -8, 0, 2, 0, 0, 0, 1}}));       // G x N
}

TEST(CropGeometry, SimpleValidCropUsesFractionsOfTheFrame) {
  ZRTransform3x3 identity[16], shifted[16];
  for (auto& t : identity) t = kIdentityTransform;
  for (auto& t : shifted) t = {{1, 0, 50, 0, 1, 0, 0, 0, 1}};
  // A shift of 50 in 1000 columns passes at 0.1 but fails at 0.09, so the factor is not simply the
  // share that one side may lose: 0.09 * 1000 = 90 would still cover 50.
  const struct {
    const ZRTransform3x3* blocks;
    float factor;
    int32_t accepted;
  } cases[] = {{identity, 0.1f, 1}, {identity, 0.001f, 0}, {shifted, 0.1f, 1}, {shifted, 0.09f, 0}};
  for (const auto& c : cases) {
    // The crop starts outside the frame on each side, so an accepted identity must pull it back to
    // the frame's first and last pixels. Unlike zrUpdateValidCrop, this form adds no one-pixel
    // border at the top and left.
    int32_t x0 = -5, x1 = 2000, y0 = -5, y1 = 2000;
    EXPECT_EQ(zrUpdateValidCropSimple(c.blocks, 4, 4, 1000, 800, &x0, &x1, &y0, &y1, c.factor),
              c.accepted)
        << c.factor;
    // This compares array addresses, not matrices; for the shifted blocks only the verdict is
    // checked.
    if (c.accepted && c.blocks == identity) {
      EXPECT_EQ((std::array<int32_t, 4>{x0, x1, y0, y1}), (std::array<int32_t, 4>{0, 999, 0, 799}));
    }
  }
}

}  // namespace
