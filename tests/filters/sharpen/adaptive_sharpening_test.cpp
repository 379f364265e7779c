/*
 * Tests a sharpening made of two passes: a light 3 x 3 smoothing, then a detail pass that adds
 * curved responses of four line kernels to the smoothed plane. Each pass is compared on its own
 * with a plain float version that mirrors at the edges. The combined call is then checked on flat
 * planes, across thread counts, in place, on a plane too small to filter and with memory refused.
 * The passes cut to integers, so the expected values depend on the exact rounded coefficients.
 */
#include "filters/sharpen/adaptive_sharpening.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/intercept.h"
#include "support/planes.h"

namespace {

// Reflects without repeating the edge pixel: with n = 9, -1 gives 1 and 9 gives 7. It reflects
// once only, so the 5 x 5 window, which reaches 2 outside, needs n to be at least 3.
int mirror(int i, int n) { return i < 0 ? -i : i >= n ? 2 * n - 2 - i : i; }

TEST(AdaptiveSharpening, SmoothingPassEqualsItsWeightedSum) {
  const auto src = randomPlane(9, 6, 1);
  TestPlane<> tmp(9, 6, 0);
  zrAdaptiveSmoothRows(&src, &tmp, 0, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) {
      float sum = 0.0f;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // The nine weights add up to 0.9999, not 1, so after the cut a flat 140 comes out as
          // 139.
          sum += static_cast<float>(src.at(mirror(x + dx, 9), mirror(y + dy, 6))) *
                 (dx || dy ? 0.0111f : 0.9111f);
        }
      }
      ASSERT_EQ(tmp.at(x, y), static_cast<int>(sum)) << x << ", " << y;
    }
  }
  // An empty row range writes nothing.
  TestPlane<> untouched(9, 6, 3);
  zrAdaptiveSmoothRows(&src, &untouched, 4, 4);
  EXPECT_TRUE(samePixels(untouched, TestPlane<>(9, 6, 3)));
}

TEST(AdaptiveSharpening, CurvedResponsesOfAPointAndOfFlatPlanes) {
  // A lone 255 gives 255 in each direction, curved to 48 - 10; its neighbours go down.
  const auto point = makePlane(11, 11, [](int x, int y) { return x == 5 && y == 5 ? 255 : 0; });
  TestPlane<> out(11, 11);
  zrAdaptiveDetailRows(&point, &out, 1.0f, 10.0f, 0, 11);
  EXPECT_EQ(out.at(5, 5), 255);
  EXPECT_EQ(out.at(4, 4), 0);
  // Above 48 the curve turns round: a strong positive response pulls the pixel down.
  const auto bright = makePlane(11, 11, [](int x, int y) { return x == 5 && y == 5 ? 200 : 100; });
  zrAdaptiveDetailRows(&bright, &out, 1.0f, 60.0f, 0, 11);
  // Each direction responds with 100, which is above 60 and is capped at 48, so the four add 4 x
  // -12 and 200 falls to 152.
  EXPECT_EQ(out.at(5, 5), 200 + 4 * (48 - 60));

  // The detail pass adds nothing on a flat plane, so what remains is the loss of one level in the
  // smoothing; 0 has nothing to lose.
  for (int value : {0, 1, 140, 255}) {
    const TestPlane<> flat(12, 7, static_cast<uint8_t>(value));
    TestPlane<> sharpened(12, 7);
    ZRAdaptiveImageSharpening(&flat, &sharpened, 1.5f, 6.0f, 3);
    EXPECT_TRUE(
        samePixels(sharpened, TestPlane<>(12, 7, static_cast<uint8_t>(value ? value - 1 : 0))));
  }
}

TEST(AdaptiveSharpening, DetailPassEqualsItsFourCurvedResponses) {
  // The four line kernels, each 3 along its line and -3 spread over the rest of the window.
  using Kernel = float[5][5];
  const float a = 0.0556f, b = 0.1111f, c = 0.1667f, d = 0.2222f, e = 0.3333f, f = 0.6667f;
  const Kernel vertical = {{-a, -b, e, -b, -a},
                           {-b, -d, f, -d, -b},
                           {-c, -e, 1, -e, -c},
                           {-b, -d, f, -d, -b},
                           {-a, -b, e, -b, -a}};
  const Kernel horizontal = {{-a, -b, -c, -b, -a},
                             {-b, -d, -e, -d, -b},
                             {e, f, 1, f, e},
                             {-b, -d, -e, -d, -b},
                             {-a, -b, -c, -b, -a}};
  const Kernel rising = {{-a, -b, -c, -d, e},
                         {-a, -b, -e, f, -b},
                         {-b, -d, 1, -d, -b},
                         {-b, f, -e, -b, -a},
                         {e, -d, -c, -b, -a}};
  // This isn't the rising kernel mirrored: its first row reads e, -b, -b, -a, -a, where the mirror
  // image would read e, -d, -c, -b, -a.
  const Kernel falling = {{e, -b, -b, -a, -a},
                          {-d, f, -d, -b, -b},
                          {-c, -e, 1, -e, -c},
                          {-b, -b, -d, f, -d},
                          {-a, -a, -b, -b, e}};
  // With t = 9, responses up to 1.5 give 0, those up to 9 give a quarter, and 30 gives 21. The
  // order of the tests matters when t is above 48: with t = 70, -60 meets the first test and gives
  // +22, while 60 gives a quarter, 15.
  const auto curve = [](float response, float t) {
    if (response < -48.0f) return t + -48.0f;
    if (response < -t) return response + t;
    if (response <= -(t / 6.0f)) return 0.25f * response;
    if (response <= t / 6.0f) return 0.0f;
    if (response <= t) return 0.25f * response;
    return std::min(response, 48.0f) - t;
  };
  const auto smoothed = randomPlane(23, 14, 8);
  // Threshold 0 closes the quiet bands, 9 uses all branches of the curve, and 70 lies above the
  // cap of 48.
  for (float threshold : {0.0f, 9.0f, 70.0f}) {
    TestPlane<> out(23, 14);
    zrAdaptiveDetailRows(&smoothed, &out, 0.7f, threshold, 0, 14);
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 23; ++x) {
        float responses[4] = {};
        for (int dy = 0; dy < 5; ++dy) {
          for (int dx = 0; dx < 5; ++dx) {
            const auto p =
                static_cast<float>(smoothed.at(mirror(x + dx - 2, 23), mirror(y + dy - 2, 14)));
            responses[0] += p * vertical[dy][dx];
            responses[1] += p * horizontal[dy][dx];
            responses[2] += p * rising[dy][dx];
            responses[3] += p * falling[dy][dx];
          }
        }
        float detail = 0.0f;
        for (float response : responses) detail += curve(response, threshold);
        // The gain scales only the detail, and the base is the smoothed pixel. The sum is cut to
        // an integer before it is held to 0 to 255.
        const int expected = std::clamp(
            static_cast<int>(detail * 0.7f + static_cast<float>(smoothed.at(x, y))), 0, 255);
        ASSERT_EQ(out.at(x, y), expected) << x << ", " << y << ", threshold " << threshold;
      }
    }
  }
}

TEST(AdaptiveSharpening, ThreadCountsAgreeInPlaceToo) {
  const auto src = randomPlane(37, 29, 5);
  TestPlane<> one(37, 29), smoothed(37, 29), unsharpened(37, 29);
  ZRAdaptiveImageSharpening(&src, &one, 0.8f, 6.0f, 1);
  // A thread count of 0 must give the same plane too.
  for (int threads : {2, 5, 0}) {
    TestPlane<> many(37, 29);
    ZRAdaptiveImageSharpening(&src, &many, 0.8f, 6.0f, threads);
    EXPECT_TRUE(samePixels(many, one)) << threads;
  }
  TestPlane<> inPlace(src);
  ZRAdaptiveImageSharpening(&inPlace, &inPlace, 0.8f, 6.0f, 4);
  EXPECT_TRUE(samePixels(inPlace, one));
  // Gain 0 leaves the smoothed plane.
  zrAdaptiveSmoothRows(&src, &smoothed, 0, 29);
  ZRAdaptiveImageSharpening(&src, &unsharpened, 0.0f, 6.0f, 2);
  EXPECT_TRUE(samePixels(unsharpened, smoothed));
}

TEST(AdaptiveSharpening, SmallPlanesCopyAndStarvedCallsChangeNothing) {
  // Three columns are too few to filter, so the plane is copied.
  const auto small = randomPlane(3, 9, 2);
  TestPlane<> copy(3, 9);
  ZRAdaptiveImageSharpening(&small, &copy, 1.0f, 6.0f, 2);
  EXPECT_TRUE(samePixels(copy, small));
  const auto src = randomPlane(20, 20, 3);
  TestPlane<> dst(20, 20, 77);
  // With allocations refused the call must give up before it writes, so dst keeps its 77, and no
  // block may stay allocated afterwards.
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  ZRAdaptiveImageSharpening(&src, &dst, 1.0f, 6.0f, 2);
  EXPECT_TRUE(samePixels(dst, TestPlane<>(20, 20, 77)));
  EXPECT_EQ(refuse.liveBlocks(), 0);
}

}  // namespace
