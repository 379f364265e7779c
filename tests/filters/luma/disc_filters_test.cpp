/*
 * Tests the kernel tables, the separable passes and the disc-shaped filters built on them. The
 * first tests read kernels and their sums through the getters and check them against listed rows;
 * the later ones hand those kernels to the two- and three-scale blurs or let the disc filters pick
 * their own masks. The three-pair getters can reverse kernels in place in shared tables, so a test
 * that asks for a reversal must ask again to undo it. Flat planes, refused allocations and
 * different core counts serve as checks that need no expected picture.
 */
#include "filters/luma/disc_filters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

#include "filters/luma/blur_kernels.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

// Returns a copy, so the values survive a later reversal of the table behind the pointer.
std::vector<int> tapsOf(const int16_t* kernel, int taps) { return {kernel, kernel + taps}; }

int sumOf(const int16_t* kernel, int taps) { return std::accumulate(kernel, kernel + taps, 0); }

// The pointers lead into shared tables. k[p] and k[p + 3] belong together, and sum adds up the
// products of their tap sums.
struct ThreePairs {
  int16_t* k[6] = {};
  int32_t sum = 0;
};

// A nonzero reverse changes the table itself, so later callers see the reversed taps until a
// second reversal.
ThreePairs threePairs(bool setA, int n, int reverse = 0) {
  ThreePairs set;
  (setA ? zrGetThreePairKernelsA : zrGetThreePairKernelsB)(
      n, &set.k[0], &set.k[1], &set.k[2], &set.k[3], &set.k[4], &set.k[5], &set.sum, reverse);
  return set;
}

TEST(BlurKernels, KeepTheListedRowsAndTheirSums) {
  int16_t* k[4];
  int32_t sum = 0;
  zrGetTwoPairKernels20(3, &k[0], &k[1], &k[2], &k[3], &sum);
  // These taps sum to -54 and those of k[1] to 0, so the sum of 972 rests on the first pair alone,
  // with k[2] summing to -18.
  EXPECT_EQ(tapsOf(k[0], 3), (std::vector<int>{-18, -18, -18}));
  EXPECT_EQ(tapsOf(k[1], 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(tapsOf(k[3], 3), (std::vector<int>{9, -4, -4}));
  EXPECT_EQ(sum, 972);
  zrGetTwoPairKernels20(4, &k[0], &k[1], &k[2], &k[3], &sum);
  EXPECT_EQ(tapsOf(k[3], 4), (std::vector<int>{7, -2, -2, -2}));
  EXPECT_EQ(sum, 1024);
  zrGetTwoPairKernels40(3, &k[0], &k[1], &k[2], &k[3], &sum);
  EXPECT_EQ(tapsOf(k[0], 3), (std::vector<int>{-8, -9, -8}));
  EXPECT_EQ(tapsOf(k[3], 3), (std::vector<int>{-2, 4, -2}));
  EXPECT_EQ(sum, 225);
  const ThreePairs a = threePairs(true, 4);
  EXPECT_EQ(tapsOf(a.k[0], 4), (std::vector<int>{12, 14, 14, 12}));
  EXPECT_EQ(tapsOf(a.k[5], 4), (std::vector<int>{0, 6, -3, -3}));
  EXPECT_EQ(a.sum, 720);
  const ThreePairs b = threePairs(false, 4);
  EXPECT_EQ(tapsOf(b.k[4], 4), (std::vector<int>{-3, 2, 5, -3}));
  EXPECT_EQ(b.sum, 498);
}

TEST(BlurKernels, EverySetSumsToItsNormalisationAndSmallSizesShareOne) {
  // Runs past both ends of the valid sizes: the 20-size sets fall back to 21 taps there, while the
  // 40-size getter must leave its outputs alone.
  for (int n = 0; n <= 42; ++n) {
    int16_t* k[4] = {};
    int32_t sum = -1;
    if (n <= 22) {
      zrGetTwoPairKernels20(n, &k[0], &k[1], &k[2], &k[3], &sum);
      // Size 1 uses the two taps of size 2, and sizes outside 1 to 20 use 21. The three-pair sets
      // go no lower than three taps.
      const int taps = n >= 1 && n <= 20 ? std::max(n, 2) : 21;
      EXPECT_EQ(sum, sumOf(k[0], taps) * sumOf(k[2], taps) + sumOf(k[1], taps) * sumOf(k[3], taps))
          << n;
      // The second pair contributes nothing to the sum at these sizes, as its first kernel sums to
      // zero.
      if (n >= 1 && n <= 5) {
        EXPECT_EQ(sumOf(k[1], taps), 0) << n;
      }
      for (bool setA : {true, false}) {
        const ThreePairs set = threePairs(setA, n);
        const int three = n >= 1 && n <= 20 ? std::max(n, 3) : 21;
        int expected = 0;
        for (int p = 0; p < 3; ++p) expected += sumOf(set.k[p], three) * sumOf(set.k[p + 3], three);
        EXPECT_EQ(set.sum, expected) << n << (setA ? " A" : " B");
      }
    }
    // The calls above have filled k and sum, so both are reset to show whether the next getter
    // writes them.
    k[0] = nullptr;
    sum = -1;
    zrGetTwoPairKernels40(n, &k[0], &k[1], &k[2], &k[3], &sum);
    if (n < 1 || n > 40) {
      EXPECT_EQ(k[0], nullptr) << n;
      EXPECT_EQ(sum, -1) << n;
    } else {
      const int taps = std::max(n, 2);
      EXPECT_EQ(sum, sumOf(k[0], taps) * sumOf(k[2], taps) + sumOf(k[1], taps) * sumOf(k[3], taps));
    }
  }
  int16_t* k[4];
  int32_t sum;
  zrGetTwoPairKernels20(0, &k[0], &k[1], &k[2], &k[3], &sum);
  EXPECT_EQ(sum, 727635);
  EXPECT_EQ(threePairs(true, 21).sum, 557591);
  // Equal pointers, not just equal taps: sizes 1 and 3 must share one table.
  EXPECT_EQ(threePairs(true, 1).k[0], threePairs(true, 3).k[0]);
  int16_t* one[4];
  int16_t* two[4];
  zrGetTwoPairKernels20(1, &one[0], &one[1], &one[2], &one[3], &sum);
  zrGetTwoPairKernels20(2, &two[0], &two[1], &two[2], &two[3], &sum);
  EXPECT_EQ(one[0], two[0]);
}

TEST(BlurKernels, ReversalTogglesTheFirstNTapsOnly) {
  const std::vector<int> before = tapsOf(threePairs(true, 4).k[4], 4);
  const ThreePairs reversed = threePairs(true, 4, 1);
  EXPECT_EQ(tapsOf(reversed.k[4], 4), (std::vector<int>{-1, -1, -1, 7}));
  EXPECT_EQ(reversed.sum, 720);
  // The second reversal undoes the one above, so the taps are back in their first order and the
  // shared table is restored for other tests.
  EXPECT_EQ(tapsOf(threePairs(true, 4, 1).k[4], 4), before);
  // Far past the set's own 21 taps.
  const std::vector<int> wide = tapsOf(threePairs(false, 90).k[0], 40);
  // Two reversals must cancel out for a size far beyond the table as well.
  threePairs(false, 90, 1);
  threePairs(false, 90, 1);
  EXPECT_EQ(tapsOf(threePairs(false, 90).k[0], 40), wide);
}

// Correlation with the kernel centred at K / 2, the ends repeating: a bright 255 counts as 255 in
// the single-threaded row filter (the boost of the parallel row pass would make it 512), and a sum
// past the 32-bit range saturates.
TEST(SeparableFilters, SingleThreadedPassesCorrelateWithRepeatedEnds) {
  const int16_t smooth[3] = {1, 2, 1};
  const TestPlane<> row(4, 2, {0, 10, 255, 20, 1, 1, 1, 1});
  TestPlane<int32_t> rowOut(4, 2, -9);
  zrSeparableRowFilter(&row, &rowOut, smooth, 3);
  // The third value is 10 + 2 * 255 + 20 = 540. At the ends the edge pixel stands in for the
  // missing one: 255 + 2 * 20 + 20 = 315. The output starts at -9 so that unwritten values would
  // show.
  EXPECT_EQ(rowOut.values(), (std::vector<int32_t>{10, 275, 540, 315, 4, 4, 4, 4}));

  // With two taps the centre is tap 1, so a pixel gets three times its left neighbour minus
  // itself: 3 * 255 - 20 = 745 in the last column.
  const int16_t pair[2] = {3, -1};
  zrSeparableRowFilter(&row, &rowOut, pair, 2);
  EXPECT_EQ(rowOut.values(), (std::vector<int32_t>{0, -10, -225, 745, 2, 2, 2, 2}));

  const TestPlane<int32_t> column(1, 3, {1, -2, 1000});
  TestPlane<int32_t> columnOut(1, 3, -9);
  zrSeparableColumnFilter(&column, &columnOut, smooth, 3);
  // The middle value is 1 - 2 * 2 + 1000 = 997, and the last repeats the bottom row: -2 + 2000 +
  // 1000 = 2998.
  EXPECT_EQ(columnOut.values(), (std::vector<int32_t>{1, 997, 2998}));

  // A single tap of 3 turns 2000000000 into 6000000000, beyond 32 bits, so the result must stop at
  // the limit instead of wrapping round.
  const int16_t big[1] = {3};
  const TestPlane<int32_t> extreme(2, 1, {2000000000, -2000000000});
  TestPlane<int32_t> extremeOut(2, 1);
  zrSeparableColumnFilter(&extreme, &extremeOut, big, 1);
  EXPECT_EQ(extremeOut.values(), (std::vector<int32_t>{INT32_MAX, INT32_MIN}));
}

TEST(DiscMask, FollowsTheCircleAndFallsBackToTwentyOne) {
  const uint8_t* mask = nullptr;
  zrGetDiscMask(4, &mask);
  EXPECT_EQ(std::vector<int>(mask, mask + 16),
            (std::vector<int>{0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0}));
  zrGetDiscMask(7, &mask);
  const std::vector<int> seven = {0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1,
                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                  1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0};
  EXPECT_EQ(std::vector<int>(mask, mask + 49), seven);
  const uint8_t* twentyOne = nullptr;
  zrGetDiscMask(21, &twentyOne);
  // Sizes outside the table must return the very pointer of size 21, not a copy of its contents.
  for (int d : {0, 41, -3}) {
    zrGetDiscMask(d, &mask);
    EXPECT_EQ(mask, twentyOne) << d;
  }
  const uint8_t* one = nullptr;
  const uint8_t* two = nullptr;
  zrGetDiscMask(1, &one);
  zrGetDiscMask(2, &two);
  // Diameter 1 yields the full 2 x 2 square, so four entries are read from it as well.
  EXPECT_EQ(std::vector<int>(one, one + 4), std::vector<int>(two, two + 4));
  EXPECT_EQ(std::vector<int>(two, two + 4), (std::vector<int>{1, 1, 1, 1}));
}

TEST(MultiScaleBlur, FlatPlanesKeepTheirLevelAndSaturatedOnesStaySaturated) {
  const ScopedPool pool(4);
  // A flat plane keeps its level only if the kernels and the sum passed as divisor belong to the
  // same set; a mismatch would scale the whole plane.
  for (int n : {4, 9, 17}) {
    const ThreePairs a = threePairs(true, n);
    const int taps = std::max(n, 3);
    int16_t* k[4];
    int32_t sum;
    zrGetTwoPairKernels40(n, &k[0], &k[1], &k[2], &k[3], &sum);
    for (int level : {100, 255}) {
      for (int cores : {1, 8}) {
        TestPlane<uint8_t> three(37, 23, static_cast<uint8_t>(level));
        zrThreeScaleBlur(&three, taps, a.k[0], a.k[1], a.k[2], a.k[3], a.k[4], a.k[5], a.sum,
                         cores);
        EXPECT_TRUE(samePixels(three, TestPlane<uint8_t>(37, 23, static_cast<uint8_t>(level))))
            << n << ", " << level;
        TestPlane<uint8_t> two(37, 23, static_cast<uint8_t>(level));
        zrTwoScaleBlur(&two, std::max(n, 2), k[0], k[1], k[2], k[3], sum, cores);
        EXPECT_TRUE(samePixels(two, TestPlane<uint8_t>(37, 23, static_cast<uint8_t>(level))));
      }
    }
  }
}

TEST(MultiScaleBlur, SmoothsNoiseTheSameOnAnyCoreCount) {
  const ScopedPool pool(4);
  const TestPlane<uint8_t> src = randomPlane(50, 40, 3, 80, 160);
  const ThreePairs a = threePairs(true, 9);
  TestPlane<uint8_t> one(src);
  TestPlane<uint8_t> many(src);
  zrThreeScaleBlur(&one, 9, a.k[0], a.k[1], a.k[2], a.k[3], a.k[4], a.k[5], a.sum, 1);
  zrThreeScaleBlur(&many, 9, a.k[0], a.k[1], a.k[2], a.k[3], a.k[4], a.k[5], a.sum, 8);
  EXPECT_TRUE(samePixels(many, one));
  const auto spread = [](const TestPlane<uint8_t>& plane) {
    const auto [low, high] = std::minmax_element(plane.begin(), plane.end());
    return *high - *low;
  };
  // The range between darkest and brightest pixel has to shrink to less than half.
  EXPECT_LT(spread(one), spread(src) / 2);
}

TEST(MultiScaleBlur, LeavesThePlaneOnAFailedAllocation) {
  const TestPlane<uint8_t> src = randomPlane(30, 20, 5);
  const ThreePairs a = threePairs(true, 5);
  const int64_t refused = refuseEachAllocation([&](const AllocationWatch& watch) {
    TestPlane<uint8_t> plane(src);
    zrThreeScaleBlur(&plane, 5, a.k[0], a.k[1], a.k[2], a.k[3], a.k[4], a.k[5], a.sum, 1);
    // Only a run with a refusal must leave the plane alone; a run that gets all its memory goes on
    // to filter it.
    if (watch.refusedAny()) {
      EXPECT_TRUE(samePixels(plane, src));
    }
  });
  // A lower count would mean that the blur makes fewer allocations than this test is meant to
  // refuse.
  EXPECT_GE(refused, 4);
}

// Each refusal costs exactly one error line where the filter gives up, and none where it works
// around it. The disc filter's border blurs can fail on their own and leave the rest filtered.
TEST(MultiScaleBlur, EachRefusedAllocationLogsOneLineOrNone) {
  const ScopedPool pool(4);
  const TestPlane<uint8_t> src = randomPlane(30, 20, 5);
  const TestPlane<uint8_t> guide = randomPlane(30, 20, 6, 100, 140);
  const ThreePairs three = threePairs(true, 5);
  int16_t* two[4];
  int32_t twoSum = 0;
  zrGetTwoPairKernels20(5, &two[0], &two[1], &two[2], &two[3], &twoSum);
  // The functions capture the kernels and the guide by reference, so those must outlive the table.
  const struct {
    const char* name;
    std::function<void(ZRGrayImage*)> filter;
    bool leavesThePlane;
  } cases[] = {
      {"zrThreeScaleBlur",
       [&](ZRGrayImage* plane) {
         const auto& k = three.k;
         zrThreeScaleBlur(plane, 5, k[0], k[1], k[2], k[3], k[4], k[5], three.sum, 2);
       },
       true},
      {"zrTwoScaleBlur",
       [&](ZRGrayImage* plane) {
         zrTwoScaleBlur(plane, 5, two[0], two[1], two[2], two[3], twoSum, 2);
       },
       true},
      {"zrDiscRangeFilter", [&](ZRGrayImage* plane) { zrDiscRangeFilter(7, plane, &guide); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&] {
      // Each run starts from a fresh copy, because the filters work in place and a second pass
      // over the same plane would give other bytes.
      TestPlane<uint8_t> plane(src);
      c.filter(&plane);
      return bytesOf(plane);
    };
    // Holds the source bytes for the blurs, which must leave the plane untouched on failure, and
    // nothing for the disc filter, which may have filtered part of it.
    const auto left = c.leavesThePlane ? std::optional(bytesOf(src)) : std::nullopt;
    EXPECT_GE(expectOneLinePerFailure(run, left), 1);
  }
}

TEST(DiscRangeFilter, KeepsFlatPlanesAndClampsTheDiameter) {
  for (int d : {1, 5, 12}) {
    TestPlane<uint8_t> flat(40, 30, 90);
    const TestPlane<uint8_t> guide = randomPlane(40, 30, 2);
    zrDiscRangeFilter(d, &flat, &guide);
    EXPECT_TRUE(samePixels(flat, TestPlane<uint8_t>(40, 30, 90))) << d;
  }
  const TestPlane<uint8_t> src = randomPlane(90, 70, 6);
  const TestPlane<uint8_t> guide = randomPlane(90, 70, 7, 100, 140);
  TestPlane<uint8_t> forty(src);
  TestPlane<uint8_t> huge(src);
  zrDiscRangeFilter(40, &forty, &guide);
  zrDiscRangeFilter(300, &huge, &guide);
  // Diameters above 40 are cut to 40, so 300 gives the same picture.
  EXPECT_TRUE(samePixels(huge, forty));
  // A plane smaller than the disc only gets its border bands.
  TestPlane<uint8_t> small = randomPlane(9, 6, 8);
  // The plane serves as its own guide. No pixels are compared; the call just has to get through a
  // plane without room for a single window.
  zrDiscRangeFilter(21, &small, &small);
  {
    const AllocationWatch watch(0);
    TestPlane<uint8_t> plane(src);
    zrDiscRangeFilter(7, &plane, &guide);
    EXPECT_TRUE(samePixels(plane, src));
  }
  // The border blurs' own failures leave their bands filtered, and nothing leaks.
  refuseEachAllocation([&](const AllocationWatch&) {
    // The pixels are not compared here, as a failure may leave some bands filtered and others not.
    TestPlane<uint8_t> plane(src);
    zrDiscRangeFilter(7, &plane, &guide);
  });
}

TEST(DiscRangeFilterBody, SkipsUnselectedPixelsAndStopsAtTheLastWholeWindow) {
  const TestPlane<uint8_t> src = randomPlane(30, 24, 1);
  const TestPlane<uint8_t> guide(30, 24, 50);
  TestPlane<uint8_t> selection(30, 24, 0);
  const uint8_t* mask = nullptr;
  zrGetDiscMask(5, &mask);
  TestPlane<uint8_t> out(src);
  zrDiscRangeFilterBody(ZRDiscFilterJob{&src, &out, &selection, &guide, 5, mask, 0, 24, 24});
  // With nothing selected the output keeps the copy of the source it started with.
  EXPECT_TRUE(samePixels(out, src));
  selection.at(10, 10) = 1;
  zrDiscRangeFilterBody(ZRDiscFilterJob{&src, &out, &selection, &guide, 5, mask, 0, 24, 24});
  EXPECT_NE(out.at(10, 10), src.at(10, 10));
  // Putting the one selected pixel back allows a comparison of the whole plane, which shows that
  // no other pixel was written.
  out.at(10, 10) = src.at(10, 10);
  EXPECT_TRUE(samePixels(out, src));
}

TEST(VariableDiscFilter, BlendsByAlphaAndKeepsTheSourceWhereTheMapIsZero) {
  const ScopedPool pool(4);
  const TestPlane<uint8_t> src = randomPlane(60, 50, 3);
  const TestPlane<uint8_t> zeroMap(60, 50, 0);
  const TestPlane<uint8_t> fullAlpha(60, 50, 255);
  TestPlane<uint8_t> out(src);
  zrVariableDiscFilter(6, &src, &out, &fullAlpha, &zeroMap, 8);
  EXPECT_TRUE(samePixels(out, src));  // Diameter 1: the centre alone.

  const TestPlane<uint8_t> map = randomPlane(60, 50, 4, 0, 255);
  const TestPlane<uint8_t> noAlpha(60, 50, 0);
  // The map asks for real windows here, but alpha 0 gives the filtered value no share in the
  // result.
  zrVariableDiscFilter(6, &src, &out, &noAlpha, &map, 8);
  EXPECT_TRUE(samePixels(out, src));

  const TestPlane<uint8_t> flat(60, 50, 77);
  // 90 is larger than both sides of the plane, so the filter must also cope with a window that
  // fits nowhere.
  for (int dmax : {3, 30, 90}) {
    for (int cores : {1, 8}) {
      TestPlane<uint8_t> flatOut(flat);
      zrVariableDiscFilter(dmax, &flat, &flatOut, &fullAlpha, &map, cores);
      EXPECT_TRUE(samePixels(flatOut, flat)) << dmax;
    }
  }
  // Alpha stops at 128, which takes the filtered value alone.
  const TestPlane<uint8_t> topAlpha(60, 50, 128);
  TestPlane<uint8_t> top(src);
  TestPlane<uint8_t> beyond(src);
  zrVariableDiscFilter(8, &src, &top, &topAlpha, &map, 1);
  // Alpha 255 has to match alpha 128 exactly, while the second check makes sure that the filter
  // did something at all.
  zrVariableDiscFilter(8, &src, &beyond, &fullAlpha, &map, 1);
  EXPECT_TRUE(samePixels(beyond, top));
  EXPECT_FALSE(samePixels(top, src));

  TestPlane<uint8_t> one(src);
  TestPlane<uint8_t> many(src);
  // With a zero map this run writes the source values back, so one and many enter the following
  // calls with equal contents.
  zrVariableDiscFilter(8, &src, &one, &fullAlpha, &zeroMap, 1);
  const TestPlane<uint8_t> halfAlpha(60, 50, 64);
  zrVariableDiscFilter(8, &src, &one, &halfAlpha, &map, 1);
  zrVariableDiscFilter(8, &src, &many, &halfAlpha, &map, 8);
  EXPECT_TRUE(samePixels(many, one));
}

// A largest diameter past 40 still sets the frame and the diameter of each map value; only the
// diameters themselves stop at 40. With dmax 50 the frame is 51 pixels, and a map value of 100
// asks for diameter 40.2, so every window is the disc of 40.
TEST(VariableDiscFilter, ALargestDiameterPastFortyKeepsItsFrameAndScale) {
  // A frame of 51 on both sides leaves 112 - 102 = 10 rows and columns, 51 to 60, that get
  // filtered.
  const int size = 112;
  const TestPlane<uint8_t> src = randomPlane(size, size, 9);
  const TestPlane<uint8_t> map(size, size, 100);
  const TestPlane<uint8_t> alpha(size, size, 128);
  TestPlane<uint8_t> out(src);
  zrVariableDiscFilter(50, &src, &out, &alpha, &map, 1);
  const uint8_t* disc = nullptr;
  zrGetDiscMask(40, &disc);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const bool filtered = y >= 51 && y < size - 51 && x >= 51 && x < size - 51;
      int expected = src.at(x, y);
      if (filtered) {
        // The centre counts once by itself and again as part of the disc at weight 32, so 33 times
        // in all. The window reaches from 20 before the pixel to 19 after it, and the division
        // truncates.
        int sum = src.at(x, y);
        int weight = 1;
        for (int i = 0; i < 40; ++i) {
          for (int j = 0; j < 40; ++j) {
            if (disc[i * 40 + j] == 0) continue;
            sum += 32 * src.at(x - 20 + j, y - 20 + i);
            weight += 32;
          }
        }
        expected = sum / weight;
      }
      ASSERT_EQ(out.at(x, y), expected) << x << ", " << y;
    }
  }
}

TEST(CopyBorderFrame, CopiesTheFrameOutsideTheInnerRectangle) {
  const TestPlane<uint8_t> src = randomPlane(12, 10, 1);
  // 8 leaves a right band of four columns. 12 is the plane's width and 40 lies beyond it, so both
  // mean no right band, and the copy must not run past the row. The frame is two pixels wide on
  // the other sides.
  for (int rightStart : {8, 12, 40}) {
    TestPlane<uint8_t> dst(12, 10, 0);
    zrCopyBorderFrame(&src, &dst, rightStart, 2);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool frame = y < 2 || y >= 8 || x < 2 || x >= rightStart;
        ASSERT_EQ(dst.at(x, y), frame ? src.at(x, y) : 0) << x << ", " << y;
      }
    }
  }
}

}  // namespace
