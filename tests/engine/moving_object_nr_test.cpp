// The moving-object noise reduction against its plain formula, on 8-bit and 10-bit planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/moving_object_nr.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

struct Taps {
  int32_t outer, inner, centre;
};

Taps tapsFor(float strength) {
  if (strength == 2.0f) return {5, 20, 78};
  if (strength == 4.0f) return {12, 26, 52};
  if (strength == 6.0f) return {19, 27, 36};
  return {5, 11, 96};
}

// The smoothing as the plain statement has it: a five-row vertical pass with the edge rows
// replaced by the row itself (the first eight columns truncating, the others rounding), a rounding
// horizontal pass over the whole groups of eight with their edge values repeated, and the
// remaining columns smoothed across only, from the raw row, with mirrored neighbours.
TestPlane<uint8_t> plainSmoothing(const TestPlane<uint8_t>& image, float strength) {
  const Taps k = tapsFor(strength);
  const int32_t width = image.width, height = image.height;
  const int32_t full = width / 8 * 8;
  const int32_t taps[5] = {k.outer, k.inner, k.centre, k.inner, k.outer};
  TestPlane<uint8_t> out(width, height);
  for (int32_t y = 0; y < height; ++y) {
    int32_t rows[5];
    for (int32_t t = 0; t < 5; ++t) rows[t] = y + t - 2;
    if (y < 2) rows[0] = rows[1] = y;
    if (y > height - 3) rows[3] = rows[4] = y;
    std::vector<int32_t> vertical(static_cast<size_t>(std::max(full, 1)));
    for (int32_t x = 0; x < full; ++x) {
      int32_t sum = 0;
      for (int32_t t = 0; t < 5; ++t) sum += taps[t] * image.at(x, rows[t]);
      vertical[static_cast<size_t>(x)] = x < 8 ? sum >> 7 : (sum + 64) >> 7;
    }
    for (int32_t x = 0; x < full; ++x) {
      int32_t sum = 0;
      for (int32_t t = 0; t < 5; ++t) {
        sum += taps[t] * vertical[static_cast<size_t>(std::clamp(x + t - 2, 0, full - 1))];
      }
      out.at(x, y) = static_cast<uint8_t>((sum + 64) >> 7);
    }
    for (int32_t x = full; x < width; ++x) {
      const int32_t left1 = image.at(std::max(x - 1, 0), y);
      const int32_t left2 = image.at(std::max(x - 2, 0), y);
      out.at(x, y) = static_cast<uint8_t>(
          (2 * (k.inner * left1 + k.outer * left2) + k.centre * image.at(x, y)) >> 7);
    }
  }
  return out;
}

// The blend of the smoothed values into the blocks, each in proportion to its weight.
TestPlane<uint8_t> plainMovingObjectNR(const TestPlane<uint8_t>& image,
                                       const TestPlane<uint8_t>& mask, float strength) {
  const TestPlane<uint8_t> smoothed = plainSmoothing(image, strength);
  const auto factor = static_cast<int32_t>(256.0f / (30.0f - strength));
  TestPlane<uint8_t> out = image;
  const auto start = [](int32_t i, int32_t extent, int32_t blocks) {
    return static_cast<int32_t>(
        std::ceil(static_cast<float>(i * extent) / static_cast<float>(blocks)));
  };
  for (int32_t by = 0; by < mask.height; ++by) {
    for (int32_t bx = 0; bx < mask.width; ++bx) {
      const int32_t a = 16 * factor * mask.at(bx, by);
      const int32_t top = start(by, image.height, mask.height);
      const int32_t bottom = std::min(start(by + 1, image.height, mask.height), image.height);
      const int32_t left = start(bx, image.width, mask.width);
      const int32_t right = std::min(start(bx + 1, image.width, mask.width), image.width);
      for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
          out.at(x, y) = static_cast<uint8_t>(
              std::min((a * smoothed.at(x, y) + (2048 - a) * image.at(x, y)) >> 11, 255));
        }
      }
    }
  }
  return out;
}

TEST(MovingObjectNR, SmoothsTheMarkedBlocksAsThePlainFormulaDoes) {
  const ScopedPool pool;
  struct Case {
    int32_t width, height;
    float strength;
    int32_t low, high;  // Of the samples.
  };
  const Case cases[] = {
      {64, 48, 4.0f, 0, 255}, {37, 21, 2.0f, 0, 255},   {8, 3, 6.0f, 0, 255},
      {5, 9, 1.0f, 0, 255},   {133, 70, 5.0f, 0, 255},  {45, 33, 4.0f, 250, 255},
      {29, 17, 6.0f, 0, 3},   {16, 16, 2.0f, 255, 255},
  };
  for (const Case& c : cases) {
    for (const int32_t cores : {1, 8}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", strength " << c.strength
                                      << ", " << cores << " cores");
      const uint32_t seed = static_cast<uint32_t>(c.width * 131 + c.height);
      const TestPlane<uint8_t> original = randomPlane(c.width, c.height, seed, c.low, c.high);
      // Weights 0 .. 8, with 0 on about a third of the blocks.
      TestPlane<uint8_t> mask =
          randomPlane((c.width + 7) >> 3, (c.height + 7) >> 3, seed + 1, -4, 8);
      for (uint8_t& weight : mask) weight = weight > 8 ? 0 : weight;
      TestPlane<uint8_t> image = original;
      TestPlane<uint8_t> workA(c.width, c.height, 7);
      TestPlane<uint8_t> workB(c.width, c.height, 9);
      MO_NR(&image, &mask, &workA, &workB, c.strength, cores);
      EXPECT_TRUE(samePixels(workA, plainSmoothing(original, c.strength)));
      EXPECT_TRUE(samePixels(image, plainMovingObjectNR(original, mask, c.strength)));
    }
  }
}

TEST(MovingObjectNR, AFullWeightBlockTakesItsShareOfTheSmoothedValue) {
  // Strength 4 (filter iterations 5): k = 9, so weight 8 takes 1152 / 2048 of the smoothed value.
  // A column of 200 in a field of 0: the kernel 12 26 52 26 12 leaves (52 x 200 + 64) >> 7 = 81
  // on the column itself, and 81 x 1152 / 2048 + 200 x 896 / 2048 = 45.5 + 87.5 -> 133.
  TestPlane<uint8_t> image = makePlane(16, 8, [](int x, int) { return x == 3 ? 200 : 0; });
  TestPlane<uint8_t> mask(2, 1, {8, 0});
  TestPlane<uint8_t> workA(16, 8);
  TestPlane<uint8_t> workB(16, 8);
  MO_NR(&image, &mask, &workA, &workB, 4.0f, 1);
  EXPECT_EQ(workA.at(3, 4), 81);
  EXPECT_EQ(image.at(3, 4), (81 * 1152 + 200 * 896) >> 11);
  // The block of weight 0 keeps its pixels though the whole plane was smoothed.
  EXPECT_EQ(image.at(8, 4), 0);
  EXPECT_EQ(workA.at(8, 4), 0);
}

TEST(MovingObjectNR, TenBitSamplesBlendInsideTheirBlocks) {
  // A flat block stays flat whatever the kernel; a weight of 0 leaves its block alone; the blend
  // keeps to 10 bits.
  TestPlane<uint16_t> image(16, 8, 1000);
  image.at(12, 4) = 0;
  TestPlane<uint8_t> mask(2, 1, {8, 0});
  zrMovingObjectNR16(&image, &mask, 6.0f);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(image.at(x, 2), 1000) << x;
  EXPECT_EQ(image.at(12, 4), 0);
  // Strength 6: seven taps 10 16 20 36 20 16 10 and k = 10. A single low pixel in a marked block.
  TestPlane<uint16_t> dip(8, 8, 1000);
  dip.at(3, 3) = 0;
  TestPlane<uint8_t> full(1, 1, {8});
  zrMovingObjectNR16(&dip, &full, 6.0f);
  // Vertically (36 x 0 + 92 x 1000 + 64) >> 7 = 719 at the dip; across, 36 x 719 plus 92 rows of
  // 1000 give (25884 + 92000 + 64) >> 7 = 921; a = 1280 of 2048: (1280 x 921) >> 11 = 575.
  EXPECT_EQ(dip.at(3, 3), (1280 * 921) >> 11);
}

}  // namespace
