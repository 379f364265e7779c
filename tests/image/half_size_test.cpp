/*
 * Checks the ways of halving an image, each against a plain formula evaluated pixel by pixel. The
 * averages differ in rounding, so the expected image depends on the variant, the width and whether
 * a pixel lies in a group of 16. The weighted form reads a 4 x 4 neighbourhood reaching beyond the
 * 2 x 2 block, so its bands must still see the rows next to them. Thread and core counts may
 * change how the work is shared but never a pixel.
 */
#include "image/half_size.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/planes.h"
#include "support/pool.h"

namespace {

enum class Average { kNarrow, kGrouped };

// The 2 x 2 averages as the header defines them: truncating, or grouped by 16 with halving and
// rounding after.
TestPlane<> expectedAverage(const TestPlane<>& src, int32_t width, int32_t height, Average kind) {
  TestPlane<> out(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t a = src.at(2 * x, 2 * y), b = src.at(2 * x + 1, 2 * y);
      const int32_t c = src.at(2 * x, 2 * y + 1), d = src.at(2 * x + 1, 2 * y + 1);
      int32_t value = (a + b + c + d) >> 2;
      if (kind == Average::kGrouped) {
        // Width counts output pixels, so an output of 17 has one group and a rest of one. In a
        // group each pair is halved and cut before the two halves are joined with rounding; in the
        // rest the sum of four is rounded once.
        value = x < width / 16 * 16 ? (((a + b) >> 1) + ((c + d) >> 1) + 1) >> 1
                                    : (a + b + c + d + 2) >> 2;
      }
      out.at(x, y) = static_cast<uint8_t>(value);
    }
  }
  return out;
}

TestPlane<> expectedWeighted(const TestPlane<>& src) {
  const int32_t width = src.width / 2, height = src.height / 2;
  TestPlane<> out(width, height);
  // The weights add up to 8 in each direction and 64 together, which the shift by 6 divides out,
  // so a constant plane keeps its value.
  const int32_t weights[4] = {1, 3, 3, 1};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int32_t sum = 0;
      for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) {
          // Columns 2x - 1 to 2x + 2 are read and held inside the image. At x = 0 column 0 is
          // therefore used twice, with a total weight of 4. An odd last column is never read,
          // since the limit is 2 * width - 1.
          const int32_t column = std::clamp(2 * x - 1 + i, 0, 2 * width - 1);
          const int32_t row = std::clamp(2 * y - 1 + j, 0, 2 * height - 1);
          sum += weights[i] * weights[j] * src.at(column, row);
        }
      }
      out.at(x, y) = static_cast<uint8_t>(sum >> 6);
    }
  }
  return out;
}

TEST(HalfSize, EachAverageRoundsAsStated) {
  // 16 copies of the pixels 1, 2 over 1, 2, then one more: one group and a scalar rest.
  const auto src = makePlane(34, 2, [](int x, int) { return 1 + x % 2; });
  TestPlane<> narrow(17, 1), grouped(17, 1);
  zrHalfSizeAverageNarrow(&src, &narrow);
  zrHalfSizeAverage(&src, &grouped);
  // Each block adds up to 6. The narrow form cuts 6 / 4 to 1.
  EXPECT_EQ(narrow.at(0, 0), 1);
  EXPECT_EQ(narrow.at(16, 0), 1);
  // In the group both pairs of 1 and 2 halve to 1, and (1 + 1 + 1) >> 1 stays 1.
  EXPECT_EQ(grouped.at(0, 0), 1);
  // The pixel after the group is (6 + 2) >> 2 = 2, so the same four values give another result
  // there.
  EXPECT_EQ(grouped.at(16, 0), 2);
}

TEST(HalfSize, ParallelAverageMatchesTheFormulaForEveryThreadCount) {
  const ScopedPool pool;
  const struct {
    int32_t width, height;
  } sizes[] = {{2, 2}, {31, 7}, {32, 2}, {67, 41}, {96, 10}, {33, 17}};
  // Widths 31 and 32 lie on either side of the change of rounding, and 67 and 33 leave an odd
  // column that belongs to no block.
  for (const auto& size : sizes) {
    for (int32_t fill : {-1, 0, 255}) {
      SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " fill " << fill);
      const auto src = fill < 0 ? randomPlane(size.width, size.height, size.width)
                                : TestPlane<>(size.width, size.height, static_cast<uint8_t>(fill));
      // The parallel call truncates below a source width of 32, where the output cannot fill one
      // group of 16, and uses the grouped rounding from there on.
      const auto kind = size.width < 32 ? Average::kNarrow : Average::kGrouped;
      const auto expected = expectedAverage(src, size.width / 2, size.height / 2, kind);
      // A negative count must work too and give the same pixels as one thread.
      for (int32_t threads : {-3, 1, 2, 5}) {
        TestPlane<> dst(size.width / 2, size.height / 2);
        zrHalfSizeImageParallel(&src, &dst, threads);
        EXPECT_TRUE(samePixels(dst, expected)) << threads << " threads";
      }
      // A destination smaller than half the source gets exactly its own rows.
      TestPlane<> part(size.width / 2, size.height / 4);
      zrHalfSizeImageParallel(&src, &part, 3);
      EXPECT_TRUE(samePixels(part, expectedAverage(src, part.width, part.height, kind)));
    }
  }
}

TEST(HalfSize, OneRowOrAnOversizedDestinationWritesNothing) {
  const auto row = randomPlane(40, 1, 1);
  TestPlane<> zeroRows(20, 0), unchanged(20, 1, 9);
  // One source row has no row below to average with, so half its height is zero and there is
  // nothing to write.
  zrHalfSizeImageParallel(&row, &zeroRows, 1);
  zrHalfSizeImage(&row, &unchanged);
  EXPECT_TRUE(samePixels(unchanged, TestPlane<>(20, 1, 9)));
  const auto src = randomPlane(40, 8, 2);
  // Half of 40 is 20, so an output 21 wide would need source columns that do not exist. The whole
  // plane must stay at 9, not just the extra column.
  TestPlane<> tooWide(21, 4, 9);
  zrHalfSizeImageParallel(&src, &tooWide, 2);
  EXPECT_TRUE(samePixels(tooWide, TestPlane<>(21, 4, 9)));
}

TEST(HalfSize, BandsStartOnEvenRowsAndTheLastTakesTheRest) {
  const auto src = randomPlane(4, 10, 1);
  TestPlane<> dst(2, 5);
  // Each entry is the first source row of a band and its number of rows. Ten rows over four parts
  // give two rows each, and the last band takes four.
  const int32_t expected[4][2] = {{0, 2}, {2, 2}, {4, 2}, {6, 4}};
  for (int32_t part = 0; part < 4; ++part) {
    // The job starts with views of the whole planes, and the splitter then moves and shortens them
    // to one band.
    ZRHalfSizeJob job{src, dst};
    zrSplitHalfSizeBands(part, 4, 1, &job);
    EXPECT_EQ(job.srcView.data - src.data, expected[part][0] * 4);
    EXPECT_EQ(job.srcView.height, expected[part][1]);
    // The source offset is in rows of 4 bytes. The destination has half as many rows, 2 bytes
    // wide: a band from source row 6 starts at output row 3, byte 6.
    EXPECT_EQ(job.dstView.data - dst.data, expected[part][0] / 2 * 2);
    EXPECT_EQ(job.dstView.height, expected[part][1] / 2);
    zrHalfSizeParallelBody(&job);
  }
  EXPECT_TRUE(samePixels(dst, expectedAverage(src, 2, 5, Average::kNarrow)))
      << "the bands' bodies together halve the whole plane";
  ZRHalfSizeJob beyond{src, dst};
  // Ten rows make five pairs, fewer than the eight parts, so this late part must get empty views
  // instead of rows past the end.
  zrSplitHalfSizeBands(7, 8, 1, &beyond);
  EXPECT_EQ(beyond.srcView.height, 0);
  EXPECT_EQ(beyond.dstView.height, 0);
}

TEST(HalfSize, WeightedHalvingMatchesTheFormulaInAnyBands) {
  const ScopedPool pool;
  // The last two are large enough to be cut into bands, and odd in both directions.
  for (const auto& [width, height] :
       {std::pair(2, 2), std::pair(7, 5), std::pair(32, 4), std::pair(33, 9), std::pair(100, 3),
        std::pair(64, 64), std::pair(301, 203), std::pair(1001, 67)}) {
    for (int32_t fill : {-1, 0, 255}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << " fill " << fill);
      const auto src = fill < 0 ? randomPlane(width, height, width + height)
                                : TestPlane<>(width, height, static_cast<uint8_t>(fill));
      // The formula runs over the whole image at once, so a band that repeated its own edge row
      // instead of reading its neighbour's would differ at the seam.
      const auto expected = expectedWeighted(src);
      TestPlane<> dst(width / 2, height / 2);
      zrHalfSizeImage(&src, &dst);
      EXPECT_TRUE(samePixels(dst, expected));
      for (int32_t cores : {2, 3, 8}) {
        TestPlane<> banded(width / 2, height / 2);
        zrHalfSizeImageBands(&src, &banded, cores);
        EXPECT_TRUE(samePixels(banded, expected)) << cores << " cores";
      }
    }
  }
}

TEST(HalfSize, VectorOnlyFormsWriteWholeGroupsAndNothingElse) {
  const auto src = randomPlane(80, 6, 4);
  const auto full = expectedAverage(src, 40, 3, Average::kGrouped);
  // Forty output columns are two groups of 16 and 8 more, which must keep their 9. The prefetching
  // form gets a plane of exactly two groups.
  TestPlane<> average(40, 3, 9), prefetched(32, 3, 9), decimated(40, 3, 9),
      unsignedDecimated(40, 3, 9);
  const auto src64 = randomPlane(64, 6, 4);
  zrHalfSizeAverageBlocks(&src, &average);
  zrHalfSizeAverageBlocksPrefetch(&src64, &prefetched);
  zrHalfSizeDecimateBlocks(&src, &decimated);
  zrHalfSizeDecimateBlocksUnsigned(&src, &unsignedDecimated);
  const auto full64 = expectedAverage(src64, 32, 3, Average::kGrouped);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const bool grouped = x < 32;
      EXPECT_EQ(average.at(x, y), grouped ? full.at(x, y) : 9);
      // Decimation takes the upper left pixel of each block without averaging.
      EXPECT_EQ(decimated.at(x, y), grouped ? src.at(2 * x, 2 * y) : 9);
      EXPECT_EQ(unsignedDecimated.at(x, y), decimated.at(x, y));
      // The prefetched plane ends at column 32, so it must not be read beyond that.
      if (x < 32) {
        EXPECT_EQ(prefetched.at(x, y), full64.at(x, y));
      }
    }
  }
}

}  // namespace
