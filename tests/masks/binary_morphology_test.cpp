#include "masks/binary_morphology.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

// One line of either pass, worked out from the result that the header describes rather than by
// walking runs.
// Dilation: [x - r, x + r] around every set pixel of [begin, end), clipped to [begin, fillLast].
// Erosion: [u - r, u + r] around every unset pixel, and [u1, u2] between unset neighbours at most
// a window apart, clipped to [begin, end).
std::vector<uint8_t> expectedLine(const std::vector<uint8_t>& line, int begin, int end,
                                  int fillLast, int window, uint8_t value, bool dilate) {
  std::vector<uint8_t> out = line;
  const int radius = (window - 1) / 2;
  const auto fillRange = [&](int from, int to, int last) {
    for (int i = std::max(from, begin); i <= std::min(to, last); ++i) {
      out[i] = dilate ? value : static_cast<uint8_t>(!value);
    }
  };
  int previousUnset = -1;
  for (int x = begin; x < end; ++x) {
    if (dilate) {
      if (line[x] == value) fillRange(x - radius, x + radius, fillLast);
    } else if (line[x] != value) {
      fillRange(x - radius, x + radius, end - 1);
      if (previousUnset >= 0 && x - previousUnset <= window) fillRange(previousUnset, x, end - 1);
      previousUnset = x;
    }
  }
  return out;
}

TestPlane<uint8_t> expectedMask(const TestPlane<uint8_t>& src, int window, uint8_t value,
                                const ZRRect& rect, bool dilate) {
  TestPlane<uint8_t> out(src);
  for (int y = rect.y0; y <= rect.y1; ++y) {
    std::vector<uint8_t> line(out.row(y), out.row(y) + out.width);
    line = expectedLine(line, rect.x0, rect.x1 + 1, dilate ? out.width - 1 : rect.x1, window, value,
                        dilate);
    std::copy(line.begin(), line.end(), out.row(y));
  }
  for (int x = rect.x0; x <= rect.x1; ++x) {
    std::vector<uint8_t> line(out.height);
    for (int y = 0; y < out.height; ++y) line[y] = out.at(x, y);
    line = expectedLine(line, rect.y0, rect.y1 + 1, rect.y1, window, value, dilate);
    for (int y = 0; y < out.height; ++y) out.at(x, y) = line[y];
  }
  return out;
}

// Specks and blobs of v on 0, with some stray other values that count as unset.
TestPlane<uint8_t> randomMask(int width, int height, uint32_t seed, uint8_t value) {
  Random random(seed);
  return makePlane(width, height, [&](int x, int y) {
    const int roll = random.between(0, 99);
    if (roll < 2) return 7;
    const bool blob = ((x / 9 + y / 7) % 3 == 0);
    return (blob ? roll < 80 : roll < 12) ? value : 0;
  });
}

TEST(BinaryMorphology, EqualsTheStatedResultOnAnyCoreCount) {
  ScopedPool pool;
  const struct {
    int width, height;
    ZRRect rect;
  } shapes[] = {
      {61, 45, {0, 0, 60, 44}},
      {61, 45, {5, 3, 60, 40}},  // Touches the right edge, so dilation cannot spill there.
      {70, 33, {12, 4, 50, 20}},
      {3, 2, {0, 0, 2, 1}},
  };
  uint32_t seed = 1;
  for (const auto& shape : shapes) {
    for (const int window : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 27}) {
      for (const uint8_t value : {5, 0}) {
        for (const bool dilate : {true, false}) {
          SCOPED_TRACE(testing::Message()
                       << shape.width << " x " << shape.height << " rect " << shape.rect.x0 << ","
                       << shape.rect.y0 << " window " << window << " value " << +value << " "
                       << (dilate ? "dilate" : "erode"));
          const TestPlane<uint8_t> src = randomMask(shape.width, shape.height, seed++, value);
          const TestPlane<uint8_t> expected = expectedMask(src, window, value, shape.rect, dilate);
          for (const int cores : {1, 4}) {
            TestPlane<uint8_t> img(src);
            (dilate ? zrDilateBinaryWithRect : zrErodeBinaryWithRect)(&img, window, value,
                                                                      &shape.rect, cores);
            ASSERT_TRUE(samePixels(img, expected)) << cores << " cores";
            // Short of memory for the second plane, the passes work in place.
            TestPlane<uint8_t> inPlace(src);
            {
              const AllocationWatch refuse(AllocationWatch::kRefuseAll);
              (dilate ? zrDilateBinaryWithRect : zrErodeBinaryWithRect)(&inPlace, window, value,
                                                                        &shape.rect, cores);
            }
            ASSERT_TRUE(samePixels(inPlace, expected)) << cores << " cores, no memory";
          }
          // The passes by themselves, each in two bands, give the same.
          TestPlane<uint8_t> img(src);
          const auto rows = dilate ? zrDilateBinaryRows : zrErodeBinaryRows;
          const auto columns = dilate ? zrDilateBinaryColumns : zrErodeBinaryColumns;
          rows(&img, 0, shape.height / 2, window, value, &shape.rect);
          rows(&img, shape.height / 2, shape.height, window, value, &shape.rect);
          columns(&img, 0, shape.width / 2, window, value, &shape.rect);
          columns(&img, shape.width / 2, shape.width, window, value, &shape.rect);
          ASSERT_TRUE(samePixels(img, expected)) << "in bands";
        }
      }
    }
  }
}

// The column pass walks the rows with one counter a column, in vectors of 16 columns and chunks of
// 512: sizes off both, windows at the counters' limit (2r + 1 of 253) and past it, and masks of
// one value throughout.
TEST(BinaryMorphology, RowWiseColumnPassMatchesAtItsLimits) {
  ScopedPool pool(8);
  const struct {
    const char* name;
    int width, height;
    ZRRect rect;
    int fill;  // -1 for a random mask.
  } shapes[] = {
      {"chunks", 533, 300, {3, 2, 531, 297}, -1},
      {"tail only", 15, 300, {1, 0, 14, 299}, -1},
      {"all unset", 47, 40, {0, 0, 46, 39}, 0},
      {"all set", 47, 40, {2, 1, 44, 38}, 5},
  };
  uint32_t seed = 40;
  for (const auto& shape : shapes) {
    for (const int window : {2, 27, 253, 254, 255, 256, 600}) {
      for (const bool dilate : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << shape.name << " window " << window << " " << (dilate ? "dilate" : "erode"));
        const TestPlane<uint8_t> src =
            shape.fill < 0 ? randomMask(shape.width, shape.height, seed++, 5)
                           : TestPlane<uint8_t>(shape.width, shape.height, shape.fill);
        const TestPlane<uint8_t> expected = expectedMask(src, window, 5, shape.rect, dilate);
        for (const int cores : {1, 8}) {
          TestPlane<uint8_t> img(src);
          (dilate ? zrDilateBinaryWithRect : zrErodeBinaryWithRect)(&img, window, 5, &shape.rect,
                                                                    cores);
          ASSERT_TRUE(samePixels(img, expected)) << cores << " cores";
          // Through a plane of the caller's, and past one of another size.
          for (const int throughHeight : {shape.height, shape.height - 1}) {
            TestPlane<uint8_t> through(shape.width, throughHeight, 0x5A);
            TestPlane<uint8_t> passed(src);
            (dilate ? zrDilateBinaryThrough : zrErodeBinaryThrough)(&passed, &through, window, 5,
                                                                    &shape.rect, cores);
            ASSERT_TRUE(samePixels(passed, expected)) << cores << " cores, " << throughHeight;
          }
        }
        // The halves by themselves, in bands of uneven height through a plane of the caller's.
        TestPlane<uint8_t> img(src);
        TestPlane<uint8_t> through(shape.width, shape.height);
        const ZRBinaryMorph kind = dilate ? ZRBinaryMorph::kDilate : ZRBinaryMorph::kErode;
        for (const int first : {0, 7, 100}) {
          const int end = first == 100 ? shape.height : first == 7 ? 100 : 7;
          zrBinaryRowPassInto(kind, &img, &through, first, end, window, 5, &shape.rect);
        }
        for (const int first : {0, 1, 90}) {
          const int end = first == 90 ? shape.height : first == 1 ? 90 : 1;
          zrBinaryColumnPassFrom(kind, &through, &img, first, end, window, 5, &shape.rect);
        }
        ASSERT_TRUE(samePixels(img, expected)) << "in bands";
      }
    }
  }
}

std::string rowAfter(const std::string& pattern, int window, bool dilate,
                     const ZRRect* rect = nullptr) {
  std::vector<uint8_t> pixels;
  for (const char c : pattern) pixels.push_back(c == '1' ? 1 : 0);
  ZRGrayImage img{static_cast<int32_t>(pixels.size()), 1, pixels.data()};
  (dilate ? zrDilateBinaryWithRect : zrErodeBinaryWithRect)(&img, window, 1, rect, 1);
  std::string out;
  for (const uint8_t p : pixels) out += p ? '1' : '0';
  return out;
}

TEST(BinaryMorphology, LineCases) {
  const ZRRect leftPart{0, 0, 5, 0};
  const struct {
    const char* pattern;
    int window;
    bool dilate;
    const ZRRect* rect;
    const char* expected;
  } cases[] = {
      // Every unset pixel clears its neighbours, also near the line's end.
      {"11111001", 3, false, nullptr, "11110000"},
      {"11111110", 3, false, nullptr, "11111100"},
      {"10111111", 2, false, nullptr, "10111111"},
      {"11111010", 2, false, nullptr, "11111000"},
      {"11101110111", 2, false, nullptr, "11101110111"},
      // Even windows bridge in erosion only: window 4 clears runs of up to three set pixels
      // between unset ones, wherever they lie.
      {"1101110111", 4, false, nullptr, "1000000011"},
      {"0111100111", 4, false, nullptr, "0011000011"},
      {"0001000", 2, true, nullptr, "0001000"},
      {"0001000", 1, true, nullptr, "0001000"},
      {"0001000", 5, true, nullptr, "0111110"},
      {"1000001", 3, true, nullptr, "1100011"},
      // A row dilation spills past the rectangle into the image; pixels right of it are not read.
      {"000011001", 3, true, &leftPart, "000111101"},
      {"110111001", 3, false, &leftPart, "100011001"},
      // A window below 1 does nothing (and returns).
      {"0110110", 0, false, nullptr, "0110110"},
      {"0110110", -3, true, nullptr, "0110110"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rowAfter(c.pattern, c.window, c.dilate, c.rect), c.expected)
        << c.pattern << " window " << c.window << (c.dilate ? " dilate" : " erode");
  }
}

TEST(BinaryMorphology, SquaresWrappersAndColumnClip) {
  TestPlane<uint8_t> img(40, 40);
  img.at(5, 30) = 5;
  zrDilateBinary(&img, 27, 5, 1);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(img.at(x, y), (x <= 18 && y >= 17) ? 5 : 0) << x << ", " << y;
    }
  }
  // The rectangle's last row stops the column dilation.
  TestPlane<uint8_t> clipped(10, 10);
  clipped.at(4, 5) = 5;
  const ZRRect rect{0, 0, 9, 5};
  zrDilateBinaryWithRect(&clipped, 3, 5, &rect, 1);
  EXPECT_EQ(clipped.at(4, 4), 5);
  EXPECT_EQ(clipped.at(4, 6), 0);

  // Closing fills a one-pixel gap that opening would remove entirely.
  TestPlane<uint8_t> bar(20, 9);
  for (int x = 2; x < 18; ++x) {
    for (int y = 2; y < 7; ++y) bar.at(x, y) = x == 10 ? 0 : 5;
  }
  TestPlane<uint8_t> opened(bar);
  zrCloseBinary(&bar, 3, 5, 1);
  EXPECT_EQ(bar.at(10, 4), 5);
  zrOpenBinaryWithRect(&opened, 7, 5, nullptr, 1);
  EXPECT_TRUE(samePixels(opened, TestPlane<uint8_t>(20, 9)));
  // An all-zero mask stays zero under dilation.
  TestPlane<uint8_t> empty(9, 9);
  zrDilateBinary(&empty, 5, 5, 1);
  zrOpenBinary(&empty, 3, 5, 1);
  zrCloseBinaryWithRect(&empty, 3, 5, &rect, 1);
  EXPECT_TRUE(samePixels(empty, TestPlane<uint8_t>(9, 9)));
}

}  // namespace
