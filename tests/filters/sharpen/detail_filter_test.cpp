/*
 * Compares the detail filter, in its vector and scalar forms and for 8-bit and 16-bit samples,
 * with a per-pixel reference. The reference mixes a 5 x 5 band kernel with a 3 x 3 Laplacian,
 * scales the result, then drops small details, ramps up medium ones and limits large ones. Random
 * planes go through both and must agree for several thread counts. Small hand-worked planes pin
 * single values, and the tap stage is also run alone on one group of eight lanes.
 */
#include "filters/sharpen/detail_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/planes.h"
#include "support/pool.h"

namespace {

struct Settings {
  // Sets the mix of the two kernels: up to 256 the Laplacian alone, from 512 on the band kernel
  // alone. 320 gives the band kernel 64 parts of 256.
  int level;
  float strength;
  float noiseLevel;
};

// Reflects about the edge sample without repeating it: -1 reads row 1, and n reads row n - 2. It
// reflects once, so a reach of two rows needs at least three rows.
int mirrorRow(int y, int n) { return y < 0 ? -y : y >= n ? 2 * n - 2 - y : y; }
// Reflects about the plane's border, so the edge sample repeats: -1 reads column 0, and n reads
// column n - 1.
int mirrorColumn(int x, int n) { return x < 0 ? -x - 1 : x >= n ? 2 * n - 1 - x : x; }

// The filter's per-pixel statement. `edgeRule` selects the scalar bodies' four edge columns.
template <class Sample>
TestPlane<Sample> plainDetailFilter(const TestPlane<Sample>& src, const Settings& s, int maxValue,
                                    bool edgeRule) {
  const int w = src.width, h = src.height;
  const int bandWeight = s.level > 512 ? 256 : std::max(s.level - 256, 0);
  const int noise =
      static_cast<int>(static_cast<float>(static_cast<int>(s.noiseLevel + 0.5f)) * 0.5f);
  // The lower bound of 1 keeps the division below valid when noise and strength are both tiny or
  // negative. Level 320, strength 5 and noise 4 give t = 2, a ramp scale of 65536 / 6 = 10922, a
  // gain of 21 and a clip of 70.
  const int t = std::max({1, noise, static_cast<int>(s.strength * 0.4)});
  const int rampScale = 65536 / (3 * t);
  const int gain = static_cast<int>(s.strength * 1120.0f / 256.0f);
  const int clip = static_cast<int>(s.strength * 7.0f) + 35;
  // The weights sum to zero, as do those of the Laplacian, so a flat area has no detail at any
  // level.
  static constexpr int kBand[5][5] = {{-2, -3, -4, -3, -2},
                                      {-3, 4, 6, 4, -3},
                                      {-4, 6, 8, 6, -4},
                                      {-3, 4, 6, 4, -3},
                                      {-2, -3, -4, -3, -2}};
  return makePlane<Sample>(w, h, [&](int x, int y) {
    const int c = src.at(x, y);
    const bool edge = edgeRule && (x < 2 || x >= w - 2);
    const auto p = [&](int dx, int dy) {
      const int column = edge ? mirrorRow(x + dx, w) : mirrorColumn(x + dx, w);
      return static_cast<int>(src.at(column, mirrorRow(y + dy, h)));
    };
    int laplacian = 0, band = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        band += kBand[dy + 2][dx + 2] * p(dx, dy);
        if (std::abs(dx) <= 1 && std::abs(dy) <= 1) laplacian += (dx || dy) ? -p(dx, dy) : 8 * c;
      }
    }
    // Edge columns ignore the band kernel and use the Laplacian by itself. The right shifts round
    // down, so equal and opposite details can differ by one: a step of 150 at the settings above
    // gives -47 on one side and 46 on the other.
    const int detail =
        edge ? laplacian * gain >> 8
             : ((bandWeight * band + (256 - bandWeight) * laplacian) >> 8) * gain >> 8;
    const int sharp = c + detail, a = std::abs(detail);
    // The ramp ends at 4t in both rules but starts at 2t in edge columns. It is therefore 2t long
    // there, which is why the edge branch divides by `low`, and 3t long elsewhere, which is what
    // `rampScale` stands for.
    const int low = edge ? 2 * t : t;
    int value;
    // The ramp is tested before the clip, and the order matters when the clip is below 4t.
    // Strength 10 with noise 100 gives t = 50 and a clip of 105: a detail of 199 is still ramped,
    // while one of 200 jumps back to 105.
    if (a > low && a < 4 * t) {
      value = edge ? ((a - low) * sharp + (4 * t - a) * c) / low
                   : (sharp * (a - t) + c * (4 * t - a)) * rampScale >> 16;
    } else if (a <= low) {
      value = c;
    } else if (a <= clip) {
      value = sharp;
    } else {
      value = detail > 0 ? c + clip : c - clip;
    }
    return std::clamp(value, 0, maxValue);
  });
}

// The rows reach both ends of the kernel mix and beyond them, a negative noise level that falls
// back to t = 1, a noise level large enough to put 4t above the clip, and zero strength.
const Settings kSettings[] = {
    {320, 5.0f, 4.0f},  {256, 15.0f, 7.6f}, {384, 1.0f, -3.0f}, {450, 10.0f, 100.0f},
    {512, 15.0f, 0.0f}, {700, 3.0f, 2.0f},  {0, 0.0f, 4.0f},
};

TEST(DetailFilter, VectorBodiesEqualTheFormulaOnAnyPlaneAndCoreCount) {
  ScopedPool pool(8);
  for (auto [width, height] : {std::pair{10, 4}, std::pair{17, 5}, std::pair{25, 9},
                               std::pair{64, 6}, std::pair{13, 33}}) {
    for (auto [low, high] : {std::pair{0, 255}, std::pair{0, 10}, std::pair{245, 255}}) {
      const auto src = randomPlane(width, height, width * height + low, low, high);
      // The same values in 16-bit samples have a ceiling of 1023 instead of 255, so overshoot that
      // the 8-bit plane clamps has to survive here.
      TestPlane<uint16_t> src16(width, height);
      std::copy(src.begin(), src.end(), src16.begin());
      const auto wide = randomPlane<uint16_t>(width, height, width + high, 0, 1023);
      for (const Settings& s : kSettings) {
        SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << low << ".." << high
                                        << ", level " << s.level << ", strength " << s.strength);
        const auto expected = plainDetailFilter(src, s, 255, false);
        const auto expected16 = plainDetailFilter(src16, s, 1023, false);
        const auto expectedWide = plainDetailFilter(wide, s, 1023, false);
        // 40 threads exceed both the pool of 8 and the row count of each plane, so the split has
        // to cope with more parts than rows.
        for (int threads : {1, 8, 40}) {
          TestPlane<> dst(width, height);
          zrDetailFilterParallel(&src, &dst, s.level, s.strength, 0, s.noiseLevel, threads);
          EXPECT_TRUE(samePixels(dst, expected)) << threads << " threads";
          TestPlane<uint16_t> dst16(width, height);
          zrDetailFilterParallel16(&src16, &dst16, s.level, s.strength, 0, s.noiseLevel, threads);
          EXPECT_TRUE(samePixels(dst16, expected16)) << threads << " threads";
          zrDetailFilterParallel16(&wide, &dst16, s.level, s.strength, 0, s.noiseLevel, threads);
          EXPECT_TRUE(samePixels(dst16, expectedWide)) << threads << " threads";
        }
      }
    }
  }
}

TEST(DetailFilter, ScalarBodiesUseTheirEdgeColumnRule) {
  for (auto [width, height] : {std::pair{5, 4}, std::pair{9, 7}, std::pair{30, 5}}) {
    const auto src = randomPlane(width, height, width, 0, 255);
    const auto src16 = randomPlane<uint16_t>(width, height, height, 0, 1023);
    for (const Settings& s : kSettings) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << ", level " << s.level);
      TestPlane<> dst(width, height);
      zrDetailFilterParallelScalar(&src, &dst, s.level, s.strength, 0, s.noiseLevel, 3);
      EXPECT_TRUE(samePixels(dst, plainDetailFilter(src, s, 255, true)));
      TestPlane<uint16_t> dst16(width, height);
      zrDetailFilterParallelScalar16(&src16, &dst16, s.level, s.strength, 0, s.noiseLevel, 1);
      EXPECT_TRUE(samePixels(dst16, plainDetailFilter(src16, s, 1023, true)));
    }
  }
}

TEST(DetailFilter, WorkedValuesAtAPointAndAStep) {
  // The centre has a detail of 64 x 21 >> 8 = 5, inside the ramp from 2 to 8: (113 x 3 + 108 x 3)
  // x 10922 >> 16 = 110. Two columns away the detail is -1, which is not above t, so the 100
  // stays.
  auto dot = makePlane(20, 12, [](int x, int y) { return x == 9 && y == 6 ? 108 : 100; });
  TestPlane<> out(20, 12);
  zrDetailFilterParallel(&dot, &out, 320, 5.0f, 0, 4.0f, 2);
  EXPECT_TRUE(samePixels(
      out, makePlane(20, 12, [](int x, int y) { return x == 9 && y == 6 ? 110 : 100; })));

  const auto step = makePlane(24, 6, [](int x, int) { return x < 12 ? 50 : 200; });
  const auto rowOf = [&](int level, float strength) {
    TestPlane<> dst(24, 6);
    zrDetailFilterParallel(&step, &dst, level, strength, 0, 4.0f, 1);
    return std::vector<int>(dst.row(3) + 8, dst.row(3) + 16);
  };
  // Column 10 sees the step through the band kernel only: 64 x -2100 >> 8 = -525, then -525 x 21
  // >> 8 = -44, and 50 - 44 = 6. At level 512 and strength 15 the details exceed the clip of 140,
  // and the final clamp gives 0 and 255.
  EXPECT_EQ(rowOf(320, 5.0f), (std::vector{50, 50, 6, 3, 246, 243, 200, 200}));
  EXPECT_EQ(rowOf(512, 15.0f), (std::vector{50, 50, 0, 0, 255, 255, 200, 200}));
}

TEST(DetailFilter, FlatZeroStrengthAndSmallPlanesCopy) {
  const auto noisy = randomPlane(31, 8, 1);
  TestPlane<> dst(31, 8);
  zrDetailFilterParallel(&noisy, &dst, 320, 0.0f, 0, 4.0f, 4);
  EXPECT_TRUE(samePixels(dst, noisy));
  const TestPlane<> flat(31, 8, 144);
  zrDetailFilterParallelScalar(&flat, &dst, 600, 15.0f, 0, 0.0f, 4);
  EXPECT_TRUE(samePixels(dst, flat));
  // One column or one row less than the smallest filtered plane above, 10 x 4, and the vector form
  // copies its input.
  for (auto [width, height] : {std::pair{9, 10}, std::pair{12, 3}}) {
    const auto small = randomPlane(width, height, 2);
    TestPlane<> copy(width, height);
    zrDetailFilterParallel(&small, &copy, 320, 9.0f, 0, 1.0f, 4);
    EXPECT_TRUE(samePixels(copy, small)) << width << " x " << height;
  }
}

TEST(DetailFilter, TapsStageAddsToTheLaplacianItIsGiven) {
  // Every sample 5 except the centre row's current group, 5 + lane.
  int16_t lanes[8];
  for (int i = 0; i < 8; ++i) lanes[i] = static_cast<int16_t>(5 + i);
  const int16x8_t five = vdupq_n_s16(5), centre = vld1q_s16(lanes);
  int32x4_t high, low;
  // Starts at 100 to show that the stage adds to the value passed in and does not overwrite it.
  // Lane 0 ends at 100 + 8 x 5 - (5 + 6) - 30 = 99.
  int16x8_t laplacian = vdupq_n_s16(100);
  zrDetailTaps16(five, five, five, five, five, five, five, centre, five, five, five, five, five,
                 five, five, vdupq_n_s16(2), vdupq_n_s16(3), vdupq_n_s16(4), vdupq_n_s16(6),
                 vdupq_n_s16(8), nullptr, &high, &low, &laplacian);
  int16_t lap[8];
  int32_t bands[8];
  vst1q_s16(lap, laplacian);
  // `low` carries lanes 0 to 3 and `high` lanes 4 to 7, so this order restores the lane order of
  // the input.
  vst1q_s32(bands, low);
  vst1q_s32(bands + 4, high);
  for (int i = 0; i < 8; ++i) {
    // The centre row weighs 8, 6 and -4; the other rows, all 5, weigh -12 in all.
    const auto v = [&](int j) { return j < 0 || j > 7 ? 5 : 5 + j; };
    const int band = 8 * v(i) + 6 * (v(i - 1) + v(i + 1)) - 4 * (v(i - 2) + v(i + 2)) - 12 * 5;
    const int expectedLap = 100 + 8 * v(i) - (v(i - 1) + v(i + 1)) - 6 * 5;
    EXPECT_EQ(bands[i], band) << i;
    EXPECT_EQ(lap[i], expectedLap) << i;
  }
}

}  // namespace
