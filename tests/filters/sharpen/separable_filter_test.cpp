#include "filters/sharpen/separable_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "filters/sharpen/q10_fir.h"
#include "filters/sharpen/q10_passes.h"
#include "filters/sharpen/unsharp_columns.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

using Taps = std::vector<int>;

int columnSum(const TestPlane<>& a, const Taps& taps, int x, int y) {
  const int r = static_cast<int>(taps.size()) / 2;
  int sum = 0;
  for (int j = -r; j <= r; ++j) sum += taps[j + r] * a.clamped(x, y + j);
  return sum;
}

TestPlane<> plainPass(const TestPlane<>& src, const Taps& taps, bool rows) {
  const int r = static_cast<int>(taps.size()) / 2;
  return makePlane(src.width, src.height, [&](int x, int y) {
    int sum = 512;
    for (int j = -r; j <= r; ++j)
      sum += taps[j + r] * (rows ? src.clamped(x + j, y) : src.clamped(x, y + j));
    return static_cast<uint8_t>(sum >> 10);
  });
}

TEST(Q10Passes, RowAndColumnKernelsEqualTheFormula) {
  using Kernel = void (*)(const ZRGrayImage*, ZRGrayImage*, int, int);
  const int32_t callerTaps[5] = {10, 200, 600, 200, 14};
  const auto tapsRows = [](const ZRGrayImage* s, ZRGrayImage* d, int a, int b) {
    const int32_t taps[5] = {10, 200, 600, 200, 14};
    zrTapsQ10Rows5TapKernel(s, d, taps, a, b);
  };
  const auto tapsColumns = [](const ZRGrayImage* s, ZRGrayImage* d, int a, int b) {
    const int32_t taps[5] = {10, 200, 600, 200, 14};
    zrTapsQ10Columns5TapKernel(s, d, taps, a, b);
  };
  const struct {
    Kernel kernel;
    Taps taps;
    bool rows;
  } kernels[] = {
      {zrSmoothQ10Rows5TapKernel, {56, 250, 412, 250, 56}, true},
      {zrFlatQ10Rows5TapKernel, {153, 153, 412, 153, 153}, true},
      {zrWideQ10Rows7TapKernel, {128, 128, 160, 192, 160, 128, 128}, true},
      {zrBoxQ10Rows9TapKernel, {110, 110, 110, 117, 130, 117, 110, 110, 110}, true},
      {zrTriQ10Rows3TapKernel, {300, 424, 300}, true},
      {zrSoftQ10Rows3TapKernel, {281, 463, 281}, true},
      {tapsRows, Taps(callerTaps, callerTaps + 5), true},
      {zrSmoothQ10Columns5TapKernel, {56, 250, 412, 250, 56}, false},
      {zrTriQ10Columns3TapKernel, {300, 424, 300}, false},
      {tapsColumns, Taps(callerTaps, callerTaps + 5), false},
  };
  for (const auto& k : kernels) {
    for (auto [width, height] :
         {std::pair{1, 3}, std::pair{7, 2}, std::pair{33, 5}, std::pair{40, 9}, std::pair{3, 20}}) {
      for (auto [low, high] : {std::pair{0, 255}, std::pair{250, 255}}) {
        const auto src = randomPlane(width, height, width * 5 + height, low, high);
        TestPlane<> dst(width, height);
        k.kernel(&src, &dst, 0, (k.rows ? height : width) - 1);
        EXPECT_TRUE(samePixels(dst, plainPass(src, k.taps, k.rows)))
            << k.taps.size() << " taps, " << width << " x " << height;
      }
    }
  }
  // One bright pixel spreads into the taps themselves.
  const auto dot = makePlane(20, 1, [](int x, int) { return x == 10 ? 255 : 0; });
  TestPlane<> spread(20, 1);
  zrQ10FilterRows(&dot, &spread, kLowpassTaps, 0, 0);
  EXPECT_EQ(std::vector<int>(spread.row(0) + 7, spread.row(0) + 14),
            (std::vector{18, 33, 49, 55, 49, 33, 18}));
}

TEST(Q10Passes, MaskedGaussPassesGateAndBlendByBlock) {
  const auto src = randomPlane(24, 16, 4);
  const auto mask = makePlane(3, 2, [](int x, int y) { return x == 1 ? 0 : y == 0 ? 16 : 8; });
  const auto rowPassed = plainPass(src, {101, 246, 330, 246, 101}, true);
  const auto columnPassed = plainPass(src, {101, 246, 330, 246, 101}, false);
  TestPlane<> rows(24, 16, 9), columns(24, 16, 9);
  zrMaskedGaussQ10Rows5Tap(&src, &rows, &mask, 4);
  zrMaskedGaussQ10Columns5Tap(&src, &columns, &mask, 1);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      const int m = mask.at(x / 8, y / 8);
      ASSERT_EQ(rows.at(x, y), m ? rowPassed.at(x, y) : 9) << x << ", " << y;
      const int blended = m == 16 ? columnPassed.at(x, y) : (9 + columnPassed.at(x, y)) / 2;
      ASSERT_EQ(columns.at(x, y), m ? blended : 9) << x << ", " << y;
    }
  }
  // Blocks that do not divide the plane take the nearest weight; a weight above 16 counts as 16.
  const TestPlane<> wide(13, 1, 200);
  TestPlane<> clamped(100, 3, 9), reference(100, 3, 9);
  const auto src100 = randomPlane(100, 3, 5);
  zrMaskedGaussQ10Columns5TapKernel(&src100, &clamped, &wide, 0, 99);
  const TestPlane<> sixteen(13, 1, 16);
  zrMaskedGaussQ10Columns5TapKernel(&src100, &reference, &sixteen, 0, 99);
  EXPECT_TRUE(samePixels(clamped, reference));
}

TEST(SeparableFilter, GainTableTakesItsWorkedValues) {
  ZRSharpenGainTable table;
  zrBuildSharpenGainTable(&table, 1.2f, 4.0f, 60.0f, ZRGainShape::kKnee);
  const std::pair<int, int> expected[] = {{1, 0},   {2, 1},   {3, 2},   {4, 4},   {5, 5},
                                          {6, 6},   {7, 8},   {10, 12}, {15, 16}, {20, 19},
                                          {30, 25}, {50, 37}, {300, 37}};
  for (auto [detail, correction] : expected) {
    EXPECT_EQ(table.at(4 * detail), correction) << detail;
    EXPECT_EQ(table.at(-4 * detail), -correction) << detail;
  }
  EXPECT_EQ(table.at(0), 0);
  EXPECT_EQ(table.at(100000), 37);
}

// The default mode's pass as a formula.
TestPlane<> plainDefaultMode(const TestPlane<>& src, const ZRGrayImage& weights, float strength,
                             float noise) {
  ZRSharpenGainTable table;
  zrBuildSharpenGainTable(&table, strength, noise, 60.0f, ZRGainShape::kKnee);
  const Taps smooth{56, 250, 412, 250, 56};
  const auto rows = plainPass(src, smooth, true);
  const float ws = static_cast<float>(weights.width) / static_cast<float>(src.width);
  const float hs = static_cast<float>(weights.height) / static_cast<float>(src.height);
  return makePlane(src.width, src.height, [&](int x, int y) {
    const int s = src.at(x, y);
    const int sharp =
        std::clamp(s + table.at(4 * s - (columnSum(rows, smooth, x, y) >> 8)), 0, 255);
    const int m =
        std::min<int>(weights.row(static_cast<int>(y * hs))[static_cast<int>(x * ws)], 16);
    return (m * s + (16 - m) * sharp) >> 4;
  });
}

TEST(SeparableFilter, DefaultModeEqualsTheFormulaOnAnyCoreCount) {
  ScopedPool pool(8);
  for (auto [width, height] : {std::pair{40, 12}, std::pair{333, 7}, std::pair{5, 1}}) {
    const auto src = randomPlane(width, height, width);
    const auto weights = randomPlane(std::max(width / 4, 1), 3, height, 0, 18);
    const auto expected = plainDefaultMode(src, weights, 2.5f, 3.0f);
    for (int mode : {4, 0, 5, -1}) {
      for (int threads : {1, 8, -3}) {
        TestPlane<> image(src), work(width, height);
        zrSeparableFilterByMode(&image, &work, mode, 2.5f, 3.0f, &weights, 1, threads);
        EXPECT_TRUE(samePixels(image, expected))
            << width << " wide, mode " << mode << ", " << threads << " threads";
      }
    }
  }
}

// The masked column pass of one tap set as a formula: the gain table with its divisors, cap and
// shape, the weight scaled over the plane, and for the three-tap set the linear first and last
// rows.
struct MaskedRule {
  Taps taps;
  float cap;
  int maxWeight;
  int shape;  // 0 knee, 1 at most 3, 2 soft from 10, 3 soft from 15, 4 at most 2 x strength + 5
};

TestPlane<> plainMasked(const TestPlane<>& src, const TestPlane<>& rows, const ZRGrayImage& weights,
                        const MaskedRule& rule, float strength, float noise) {
  const auto lowLimit = static_cast<float>(static_cast<int>(0.75f * noise));
  const auto highLimit = static_cast<float>(static_cast<int>(1.5f * noise));
  const auto correction = [&](int quarters) {
    const float size = static_cast<float>(std::min(std::abs(quarters), 1279)) * 0.25f;
    float g = size * strength;
    if (size <= lowLimit) {
      g = g / 1.3f;
    } else if (size <= highLimit) {
      g = g / 1.15f;
    }
    int t = static_cast<int>(std::min(g, rule.cap));
    if (rule.shape == 0 && t >= 16) t = static_cast<int>(15.0f + static_cast<float>(t - 15) * 0.5f);
    if (rule.shape == 1) t = std::min(t, 3);
    if (rule.shape == 2 && t >= 11)
      t = static_cast<int>(10.0f + static_cast<float>(t - 10) / 10.0f);
    if (rule.shape == 3 && t >= 16)
      t = static_cast<int>(15.0f + static_cast<float>(t - 15) / 10.0f);
    if (rule.shape == 4 && static_cast<float>(t) > 2.0f * strength + 5.0f)
      t = static_cast<int>(2.0f * strength + 5.0f);
    return quarters < 0 ? -t : t;
  };
  const float ws = static_cast<float>(weights.width) / static_cast<float>(src.width);
  const float hs = static_cast<float>(weights.height) / static_cast<float>(src.height);
  const int shift = rule.maxWeight == 8 ? 3 : 4;
  return makePlane(src.width, src.height, [&](int x, int y) {
    const int s = src.at(x, y), q = columnSum(rows, rule.taps, x, y);
    if (rule.maxWeight == 8 && (y == 0 || y == src.height - 1)) {
      const int64_t g = static_cast<int>(strength * 256.0f);
      return static_cast<int>(std::clamp<int64_t>(((g + 256) * s >> 8) - (q * g >> 18), 0, 255));
    }
    const int sharp = std::clamp(s + correction(4 * s - (q >> 8)), 0, 255);
    const int row = std::min(static_cast<int>(static_cast<float>(y) * hs), weights.height - 1);
    const int column = std::min(static_cast<int>(static_cast<float>(x) * ws), weights.width - 1);
    const int m = std::min<int>(weights.row(row)[column], rule.maxWeight);
    return (m * s + (rule.maxWeight - m) * sharp) >> shift;
  });
}

TEST(SeparableFilter, EveryModeAndFlagEqualsItsFormula) {
  ScopedPool pool(4);
  const Taps flat{153, 153, 412, 153, 153}, wide{128, 128, 160, 192, 160, 128, 128},
      box{110, 110, 110, 117, 130, 117, 110, 110, 110}, tri{300, 424, 300},
      smooth{56, 250, 412, 250, 56};
  const int familyShape[4] = {0, 2, 3, 4};  // flags 0 to 3 of modes 6, 7 and 9
  const auto src = randomPlane(45, 13, 11);
  const auto weights = randomPlane(7, 3, 12, 0, 18);
  using Masked =
      void (*)(const ZRGrayImage*, ZRGrayImage*, float, float, const ZRGrayImage*, int, int);
  const auto tri3 = [](const ZRGrayImage* a, ZRGrayImage* b, float s, float n, const ZRGrayImage* w,
                       int,
                       int threads) { zrMaskedUnsharpTriQ10Columns3Tap(a, b, s, n, w, threads); };
  const struct {
    int mode;
    Masked driver;
    Taps taps;
    float cap;
    int maxWeight;
    bool family;  // Takes the three soft shapes by flag; the smooth set knows only the cap of 3.
  } passes[] = {
      {6, zrMaskedUnsharpFlatQ10Columns5Tap, flat, 60.0f, 16, true},
      {7, zrMaskedUnsharpWideQ10Columns7Tap, wide, 60.0f, 16, true},
      {9, zrMaskedUnsharpBoxQ10Columns9Tap, box, 60.0f, 16, true},
      {3, tri3, tri, 45.0f, 8, false},
      {4, zrMaskedUnsharpSmoothQ10Columns5Tap, smooth, 60.0f, 16, false},
  };
  for (const auto& pass : passes) {
    const auto rows = plainPass(src, pass.taps, true);
    for (int flag : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "mode " << pass.mode << ", flag " << flag);
      const int shape = pass.family ? familyShape[flag] : (pass.mode == 4 && flag == 1 ? 1 : 0);
      const auto expected =
          plainMasked(src, rows, weights, {pass.taps, pass.cap, pass.maxWeight, shape}, 3.3f, 4.0f);
      for (int threads : {1, 4}) {
        TestPlane<> driven(src);
        pass.driver(&rows, &driven, 3.3f, 4.0f, &weights, flag, threads);
        EXPECT_TRUE(samePixels(driven, expected)) << "driver, " << threads << " threads";
      }
      // The filter by mode runs the same pair, except that its default mode ignores the flag.
      const auto byMode = pass.mode == 4
                              ? plainMasked(src, rows, weights,
                                            {pass.taps, pass.cap, pass.maxWeight, 0}, 3.3f, 4.0f)
                              : expected;
      TestPlane<> image(src), work(45, 13);
      zrSeparableFilterByMode(&image, &work, pass.mode, 3.3f, 4.0f, &weights, flag, 4);
      EXPECT_TRUE(samePixels(image, byMode)) << "by mode";
    }
  }
}

TEST(Q10Passes, DriversRunTheirKernelOnEveryCoreCount) {
  ScopedPool pool(4);
  using Driver = void (*)(const ZRGrayImage*, ZRGrayImage*, int);
  const struct {
    Driver driver;
    Taps taps;
    bool rows;
  } drivers[] = {
      {zrTriQ10Rows3Tap, {300, 424, 300}, true},
      {zrTriQ10Columns3Tap, {300, 424, 300}, false},
      {zrGaussQ10Rows5Tap, {101, 246, 330, 246, 101}, true},
      {zrSmoothQ10Rows5Tap, {56, 250, 412, 250, 56}, true},
      {zrFlatQ10Rows5Tap, {153, 153, 412, 153, 153}, true},
      {zrWideQ10Rows7Tap, {128, 128, 160, 192, 160, 128, 128}, true},
      {zrBoxQ10Rows9Tap, {110, 110, 110, 117, 130, 117, 110, 110, 110}, true},
      {zrSmoothQ10Columns5Tap, {56, 250, 412, 250, 56}, false},
  };
  const auto src = randomPlane(41, 19, 6);
  for (const auto& d : drivers) {
    const auto expected = plainPass(src, d.taps, d.rows);
    for (int threads : {1, 4, -2, 0}) {
      TestPlane<> dst(41, 19);
      d.driver(&src, &dst, threads);
      EXPECT_TRUE(samePixels(dst, expected))
          << d.taps.size() << " taps, rows " << d.rows << ", " << threads << " threads";
    }
  }
}

TEST(SeparableFilter, EveryModeKeepsFlatAndWeightedPlanes) {
  const auto src = randomPlane(30, 10, 7);
  for (int mode : {3, 4, 6, 7, 9}) {
    for (int flag : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", flag " << flag);
      const TestPlane<> keep(4, 2, mode == 3 ? 8 : 16), none(4, 2, 0);
      const TestPlane<> flat(30, 10, 123);
      TestPlane<> image(flat), work(30, 10);
      zrSeparableFilterByMode(&image, &work, mode, 7.0f, 2.0f, &none, flag, 2);
      EXPECT_TRUE(samePixels(image, flat));
      TestPlane<> kept(src);
      zrSeparableFilterByMode(&kept, &work, mode, 7.0f, 2.0f, &keep, flag, 2);
      // Mode 3's first and last rows take no weight.
      if (mode != 3) {
        EXPECT_TRUE(samePixels(kept, src));
      }
      TestPlane<> still(src);
      zrSeparableFilterByMode(&still, &work, mode, 0.0f, 2.0f, &none, flag, 1);
      EXPECT_TRUE(samePixels(still, src));
      TestPlane<> one(src), eight(src);
      zrSeparableFilterByMode(&one, &work, mode, 7.0f, 2.0f, &none, flag, 1);
      zrSeparableFilterByMode(&eight, &work, mode, 7.0f, 2.0f, &none, flag, 8);
      EXPECT_TRUE(samePixels(one, eight));
    }
  }
}

TEST(SeparableFilter, ColumnSplitsGiveEveryColumnToOnePart) {
  for (int columns : {1, 5, 40, 81, 300, 4000}) {
    for (int parts : {1, 4, 8, 32, 36}) {
      for (int pooled : {0, 1}) {
        std::vector<int> owners(columns, 0);
        for (int part = 0; part < parts; ++part) {
          ZRColumnBandJob job{nullptr, nullptr, columns - 1, 0, 0.0f, 0.0f, 0, nullptr};
          zrSplitColumnBands(part, parts, pooled, &job);
          for (int x = job.first; x <= job.last; ++x) ++owners[x];
          if (pooled == 0) {
            // The named even split is the one taken off the pool.
            ZRColumnBandJob even{nullptr, nullptr, columns - 1, 0, 0.0f, 0.0f, 0, nullptr};
            zrSplitColumnBandsEven(part, parts, &even);
            ASSERT_EQ(even.first, job.first);
            ASSERT_EQ(even.last, job.last);
          }
        }
        ASSERT_EQ(std::count(owners.begin(), owners.end(), 1), columns)
            << columns << " columns, " << parts << " parts, pooled " << pooled;
      }
    }
  }
  // On the pool the first quarter of the parts takes about 60 % of a wide plane.
  ZRColumnBandJob job{nullptr, nullptr, 3999, 0, 0.0f, 0.0f, 0, nullptr};
  zrSplitColumnBands(7, 32, 1, &job);
  EXPECT_NEAR(job.last, 0.6 * 4000, 10);
}

TEST(UnsharpColumns, KernelsFollowTheirGainRules) {
  ScopedPool pool(4);
  const auto image = randomPlane(37, 11, 3);
  using Driver = void (*)(const ZRGrayImage*, ZRGrayImage*, float, float, int);
  const struct {
    Driver driver;
    Taps taps;
    int rule;  // 0 linear, 1 three-gain, 2 table
  } kernels[] = {
      {zrUnsharpLowpassQ10Columns7Tap, {72, 134, 195, 222, 195, 134, 72}, 0},
      {zrUnsharpGaussQ10Columns5Tap, {101, 246, 330, 246, 101}, 0},
      {zrUnsharpSmoothQ10Columns5Tap, {56, 250, 412, 250, 56}, 0},
      {zrUnsharpSoftQ10Columns3Tap, {281, 463, 281}, 0},
      {zrStepUnsharpLowpassQ10Columns7Tap, {72, 134, 195, 222, 195, 134, 72}, 1},
      {zrStepUnsharpGaussQ10Columns5Tap, {101, 246, 330, 246, 101}, 1},
      {zrStepUnsharpTriQ10Columns3Tap, {300, 424, 300}, 1},
      {zrTableUnsharpSmoothQ10Columns5Tap, {56, 250, 412, 250, 56}, 2},
  };
  const float noise = 5.0f;
  // Strength 40 takes the linear kernels past what 32-bit products hold.
  for (float strength : {1.7f, 40.0f}) {
    for (const auto& k : kernels) {
      SCOPED_TRACE(testing::Message()
                   << k.taps.size() << " taps, rule " << k.rule << ", strength " << strength);
      const auto rowPassed = plainPass(image, k.taps, true);
      const int r = static_cast<int>(k.taps.size()) / 2;
      const auto expected = makePlane(37, 11, [&](int x, int y) {
        const int s = image.at(x, y), q = columnSum(rowPassed, k.taps, x, y);
        const auto linear = [&](int64_t g) {
          return static_cast<int>(
              std::clamp<int64_t>(((g + 256) * s >> 8) - (q * g >> 18), 0, 255));
        };
        const int full = static_cast<int>(strength * 256.0f);
        if (k.rule == 0) return linear(full);
        if (k.rule == 1) {
          const int d = std::abs(s - (q >> 10));
          if (y < r || y >= 11 - r || d > 7) return linear(full);
          return linear(static_cast<int>(strength * (d <= 3 ? 0.25f : 0.5f) * 256.0f));
        }
        if (y < 2 || y >= 9) return linear(full);
        const float detail = static_cast<float>(4 * s - (q >> 8)) * 0.25f, size = std::abs(detail);
        const float divisor = size <= 6.0f ? 1.25f : size <= 14.0f ? 1.1f : 1.0f;
        const int t = static_cast<int>(std::min(size * strength / divisor, 255.0f));
        return std::clamp(s + (detail < 0 ? -t : t), 0, 255);
      });
      for (int threads : {1, 4}) {
        TestPlane<> sharpened(image);
        k.driver(&rowPassed, &sharpened, strength, noise, threads);
        EXPECT_TRUE(samePixels(sharpened, expected)) << threads << " threads";
        TestPlane<> still(image);
        k.driver(&rowPassed, &still, 0.0f, noise, threads);
        EXPECT_TRUE(samePixels(still, image));
      }
    }
  }
  // The soft set sums to 1,025, so a flat 199 with gain 9 / 256 loses a level.
  const TestPlane<> flat(16, 6, 199);
  TestPlane<> soft(flat), rows(16, 6);
  zrSoftQ10Rows3TapKernel(&flat, &rows, 0, 5);
  zrUnsharpSoftQ10Columns3Tap(&rows, &soft, 9.0f / 256.0f, 0.0f, 1);
  EXPECT_TRUE(samePixels(soft, TestPlane<>(16, 6, 198)));
}

}  // namespace
