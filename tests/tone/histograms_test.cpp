/*
 * Checks histogram routines and the byte tables built from them, on small synthetic planes whose
 * sample counts can be worked out by hand. The tests follow the data: a sampling grid fills 256
 * bins, clipping or percentiles reduce them, matching or equalisation turns them into a table, and
 * the last tests write a table through planes in strips. Outputs are often preset, for instance to
 * -1, so that finding the old value proves a call left it alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"
#include "tone/chroma_spread.h"
#include "tone/histogram_adjust.h"
#include "tone/histogram_matching.h"
#include "tone/histograms.h"
#include "tone/lut_strips.h"

namespace {

using Hist = std::array<int32_t, 256>;

TEST(BinClipping, SpreadsExcessOutwardsLowerNeighbourFirst) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> bins;  // level, count
    float fraction;
    int32_t total;
    std::vector<std::pair<int, int>> expected;  // the non-empty bins afterwards
  } cases[] = {
      // Limit 10: bins 50 to 149 end at 10 each, bin 50 taking the last share.
      {"one full bin", {{100, 1000}}, 0.01f, 1000, {}},
      {"limit zero", {{3, 5}, {200, 9}}, 0.0f, 14, {}},
      // Bin 101 is over the limit too: it is cut while 100's excess passes, and its own excess
      // travels with it.
      {"over-full neighbour",
       {{100, 30}, {101, 25}},
       0.18f,
       55,
       {{97, 5}, {98, 10}, {99, 10}, {100, 10}, {101, 10}, {102, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hist hist{};
    for (auto [level, count] : c.bins) hist[level] = count;
    // The limit is the fraction times the total; 0.18 x 55 = 9.9 comes out as 10. The excesses 20
    // and 15 then fill 99, 98 and 102 and leave 5 for 97. With limit zero no bin has room, so all
    // 14 counts vanish.
    zrClipHistogram256(hist.data(), c.total, c.fraction);
    Hist expected{};
    // The first case has 100 bins, too many to list: the excess of 990 makes 50 shares of 10 below
    // level 100 and 49 above it.
    if (c.bins.size() == 1 && c.bins[0].first == 100) {
      for (int level = 50; level <= 149; ++level) expected[level] = 10;
    }
    for (auto [level, count] : c.expected) expected[level] = count;
    EXPECT_EQ(hist, expected);
  }
}

TEST(SparseHistograms, SampleTheirGrids) {
  // The last row and column are never sampled: a 9 x 9 plane gives the pixel (0, 0) alone.
  TestPlane<> nine(9, 9, 200);
  nine.at(0, 0) = 7;
  Hist hist{};
  EXPECT_EQ(zrClippedHistogram256(&nine, 1.0f, hist.data()), 1);
  EXPECT_EQ(hist[7], 1);
  const TestPlane<> column(1, 5, 0), seventeen(17, 17, 9), sixteen(16, 16, 9);
  EXPECT_EQ(zrClippedHistogram256(&column, 1.0f, hist.data()), 0);

  uint32_t counts[256];
  // This grid does reach the last row and column: 17 x 17 yields four samples, 16 x 16 only one.
  // The array comes in uninitialised and is reused, so the call has to clear it; leftovers would
  // make the second result 5.
  zrSparseHistogram256(&seventeen, counts);
  EXPECT_EQ(counts[9], 4u);
  zrSparseHistogram256(&sixteen, counts);
  EXPECT_EQ(counts[9], 1u);
}

TEST(Percentiles, RectangleUpperTailAndThirtyTwoLevels) {
  const TestPlane<> image = makePlane(64, 64, [](int x, int) { return x * 4; });
  const ZRRect rect{0, 0, 63, 63};
  Hist hist{}, spare{};
  spare.fill(5);
  int32_t high = -1, low = -1;
  zrHistogramRectPercentiles(&image, &rect, hist.data(), spare.data(), 2.0f, 1.5f, &high, &low);
  EXPECT_EQ(std::pair(high, low), std::pair(-1, -1));
  EXPECT_EQ(spare, Hist{});
  // Columns 0, 8, ... 56 give levels 0, 32, ... 224, eight rows each.
  zrHistogramRectPercentiles(&image, &rect, hist.data(), spare.data(), 2.0f, 0.3f, &high, &low);
  // The low share needs 0.3 x 64 = 19.2 samples, and the running count 8, 16, 24 first reaches
  // that at level 64. The high share of 2.0 is out of reach, and high then takes the low level.
  EXPECT_EQ(std::pair(high, low), std::pair(64, 64));
  zrHistogramRectPercentiles(&image, &rect, hist.data(), spare.data(), 0.75f, 0.3f, &high, &low);
  EXPECT_EQ(std::pair(high, low), std::pair(160, 64));

  EXPECT_EQ(zrHistogramUpperTail(Hist{}.data(), 0, 0.1f), 0);
  // Counted from the top, 224 and 192 hold exactly 16 of 64 samples. The tail has to exceed its
  // share of a quarter, so the answer is the next level, 160.
  EXPECT_EQ(zrHistogramUpperTail(hist.data(), 64, 0.25f), 160);

  std::array<int32_t, 32> levelsA{}, levelsB{};
  Hist one{};
  one[40] = 100;
  // Entry k asks for (k + 1) / 32 of the histogram's own total: entry 3 needs 8 of 64, which level
  // 0 supplies, and entry 4 needs 10, which takes level 32.
  EXPECT_EQ(zrHistogramPercentiles32(hist.data(), one.data(), 64, 100, levelsA.data(),
                                     levelsB.data(), 1.0f),
            1);
  EXPECT_EQ(levelsA[31], 224);
  EXPECT_EQ(levelsA[3], 0);  // 8 of 64 samples reach the first level
  EXPECT_EQ(levelsA[4], 32);
  EXPECT_TRUE(std::all_of(levelsB.begin(), levelsB.end(), [](int level) { return level == 40; }));
}

TEST(HistogramMatching, OneSourceLevelRisesAtMostSixPerStep) {
  Hist source{}, target{};
  source[10] = 1000;
  target[200] = 1000;
  uint8_t table[256];
  zrHistogramMatchLut(source.data(), target.data(), 1000, 1000, table, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(table[i], 6 * i) << i;
  // The cap shapes only the ramp below the source level. Level 10 holds the matched level itself,
  // so the table jumps there from 54 to 200.
  for (int i = 10; i < 256; ++i) EXPECT_EQ(table[i], 200) << i;

  // Mode 2 lifts the cap only for a segment that ends at 255; mode 1 ends at 255.
  target = {};
  target[255] = 1000;
  zrHistogramMatchLut(source.data(), target.data(), 1000, 1000, table, 2);
  EXPECT_EQ(table[9], 229);  // 25.5 per step, truncated
  zrHistogramMatchLut(source.data(), target.data(), 1000, 1000, table, 1);
  EXPECT_EQ(table[9], 54);
  EXPECT_EQ(table[251], 255);
}

TEST(HistogramMatching, ModeFourEndsAtTheTargetsTop) {
  Hist flat{}, target{};
  flat.fill(10);
  for (int level = 0; level <= 240; ++level) target[level] = 10;
  uint8_t table[256];
  zrHistogramMatchLut(flat.data(), target.data(), 2560, 2410, table, 0);
  // Saved now because the next call overwrites the table; mode 4 averages this entry with 239, one
  // below the target's top.
  const int before = table[254];
  zrHistogramMatchLut(flat.data(), target.data(), 2560, 2410, table, 4);
  EXPECT_EQ(table[255], 240);
  EXPECT_EQ(table[254], (before + 239) / 2);
}

TEST(Equalisation, EmptyOrTinyHistogramsGiveTheIdentity) {
  Hist hist{};
  uint8_t table[256];
  zrEqualizeHistogramLut(1000, hist.data(), table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
  hist[30] = 200;
  // 200 samples over 256 levels are less than one per level, which leaves no flat distribution to
  // aim for, so the table stays the identity.
  zrEqualizeHistogramLut(200, hist.data(), table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
  // 8 x 8 pixels sample 1 pixel: no flat target.
  const TestPlane<> small(8, 8, 77);
  zrClippedEqualizationLut(50, &small, table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
}

TEST(Equalisation, SpreadsAClippedPlaneOverTheRange) {
  Random random(3);
  const TestPlane<> plane = makePlane(320, 240, [&](int, int) { return random.between(100, 140); });
  uint8_t table[256];
  zrClippedEqualizationLut(100, &plane, table);
  EXPECT_TRUE(std::is_sorted(table, table + 256));
  // The clip spreads the 41 levels over about a hundred, which the table then spreads over all.
  EXPECT_LT(table[52], 10);
  EXPECT_NEAR(table[100], 128, 8);
  EXPECT_GT(table[148], 245);
}

TEST(ChromaSpread, MeasuresInsideTheWindow) {
  // 100 x 100: a margin of 10 on the right and at the bottom, 23 x 23 samples per plane.
  TestPlane<> u = makePlane(100, 100, [](int x, int y) { return x >= 90 || y >= 90 ? 255 : 100; });
  TestPlane<> v(100, 100, 128);
  int32_t spread = 255, offsetU = 0, offsetV = 0;
  zrMeasureChromaSpread(&u, &v, &spread, &offsetU, &offsetV, 0.9999f);
  EXPECT_EQ(offsetU, 28);
  EXPECT_EQ(offsetV, 0);
  EXPECT_EQ(spread, 28);  // Half the samples at 0, half at 28.

  const TestPlane<> empty(0, 0);
  spread = 255;
  offsetU = offsetV = 7;
  zrMeasureChromaSpread(&empty, &empty, &spread, &offsetU, &offsetV, 0.9999f);
  EXPECT_EQ(std::tuple(spread, offsetU, offsetV), std::tuple(255, 0, 0));

  // 16 pairs: only the first is read.
  TestPlane<> pairs(32, 1, 0);
  pairs.at(0, 0) = pairs.at(1, 0) = 128;
  spread = -1;
  // A neutral pair leaves the output alone instead of writing 0. The other pairs hold 0, which is
  // 128 away from neutral and would show if read.
  zrInterleavedChromaSpread(pairs.data, 16, 1, &spread, 0.9f);
  EXPECT_EQ(spread, -1);
  pairs.at(1, 0) = 131;
  zrInterleavedChromaSpread(pairs.data, 16, 1, &spread, 0.9f);
  EXPECT_EQ(spread, 3);
}

TEST(FrameHistograms, CollectsEveryFrameAndFlagsDarkOnes) {
  TestPlane<> bright(64, 32, 200), dark(64, 32, 5);
  ZRGrayImage* images[] = {&bright, &dark};
  Hist a{}, b{};
  int32_t* hists[] = {a.data(), b.data()};
  int32_t sums[2] = {};
  float shares[2] = {};
  int32_t darkFlag = 0;
  const ScopedPool pool(2);
  // Each histogram holds 16 x 4 = 64 samples, but the returned count is half of that, 32.
  EXPECT_EQ(zrCollectFrameHistograms(images, hists, sums, shares, 2, &darkFlag), 16 * 4 / 2);
  EXPECT_EQ(a[200], 64);
  EXPECT_EQ(b[5], 64);
  EXPECT_EQ(sums[1], 5 * 64);
  EXPECT_EQ(shares[0], 0.0f);
  EXPECT_EQ(shares[1], 1.0f);
  EXPECT_EQ(darkFlag, 1);
}

TEST(FrameHistograms, BrightestChannelOfOddFrames) {
  // Neutral chroma counts the luma itself; a 9-row frame samples rows 0 and 8.
  TestPlane<> y(7, 9, 90), u(3, 4, 128), v(3, 4, 128);
  ZRGrayImage *ys[] = {&y}, *us[] = {&u}, *vs[] = {&v};
  Hist hist{};
  int32_t* hists[] = {hist.data()};
  int32_t sums[1];
  EXPECT_EQ(zrMaxRgbHistograms(ys, us, vs, hists, sums, 1), 8);
  EXPECT_EQ(hist[90], 8);
  // Strong red lifts a dark pixel to its red channel.
  std::fill(v.begin(), v.end(), 228);
  zrMaxRgbHistograms(ys, us, vs, hists, sums, 1);
  // Red is 90 + (36028 >> 8) = 230, so the limit of 255 does not act; blue stays at 90 and green
  // falls.
  EXPECT_EQ(hist[std::min(90 + ((359 * 100 + 128) >> 8), 255)], 8);
}

TEST(RatioStatistics, CountsRoundedRatios) {
  TestPlane<int32_t> over(32, 1), under(32, 1);
  std::fill(over.begin(), over.end(), 520);
  std::fill(under.begin(), under.end(), 5);
  under.at(16, 0) = 0;  // a positive numerator over 0 counts at 255
  int32_t mean = -1, top = -1;
  zrRatioHistogramStats(&over, &under, &mean, &top);
  EXPECT_EQ(mean, (100 + 255) / 2);
  EXPECT_EQ(top, 255);
  const TestPlane<int32_t> empty(0, 0);
  mean = top = -1;
  zrRatioHistogramStats(&empty, &empty, &mean, &top);
  EXPECT_EQ(std::pair(mean, top), std::pair(0, -1));
}

TEST(TableApply, StripsRectanglesAndRowBands) {
  uint8_t invert[256];
  for (int i = 0; i < 256; ++i) invert[i] = static_cast<uint8_t>(255 - i);
  Random random(4);
  const TestPlane<> src = makePlane(23, 17, [&](int, int) { return random.between(0, 255); });
  // The destinations start at 1 so that a pixel no strip wrote stands out. Neither 23 nor 17
  // divides by the strip counts, which exercises the remainders.
  TestPlane<> whole(23, 17, 1), boxed(23, 17, 1), inPlace(src);
  const ScopedPool pool(3);
  zrApplyLutStrips4(&src, &whole, invert);
  // The right edge of 40 is beyond the plane and is cut to column 22. The corners are inclusive,
  // so row 9 is written.
  const ZRRect rect{5, 3, 40, 9};
  zrApplyLutStrips(&src, &boxed, &rect, invert, 5);
  zrApplyLutInPlace(&inPlace, invert, 3);
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 23; ++x) {
      ASSERT_EQ(whole.at(x, y), 255 - src.at(x, y));
      ASSERT_EQ(inPlace.at(x, y), 255 - src.at(x, y));
      const bool inside = x >= 5 && y >= 3 && y <= 9;
      ASSERT_EQ(boxed.at(x, y), inside ? 255 - src.at(x, y) : 1) << x << ", " << y;
    }
  }
  // More strips than rows: the last strip takes them all.
  const TestPlane<> shortSrc(5, 3, 10);
  TestPlane<> shortDst(5, 3, 0);
  zrApplyLutStrips4(&shortSrc, &shortDst, invert);
  EXPECT_EQ(shortDst.values(), TestPlane<>(5, 3, 245).values());
}

TEST(TableApply, RowSplitterLeavesTheRestToTheLastPart) {
  const struct {
    int rows, parts;
    std::vector<std::pair<int, int>> bands;  // first, last
  } cases[] = {
      {10, 4, {{0, 1}, {2, 3}, {4, 5}, {6, 9}}},
      {1, 4, {{0, -1}, {0, -1}, {0, -1}, {0, 0}}},
  };
  for (const auto& c : cases) {
    TestPlane<> image(4, c.rows);
    for (int part = 0; part < c.parts; ++part) {
      // The splitter narrows the job in place, so each part starts from a fresh job over all rows.
      // Both bounds are inclusive, which is why an empty band reads as 0 to -1.
      ZRLutRowsJob job{&image, nullptr, 0, c.rows - 1};
      zrSplitLutRows(part, c.parts, true, job);
      EXPECT_EQ(std::pair(job.first, job.last), c.bands[part]) << c.rows << " rows, part " << part;
    }
  }
}

}  // namespace
