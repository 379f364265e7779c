/*
 * Checks zrLuminanceFilter against a scalar model, byte for byte. The model filters the inside of
 * the plane with one neighbour set and the frame around it with another, then blends the result
 * with the source by strength and optional local weights. Weight images at exact scales 1, 2 and 4
 * are indexed directly, others through a fixed-point step. Further tests pin flat planes, size
 * limits, clamping and the start of the right frame.
 */
#include "filters/luma/luma_range_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/reciprocal.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

using Offsets = std::vector<std::pair<int, int>>;  // (dx, dy)

const Offsets kKernel = {{-2, -4}, {2, -4}, {-4, -1}, {0, -1}, {4, -1}, {-6, 0}, {-1, 0}, {0, 0},
                         {1, 0},   {6, 0},  {-4, 1},  {-2, 1}, {0, 1},  {4, 1},  {-2, 4}, {2, 4}};
// The centre is absent because the frame path seeds its sums with it, at weight 30.
const Offsets kFrame = {{-2, -4}, {2, -4}, {-4, -2}, {0, -2}, {4, -2}, {-6, 0}, {-1, 0},
                        {1, 0},   {6, 0},  {-4, 2},  {0, 2},  {4, 2},  {-2, 4}, {2, 4}};

int weightOf(int difference) { return std::max(0, 30 - std::abs(difference)); }

// The whole filter from its description: kernel, frame, then the blend.
TestPlane<uint8_t> referenceFilter(const TestPlane<uint8_t>& src, const TestPlane<uint8_t>* weights,
                                   int strength) {
  const int w = src.width;
  const int h = src.height;
  TestPlane<uint8_t> out(w, h);
  // The kernel covers columns from 6 in runs of 16: width 61 stops at 22, width 62 at 38, and
  // below 46 the frame takes the whole plane.
  const int rightStart = w < 46 ? 6 : ((w - 46) & ~15) + 22;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int c = src.at(x, y);
      const bool kernel = y >= 4 && y <= h - 5 && x >= 6 && x < rightStart;
      int weightSum = 0;
      int sum = 0;
      if (kernel) {
        for (auto [dx, dy] : kKernel) {
          const int n = src.at(x + dx, y + dy);
          weightSum += weightOf(n - c);
          sum += weightOf(n - c) * n;
        }
        // The centre alone adds 30, so the weight sum is never zero. The estimate can fall just
        // short: flat 200 gives 96000 / 480, yet the flat-plane test expects 199.
        const float q =
            static_cast<float>(sum) * zrReciprocalEstimate(static_cast<float>(weightSum));
        out.at(x, y) = static_cast<uint8_t>(std::min(255, static_cast<int>(q)));
      } else {
        // Near the sides the whole pattern moves six columns inward while c stays the pixel's own
        // value, so x = 2 reads columns 2 to 14. Rows are clamped instead.
        const int shift = x < 6 ? 6 : x >= w - 6 ? -6 : 0;
        weightSum = 30;
        sum = 30 * c;
        for (auto [dx, dy] : kFrame) {
          const int n = src.at(x + shift + dx, std::clamp(y + dy, 0, h - 1));
          weightSum += weightOf(n - c);
          sum += weightOf(n - c) * n;
        }
        out.at(x, y) = static_cast<uint8_t>(sum / weightSum);
      }
    }
  }
  const int base = static_cast<int>(static_cast<float>(strength) / 10.0f * 128.0f);
  // Columns past the last multiple of eight keep the filtered value unblended, except in the
  // general weight path.
  const int blended = w / 8 * 8;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int f = out.at(x, y);
      const int c = src.at(x, y);
      if (!weights) {
        if (x < blended) out.at(x, y) = static_cast<uint8_t>((base * f + (128 - base) * c) >> 7);
        continue;
      }
      const float scale = std::max(static_cast<float>(w) / static_cast<float>(weights->width),
                                   static_cast<float>(h) / static_cast<float>(weights->height));
      if (scale == 1.0f || scale == 2.0f || scale == 4.0f) {
        const int k = static_cast<int>(scale);
        if (x >= blended || y >= h / k * k) continue;
        const int level = weights->data[(y / k) * (w / k) + x / k];
        // Strength 3 gives base 38; level 5 makes it 103, and level 7 would reach 129 and is
        // capped.
        const int b = std::min(128, base + 13 * level);
        out.at(x, y) = static_cast<uint8_t>((b * f + (128 - b) * c) >> 7);
      } else {
        const auto stepOf = [](int a, int b) {
          return static_cast<int64_t>(static_cast<float>(a - 1) / static_cast<float>(b - 1) *
                                      65536.0f);
        };
        // The smaller step serves both axes, so neither index passes the weight image's edge.
        const int64_t step = std::min(stepOf(weights->width, w), stepOf(weights->height, h));
        const int level = std::min<int>(
            weights->at(static_cast<int>((x * step) >> 16), static_cast<int>((y * step) >> 16)), 8);
        // This blend is in 256ths: strength 3 plus level 5 gives 204, and a sum of 10 gives the
        // full 256.
        const int t = std::min(256, static_cast<int>(static_cast<float>(strength + level) * 25.6f));
        out.at(x, y) = static_cast<uint8_t>((t * f + (256 - t) * c) >> 8);
      }
    }
  }
  return out;
}

TEST(LuminanceFilter, EqualsItsDescriptionForEveryWeightScaleSizeAndThreadCount) {
  const ScopedPool pool(4);
  uint32_t seed = 0;
  for (auto [w, h] : {std::pair{32, 9}, {46, 20}, {48, 41}, {61, 33}, {100, 64}}) {
    const TestPlane<uint8_t> src = randomPlane(w, h, ++seed, 40, 110);
    std::vector<TestPlane<uint8_t>> weightImages;
    // Sizes that do not divide exactly, such as 61 / 2 = 30, miss the exact scales and take the
    // general path.
    for (int scale : {1, 2, 4})
      weightImages.push_back(randomPlane(w / scale, h / scale, ++seed, 0, 8));
    weightImages.push_back(randomPlane((w + 7) / 8, (h + 7) / 8, ++seed, 0, 12));
    std::vector<const TestPlane<uint8_t>*> choices = {nullptr};
    // Pointers are taken only once weightImages is complete, since growing the vector could move
    // its elements.
    for (const auto& image : weightImages) choices.push_back(&image);
    for (const TestPlane<uint8_t>* weights : choices) {
      for (int strength : {0, 3, 10}) {
        const TestPlane<uint8_t> expected = referenceFilter(src, weights, strength);
        for (int threads : {1, 8, -2}) {
          TestPlane<uint8_t> dst(w, h, 5);
          zrLuminanceFilter(&src, &dst, weights, strength, threads);
          ASSERT_TRUE(samePixels(dst, expected))
              << w << " x " << h << ", weights " << (weights ? weights->width : 0) << ", strength "
              << strength << ", threads " << threads;
        }
      }
    }
  }
}

TEST(LuminanceFilter, FlatPlanesLoseOneLevelInsideTheFrameOnly) {
  const TestPlane<uint8_t> flat(64, 24, 200);
  TestPlane<uint8_t> dst(64, 24);
  zrLuminanceFilter(&flat, &dst, nullptr, 10, 1);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool kernel = y >= 4 && y < 20 && x >= 6 && x < 38;
      ASSERT_EQ(dst.at(x, y), kernel ? 199 : 200) << x << ", " << y;
    }
  }
  // A scale of 8 takes the general path, where strength 0 and level 0 give t = 0 and return the
  // source.
  const TestPlane<uint8_t> none(8, 3, 0);
  zrLuminanceFilter(&flat, &dst, &none, 0, 1);
  EXPECT_TRUE(samePixels(dst, flat));
}

TEST(LuminanceFilter, SmallPlanesAreCopiedAndOutOfRangeInputsClamped) {
  for (auto [w, h] : {std::pair{31, 40}, {40, 8}}) {
    const TestPlane<uint8_t> src = randomPlane(w, h, 3);
    TestPlane<uint8_t> dst(w, h);
    zrLuminanceFilter(&src, &dst, nullptr, 10, 8);
    EXPECT_TRUE(samePixels(dst, src));
  }
  const TestPlane<uint8_t> src = randomPlane(50, 40, 4);
  const TestPlane<uint8_t> levels(7, 5, 8);
  const TestPlane<uint8_t> high(7, 5, 250);
  TestPlane<uint8_t> expected(50, 40);
  TestPlane<uint8_t> dst(50, 40);
  zrLuminanceFilter(&src, &expected, &levels, 10, 1);
  // Levels above 8 and a strength above 10 must act like 8 and 10.
  zrLuminanceFilter(&src, &dst, &high, 12, 1);
  EXPECT_TRUE(samePixels(dst, expected));
}

TEST(LuminanceFilter, RightFrameStartsAfterTheKernel) {
  // The pairs 45 and 46, then 61 and 62, straddle the widths where one more run of 16 fits.
  const std::pair<int, int> cases[] = {{32, 6}, {45, 6}, {46, 22}, {48, 22}, {61, 22}, {62, 38}};
  for (auto [width, start] : cases) EXPECT_EQ(zrLumaRightFrameStart(width), start) << width;
}

}  // namespace
