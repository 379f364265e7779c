#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "support/planes.h"
#include "support/random.h"
#include "tone/contrast_curve.h"

namespace {

std::array<uint8_t, 64> identityKnots() {
  std::array<uint8_t, 64> knots{};
  for (int k = 0; k < 64; ++k) knots[k] = static_cast<uint8_t>(4 * k);
  return knots;
}

TEST(ContrastCurve, AllZeroCurveInvertsEveryLevelTo253) {
  Random random(1);
  const TestPlane<> frame = makePlane(33, 17, [&](int, int) { return random.between(0, 255); });
  const std::array<uint8_t, 64> zero{};
  int32_t hist[256];
  int32_t count = 0;
  zrHistogramThroughInverseCurve(frame.data, 33, 17, zero.data(), hist, &count);
  EXPECT_EQ(count, 5 * 3);
  EXPECT_EQ(hist[253], count);
}

TEST(ContrastCurve, IdentityCurveInvertsToTheSameLevels) {
  const auto knots = identityKnots();
  const TestPlane<> frame = makePlane(64, 8, [](int x, int) { return x * 4; });
  int32_t hist[256];
  int32_t count = 0;
  zrHistogramThroughInverseCurve(frame.data, 64, 8, knots.data(), hist, &count);
  for (int level = 0; level < 252; level += 32) EXPECT_EQ(hist[level], 1) << level;
}

TEST(ContrastCurve, FixedGammaModesReplaceTheOldCurve) {
  const std::array<uint8_t, 64> old{};
  std::array<uint8_t, 64> out{};
  zrBuildContrastCurve64(nullptr, 0, 0, 0, old.data(), out.data(), 0, 4, 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[16], 128);
  EXPECT_EQ(out[63], 253);
  zrBuildContrastCurve64(nullptr, 0, 0, 0, old.data(), out.data(), 0, 6, 0);
  EXPECT_EQ(out, identityKnots());
  std::array<uint8_t, 64> untouched{};
  untouched.fill(9);
  zrBuildContrastCurve64(nullptr, 0, 0, 0, old.data(), untouched.data(), 0, 7, 0);
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t k) { return k == 9; }));
}

// Strength 0 fixes the gamma at 0.7 whatever the frame; the blend weighs it against the old curve.
TEST(ContrastCurve, BlendWeighsTheEstimateAgainstTheOldCurve) {
  Random random(2);
  const TestPlane<> frame = makePlane(80, 80, [&](int, int) { return random.between(0, 255); });
  const auto old = identityKnots();
  for (const int blend : {0, 10}) {
    std::array<uint8_t, 64> out{};
    zrBuildContrastCurve64(frame.data, 0, 80, 80, old.data(), out.data(), blend, 0, 0);
    const float weight = blend == 10 ? 1.0f : 0.1f;
    for (int k = 0; k < 64; ++k) {
      const float gamma = std::min(255.0f * std::pow(4.0f * k / 255.0f, 0.7f), 255.0f);
      EXPECT_EQ(out[k], static_cast<int>(weight * gamma + (1 - weight) * 4 * k + 0.5f)) << k;
    }
  }
}

// Worked by hand from r = max(4k - black, 0) / (white - black), g = min(255 r^gamma, 255) and
// out = trunc(a g + (1 - a) in + 0.5) with a = 0.1 + 0.09 blend.
TEST(ContrastCurve, GammaBlendOfItsOwnFollowsTheGivenLevels) {
  const std::array<uint8_t, 64> zero{};
  std::array<uint8_t, 64> out{};
  zrBlendGammaCurve64(zero.data(), out.data(), 10, 0, 0, 1.0f, 40, 200);
  for (const auto& [knot, value] : {std::pair(0, 0), {5, 0}, {10, 0}, {20, 64}, {60, 255}}) {
    EXPECT_EQ(out[knot], value) << knot;
  }
  std::array<uint8_t, 64> old{};
  old.fill(100);
  zrBlendGammaCurve64(old.data(), out.data(), 0, 7, 7, 2.0f, 0, 255);
  for (const auto& [knot, value] : {std::pair(0, 90), {32, 96}, {63, 115}}) {
    EXPECT_EQ(out[knot], value) << knot;
  }
}

TEST(ContrastCurve, GammaSendsTheMedianToHalfOrReportsZero) {
  int32_t hist[256] = {};
  hist[64] = 500;
  float gamma = -1;
  int32_t black = -1, white = -1;
  EXPECT_NEAR(zrEstimateStretchGamma(hist, 500, 0, 0, 5, &gamma, &black, &white),
              std::log(0.5) / std::log(64.0 / 255.0), 1e-5);
  EXPECT_EQ(std::pair(black, white), std::pair(0, 255));

  // One level at 200 and strength 10 in mode 1: black 200, white 201, and the median sits on the
  // black point.
  std::fill_n(hist, 256, 0);
  hist[200] = 500;
  EXPECT_EQ(zrEstimateStretchGamma(hist, 500, 0, 1, 10, &gamma, &black, &white), 0.0f);
  EXPECT_EQ(std::pair(black, white), std::pair(200, 201));
  // An empty histogram and a black frame.
  std::fill_n(hist, 256, 0);
  EXPECT_EQ(zrEstimateStretchGamma(hist, 0, 0, 1, 3, &gamma, &black, &white), 0.0f);
  hist[0] = 10;
  EXPECT_EQ(zrEstimateStretchGamma(hist, 10, 0, 0, 3, &gamma, &black, &white), 0.0f);
}

// The black point is the first level whose running count passes (1 - percentile) of the samples,
// scaled by 0.1 x strength: percentiles 0.999, 0.998, 0.995 and 0.985 for strengths 7 to 10 stop
// at levels 5, 25, 45 and 150 of this histogram of 10,000 samples.
TEST(ContrastCurve, StrongerStretchesTakeTheBlackPointFromALowerPercentile) {
  int32_t hist[256] = {};
  hist[5] = 15;
  hist[25] = 10;
  hist[45] = 30;
  hist[150] = 10000 - 55;
  for (const auto& [strength, expected] : {std::pair(7, 3), {8, 20}, {9, 40}, {10, 150}}) {
    float gamma = 0;
    int32_t black = -1, white = -1;
    zrEstimateStretchGamma(hist, 10000, 0, 1, strength, &gamma, &black, &white);
    EXPECT_EQ(black, expected) << strength;
  }
}

TEST(ContrastCurve, EqualisationAndStretchModesWorkInPlaceOnFlatFrames) {
  for (const int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    const TestPlane<> flat(64, 64, 90);
    auto curve = identityKnots();
    zrBuildContrastCurve64(flat.data, 0, 64, 64, curve.data(), curve.data(), 5, mode, 10);
    EXPECT_TRUE(std::is_sorted(curve.begin(), curve.end()));
  }
  // One sample has no flat target; 289 samples at strength 0 clip to a limit of 0 and leave no
  // source. Both give the identity.
  uint8_t table[256];
  const auto knots = identityKnots();
  for (const int side : {2, 136}) {
    const TestPlane<> frame(side, side, 10);
    zrInverseCurveEqualizeLut(0, frame.data, side, side, knots.data(), table);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i) << side;
  }
}

}  // namespace
