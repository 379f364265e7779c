/*
 * Compares the fast 8-bit and 10-bit filters pixel for pixel with scalar models. referenceFilter
 * picks a pixel's neighbours by its group of eight columns, weights them by closeness in value,
 * and blends their mean with the source; parametersFor supplies the limit and the blend.
 * referenceScalar10Bit models the scalar 10-bit member with clamped neighbours. Other tests
 * compare the filters with the source or with themselves for missing weights, out-of-range inputs
 * and small planes, or check the noise left and the split into row bands.
 */
#include "filters/luma/fast_range_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/reciprocal.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

using Offsets = std::vector<std::pair<int, int>>;  // (dx, dy)

// The neighbour sets as the filter's description lists them.
const Offsets kInterior = {{-10, -11}, {0, -11}, {5, -11}, {2, -8},  {-15, -8}, {-7, -8},
                           {12, -8},   {8, -8},  {1, -5},  {3, -5},  {-8, -5},  {-7, 0},
                           {-1, 0},    {-12, 2}, {15, 2},  {12, 2},  {-13, 2},  {8, 7},
                           {0, 7},     {13, 15}, {7, 15},  {-2, 15}, {-7, 15}};
// No offset here points right, so the last whole group never reads past the plane's edge. The
// furthest reach left is 16, which lands on column 0 when the plane is 24 wide and this group
// starts at column 16.
const Offsets kLastGroup = {{-10, -11}, {-8, -11}, {0, -11}, {-16, -8}, {-15, -8}, {-8, -8},
                            {-7, -8},   {-2, -8},  {-8, -5}, {-7, -5},  {-4, -5},  {-7, 0},
                            {-1, 0},    {-16, 2},  {-13, 2}, {-12, 2},  {-8, 2},   {-6, 2},
                            {0, 7},     {-7, 15},  {-5, 15}, {-2, 15},  {-1, 15}};
const Offsets kTail = {{-10, -11}, {0, -11}, {-15, -8}, {-7, -8}, {-8, -5}, {-7, 0},
                       {-1, 0},    {-12, 2}, {0, 7},    {-7, 15}, {-2, 15}};

enum class Rule { kStrength, kBlockWeight };

struct Parameters {
  // A neighbour weighs this minus its difference from the centre, floored at 0: with limit 21, a
  // difference of 5 weighs 16 and one of 21 weighs nothing.
  int limit;
  int blend;
};

Parameters parametersFor(Rule rule, float strength, int blockWeight) {
  // The cap keeps 2 * blockWeight at 128 or less, so the source's share, 128 - blend, cannot go
  // negative.
  blockWeight = std::min(blockWeight, 64);
  if (rule == Rule::kBlockWeight) return {blockWeight, 2 * blockWeight};
  // The limit runs from 3 at strength 0 to 40 at strength 10. Strength 5 with block weight 2 gives
  // limit 21 (21.5 truncated) and blend 64 + 26 = 90.
  const float share = std::clamp(strength, 0.0f, 10.0f) / 10.0f;
  const int limit = static_cast<int>(3.0f + share * 37.0f);
  return {limit, std::min(128, static_cast<int>(share * 128.0f) + 13 * blockWeight)};
}

// The filter pixel by pixel, straight from its description.
template <class Sample>
TestPlane<Sample> referenceFilter(const TestPlane<Sample>& src, const TestPlane<uint8_t>* mask,
                                  Rule rule, float strength) {
  const int width = src.width;
  const int height = src.height;
  // Whole groups only: width 61 gives 7, and columns 56 to 60 take the tail path.
  const int groups = width / 8;
  TestPlane<Sample> out(width, height);
  const auto blockWeight = [&](int blockColumn, int y) {
    return mask ? mask->at(blockColumn, y / 8) : 0;
  };
  for (int y = 0; y < height; ++y) {
    const auto rowOf = [&](int dy) {
      // Rows near the top turn upward offsets downward and rows near the bottom do the reverse, so
      // row 3 with dy = -8 reads row 11. At row height - 16 an offset of 15 becomes -15 and lands
      // on height - 31, so the plane needs at least 31 rows.
      if ((y < 11 && dy < 0) || (y >= height - 16 && dy > 0)) dy = -dy;
      return y + dy;
    };
    for (int x = 0; x < width; ++x) {
      const int group = x / 8;
      const int centre = src.at(x, y);
      if (group == groups) {
        // Tail pixels share the block weight of the last whole group: at width 61, column 60 reads
        // block 6, though the mask also has a block 7.
        const Parameters p = parametersFor(rule, strength, blockWeight(groups - 1, y));
        int64_t weightSum = p.limit;
        int64_t sum = int64_t{p.limit} * centre;
        for (auto [dx, dy] : kTail) {
          const int value = src.at(x + dx, rowOf(dy));
          const int weight = std::max(0, p.limit - std::abs(value - centre));
          weightSum += 2 * weight;
          sum += 2 * weight * value;
        }
        // The weight sum is zero only with limit 0. This path truncates the mean and blends
        // without adding 64, unlike the grouped path, so the two cannot be merged.
        const int64_t mean =
            weightSum == 0
                ? centre
                : static_cast<int64_t>(static_cast<float>(sum) / static_cast<float>(weightSum));
        out.at(x, y) = static_cast<Sample>((p.blend * mean + (128 - p.blend) * centre) >> 7);
        continue;
      }
      Offsets taps = group == groups - 1 ? kLastGroup : kInterior;
      // Only the block-weight rule swaps this tap, so the rules can differ here even with equal
      // limit and blend.
      if (group == groups - 2 && rule == Rule::kBlockWeight) {
        for (auto& tap : taps) {
          if (tap == std::pair{12, 2}) tap = {-6, 2};
        }
      }
      const Parameters p = parametersFor(rule, strength, blockWeight(group, y));
      int64_t weightSum = p.limit;
      int64_t sum = int64_t{p.limit} * centre;
      for (auto [dx, dy] : taps) {
        int column = x + dx;
        // Columns left of the plane fold back by whole groups and keep their place within one: x =
        // 3 with dx = -15 gives -12, read as 4, and x = 5 with dx = -7 gives -2, read as 6.
        if (column < -8) {
          column += 16;
        } else if (column < 0) {
          column += 8;
        } else if (group == groups - 2 && column >= 8 * groups) {
          // At width 40, x = 31 with dx = 15 gives 46, read as 38. The group before this one ends
          // at 8 * groups - 17, so a reach of 15 stays inside without folding.
          column -= 8;
        }
        const int value = src.at(column, rowOf(dy));
        const int weight = std::max(0, p.limit - std::abs(value - centre));
        weightSum += weight;
        sum += int64_t{weight} * value;
      }
      int64_t mean = centre;
      if (weightSum > 0) {
        // Half the weight sum rounds the quotient and absorbs a small error in the reciprocal. A
        // flat plane of 1000 at limit 64 gives 1536768 / 1536 = 1000.5, so a slightly low estimate
        // still truncates to 1000.
        const float numerator = static_cast<float>(sum + weightSum / 2);
        mean = static_cast<int64_t>(numerator * zrRefinedReciprocal(static_cast<float>(weightSum)));
      }
      out.at(x, y) = static_cast<Sample>((p.blend * mean + (128 - p.blend) * centre + 64) >> 7);
    }
  }
  return out;
}

TestPlane<uint8_t> maskFor(int width, int height, uint32_t seed, int high) {
  return randomPlane((width + 7) / 8, (height + 7) / 8, seed, 0, high);
}

void filter8(Rule rule, const TestPlane<uint8_t>& src, TestPlane<uint8_t>& dst,
             const ZRGrayImage* mask, float strength, int threads) {
  if (rule == Rule::kStrength) {
    zrBilateralFilterNEON_FAST(&src, &dst, mask, strength, threads);
  } else {
    zrBilateralFilterNEON_FAST_EXTRAWEIGHT(&src, &dst, mask, strength, threads);
  }
}

// Extreme planes: every neighbour equal, or differing as much as a byte can.
TestPlane<uint8_t> extremePlane(int kind, int width, int height, uint32_t seed) {
  switch (kind) {
    case 0:
      return randomPlane(width, height, seed);
    case 1:
      return TestPlane<uint8_t>(width, height, 0);
    case 2:
      return TestPlane<uint8_t>(width, height, 255);
    default:
      // Two of every five pixels in a row are 255. A difference of 255 exceeds the highest limit,
      // 64, so pixels of the other value weigh nothing.
      return makePlane(width, height,
                       [](int x, int y) { return (x * 7 + y * 3) % 5 < 2 ? 255 : 0; });
  }
}

TEST(FastRangeFilter, BothRulesEqualThePlainStatementAtAnyWidthAndCoreCount) {
  const ScopedPool pool(4);
  // 61 and 79 leave an odd count of inner groups, so the last vector step overlaps the one before.
  const struct {
    int width;
    int height;
  } sizes[] = {{24, 31}, {31, 33}, {37, 40}, {40, 31}, {47, 48},
               {61, 45}, {64, 35}, {79, 31}, {131, 57}};
  uint32_t seed = 1;
  // 24 x 31 is the smallest plane that is filtered; a later test expects 23 columns or 30 rows to
  // be copied. Widths 24, 40 and 64 have no tail columns.
  for (const auto& size : sizes) {
    for (Rule rule : {Rule::kStrength, Rule::kBlockWeight}) {
      for (int kind = 0; kind < 4; ++kind) {
        const TestPlane<uint8_t> src = extremePlane(kind, size.width, size.height, ++seed);
        const TestPlane<uint8_t> mask = maskFor(size.width, size.height, ++seed, 64);
        // Under the strength rule these give limits 3, 14, 30 and 40. The block-weight model
        // ignores strength, so there the filter must ignore it too.
        for (float strength : {0.0f, 3.0f, 7.5f, 10.0f}) {
          const TestPlane<uint8_t> expected = referenceFilter(src, &mask, rule, strength);
          // Both thread counts are held to one expected plane, so a seam between row bands would
          // show.
          for (int threads : {1, 8}) {
            SCOPED_TRACE(testing::Message()
                         << size.width << " x " << size.height << ", rule "
                         << static_cast<int>(rule) << ", plane " << kind << ", strength "
                         << strength << ", threads " << threads);
            TestPlane<uint8_t> dst(size.width, size.height, 7);
            filter8(rule, src, dst, &mask, strength, threads);
            ASSERT_TRUE(samePixels(dst, expected));
          }
        }
      }
    }
  }
}

TEST(FastRangeFilter, WithoutWeightsTheStrengthAloneBlends) {
  const TestPlane<uint8_t> src = randomPlane(75, 40, 5);
  for (float strength : {0.0f, 4.0f, 10.0f}) {
    TestPlane<uint8_t> dst(75, 40);
    zrBilateralFilterNEON_FAST(&src, &dst, nullptr, strength, 1);
    EXPECT_TRUE(samePixels(dst, referenceFilter(src, nullptr, Rule::kStrength, strength)));
  }
  // Strength 0 with no weights: limit 3 and no blending at all.
  TestPlane<uint8_t> dst(75, 40);
  zrBilateralFilterNEON_FAST(&src, &dst, nullptr, 0.0f, 1);
  EXPECT_TRUE(samePixels(dst, src));
}

TEST(FastRangeFilter, BlockWeightRuleCopiesWithoutWeightsAndKeepsFlatPlanes) {
  const TestPlane<uint8_t> src = randomPlane(53, 37, 9);
  // 7 x 5 is the right block count for 53 x 37, so only the null data pointer makes this mask
  // unusable. It must count as no weights, which means blend 0 and a plain copy.
  const ZRGrayImage noData{7, 5, nullptr};
  for (const ZRGrayImage* mask : {static_cast<const ZRGrayImage*>(nullptr), &noData}) {
    TestPlane<uint8_t> dst(53, 37);
    zrBilateralFilterNEON_FAST_EXTRAWEIGHT(&src, &dst, mask, 5.0f, 1);
    EXPECT_TRUE(samePixels(dst, src));
    const TestPlane<uint16_t> src16 = randomPlane<uint16_t>(53, 37, 9, 0, 1023);
    TestPlane<uint16_t> dst16(53, 37);
    zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(&src16, &dst16, mask, 5.0f, 1);
    EXPECT_TRUE(samePixels(dst16, src16));
  }
  // Weight 64 brings the blend to 128 under both rules, even at strength 0, so the output is the
  // mean alone and a rounding loss on a flat plane would show.
  const TestPlane<uint8_t> full(53, 37, 64);
  const TestPlane<uint8_t> flat(53, 37, 201);
  const TestPlane<uint16_t> flat16(53, 37, 1000);
  for (float strength : {0.0f, 10.0f}) {
    TestPlane<uint8_t> dst(53, 37);
    zrBilateralFilterNEON_FAST(&flat, &dst, &full, strength, 1);
    EXPECT_TRUE(samePixels(dst, flat));
    zrBilateralFilterNEON_FAST_EXTRAWEIGHT(&flat, &dst, &full, strength, 1);
    EXPECT_TRUE(samePixels(dst, flat));
    TestPlane<uint16_t> dst16(53, 37);
    zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(&flat16, &dst16, &full, strength, 1);
    EXPECT_TRUE(samePixels(dst16, flat16));
  }
}

// Weights above 32 used to overflow the 16-bit pair sums of 10-bit samples.
TEST(FastRangeFilter, TenBitSamplesEqualThePlainStatementAtEveryBlockWeight) {
  const ScopedPool pool(4);
  for (int width : {24, 45, 96}) {
    // Tiles of 5 x 7 alternate between 984..1023 and 0..49. Differences inside a tile stay under
    // 50 and can count, while those across tiles are at least 935 and drop out.
    const TestPlane<uint16_t> src = makePlane<uint16_t>(width, 40, [](int x, int y) {
      return (x / 5 + y / 7) % 2 ? 1023 - (x * y) % 40 : (x * 13 + y) % 50;
    });
    const TestPlane<uint8_t> high = maskFor(width, 40, 3, 64);
    const TestPlane<uint8_t> full((width + 7) / 8, 5, 64);
    for (const TestPlane<uint8_t>* mask : {&high, &full}) {
      const TestPlane<uint16_t> expected = referenceFilter(src, mask, Rule::kBlockWeight, 0.0f);
      for (int threads : {1, 8}) {
        TestPlane<uint16_t> dst(width, 40);
        zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(&src, &dst, mask, 0.0f, threads);
        EXPECT_TRUE(samePixels(dst, expected)) << width << " wide, " << threads << " threads";
      }
    }
  }
}

TEST(FastRangeFilter, OutOfRangeInputsAreBroughtIntoRange) {
  const TestPlane<uint8_t> src = randomPlane(48, 32, 21);
  const TestPlane<uint8_t> over(6, 4, 200);
  const TestPlane<uint8_t> top(6, 4, 64);
  const TestPlane<uint8_t> small(2, 1, 64);  // Blocks past its edge take its last row and column.
  for (Rule rule : {Rule::kStrength, Rule::kBlockWeight}) {
    TestPlane<uint8_t> expected(48, 32);
    // The expected plane comes from the filter itself, so this test shows only that inputs beyond
    // the range act like its ends, 64 for weights and 10 for strength.
    filter8(rule, src, expected, &top, 10.0f, 1);
    for (const TestPlane<uint8_t>* mask : {&over, &small}) {
      TestPlane<uint8_t> dst(48, 32);
      filter8(rule, src, dst, mask, 10.0f, 1);
      EXPECT_TRUE(samePixels(dst, expected));
    }
    TestPlane<uint8_t> strong(48, 32);
    filter8(rule, src, strong, &top, 55.0f, 1);
    EXPECT_TRUE(samePixels(strong, expected));
  }
  TestPlane<uint8_t> none(48, 32);
  TestPlane<uint8_t> negative(48, 32);
  zrBilateralFilterNEON_FAST(&src, &none, nullptr, 0.0f, 1);
  zrBilateralFilterNEON_FAST(&src, &negative, nullptr, -3.0f, 1);
  EXPECT_TRUE(samePixels(negative, none));
  // NaN compares false with both bounds, so an ordinary clamp lets it through; the result must
  // still be that of strength 0.
  zrBilateralFilterNEON_FAST(&src, &negative, nullptr, NAN, 1);
  EXPECT_TRUE(samePixels(negative, none));
}

TEST(FastRangeFilter, PlanesTheReachDoesNotFitAreCopied) {
  const ScopedPool pool(4);
  const TestPlane<uint8_t> mask(8, 8, 64);
  // The first two sizes miss the minimum by one column and by one row. Full weights would visibly
  // change a random plane, so equality shows a copy.
  for (auto [width, height] : {std::pair{23, 40}, {40, 30}, {1, 1}, {8, 100}}) {
    const TestPlane<uint8_t> src = randomPlane(width, height, 4);
    const TestPlane<uint16_t> src16 = randomPlane<uint16_t>(width, height, 4, 0, 1023);
    for (int threads : {1, 8}) {
      TestPlane<uint8_t> dst(width, height);
      zrBilateralFilterNEON_FAST(&src, &dst, &mask, 10.0f, threads);
      EXPECT_TRUE(samePixels(dst, src)) << width << " x " << height;
      zrBilateralFilterNEON_FAST_EXTRAWEIGHT(&src, &dst, &mask, 10.0f, threads);
      EXPECT_TRUE(samePixels(dst, src)) << width << " x " << height;
      TestPlane<uint16_t> dst16(width, height);
      zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(&src16, &dst16, &mask, 10.0f, threads);
      EXPECT_TRUE(samePixels(dst16, src16)) << width << " x " << height;
    }
  }
}

TEST(FastRangeFilter, RefusesPlanesThatDoNotMatch) {
  TestPlane<uint8_t> src(40, 40, 9);
  TestPlane<uint8_t> other(41, 40, 3);
  // Differing widths, one plane as both source and destination, and a null source must each leave
  // the planes unwritten.
  zrBilateralFilterNEON_FAST(&src, &other, nullptr, 5.0f, 1);
  zrBilateralFilterNEON_FAST(&src, &src, nullptr, 5.0f, 1);
  zrBilateralFilterNEON_FAST(nullptr, &src, nullptr, 5.0f, 1);
  EXPECT_TRUE(samePixels(other, TestPlane<uint8_t>(41, 40, 3)));
  EXPECT_TRUE(samePixels(src, TestPlane<uint8_t>(40, 40, 9)));
}

// A step from 60 to 180 under noise: the flat sides get quieter and the step stays sharp.
TEST(FastRangeFilter, LowersNoiseAndKeepsAStepEdge) {
  const int width = 160;
  const int height = 96;
  Random random(77);
  const TestPlane<uint8_t> src = makePlane(width, height, [&](int x, int) {
    return std::clamp(static_cast<int>(std::lround((x < 80 ? 60 : 180) + 6 * random.normal())), 0,
                      255);
  });
  const TestPlane<uint8_t> full((width + 7) / 8, (height + 7) / 8, 64);
  const auto noiseAndStep = [&](const TestPlane<uint8_t>& plane) {
    double squares = 0;
    int count = 0;
    double left = 0;
    double right = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int flat = x < 80 ? 60 : 180;
        // Taps reach at most 16 columns, so pixels further than that from the step see only their
        // own side and measure noise alone.
        if (std::abs(x - 80) > 16) {
          squares += (plane.at(x, y) - flat) * (plane.at(x, y) - flat);
          ++count;
        }
      }
      left += plane.at(79, y);
      right += plane.at(80, y);
    }
    return std::pair{std::sqrt(squares / count), (right - left) / height};
  };
  const auto [noiseBefore, stepBefore] = noiseAndStep(src);
  // Both rules blend at 128 here, with limits 40 and 64. These are far below the step of 120, so
  // pixels across it weigh nothing unless the noise is extreme.
  for (Rule rule : {Rule::kStrength, Rule::kBlockWeight}) {
    TestPlane<uint8_t> dst(width, height);
    filter8(rule, src, dst, &full, 10.0f, 8);
    const auto [noise, step] = noiseAndStep(dst);
    EXPECT_LT(noise, noiseBefore / 2) << static_cast<int>(rule);
    EXPECT_NEAR(step, stepBefore, 3.0) << static_cast<int>(rule);
  }
}

// Bands differ by a row at most, so that the last part does not lag the others.
TEST(FastRangeFilter, BandsShareTheRowsEvenly) {
  const struct {
    int part;
    int parts;
    int last;
    int first;
    int end;
  } cases[] = {
      {0, 4, 100, 0, 25}, {3, 4, 100, 75, 100}, {2, 3, 100, 66, 100}, {1, 3, 100, 33, 66},
      {0, 8, 5, 0, 0},    {3, 8, 5, 1, 2},      {7, 8, 5, 4, 5},      {-1, 4, 100, 0, 0},
  };
  // The expected bands run from part * rows / parts to (part + 1) * rows / parts, truncated: part
  // 2 of 3 over 100 rows covers 66 to 100. Five rows in eight parts leave some bands empty, and
  // part -1 must be empty too.
  for (const auto& c : cases) {
    ZRBilateralJob job{nullptr, nullptr, nullptr, 0, c.last, 0.0f};
    zrSplitBilateralRows(c.part, c.parts, true, job);
    EXPECT_EQ(job.firstRow, c.first) << c.part << " of " << c.parts;
    // A lastRow of -1 marks an empty band, read here as ending where it starts.
    EXPECT_EQ(job.lastRow == -1 ? job.firstRow : job.lastRow, c.end) << c.part << " of " << c.parts;
  }
}

// The scalar 10-bit member, with neighbours clamped into the plane.
TestPlane<uint16_t> referenceScalar10Bit(const TestPlane<uint16_t>& src,
                                         const TestPlane<uint8_t>& mask, int ruleFlag,
                                         float strength) {
  TestPlane<uint16_t> out(src.width, src.height);
  Offsets taps = kInterior;
  // The centre joins as an ordinary tap here instead of seeding the sums.
  taps.emplace_back(0, 0);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const int m = std::min<int>(mask.at(x / 8, y / 8), 64);
      Parameters p{m, 2 * m};
      // A 10-bit range is four times that of bytes, and the limit grows with it. Strength 6 gives
      // limit 25 * 4 = 100 and blend 76 plus 13 per unit of weight, reaching 128 at weight 4.
      if (ruleFlag != 0) {
        p = parametersFor(Rule::kStrength, strength, m);
        p.limit *= 4;
      }
      const int centre = src.at(x, y);
      int64_t weightSum = 0;
      int64_t sum = 0;
      for (auto [dx, dy] : taps) {
        const int value = src.clamped(x + dx, y + dy);
        const int weight = std::clamp(p.limit - std::abs(value - centre), 0, 255);
        weightSum += weight;
        sum += int64_t{weight} * value;
      }
      const int64_t mean = weightSum == 0 ? centre : sum / weightSum;
      out.at(x, y) = static_cast<uint16_t>((p.blend * mean + (128 - p.blend) * centre + 64) >> 7);
    }
  }
  return out;
}

TEST(ScalarTenBitRangeFilter, BothRulesEqualThePlainStatementOnOneAndManyCores) {
  const ScopedPool pool(4);
  // 29 x 21 is below the fast filter's 31 rows, but clamped neighbours need no minimum size, so
  // this member must still filter it.
  const TestPlane<uint16_t> src = randomPlane<uint16_t>(29, 21, 8, 300, 700);
  const TestPlane<uint8_t> mask = maskFor(29, 21, 6, 64);
  for (int ruleFlag : {0, 1}) {
    const TestPlane<uint16_t> expected = referenceScalar10Bit(src, mask, ruleFlag, 6.0f);
    for (int threads : {1, 8}) {
      TestPlane<uint16_t> dst(29, 21);
      zrBilateralFilterCPU_10Bit(&src, &dst, &mask, 6.0f, ruleFlag, threads);
      EXPECT_TRUE(samePixels(dst, expected)) << ruleFlag << ", " << threads;
    }
  }
}

}  // namespace
