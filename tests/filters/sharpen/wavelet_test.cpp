#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/sharpen/wavelet_filter.h"
#include "filters/sharpen/wavelet_transform.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

struct Scratch {
  std::vector<int16_t> planes = std::vector<int16_t>(8 * 64), tile = std::vector<int16_t>(256),
                       band = std::vector<int16_t>(64);
  std::vector<int32_t> indices = std::vector<int32_t>(16);
  ZRWaveletScratch view{planes.data(), tile.data(), band.data(), indices.data(),
                        indices.data() + 8};
};

TEST(WaveletTransform, ThresholdModesShrinkAsTabled) {
  const std::vector<int16_t> input{-40, -28, 0, 28, 29, 100, 5, -5};
  const struct {
    int mode;
    std::vector<int16_t> expected;
  } cases[] = {
      {'S', {-12, 0, 0, 0, 1, 72, 0, 0}},       {'H', {-40, 0, 0, 0, 29, 100, 0, 0}},
      {'R', {-26, 0, 0, 0, 15, 86, 0, 0}},      {'O', {-54, 0, 0, 0, 43, 114, 0, 0}},
      {'X', {-40, -28, 0, 28, 29, 100, 5, -5}},
  };
  for (const auto& c : cases) {
    std::vector<int16_t> values = input;
    zrThresholdCoefficients(values.data(), 8, c.mode, 28);
    EXPECT_EQ(values, c.expected) << static_cast<char>(c.mode);
  }
}

TEST(WaveletTransform, IndexTablesMirrorWithoutRepeating) {
  int32_t right[8], left[8];
  zrAtrousIndexTables(8, 1, right, left);
  EXPECT_EQ(std::vector<int>(right, right + 8), (std::vector{1, 2, 3, 4, 5, 6, 7, 6}));
  EXPECT_EQ(std::vector<int>(left, left + 8), (std::vector{1, 0, 1, 2, 3, 4, 5, 6}));
  zrAtrousIndexTables(8, 4, right, left);
  EXPECT_EQ(std::vector<int>(right, right + 8), (std::vector{4, 5, 6, 7, 6, 5, 4, 3}));
  EXPECT_EQ(std::vector<int>(left, left + 8), (std::vector{4, 3, 2, 1, 0, 1, 2, 3}));
}

TEST(WaveletTransform, LiftingIsExactlyInvertible) {
  std::vector<int16_t> block(256, 400), lifted(256), back(256);
  zrLift97Vertical(block.data(), lifted.data(), 16, 1, kLift97Coefficients);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) ASSERT_EQ(lifted[r * 16 + c], r < 8 ? 490 : -1) << r;
  }
  zrLift97Vertical(lifted.data(), back.data(), 16, -1, kLift97Coefficients);
  EXPECT_EQ(back, block);

  // Odd widths take the scalar tail; the split and merge of a plane undo each other.
  Random random(3);
  std::vector<int16_t> wide(10 * 10), wideLifted(100), wideBack(100);
  for (auto& v : wide) v = static_cast<int16_t>(random.between(0, 1020));
  zrLift97Vertical(wide.data(), wideLifted.data(), 10, 1, kLift97Coefficients);
  zrLift97Vertical(wideLifted.data(), wideBack.data(), 10, -1, kLift97Coefficients);
  EXPECT_EQ(wideBack, wide);

  Scratch s;
  for (int i = 0; i < 64; ++i) s.planes[i] = static_cast<int16_t>(random.between(0, 1020));
  const std::vector<int16_t> original(s.planes.begin(), s.planes.begin() + 64);
  zrAtrousIndexTables(8, 2, s.view.right, s.view.left);
  const ZRAtrousPlanes split{0, 0, 1}, merge{0, 1, 0};
  zrAtrousSplit(s.planes.data(), 8, &split, s.view.right, s.view.left, kLift97Coefficients);
  zrAtrousMerge(s.planes.data(), 8, &merge, s.view.right, s.view.left, s.tile.data(), s.band.data(),
                kLift97Coefficients);
  EXPECT_EQ(std::vector<int16_t>(s.planes.begin(), s.planes.begin() + 64), original);
}

TEST(WaveletTransform, TilesComeBackUnlessThresholded) {
  Scratch s;
  Random random(7);
  std::vector<int16_t> tile(256);
  for (auto& v : tile) v = static_cast<int16_t>(random.between(0, 1023));
  const auto original = tile;
  int32_t levels[4] = {3, 2, 1, 0};
  zrWaveletDenoiseTile(tile.data(), 16, 'N', 30, &s.view, levels, 4, kLift97Coefficients, 3);
  EXPECT_EQ(tile, original);
  EXPECT_EQ(std::vector<int>(levels, levels + 4), (std::vector{3, 2, 1, 0}));
  for (int16_t value : {4, 8}) {
    for (int threshold : {25, 35}) {
      std::vector<int16_t> dim(256, value);
      zrWaveletDenoiseTile(dim.data(), 16, 'S', threshold, &s.view, levels, 4, kLift97Coefficients,
                           3);
      EXPECT_EQ(dim, std::vector<int16_t>(256, 0)) << value << ", " << threshold;
    }
  }
  zrWaveletDenoiseTile(tile.data(), 16, 'S', 30, &s.view, levels, 4, kLift97Coefficients, 3);
  for (int16_t v : tile) ASSERT_TRUE(v >= 0 && v <= 1023);
}

TEST(WaveletFilter, WindowsOverlapToOne) {
  float window[256];
  zrCreateCosineWindow(window, 16, 8);
  const auto w = [](int i) {
    return std::pow(std::sin(M_PI * (std::min(i, 15 - i) + 0.5) / 16), 2);
  };
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_NEAR(window[r * 16 + c], w(r) * w(c), 1e-6) << r << ", " << c;
      // The four tiles over a pixel.
      const float sum = window[r * 16 + c] + window[r * 16 + c + 8] + window[(r + 8) * 16 + c] +
                        window[(r + 8) * 16 + c + 8];
      EXPECT_NEAR(sum, 1.0f, 1e-6) << r << ", " << c;
    }
  }
  float linear[256];
  zrCreateLinearWindow(linear, 16, 8);
  EXPECT_FLOAT_EQ(linear[0], 1.0f / 81.0f);
  EXPECT_FLOAT_EQ(linear[7 * 16 + 7], 64.0f / 81.0f);
}

TEST(WaveletFilter, UnfilteredTilesLoseALevelAndMarkedOnesStayInRange) {
  const auto original = randomPlane(41, 27, 5);
  const ZRWaveletFilterSettings merged{3.0f, 2};
  const TestPlane<> none(6, 4, 0);
  {
    TestPlane<> plane(original);
    LogCapture log;
    zrWaveletFilter(&plane, &merged, &none);
    EXPECT_TRUE(samePixels(plane, makePlane(41, 27, [&](int x, int y) {
                             return std::max(original.at(x, y) - 1, 0);
                           })));
    EXPECT_TRUE(log.contains("leveys = 41"));
    EXPECT_TRUE(log.contains("korkeus = 27"));
  }
  {
    TestPlane<> plane(original);
    LogCapture log;
    const ZRWaveletFilterSettings alone{3.0f, 0};
    zrWaveletFilter(&plane, &alone, &none);
    EXPECT_TRUE(samePixels(plane, original));
    EXPECT_TRUE(log.lines().empty());
  }
  // Every tile filtered, with and without the pool: the same bytes.
  const TestPlane<> all(6, 4, 8);
  TestPlane<> alone(original);
  zrWaveletFilter(&alone, &merged, &all);
  TestPlane<> pooled(original);
  {
    ScopedPool pool(4);
    zrWaveletFilter(&pooled, &merged, &all);
  }
  EXPECT_TRUE(samePixels(pooled, alone));
  EXPECT_FALSE(samePixels(alone, original, 1));
  const TestPlane<> small(15, 30, 100);
  TestPlane<> smallPlane(small);
  zrWaveletFilter(&smallPlane, &merged, &all);
  EXPECT_TRUE(samePixels(smallPlane, small));
}

// The whole filter one tile after another: the plane padded by its mirror rules (left from column
// 9 down to 2, top without the edge row, right and bottom with it), each marked tile denoised,
// every tile windowed into the sum, the sum shifted back.
TestPlane<> plainWaveletFilter(const TestPlane<>& plane, const TestPlane<>& mask, int threshold) {
  const int w = plane.width, h = plane.height;
  const int paddedWidth = 8 * ((w + 7) / 8) + 16, paddedHeight = 8 * ((h + 7) / 8) + 16;
  const auto column = [&](int x) { return x < 0 ? -x + 1 : x >= w ? 2 * w - 1 - x : x; };
  const auto row = [&](int y) { return y < 0 ? -y : y >= h ? 2 * h - 1 - y : y; };
  float window[256];
  zrCreateCosineWindow(window, 16, 8);
  std::vector<int32_t> sums(static_cast<size_t>(paddedWidth) * paddedHeight, 0);
  Scratch scratch;
  for (int j = 0; j < paddedHeight / 8 - 1; ++j) {
    for (int i = 0; i < paddedWidth / 8 - 1; ++i) {
      std::vector<int16_t> tile(256);
      for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
          tile[r * 16 + c] =
              static_cast<int16_t>(4 * plane.at(column(8 * i + c - 8), row(8 * j + r - 8)));
        }
      }
      if (mask.at(std::min(i, mask.width - 1), std::min(j, mask.height - 1)) > 7) {
        int32_t levels[4] = {3, 2, 1, 0};
        zrWaveletDenoiseTile(tile.data(), 16, 'S', threshold, &scratch.view, levels, 4,
                             kLift97Coefficients, 3);
      }
      for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
          sums[(8 * j + r) * paddedWidth + 8 * i + c] += static_cast<int32_t>(
              window[r * 16 + c] * static_cast<float>(tile[r * 16 + c]) * 256.0f);
        }
      }
    }
  }
  return makePlane(w, h, [&](int x, int y) { return sums[(y + 8) * paddedWidth + x + 8] >> 10; });
}

TEST(WaveletFilter, EqualsTheFilterTileByTile) {
  // Sizes of a whole number of blocks and not; marked blocks at the corners, the edges and inside,
  // so that the pads, the last tile row and column and the accumulation all show.
  for (auto [width, height] : {std::pair{41, 27}, std::pair{32, 16}, std::pair{57, 40}}) {
    const auto original = randomPlane(width, height, width + height);
    const int maskWidth = (width + 7) / 8, maskHeight = (height + 7) / 8;
    const auto mask = makePlane(maskWidth, maskHeight, [&](int x, int y) {
      return (x + 2 * y) % 3 == 0 || x == maskWidth - 1 || y == maskHeight - 1 ? 8 : 7;
    });
    const ZRWaveletFilterSettings merged{4.6f, 1};
    const auto expected = plainWaveletFilter(original, mask, 29);
    for (bool pooled : {false, true}) {
      TestPlane<> plane(original);
      {
        ScopedPool pool(pooled ? 8 : 1);
        zrWaveletFilter(&plane, &merged, &mask);
      }
      EXPECT_TRUE(samePixels(plane, expected)) << width << " x " << height << ", pool " << pooled;
    }
  }
}

TEST(WaveletFilter, ARefusedAllocationLeavesThePlaneOrFiltersItWhole) {
  const auto original = randomPlane(40, 24, 9);
  const TestPlane<> all(5, 3, 8);
  const ZRWaveletFilterSettings merged{2.0f, 1};
  TestPlane<> filtered(original);
  zrWaveletFilter(&filtered, &merged, &all);
  // Refuse each allocation in turn, the buffers of the parts included, until none is refused. The
  // filter's buffers are plain heap blocks, so leaks show under the address sanitizer, not here.
  int unchanged = 0;
  for (int64_t refused = 0;; ++refused) {
    TestPlane<> plane(original);
    const LogCapture log;
    AllocationWatch watch(refused);
    zrWaveletFilter(&plane, &merged, &all);
    if (!watch.refusedAny()) {
      EXPECT_TRUE(samePixels(plane, filtered));
      EXPECT_EQ(log.errorCount(), 0);
      break;
    }
    // A refused pool or thread team moves one run of the tile rows onto the caller, which must
    // still give the whole filter and log nothing; a refused buffer of the filter's own changes
    // nothing and logs one line, even when a part on another thread was the one refused.
    EXPECT_TRUE(samePixels(plane, original) || samePixels(plane, filtered)) << refused;
    EXPECT_EQ(log.errorCount(), samePixels(plane, original) ? 1 : 0) << refused;
    unchanged += samePixels(plane, original) ? 1 : 0;
  }
  EXPECT_GE(unchanged, 5);
}

}  // namespace
