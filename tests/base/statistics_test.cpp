/*
 * Compares rank searches, selections, sorts, merges, histograms and a segment distance with small
 * worked cases, and the medians and sorts also with the standard library on random data. The
 * random tests keep the unsorted input, because both the expected result and the check of carried
 * indices are derived from it. Ranges passed to the sorts and merges, and the histogram
 * rectangles, include their last element.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "base/histogram.h"
#include "base/order_statistics.h"
#include "base/segment_distance.h"
#include "support/random.h"

namespace {

// A rank that falls between two different values gives their midpoint: the median of 1, 2, 3, 4 is
// 2.5 and the upper quartile 3.5. Equal neighbours give the value itself.
TEST(OrderStatistics, RankSearchesFindTheValueAtTheirRank) {
  using Search = float (*)(const float*, int32_t);
  const struct {
    Search search;
    std::vector<float> values;
    float expected;
  } cases[] = {
      {zrMedianFloat, {3, 1, 2}, 2},
      {zrMedianFloat, {1, 2, 3, 4}, 2.5f},
      {zrMedianFloat, {1, 2, 2, 3}, 2},
      {zrMedianFloat, {}, 0},
      {zrMedianFloat, {5, 5, 5, 9, 9}, 5},
      {zrUpperQuartileFloat, {1, 2, 3, 4}, 3.5f},
      {zrUpperQuartileFloat, {6}, 6},
      {zrLowerOctileFloat, {6}, 6},
      // Too few values for the rank: the extreme one, not a point halfway to the search bounds.
      {zrLowerOctileFloat, {4, 2}, 2},
      {zrLowerOctileFloat, {4, 2, 9}, 2},
      {zrUpperOctileFloat, {4, 2}, 4},
      {zrUpperOctileFloat, {4, 9, 2}, 9},
      // Values beyond the bounds are never chosen.
      {zrMedianFloat, {1, 2, 3e8f}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.values));
    // An empty vector may hand over a null pointer, so the result 0 has to follow from the count
    // alone.
    EXPECT_EQ(c.search(c.values.data(), static_cast<int32_t>(c.values.size())), c.expected);
  }
}

TEST(OrderStatistics, MediansOfOtherTypesAgreeWithSorting) {
  Random random(5);
  for (const int32_t count : {1, 2, 7, 64, 301}) {
    SCOPED_TRACE(count);
    std::vector<int32_t> ints(static_cast<size_t>(count));
    std::vector<uint8_t> bytes(ints.size());
    std::vector<double> doubles(ints.size());
    for (size_t i = 0; i < ints.size(); ++i) {
      ints[i] = random.between(-1000, 1000);
      bytes[i] = static_cast<uint8_t>(random.between(0, 255));
      // Halves of small integers are exact in binary, and so are their means, which allows an
      // exact comparison below.
      doubles[i] = ints[i] * 0.5;
    }
    // Odd counts give the middle value; even counts the truncated mean of the middle two.
    const auto middle = [](auto values) {
      // The values arrive as a copy, so sorting them leaves the caller's order alone. Integer
      // division truncates toward zero: middle values -3 and -2 give -2.
      std::sort(values.begin(), values.end());
      const size_t half = values.size() / 2;
      using T = typename decltype(values)::value_type;
      return values.size() % 2 ? values[half]
                               : static_cast<T>((values[half - 1] + values[half]) / 2);
    };
    EXPECT_EQ(zrMedianInt(ints.data(), count), middle(ints));
    EXPECT_EQ(zrMedianByte(bytes.data(), count),
              middle(std::vector<int32_t>(bytes.begin(), bytes.end())));
    EXPECT_EQ(zrMedianDouble(doubles.data(), count), middle(doubles));

    std::vector<int32_t> selected = ints;
    std::vector<int32_t> sorted = ints;
    std::sort(sorted.begin(), sorted.end());
    // Selection returns an element of the input, the lower middle one for even counts: of 64
    // values it is sorted index 31, where zrMedianInt averages 31 and 32. It works on a copy, so
    // any reordering stays out of the original data.
    EXPECT_EQ(zrQuickSelectMedianInt(selected.data(), count), sorted[(ints.size() - 1) / 2]);
    std::vector<uint8_t> selectedBytes = bytes;
    std::sort(bytes.begin(), bytes.end());
    EXPECT_EQ(zrQuickSelectMedianByte(selectedBytes.data(), count), bytes[(bytes.size() - 1) / 2]);
  }
  EXPECT_EQ(zrMedianInt(nullptr, 0), 0);
  const int32_t ties[] = {4, 9, 9, 2};
  // The first of equal maxima wins, so the 9 at index 1 is chosen. With a count of 1 only the 4 is
  // seen.
  EXPECT_EQ(zrArgMaxInt(ties, 4), 1);
  EXPECT_EQ(zrArgMaxInt(ties, 1), 0);
}

TEST(Sorting, IndicesFollowTheirValuesDownward) {
  int32_t values[] = {5, 1, 4};
  int32_t indices[] = {0, 1, 2};
  // The last argument is the index of the final element, not a count, hence 2 for three values and
  // count - 1 below.
  zrSortIntDescendingWithIndex(values, indices, 0, 2);
  EXPECT_EQ((std::vector<int32_t>(values, values + 3)), (std::vector<int32_t>{5, 4, 1}));
  EXPECT_EQ((std::vector<int32_t>(indices, indices + 3)), (std::vector<int32_t>{0, 2, 1}));

  Random random(11);
  for (const int32_t count : {1, 2, 17, 500}) {
    SCOPED_TRACE(count);
    std::vector<float> original(static_cast<size_t>(count));
    // There are only 41 possible values, so 500 draws must repeat some.
    for (float& v : original) v = static_cast<float>(random.between(0, 40));  // With ties.
    std::vector<float> sorted = original;
    std::vector<int32_t> order(original.size());
    std::iota(order.begin(), order.end(), 0);
    zrSortFloatDescendingWithIndex(sorted.data(), order.data(), 0, count - 1);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), std::greater<>()));
    // Ties leave the order of equal values open, so each index is checked by looking up its
    // original value, not against one fixed permutation.
    for (size_t i = 0; i < sorted.size(); ++i)
      ASSERT_EQ(sorted[i], original[static_cast<size_t>(order[i])]);
    std::vector<float> plain = original;
    zrSortFloatDescending(plain.data(), 0, count - 1);
    EXPECT_EQ(plain, sorted);

    std::vector<int32_t> partial(original.begin(), original.end());
    std::vector<int32_t> partialOrder(partial.size());
    std::iota(partialOrder.begin(), partialOrder.end(), 0);
    // The limit keeps k within the array for counts 1 and 2. Only the first k places are compared
    // with the full sort; the order of the rest is left open.
    const int32_t k = std::min(count, 5);
    zrPartialSortIntDescendingWithIndex(partial.data(), partialOrder.data(), 0, count - 1, k);
    std::vector<int32_t> full(original.begin(), original.end());
    std::sort(full.begin(), full.end(), std::greater<>());
    for (int32_t i = 0; i < k; ++i) {
      EXPECT_EQ(partial[static_cast<size_t>(i)], full[static_cast<size_t>(i)]);
      EXPECT_EQ(static_cast<float>(partial[static_cast<size_t>(i)]),
                original[static_cast<size_t>(partialOrder[static_cast<size_t>(i)])]);
    }
  }
}

TEST(Sorting, MergeTakesTheRightRunFirstOnTies) {
  int32_t values[] = {9, 5, 5, 1, 7, 5, 2};
  int32_t indices[] = {0, 1, 2, 3, 4, 5, 6};
  int32_t scratch[7];
  int32_t scratchIndices[7];
  // The arguments 0, 4, 6 are the start of the left run, the start of the right run and the last
  // index: {9, 5, 5, 1} and {7, 5, 2}. The 5 from index 5 therefore comes before those from 1 and
  // 2, so the merge is not stable.
  zrMergeIntDescendingWithIndex(values, scratch, indices, scratchIndices, 0, 4, 6);
  EXPECT_EQ((std::vector<int32_t>(values, values + 7)),
            (std::vector<int32_t>{9, 7, 5, 5, 5, 2, 1}));
  EXPECT_EQ((std::vector<int32_t>(indices, indices + 7)),
            (std::vector<int32_t>{0, 4, 5, 1, 2, 6, 3}));
  int32_t plain[] = {3, 8, 6};
  zrMergeIntDescending(plain, scratch, 0, 1, 2);
  EXPECT_EQ((std::vector<int32_t>(plain, plain + 3)), (std::vector<int32_t>{8, 6, 3}));
}

TEST(Histogram, CountsTheVisitedSamplesAndTheirRunningSums) {
  uint8_t pixels[6 * 5];
  // The pixel in column x of row y is 10y + x, so each value tells where it was read.
  for (int i = 0; i < 30; ++i) pixels[i] = static_cast<uint8_t>(i % 6 + i / 6 * 10);
  const ZRGrayImage image{6, 5, pixels};
  uint32_t hist[64];
  uint32_t cumulative[64];
  const ZRRect rect{1, 1, 4, 4};
  // The arrays start uninitialised, so the exact counts below hold only if the call clears the
  // bins itself.
  EXPECT_EQ(zrHistogramRect(&image, &rect, 64, hist, cumulative, 2, 2), 4u);
  // Rows 1 and 3, columns 1 and 3: 11, 13, 31, 33.
  EXPECT_EQ(hist[11] + hist[13] + hist[31] + hist[33], 4u);
  EXPECT_EQ(cumulative[10], 0u);
  // A running sum includes its own bin and those below; up to 12 only the pixel 11 has been
  // counted.
  EXPECT_EQ(cumulative[12], 1u);
  EXPECT_EQ(cumulative[63], 4u);
  // Values at or above the bin count land in the last bin.
  EXPECT_EQ(zrHistogramRect(&image, &rect, 16, hist, cumulative, 1, 1), 16u);
  // Row 1 holds 11 to 14, which keep their own bins; the 12 pixels of rows 2 to 4 are all 21 or
  // more and share bin 15.
  EXPECT_EQ(hist[15], 12u);

  uint32_t histB[64];
  uint32_t cumulativeB[64];
  // One row with a column step of 2 visits columns 0, 2 and 4. The second channel is the pixel to
  // the right of each, so column 5 is read although the rectangle ends at 4; the image must be
  // wide enough for that.
  const ZRRect pairs{0, 0, 4, 0};
  EXPECT_EQ(
      zrHistogramRectTwoChannel(&image, &pairs, 64, hist, cumulative, histB, cumulativeB, 1, 2),
      3u);
  EXPECT_EQ(hist[0] + hist[2] + hist[4], 3u);
  EXPECT_EQ(histB[1] + histB[3] + histB[5], 3u);
}

// The point (5, 0) lies past the end (2, 0) and is 3 away from it, while (1, -2) projects inside
// the segment and is 2 away. A segment whose ends coincide is measured as a point, so (3, 4) gives
// 5.
TEST(Geometry, PointSegmentDistanceClampsToTheEnds) {
  const struct {
    float px, py, ax, ay, bx, by, expected;
  } cases[] = {
      {0, 1, -1, 0, 1, 0, 1}, {3, 4, 0, 0, 0, 0, 5},  {5, 0, 0, 0, 2, 0, 3},
      {-3, 4, 0, 0, 2, 0, 5}, {1, -2, 0, 0, 2, 0, 2},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(zrPointSegmentDistance(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.expected);
  }
}

}  // namespace
