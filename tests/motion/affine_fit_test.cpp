/*
 * Feeds synthetic point pairs with a known motion to the affine and similarity fits and compares
 * the results with that motion. pairsOf fills a tracker context with reference and tracked points,
 * optionally with noise and outliers, and the fits read their input from there. expectMaps judges
 * a matrix by where it takes points, not by its entries. Other tests pin the failure results: an
 * error of -1 with identity matrices, an error of -1 beside a kept matrix, and parameters left
 * alone when memory is refused. The first similarity test fills its work buffers directly, and
 * these must be created before use and released afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "apply_transform.h"
#include "motion/affine_fit.h"
#include "motion/similarity_fit.h"
#include "motion/tracker_context.h"
#include "support/intercept.h"
#include "support/scene.h"

namespace {

// A context whose kept pairs follow `truth`, on a grid of n points, with `outliers` of them sent
// far off.
ZROwned<ZRTrackerContext> pairsOf(const Affine& truth, int32_t n, int32_t outliers = 0,
                                  float noise = 0) {
  auto context = zrMakeOwned<ZRTrackerContext>();
  // The error limit depends on this factor: at 1 the fit refuses the large median error in
  // LargeErrorsStayWrittenButUntrusted, at 100 it returns it.
  context->errorFactor = 1.0f;
  context->keptCount = n;
  Random random(n);
  for (int32_t i = 0; i < n; ++i) {
    // The factors 37 and 53 scatter neighbouring slots over x 20 to 619 and y 15 to 464. Neither
    // shares a divisor with its modulus, so x repeats only after 600 pairs and y after 450.
    const float x = static_cast<float>(20 + (i * 37) % 600);
    const float y = static_cast<float>(15 + (i * 53) % 450);
    double tx, ty;
    truth.apply(x, y, &tx, &ty);
    // The stride is n / outliers + 1: 200 pairs with 20 outliers give 11 and move pairs 0, 11, 22
    // up to 198, which is 19 pairs, so outliers is an upper bound. max() avoids dividing by zero,
    // and without outliers the second condition is 0 < 0.
    if (i % (n / std::max(outliers, 1) + 1) == 0 &&
        i / (n / std::max(outliers, 1) + 1) < outliers) {
      tx += 25 + i % 7;
      ty -= 18;
    }
    context->referencePoints[i] = {x, y};
    context->trackedPoints[i] = {static_cast<float>(tx) + noise * random.normal(),
                                 static_cast<float>(ty) + noise * random.normal()};
  }
  return context;
}

// Around the block centre, where the neighbourhood's pairs lie.
void expectMaps(const ZRTransform3x3& t, const Affine& truth, double tolerance) {
  // Three points that are not on one line determine an affine map, so agreement here checks all
  // six entries together.
  for (const auto& [x, y] :
       {std::pair{260.0, 240.0}, std::pair{320.0, 240.0}, std::pair{320.0, 300.0}}) {
    double fx, fy, ex, ey;
    applyTransform(t, x, y, &fx, &fy);
    truth.apply(x, y, &ex, &ey);
    EXPECT_NEAR(fx, ex, tolerance) << x << ", " << y;
    EXPECT_NEAR(fy, ey, tolerance) << x << ", " << y;
  }
}

TEST(AffineFit, RecoversTheMotionDespiteOutliersAndNoise) {
  const Affine truth = Affine::motion(2.0, 1.01, 4.5, -3.0, 320, 240);
  const struct {
    const char* name;
    int32_t n, outliers;
    float noise;
  } cases[] = {{"exact", 200, 0, 0},
               {"noisy", 300, 0, 0.2f},
               {"a fifth far off", 300, 60, 0.1f},
               {"few pairs, global fit", 20, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto context = pairsOf(truth, c.n, c.outliers, c.noise);
    ZRTransform3x3 toRef, toFrame;
    const float error = zrFitLocalAffine(context.get(), &toRef, &toFrame, 320, 240, 128, nullptr);
    EXPECT_GE(error, 0.0f);
    // A median ignores the minority of outliers, so the bound follows the noise alone: 0.41 for
    // noise 0.2, and 0.01 of rounding room for exact pairs.
    EXPECT_LT(error, 2 * c.noise + 0.01f);
    expectMaps(toFrame, truth, c.noise + 0.01);
    expectMaps(toRef, truth.inverse(), c.noise + 0.01);
    // applyTransform reads only m[0] to m[5], so expectMaps would not notice a wrong corner entry.
    EXPECT_EQ(toFrame.m[8], 1.0f);
  }
}

// A refused block must return exactly -1 and still write both matrices. The first three grid
// points, (20, 15), (57, 68) and (94, 121), lie on one line, so three pairs leave the map
// undetermined. 3e38 is finite, but the sum of two such floats is not.
TEST(AffineFit, UntrustedBlocksGetTheIdentity) {
  const Affine truth = {1, 0, 3, 0, 1, 2};
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    int32_t n;
    float trackedX;  // Replaces every tracked x when non-zero.
  } cases[] = {{"no pairs", 0, 0},
               {"three pairs", 3, 0},
               {"tracked at 3e38", 100, 3e38f},
               {"tracked at infinity", 100, inf}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto context = pairsOf(truth, c.n);
    if (c.trackedX != 0) {
      for (int32_t i = 0; i < c.n; ++i) context->trackedPoints[i].x = c.trackedX;
    }
    // Starting from zeros shows that the identity is written by the call and was not there before.
    ZRTransform3x3 toRef = {}, toFrame = {};
    EXPECT_EQ(zrFitLocalAffine(context.get(), &toRef, &toFrame, 100, 100, 128, nullptr), -1.0f);
    EXPECT_EQ(toRef, kIdentityTransform);
    EXPECT_EQ(toFrame, kIdentityTransform);
  }
}

// A return of -1 does not imply identity matrices, so callers have to test the error and not the
// matrix.
TEST(AffineFit, LargeErrorsStayWrittenButUntrusted) {
  // Pairs that no affine map explains: errors between 5 and 50 keep their matrices.
  auto context = pairsOf({1, 0, 0, 0, 1, 0}, 200);
  Random random(3);
  for (int32_t i = 0; i < 200; ++i) {
    context->trackedPoints[i].x += random.uniform(-12, 12);
    context->trackedPoints[i].y += random.uniform(-12, 12);
  }
  ZRTransform3x3 toRef = {}, toFrame = {};
  ZRAffineParams params;
  zrFitAffineAll(context.get(), &params);
  // The radius of 100000 takes in every pair. The two assertions below stop the test if the random
  // pairs miss the band of errors it is about.
  const float error = getMedianError(context.get(), &params, 320, 240, 100000);
  ASSERT_GT(error, 5.0f);
  ASSERT_LT(error, 50.0f);
  EXPECT_EQ(zrFitLocalAffine(context.get(), &toRef, &toFrame, 320, 240, 128, nullptr), -1.0f);
  EXPECT_NE(toFrame, kIdentityTransform);
  context->errorFactor = 100;
  EXPECT_GT(zrFitLocalAffine(context.get(), &toRef, &toFrame, 320, 240, 128, nullptr), 5.0f);
}

TEST(AffineFit, RefinementsWithoutMemoryKeepTheirParameters) {
  const auto context = pairsOf(Affine::motion(1, 1, 2, 2, 320, 240), 100, 10);
  ZRAffineParams start;
  zrFitAffineAll(context.get(), &start);
  // Lambdas without captures convert to plain function pointers, which gives both refinements one
  // signature despite their different argument lists.
  const struct {
    const char* name;
    void (*refine)(const ZRTrackerContext*, ZRAffineParams*);
  } cases[] = {{"local", [](const ZRTrackerContext* c,
                            ZRAffineParams* p) { RefineA(c, p, 320, 240, 1000, nullptr); }},
               {"global", [](const ZRTrackerContext* c, ZRAffineParams* p) {
                  zrRefineAffineGlobal(c, p, nullptr);
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    refuseEachAllocation([&](const AllocationWatch& watch) {
      const LogCapture log;
      // Each run refines a fresh copy, so the result of one run cannot become the start of the
      // next.
      ZRAffineParams params = start;
      c.refine(context.get(), &params);
      EXPECT_EQ(log.errorCount(), watch.refusedAny() ? 1 : 0);
      for (int k = 0; k < 6; ++k) {
        if (watch.refusedAny()) {
          EXPECT_EQ(params.p[k], start.p[k]);
        } else {
          EXPECT_TRUE(std::isfinite(params.p[k]));
        }
      }
    });
  }
  const LogCapture log;
  AllocationWatch refuseAll(AllocationWatch::kRefuseAll);
  // Without memory the median is reported as 999.9, a large error and not a negative one, along
  // with a single log entry.
  EXPECT_FLOAT_EQ(getMedianError(context.get(), &start, 0, 0, 100000), 999.9f);
  EXPECT_EQ(log.errorCount(), 1);
}

// Each axis difference is truncated towards zero before the strict comparison with the radius.
// Untruncated, the first case would sum to 0.6 + 9.5 = 10.1 and fall outside.
TEST(AffineFit, NeighbourhoodTruncatesEachDifference) {
  const struct {
    float x, y;
    bool inside;
  } cases[] = {{100.6f, 109.5f, true},   // 0 + 9: inside, whatever the fractions.
               {100.9f, 110.0f, false},  // 0 + 10 is the radius itself.
               {89.5f, 100.0f, false},   // 10.5 truncates to 10.
               {90.5f, 99.5f, true}};    // 9 + 0.
  for (const auto& c : cases) {
    EXPECT_EQ(zrInAffineNeighbourhood({c.x, c.y}, 100, 100, 10), c.inside) << c.x << ", " << c.y;
  }
}

// The forms that nothing in the engine calls: the weighted fits with unit weights are the plain
// fits, the short forms are the full ones, and the global fit recovers the motion past outliers.
TEST(AffineFit, UncalledFormsAgreeWithTheirTwins) {
  const Affine truth = Affine::motion(1.5, 0.98, -4.0, 2.5, 320, 240);
  const auto context = pairsOf(truth, 200, 20, 0.1f);
  // The comparison is exact, so a twin has to reproduce the same float values, not merely close
  // ones.
  const auto same = [](const ZRAffineParams& a, const ZRAffineParams& b) {
    for (int k = 0; k < 6; ++k) EXPECT_EQ(a.p[k], b.p[k]) << "parameter " << k;
  };
  const std::vector<float> ones(200, 1.0f);
  ZRAffineParams plain, weighted;
  zrFitAffineAll(context.get(), &plain);
  zrFitAffineWeightedAll(context.get(), &weighted, ones.data());
  same(plain, weighted);
  zrFitAffineLocal(context.get(), &plain, 320, 240, 300);
  zrFitAffineWeightedLocal(context.get(), &weighted, ones.data(), 320, 240, 300);
  same(plain, weighted);
  // The local fit has overwritten plain, so the fit over all pairs is computed again for the
  // comparison and as the start of the refinements.
  ZRAffineParams everything;
  zrFitAffineAll(context.get(), &everything);
  EXPECT_NE(plain.p[2], everything.p[2]);  // The neighbourhood left pairs out.

  ZRAffineParams full = everything, basic = everything;
  zrRefineAffineGlobal(context.get(), &full, nullptr);
  zrRefineAffineGlobalBasic(context.get(), &basic);
  same(full, basic);
  ZRTransform3x3 toRef, toFrame, basicToRef, basicToFrame;
  const float error = zrFitLocalAffine(context.get(), &toRef, &toFrame, 320, 240, 128, nullptr);
  EXPECT_EQ(zrFitLocalAffineBasic(context.get(), &basicToRef, &basicToFrame, 320, 240, 128), error);
  EXPECT_EQ(basicToRef, toRef);
  EXPECT_EQ(basicToFrame, toFrame);

  zrFitGlobalAffine(context.get(), &toRef, &toFrame);
  // Averaging the 19 outliers in would shift x by about 19 x 28 / 200 = 2.7 pixels, far beyond
  // this tolerance.
  expectMaps(toFrame, truth, 0.05);
  expectMaps(toRef, truth.inverse(), 0.05);
  // All residuals in slot order: every eleventh pair was sent off by at least (25, -18), the rest
  // lie within the noise.
  std::vector<float> residuals(200);
  zrAffineResidualsAll(context.get(), &full, residuals.data());
  for (int32_t i = 0; i < 200; ++i) EXPECT_EQ(residuals[i] > 20, i % 11 == 0) << "pair " << i;

  // The residuals of a neighbourhood are those of its pairs, compact and in slot order.
  std::vector<float> local(200, -1.0f);
  int32_t count = -1;
  zrAffineResidualsLocal(context.get(), &full, local.data(), 250, 200, 120, &count);
  int32_t k = 0;
  for (int32_t i = 0; i < 200; ++i) {
    if (!zrInAffineNeighbourhood(context->referencePoints[i], 250, 200, 120)) continue;
    // Checked before the read, so that a count that is too small ends the test instead of
    // comparing unwritten slots.
    ASSERT_LT(k, count);
    EXPECT_EQ(local[k++], residuals[i]) << "pair " << i;
  }
  EXPECT_EQ(count, k);
  EXPECT_GT(count, 10);
  EXPECT_LT(count, 200);
}

// Positions and targets are interleaved x, y, and targets are displacements, not destinations. The
// solution (a, b, c, d) means dx = a + c x + d y and dy = b + c y - d x, so a pure shift leaves c
// and d at 0.
TEST(SimilarityFit, SolvesTranslationsAndSmallRotations) {
  ZRSimilarityFitWork work;
  ASSERT_TRUE(zrCreateSimilarityFitWork(&work, 2));
  const float shift[4] = {0, 0, 10, 0};
  for (int k = 0; k < 4; ++k) work.positions[k] = shift[k];
  const float targets[4] = {1, 2, 1, 2};
  for (int k = 0; k < 4; ++k) work.targets[k] = targets[k];
  zrFitSimilarity(&work);
  EXPECT_NEAR(work.solution[0], 1, 1e-5);
  EXPECT_NEAR(work.solution[1], 2, 1e-5);
  EXPECT_NEAR(work.solution[2], 0, 1e-5);
  EXPECT_NEAR(work.solution[3], 0, 1e-5);
  zrReleaseSimilarityFitWork(&work);

  const double theta = 0.03;
  ASSERT_TRUE(zrCreateSimilarityFitWork(&work, 5));
  const float points[5][2] = {{10, 0}, {0, 10}, {-7, 3}, {4, -9}, {12, 12}};
  for (int i = 0; i < 5; ++i) {
    const double x = points[i][0], y = points[i][1];
    work.positions[2 * i] = static_cast<float>(x);
    work.positions[2 * i + 1] = static_cast<float>(y);
    // For the point (10, 0) the displacement is about (-0.0045, -0.29995), and the fit should find
    // c = cos - 1 = -0.00045 and d = sin = 0.029996.
    work.targets[2 * i] = static_cast<float>((std::cos(theta) - 1) * x + std::sin(theta) * y);
    work.targets[2 * i + 1] = static_cast<float>((std::cos(theta) - 1) * y - std::sin(theta) * x);
  }
  zrFitSimilarity(&work);
  EXPECT_NEAR(work.solution[2], std::cos(theta) - 1, 1e-5);
  EXPECT_NEAR(work.solution[3], std::sin(theta), 1e-5);
  const float ones[5] = {1, 1, 1, 1, 1};
  // Copied because the weighted fit writes into the same work.solution.
  const float plain[4] = {work.solution[0], work.solution[1], work.solution[2], work.solution[3]};
  zrFitSimilarityWeighted(&work, ones);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(work.solution[k], plain[k], 1e-6);
  zrReleaseSimilarityFitWork(&work);
}

TEST(SimilarityFit, RefinementHandsOutTheSimilarityOfTheTrackedPositions) {
  // Tracked = reference shifted by (3, -2): the similarity maps tracked back by (-3, 2).
  const auto context = pairsOf({1, 0, 3, 0, 1, -2}, 100, 0, 0.05f);
  ZRAffineParams params;
  zrFitAffineAll(context.get(), &params);
  float similarity[4] = {};
  zrRefineAffineGlobal(context.get(), &params, similarity);
  EXPECT_NEAR(similarity[0], -3, 0.05);
  EXPECT_NEAR(similarity[1], 2, 0.05);
  // The slopes get a tighter tolerance than the shift because they multiply coordinates of
  // hundreds of pixels: 1e-3 at x = 600 is already 0.6.
  EXPECT_NEAR(similarity[2], 0, 1e-3);
  EXPECT_NEAR(similarity[3], 0, 1e-3);
}

}  // namespace
