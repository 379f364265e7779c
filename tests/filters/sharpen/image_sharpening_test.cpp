#include "filters/sharpen/image_sharpening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/planes.h"
#include "support/pool.h"

namespace {

struct Case {
  int width, height, mode;
  float strength, noiseLevel;
};

// The sharpening as its formulas say, one pixel at a time.
TestPlane<> plainImageSharpening(const TestPlane<>& src, const ZRGrayImage* weights,
                                 const Case& c) {
  const std::vector<int> taps = c.mode == 6   ? std::vector{19, 19, 52, 19, 19}
                                : c.mode == 7 ? std::vector{16, 16, 20, 24, 20, 16, 16}
                                              : std::vector{7, 31, 52, 31, 7};
  const int r = static_cast<int>(taps.size()) / 2;
  const int w = src.width, h = src.height, n = w / 8;
  const int gA = static_cast<int>(256.0f * c.strength);
  const int gB = static_cast<int>(1.5f * c.noiseLevel);
  return makePlane(w, h, [&](int x, int y) {
    const auto tapRow = [&](int k) {
      if (k < 0 && y < r) return y - k;
      if (k > 0 && y > h - 1 - r) return y - k;
      return y + k;
    };
    const auto blurColumn = [&](int column) {
      int sum = 64;
      for (int k = -r; k <= r; ++k) sum += taps[k + r] * src.at(column, tapRow(k));
      return sum >> 7;
    };
    const int s = src.at(x, y);
    int blur = 0;
    for (int k = -r; k <= r; ++k) {
      blur += x < 8 * n ? taps[k + r] * blurColumn(std::clamp(x + k, 0, 8 * n - 1))
                        : taps[k + r] * src.at(x - std::abs(k), y);
    }
    const int detail = 4 * s - (blur >> 5);
    const int coring = std::max(-gB, std::min(gB, detail)) * 102 >> 8;
    const int gained = detail * gA >> 8;
    const int sum = 4 * s - coring + (std::clamp(gained, -120, 120) >> 1) + (gained >> 1);
    const int sharp = std::clamp((sum + 2) >> 2, 0, 255);
    const int m = weights ? std::min<int>(weights->row(y >> 3)[std::min(x >> 3, n - 1)], 16) : 0;
    return (m * s + (16 - m) * sharp + 8) >> 4;
  });
}

TEST(ImageSharpening, EqualsTheFormulaOnAnyPlaneModeAndCoreCount) {
  ScopedPool pool(8);
  const Case cases[] = {
      {8, 4, 4, 2.0f, 6.0f},     {13, 6, 7, 15.0f, 6.0f},  {21, 9, 6, 1.0f, 0.0f},
      {64, 5, 4, 32.0f, 214.0f}, {100, 17, 7, 5.5f, 3.3f}, {37, 11, 3, -4.0f, -2.0f},
  };
  for (const auto& c : cases) {
    for (auto [low, high] : {std::pair{0, 255}, std::pair{0, 12}, std::pair{240, 255}}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " mode " << c.mode
                                      << " values " << low << ".." << high);
      const auto src = randomPlane(c.width, c.height, c.width + 7 * c.height + low, low, high);
      const auto weights = randomPlane((c.width + 7) / 8, (c.height + 7) / 8, c.mode, 0, 20);
      for (const ZRGrayImage* mask :
           {static_cast<const ZRGrayImage*>(nullptr), static_cast<const ZRGrayImage*>(&weights)}) {
        const auto expected = plainImageSharpening(src, mask, c);
        // Counts of 0 and below run on the caller, pool or no pool.
        for (int threads : {1, 8, 0, -3}) {
          TestPlane<> dst(c.width, c.height);
          zrImageSharpening(&src, &dst, mask, c.strength, c.noiseLevel, c.mode, threads);
          EXPECT_TRUE(samePixels(dst, expected)) << threads << " threads, mask " << !!mask;
        }
      }
    }
  }
}

// Rows of 100 then 200, cut at `edge`, through mode 4 or 7 with strength 2 and noise level 6.
std::vector<int> sharpenedRow(int width, int edge, int mode, float strength, float noiseLevel) {
  const auto src = makePlane(width, 8, [&](int x, int) { return x < edge ? 100 : 200; });
  TestPlane<> dst(width, 8);
  zrImageSharpening(&src, &dst, nullptr, strength, noiseLevel, mode, 1);
  EXPECT_TRUE(
      samePixels(src, makePlane(width, 8, [&](int x, int) { return x < edge ? 100 : 200; })));
  for (int y = 1; y < 8; ++y) {
    for (int x = 0; x < width; ++x) EXPECT_EQ(dst.at(x, y), dst.at(x, 0)) << x << ", " << y;
  }
  return {dst.row(0), dst.row(0) + width};
}

TEST(ImageSharpening, StepsTakeTheirWorkedValues) {
  std::vector<int> expected(24, 100);
  std::fill(expected.begin() + 14, expected.end(), 200);
  std::copy_n(std::begin({91, 57, 244, 210}), 4, expected.begin() + 10);
  EXPECT_EQ(sharpenedRow(24, 12, 4, 2.0f, 6.0f), expected);
  std::copy_n(std::begin({95, 71, 230, 206}), 4, expected.begin() + 10);
  EXPECT_EQ(sharpenedRow(24, 12, 4, 1.0f, 0.0f), expected);

  // The last full group does not see the tail; the tail blurs its own row leftwards only.
  std::vector<int> tail(21, 100);
  std::copy_n(std::begin({255, 221, 200, 200, 200}), 5, tail.begin() + 16);
  EXPECT_EQ(sharpenedRow(21, 16, 4, 2.0f, 6.0f), tail);
  std::copy_n(std::begin({255, 255, 239, 200, 200}), 5, tail.begin() + 16);
  EXPECT_EQ(sharpenedRow(21, 16, 7, 2.0f, 6.0f), tail);
}

TEST(ImageSharpening, WeightsFlatPlanesAndSmallPlanes) {
  const auto src = randomPlane(30, 12, 3);
  const TestPlane<> keepAll(4, 2, 16);
  const TestPlane<> keepNone(4, 2, 0);
  TestPlane<> kept(30, 12), unweighted(30, 12), zeroWeighted(30, 12);
  zrImageSharpening(&src, &kept, &keepAll, 9.0f, 4.0f, 4, 2);
  EXPECT_TRUE(samePixels(kept, src));
  zrImageSharpening(&src, &unweighted, nullptr, 9.0f, 4.0f, 6, 2);
  zrImageSharpening(&src, &zeroWeighted, &keepNone, 9.0f, 4.0f, 6, 2);
  EXPECT_TRUE(samePixels(zeroWeighted, unweighted));

  // A mask of one block serves the whole plane.
  const TestPlane<> oneBlock(1, 1, 16);
  TestPlane<> shortMask(30, 12);
  zrImageSharpening(&src, &shortMask, &oneBlock, 9.0f, 4.0f, 4, 1);
  EXPECT_TRUE(samePixels(shortMask, src));

  const TestPlane<> flat(19, 7, 201);
  TestPlane<> flatOut(19, 7);
  zrImageSharpening(&flat, &flatOut, nullptr, 15.0f, 6.0f, 7, 4);
  EXPECT_TRUE(samePixels(flatOut, flat));

  for (auto [width, height, mode] :
       {std::tuple{7, 20, 4}, std::tuple{20, 3, 4}, std::tuple{20, 5, 7}}) {
    const auto small = randomPlane(width, height, 9);
    TestPlane<> out(width, height);
    zrImageSharpening(&small, &out, nullptr, 5.0f, 2.0f, mode, 8);
    EXPECT_TRUE(samePixels(out, small)) << width << " x " << height;
  }
}

}  // namespace
