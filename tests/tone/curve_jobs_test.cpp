/*
 * Checks the jobs that put tone curves on frames with one chroma pair per 2 x 2 luma block, in
 * separate planes or with interleaved chroma. The jobs write in place, so the tests keep a copy of
 * the input or know its levels beforehand. Expected results come from identity curves, from
 * tabulated levels or from curvedColour, which works out one pixel's colour in plain integer
 * arithmetic. One test compares a single core with the worker pool byte by byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  // With the weights in curvedColour a grey g gives Cb = (32896 - g) >> 8: 128 gives 32768 >> 8 =
  // 128, but 129 gives 32767 >> 8 = 127. The Cr weights sum to 0, so Cr stays 128.
  const struct { int topLeft, cb; } cases[] = {{128, 128}, {20, 128}, {129, 127}, {255, 127}};
  for (const auto& c : cases) {
    // With gamma 1 the full range must give the identity, and so must a white level equal to or
    // below the black level.
    for (const auto& [strength, black, white] :
         {std::tuple{0, 0, 255}, {4, 0, 255}, {7, 90, 90}, {7, 200, 40}}) {
      SCOPED_TRACE(testing::Message()
                   << c.topLeft << " strength " << strength << " " << black << ".." << white);
      TestPlane<> y(4, 2, 60), u(2, 1, 128), v(2, 1, 128);
      // Column 2 of row 0 is the top-left pixel of the second block, whose chroma is at (1, 0).
      // The other luma stays 60, so taking the chroma from another pixel would show up in the
      // cases above 128.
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
    // Copied before the first job runs, because the job overwrites its input.
    Frame pooled = single;
    zrApplyCurvesJob(&single.y, &single.u, &single.v, 0, 0.8, 3, rgbMode, 16, 235, 1);
    {
      // With the pool running, 3 cores make 4 x 3 = 12 parts, which 13 chroma rows do not fill
      // evenly.
      const ScopedPool pool(3);
      zrApplyCurvesJob(&pooled.y, &pooled.u, &pooled.v, 0, 0.8, 3, rgbMode, 16, 235, 3);
    }
    EXPECT_EQ(pooled.y.values(), single.y.values());
    EXPECT_EQ(pooled.u.values(), single.u.values());
  }
}

TEST(RgbToneTable, FourTimesChromaIsLeftAndIdentityMovesLumaByOne) {
  // Entry 256 + c holds the result for component c: 0 for negative ones, c itself up to 255, and
  // 255 above. A component of -20 reads entry 236 and one of 300 reads entry 556, so no clamp is
  // needed before the lookup.
  std::vector<uint8_t> table(768);
  std::fill_n(table.begin() + 512, 256, uint8_t{255});
  std::iota(table.begin() + 256, table.begin() + 512, 0);

  // The third argument is 4 here and 2 for the frames that the jobs do change; this one must come
  // back untouched.
  Frame wide(6, 3, 4, 5);
  const Frame before = wide;
  zrApplyRgbToneLutYuv420(&wide.y, &wide.u, &wide.v, 256, 1.0, table.data(), 2);
  EXPECT_EQ(wide.y.values(), before.y.values());
  EXPECT_EQ(wide.u.values(), before.u.values());

  // Mild chroma keeps every component inside 0..255.
  Random random(6);
  // Chroma at most 10 from grey shifts blue, the component that moves most, by at most 17, so
  // components stay within 23..217 and nothing is clamped.
  TestPlane<> y = makePlane(20, 8, [&](int, int) { return random.between(40, 200); });
  TestPlane<> u = makePlane(10, 4, [&](int, int) { return random.between(118, 138); });
  TestPlane<> v = makePlane(10, 4, [&](int, int) { return random.between(118, 138); });
  const TestPlane<> lumaBefore(y);
  zrApplyRgbToneLutYuv420(&y, &u, &v, 256, 1.0, table.data(), 1);
  // Going to RGB and back rounds in both directions, so even an identity table may move luma by 1.
  for (int i = 0; i < 160; ++i) EXPECT_NEAR(y.begin()[i], lumaBefore.begin()[i], 1) << i;
}

// The curved colour of a luma value under a block's chroma, written out: offsets with a blue of
// 434, each component through the curve held at its ends, and back to Y, Cb and Cr.
struct CurvedColour {
  int y, cb, cr;
};

// The shifts round down, also for negative sums. With an identity curve, luma 100, u 138 and v 128
// give red 100, green 97 and blue 117, and back come Y 100, Cb 137 and Cr 128: the round trip need
// not return the input.
CurvedColour curvedColour(const std::vector<uint8_t>& curve, int luma, int u, int v) {
  const int cb = u - 128;
  const int cr = v - 128;
  // Components outside the range do not read the curve's end entries: a negative one gives 0 and
  // one above 255 gives 255, whatever curve[0] and curve[255] hold.
  const auto through = [&](int value) { return value < 0 ? 0 : value > 255 ? 255 : curve[value]; };
  const int red = through(luma + ((359 * cr + 128) >> 8));
  const int green = through(luma + ((-88 * cb - 183 * cr + 128) >> 8));
  const int blue = through(luma + ((434 * cb + 128) >> 8));
  // Pure red needs the cap: its Cr is (128 * 255 + 32896) >> 8 = 256. No floor is needed, since
  // the lowest chroma sum, -128 * 255 + 32896 = 256, still gives 1.
  return {std::min((77 * red + 150 * green + 29 * blue + 128) >> 8, 255),
          std::min((-43 * red - 85 * green + 127 * blue + 32896) >> 8, 255),
          std::min((128 * red - 107 * green - 21 * blue + 32896) >> 8, 255)};
}

// The luma mode curves every pixel and takes the chroma from the top-left pixel's curved colour;
// the RGB mode gives every pixel the luma of its own curved colour and the chroma of the
// bottom-right one's. A caller's clamp-extended table does the same as the built curve.
TEST(GammaCurve, BothModesFollowTheCurvedColourOfTheirPixels) {
  const double gamma = 0.6;
  std::vector<uint8_t> curve(256);
  // The cast truncates, so level 128 becomes 168 from about 168.6. Rounding here would put the
  // expected values one off in places.
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(255.0 * std::pow(i / 255.0, gamma));
  std::vector<uint8_t> extended(768, 0);
  std::copy(curve.begin(), curve.end(), extended.begin() + 256);
  std::fill(extended.begin() + 512, extended.end(), uint8_t{255});
  const Frame original(9, 5, 2, 21);
  // 2 is this test's own number for the run through the caller's table; it is not passed to a job,
  // and it shares the expectations of mode 1.
  for (const int rgbMode : {0, 1, 2}) {
    Frame frame = original;
    if (rgbMode == 2) {
      zrApplyRgbToneLutYuv420(&frame.y, &frame.u, &frame.v, 256, 1.0, extended.data(), 1);
    } else {
      zrApplyCurvesJob(&frame.y, &frame.u, &frame.v, 0, gamma, 0, rgbMode, 0, 255, 1);
    }
    for (int r = 0; r < 5; ++r) {
      for (int x = 0; x < 9; ++x) {
        const int u = original.u.at(x, r);
        const int v = original.v.at(x, r);
        const int chromaFrom = rgbMode == 0 ? 0 : 1;
        const CurvedColour chroma =
            curvedColour(curve, original.y.at(2 * x + chromaFrom, 2 * r + chromaFrom), u, v);
        ASSERT_EQ(frame.u.at(x, r), chroma.cb) << x << ", " << r << " in mode " << rgbMode;
        ASSERT_EQ(frame.v.at(x, r), chroma.cr) << x << ", " << r << " in mode " << rgbMode;
        for (int i = 0; i < 4; ++i) {
          const int luma = original.y.at(2 * x + i % 2, 2 * r + i / 2);
          const int expected = rgbMode == 0 ? curve[luma] : curvedColour(curve, luma, u, v).y;
          ASSERT_EQ(frame.y.at(2 * x + i % 2, 2 * r + i / 2), expected)
              << x << ", " << r << " pixel " << i << " in mode " << rgbMode;
        }
      }
    }
  }
}

// Slope 1 and knee 128: the knee level goes to 192 and the top is held at 255.
TEST(KneeCurve, MapsBothSegmentsAndSurvivesDegenerateKnees) {
  // Below the break the first two cases multiply by 1.5: 100 gives 150 and 126 gives 189. The
  // others try a slope of 0, alone and with a knee of 0, and a knee below 0, which lifts black to
  // 196.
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
    // Two columns and two rows per level make each block flat, so its four pixels and its chroma
    // follow from one level.
    const int width = 2 * static_cast<int>(c.levels.size());
    TestPlane<> image(width, 3, 128);  // two luma rows, then one row of Cr, Cb pairs
    TestPlane<> source(width, 1, 128);
    // Describes only the two luma rows; the chroma row checked below follows them in the same
    // buffer.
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
    // Grey chroma keeps colour out of the result, so the luma row shows the bare curve: below the
    // diagonal at 64 and above it at 192, even at strength 0.
    TestPlane<> image = makePlane(256, 3, [](int x, int y) { return y < 2 ? x : 128; });
    zrApplyCurvesSemiPlanarJob(image.data, 256, 2, 0, 1.0, strength, 0, 2);
    const std::vector<uint8_t> row(image.row(0), image.row(0) + 256);
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end()));
    EXPECT_EQ(row[0], 0);
    EXPECT_GE(row[255], 254);
    EXPECT_LT(row[64], 64);
    EXPECT_GT(row[192], 192);
  }
  // One column has no room for a Cr, Cb pair. Gamma 2 and strength 4 would alter the pixels if the
  // job ran.
  TestPlane<> narrow(1, 3, 77);
  zrApplyCurvesSemiPlanarJob(narrow.data, 1, 2, 0, 2.0, 4, 1, 1);
  EXPECT_EQ(narrow.values(), TestPlane<>(1, 3, 77).values());
}

TEST(ToneGainByLuma, IdentityCurveLeavesTheImage) {
  std::vector<uint8_t> curve(256);
  std::iota(curve.begin(), curve.end(), 0);
  Frame frame(9, 5, 2, 7);
  const Frame before = frame;
  // Both calls work on the same frame in turn, so the second gets the original bytes only if the
  // first changed nothing.
  zrAdjustHistogramFuncByLuma(&frame.y, &frame.u, &frame.v, 3, 0, 2, 1.1f, curve.data());
  zrAdjustHistogramFunc(&frame.y, &frame.u, &frame.v, 3, 0, 2, 1.0f, curve.data());
  EXPECT_EQ(frame.y.values(), before.y.values());
  EXPECT_EQ(frame.u.values(), before.u.values());
  EXPECT_EQ(frame.v.values(), before.v.values());
}

}  // namespace
