/*
 * Tests three sparse range filters against one plain model that works pixel by pixel with clamped
 * coordinates. The offset sets say which neighbours are read; limit and blend come either straight
 * from a block mask or from a rule that joins a strength with a mask level. The filters differ in
 * offsets, in rounding and in whether they write the border, so each test hands the model the
 * matching set and rounding. The byte division is tested apart, against the language's own integer
 * division.
 */
#include "filters/luma/sparse_range_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "support/planes.h"
#include "support/pool.h"

namespace {

using Offsets = std::vector<std::pair<int, int>>;  // (dx, dy), the pixel itself first

const Offsets kSet24 = {{0, 0},   {-10, -11}, {0, -11}, {5, -11}, {2, -8},  {-15, -8},
                        {-7, -8}, {12, -8},   {8, -8},  {1, -5},  {3, -5},  {-9, -5},
                        {-7, 0},  {-1, 0},    {-12, 2}, {15, 2},  {12, 2},  {-13, 2},
                        {9, 7},   {0, 7},     {13, 15}, {7, 15},  {-2, 15}, {-7, 15}};
const Offsets kSet48 = {
    {0, 0},    {-10, -13}, {-8, -13}, {-13, -11}, {-10, -9}, {-4, -9}, {-2, -4}, {-4, -4},
    {-11, -2}, {-8, -2},   {-8, -1},  {-8, 0},    {-4, 3},   {-12, 4}, {-14, 4}, {-9, 7},
    {-13, 7},  {-12, 10},  {-13, 10}, {-7, 10},   {-6, 13},  {-8, 15}, {-7, 15}, {0, 3},
    {4, -13},  {12, -13},  {3, -13},  {12, -11},  {11, -11}, {3, -9},  {10, -4}, {15, -4},
    {8, -2},   {14, -1},   {3, -1},   {1, -1},    {15, 0},   {14, 3},  {6, 4},   {12, 4},
    {1, 7},    {7, 7},     {4, 10},   {7, 13},    {3, 13},   {2, 13},  {12, 15}, {2, 15}};

// Entry 11 goes from (-9, -5) to (-8, -5) and entry 18 from (9, 7) to (8, 7). They are picked by
// position, so reordering kSet24 would change the wrong offsets.
Offsets tenBitSet() {
  Offsets set = kSet24;
  set[11].first = -8;
  set[18].first = 8;
  return set;
}

struct Parameters {
  int limit;
  int blend;
};

// The filter rule at one pixel, neighbours clamped into the plane.
uint8_t referencePixel(const TestPlane<uint8_t>& src, int x, int y, const Offsets& set,
                       Parameters p, int rounding) {
  const int centre = src.at(x, y);
  int weightSum = 0;
  int sum = 0;
  for (auto [dx, dy] : set) {
    const int value = src.clamped(x + dx, y + dy);
    // With limit 40, a difference of 10 weighs 30 and one of 40 or more weighs 0.
    const int weight = std::clamp(p.limit - std::abs(value - centre), 0, 255);
    weightSum += weight;
    sum += weight * value;
  }
  // The centre is in the set with the limit as its weight, so the sum is 0 only when the limit is
  // 0; the centre then stands in for the mean.
  const int mean = weightSum == 0 ? centre : sum / weightSum;
  // The blend is in 128ths. With blend 64, mean 111 and centre 100 the sum is 13504, or 105.5:
  // rounding 0 gives 105 and rounding 64 gives 106.
  return static_cast<uint8_t>((p.blend * mean + (128 - p.blend) * centre + rounding) >> 7);
}

// Strength 5 gives limit 21 (3 + 18.5, cut) and blend 64, and each mask level adds 13 to the
// blend: level 4 makes 116, level 5 would make 129 and is held at 128.
Parameters strengthRule(float strength, int blockWeight) {
  const float share = strength / 10.0f;
  return {static_cast<int>(3.0f + share * 37.0f),
          std::min(128, static_cast<int>(share * 128.0f) + 13 * blockWeight)};
}

TEST(ExtraWeightRangeFilter, EqualsTheRuleEverywhereOnAnyPlaneAndCoreCount) {
  const ScopedPool pool(4);
  // The offsets reach 15 pixels, so a side of 30 has no position clear of the border and a side of
  // 31 has exactly one.
  for (auto [width, height] : {std::pair{45, 50}, {30, 31}, {31, 40}, {18, 16}, {64, 90}}) {
    const TestPlane<uint8_t> src = randomPlane(width, height, width * height, 0, 255);
    const TestPlane<uint8_t> mask = randomPlane((width + 7) / 8, (height + 7) / 8, width, 0, 64);
    TestPlane<uint8_t> expected(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int m = mask.at(x / 8, y / 8);
        expected.at(x, y) = referencePixel(src, x, y, kSet24, {m, 2 * m}, 0);
      }
    }
    // A negative thread count must still filter the whole plane.
    for (int threads : {1, 8, -3}) {
      TestPlane<uint8_t> dst(width, height, 3);
      zrLuminanceFilterCPU_extraWeight(&src, &dst, 0, &mask, 0.0f, 0.0f, 0, 0, threads);
      EXPECT_TRUE(samePixels(dst, expected)) << width << " x " << height << ", " << threads;
    }
    TestPlane<uint8_t> dst(width, height);
    zrLuminanceFilterCPU_extraWeight(&src, &dst, 0, nullptr, 0.0f, 0.0f, 0, 0, 8);
    EXPECT_TRUE(samePixels(dst, src)) << "without a mask";
  }
}

// Only pixels 15 or more away from each edge are written, here rows 15 to 24 and columns 15 to 31;
// the rest keep their 9.
TEST(StrengthRangeFilter, FiltersTheInteriorAloneWithEitherSet) {
  const TestPlane<uint8_t> src = randomPlane(47, 40, 11, 40, 160);
  const TestPlane<uint8_t> mask = randomPlane(6, 5, 12, 0, 9);
  for (int mode : {1, 2}) {
    for (float strength : {0.0f, 5.0f, 10.0f}) {
      TestPlane<uint8_t> expected(47, 40, 9);
      for (int y = 15; y < 25; ++y) {
        for (int x = 15; x < 32; ++x) {
          expected.at(x, y) = referencePixel(src, x, y, mode == 2 ? kSet48 : kSet24,
                                             strengthRule(strength, mask.at(x / 8, y / 8)), 0);
        }
      }
      TestPlane<uint8_t> dst(47, 40, 9);
      zrLuminanceFilterCPU(&src, &dst, &mask, strength, mode);
      EXPECT_TRUE(samePixels(dst, expected)) << mode << ", " << strength;
    }
  }
  // At 30 columns no interior is left, so nothing may be written.
  const TestPlane<uint8_t> narrow = randomPlane(30, 40, 1);
  TestPlane<uint8_t> untouched(30, 40, 9);
  zrLuminanceFilterCPU(&narrow, &untouched, nullptr, 10.0f, 1);
  EXPECT_TRUE(samePixels(untouched, TestPlane<uint8_t>(30, 40, 9)));
}

// On 26 x 19 pixels every window runs over an edge, so each result depends on the clamping.
TEST(ClampedStrengthRangeFilter, FiltersEveryPixelWithRoundedBlend) {
  const TestPlane<uint8_t> src = randomPlane(26, 19, 13);
  const TestPlane<uint8_t> mask = randomPlane(4, 3, 14, 0, 8);
  for (float strength : {2.0f, 10.0f}) {
    // The null pointer is cast because both list entries need the same type for the loop to deduce
    // it. Without weights the level counts as 0.
    for (const TestPlane<uint8_t>* weights :
         {&mask, static_cast<const TestPlane<uint8_t>*>(nullptr)}) {
      TestPlane<uint8_t> expected(26, 19);
      for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 26; ++x) {
          const int m = weights ? weights->at(x / 8, y / 8) : 0;
          expected.at(x, y) = referencePixel(src, x, y, tenBitSet(), strengthRule(strength, m), 64);
        }
      }
      TestPlane<uint8_t> dst(26, 19);
      zrLuminanceFilterCPUClamped(&src, &dst, weights, strength);
      EXPECT_TRUE(samePixels(dst, expected)) << strength;
    }
  }
}

TEST(RestoringDivision, GivesTheFloorOfEveryByteQuotient) {
  for (int denominator = 1; denominator < 700; denominator += 3) {
    // Numerators stop short of 256 times the denominator, which keeps the quotient within a byte.
    for (int numerator = 0; numerator < 256 * denominator; numerator += 1 + denominator / 4) {
      ASSERT_EQ(zrDivideU8(numerator, denominator), numerator / denominator)
          << numerator << " / " << denominator;
    }
  }
  // Outside that range the quotient is held at 255, and a zero denominator gives 0.
  EXPECT_EQ(zrDivideU8(5000, 1), 255);
  EXPECT_EQ(zrDivideU8(5, 0), 0);
}

}  // namespace
