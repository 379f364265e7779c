/*
 * Checks two 3 x 3 smoothing filters, whole plane, rectangle, scalar and band by band, against one
 * reference that works pixel by pixel. The reference takes a Kernel, which selects the plain or
 * the centre-weighted variant, and imitates the byte arithmetic used for groups of 16 columns as
 * well as the exact sums used for the rest. Destination and reference mostly start with the same
 * fill, so a write outside the rectangle shows up as a difference. The band tests first pin the
 * rows the splitter hands out and then join the bands into a full result.
 */
#include "image/binomial_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/planes.h"
#include "support/pool.h"

namespace {

// The two averages differ for odd sums: 0 and 255 give 128 here and 127 in halved(), and the
// grouped results depend on which one is used at which step.
int32_t rounded(int32_t a, int32_t b) { return (a + b + 1) >> 1; }
int32_t halved(int32_t a, int32_t b) { return (a + b) >> 1; }

// One smoothing variant in both of its arithmetics. In one direction the weights are 1, 2, 1 in
// quarters, or 1, 6, 1 in eighths when centreWeighted is set; combine() reaches them by successive
// halving of rounded values, and exact() applies the product of both directions in a single sum
// with one truncation at the end.
struct Kernel {
  bool centreWeighted;

  int32_t combine(int32_t outer0, int32_t outer1, int32_t centre) const {
    const int32_t once = halved(rounded(outer0, outer1), centre);
    // The second halving brings the centre from 1/2 to 3/4 and each outer value from 1/4 to 1/8.
    return centreWeighted ? halved(once, centre) : once;
  }
  int32_t exact(int32_t corners, int32_t edges, int32_t centre) const {
    return centreWeighted ? (corners + 6 * edges + 36 * centre) >> 6
                          : (corners + 2 * edges + 4 * centre) >> 4;
  }
};

// The header's formulas pixel by pixel: halving over whole groups of 16 from x0, exact sums after.
void smoothExpected(const TestPlane<>& src, TestPlane<>& out, const ZRRect& rect, Kernel kernel) {
  // Groups are counted from the left side of the rectangle, not of the plane: for columns 3 to 36
  // they cover 3 to 34, and 35 and 36 get exact sums.
  const int32_t groupEnd = rect.x0 + rect.width() / 16 * 16;
  const auto at = [&](int32_t x, int32_t y) {
    // Neighbours are clamped to the rectangle, so plane pixels just outside it have no influence.
    // x1 and y1 are inclusive.
    return int32_t{src.at(std::clamp(x, rect.x0, rect.x1), std::clamp(y, rect.y0, rect.y1))};
  };
  const auto column = [&](int32_t x, int32_t y) {
    x = std::clamp(x, rect.x0, rect.x1);
    return kernel.combine(at(x, y - 1), at(x, y + 1), at(x, y));
  };
  for (int32_t y = rect.y0; y <= rect.y1; ++y) {
    for (int32_t x = rect.x0; x <= rect.x1; ++x) {
      // The grouped branch smooths vertically first and then combines three such columns; each
      // step rounds, so the order is part of the expected result.
      const int32_t value =
          x < groupEnd
              ? kernel.combine(column(x - 1, y), column(x + 1, y), column(x, y))
              : kernel.exact(
                    at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1),
                    at(x, y - 1) + at(x, y + 1) + at(x - 1, y) + at(x + 1, y), at(x, y));
      out.at(x, y) = static_cast<uint8_t>(value);
    }
  }
}

TEST(BinomialSmoothing, RectanglesMatchTheFormulaForEveryThreadCount) {
  const ScopedPool pool;
  const struct {
    int32_t width, height;
    ZRRect rect;
  } cases[] = {{40, 30, {0, 0, 39, 29}}, {40, 30, {3, 2, 36, 27}}, {50, 9, {1, 0, 48, 8}},
               {16, 4, {0, 0, 15, 3}},   {20, 3, {0, 0, 19, 2}},   {20, 3, {2, 1, 12, 1}},
               {33, 2, {0, 0, 32, 1}},   {5, 200, {1, 0, 3, 199}}};
  for (const auto& c : cases) {
    for (const bool centreWeighted : {false, true}) {
      // A fill of -1 stands for a random plane. The flat planes of 0 and 255 must come back
      // unchanged within the rectangle, which shows that the halving does not drift at either end.
      for (int32_t fill : {-1, 0, 255}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " weighted "
                                        << centreWeighted << " fill " << fill);
        const auto src = fill < 0 ? randomPlane(c.width, c.height, c.height)
                                  : TestPlane<>(c.width, c.height, static_cast<uint8_t>(fill));
        // The fill of 9 is the same in dst below, so pixels outside the rectangle are compared too
        // and must stay 9.
        TestPlane<> expected(c.width, c.height, 9);
        smoothExpected(src, expected, c.rect, Kernel{centreWeighted});
        for (int32_t threads : {1, 2, 4}) {
          TestPlane<> dst(c.width, c.height, 9);
          (centreWeighted ? zrSmooth3x3Weighted161Rect : zrSmooth3x3BinomialRect)(&src, &dst,
                                                                                  &c.rect, threads);
          EXPECT_TRUE(samePixels(dst, expected)) << threads << " threads";
        }
      }
    }
  }
}

TEST(BinomialSmoothing, BrightPixelSpreadsByHalvingInGroupsAndExactlyAfter) {
  TestPlane<> src(20, 5);
  src.at(5, 2) = 255;
  src.at(17, 2) = 255;
  TestPlane<> dst(20, 5);
  zrSmooth3x3Binomial(&src, &dst, 1);
  // Column 5 is in the group. The pixel itself goes from 255 to 127 to 63; its side neighbour gets
  // 127, averaged with 0 to 64 and halved to 32; a corner goes from 128 to 64, then 32 and 16.
  const int32_t grouped[3][3] = {{16, 32, 16}, {32, 63, 32}, {16, 32, 16}};
  // Column 17 is past the group, so one sum is truncated once: 255 / 16 gives 15, 2 * 255 / 16
  // gives 31 and 4 * 255 / 16 gives 63.
  const int32_t exact[3][3] = {{15, 31, 15}, {31, 63, 31}, {15, 31, 15}};
  for (int32_t dy = 0; dy < 3; ++dy) {
    for (int32_t dx = 0; dx < 3; ++dx) {
      EXPECT_EQ(dst.at(4 + dx, 1 + dy), grouped[dy][dx]);
      EXPECT_EQ(dst.at(16 + dx, 1 + dy), exact[dy][dx]);
    }
  }
}

// The last width mod 16 columns are redone as a rectangle of their own: its first column takes
// itself as its left neighbour.
TEST(BinomialSmoothing, WholePlaneRedoesItsLastColumnsAsTheirOwnRectangle) {
  const ScopedPool pool;
  for (const int32_t width : {7, 16, 18, 35}) {
    const auto src = randomPlane(width, 11, width);
    TestPlane<> expected(width, 11);
    smoothExpected(src, expected, {0, 0, width - 1, 10}, Kernel{false});
    if (width % 16 != 0) {
      // This call has to come second, as it overwrites the last columns. At width 18 it redoes
      // columns 16 and 17 from the untouched source, and column 16 no longer sees column 15.
      smoothExpected(src, expected, {width - width % 16, 0, width - 1, 10}, Kernel{false});
    }
    for (int32_t threads : {1, 3}) {
      TestPlane<> dst(width, 11);
      zrSmooth3x3Binomial(&src, &dst, threads);
      EXPECT_TRUE(samePixels(dst, expected)) << width << " wide, " << threads << " threads";
    }
  }
}

TEST(BinomialSmoothing, ScalarPassComputesEveryRowOfItsRectangle) {
  // The last rectangle is a single pixel: all its neighbours clamp to itself, so it keeps its
  // value.
  for (const ZRRect rect : {ZRRect{0, 0, 6, 2}, ZRRect{1, 1, 2, 5}, ZRRect{2, 0, 2, 0}}) {
    const auto src = randomPlane(8, 7, rect.y1);
    TestPlane<> expected(8, 7, 9), binomial(8, 7, 9), weighted(8, 7, 9);
    // A rectangle narrower than 16 columns has no groups, so the formula is the exact one.
    smoothExpected(src, expected, rect, Kernel{false});
    zrSmooth3x3BinomialScalar(&src, &binomial, &rect, 0, 0);
    EXPECT_TRUE(samePixels(binomial, expected));
    // Writing the same rectangle again replaces the earlier values, and the fill of 9 around it
    // stays valid.
    smoothExpected(src, expected, rect, Kernel{true});
    zrSmooth3x3Weighted161Scalar(&src, &weighted, &rect, 0, 0);
    EXPECT_TRUE(samePixels(weighted, expected));
  }
}

TEST(BinomialSmoothing, BandsOverlapByThreeRowsAndWriteEachRowOnce) {
  ZRSmoothBandJob job{nullptr, nullptr, {0, 0, 9, 99}, 0, 0};
  ZRSmoothBandJob first = job, second = job;
  zrSplitSmoothBands(0, 2, 1, &first);
  zrSplitSmoothBands(1, 2, 1, &second);
  // Row bounds are inclusive, so the two bands share rows 48, 49 and 50. A flag is set only on the
  // side where a band was cut: the bottom of the first and the top of the second.
  EXPECT_EQ(first.rect, (ZRRect{0, 0, 9, 50}));
  EXPECT_EQ(std::pair(first.topInterior, first.bottomInterior), std::pair(0, 1));
  EXPECT_EQ(second.rect, (ZRRect{0, 48, 9, 99}));
  EXPECT_EQ(std::pair(second.topInterior, second.bottomInterior), std::pair(1, 0));
}

// The bands of the splitter, each run through the band entry points, write the whole rectangle as
// one pass over it would.
TEST(BinomialSmoothing, SplitBandsTogetherSmoothTheWholeRectangle) {
  // The 34 columns make two groups of 16 and two columns of exact sums, so each band runs both
  // kinds of arithmetic.
  const ZRRect rect{1, 0, 34, 19};
  const auto src = randomPlane(36, 20, 5);
  for (const bool centreWeighted : {false, true}) {
    TestPlane<> expected(36, 20, 9);
    smoothExpected(src, expected, rect, Kernel{centreWeighted});
    const auto band = centreWeighted ? zrSmooth3x3Weighted161Band : zrSmooth3x3BinomialBand;
    for (const int32_t parts : {1, 3}) {
      SCOPED_TRACE(testing::Message()
                   << "weighted " << centreWeighted << ", " << parts << " bands");
      TestPlane<> dst(36, 20, 9);
      for (int32_t part = 0; part < parts; ++part) {
        ZRSmoothBandJob job{&src, &dst, rect, 0, 0};
        // The splitter narrows job.rect and sets the flags in place, so each part starts from a
        // new job with the full rectangle. The flags must reach the band call, because a cut is no
        // edge of the picture: clamping there would show as a seam against the reference.
        zrSplitSmoothBands(part, parts, 1, &job);
        band(&src, &dst, &job.rect, job.topInterior, job.bottomInterior);
      }
      EXPECT_TRUE(samePixels(dst, expected));
    }
  }
}

TEST(BinomialSmoothing, RectangleOutsideThePlaneWritesNothing) {
  const auto src = randomPlane(10, 10, 3);
  TestPlane<> dst(10, 10, 9);
  // Since x1 is inclusive, 10 is already one past the last column of a 10-wide plane. The second
  // rectangle starts left of the plane, and the third is empty because x1 is below x0.
  for (const ZRRect rect : {ZRRect{0, 0, 10, 9}, ZRRect{-1, 0, 5, 5}, ZRRect{4, 4, 3, 8}}) {
    zrSmooth3x3BinomialRect(&src, &dst, &rect, 1);
    zrSmooth3x3Weighted161Rect(&src, &dst, &rect, 2);
  }
  EXPECT_TRUE(samePixels(dst, TestPlane<>(10, 10, 9)));
}

}  // namespace
