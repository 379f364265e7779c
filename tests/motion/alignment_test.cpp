// Corners, tracking and the block fits together, checked against the motion that made the frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "apply_transform.h"
#include "motion/affine_fit.h"
#include "motion/corner_detection.h"
#include "motion/point_tracking.h"
#include "motion/tracker_context.h"
#include "support/pool.h"
#include "support/scene.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kGrid = 4;

// The fit of one block with the centre it was made for. An error of -1 marks a fit that is not to
// be trusted, whatever the matrices hold.
struct BlockFit {
  float error;
  ZRTransform3x3 toRef;
  ZRTransform3x3 toFrame;
  int32_t cx, cy;
};

// What the alignment does for one frame: corners on the reference, tracking, one fit per block.
struct Alignment {
  int32_t features = 0;
  int32_t kept = 0;
  std::vector<BlockFit> blocks;
};

// The steps depend on each other: the detector writes into the context's savedFeatures, tracking
// needs featureCount, and the fits use the pairs that tracking kept. The context belongs to this
// function, so everything the tests need is copied into the result before the release.
Alignment align(const TestPlane<>& reference, const TestPlane<>& frame, int32_t cores) {
  Alignment result;
  ZRTrackerContext* context = zrLoadReferenceFrame(&reference, nullptr, cores);
  EXPECT_NE(context, nullptr);
  // ASSERT macros need a void function, so a failed load is recorded by EXPECT and ends here with
  // an empty result.
  if (!context) return result;
  EXPECT_EQ(
      zrFindPoints(&reference, context->savedFeatures, &result.features, 800, 0, nullptr, cores),
      0);
  // The detector reports its count only through the pointer it is given, so the context has to be
  // told before tracking starts.
  context->featureCount = result.features;
  zrTrackReferencePoints(context, &frame, cores);
  result.kept = context->keptCount;
  for (int32_t row = 0; row < kGrid; ++row) {
    for (int32_t column = 0; column < kGrid; ++column) {
      BlockFit fit;
      // Centres lie in the middle of 160 x 120 blocks: columns at x = 80, 240, 400 and 560, rows
      // at y = 60, 180, 300 and 420.
      fit.cx = static_cast<int32_t>((column + 0.5) * kWidth / kGrid);
      fit.cy = static_cast<int32_t>((row + 0.5) * kHeight / kGrid);
      fit.error =
          zrFitLocalAffine(context, &fit.toRef, &fit.toFrame, fit.cx, fit.cy, kWidth / 5, nullptr);
      result.blocks.push_back(fit);
    }
  }
  zrReleaseTrackerContext(&context);
  return result;
}

// Judges each block at its own centre, in both directions, allowing half a pixel of Euclidean
// distance. An error of -1 fails as well, since every block of these scenes should be trusted.
void expectRecovered(const Alignment& alignment, const Affine& truth) {
  const Affine inverse = truth.inverse();
  for (const BlockFit& block : alignment.blocks) {
    SCOPED_TRACE(testing::Message() << "block centred at " << block.cx << ", " << block.cy);
    EXPECT_GE(block.error, 0.0f);
    double fx, fy, ex, ey;
    applyTransform(block.toFrame, block.cx, block.cy, &fx, &fy);
    truth.apply(block.cx, block.cy, &ex, &ey);
    EXPECT_LT(std::hypot(fx - ex, fy - ey), 0.5);
    applyTransform(block.toRef, block.cx, block.cy, &fx, &fy);
    inverse.apply(block.cx, block.cy, &ex, &ey);
    EXPECT_LT(std::hypot(fx - ex, fy - ey), 0.5);
  }
}

// One motion about the frame centre: a rotation in degrees, a scale and a shift in pixels, with an
// optional patch that moves on its own.
struct Scene {
  const char* name;
  double degrees, scale, shiftX, shiftY;
  bool withPatch;
};

// The fixture holds no state and only carries the Scene parameter to the test body.
class KnownMotion : public testing::TestWithParam<Scene> {};

TEST_P(KnownMotion, BlockFitsRecoverTheMotionAtEveryBlockCentre) {
  const Scene& scene = GetParam();
  const Texture texture(7);
  const Affine identity = {1, 0, 0, 0, 1, 0};
  const Affine truth = Affine::motion(scene.degrees, scene.scale, scene.shiftX, scene.shiftY,
                                      kWidth / 2.0, kHeight / 2.0);
  // Between the block centres, so that it is an outlier wherever it lies.
  const MovingPatch patch = {200, 150, 270, 210, 7.0, -5.0};
  const TestPlane<> reference = renderFrame(texture, kWidth, kHeight, identity, 3.0f, 1);
  const TestPlane<> frame =
      renderFrame(texture, kWidth, kHeight, truth, 3.0f, 2, scene.withPatch ? &patch : nullptr);
  const Alignment alignment = align(reference, frame, 1);
  // These floors make sure that the fits rest on a good number of pairs before their accuracy is
  // judged.
  EXPECT_GT(alignment.features, 300);
  EXPECT_GT(alignment.kept, alignment.features / 2);
  expectRecovered(alignment, truth);
}

// The scene name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores. LargeShift moves the picture by about 28.6 pixels, from 23 and 17.
INSTANTIATE_TEST_SUITE_P(Scenes, KnownMotion,
                         testing::Values(Scene{"Shift", 0, 1, 4.6, -3.3, false},
                                         Scene{"ShiftAndRoll", 1.5, 1, 3.3, -2.1, false},
                                         Scene{"ShiftAndRollWithPatch", 1.5, 1, 3.3, -2.1, true},
                                         Scene{"Zoom", 0, 1.02, -1.5, 2.0, false},
                                         Scene{"LargeShift", -0.7, 1, 23.0, 17.0, false}),
                         [](const auto& info) { return info.param.name; });

TEST(Alignment, DoesNotDependOnTheCoreCount) {
  const Texture texture(11);
  const Affine identity = {1, 0, 0, 0, 1, 0};
  const Affine truth = Affine::motion(1.0, 1, -2.7, 1.9, kWidth / 2.0, kHeight / 2.0);
  const TestPlane<> reference = renderFrame(texture, kWidth, kHeight, identity, 3.0f, 3);
  const TestPlane<> frame = renderFrame(texture, kWidth, kHeight, truth, 3.0f, 4);
  const Alignment inline1 = align(reference, frame, 1);
  Alignment pooled;
  {
    // The pool exists only inside this scope, so the first run has no pool and this one does.
    // Results are compared for exact equality, which means that splitting the work must not change
    // even the rounding.
    ScopedPool pool(4);
    pooled = align(reference, frame, 4);
  }
  ASSERT_EQ(inline1.features, pooled.features);
  ASSERT_EQ(inline1.kept, pooled.kept);
  for (size_t b = 0; b < inline1.blocks.size(); ++b) {
    EXPECT_EQ(inline1.blocks[b].error, pooled.blocks[b].error);
    EXPECT_EQ(inline1.blocks[b].toFrame, pooled.blocks[b].toFrame);
  }
}

// Frames without usable structure: nothing crashes, and every block ends untrusted or finite.
TEST(Alignment, FlatBlackAndNoiseFramesEndCleanly) {
  const TestPlane<> flat(kWidth, kHeight, 128);
  const TestPlane<> black(kWidth, kHeight, 0);
  const TestPlane<> noiseA = randomPlane(kWidth, kHeight, 5);
  const TestPlane<> noiseB = randomPlane(kWidth, kHeight, 6);
  const struct {
    const char* name;
    const TestPlane<>* reference;
    const TestPlane<>* frame;
    // False makes no claim about the count: noise may or may not yield features that survive
    // tracking.
    bool expectNoFeatures;
  } cases[] = {{"flat", &flat, &flat, true},
               {"black", &black, &black, true},
               {"flat into noise", &flat, &noiseA, true},
               {"noise into other noise", &noiseA, &noiseB, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Alignment alignment = align(*c.reference, *c.frame, 2);
    if (c.expectNoFeatures) {
      EXPECT_EQ(alignment.features, 0);
      EXPECT_EQ(alignment.kept, 0);
    }
    for (const BlockFit& block : alignment.blocks) {
      // A NaN error fails here too, because each of these comparisons is false for NaN.
      EXPECT_TRUE(block.error == -1.0f || (block.error >= 0 && block.error < 5));
      // Checked for untrusted blocks as well, since an error of -1 can come with a matrix that was
      // kept.
      for (float v : block.toFrame.m) EXPECT_TRUE(std::isfinite(v));
      if (alignment.kept == 0) {
        EXPECT_EQ(block.toFrame, kIdentityTransform);
      }
    }
  }
}

}  // namespace
