/*
 * Holds alternative forms of the corner detector to the results of the single full-image call,
 * then tests rectangle tracking and the thread group that runs tracking jobs. fullImage provides
 * the reference points and expectSame compares lists exactly, in order. The smoothing and response
 * stages are also run alone on random planes. The rectangle tests go from rendered frames to pairs
 * placed by hand in a tracker context, where the expected numbers can be worked out. Several tests
 * end by refusing memory or threads, and the refusal comes last because it lasts until the end of
 * its scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motion/corner_detection_full.h"
#include "motion/rectangle_tracking.h"
#include "support/intercept.h"
#include "support/pool.h"
#include "support/scene.h"

namespace {

std::vector<ZRPoint2f> fullImage(const TestPlane<>& image, int32_t threshold, int32_t maxPoints) {
  // Room for 64 cells of 16 points each, more than the 800 or fewer points requested here.
  std::vector<ZRPoint2f> points(64 * 16);
  // Starting at -1 exposes a call that never writes the count: converted to size_t it becomes a
  // huge size and resize throws.
  int32_t count = -1;
  zrFindPointsFullImage(image.data, image.width, image.height, points.data(), &count, threshold,
                        maxPoints, nullptr, 0, nullptr);
  points.resize(static_cast<size_t>(count));
  return points;
}

void expectSame(const std::vector<ZRPoint2f>& a, const std::vector<ZRPoint2f>& b) {
  // A size mismatch leaves this helper at once, so the loop cannot index past the shorter list.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y) << i << ": " << a[i].x << ", " << a[i].y;
  }
}

// Bands and stages may split the work any way: the points are those of the single call.
TEST(DetectorVariants, BandedAndStageParallelEqualTheSingleCall) {
  const Texture texture(13);
  for (const auto& [width, height] :
       {std::pair{330, 250}, std::pair{200, 713}, std::pair{64, 70}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const TestPlane<> image = renderFrame(texture, width, height, {1, 0, 0, 0, 1, 0}, 2.0f, 1);
    const std::vector<ZRPoint2f> single = fullImage(image, 3000, 800);
    // Without a minimum, empty lists would agree and prove nothing.
    EXPECT_GE(single.size(), 10u);
    for (const int32_t cores : {1, 3}) {
      std::vector<ZRPoint2f> banded(1024), parallel(1024);
      int32_t bandedCount = -1, parallelCount = -1;
      ScopedPool pool(4);
      // This form is given 0 and not 3000, yet it must return the same points.
      zrFindPointsBanded(image.data, width, height, banded.data(), 800, 0, nullptr, &bandedCount,
                         cores);
      zrFindPointsParallel(image.data, width, height, parallel.data(), &parallelCount, 3000, 800,
                           cores);
      banded.resize(static_cast<size_t>(bandedCount));
      parallel.resize(static_cast<size_t>(parallelCount));
      expectSame(banded, single);
      expectSame(parallel, single);
    }
  }
}

// The body that runs the single call on one image of a list, and the launcher that smooths three
// product planes at once, give what their single calls give.
TEST(DetectorVariants, ListBodyAndThreePlaneSmoothingEqualTheirSingleCalls) {
  const Texture texture(23);
  const TestPlane<> first = renderFrame(texture, 200, 150, {1, 0, 0, 0, 1, 0}, 2.0f, 1);
  const TestPlane<> second = renderFrame(texture, 161, 177, {1, 0, 5, 0, 1, 3}, 2.0f, 2);
  const ZRGrayImage images[2] = {first, second};
  std::vector<ZRPoint2f> lists[2] = {std::vector<ZRPoint2f>(1024), std::vector<ZRPoint2f>(1024)};
  ZRPoint2f* listPointers[2] = {lists[0].data(), lists[1].data()};
  int32_t counts[2] = {-1, -1};
  // Running part 1 before part 0 shows that the body works from its part index alone and needs no
  // earlier part.
  for (int32_t part = 1; part >= 0; --part) {
    zrFindPointsImageBody({images, listPointers, counts, 400, 3000, part});
  }
  for (int32_t i = 0; i < 2; ++i) {
    lists[i].resize(static_cast<size_t>(counts[i]));
    expectSame(lists[i], fullImage(i == 0 ? first : second, 3000, 400));
  }

  const int32_t width = 37, height = 29;
  std::vector<TestPlane<int32_t>> sources, targets, expected;
  // Each plane has its own seed, so mixed-up planes would show. Targets and expected planes start
  // from the same -1, so a pixel that only one of the two forms writes makes them differ.
  for (uint32_t k = 0; k < 3; ++k) {
    sources.push_back(randomPlane<int32_t>(width, height, 40 + k, 0, 600000));
    targets.emplace_back(width, height, -1);
    expected.emplace_back(width, height, -1);
    ASSERT_TRUE(zrSmoothProductPlane9(sources[k].data, expected[k].data, width, height));
  }
  // The pointers are collected once the vectors have stopped growing, since growth may relocate
  // the planes they point into.
  int32_t* const sourcePlanes[3] = {sources[0].data, sources[1].data, sources[2].data};
  int32_t* const targetPlanes[3] = {targets[0].data, targets[1].data, targets[2].data};
  ScopedPool pool(3);
  ASSERT_TRUE(zrSmoothProductPlanesParallel(sourcePlanes, targetPlanes, width, height));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(samePixels(targets[k], expected[k])) << "plane " << k;
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  EXPECT_FALSE(zrSmoothProductPlanesParallel(sourcePlanes, targetPlanes, width, height));
}

TEST(DetectorVariants, ResponseOfTheSmoothedProductsLeavesTheBorderClear) {
  // R = trunc((A B - C^2 - 0.04 (A + B)^2) x 4.65661e-10), nothing within 4 of an edge.
  const int32_t width = 23, height = 17;
  // The ranges keep R inside int32: the largest case, A = B = 2e9 with C = 0, gives 3.36e18 x
  // 4.65661e-10, about 1.56e9.
  TestPlane<int32_t> a = randomPlane<int32_t>(width, height, 61, 0, 2000000000);
  TestPlane<int32_t> b = randomPlane<int32_t>(width, height, 62, 0, 2000000000);
  TestPlane<int32_t> c = randomPlane<int32_t>(width, height, 63, -900000000, 900000000);
  a.at(10, 8) = b.at(10, 8) = 100000;  // (1e10 - 0.04 x 4e10) x 4.65661e-10 = 3.91.
  c.at(10, 8) = 0;
  // The fill of -7 shows that border pixels are actually set to 0 and not just skipped.
  TestPlane<int32_t> response(width, height, -7);
  zrCornerResponseDouble(a.data, b.data, c.data, response.data, width, height);
  // 3.91 must become 3, which tells truncation from rounding to nearest.
  EXPECT_EQ(response.at(10, 8), 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // In this 23 x 17 plane only x 4 to 18 and y 4 to 12 carry a response.
      const bool border = x < 4 || y < 4 || x >= width - 4 || y >= height - 4;
      const double sa = a.at(x, y), sb = b.at(x, y), sc = c.at(x, y);
      const double r = (sa * sb - sc * sc - 0.04 * ((sa + sb) * (sa + sb))) * 4.65661e-10;
      ASSERT_EQ(response.at(x, y), border ? 0 : static_cast<int32_t>(std::trunc(r)))
          << x << ", " << y;
    }
  }
}

TEST(DetectorVariants, FlatAndTinyImagesGiveCountZero) {
  const TestPlane<> flat(100, 80, 77);
  EXPECT_TRUE(fullImage(flat, 3000, 800).empty());
  const TestPlane<> tiny = randomPlane(12, 40, 2);
  EXPECT_TRUE(fullImage(tiny, 1, 800).empty());
  int32_t count = -1;
  ZRPoint2f points[128];
  zrFindPointsFullImage(tiny.data, 12, 0, points, &count, 1, 800, nullptr, 0, nullptr);
  EXPECT_EQ(count, 0);
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  // Reset to -1 so that the 0 below has to come from the call that was refused memory.
  count = -1;
  zrFindPointsParallel(flat.data, 100, 80, points, &count, 1, 100, 1);
  EXPECT_EQ(count, 0);
}

// A return of 0 means tracked and 1 means failed, and a failure also clears the shift. The frame
// of another size is tried while dx still holds about 3, so reading 0 afterwards shows the reset.
TEST(RectangleTracking, FollowsAShiftedRectangle) {
  const Texture texture(17);
  const TestPlane<> reference = renderFrame(texture, 320, 240, {1, 0, 0, 0, 1, 0}, 1.0f, 1);
  const TestPlane<> current = renderFrame(texture, 320, 240, {1, 0, 3, 0, 1, -2}, 1.0f, 2);
  const ZRRect outer = {60, 40, 259, 199};
  float dx = 0, dy = 0;
  EXPECT_EQ(zrTrackRectangle(&reference, &current, &outer, &outer, &dx, &dy, 1), 0);
  EXPECT_NEAR(dx, 3, 0.1);
  EXPECT_NEAR(dy, -2, 0.1);
  const TestPlane<> smaller = randomPlane(100, 100, 3);
  EXPECT_EQ(zrTrackRectangle(&reference, &smaller, &outer, &outer, &dx, &dy, 1), 1);
  EXPECT_EQ(dx, 0);
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  // The previous failure left zeros behind, so other values are needed to see them cleared again.
  dx = dy = 5;
  EXPECT_EQ(zrTrackRectangle(&reference, &current, &outer, &outer, &dx, &dy, 1), 1);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

// Pairs placed by hand: every one passes the thresholds.
// Seven columns by rows of pairs, scaled about (130, 93.5): with 28 pairs their median displacement
// is exactly the shift.
void placePairs(ZRTrackerContext* context, int32_t n, float dx, float dy, float scale) {
  // Columns run from x = 100 to 160 and four rows from y = 80 to 107, both centred on the scaling
  // point. At scale 1.1 pair 0 moves by (-3, -1.35) and pair 27 by (3, 1.35), so the displacements
  // cancel in the median.
  context->keptCount = n;
  for (int32_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(100 + 10 * (i % 7)),
                y = static_cast<float>(80 + 9 * (i / 7));
    context->referencePoints[i] = {x, y};
    context->trackedPoints[i] = {130 + (x - 130) * scale + dx, 93.5f + (y - 93.5f) * scale + dy};
    context->backTrackedPoints[i] = context->referencePoints[i];
    context->similarity[i] = 0.95f;
    context->fbDistance[i] = 0.1f;
  }
}

TEST(RectangleTracking, EstimateMovesAndScalesTheRectangle) {
  auto context = zrMakeOwned<ZRTrackerContext>();
  context->width = 320;
  context->height = 240;
  // Lets the case with a single pair reach the estimate.
  context->minKeptPairs = 1;
  // Corners are inclusive: x from 100 to 199 is 100 pixels wide, and growing it by a tenth gives
  // 95 to 204, which is 110.
  const ZRRect in = {100, 80, 199, 159};
  const struct {
    const char* name;
    int32_t n;
    float dx, dy, scale;
    ZRRect out;
  } cases[] = {{"shift", 30, 3, -2, 1, {103, 78, 202, 157}},
               {"grown by a tenth", 28, 0, 0, 1.1f, {95, 75, 204, 164}},
               // One pair gives no ratio: the scale stays 1 instead of collapsing to 0.
               {"one pair", 1, 3, -2, 1, {103, 78, 202, 157}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placePairs(context.get(), c.n, c.dx, c.dy, c.scale);
    ZRRect out;
    float dx = 0, dy = 0;
    zrEstimateRectMotion(&out, context.get(), &in, c.n, &dx, &dy);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(context->keptCount, c.n);
  }
  placePairs(context.get(), 20, 3, 4, 1);
  context->trackedPoints[0].x += 10;  // One pair deviates by 10.
  float magnitude, deviation, tail;
  zrTrackedMotionStatistics(context.get(), &magnitude, &deviation, &tail);
  // The shift (3, 4) has length 5. The one deviating pair leaves the median alone, whereas a mean
  // would move dx to 3.5 and the length to about 5.3.
  EXPECT_FLOAT_EQ(magnitude, 5);
  EXPECT_FLOAT_EQ(deviation, 10.0f / 20);
  EXPECT_FLOAT_EQ(tail, 100.0f / 5);  // The five largest squared deviations over m = 5.
}

TEST(TrackThreadGroup, RunsJobsAndStopsCleanly) {
  const Texture texture(19);
  const auto [reference, current] = shiftedFramePair(texture, 160, 120);
  ZRTrackerContext* context = zrLoadReferenceFrame(&reference, nullptr, 1);
  ASSERT_NE(context, nullptr);
  ZRTrackThreadGroup* group = nullptr;
  ASSERT_EQ(zrCreateTrackThreadGroup(&group, 2), 0);
  // Prepare the current pyramid and a grid as the tracking step does, then track in two halves.
  context->currentView.data = current.data;
  zrBuildGrayPyramid(&current, context->currentPool, context->currentLevels, context->levels, 1);
  const ZRRect area = {20, 20, 139, 99};
  zrRectGridPoints(&area, context->referencePoints);
  std::fill(std::begin(context->status), std::end(context->status), 1);
  // The two jobs share one context but cover separate slots, 0 to 111 and 112 to 224, so neither
  // writes the other's points.
  zrStartTrackThreadJob(group, 0, ZRTrackJob{context, 0, 112, 0, 0, 225});
  zrStartTrackThreadJob(group, 1, ZRTrackJob{context, 112, 113, 0, 0, 225});
  // Both waits must return before the results are read or the context is released, because the
  // jobs work on it until then.
  zrWaitTrackThreadJob(group, 0);
  zrWaitTrackThreadJob(group, 1);
  int32_t nearTruth = 0;
  for (int32_t i = 0; i < 225; ++i) {
    // Counts points still marked as tracked whose x moved by 2, give or take half a pixel. Two
    // thirds of the 225 are enough, as some grid points may lie on weak texture.
    nearTruth += context->status[i] == 1 &&
                 std::abs(context->trackedPoints[i].x - context->referencePoints[i].x - 2) < 0.5f;
  }
  EXPECT_GT(nearTruth, 150);
  EXPECT_EQ(zrReleaseTrackThreadGroup(group), 0);
  zrReleaseTrackerContext(&context);

  // The pointer still holds the released group here, so finding it null shows that a refused
  // creation clears it.
  EXPECT_EQ(zrCreateTrackThreadGroup(&group, 11), -1);
  EXPECT_EQ(group, nullptr);
  {
    ThreadShortage shortage(1);
    EXPECT_EQ(zrCreateTrackThreadGroup(&group, 3), -1);
    EXPECT_EQ(group, nullptr);
  }
  EXPECT_EQ(zrReleaseTrackThreadGroup(nullptr), 0);
}

}  // namespace
