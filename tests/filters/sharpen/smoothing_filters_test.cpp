/*
 * Checks the smoothing filters and the difference-mask sharpening against tap tables, plain
 * reference code and a few worked pixels. The Gaussian part first pins the integer taps and then
 * the two passes that apply such taps, rows before columns with rounding after each. The
 * anti-alias smoothing is compared with a model that keeps its two kinds of arithmetic apart,
 * because whole groups of 16 columns round differently from the columns left over.
 */
#include "filters/sharpen/smoothing_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/sharpen/difference_mask_sharpening.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(GaussianBlur, TapsFollowTheSigma) {
  const struct {
    float sigma;
    int taps[5];
  } cases[] = {
      {0.1f, {0, 0, 1024, 0, 0}},          {0.3f, {0, 3, 1018, 3, 0}},
      {0.5f, {0, 109, 806, 109, 0}},       {0.8f, {22, 233, 514, 233, 22}},
      {1.0f, {55, 250, 414, 250, 55}},     {1.5f, {122, 239, 302, 239, 122}},
      {2.0f, {156, 227, 258, 227, 156}},   {3.0f, {182, 215, 230, 215, 182}},
      {100.0f, {204, 204, 208, 204, 204}}, {-1.0f, {55, 250, 414, 250, 55}},
  };
  for (const auto& c : cases) {
    int32_t taps[5];
    // The outer taps are truncated and the centre takes the rest of 1024. For sigma 1 they are
    // 55.8 and 250.06, so 55 and 250, and the centre is 1024 - 2 * 305 = 414 where rounding would
    // give 412. Sigma -1 gives the same taps, since only its square counts.
    zrGaussianTaps5(c.sigma, taps);
    int sum = 0;
    for (int j = 0; j < 5; ++j) {
      // Exponentials may differ by an ulp between maths libraries.
      EXPECT_NEAR(taps[j], c.taps[j], 1) << "sigma " << c.sigma << ", tap " << j;
      sum += taps[j];
    }
    // The sum has to be exact although each tap may be off by one: with 1024 in all, a flat plane
    // comes through the shift by 10 unchanged.
    EXPECT_EQ(sum, 1024) << c.sigma;
  }
}

TEST(GaussianBlur, CopiesFiltersAndReproduces) {
  ScopedPool pool(4);
  const auto src = randomPlane(37, 14, 2);
  // Sigma 0 and -0 must copy the plane rather than divide by zero. Sigma 0.1 reaches the same
  // result through its taps 0, 0, 1024, 0, 0.
  for (float sigma : {0.0f, -0.0f, 0.1f}) {
    TestPlane<> dst(37, 14), tmp(37, 14);
    zrGaussianBlur5Tap(&src, &dst, &tmp, sigma, 4);
    EXPECT_TRUE(samePixels(dst, src)) << sigma;
  }
  // Rows then columns with the caller's taps, the edge samples repeated.
  const int32_t taps[5] = {101, 246, 330, 246, 101};
  // The row results are rounded to whole levels before the columns read them, so the two passes
  // cannot be merged into one sum here. The taps add up to 1024, which keeps the results within 0
  // to 255 without a clamp.
  const auto rows = makePlane(37, 14, [&](int x, int y) {
    int sum = 512;
    for (int j = -2; j <= 2; ++j) sum += taps[j + 2] * src.clamped(x + j, y);
    return sum >> 10;
  });
  const auto expected = makePlane(37, 14, [&](int x, int y) {
    int sum = 512;
    for (int j = -2; j <= 2; ++j) sum += taps[j + 2] * rows.clamped(x, y + j);
    return sum >> 10;
  });
  // Eight threads are more than the pool of 4 was made with; the bytes must not depend on that.
  for (int threads : {1, 8}) {
    TestPlane<> dst(37, 14), tmp(37, 14);
    zrSeparableFilter5Tap(&src, &dst, &tmp, taps, threads);
    EXPECT_TRUE(samePixels(dst, expected));
    TestPlane<> inPlace(src);
    // Using one plane as source and destination must give the same bytes as two separate planes.
    zrSeparableFilter5Tap(&inPlace, &inPlace, &tmp, taps, threads);
    EXPECT_TRUE(samePixels(inPlace, expected));
  }
}

TEST(SmallSmoothing, WorkedValuesOfTheSevenTapAndAntiAliasFilters) {
  auto ramp = makePlane(8, 6, [](int x, int) { return x == 7 ? 255 : 0; });
  TestPlane<> tmp(8, 6);
  zrLowpass7TapTruncating(&ramp, &tmp);
  for (int y = 0; y < 6; ++y) {
    // With the last column repeated, column 7 gets the centre tap and the three to its right,
    // column 6 those three alone and column 5 the outer two. The first two shares add up to 255
    // before truncation and to 155 + 99 = 254 after it.
    EXPECT_EQ(std::vector<int>(ramp.row(y) + 5, ramp.row(y) + 8), (std::vector{51, 99, 155}));
  }
  for (int value : {0, 128, 255}) {
    TestPlane<> flat(9, 7, static_cast<uint8_t>(value)), flatTmp(9, 7);
    zrLowpass7TapTruncating(&flat, &flatTmp);
    EXPECT_TRUE(samePixels(flat, TestPlane<>(9, 7, static_cast<uint8_t>(value))));
    // The double-precision taps sum to a hair below 1, so a flat plane may rise by a level.
    TestPlane<> sharp(9, 7, static_cast<uint8_t>(value));
    zrUnsharp7TapDouble(&sharp, &flatTmp);
    // For 255 the second choice would be 256, which a byte cannot hold, so white has to stay
    // white.
    for (uint8_t v : sharp) ASSERT_TRUE(v == value || v == value + 1) << value;
  }
  // A one-pixel line of 255 on 0 falls to 191, its neighbours rise to about 32.
  const auto line = makePlane(20, 10, [](int x, int) { return x == 9 ? 255 : 0; });
  TestPlane<> soft(20, 10);
  zrFilterImageFastHalf(&line, &soft, 2);
  // Column 9 lies in the group of 16: (0 + 255) >> 1 = 127, then (127 + 255) >> 1 = 191. A
  // neighbour goes from 128 to 64 to 32.
  EXPECT_EQ(soft.at(9, 5), 191);
  EXPECT_NEAR(soft.at(8, 5), 32, 1);
  EXPECT_NEAR(soft.at(10, 5), 32, 1);
  EXPECT_EQ(soft.at(5, 5), 0);
}

// The anti-alias smoothing in plain code: groups of 16 by byte halving adds, the rest exact.
TestPlane<> plainFastHalf(const TestPlane<>& src) {
  const auto r = [](int a, int b) { return (a + b + 1) >> 1; };
  const auto h = [](int a, int b) { return (a + b) >> 1; };
  // A width of 37 has 32 grouped columns and 5 left over, 64 has none left over, and 15 has no
  // group at all.
  const int groups = src.width / 16 * 16;
  return makePlane(src.width, src.height, [&](int x, int y) {
    const auto p = [&](int dx, int dy) { return int{src.clamped(x + dx, y + dy)}; };
    if (x >= groups) {
      const int corners = p(-1, -1) + p(1, -1) + p(-1, 1) + p(1, 1);
      const int edges = p(0, -1) + p(-1, 0) + p(1, 0) + p(0, 1);
      return (corners + 6 * edges + 36 * p(0, 0)) >> 6;
    }
    // Each direction weighs 1, 6, 1 in eighths: the outer pair is averaged rounding up, then
    // halved into the centre twice, rounding down. Columns come first, and swapping the directions
    // could change the low bits. The exact branch is the product of the two, 1, 6 and 36 in 64ths.
    const auto v = [&](int dx) { return h(h(r(p(dx, -1), p(dx, 1)), p(dx, 0)), p(dx, 0)); };
    return h(h(r(v(-1), v(1)), v(0)), v(0));
  });
}

TEST(SmallSmoothing, AntiAliasSmoothingEqualsItsStatementOnAnyCoreCount) {
  ScopedPool pool(8);
  for (auto [width, height] : {std::pair{37, 11}, std::pair{64, 5}, std::pair{15, 9}}) {
    for (auto [low, high] : {std::pair{0, 255}, std::pair{0, 3}, std::pair{252, 255}}) {
      const auto src = randomPlane(width, height, width + low, low, high);
      const auto expected = plainFastHalf(src);
      for (int threads : {1, 8}) {
        TestPlane<> dst(width, height);
        zrFilterImageFastHalf(&src, &dst, threads);
        EXPECT_TRUE(samePixels(dst, expected)) << width << " x " << height << ", " << threads;
      }
    }
  }
}

TEST(DifferenceMaskSharpening, SharpensOnlyNearContrast) {
  const auto flat = TestPlane<>(30, 20, 90);
  TestPlane<> out(30, 20);
  zrSharpenWithDifferenceMask(&flat, &out, 2.0f, 2);
  EXPECT_TRUE(samePixels(out, flat));

  const auto step = makePlane(30, 20, [](int x, int) { return x < 15 ? 60 : 180; });
  zrSharpenWithDifferenceMask(&step, &out, 0.0f, 2);
  EXPECT_TRUE(samePixels(out, step));
  zrSharpenWithDifferenceMask(&step, &out, 0.5f, 2);
  TestPlane<> soft(30, 20);
  zrSharpenWithDifferenceMask(&step, &soft, -0.1f, 1);
  for (int x = 0; x < 30; ++x) {
    const int y = 10;
    // The edge lies between columns 14 and 15, and its effect must end within six columns on
    // either side.
    if (x < 9 || x > 20) {
      EXPECT_EQ(out.at(x, y), step.at(x, y)) << x;
    }
  }
  EXPECT_LT(out.at(14, 10), 60);
  EXPECT_GT(out.at(15, 10), 180);
  // A negative amount works the other way: both sides of the edge move towards each other instead
  // of overshooting.
  EXPECT_GT(soft.at(14, 10), 60);
  EXPECT_LT(soft.at(15, 10), 180);

  TestPlane<> untouched(30, 20, 7);
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  zrSharpenWithDifferenceMask(&step, &untouched, 0.5f, 2);
  // A refused allocation leaves the destination with its old fill of 7, not with a copy of the
  // source, and blocks obtained before the refusal must have been released.
  EXPECT_TRUE(samePixels(untouched, TestPlane<>(30, 20, 7)));
  EXPECT_EQ(refuse.liveBlocks(), 0);
}

}  // namespace
