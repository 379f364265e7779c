/*
 * Checks two fixed-point filters whose taps are scaled by 1024. The 17-tap filter runs along rows
 * and along columns of 32-bit planes and is compared with a 64-bit sum. The detail split takes a
 * row-filtered plane, finishes the lowpass along columns and blends it with the original by a
 * half-size weight plane. Its reference reuses the library's own row filter and column sum, so
 * that check covers the split and blend but not the lowpass itself.
 */
#include <gtest/gtest.h>

#include "filters/sharpen/detail_split.h"
#include "filters/sharpen/fir17_int.h"
#include "filters/sharpen/q10_fir.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(Fir17Int, PassesEqualTheFormulaAndLoseALevelOnFlatPlanes) {
  ScopedPool pool(4);
  for (auto [width, height] : {std::pair{5, 3}, std::pair{17, 20}, std::pair{43, 9}}) {
    // The 64-bit reference sum leaves headroom: the taps sum to 1023, and 2000000 x 1023 =
    // 2046000000 is already close to the 32-bit limit of 2147483647.
    const auto src = randomPlane<int32_t>(width, height, width, -2000000, 2000000);
    const auto expectedRows = makePlane<int32_t>(width, height, [&](int x, int y) {
      int64_t sum = 512;
      for (int j = -8; j <= 8; ++j) sum += int64_t{zrFir17Int[j + 8]} * src.clamped(x + j, y);
      return sum >> 10;
    });
    const auto expectedColumns = makePlane<int32_t>(width, height, [&](int x, int y) {
      int64_t sum = 512;
      for (int j = -8; j <= 8; ++j) sum += int64_t{zrFir17Int[j + 8]} * src.clamped(x, y + j);
      return sum >> 10;
    });
    for (int threads : {1, 4}) {
      TestPlane<int32_t> rows(width, height), columns(width, height);
      zrFir17IntQ10Rows(&src, &rows, threads);
      zrFir17IntQ10Columns(&src, &columns, threads);
      EXPECT_TRUE(samePixels(rows, expectedRows)) << width << " x " << height;
      EXPECT_TRUE(samePixels(columns, expectedColumns)) << width << " x " << height;
    }
  }
  // A tap sum of 1023 costs one level here: (1000 x 1023 + 512) >> 10 = 999. The shift rounds
  // down, so -1000 becomes -999.
  for (auto [value, result] : {std::pair{1000, 999}, std::pair{-1000, -999}}) {
    const TestPlane<int32_t> flat(30, 4, value);
    TestPlane<int32_t> out(30, 4);
    zrFir17IntQ10Rows(&flat, &out, 1);
    EXPECT_TRUE(samePixels(out, TestPlane<int32_t>(30, 4, result)));
  }
  const auto dot = makePlane<int32_t>(40, 1, [](int x, int) { return x == 20 ? 1024 : 0; });
  TestPlane<int32_t> spread(40, 1);
  zrFir17IntQ10Rows(&dot, &spread, 1);
  // Output 20 + j meets the dot through tap 8 - j, so comparing it with tap j + 8 also requires
  // symmetric taps.
  for (int j = -8; j <= 8; ++j) EXPECT_EQ(spread.at(20 + j, 0), zrFir17Int[j + 8]) << j;
}

TEST(DetailSplit, EdgeRowsSplitAndInnerRowsFollowTheWeight) {
  ScopedPool pool(4);
  const auto image = randomPlane(21, 12, 3);
  TestPlane<> rowPassed(21, 12);
  zrQ10FilterRows(&image, &rowPassed, kLowpassTaps, 0, 11);
  for (int weight : {0, 2, 4}) {
    const TestPlane<> weights(11, 6, static_cast<uint8_t>(weight));
    for (int threads : {1, 4}) {
      // `b` is both input and output and must start as the original image. `c` starts at 9 to show
      // that inner rows leave it alone.
      TestPlane<> b(image), c(21, 12, 9);
      zrDetailSplitLowpassQ10Columns7Tap(&rowPassed, &b, &c, &weights, threads);
      for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 21; ++x) {
          const int sum = zrQ10ColumnSum(&rowPassed, kLowpassTaps, x, y);
          const int s = image.at(x, y);
          // The three rows at either end truncate the lowpass, whereas inner rows round it. Inner
          // rows use the weight: 0 gives the lowpass, 2 the original and 4 the sharpened value, so
          // a sample of 100 over a lowpass of 90 gives 90, 100 or 110.
          if (y < 3 || y >= 9) {
            ASSERT_EQ(b.at(x, y), sum >> 10);
            ASSERT_EQ(c.at(x, y), std::clamp(2 * s - (sum >> 10), 0, 255));
          } else {
            const int low = (sum + 512) >> 10;
            const int expected = weight == 2   ? s
                                 : weight == 0 ? low
                                               : std::clamp(2 * s - low, 0, 255);
            ASSERT_EQ(b.at(x, y), expected) << x << ", " << y << ", weight " << weight;
            ASSERT_EQ(c.at(x, y), 9);
          }
        }
      }
    }
  }
  // Odd sizes: the last column and row take the half-size plane's last weight.
  const TestPlane<> flat(7, 5, 140);
  TestPlane<> flatRows(flat), b(flat), c(7, 5);
  const TestPlane<> shortWeights(3, 2, 2);
  zrDetailSplitLowpassQ10Columns7Tap(&flatRows, &b, &c, &shortWeights, 1);
  EXPECT_TRUE(samePixels(b, flat));
  EXPECT_TRUE(samePixels(c, flat));
}

}  // namespace
