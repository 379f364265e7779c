#include "filters/sharpen/rect_sharpening.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(Unsharp3x3, SharpensInsideTheRectangleOnly) {
  ScopedPool pool(8);
  const auto step = makePlane(12, 9, [](int x, int) { return x < 6 ? 100 : 200; });
  const ZRRect rect{2, 1, 9, 7};
  for (int threads : {1, 8}) {
    TestPlane<> dst(12, 9, 7);
    zrUnsharp3x3Parallel(&step, &dst, &rect, 2, threads);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool inside = x >= 2 && x <= 9 && y >= 1 && y <= 7;
        const int expected = !inside ? 7 : x == 5 ? 75 : x == 6 ? 225 : step.at(x, y);
        ASSERT_EQ(dst.at(x, y), expected) << x << ", " << y << ", " << threads << " threads";
      }
    }
  }
  // Amount 0 copies; a three-row rectangle filters its edge rows against themselves.
  const auto src = randomPlane(20, 30, 4);
  const ZRRect whole{0, 0, 19, 29};
  TestPlane<> copy(20, 30);
  zrUnsharp3x3Parallel(&src, &copy, &whole, 0, 4);
  EXPECT_TRUE(samePixels(copy, src));
  TestPlane<> one(20, 30), many(20, 30);
  zrUnsharp3x3Parallel(&src, &one, &whole, 3, 1);
  zrUnsharp3x3Parallel(&src, &many, &whole, 3, 8);
  EXPECT_TRUE(samePixels(many, one));
  const auto rows = makePlane(5, 3, [](int, int y) { return y == 1 ? 200 : 100; });
  const ZRRect three{0, 0, 4, 2};
  TestPlane<> out(5, 3);
  zrUnsharp3x3Rect(&rows, &out, &three, 0, 0, 2);
  // Row 0: S = 12 x 100 + 4 x 200; row 1: S = 8 x 100 + 8 x 200.
  EXPECT_EQ(out.at(2, 0), 100 + (2 * (1600 - 2000) >> 5));
  EXPECT_EQ(out.at(2, 1), 200 + (2 * (3200 - 2400) >> 5));
  EXPECT_EQ(out.at(2, 2), out.at(2, 0));
}

TEST(ThresholdSharpen, SharpensOnlyBeyondTheThreshold) {
  const auto dot = makePlane(7, 7, [](int x, int y) { return x == 3 && y == 3 ? 255 : 0; });
  TestPlane<> out(7, 7, 9);
  zrSharpen3x3ThresholdParallel(&dot, &out, 100, 1);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool written = x > 0 && x < 6 && y > 0 && y < 6;
      ASSERT_EQ(out.at(x, y), !written ? 9 : x == 3 && y == 3 ? 255 : 0) << x << ", " << y;
    }
  }
  const auto src = randomPlane(3, 6, 1);
  TestPlane<> kept(3, 6, 9);
  zrSharpen3x3ThresholdParallel(&src, &kept, 9 * 255, 1);
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(kept.at(0, y), 9);
    EXPECT_EQ(kept.at(1, y), y == 0 || y == 5 ? 9 : src.at(1, y));
  }
  const auto narrow = randomPlane(2, 6, 1);
  TestPlane<> none(2, 6, 9);
  zrSharpen3x3ThresholdParallel(&narrow, &none, 0, 1);
  EXPECT_TRUE(samePixels(none, TestPlane<>(2, 6, 9)));
}

TEST(ThresholdSharpen, TheLastRowIsSkippedByWhicheverPartEndsThere) {
  // 100 rows in 32 parts: part 24 ends at row 99 and the parts after it are empty.
  const struct {
    int part, first, last, skipFirst, skipLast;
  } cases[] = {{0, 0, 3, 1, 0}, {23, 92, 95, 0, 0}, {24, 96, 99, 0, 1}, {25, 100, -1, 0, 0}};
  for (const auto& c : cases) {
    ZRThresholdSharpenJob job{nullptr, nullptr, 0, 0, 0, 99, 0};
    zrSplitRowsWithEdges(c.part, 32, 1, &job);
    EXPECT_EQ(job.lastRow, c.last) << c.part;
    if (c.last >= 0) {
      EXPECT_EQ(job.firstRow, c.first) << c.part;
    }
    EXPECT_EQ(job.skipFirstRow, c.skipFirst) << c.part;
    EXPECT_EQ(job.skipLastRow, c.skipLast) << c.part;
  }
  ScopedPool pool(8);
  const auto src = randomPlane(40, 100, 6);
  TestPlane<> one(40, 100, 1), many(40, 100, 1);
  zrSharpen3x3ThresholdParallel(&src, &one, 20, 1);
  zrSharpen3x3ThresholdParallel(&src, &many, 20, 8);
  EXPECT_TRUE(samePixels(many, one));
}

}  // namespace
