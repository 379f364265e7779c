/*
 * Compares a group of separate range filters, for 8-bit and 16-bit planes, with rules written out
 * pixel by pixel. Most tests rebuild a weighted mean in which a sample counts for the limit less
 * its distance from the centre, then check which pixels are written, how the mean is divided and
 * how it is blended with the source. Destinations often start with a marker value, so a pixel
 * outside the filtered region shows that it was left alone. The remaining tests cover a
 * table-driven filter, a 3 x 3 influence filter and the printing of vector lanes.
 */
#include "filters/luma/standalone_range_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/reciprocal.h"
#include "filters/luma/influence_filter.h"
#include "filters/luma/luma_range_filter.h"
#include "filters/luma/range_filter_dumps.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

using Offsets = std::vector<std::pair<int, int>>;  // (dx, dy)

// How the weighted sum is divided matters to the last digit: an approximate reciprocal, an exact
// integer division, or half the weight sum added before a refined reciprocal.
enum class Quotient { kEstimate, kFloor, kRounded };

// The range-weighted mean of the listed samples at (x, y), as each member's quotient takes it.
template <class Sample>
int64_t windowMean(const TestPlane<Sample>& src, int x, int y, const Offsets& taps, int limit,
                   Quotient quotient, int centreWeight = 0) {
  // Coordinates aren't clamped, so the window must lie inside the plane. The weight sum must also
  // be above 0, which holds if the taps include (0, 0) or centreWeight is positive. Using both
  // would count the centre twice.
  const int centre = src.at(x, y);
  int64_t weightSum = centreWeight;
  int64_t sum = int64_t{centreWeight} * centre;
  for (auto [dx, dy] : taps) {
    const int value = src.at(x + dx, y + dy);
    // With limit 30 and centre 100, a sample of 110 weighs 20 and one of 130 or more weighs 0.
    const int weight = std::max(0, limit - std::abs(value - centre));
    weightSum += weight;
    sum += int64_t{weight} * value;
  }
  switch (quotient) {
    case Quotient::kEstimate:
      return static_cast<int64_t>(static_cast<float>(sum) *
                                  zrReciprocalEstimate(static_cast<float>(weightSum)));
    case Quotient::kFloor:
      return sum / weightSum;
    default:
      return static_cast<int64_t>(static_cast<float>(sum + weightSum / 2) *
                                  zrRefinedReciprocal(static_cast<float>(weightSum)));
  }
}

// The taps aren't symmetric: (-2, 1) has no partner at (2, 1). They reach 6 columns and 4 rows,
// which sets the margins of the filtered region.
const Offsets kKernel = {{-2, -4}, {2, -4}, {-4, -1}, {0, -1}, {4, -1}, {-6, 0}, {-1, 0}, {0, 0},
                         {1, 0},   {6, 0},  {-4, 1},  {-2, 1}, {0, 1},  {4, 1},  {-2, 4}, {2, 4}};
// Here the near taps sit 2 away and not 1, so all offsets are even; (-2, 2) is the one without a
// partner.
const Offsets kRect = {{-2, -4}, {2, -4}, {-4, -2}, {0, -2}, {4, -2}, {-6, 0}, {-2, 0}, {0, 0},
                       {2, 0},   {6, 0},  {-4, 2},  {-2, 2}, {0, 2},  {4, 2},  {-2, 4}, {2, 4}};

TEST(LumaRangeKernels, RectangleAndAlternativeKernelsEqualTheirRule) {
  for (int width : {46, 61, 62, 80}) {
    const TestPlane<uint8_t> src = randomPlane(width, 20, width, 60, 120);
    TestPlane<uint8_t> alt(width, 20, 3);
    zrLumaRangeKernelNEONAlt(&src, &alt, 0, 19);
    // The right and bottom of the rectangle are inclusive.
    const ZRRect rect{0, 0, width - 1, 19};
    TestPlane<uint8_t> inRect(width, 20, 3);
    zrLumaRangeRectNEON(&src, &inRect, &rect);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool altRegion = y >= 4 && y <= 15 && x >= 6 && x < zrLumaRightFrameStart(width);
        // The estimated quotient is capped so that it stays within a byte.
        const int altExpected =
            altRegion
                ? std::min<int64_t>(255, windowMean(src, x, y, kKernel, 30, Quotient::kEstimate))
                : 3;
        ASSERT_EQ(alt.at(x, y), altExpected) << width << ": " << x << ", " << y;
        bool rectRegion = false;
        // The rectangle is filled in blocks of 16 columns, from start + 6 to start + 21, while
        // start + 7 is below width - 39. Width 46 gets no block (7 < 7 fails), 61 and 62 get
        // columns 6 to 21, and 80 gets three blocks, columns 6 to 53.
        for (int start = 0; start + 7 < width - 1 - 38; start += 16) {
          rectRegion = rectRegion || (x >= start + 6 && x <= start + 21);
        }
        rectRegion = rectRegion && y >= 4 && y <= 15;
        const int rectExpected =
            rectRegion ? windowMean(src, x, y, kRect, 30, Quotient::kFloor) : 3;
        ASSERT_EQ(inRect.at(x, y), rectExpected) << width << ": " << x << ", " << y;
      }
    }
  }
}

TEST(StrengthRangeFilterNEON, EqualsItsRuleWithTurnedLeftMarginAndReplacedRows) {
  // The centre isn't among these taps; it enters the sums below with the full limit as its weight.
  const Offsets taps = {{-6, 0}, {-2, 0}, {3, 0}, {7, 0},   {-4, -1}, {0, -1}, {5, -1},
                        {-4, 1}, {0, 1},  {5, 1}, {-2, -4}, {3, -4},  {-2, 4}, {3, 4}};
  for (int width : {16, 21, 40, 57}) {
    const int height = 12;
    const TestPlane<uint8_t> src = randomPlane(width, height, width, 50, 130);
    for (float strength : {2.0f, 10.0f}) {
      TestPlane<uint8_t> dst(width, height, 1);
      zrStrengthRangeFilterNEON(&src, &dst, 0, strength, 0, height);
      const int limit = static_cast<int>(3.0f + strength / 10.0f * 37.0f);
      // The last whole group of eight columns and any remainder stay unwritten: width 21 is
      // filtered up to column 7 and width 57 up to column 47. This also keeps the tap at +7 inside
      // the row.
      const int regionEnd = 8 * ((width >> 3) - 1);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (x >= regionEnd) {
            ASSERT_EQ(dst.at(x, y), 1);
            continue;
          }
          const int centre = src.at(x, y);
          int64_t weightSum = limit;
          int64_t sum = int64_t{limit} * centre;
          for (auto [dx, dy] : taps) {
            // In the first five rows the taps above read the pixel's own row, and in the last four
            // the taps below do. This holds even where the wanted row exists, as for row 4, whose
            // tap at -4 would be row 0.
            const bool replaced = (dy < 0 && y < 5) || (dy > 0 && y > height - 5);
            const int row = replaced ? y : y + dy;
            // Columns left of the plane come from the first eight, turned by one: -1 reads column
            // 0, -2 reads 7 and -6 reads 3. Adding 9 keeps the remainder from going negative.
            const int column = x + dx < 0 ? (x + dx + 9) % 8 : x + dx;
            const int value = src.at(column, row);
            const int weight = std::max(0, limit - std::abs(value - centre));
            weightSum += weight;
            sum += int64_t{weight} * value;
          }
          // Half the weight sum is added so that the cut to an integer rounds. The same refined
          // reciprocal must be used here, since an exact division could land on the other side of
          // a whole number.
          const auto expected =
              static_cast<int>(static_cast<float>(sum + weightSum / 2) *
                               zrRefinedReciprocal(static_cast<float>(weightSum)));
          ASSERT_EQ(dst.at(x, y), expected) << width << ": " << x << ", " << y;
        }
      }
    }
  }
}

// Both lists leave out the centre, which their users add with a fixed weight of its own: 30 in the
// 8-bit test, 100 or 240 in the 16-bit one.
const Offsets kBlend = {{-6, 0}, {-1, 0}, {1, 0}, {6, 0},   {-4, -1}, {0, -1}, {4, -1},
                        {-4, 1}, {0, 1},  {4, 1}, {-2, -4}, {2, -4},  {-2, 4}, {2, 4}};
const Offsets k16 = {{-6, 0}, {-2, 0}, {2, 0}, {6, 0},   {-4, -2}, {0, -2}, {4, -2},
                     {-4, 2}, {0, 2},  {4, 2}, {-2, -4}, {2, -4},  {-2, 4}, {2, 4}};

TEST(LumaRangeBlendRect, BlendsTheFloatMeanByTheWeightLevel) {
  const TestPlane<uint8_t> src = randomPlane(40, 30, 1, 70, 130);
  const TestPlane<uint8_t> weights = randomPlane(5, 4, 2, 0, 12);
  // With inclusive bounds, the filter stays 7 columns and 4 rows inside the rectangle: columns 9
  // to 30 and rows 5 to 24.
  const ZRRect rect{2, 1, 37, 28};
  TestPlane<uint8_t> dst(40, 30, 9);
  zrLumaRangeBlendRect(&src, &dst, &rect, &weights, 3.0f);
  // One factor serves both axes, the smaller of 3 / 29 for rows and 4 / 39 for columns, so neither
  // index can pass the end of the 5 x 4 weights. Column 30 reads weight column 3 and row 24 reads
  // weight row 2.
  const float f = std::min(3.0f / 29.0f, 4.0f / 39.0f);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (y < 5 || y > 24 || x < 9 || x > 30) {
        ASSERT_EQ(dst.at(x, y), 9);
        continue;
      }
      const int centre = src.at(x, y);
      int weightSum = 30;
      int sum = 30 * centre;
      for (auto [dx, dy] : kBlend) {
        const int value = src.at(x + dx, y + dy);
        weightSum += std::max(0, 30 - std::abs(value - centre));
        sum += std::max(0, 30 - std::abs(value - centre)) * value;
      }
      const float mean = static_cast<float>(sum) / static_cast<float>(weightSum);
      const int level =
          std::min<int>(9, weights.at(static_cast<int>(x * f), static_cast<int>(y * f)));
      // Strength 3 gives a share of 0.3 and each level adds a tenth: level 4 takes 0.7 of the
      // mean, and level 8 is already held at 1.
      const float share = std::min(1.0f, 3.0f / 10.0f + 0.1f * static_cast<float>(level));
      ASSERT_EQ(dst.at(x, y), static_cast<int>(share * mean + (1.0f - share) * centre))
          << x << ", " << y;
    }
  }
}

// The rows scale by the weights' width ratio, so on a narrow plane the last filtered rows map one
// weight row past the end; they take the last row instead. With level 0 and strength 0 every
// filtered pixel keeps its value, and a level read from beyond the weights would show.
TEST(LumaRangeBlendRect16, RowsScaledPastTheWeightsReadTheirLastRow) {
  TestPlane<uint16_t> src = randomPlane<uint16_t>(17, 28, 5, 0, 1023);
  ZRPlane16 in{17, 28, {}, src.data};
  const TestPlane<uint8_t> weights(3, 4, 0);
  TestPlane<uint16_t> dst(17, 28);
  // The view writes through to dst's own pixels, so dst must outlive it and is what the checks
  // read.
  ZRPlane16 out{17, 28, {}, dst.data};
  const ZRRect whole{0, 0, 16, 27};
  zrLumaRangeBlendRect16(&in, &out, &whole, &weights, 0.0f);
  for (int y = 4; y <= 23; ++y) {
    // Seven columns on each side of the 17 are left out, so only columns 7 to 9 are filtered.
    for (int x = 7; x <= 9; ++x) ASSERT_EQ(dst.at(x, y), src.at(x, y)) << x << ", " << y;
  }
}

TEST(LuminanceFilter16, FiltersTheInteriorAndBlendsTheFrame) {
  TestPlane<uint16_t> src = randomPlane<uint16_t>(40, 24, 3, 300, 500);
  ZRPlane16 in{40, 24, {}, src.data};
  for (int strength : {0, 10}) {
    TestPlane<uint16_t> dst(40, 24, 1);
    ZRPlane16 out{40, 24, {}, dst.data};
    zrLuminanceFilter16(&in, &out, nullptr, strength);
    const float share = static_cast<float>(strength) / 10.0f;
    // The frame blends in 256ths with integers while the interior blends in floats, so the two
    // need separate shares. Strength 10 gives the whole 256 and strength 0 leaves the source.
    const int frameShare =
        std::min(256, static_cast<int>(static_cast<float>(strength) * 256.0f * 0.1f));
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 40; ++x) {
        const int centre = src.at(x, y);
        int expected;
        // Interior pixels use limit 100 and the surrounding frame 240, so the frame accepts
        // samples that differ more.
        if (y >= 4 && y <= 19 && x >= 7 && x <= 32) {
          int64_t weightSum = 100;
          int64_t sum = 100 * centre;
          for (auto [dx, dy] : k16) {
            const int value = src.at(x + dx, y + dy);
            weightSum += std::max(0, 100 - std::abs(value - centre));
            sum += int64_t{std::max(0, 100 - std::abs(value - centre))} * value;
          }
          const float mean = static_cast<float>(sum) / static_cast<float>(weightSum);
          expected = static_cast<int>(share * mean + (1.0f - share) * static_cast<float>(centre));
        } else {
          // Near the sides the whole window moves 6 columns inward, but samples are still compared
          // with the pixel itself. Pixel 0 then reads columns 0 to 12, and pixel 39 reads 27 to
          // 39.
          const int shift = x < 6 ? 6 : x >= 34 ? -6 : 0;
          int64_t weightSum = 240;
          int64_t sum = 240 * centre;
          for (auto [dx, dy] : k16) {
            int row = y + dy;
            // Rows outside the plane are replaced by an edge row of the pixel's own parity: from
            // row 3, a tap at -4 reads row 1; from row 22, a tap at +2 reads row 22. The row
            // offsets in k16 are even, so a pixel reads only rows of its own parity.
            if (row < 0) row = y & 1;
            if (row > 23) row = y % 2 == 1 ? 23 : 22;
            const int value = src.at(x + shift + dx, row);
            weightSum += std::max(0, 240 - std::abs(value - centre));
            sum += int64_t{std::max(0, 240 - std::abs(value - centre))} * value;
          }
          const int filtered = static_cast<int>(sum / weightSum);
          expected = (frameShare * filtered + (256 - frameShare) * centre) >> 8;
        }
        ASSERT_EQ(dst.at(x, y), expected) << strength << ": " << x << ", " << y;
      }
    }
  }
  // A plane of 31 x 9 is too small to filter and is copied.
  TestPlane<uint16_t> small = randomPlane<uint16_t>(31, 9, 4, 0, 1023);
  TestPlane<uint16_t> copy(31, 9);
  ZRPlane16 smallIn{31, 9, {}, small.data};
  ZRPlane16 smallOut{31, 9, {}, copy.data};
  zrLuminanceFilter16(&smallIn, &smallOut, nullptr, 5);
  EXPECT_TRUE(samePixels(copy, small));
}

TEST(LumaBlendWeightsScaled16, StrengthAndLevelZeroKeepTheSource) {
  TestPlane<uint16_t> src = randomPlane<uint16_t>(30, 20, 5, 0, 1023);
  // dst is input as well as output: it comes in holding the filtered plane and is blended with the
  // source in place. With a share of 0 none of its content may survive.
  TestPlane<uint16_t> dst = randomPlane<uint16_t>(30, 20, 6, 0, 1023);
  const TestPlane<uint8_t> zeros(4, 3, 0);
  ZRPlane16 in{30, 20, {}, src.data};
  ZRPlane16 out{30, 20, {}, dst.data};
  zrLumaBlendWeightsScaled16(&in, &out, &zeros, 0, 30, 0, 20, 0);
  EXPECT_TRUE(samePixels(dst, src));
}

// Each pixel takes t = min(256, (strength + level) x 25.6) of the filtered value, its level read
// from the weight image through an 8.8 step, and levels above 8 count as 8.
TEST(LumaBlendWeightsScaled16, BlendsByTheLevelUnderEachPixel) {
  const TestPlane<uint16_t> src = randomPlane<uint16_t>(40, 21, 7, 0, 1023);
  const TestPlane<uint16_t> filtered = randomPlane<uint16_t>(40, 21, 8, 0, 1023);
  // 6 x 5 levels over 40 x 21 pixels: step = min(trunc(5 / 39 x 256), trunc(4 / 20 x 256)) = 32.
  const TestPlane<uint8_t> levels = randomPlane(6, 5, 9, 0, 12);
  for (int strength : {0, 2, 5}) {
    TestPlane<uint16_t> dst(filtered);
    ZRPlane16 in{40, 21, {}, src.data};
    ZRPlane16 out{40, 21, {}, dst.data};
    // The bounds are half open, columns 3 to 36 and rows 2 to 18. Outside them dst keeps the
    // filtered value it came with, not the source.
    zrLumaBlendWeightsScaled16(&in, &out, &levels, 3, 37, 2, 19, strength);
    for (int y = 0; y < 21; ++y) {
      for (int x = 0; x < 40; ++x) {
        // A step of 32 in 256ths moves one level every 8 pixels, so column 39 reads level column
        // 4.
        const int level = std::min<int>(levels.at(x * 32 >> 8, y * 32 >> 8), 8);
        // Strength 2 with level 3 gives 5 x 256 / 10 = 128, an even mix.
        const int share = std::min(256, (strength + level) * 256 / 10);
        const bool inside = x >= 3 && x < 37 && y >= 2 && y < 19;
        const int expected = inside
                                 ? (share * filtered.at(x, y) + (256 - share) * src.at(x, y)) >> 8
                                 : filtered.at(x, y);
        ASSERT_EQ(dst.at(x, y), expected) << x << ", " << y << " at strength " << strength;
      }
    }
  }
}

TEST(TableRangeFilter, TheNarrowestRowShutsOutDifferencesOfFiftyAndMore) {
  // There is one row of 512 weights per level, indexed by 255 + difference. In row 255 the weight
  // falls from 1 to 0.5 at 25 and 0 at 50; in row 0 a difference of 1 already weighs nothing.
  std::vector<float> table(256 * 512);
  zrBuildRangeWeightTable(table.data());
  EXPECT_EQ(table[255 * 512 + 255], 1.0f);
  EXPECT_EQ(table[255 * 512 + 255 + 25], 0.5f);
  EXPECT_EQ(table[255 * 512 + 255 - 50], 0.0f);
  EXPECT_EQ(table[0 * 512 + 255 + 1], 0.0f);
  const TestPlane<uint8_t> src =
      makePlane(20, 20, [](int x, int y) { return (x + y) % 3 == 0 ? 100 : 150; });
  const TestPlane<uint8_t> levels(20, 20, 255);
  TestPlane<uint8_t> dst(20, 20, 7);
  zrTableRangeFilterRows(src.data, dst.data, levels.data, 20, 0, 0, 20, 2, 2, 1, table.data());
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool filtered = y >= 3 && y <= 17 && x >= 3 && x <= 17;
      ASSERT_EQ(dst.at(x, y), filtered ? src.at(x, y) : 7) << x << ", " << y;
    }
  }
}

// Every sample of this sparse window differs from the centre, and the first table row lets only
// equal values through, so no sample weighs anything and the pixel keeps its value.
TEST(TableRangeFilter, AWindowWithoutWeightKeepsThePixel) {
  std::vector<float> table(256 * 512);
  zrBuildRangeWeightTable(table.data());
  const TestPlane<uint8_t> src =
      makePlane(12, 12, [](int x, int y) { return (x + y) % 2 ? 90 : 30; });
  const TestPlane<uint8_t> levels(12, 12, 0);
  // The marker 7 isn't in the pattern, so a skipped pixel would show. A plain division here would
  // be 0 / 0, so the filter needs its own answer for an empty weight sum.
  TestPlane<uint8_t> dst(12, 12, 7);
  zrTableRangeFilterRows(src.data, dst.data, levels.data, 12, 0, 0, 12, 1, 1, 2, table.data());
  for (int y = 2; y <= 10; ++y) {
    for (int x = 2; x <= 10; ++x) ASSERT_EQ(dst.at(x, y), src.at(x, y)) << x << ", " << y;
  }
}

TEST(InfluenceFilter3x3, KeepsFlatPlanesWritesEveryPixelAndCopiesForUnknownModes) {
  const ScopedPool pool(4);
  const TestPlane<uint8_t> flat(30, 25, 140);
  // Mode 7 is unknown and copies; the others must add nothing where neighbours are equal.
  for (int mode : {0, 1, 2, 7}) {
    for (float f : {2.0f, 8.0f}) {
      for (int threads : {1, 8}) {
        TestPlane<uint8_t> dst(30, 25, 3);
        zrInfluenceFilter3x3(&flat, &dst, f, mode, 0, threads);
        EXPECT_TRUE(samePixels(dst, flat)) << mode << ", " << f << ", " << threads;
      }
    }
  }
  Random random(5);
  const TestPlane<uint8_t> noisy = makePlane(40, 30, [&](int, int) {
    return std::clamp(static_cast<int>(120 + 4 * random.normal()), 0, 255);
  });
  TestPlane<uint8_t> one(40, 30);
  TestPlane<uint8_t> many(40, 30);
  zrInfluenceFilter3x3(&noisy, &one, 10.0f, 1, 0, 1);
  zrInfluenceFilter3x3(&noisy, &many, 10.0f, 1, 0, 8);
  EXPECT_TRUE(samePixels(many, one));
  // Mode 2 at f = 10 takes curve C alone, scaled by 12.5: a difference of 4 weighs
  // trunc(43 x 12.5) = 537, and each pixel moves away from its neighbours by their sum over 256.
  TestPlane<uint8_t> pair(12, 12, 100);
  pair.at(6, 5) = 104;
  TestPlane<uint8_t> pushed(12, 12);
  zrInfluenceFilter3x3(&pair, &pushed, 10.0f, 2, 0, 1);
  TestPlane<uint8_t> expected(pair);
  // The correction is the weighted sum shifted down by 8 and then subtracted. A neighbour sees one
  // difference of +4, so 537 >> 8 = 2 and 100 becomes 98. The loop also writes the centre, so the
  // centre's value has to be set after it.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) expected.at(6 + dx, 5 + dy) = 98;
  }
  expected.at(6, 5) = 104 + 17;  // (8 x -537) >> 8 = -17
  EXPECT_TRUE(samePixels(pushed, expected));
  TestPlane<uint8_t> unknown(40, 30);
  zrInfluenceFilter3x3(&noisy, &unknown, 10.0f, 3, 0, 1);
  EXPECT_TRUE(samePixels(unknown, noisy));
}

TEST(RangeFilterDumps, PrintNameAndLanes) {
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255};
  const uint16_t words[8] = {1, 20, 300, 4000, 5, 6, 7, 65535};
  zrDumpU8x16(vld1q_u8(bytes), "a", stream);
  // The 8-lane load takes only the first eight of the sixteen bytes.
  zrDumpU8x8(vld1_u8(bytes), "b", stream);
  zrDumpU16x8(vld1q_u16(words), "c", stream);
  // A stream that was written must be repositioned before it is read.
  std::rewind(stream);
  char text[256] = {};
  const size_t length = std::fread(text, 1, sizeof text - 1, stream);
  std::fclose(stream);
  // Lanes are decimal, padded with a zero to two digits and not cut when longer, and each is
  // followed by a space, the last one too.
  EXPECT_EQ(std::string(text, length),
            "a = 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 255 \n"
            "b = 01 02 03 04 05 06 07 08 \n"
            "c = 01 20 300 4000 05 06 07 65535 \n");
}

}  // namespace
