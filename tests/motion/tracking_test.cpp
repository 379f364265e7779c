#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "motion/point_tracking.h"
#include "motion/rectangle_tracking.h"
#include "motion/tracker_context.h"
#include "support/intercept.h"
#include "support/pool.h"
#include "support/scene.h"

namespace {

TEST(TrackerContext, LevelCountFollowsTheSmallerSide) {
  const struct {
    int32_t width, height, levels;
  } cases[] = {{640, 480, 5}, {1920, 1080, 6}, {4000, 3000, 8}, {64, 64, 2},
               {90, 200, 2},  {91, 200, 3},    {724, 800, 5},   {725, 800, 6}};
  for (const auto& c : cases) {
    EXPECT_EQ(zrPyramidLevelCount(c.width, c.height), c.levels) << c.width << " x " << c.height;
  }
}

TEST(TrackerContext, ReleasesWhatEveryPartialCreationBuilt) {
  refuseEachAllocation([](const AllocationWatch& watch) {
    ZRTrackerContext* context = nullptr;
    const int32_t result = zrCreateTrackerContext(320, 240, 1, &context);
    EXPECT_EQ(result, watch.refusedAny() ? 1 : 0);
    EXPECT_EQ(zrReleaseTrackerContext(&context), 0);
    EXPECT_EQ(context, nullptr);
  });
  EXPECT_EQ(zrReleaseTrackerContext(nullptr), 0);
}

TEST(TrackerContext, SecondLoadBecomesTheReferenceAndTheFirstTheCurrentStorage) {
  const TestPlane<> first = randomPlane(128, 96, 1);
  const TestPlane<> second = randomPlane(128, 96, 2);
  ZRTrackerContext* context = zrLoadReferenceFrame(&first, nullptr, 1);
  ASSERT_NE(context, nullptr);
  const uint8_t* firstPool = context->referencePool;
  ASSERT_EQ(zrLoadReferenceFrame(&second, context, 1), context);
  EXPECT_EQ(context->currentPool, firstPool);
  EXPECT_EQ(context->referenceView.data, second.data);
  // Record 0 is the 2 x 2 mean of the frame.
  const int32_t a = second.at(2, 2), b = second.at(3, 2), c = second.at(2, 3), d = second.at(3, 3);
  EXPECT_NEAR(context->referenceLevels[0].row(1)[1], (a + b + c + d) / 4.0, 1.0);
  // The stand-alone pyramid builders lay out and fill the same levels as the load.
  for (const int32_t cores : {0, 3}) {
    TestPlane<> pool(static_cast<int32_t>(zrPyramidPoolSize(128, 96)), 1);
    ZRGrayImage levels[kMaxPyramidLevels];
    if (cores == 0) {
      zrBuildGrayPyramidSerial(&second, pool.data, levels, context->levels);
    } else {
      zrBuildGrayPyramid(&second, pool.data, levels, context->levels, cores);
    }
    for (int32_t i = 0; i < context->levels; ++i) {
      EXPECT_EQ(levels[i].data - pool.data,
                context->referenceLevels[i].data - context->referencePool);
      EXPECT_TRUE(samePixels(levels[i], context->referenceLevels[i])) << "level " << i;
    }
  }
  const TestPlane<> otherSize = randomPlane(64, 96, 3);
  EXPECT_EQ(zrLoadReferenceFrame(&otherSize, context, 1), nullptr);
  // Frame to frame: the frame last tracked becomes the reference, with its first tracked points.
  context->currentView.data = first.data;
  context->carryOver = 1;
  context->carriedCount = 2;
  context->trackedPoints[0] = {10.5f, 20.25f};
  context->trackedPoints[1] = {30, 40};
  context->trackedPoints[2] = {50, 60};
  context->referencePoints[2] = {1, 2};
  const uint8_t* secondPool = context->referencePool;
  zrAdvanceTrackerFrame(context);
  EXPECT_EQ(context->referenceView.data, first.data);
  EXPECT_EQ(context->currentView.data, second.data);
  EXPECT_EQ(context->referencePool, firstPool);
  EXPECT_EQ(context->currentPool, secondPool);
  EXPECT_EQ(context->referenceLevels[0].data, firstPool);
  EXPECT_EQ(context->referencePoints[0].x, 10.5f);
  EXPECT_EQ(context->referencePoints[0].y, 20.25f);
  EXPECT_EQ(context->referencePoints[1].y, 40);
  EXPECT_EQ(context->referencePoints[2].x, 1);  // Past the carried count.
  zrReleaseTrackerContext(&context);
}

TEST(TrackerContext, PyramidsBuiltTogetherMatchThoseBuiltOneByOne) {
  const ScopedPool pool;
  // Large enough for several bands in the first two records, odd in both directions.
  constexpr int32_t kWidth = 1201, kHeight = 901, kFrames = 3;
  std::vector<TestPlane<>> frames;
  std::vector<ZRGrayImage> views;
  ZRTrackerContext* contexts[kFrames] = {};
  for (int32_t i = 0; i < kFrames; ++i) {
    frames.push_back(randomPlane(kWidth, kHeight, 10 + i));
    ASSERT_EQ(zrCreateTrackerContext(kWidth, kHeight, 1, &contexts[i]), 0);
  }
  for (const auto& frame : frames) views.push_back(frame);
  const int32_t levels = contexts[0]->levels;
  for (const int32_t cores : {1, 3, 8}) {
    zrBuildCurrentPyramids(contexts, views.data(), kFrames, cores);
    for (int32_t i = 0; i < kFrames; ++i) {
      TestPlane<> alone(static_cast<int32_t>(zrPyramidPoolSize(kWidth, kHeight)), 1);
      ZRGrayImage expected[kMaxPyramidLevels];
      zrBuildGrayPyramid(&views[i], alone.data, expected, levels, 1);
      for (int32_t level = 0; level < levels; ++level) {
        EXPECT_EQ(contexts[i]->currentLevels[level].data - contexts[i]->currentPool,
                  expected[level].data - alone.data);
        EXPECT_TRUE(samePixels(contexts[i]->currentLevels[level], expected[level]))
            << cores << " cores, frame " << i << ", record " << level;
      }
    }
  }
  for (auto*& context : contexts) zrReleaseTrackerContext(&context);
}

struct TrackCase {
  const char* name;
  int32_t halfWindow;
  int32_t coarseMode;
  double degrees, shiftX, shiftY;
};

class TracksKnownMotion : public testing::TestWithParam<TrackCase> {};

// Every kept pair must agree with the motion that made the frame.
TEST_P(TracksKnownMotion, KeptPointsLandOnTheTrueMotion) {
  const TrackCase& c = GetParam();
  const Texture texture(3);
  const Affine truth = Affine::motion(c.degrees, 1, c.shiftX, c.shiftY, 160, 120);
  const TestPlane<> reference = renderFrame(texture, 320, 240, {1, 0, 0, 0, 1, 0}, 2.0f, 1);
  const TestPlane<> frame = renderFrame(texture, 320, 240, truth, 2.0f, 2);
  ZRTrackerContext* context = zrLoadReferenceFrame(&reference, nullptr, 1);
  ASSERT_NE(context, nullptr);
  context->patchHalfWidth = context->patchHalfHeight = c.halfWindow;
  context->coarseMode = c.coarseMode;
  zrTrackReferencePoints(context, &frame, 1);  // No features saved: the 15 x 15 grid.
  EXPECT_GT(context->keptCount, 180);
  // The target window sits on whole pixels, so single points are off by up to a few tenths.
  double errorSum = 0;
  for (int32_t i = 0; i < context->keptCount; ++i) {
    double ex, ey;
    truth.apply(context->referencePoints[i].x, context->referencePoints[i].y, &ex, &ey);
    const double error =
        std::hypot(context->trackedPoints[i].x - ex, context->trackedPoints[i].y - ey);
    errorSum += error;
    EXPECT_LT(error, 0.5) << "pair " << i;
    EXPECT_LE(context->fbDistance[i], c.coarseMode ? 1.8f : 1.0f);
    EXPECT_GT(context->similarity[i], c.coarseMode ? 0.45f : 0.9f);
  }
  EXPECT_LT(errorSum / context->keptCount, 0.1);
  // Tracking again and fitting every kept pair at once recovers the motion itself.
  ZRTransform3x3 toRef, toFrame;
  zrTrackAndFitGlobalAffine(context, &frame, &toRef, &toFrame, 2);
  for (const auto& [x, y] :
       {std::pair{60.0, 50.0}, std::pair{160.0, 120.0}, std::pair{260.0, 190.0}}) {
    double ex, ey;
    truth.apply(x, y, &ex, &ey);
    EXPECT_NEAR(toFrame.m[0] * x + toFrame.m[1] * y + toFrame.m[2], ex, 0.1) << x << ", " << y;
    EXPECT_NEAR(toFrame.m[3] * x + toFrame.m[4] * y + toFrame.m[5], ey, 0.1) << x << ", " << y;
    EXPECT_NEAR(toRef.m[0] * ex + toRef.m[1] * ey + toRef.m[2], x, 0.1) << x << ", " << y;
    EXPECT_NEAR(toRef.m[3] * ex + toRef.m[4] * ey + toRef.m[5], y, 0.1) << x << ", " << y;
  }
  zrReleaseTrackerContext(&context);
}

INSTANTIATE_TEST_SUITE_P(Windows, TracksKnownMotion,
                         testing::Values(TrackCase{"Window15", 7, 0, 2.0, 5.5, -3.25},
                                         TrackCase{"CoarseWindow11", 5, 1, -1.0, -2.4, 6.1}),
                         [](const auto& info) { return info.param.name; });

TEST(PointTracking, NoSavedFeaturesTracksNothing) {
  const TestPlane<> frame = randomPlane(200, 150, 4);
  ZRTrackerContext* context = zrLoadReferenceFrame(&frame, nullptr, 1);
  ASSERT_NE(context, nullptr);
  context->featureCount = 0;
  zrTrackReferencePoints(context, &frame, 1);
  EXPECT_EQ(context->keptCount, 0);
  zrReleaseTrackerContext(&context);
}

// A point whose level could not get its buffers would keep status 1 at the coarser level's scale.
// Split among parts, one part's refusal would lose only its own points and leave a thinner set of
// pairs that still looks tracked: the call says it failed and keeps nothing, or it tracked every
// point as it does with all its memory.
TEST(PointTracking, FailedLevelBuffersLoseThePoints) {
  const Texture texture(5);
  const auto [reference, frame] = shiftedFramePair(texture, 200, 150);
  for (const int32_t cores : {1, 3}) {
    SCOPED_TRACE(testing::Message() << cores << " cores");
    ZRTrackerContext* context = zrLoadReferenceFrame(&reference, nullptr, 1);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(zrTrackReferencePoints(context, &frame, cores));
    const int32_t keptWithMemory = context->keptCount;
    EXPECT_GT(keptWithMemory, 100);
    const int64_t refused = refuseEachAllocation([&](const AllocationWatch&) {
      if (zrTrackReferencePoints(context, &frame, cores)) {
        EXPECT_EQ(context->keptCount, keptWithMemory);
      } else {
        EXPECT_EQ(context->keptCount, 0);
      }
    });
    EXPECT_GT(refused, 0);
    zrReleaseTrackerContext(&context);
  }
}

// The same through one pyramid walk of a few points, where the frame's own pyramid exists: a level
// that cannot get its buffers loses every point, whichever level it is, rather than handing the
// next level an estimate at the wrong scale that may still track.
TEST(PointTracking, PyramidWithoutLevelBuffersLosesEveryPoint) {
  const Texture texture(5);
  const auto [reference, frame] = shiftedFramePair(texture, 200, 150);
  ZRTrackerContext* context = zrLoadReferenceFrame(&reference, nullptr, 1);
  ASSERT_NE(context, nullptr);
  context->currentView.data = frame.data;
  zrBuildGrayPyramid(&frame, context->currentPool, context->currentLevels, context->levels, 1);
  const ZRPoint2f from[3] = {{60, 50}, {100, 75}, {140, 100}};
  const int64_t refused = refuseEachAllocation([&](const AllocationWatch& watch) {
    ZRPoint2f to[3];
    uint8_t status[3] = {1, 1, 1};
    zrTrackPointsPyramid(context, &context->referenceView, &context->currentView,
                         context->referenceLevels, context->currentLevels, status, from, to, 3, 0,
                         0);
    for (int i = 0; i < 3; ++i) {
      if (watch.refusedAny()) {
        EXPECT_EQ(status[i], 0) << "point " << i;
      } else {
        EXPECT_EQ(status[i], 1) << "point " << i;
        EXPECT_NEAR(to[i].x, from[i].x + 2, 0.1);
        EXPECT_NEAR(to[i].y, from[i].y + 1, 0.1);
      }
    }
  });
  EXPECT_GE(refused, context->levels + 1);  // Each level asks at least once.
  zrReleaseTrackerContext(&context);
}

// Sharp stripes of full contrast: Gxx of a 15 x 15 window passes 2^31.
TEST(PointTracking, HighContrastWindowKeepsItsPoint) {
  const auto stripes = [](int x, int y) { return (x / 2 % 2) * 235 + (y / 4 % 2) * 20; };
  const TestPlane<> from = makePlane(64, 64, stripes);
  const TestPlane<> to = makePlane(64, 64, [&](int x, int y) { return stripes(x - 4, y - 8); });
  const ZRPoint2f origin = {30, 30};
  ZRPoint2f estimate = {17, 19};  // Halved, as a coarser level hands it down.
  uint8_t status = 1;
  zrTrackPointsLevel(&from, &to, &origin, &estimate, &status, 7, 7, 0, 1);
  EXPECT_EQ(status, 1);
  EXPECT_NEAR(estimate.x, 34, 0.01);
  EXPECT_NEAR(estimate.y, 38, 0.01);
}

TEST(PointTracking, EstimatesOutsideIntegerRangeAreLost) {
  const TestPlane<> image = randomPlane(64, 64, 6);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ZRPoint2f cases[] = {{1e30f, 10}, {10, -1e30f}, {nan, 10}, {inf, inf}, {-3e9f, 0}};
  for (const ZRPoint2f& coarse : cases) {
    const ZRPoint2f origin = {30, 30};
    ZRPoint2f estimate = coarse;
    uint8_t status = 1;
    zrTrackPointsLevel(&image, &image, &origin, &estimate, &status, 7, 7, 0, 1);
    EXPECT_EQ(status, 0) << coarse.x << ", " << coarse.y;
    float similarity = -1;
    zrPatchCorrelation(&image, &image, &origin, &coarse, 1, &similarity, 15, 1.0f);
    EXPECT_EQ(similarity, 0) << coarse.x << ", " << coarse.y;
  }
}

TEST(PointTracking, CorrelationOfAPatchWithItselfIsOneAndFlatPatchesZero) {
  const TestPlane<> image = randomPlane(64, 64, 7);
  const TestPlane<> flat(64, 64, 90);
  const ZRPoint2f inside = {30, 30}, edge = {6, 30}, farOut = {60, 30};
  float out[3];
  const ZRPoint2f points[3] = {inside, edge, farOut};
  zrPatchCorrelation(&image, &image, points, points, 3, out, 15, 1.0f);
  EXPECT_NEAR(out[0], 1.0f, 0.01f);
  EXPECT_EQ(out[1], 0.0f);  // The window would start at column -1.
  EXPECT_EQ(out[2], 0.0f);
  zrPatchCorrelation(&flat, &flat, points, points, 1, out, 15, 1.0f);
  EXPECT_EQ(out[0], 0.0f);
}

TEST(PointTracking, SplitCoversEverySlotOnce) {
  for (const int32_t total : {0, 1, 3, 225, 640, 1000}) {
    for (const int parts : {1, 2, 7, 32}) {
      std::vector<int> covered(static_cast<size_t>(total), 0);
      for (int part = 0; part < parts; ++part) {
        ZRTrackJob job = {nullptr, 0, 0, 0, 0, total};
        zrSplitTrackedPoints(part, parts, true, job);
        for (int32_t i = job.firstSlot; i < job.firstSlot + job.count; ++i) ++covered[i];
      }
      for (int32_t i = 0; i < total; ++i) {
        EXPECT_EQ(covered[i], 1) << "slot " << i << " of " << total << ", " << parts << " parts";
      }
    }
  }
}

TEST(PointSources, GridsHaveTheirCountsAndStayInside) {
  const ZRRect outer = {1, 1, 318, 238};
  const ZRRect inner = {40, 30, 280, 210};
  ZRPoint2f points[kTrackerCapacity];
  int32_t count = 0;
  zrRingGridPoints(&outer, &inner, points, &count);
  EXPECT_EQ(count, 640);
  for (int32_t i = 0; i < count; ++i) {
    const bool inOuter =
        points[i].x >= 1 && points[i].x <= 318 && points[i].y >= 1 && points[i].y <= 238;
    const bool inInnerCore =
        points[i].x > 40 && points[i].x < 280 && points[i].y > 30 && points[i].y < 210;
    EXPECT_TRUE(inOuter && !inInnerCore) << points[i].x << ", " << points[i].y;
  }
  zrRectGridPoints(&outer, points);
  EXPECT_EQ(points[0].x, 33.0f);  // 1 + 31.8 + 0.5, truncated.
  EXPECT_EQ(points[0].y, 25.0f);
  EXPECT_EQ(points[224].x, 286.0f);
  // A rectangle of one pixel has ranges below 1; it gives its start instead of dividing by 0.
  const ZRRect dot = {5, 5, 5, 5};
  zrRandomRectPoints(&dot, points, 0, 10, &count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(points[9].x, 5.0f);
  // The line runs from the first corner to the second in 999 float steps, untruncated.
  const ZRRect diagonal = {10, 20, 1009, 2018};
  zrLinePoints(&diagonal, points);
  EXPECT_EQ(points[0].x, 10.0f);
  EXPECT_EQ(points[0].y, 20.0f);
  EXPECT_EQ(points[1].x, 11.0f);
  EXPECT_EQ(points[1].y, 22.0f);
  EXPECT_EQ(points[999].x, 1009.0f);
  EXPECT_EQ(points[999].y, 2018.0f);
}

}  // namespace
