/*
 * Holds zrSharpen3x3_13 to a per-pixel model, to values worked out by hand and to the planes it
 * must leave as they are. Random planes go through both the filter and the model, and the bytes
 * must agree for several thread counts. The splitter that divides the rows among the parts is
 * called directly, on a plane without pixels, so that its ranges can be counted.
 */
#include "filters/sharpen/sharpen3x3.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/planes.h"
#include "support/pool.h"

namespace {

// The filter as a formula, one pixel at a time.
TestPlane<> plainSharpen3x3(const TestPlane<>& src, float strength) {
  // The blend weight counts in 128ths and is truncated: strength 10 gives 0.12 * 128 = 15.36, so
  // 15, and strength 0 still gives 2.
  const int weightA = static_cast<int>((0.02f + strength * 0.01f) * 128.0f);
  const int h = src.height;
  return makePlane(src.width, h, [&](int x, int y) {
    // Row -1 is read as row 1 and row h as row h - 2, so the edge row is not repeated. This needs
    // at least two rows; columns go through clamped() instead.
    const int up = y == 0 ? 1 : y - 1;
    const int down = y == h - 1 ? h - 2 : y + 1;
    const auto p = [&](int dx, int row) { return src.clamped(x + dx, row); };
    // The weights add up to 13 - 8 - 4 = 1, so a flat area keeps its value whatever the strength.
    const int sharpened = 13 * p(0, y) - 2 * (p(-1, y) + p(1, y) + p(0, up) + p(0, down)) -
                          (p(-1, up) + p(1, up) + p(-1, down) + p(1, down));
    return std::clamp(((128 - weightA) * p(0, y) + weightA * sharpened) >> 7, 0, 255);
  });
}

TEST(Sharpen3x3, EqualsTheFormulaOnAnyPlaneAndCoreCount) {
  ScopedPool pool(8);
  const struct {
    int width, height, low, high;
    float strength;
  } cases[] = {
      {8, 2, 0, 255, 10.0f},  {13, 5, 0, 255, 0.0f},    {64, 9, 0, 255, 15.0f},
      {101, 37, 0, 20, 4.0f}, {33, 7, 235, 255, 30.0f}, {17, 3, 0, 255, 1e9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.strength);
    const auto src = randomPlane(c.width, c.height, c.width * 31 + c.height, c.low, c.high);
    // Beyond what the blend weight can carry, the strength counts as its limit.
    const auto expected = plainSharpen3x3(src, std::min(c.strength, 512000.0f));
    for (int threads : {1, 2, 8, -3}) {
      TestPlane<> dst(c.width, c.height);
      zrSharpen3x3_13(&src, &dst, c.strength, threads);
      EXPECT_TRUE(samePixels(dst, expected)) << threads << " threads";
    }
  }
}

TEST(Sharpen3x3, StepsAndRowsTakeTheirWorkedValues) {
  // 100 | 200 at strength 10 (A = 15): the shift rounds toward minus infinity, hence 53 and 246.
  const auto step = makePlane(16, 4, [](int x, int) { return x < 8 ? 100 : 200; });
  TestPlane<> dst(16, 4);
  zrSharpen3x3_13(&step, &dst, 10.0f, 1);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      // At x = 7 the kernel gives 1300 - 1000 - 600 = -300, and (113 * 100 - 15 * 300) >> 7 is
      // 6800 >> 7 = 53. At x = 8 it gives 600, and 31600 >> 7 = 246.
      const int expected = x == 7 ? 53 : x == 8 ? 246 : step.at(x, y);
      ASSERT_EQ(dst.at(x, y), expected) << x << ", " << y;
    }
  }
  // Rows 100, 100, 200: the last row's missing neighbour below is row 1.
  const auto rows = makePlane(8, 3, [](int, int y) { return y < 2 ? 100 : 200; });
  TestPlane<> out(8, 3);
  zrSharpen3x3_13(&rows, &out, 10.0f, 4);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(out.at(x, 0), 100);
    EXPECT_EQ(out.at(x, 1), 53);
    // Row 1 counts both above and below: 2600 - 1200 - 400 = 1000, then 37600 >> 7 = 293, clamped
    // to 255.
    EXPECT_EQ(out.at(x, 2), 255);
  }
}

TEST(Sharpen3x3, FlatPlanesStayAndTinyPlanesAreCopied) {
  for (int value : {0, 77, 255}) {
    const TestPlane<> flat(29, 6, static_cast<uint8_t>(value));
    TestPlane<> dst(29, 6);
    zrSharpen3x3_13(&flat, &dst, 12.0f, 2);
    EXPECT_TRUE(samePixels(dst, flat));
  }
  // Seven columns or a single row is too small to filter, while the 8 x 2 plane of the first test
  // is filtered.
  for (auto [width, height] : {std::pair{7, 20}, std::pair{30, 1}}) {
    const auto src = randomPlane(width, height, 5);
    TestPlane<> dst(width, height);
    zrSharpen3x3_13(&src, &dst, 5.0f, 8);
    EXPECT_TRUE(samePixels(dst, src));
  }
}

TEST(Sharpen3x3, SplitterCoversEveryRowOnce) {
  for (int height : {2, 3, 9, 100}) {
    for (int parts : {1, 4, 32}) {
      std::vector<int> writes(height, 0);
      const ZRGrayImage plane{8, height, nullptr};
      for (int part = 0; part < parts; ++part) {
        ZRSharpen3x3Job job{&plane, nullptr, 0, height, 0.0f};
        // The job enters with the full row range and the splitter narrows it in place. With 32
        // parts for 2 rows, some parts have to come out empty.
        zrSplitSharpenRows(part, parts, 1, &job);
        for (int y = job.firstRow; y < job.endRow; ++y) ++writes[y];
      }
      EXPECT_EQ(std::count(writes.begin(), writes.end(), 1), height) << height << " / " << parts;
    }
  }
}

}  // namespace
