/*
 * Checks the box blur against a slow reference that recomputes each average from scratch, and
 * checks how rows are shared out between threads. The reference repeats the fixed-point and float
 * arithmetic expected of the kernels, because results are compared for exact equality. One
 * reference serves both directions by copying a row or a column into a line first. Further tests
 * cover worked values, 32-bit samples and column kernels that are refused memory.
 */
#include "image/box_blur.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "image/row_band_job.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

// Both ends are inclusive, so a band with first greater than last is empty.
struct Band {
  int32_t first;
  int32_t last;
  bool operator==(const Band&) const = default;
};

std::vector<Band> splitBands(int32_t last, int32_t parts) {
  std::vector<Band> bands;
  for (int32_t part = 0; part < parts; ++part) {
    // The split overwrites the job's range, so each part starts from a fresh job that spans the
    // whole range 0 to last.
    ZRRowBandJob job{nullptr, nullptr, nullptr, 0, last, 0, nullptr};
    EXPECT_EQ(zrSplitRowBands(part, parts, 1, &job), job.first);
    bands.push_back({job.first, job.last});
  }
  return bands;
}

TEST(RowBands, PartsTakePerPlusOneAndTheLastTakesTheRest) {
  std::vector<Band> hundred;
  // 100 rows over 8 parts give 12 each, plus one: seven bands of 13 cover rows 0 to 90, and the
  // last part takes the 9 left over.
  for (int32_t first = 0; first <= 78; first += 13) hundred.push_back({first, first + 12});
  hundred.push_back({91, 99});
  EXPECT_EQ(splitBands(99, 8), hundred);

  const auto ten = splitBands(9, 32);
  for (int32_t part = 0; part < 32; ++part) {
    // Bands are two rows long even though 10 / 32 is 0, so five parts use up the ten rows and the
    // others must come out empty.
    if (part < 5) {
      EXPECT_EQ(ten[part], (Band{2 * part, 2 * part + 1}));
    } else {
      EXPECT_GT(ten[part].first, ten[part].last) << part;
    }
  }
}

TEST(RowBands, BandsCoverEachIndexOnce) {
  for (int32_t last = 0; last < 70; ++last) {
    for (int32_t parts : {1, 2, 3, 7, 16, 128}) {
      std::vector<int> hits(last + 1);
      for (const Band& band : splitBands(last, parts)) {
        for (int32_t i = band.first; i <= band.last; ++i) ++hits[i];
      }
      // A gap leaves a 0 and an overlap a 2, so either one lowers the count of ones.
      EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), last + 1) << last << " " << parts;
    }
  }
}

// The averages as the header defines them, one output at a time, independent of any running sum.
template <class Sample>
Sample expectedMean(const std::vector<int64_t>& line, int32_t x, int32_t window) {
  const auto extent = static_cast<int32_t>(line.size());
  // The window is limited to the line and then made odd: 4 becomes 5, 0 becomes 1, and 300 on a
  // line of 9 becomes 8 | 1 = 9.
  const int32_t odd = std::clamp(window, 0, extent - 1) | 1;
  const int32_t radius = odd / 2;
  int64_t sum = 0;
  int32_t count = 0;
  for (int32_t i = std::max(0, x - radius); i <= std::min(extent - 1, x + radius); ++i) {
    sum += line[i];
    ++count;
  }
  const float reciprocal = 1.0f / static_cast<float>(odd);
  // The window also fits whole at x == radius, yet that output takes the edge formula below. The
  // two formulas can round differently, so the bound must stay strict.
  if (x > radius && x < extent - radius) {
    // For 8 bits and window 3 the factor is 21845. A sum of 90 gives 90 * 21845 + 32768 = 1998818,
    // and shifting by 16 leaves 30. Wider samples add no half but raise the factor by one; 90 *
    // 21845 alone would shift down to 29.
    if constexpr (sizeof(Sample) == 1) {
      return static_cast<Sample>((sum * static_cast<int64_t>(65536.0f * reciprocal) + 32768) >> 16);
    } else {
      return static_cast<Sample>((sum * static_cast<int64_t>(1.0f + 65536.0f * reciprocal)) >> 16);
    }
  }
  return static_cast<Sample>(static_cast<float>(sum) * (1.0f / static_cast<float>(count)) + 0.5f);
}

// Lines are held as 64-bit values so that sums of large 32-bit samples cannot overflow in the
// reference.
template <class Sample>
TestPlane<Sample> expectedBlur(const TestPlane<Sample>& src, int32_t window, bool vertical) {
  TestPlane<Sample> out(src.width, src.height);
  const int32_t lines = vertical ? src.width : src.height;
  const int32_t extent = vertical ? src.height : src.width;
  for (int32_t l = 0; l < lines; ++l) {
    std::vector<int64_t> line(extent);
    for (int32_t i = 0; i < extent; ++i) line[i] = vertical ? src.at(l, i) : src.at(i, l);
    for (int32_t i = 0; i < extent; ++i) {
      (vertical ? out.at(l, i) : out.at(i, l)) = expectedMean<Sample>(line, i, window);
    }
  }
  return out;
}

TEST(BoxBlur, SmallRowsAsWorkedByHand) {
  // Edges divide by the samples present: (10 + 20) / 2 = 15 and (30 + 40) / 2 = 35.
  const TestPlane<> src(4, 1, {10, 20, 30, 40});
  TestPlane<> dst(4, 1);
  zrBoxBlurHorizontal(&src, &dst, 3, 1);
  EXPECT_TRUE(samePixels(dst, TestPlane<>(4, 1, {15, 20, 30, 35})));

  const auto noise = randomPlane(37, 3, 5);
  TestPlane<> four(37, 3), five(37, 3), one(37, 3), zero(37, 3);
  zrBoxBlurHorizontal(&noise, &four, 4, 1);
  zrBoxBlurHorizontal(&noise, &five, 5, 1);
  zrBoxBlurHorizontal(&noise, &one, 1, 1);
  zrBoxBlurVertical(&noise, &zero, 0, 1);
  EXPECT_TRUE(samePixels(four, five));
  EXPECT_TRUE(samePixels(one, noise));
  EXPECT_TRUE(samePixels(zero, noise));
}

TEST(BoxBlur, BothPassesMatchTheFormulaForEveryThreadCount) {
  const ScopedPool pool;
  // Windows larger than the image are included on purpose. 301 wide with window 299 has radius
  // 149, which leaves just columns 150 and 151 to the interior formula.
  const struct {
    int32_t width, height, window;
  } cases[] = {{1, 1, 5},    {2, 9, 3},  {17, 5, 7},     {40, 33, 15},
               {9, 70, 300}, {64, 8, 4}, {301, 11, 299}, {23, 19, 1}};
  for (const auto& c : cases) {
    for (uint32_t seed = 0; seed < 3; ++seed) {
      SCOPED_TRACE(testing::Message()
                   << c.width << " x " << c.height << " window " << c.window << " seed " << seed);
      const auto src = seed == 0   ? TestPlane<>(c.width, c.height, 255)
                       : seed == 1 ? TestPlane<>(c.width, c.height, 0)
                                   : randomPlane(c.width, c.height, seed);
      for (int32_t threads : {1, 3, -2}) {
        TestPlane<> rows(c.width, c.height), columns(c.width, c.height);
        zrBoxBlurHorizontal(&src, &rows, c.window, threads);
        zrBoxBlurVertical(&src, &columns, c.window, threads);
        EXPECT_TRUE(samePixels(rows, expectedBlur(src, c.window, false)));
        EXPECT_TRUE(samePixels(columns, expectedBlur(src, c.window, true)));
      }
      TestPlane<> tmp(c.width, c.height), both(c.width, c.height);
      zrBoxBlur(&src, &both, &tmp, c.window, 2);
      // The order of the passes matters, because the horizontal pass rounds to bytes before the
      // vertical one sums them.
      EXPECT_TRUE(
          samePixels(both, expectedBlur(expectedBlur(src, c.window, false), c.window, true)));
    }
  }
}

TEST(BoxBlur, IntegerKernelsMatchTheFormulaAndDoNotOverflow) {
  for (int32_t window : {1, 3, 8, 50}) {
    SCOPED_TRACE(window);
    // Three samples near 1000000000 already exceed the 32-bit range, so the kernels need wider
    // sums.
    const auto src = randomPlane<int32_t>(29, 21, window, -1000000000, 1000000000);
    TestPlane<int32_t> rows(29, 21), columns(29, 21);
    zrBoxBlurRows32(&src, &rows, window, 0, 20);
    zrBoxBlurColumns32(&src, &columns, window, 0, 28);
    EXPECT_TRUE(samePixels(rows, expectedBlur(src, window, false)));
    EXPECT_TRUE(samePixels(columns, expectedBlur(src, window, true)));
  }
}

// Without memory for the column sums the band is still blurred, strip by strip, to the same bytes:
// the callers go on to read it. That slower road is no failure and logs no error. Wider than a few
// strips, and off the strip width.
TEST(BoxBlur, ColumnKernelsWithoutMemoryStillBlurTheirBandAndLogNothing) {
  const auto src = randomPlane(150, 9, 1);
  const auto src32 = randomPlane<int32_t>(150, 9, 2, -1000000000, 1000000000);
  TestPlane<> dst(150, 9, 7);
  TestPlane<int32_t> dst32(150, 9, 7);
  const LogCapture log;
  {
    // The refusal ends with this block, because the reference below needs memory for its vectors.
    // Both destinations were filled with 7 beforehand, so columns left unwritten would show.
    const AllocationWatch refuse(AllocationWatch::kRefuseAll);
    boxbv(&src, &dst, 5, 0, 149);
    zrBoxBlurColumns32(&src32, &dst32, 5, 0, 149);
    EXPECT_EQ(refuse.liveBlocks(), 0);
  }
  EXPECT_TRUE(samePixels(dst, expectedBlur(src, 5, true)));
  EXPECT_TRUE(samePixels(dst32, expectedBlur(src32, 5, true)));
  EXPECT_EQ(log.errorCount(), 0);
}

}  // namespace
