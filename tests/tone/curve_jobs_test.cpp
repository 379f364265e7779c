#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"
#include "tone/curve_jobs.h"
#include "tone/histogram_adjust.h"
#include "tone/yuv_frame.h"

namespace {

using Frame = YuvFrame;

TEST(GammaCurve, IdentityKeepsLumaAndTakesChromaFromTheTopLeftGrey) {
  const struct { int topLeft, cb; } cases[] = {{128, 128}, {20, 128}, {129, 127}, {255, 127}};
  for (const auto& c : cases) {
    for (const auto& [strength, black, white] :
         {std::tuple{0, 0, 255}, {4, 0, 255}, {7, 90, 90}, {7, 200, 40}}) {
      SCOPED_TRACE(testing::Message()
                   << c.topLeft << " strength " << strength << " " << black << ".." << white);
      TestPlane<> y(4, 2, 60), u(2, 1, 128), v(2, 1, 128);
      y.at(2, 0) = static_cast<uint8_t>(c.topLeft);
      const TestPlane<> before(y);
      zrApplyCurvesJob(&y, &u, &v, 0, 1.0, strength, 0, black, white, 1);
      EXPECT_EQ(y.values(), before.values());
      EXPECT_EQ(u.at(1, 0), c.cb);
      EXPECT_EQ(v.at(1, 0), 128);
    }
  }
}

TEST(GammaCurve, SameBytesOnAnyCoreCountInBothModes) {
  for (const int rgbMode : {0, 1}) {
    Frame single(21, 13, 2, 3);
    Frame pooled = single;
    zrApplyCurvesJob(&single.y, &single.u, &single.v, 0, 0.8, 3, rgbMode, 16, 235, 1);
    {
      const ScopedPool pool(3);
      zrApplyCurvesJob(&pooled.y, &pooled.u, &pooled.v, 0, 0.8, 3, rgbMode, 16, 235, 3);
    }
    EXPECT_EQ(pooled.y.values(), single.y.values());
    EXPECT_EQ(pooled.u.values(), single.u.values());
  }
}

TEST(RgbToneTable, FourTimesChromaIsLeftAndIdentityMovesLumaByOne) {
  std::vector<uint8_t> table(768);
  std::fill_n(table.begin() + 512, 256, uint8_t{255});
  std::iota(table.begin() + 256, table.begin() + 512, 0);

  Frame wide(6, 3, 4, 5);
  const Frame before = wide;
  zrApplyRgbToneLutYuv420(&wide.y, &wide.u, &wide.v, 256, 1.0, table.data(), 2);
  EXPECT_EQ(wide.y.values(), before.y.values());
  EXPECT_EQ(wide.u.values(), before.u.values());

  // Mild chroma keeps every component inside 0..255.
  Random random(6);
  TestPlane<> y = makePlane(20, 8, [&](int, int) { return random.between(40, 200); });
  TestPlane<> u = makePlane(10, 4, [&](int, int) { return random.between(118, 138); });
  TestPlane<> v = makePlane(10, 4, [&](int, int) { return random.between(118, 138); });
  const TestPlane<> lumaBefore(y);
  zrApplyRgbToneLutYuv420(&y, &u, &v, 256, 1.0, table.data(), 1);
  for (int i = 0; i < 160; ++i) EXPECT_NEAR(y.begin()[i], lumaBefore.begin()[i], 1) << i;
}

// Slope 1 and knee 128: the knee level goes to 192 and the top is held at 255.
TEST(KneeCurve, MapsBothSegmentsAndSurvivesDegenerateKnees) {
  const struct {
    double slope, knee;
    std::vector<std::pair<int, int>> levels;  // luma in, luma out
  } cases[] = {
      {1.0, 128.0, {{100, 150}, {128, 192}, {255, 255}, {0, 0}}},
      {2.0, 255.0, {{126, 189}, {127, 255}, {200, 255}}},
      {0.0, 0.0, {{0, 0}, {90, 0}, {255, 0}}},
      {0.0, 100.0, {{50, 0}, {255, 0}}},
      {3.0, -20.0, {{0, 196}, {255, 255}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "slope " << c.slope << ", knee " << c.knee);
    const int width = 2 * static_cast<int>(c.levels.size());
    TestPlane<> image(width, 3, 128);  // two luma rows, then one row of Cr, Cb pairs
    TestPlane<> source(width, 1, 128);
    ZRGrayImage luma{width, 2, image.data};
    for (size_t i = 0; i < c.levels.size(); ++i) {
      for (int k = 0; k < 2; ++k) {
        image.at(2 * static_cast<int>(i), k) = image.at(2 * static_cast<int>(i) + 1, k) =
            static_cast<uint8_t>(c.levels[i].first);
      }
    }
    zrApplyKneeCurveJob(&luma, source.data, c.slope, c.knee, 2);
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(image.at(2 * static_cast<int>(i) + 1, 1), c.levels[i].second) << i;
      // A grey block stays grey: Cr first.
      EXPECT_EQ(image.at(2 * static_cast<int>(i), 2), 128);
    }
  }
}

TEST(SigmoidCurve, RisesAcrossTheRangeAndSkipsATooNarrowBuffer) {
  for (const int strength : {0, 5, 10}) {
    TestPlane<> image = makePlane(256, 3, [](int x, int y) { return y < 2 ? x : 128; });
    zrApplyCurvesSemiPlanarJob(image.data, 256, 2, 0, 1.0, strength, 0, 2);
    const std::vector<uint8_t> row(image.row(0), image.row(0) + 256);
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end()));
    EXPECT_EQ(row[0], 0);
    EXPECT_GE(row[255], 254);
    EXPECT_LT(row[64], 64);
    EXPECT_GT(row[192], 192);
  }
  TestPlane<> narrow(1, 3, 77);
  zrApplyCurvesSemiPlanarJob(narrow.data, 1, 2, 0, 2.0, 4, 1, 1);
  EXPECT_EQ(narrow.values(), TestPlane<>(1, 3, 77).values());
}

TEST(ToneGainByLuma, IdentityCurveLeavesTheImage) {
  std::vector<uint8_t> curve(256);
  std::iota(curve.begin(), curve.end(), 0);
  Frame frame(9, 5, 2, 7);
  const Frame before = frame;
  zrAdjustHistogramFuncByLuma(&frame.y, &frame.u, &frame.v, 3, 0, 2, 1.1f, curve.data());
  zrAdjustHistogramFunc(&frame.y, &frame.u, &frame.v, 3, 0, 2, 1.0f, curve.data());
  EXPECT_EQ(frame.y.values(), before.y.values());
  EXPECT_EQ(frame.u.values(), before.u.values());
  EXPECT_EQ(frame.v.values(), before.v.values());
}

}  // namespace
