#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/memory.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/random.h"
#include "tone/chroma_spread.h"
#include "tone/tone_luts.h"
#include "tone/tone_luts_10bit.h"

namespace {

TestPlane<> randomPlane(int width, int height, uint32_t seed) {
  Random random(seed);
  return makePlane(width, height, [&](int, int) { return random.between(0, 255); });
}

struct Tables {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  ~Tables() {
    zrFree(y);
    zrFree(u);
    zrFree(v);
  }
};

// With dynamic range 0 and no colour strength the luma table only finishes the average and the
// chroma tables move each level toward 128 to a whole number, whatever the frame.
TEST(ToneLuts, StrengthZeroTablesFinishTheAverage) {
  const TestPlane<> y = randomPlane(64, 48, 1), u = randomPlane(32, 24, 2),
                    v = randomPlane(32, 24, 3);
  Tables tables;
  double gamma = 0.0, gain = -1.0;
  const float level =
      zrCreateToneLuts(0, 0, 0, 0, &y, &u, &v, &tables.y, &tables.u, &tables.v, 4, &gamma, &gain);
  ASSERT_GE(level, 0.0f);
  EXPECT_EQ(gain, 1.0);
  for (int i = 0; i <= 1020; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tables.y[i], static_cast<int>(std::floor(i / 4.0 + 0.5)));
    const int toward128 = 128 + static_cast<int>(std::trunc(i / 4.0 - 128.0));
    EXPECT_EQ(tables.u[i], toward128);
    EXPECT_EQ(tables.v[i], toward128);
  }
  EXPECT_EQ(tables.u[523], 130);  // 130.75
  EXPECT_EQ(tables.u[501], 126);  // 125.25
}

// A flat luma with Cb a fixed 20 below neutral: the shift of 15 (the cap) fades between levels 60
// and 100, so the Cb table at neutral reads 128 + shift.
TEST(ToneLuts, ChromaShiftFadesWithTheLevel) {
  const struct {
    int level, cbAtNeutral;
  } cases[] = {{50, 143}, {60, 143}, {80, 135}, {100, 128}, {120, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const TestPlane<> y(40, 40, static_cast<uint8_t>(c.level)), u(20, 20, 108), v(20, 20, 128);
    Tables tables;
    double gamma = 0.0;
    const float level = zrBuildToneLuts(0, 0, 0, 100, &y, &u, &v, &tables.y, &tables.u, &tables.v,
                                        1, 1, &gamma, nullptr);
    EXPECT_EQ(level, static_cast<float>(c.level));
    EXPECT_EQ(tables.u[128], c.cbAtNeutral);
    EXPECT_EQ(tables.v[128], 128);
  }
}

// Flat, black, white and one-pixel frames are ordinary: the gamma stays a number between the floor
// and 1, and the guard of a flat frame stretches from 127.
TEST(ToneLuts, FlatAndTinyFramesGiveFiniteGammas) {
  const struct {
    int width, height, value, dynamicRange, lowBoost;
  } cases[] = {
      {32, 32, 100, 10, 5}, {32, 32, 0, 10, 15}, {32, 32, 255, 15, 0},
      {1, 1, 77, 3, 10},    {2, 1, 200, 9, 2},   {96, 96, 128, 12, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " of " << c.value);
    const TestPlane<> y(c.width, c.height, static_cast<uint8_t>(c.value));
    Tables tables;
    double gamma = -1.0, gain = -1.0;
    zrBuildToneLuts(c.lowBoost, c.dynamicRange, 0, 0, &y, nullptr, nullptr, &tables.y, nullptr,
                    nullptr, 1, 1, &gamma, &gain);
    ASSERT_NE(tables.y, nullptr);
    const double floor = 1.0 - 0.05 * c.lowBoost;
    EXPECT_TRUE(std::isfinite(gamma));
    EXPECT_GE(gamma, floor - 1e-6);
    EXPECT_LE(gamma, 1.0);
    EXPECT_EQ(tables.y[0], 0);
  }
  // Grey 100 at strength 10: black 127, white 128, the gain held at 4, and the mean below the black
  // point reports the floor.
  const TestPlane<> grey(32, 32, 100);
  Tables tables;
  double gamma = 0.0, gain = 0.0;
  zrBuildToneLuts(5, 10, 0, 0, &grey, nullptr, nullptr, &tables.y, nullptr, nullptr, 1, 1, &gamma,
                  &gain);
  EXPECT_FLOAT_EQ(static_cast<float>(gamma), 0.75f);
  EXPECT_EQ(gain, 4.0);
  EXPECT_EQ(tables.y[127], 0);
  EXPECT_EQ(tables.y[128], 4);
  EXPECT_EQ(tables.y[190], 252);
  EXPECT_EQ(tables.y[191], 255);
}

// Luma half 100 and half 150 (black 100, white 150, gain 255 / 50 = 5.1), Cb 20 off neutral in
// every sample (spread 20, so the chroma gain is at most 127 / 20).
TEST(ToneLuts, ChromaSpreadBoundsTheGains) {
  const TestPlane<> y = makePlane(64, 32, [](int, int row) { return row < 16 ? 100 : 150; });
  const TestPlane<> u(32, 16, 148), v(32, 16, 128);
  const struct {
    int colour;
    float gain, chromaGain;
    int offsetU;
  } cases[] = {
      // k = 1.6: the chroma bound 6.35 wins, and the luma gain is 6.35 / 1.6.
      {10, 6.35f / 1.6f, 6.35f, -127},
      // k = 1: 5.1 is under the bound but over the cap of 4, so both gains become 4.
      {0, 4.0f, 4.0f, -80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    int32_t black = 0, white = 0, offsetU = 0, offsetV = 0;
    float gain = 0, chromaGain = 0, gamma = 0;
    EXPECT_EQ(zrEstimateToneParams(0, 10, c.colour, &y, &u, &v, &black, &white, &gain, &chromaGain,
                                   &gamma, &offsetU, &offsetV),
              125.0f);
    EXPECT_EQ(std::pair(black, white), std::pair(100, 150));
    EXPECT_FLOAT_EQ(gain, c.gain);
    EXPECT_FLOAT_EQ(chromaGain, c.chromaGain);
    EXPECT_EQ(offsetU, c.offsetU);
    EXPECT_EQ(offsetV, 0);
    EXPECT_FLOAT_EQ(gamma, 1.0f);  // the mean sits halfway
  }
}

// 33 bytes: the pairs at 0 and 32 exist, the byte after 32 does not. Reading it would count a
// guard byte (165) and move the mean.
TEST(ToneLuts, SparseSamplingStopsAtTheEndOfAnOddPlane) {
  const TestPlane<> y(33, 1, 30);
  int32_t black = 0, white = 0, offsetU = 0, offsetV = 0;
  float gain = 0, chromaGain = 0, gamma = 0;
  EXPECT_EQ(zrEstimateToneParams(0, 10, 0, &y, nullptr, nullptr, &black, &white, &gain, &chromaGain,
                                 &gamma, &offsetU, &offsetV),
            30.0f);
}

TEST(ToneLuts, FailedAllocationLeavesNoTable) {
  const TestPlane<> y = randomPlane(16, 16, 4), u = randomPlane(8, 8, 5), v = randomPlane(8, 8, 6);
  const int64_t refused = refuseEachAllocation([&](const AllocationWatch& watch) {
    Tables tables;
    double gamma = 0.0;
    const float level = zrCreateToneLuts(2, 10, 5, 0, &y, &u, &v, &tables.y, &tables.u, &tables.v,
                                         3, &gamma, nullptr);
    if (watch.refusedAny()) {
      EXPECT_EQ(level, -1.0f);
      EXPECT_EQ(tables.y, nullptr);
      EXPECT_EQ(tables.u, nullptr);
      EXPECT_EQ(tables.v, nullptr);
    } else {
      EXPECT_GE(level, 0.0f);
      EXPECT_NE(tables.v, nullptr);
    }
  });
  EXPECT_EQ(refused, 3);
}

TEST(ToneLuts, RefusesUnusableScales) {
  const LogCapture log;
  const TestPlane<> y = randomPlane(8, 8, 7);
  for (const auto& [lumaScale, chromaScale] : {std::pair{0, 0}, {2, 3}, {-1, 1}}) {
    Tables tables;
    double gamma = 0.0;
    EXPECT_EQ(zrBuildToneLuts(0, 5, 0, 0, &y, &y, &y, &tables.y, &tables.u, &tables.v, lumaScale,
                              chromaScale, &gamma, nullptr),
              -1.0f);
    EXPECT_EQ(tables.y, nullptr);
  }
  uint8_t* power = nullptr;
  zrCreatePowerToneLut(0, 5, &y, &power, 0, 0, 0);
  EXPECT_EQ(power, nullptr);
  EXPECT_EQ(log.errorCount(), 4);
}

TEST(ToneLuts, PowerTableRisesFromZero) {
  const TestPlane<> y = randomPlane(40, 30, 8);
  uint8_t* table = nullptr;
  zrCreatePowerToneLut(4, 8, &y, &table, 0, 0, 2);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0], 0);
  for (int i = 1; i <= 510; ++i) EXPECT_GE(table[i], table[i - 1]) << i;
  zrFree(table);
}

TEST(ToneLuts, TargetEstimateBoundsItsGain) {
  const TestPlane<> y = randomPlane(64, 32, 9);
  const TestPlane<> neutral(64, 16, 128);
  float gain = 0, target = 0;
  zrEstimateToneTarget(0, 10, &y, neutral.data, &gain, &target);
  // Neutral chroma: spread 1 gives 127, the full-range luma about 1; the target is 192 at 0.
  EXPECT_GE(gain, 1.0f);
  EXPECT_LE(gain, 5.0f);
  EXPECT_EQ(target, 192.0f);
}

// ---- 10 bits ----

TEST(ToneLuts10Bit, StrengthZeroTablesAreTheIdentityAtEverySubStep) {
  Random random(10);
  const TestPlane<uint16_t> y =
      makePlane<uint16_t>(40, 20, [&](int, int) { return random.between(0, 1023); });
  const TestPlane<uint16_t> c =
      makePlane<uint16_t>(20, 10, [&](int, int) { return random.between(0, 1023); });
  for (const int steps : {1, 4}) {
    uint16_t *luma = nullptr, *cu = nullptr, *cv = nullptr;
    double gamma = 0, gain = 0;
    zrBuildToneLuts_10Bit(0, 0, 0, &y, &c, &c, &luma, &cu, &cv, steps, &gamma, &gain);
    ASSERT_NE(cv, nullptr);
    for (int e = 0; e <= 1023 * steps; ++e) {
      EXPECT_EQ(luma[e], static_cast<int>(std::floor(e / double(steps) + 0.5))) << e;
      EXPECT_EQ(cu[e], 512 + static_cast<int>(std::trunc(e / double(steps) - 512))) << e;
    }
    zrFree(luma);
    zrFree(cu);
    zrFree(cv);
  }
}

TEST(ToneLuts10Bit, NoSubStepsOrNoMemoryLeaveNoTable) {
  const TestPlane<uint16_t> y(16, 16, 300);
  refuseEachAllocation([&](const AllocationWatch& watch) {
    uint16_t *luma = nullptr, *cu = nullptr, *cv = nullptr;
    double gamma = 0, gain = 0;
    const float level =
        zrBuildToneLuts_10Bit(0, 5, 0, &y, &y, &y, &luma, &cu, &cv, 2, &gamma, &gain);
    EXPECT_EQ(level, watch.refusedAny() ? -1.0f : 300.0f);
    EXPECT_EQ(luma == nullptr, watch.refusedAny());
    EXPECT_EQ(cv == nullptr, watch.refusedAny());
    zrFree(luma);
    zrFree(cu);
    zrFree(cv);
  });
  for (const int steps : {0, -3}) {
    uint16_t *luma = nullptr, *cu = nullptr, *cv = nullptr;
    double gamma = 0, gain = 0;
    EXPECT_EQ(zrBuildToneLuts_10Bit(0, 5, 0, &y, &y, &y, &luma, &cu, &cv, steps, &gamma, &gain),
              300.0f);
    EXPECT_EQ(luma, nullptr);
    EXPECT_TRUE(std::isfinite(gamma));
  }
}

TEST(ToneLuts10Bit, StatisticsOfAFlatPlane) {
  const TestPlane<uint16_t> y(30, 10, 300);
  int32_t mean = -1, high = -1, low = -1;
  zrHistogramStats_10Bit(&y, &mean, &high, &low, 0.99f);
  EXPECT_EQ(mean, 300);
  EXPECT_EQ(low, 300);
  EXPECT_EQ(high, 300);
  // Neutral chroma: no level qualifies, the spread keeps its start.
  const TestPlane<uint16_t> neutral(30, 10, 512);
  int32_t spread = 1023;
  zrMeasureChromaSpread_10Bit(&neutral, &neutral, &spread, 0.999f);
  EXPECT_EQ(spread, 1023);
}

TEST(ToneLuts10Bit, SamplesAboveTenBitsStayInsideTheTables) {
  const TestPlane<uint16_t> y(48, 48, 65535), c(24, 24, 65535);
  int32_t low = 0, high = 0;
  double gain = 0, gamma = 0;
  float chromaGain = 0;
  EXPECT_EQ(
      zrEstimateToneParams_10Bit(3, 10, 4, &y, &c, &c, &low, &high, &gain, &chromaGain, &gamma),
      1023.0f);
  EXPECT_TRUE(std::isfinite(gamma));
  uint16_t table[1024];
  zrCreateToneCurve_10Bit(7, &y, table);
  for (const uint16_t entry : table) EXPECT_LE(entry, 1023);
}

TEST(ToneLuts10Bit, StrengthZeroCurveStepsOneAboveTheDiagonal) {
  Random random(11);
  const TestPlane<uint16_t> y =
      makePlane<uint16_t>(64, 64, [&](int, int) { return random.between(0, 1023); });
  uint16_t table[1024];
  zrCreateToneCurve_10Bit(0, &y, table);
  for (int e = 0; e < 1024; ++e) EXPECT_EQ(table[e], std::min(e + 1, 1023)) << e;
}

}  // namespace
