#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"
#include "tone/histogram_stretch.h"

namespace {

bool isIdentity(const uint8_t curve[256]) {
  for (int i = 0; i < 256; ++i) {
    if (curve[i] != i) return false;
  }
  return true;
}

// A bell of levels around 110 with full-range tails.
TestPlane<> scenePlane(int width, int height, uint32_t seed) {
  Random random(seed);
  return makePlane(width, height, [&](int, int) {
    return std::clamp(static_cast<int>(110 + 45 * random.normal()), 0, 255);
  });
}

TEST(StretchCurve, StrengthZeroOrTooFewSamplesGiveTheIdentity) {
  const struct {
    int strength, samples;
    bool identity;
  } cases[] = {{0, 5000, true}, {10, 36, true}, {10, 40, true}, {10, 41, false}, {3, 5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "strength " << c.strength << ", " << c.samples);
    int32_t hist[256] = {};
    for (int i = 0; i < c.samples; ++i) ++hist[60 + i % 120];
    int32_t before[256];
    std::copy_n(hist, 256, before);
    uint8_t curve[256];
    zrBuildStretchCurve(c.strength, 0, curve, 0, hist, 0);
    EXPECT_EQ(isIdentity(curve), c.identity);
    if (c.identity) {
      EXPECT_TRUE(std::equal(hist, hist + 256, before));
    }
  }
}

// Bins below 100 may hold 4 x 0.006205 of the samples: 24 of 1000. The excess of bin 50 fills the
// neighbours outwards, the lower one first, and the last 16 land in bin 29.
TEST(StretchCurve, ClippingSpreadsAFullBinOverItsNeighbours) {
  int32_t hist[256] = {};
  hist[50] = 1000;
  zrClipHistogramToTarget(hist, 1000);
  for (int level = 0; level < 256; ++level) {
    const int expected = level >= 30 && level <= 70 ? 24 : level == 29 ? 16 : 0;
    EXPECT_EQ(hist[level], expected) << level;
  }
}

TEST(StretchCurve, CurveRisesToTwoHundredFifty) {
  const TestPlane<> y = scenePlane(640, 480, 3);
  for (const int mode : {0, 1}) {
    for (const int targetSet : {0, 1}) {
      for (const int strength : {1, 5, 10}) {
        SCOPED_TRACE(testing::Message() << mode << " " << targetSet << " " << strength);
        uint8_t curve[256];
        zrComputeStretchCurve(strength, &y, curve, mode, targetSet);
        // The curve starts at output 1 from the first knot and may pass 250 on its last slope
        // before the top entry holds it there.
        EXPECT_LE(curve[0], 1);
        EXPECT_EQ(curve[255], 250);
        EXPECT_TRUE(std::is_sorted(curve, curve + 255));
        EXPECT_LT(curve[60], curve[160]);
      }
    }
  }
}

TEST(HistogramStretch, SameBytesOnOneCoreAndOnThePool) {
  const TestPlane<> y = scenePlane(160, 120, 5);
  Random random(6);
  const TestPlane<> u = makePlane(80, 60, [&](int, int) { return random.between(90, 170); });
  const TestPlane<> v = makePlane(80, 60, [&](int, int) { return random.between(90, 170); });
  TestPlane<> y1(y), u1(u), v1(v), y4(y), u4(u), v4(v);
  zrHistogramStretch(&y1, &u1, &v1, 7, 4, 1, 1.5f, 1, 1.0f, 0, nullptr);
  {
    const ScopedPool pool(4);
    zrHistogramStretch(&y4, &u4, &v4, 7, 4, 4, 1.5f, 1, 1.0f, 0, nullptr);
  }
  EXPECT_EQ(y4.values(), y1.values());
  EXPECT_EQ(u4.values(), u1.values());
  EXPECT_EQ(v4.values(), v1.values());
  EXPECT_NE(y1.values(), y.values());
}

TEST(HistogramStretch, SmallFrameAndIdentityLeaveTheImage) {
  // 96 x 96 samples 36 pixels: too few to clip, so the curve is the identity.
  const TestPlane<> y = scenePlane(96, 96, 8);
  const TestPlane<> chroma(48, 48, 140);
  TestPlane<> y2(y), u(chroma), v(chroma);
  zrHistogramStretch(&y2, &u, &v, 10, 0, 2, 0.0f, 0, 1.0f, 0, nullptr);
  EXPECT_EQ(y2.values(), y.values());
  EXPECT_EQ(u.values(), chroma.values());
}

TEST(HistogramStretch, RefusesPlanesThatDoNotFit) {
  const LogCapture log;
  TestPlane<> y(10, 10, 50), u(8, 8, 100), v(8, 8, 100), empty(0, 0);
  zrHistogramStretch(&y, &u, &v, 5, 5, 1, 1.0f, 0, 1.0f, 0, nullptr);
  EXPECT_EQ(log.errorCount(), 1);
  zrHistogramStretch(&y, &empty, &empty, 5, 5, 1, 1.0f, 0, 1.0f, 0, nullptr);
  EXPECT_EQ(y.values(), TestPlane<>(10, 10, 50).values());
}

}  // namespace
