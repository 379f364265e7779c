// A corner, tracking or fitting step that cannot get its memory says so in exactly one error line,
// and leaves what it documents; a refusal that it can work around costs no line and no byte.
#include <gtest/gtest.h>

#include <vector>

#include "motion/affine_fit_array.h"
#include "motion/corner_detection.h"
#include "motion/corner_detection_full.h"
#include "motion/point_pairs.h"
#include "motion/point_tracking.h"
#include "motion/rectangle_tracking.h"
#include "motion/similarity_fit.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kRoom = 1000;

// Squares of 16 pixels in two tones, with a little noise: corners everywhere.
TestPlane<> squares(uint32_t seed, int shift) {
  Random random(seed);
  return makePlane(kWidth, kHeight, [&](int x, int y) {
    return (((x + shift) / 16 + y / 16) % 2 ? 190 : 50) + random.between(0, 6);
  });
}

// The status, the count and the points that a call gave; the points only as far as the count.
std::vector<uint8_t> found(int32_t status, int32_t count, const std::vector<ZRPoint2f>& points) {
  const auto end = points.begin() + std::clamp(count, 0, kRoom);
  return bytesOf(status, count, std::vector<ZRPoint2f>(points.begin(), end));
}

TEST(MotionFailures, EachRefusedAllocationLogsOneLineOrNone) {
  const ScopedPool pool(4);
  const TestPlane<> image = squares(1, 0);
  const TestPlane<> moved = squares(2, 2);
  std::vector<ZRPoint2f> corners;
  for (int y = 16; y < kHeight - 16; y += 16) {
    for (int x = 16; x < kWidth - 16; x += 16) {
      corners.push_back({static_cast<float>(x), static_cast<float>(y)});
    }
  }
  const auto cornerCount = static_cast<int32_t>(corners.size());
  std::vector<ZRPointPair> pairs;
  for (int i = 0; i < 120; ++i) {
    const float x = static_cast<float>(20 + (i * 37) % 600);
    const float y = static_cast<float>(15 + (i * 53) % 450);
    const float off = i % 9 == 0 ? 20.0f : 0.0f;
    pairs.push_back({x, y, 1.01f * x + 3.0f + off, 0.99f * y - 2.0f + 0.01f * x});
  }
  const float start[6] = {1, 0, 0, 0, 1, 0};
  expectOneLinePerFailure({
      {"zrFindPoints",
       [&] {
         std::vector<ZRPoint2f> points(kRoom);
         int32_t count = -1;
         const int32_t status = zrFindPoints(&image, points.data(), &count, 200, 0, nullptr, 2);
         return found(status, count, points);
       },
       bytesOf(int32_t{1}, int32_t{-1})},
      {"zrFindPointsFullImage",
       [&] {
         std::vector<ZRPoint2f> points(kRoom);
         int32_t count = -1;
         zrFindPointsFullImage(image.data, kWidth, kHeight, points.data(), &count, 3000, 200,
                               nullptr, 0, nullptr);
         return found(0, count, points);
       },
       bytesOf(int32_t{0}, int32_t{0})},
      // A band that fails leaves its rows flat, and the others give their corners.
      {"zrFindPointsBanded",
       [&] {
         std::vector<ZRPoint2f> points(kRoom);
         int32_t count = -1;
         zrFindPointsBanded(image.data, kWidth, kHeight, points.data(), 200, 0, nullptr, &count, 3);
         return found(0, count, points);
       },
       std::nullopt},
      {"zrFindPointsParallel",
       [&] {
         std::vector<ZRPoint2f> points(kRoom);
         int32_t count = -1;
         zrFindPointsParallel(image.data, kWidth, kHeight, points.data(), &count, 3000, 200, 3);
         return found(0, count, points);
       },
       bytesOf(int32_t{0}, int32_t{0})},
      {"zrTrackPointsLevel",
       [&] {
         std::vector<ZRPoint2f> to(corners);
         std::vector<uint8_t> status(corners.size(), 1);
         const bool tracked = zrTrackPointsLevel(&image, &moved, corners.data(), to.data(),
                                                 status.data(), 4, 4, 0, cornerCount);
         return bytesOf(tracked, status, to);
       },
       bytesOf(false, std::vector<uint8_t>(corners.size(), 0), corners)},
      {"RefineA",
       [&] {
         std::vector<float> params(start, start + 6);
         const int32_t inliers = RefineA(pairs.data(), static_cast<int32_t>(pairs.size()),
                                         params.data(), 300, 200, 400);
         return bytesOf(inliers, params);
       },
       bytesOf(int32_t{0}, std::vector<float>(start, start + 6))},
      // Its own callers report nothing, so the allocator's line is the one line.
      {"zrRefineAffineGlobalArray",
       [&] {
         std::vector<float> params(start, start + 6);
         const int32_t inliers = zrRefineAffineGlobalArray(
             pairs.data(), static_cast<int32_t>(pairs.size()), params.data());
         return bytesOf(inliers, params);
       },
       bytesOf(int32_t{0}, std::vector<float>(start, start + 6))},
      // Points lost for want of memory are no measure of the motion: the call fails.
      {"zrTrackRectangle",
       [&] {
         const ZRRect outer = {20, 20, kWidth - 21, kHeight - 21};
         float dx = -1.0f, dy = -1.0f;
         const int32_t result = zrTrackRectangle(&image, &moved, &outer, &outer, &dx, &dy, 1);
         return bytesOf(result, dx, dy);
       },
       bytesOf(int32_t{1}, 0.0f, 0.0f)},
      {"zrTrackAndFitGlobalAffine",
       [&] {
         ZRTransform3x3 toRef = kIdentityTransform, toFrame = kIdentityTransform;
         bool fitted = false;
         if (ZRTrackerContext* context = zrLoadReferenceFrame(&image, nullptr, 1)) {
           fitted = zrTrackAndFitGlobalAffine(context, &moved, &toRef, &toFrame, 2);
           zrReleaseTrackerContext(&context);
         }
         return bytesOf(fitted, toRef, toFrame);
       },
       bytesOf(false, kIdentityTransform, kIdentityTransform)},
  });
}

// With no memory at all, a step that takes several blocks stops at the first refusal: one line.
TEST(MotionFailures, NoMemoryAtAllLogsOneLine) {
  const struct {
    const char* name;
    std::function<bool()> fails;
  } cases[] = {
      {"zrCreateSimilarityFitWork",
       [] {
         ZRSimilarityFitWork work;
         return !zrCreateSimilarityFitWork(&work, 10);
       }},
      {"zrCreateTrackThreadGroup",
       [] {
         ZRTrackThreadGroup* group = nullptr;
         return zrCreateTrackThreadGroup(&group, 2) != 0 && !group;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LogCapture log;
    const AllocationWatch refuseAll(AllocationWatch::kRefuseAll);
    EXPECT_TRUE(c.fails());
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_EQ(refuseAll.liveBlocks(), 0);
  }
}

}  // namespace
