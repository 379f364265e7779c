#include "masks/grey_morphology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "support/intercept.h"
#include "support/planes.h"

namespace {

// The windowed extreme of one line, straight from its definition.
template <class Sample>
std::vector<Sample> windowed(const std::vector<Sample>& line, int k, bool maximum) {
  const int n = static_cast<int>(line.size());
  std::vector<Sample> out(line.size());
  for (int i = 0; i < n; ++i) {
    Sample best = line[std::clamp(i - k / 2, 0, n - 1)];
    for (int p = i - k / 2; p < i - k / 2 + k; ++p) {
      const Sample v = line[std::clamp(p, 0, n - 1)];
      best = maximum ? std::max(best, v) : std::min(best, v);
    }
    out[i] = best;
  }
  return out;
}

// The k x k extreme of the square whose window (by the line rule) covers (x, y), edges replicated.
template <class Sample>
Sample squareExtreme(const TestPlane<Sample>& src, int x, int y, int k, bool maximum) {
  Sample best = src.clamped(x, y);
  for (int dy = -(k / 2); dy < k - k / 2; ++dy) {
    for (int dx = -(k / 2); dx < k - k / 2; ++dx) {
      const Sample v = src.clamped(x + dx, y + dy);
      best = maximum ? std::max(best, v) : std::min(best, v);
    }
  }
  return best;
}

TEST(GreyLines, EveryFormEqualsTheWindowedExtreme) {
  // Lengths and windows on and off the vector widths, windows longer than the line, k = 1.
  const int lengths[] = {1, 2, 7, 15, 16, 17, 33, 64, 100};
  const int windows[] = {1, 2, 3, 4, 9, 16, 17, 27, 40, 130};
  uint32_t seed = 1;
  for (const int n : lengths) {
    for (const int k : windows) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", k " << k);
      for (const int low : {0, 250}) {
        const TestPlane<uint8_t> src = randomPlane(n, 1, seed++, low, low == 0 ? 255 : 255);
        const std::vector<uint8_t> line = src.values();
        TestPlane<uint8_t> bufA(k, 1), bufB(k, 1), dst(n, 1);
        zrMaxLine(src.data, n, k, bufA.data, bufB.data, dst.data);
        EXPECT_EQ(dst.values(), windowed(line, k, true));
        zrMinLine(src.data, n, k, bufA.data, bufB.data, dst.data);
        EXPECT_EQ(dst.values(), windowed(line, k, false));

        // As a column of three-sample rows, with the other samples left alone.
        TestPlane<uint8_t> column(3, n, 77), columnOut(3, n, 9);
        for (int i = 0; i < n; ++i) column.at(1, i) = line[i];
        zrMaxLineStrided(column.data + 1, n, k, bufA.data, bufB.data, columnOut.data + 1, 3);
        const std::vector<uint8_t> expected = windowed(line, k, true);
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(columnOut.at(1, i), expected[i]) << i;
          ASSERT_EQ(columnOut.at(0, i), 9);
          ASSERT_EQ(columnOut.at(2, i), 9);
        }
        zrMinLineStrided(column.data + 1, n, k, bufA.data, bufB.data, columnOut.data + 1, 3);
        const std::vector<uint8_t> expectedMin = windowed(line, k, false);
        for (int i = 0; i < n; ++i) ASSERT_EQ(columnOut.at(1, i), expectedMin[i]) << i;

        const TestPlane<uint16_t> src16 = randomPlane<uint16_t>(n, 1, seed++, low * 200, 65535);
        TestPlane<uint16_t> bufA16(k, 1), bufB16(k, 1), dst16(n, 1);
        zrMaxLine16(src16.data, n, k, bufA16.data, bufB16.data, dst16.data);
        EXPECT_EQ(dst16.values(), windowed(src16.values(), k, true));
        zrMinLine16(src16.data, n, k, bufA16.data, bufB16.data, dst16.data);
        EXPECT_EQ(dst16.values(), windowed(src16.values(), k, false));
      }
    }
  }
}

TEST(GreyTwoImage, BrightPixelBecomesTheWindowSquare) {
  for (const int k : {3, 4}) {
    SCOPED_TRACE(k);
    TestPlane<uint8_t> img(9, 8), tmp(9, 8);
    img.at(4, 4) = 200;
    ASSERT_TRUE(zrDilateGrayTwoImage(&img, &tmp, k));
    // Odd windows are centred; k = 4 reaches one sample up and left and two down and right.
    const int before = 1;
    const int after = k == 3 ? 1 : 2;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool inside = x >= 4 - before && x <= 4 + after && y >= 4 - before && y <= 4 + after;
        ASSERT_EQ(img.at(x, y), inside ? 200 : 0) << x << ", " << y;
      }
    }
  }
}

TEST(GreyTwoImage, WholeImageEqualsTheSquareExtreme) {
  const struct {
    int width, height, k;
    int fill;  // -1 for random samples.
  } cases[] = {
      {1, 1, 3, -1},
      {5, 3, 1, -1},
      {17, 9, 3, -1},
      {40, 23, 8, -1},
      {33, 31, 27, -1},
      // The column pass takes 256 columns at a time, then the last whole vectors, then singles.
      {531, 37, 11, -1},
      {531, 20, 41, -1},
      {275, 12, 1, -1},
      {300, 9, 5, 0},
      {300, 9, 5, 255},
  };
  uint32_t seed = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", k " << c.k);
    const TestPlane<uint8_t> src = c.fill < 0 ? randomPlane(c.width, c.height, seed++)
                                              : TestPlane<uint8_t>(c.width, c.height, c.fill);
    for (const bool maximum : {true, false}) {
      TestPlane<uint8_t> img(src), tmp(c.width, c.height);
      ASSERT_TRUE(maximum ? zrDilateGrayTwoImage(&img, &tmp, c.k)
                          : zrErodeGrayTwoImage(&img, &tmp, c.k));
      const TestPlane<uint8_t> expected = makePlane(
          c.width, c.height, [&](int x, int y) { return squareExtreme(src, x, y, c.k, maximum); });
      EXPECT_TRUE(samePixels(img, expected));
    }
  }
}

// Away from the edges the in-place forms leave at (x, y) the extreme of the square centred on
// (x + 1, y + 1); a bright pixel at (x, y) spreads over columns x - 2 .. x and rows y - 2 .. y.
TEST(GreyInPlace, ResultLandsOneUpAndLeft) {
  TestPlane<uint8_t> spot(12, 10);
  spot.at(6, 5) = 255;
  ASSERT_TRUE(zrDilateGray(&spot, 0, spot.height - 1, 3));
  for (int y = 1; y <= 6; ++y) {
    for (int x = 1; x <= 9; ++x) {
      const bool inside = x >= 4 && x <= 6 && y >= 3 && y <= 5;
      ASSERT_EQ(spot.at(x, y), inside ? 255 : 0) << x << ", " << y;
    }
  }

  // 301 columns: a chunk of 256, whole vectors, and single columns, all in place.
  const TestPlane<uint8_t> src = randomPlane(301, 29, 7);
  for (const int k : {3, 5, 11}) {
    for (const bool maximum : {true, false}) {
      SCOPED_TRACE(testing::Message() << "k " << k << (maximum ? " dilate" : " erode"));
      TestPlane<uint8_t> img(src);
      ASSERT_TRUE(maximum ? zrDilateGray(&img, 0, img.height - 1, k)
                          : zrErodeGray(&img, 0, img.height - 1, k));
      const int margin = k / 2 + 2;
      for (int y = margin; y < img.height - margin - 3; ++y) {
        for (int x = margin; x < img.width - margin - 2; ++x) {
          ASSERT_EQ(img.at(x, y), squareExtreme(src, x + 1, y + 1, k, maximum)) << x << ", " << y;
        }
      }
    }
  }
}

// Dilation copies the image's last row over the row above it; erosion copies the last row its row
// pass read onto the last one it wrote.
TEST(GreyInPlace, DilateAndErodeCopyDifferentBottomRows) {
  const TestPlane<uint8_t> src = randomPlane(20, 12, 3);
  TestPlane<uint8_t> dilated(src), eroded(src);
  ASSERT_TRUE(zrDilateGray(&dilated, 0, 11, 3));
  ASSERT_TRUE(zrErodeGray(&eroded, 0, 11, 3));
  // The row pass reads rows 1 .. 9 and writes rows 0 .. 8; the column pass covers rows 1 .. 10.
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(dilated.at(x, 11), src.at(x, 11));
    EXPECT_EQ(eroded.at(x, 11), src.at(x, 11));
  }
  // Column 0 is outside the column pass: row 8 of erosion holds source row 9, of dilation the
  // maximum of source row 9 around column 0.
  EXPECT_EQ(eroded.at(0, 8), src.at(0, 9));
  EXPECT_EQ(dilated.at(0, 8), std::max(src.at(0, 9), src.at(1, 9)));
  EXPECT_EQ(dilated.at(0, 10), src.at(0, 11));
  EXPECT_EQ(eroded.at(0, 10), src.at(0, 10));
}

// Whatever lastRow is, dilation copies the image's own last row over the row above it; a lastRow
// of the height lets the row pass read the image's last row. Column 0 lies outside the column
// pass, so it shows what the row pass and the copy left.
TEST(GreyInPlace, DilationCopiesTheImagesLastRowForAnyLastRow) {
  const TestPlane<uint8_t> src = randomPlane(20, 12, 5);
  const struct {
    int lastRow;
    int rowReadLast;  // The row pass reads rows 1 .. this one, each into the row above.
  } cases[] = {{7, 5}, {11, 9}, {12, 10}, {40, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lastRow " << c.lastRow);
    TestPlane<uint8_t> img(src);
    ASSERT_TRUE(zrDilateGray(&img, 0, c.lastRow, 3));
    // The column pass covers rows 1 .. rowReadLast + 1; below it rows 10 and 11 show the copy.
    for (int x = 0; x < 20 && c.rowReadLast < 9; ++x) {
      ASSERT_EQ(img.at(x, 10), src.at(x, 11)) << x;
      ASSERT_EQ(img.at(x, 11), src.at(x, 11)) << x;
    }
    EXPECT_EQ(img.at(0, 10), src.at(0, 11));
    EXPECT_EQ(img.at(0, 11), src.at(0, 11));
    EXPECT_EQ(img.at(0, c.rowReadLast - 1),
              std::max(src.at(0, c.rowReadLast), src.at(1, c.rowReadLast)));
    if (c.rowReadLast < 9) {
      EXPECT_EQ(img.at(0, c.rowReadLast), src.at(0, c.rowReadLast));
    }
  }
}

// A rectangle that reaches the last column and row: nothing outside the image is read (the
// sanitizer and the guard bytes watch) and pixels outside the ranges keep their values.
TEST(GreyInPlace, RectangleAtTheImageEdgeStaysInside) {
  const TestPlane<uint8_t> src = randomPlane(24, 16, 11);
  TestPlane<uint8_t> img(src);
  const ZRRect rect{10, 6, 23, 15};
  ASSERT_TRUE(zrHorLineMorphGrayDilateWithRect(&img, 0, 15, 5, &rect));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      // The passes cover rows 6 .. 15 and columns 10 .. 23; the image's last row is copied over
      // row 14 in full, and the column pass then rewrites columns 11 .. 22 of rows 7 .. 15.
      const bool columnPassed = x >= 11 && x <= 22 && y >= 7;
      if (y == 14 && !columnPassed) {
        ASSERT_EQ(img.at(x, y), src.at(x, 15)) << x;
      } else if (y < 6 || x < 10 || (y == 15 && !columnPassed)) {
        ASSERT_EQ(img.at(x, y), src.at(x, y)) << x << ", " << y;
      }
    }
  }
  TestPlane<uint8_t> eroded(src);
  ASSERT_TRUE(zrHorLineMorphGrayErodeWithRect(&eroded, 0, 15, 5, &rect));
  EXPECT_EQ(eroded.at(9, 10), src.at(9, 10));
}

TEST(Grey16, OnlyTheInteriorChanges) {
  // The second size has chunks of 256 columns and a tail of single columns.
  for (const auto& [width, height, k] : {std::tuple{19, 13, 4}, {283, 15, 7}}) {
    SCOPED_TRACE(width);
    const TestPlane<uint16_t> src = randomPlane<uint16_t>(width, height, 21, 0, 1023);
    // The interior as a plane of its own, and its centred extreme.
    TestPlane<uint16_t> interior(width - 2, height - 2);
    for (int y = 0; y < height - 2; ++y) {
      for (int x = 0; x < width - 2; ++x) interior.at(x, y) = src.at(x + 1, y + 1);
    }
    for (const bool maximum : {true, false}) {
      TestPlane<uint16_t> img(src), tmp(width, height);
      ASSERT_TRUE(maximum ? zrDilateGray16(&img, &tmp, height, k)
                          : zrErodeGray16(&img, &tmp, height, k));
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool ring = x == 0 || y == 0 || x == width - 1 || y == height - 1;
          const uint16_t expected =
              ring ? src.at(x, y) : squareExtreme(interior, x - 1, y - 1, k, maximum);
          ASSERT_EQ(img.at(x, y), expected) << x << ", " << y;
        }
      }
    }
  }
  // Opening removes a bright speck that closing keeps.
  TestPlane<uint16_t> speck(9, 9, 100), tmp(9, 9);
  speck.at(4, 4) = 900;
  TestPlane<uint16_t> closed(speck);
  ASSERT_TRUE(zrOpenGray16(&speck, &tmp, 9, 3));
  ASSERT_TRUE(zrCloseGray16(&closed, &tmp, 9, 3));
  EXPECT_EQ(speck.at(4, 4), 100);
  EXPECT_EQ(closed.at(4, 4), 900);
}

TEST(GreyMorphology, FailureChangesNothing) {
  const TestPlane<uint8_t> src = randomPlane(16, 12, 5);
  TestPlane<uint8_t> img(src), tmp(16, 12);
  TestPlane<uint16_t> img16(8, 8, 3), tmp16(8, 8);
  TestPlane<uint8_t> smallTmp(15, 12);
  {
    LogCapture log;
    AllocationWatch refuse(AllocationWatch::kRefuseAll);
    EXPECT_FALSE(zrDilateGray(&img, 0, 11, 3));
    EXPECT_FALSE(zrErodeGrayTwoImage(&img, &tmp, 3));
    EXPECT_FALSE(zrDilateGray16(&img16, &tmp16, 8, 3));
    EXPECT_EQ(refuse.liveBlocks(), 0);
    EXPECT_TRUE(log.contains("Memory allocation failed: zrHorLineMorphGrayDilateWithRect"));
  }
  LogCapture log;
  EXPECT_FALSE(zrErodeGray(&img, 0, 11, 0));
  EXPECT_FALSE(zrDilateGrayTwoImage(&img, &smallTmp, 3));
  EXPECT_FALSE(zrErodeGray(nullptr, 0, 11, 3));
  EXPECT_EQ(log.errorCount(), 3);
  EXPECT_TRUE(samePixels(img, src));
  EXPECT_EQ(img16.values(), std::vector<uint16_t>(64, 3));
}

}  // namespace
