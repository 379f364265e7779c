/*
 * Checks a range-weighted smoothing of 8-bit planes, from its parts up to the whole call. The
 * first tests hold the weight table, the division of rows among parts and the guide weight to
 * fixed numbers. The later ones run the complete smoothing, mostly through a helper that supplies
 * fresh destination and work planes, and judge it by properties: flat planes stay flat, noise
 * falls, the step holds. The last test fills a job by hand and runs the final pass alone, so it
 * must also build the table that the pass reads.
 */
#include "filters/luma/multi_scale_smooth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/even_row_split.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(ExpWeightTable, FollowsTheTwoGaussiansAndIsSymmetric) {
  // A table holds 64 at no difference and is indexed by 255 + difference, so -255 lands on 0 and
  // +255 on 510. A larger sigma falls more slowly: at a difference of 10, sigma 1 leaves 0, sigma
  // 8 leaves 35 and sigma 30 leaves 60.
  const struct {
    int sigma;
    std::vector<std::pair<int, int>> weights;  // (difference, weight)
  } cases[] = {
      {8,
       {{0, 64}, {1, 63}, {2, 61}, {3, 59}, {4, 56}, {5, 52}, {6, 48}, {10, 35}, {59, 1}, {60, 0}}},
      {16, {{0, 64}, {1, 63}, {3, 62}, {7, 57}, {10, 52}, {119, 1}, {120, 0}}},
      {1, {{0, 64}, {1, 41}, {2, 25}, {5, 6}, {10, 0}}},
      {30, {{0, 64}, {1, 63}, {2, 63}, {5, 62}, {10, 60}, {100, 15}}},
  };
  for (const auto& c : cases) {
    ZRExpWeightLut512 table;
    zrBuildExpWeightLut(table.data(), c.sigma);
    for (auto [difference, weight] : c.weights) {
      EXPECT_EQ(table[255 + difference], weight) << c.sigma << ", " << difference;
      EXPECT_EQ(table[255 - difference], weight) << c.sigma << ", " << -difference;
    }
  }
  // Two tables lie back to back, the first sigma's from 0 and the second's from 512. The 6 and 15
  // are the sigma 1 and sigma 30 weights listed above for differences of 5 and 100.
  std::array<int32_t, 1024> pair;
  zrBuildExpWeightLutPair(pair.data(), 1, 30);
  EXPECT_EQ(pair[255 + 5], 6);
  EXPECT_EQ(pair[512 + 255 + 100], 15);
}

TEST(EvenRowSplit, CutsOnEvenRowsInEqualOrShrinkingShares) {
  // The guided shares shrink by quarters of the part count: the first quarter gets 60% of the 1000
  // rows, the next 60% of the remaining 400, the third 60% of the remaining 160 and the last the
  // 64 left over. With eight parts, two split each quarter, so 600 becomes 300 and 300.
  const ZRSpan guided[] = {{0, 300},   {300, 600}, {600, 720}, {720, 840},
                           {840, 888}, {888, 936}, {936, 968}, {968, 1000}};
  for (int part = 0; part < 8; ++part) {
    ZRRangeSmoothJob job{};
    // lastRow goes in as the row count and comes back as the end of the part's share, so it must
    // be set afresh before each split.
    job.lastRow = 1000;
    zrSplitEvenRows(part, 8, true, job);
    EXPECT_EQ((ZRSpan{job.firstRow, job.lastRow}), guided[part]) << part;
    ZRRangeSmoothJob direct{};
    direct.lastRow = 1000;
    zrSplitEvenRowsGuided(part, 8, direct);
    EXPECT_EQ((ZRSpan{direct.firstRow, direct.lastRow}), guided[part]) << part;
  }
  // The cuts fall at 33.3 and 66.7 and are lowered to the even rows 32 and 66.
  const ZRSpan even[] = {{0, 32}, {32, 66}, {66, 100}};
  for (int part = 0; part < 3; ++part) {
    EXPECT_EQ(zrEvenRowSplit(part, 3, false, {0, 100}), even[part]) << part;
  }
  // 101 rows in four: cuts at 25.25, 50.5 and 75.75 made even, the odd end rounded down.
  const ZRSpan uniform[] = {{0, 24}, {24, 50}, {50, 74}, {74, 100}};
  for (int part = 0; part < 4; ++part) {
    ZRRangeSmoothJob job{};
    job.lastRow = 101;
    zrSplitEvenRowsUniform(part, 4, job);
    EXPECT_EQ((ZRSpan{job.firstRow, job.lastRow}), uniform[part]) << part;
  }
  // Guided over 32 parts: the first quarter's starts, then 30, 12 and 8 rows a part.
  const int starts[] = {0, 74, 150, 224, 300, 374, 450, 524, 600};
  // Eight parts share the first 600 rows, 75 each, and odd cuts go down by one: 75 to 74, 225 to
  // 224.
  for (int part = 0; part < 9; ++part) {
    EXPECT_EQ(zrGuidedEvenRowSplit(part, 32, {0, 1000}).first, starts[part]) << part;
  }
  EXPECT_EQ(zrGuidedEvenRowSplit(15, 32, {0, 1000}), (ZRSpan{810, 840}));
  EXPECT_EQ(zrGuidedEvenRowSplit(23, 32, {0, 1000}), (ZRSpan{924, 936}));
  EXPECT_EQ(zrGuidedEvenRowSplit(31, 32, {0, 1000}), (ZRSpan{992, 1000}));
  // An odd end is rounded down; one part takes it all.
  EXPECT_EQ(zrEvenRowSplit(0, 1, false, {0, 101}), (ZRSpan{0, 100}));
  // A part number below zero gets an empty span.
  EXPECT_EQ(zrEvenRowSplit(-1, 4, true, {0, 100}), (ZRSpan{0, 0}));
}

// Strengths below 1 count as 1 and give 1800; from 10 up the weight stays at 1 and doesn't reach
// 0.
TEST(MultiScaleGuideWeight, FallsWithTheStrengthAndNeverVanishes) {
  const std::pair<float, int> cases[] = {{1.0f, 1800}, {2.5f, 633},  {10.0f, 1},   {14.0f, 1},
                                         {5.0f, 200},  {0.5f, 1800}, {0.0f, 1800}, {-2.0f, 1800}};
  for (auto [strength, weight] : cases)
    EXPECT_EQ(zrMultiScaleGuideWeight(strength), weight) << strength;
}

// The destination starts at 1 so that untouched padding can be recognised. outPad widens only the
// destination; the work planes keep the image's own width.
struct SmoothPlanes {
  TestPlane<uint8_t> dst;
  TestPlane<uint8_t> workA;
  TestPlane<uint8_t> workB;
  SmoothPlanes(int width, int height, int outPad = 0)
      : dst(width + outPad, height, 1), workA(width, height), workB(width, height) {}
};

// Filters src into new planes without row padding and returns a copy of the result, so no work
// data carries over from one call to the next.
TestPlane<uint8_t> smooth(const TestPlane<uint8_t>& src, float strength, int cores,
                          const ZRGrayImage* mask = nullptr) {
  SmoothPlanes planes(src.width, src.height);
  zrMultiScaleRangeSmooth(&src, &planes.dst, &planes.workA, &planes.workB, strength, 0, cores,
                          mask);
  return planes.dst;
}

// Averaging equal values must give the same value back whatever the weights, so a changed pixel
// points to a rounding or border error. The sizes take in 48 x 48, odd sides, and planes narrower
// than 48, which are copied.
TEST(MultiScaleRangeSmooth, KeepsFlatPlanesAtEverySizeStrengthAndCoreCount) {
  const ScopedPool pool(4);
  const TestPlane<uint8_t> mask(13, 13, 8);
  for (auto [width, height] : {std::pair{48, 48}, {64, 50}, {101, 77}, {47, 90}, {20, 20}}) {
    const TestPlane<uint8_t> flat(width, height, 137);
    for (float strength : {1.0f, 5.5f, 10.0f}) {
      for (int cores : {1, 8}) {
        EXPECT_TRUE(samePixels(smooth(flat, strength, cores), flat))
            << width << " x " << height << ", " << strength << ", " << cores;
        EXPECT_TRUE(samePixels(smooth(flat, strength, cores, &mask), flat));
      }
    }
  }
}

// A step from 50 to 170 under noise.
TestPlane<uint8_t> noisyStep(int width, int height, uint32_t seed) {
  // A fixed seed gives the same plane on every call.
  Random random(seed);
  return makePlane(width, height, [&](int x, int) {
    return std::clamp(
        static_cast<int>(std::lround((x < width / 2 ? 50 : 170) + 7 * random.normal())), 0, 255);
  });
}

// Returns the root mean square distance from the ideal 50 and 170, and the mean jump between the
// two middle columns. Columns within 12 of the middle are left out of the first figure so that
// blur at the step isn't counted as noise. The plane must be wider than 25 columns, or count stays
// 0 and the division has no meaning.
std::pair<double, double> noiseAndStep(const TestPlane<uint8_t>& plane) {
  const int middle = plane.width / 2;
  double squares = 0;
  int count = 0;
  double step = 0;
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 0; x < plane.width; ++x) {
      if (std::abs(x - middle) > 12) {
        const int flat = x < middle ? 50 : 170;
        squares += (plane.at(x, y) - flat) * (plane.at(x, y) - flat);
        ++count;
      }
    }
    step += plane.at(middle, y) - plane.at(middle - 1, y);
  }
  return {std::sqrt(squares / count), step / plane.height};
}

TEST(MultiScaleRangeSmooth, LowersNoiseMoreWithStrengthAndKeepsTheStep) {
  const ScopedPool pool(4);
  const TestPlane<uint8_t> src = noisyStep(128, 96, 3);
  const auto [noiseBefore, stepBefore] = noiseAndStep(src);
  double previous = noiseBefore;
  // The strengths must rise through the list, as each result has to be less noisy than the one
  // before, starting from the unfiltered plane.
  for (float strength : {1.0f, 4.0f, 10.0f}) {
    const auto [noise, step] = noiseAndStep(smooth(src, strength, 8));
    EXPECT_LT(noise, previous) << strength;
    // Across the step only the strong end's offset table lends any weight.
    EXPECT_GT(step, 0.9 * stepBefore) << strength;
    previous = noise;
  }
  EXPECT_LT(previous, noiseBefore / 2);
}

TEST(MultiScaleRangeSmooth, RepeatsOnOneCoreCountAndWorksInPlace) {
  const ScopedPool pool(4);
  const TestPlane<uint8_t> src = noisyStep(96, 64, 5);
  // Runs are compared only within one core count; 1 and 8 cores aren't required here to agree with
  // each other.
  for (int cores : {1, 8}) {
    const TestPlane<uint8_t> first = smooth(src, 7.0f, cores);
    EXPECT_TRUE(samePixels(smooth(src, 7.0f, cores), first));
    TestPlane<uint8_t> inPlace(src);
    SmoothPlanes planes(96, 64);
    // Source and destination are one plane, so a pass that read pixels already overwritten would
    // differ from the separate run.
    zrMultiScaleRangeSmooth(&inPlace, &inPlace, &planes.workA, &planes.workB, 7.0f, 0, cores,
                            nullptr);
    EXPECT_TRUE(samePixels(inPlace, first)) << cores;
  }
}

TEST(MultiScaleRangeSmooth, OddSizesCopyTheLastRowAndColumnAndPadsStayUntouched) {
  const TestPlane<uint8_t> src = noisyStep(67, 51, 9);
  const TestPlane<uint8_t> filtered = smooth(src, 6.0f, 1);
  for (int y = 0; y < 51; ++y) EXPECT_EQ(filtered.at(66, y), src.at(66, y)) << y;
  for (int x = 0; x < 67; ++x) EXPECT_EQ(filtered.at(x, 50), src.at(x, 50)) << x;
  EXPECT_LT(noiseAndStep(filtered).first, noiseAndStep(src).first);

  // Destination rows are 67 + 5 = 72 bytes apart while the view still says 67 wide, so the padding
  // is passed on its own.
  SmoothPlanes padded(67, 51, 5);
  ZRGrayImage paddedView{67, 51, padded.dst.data};
  zrMultiScaleRangeSmooth(&src, &paddedView, &padded.workA, &padded.workB, 6.0f, 5, 1, nullptr);
  for (int y = 0; y < 51; ++y) {
    for (int x = 0; x < 72; ++x) {
      const uint8_t expected = x < 67 ? filtered.at(x, y) : 1;
      ASSERT_EQ(padded.dst.data[y * 72 + x], expected) << x << ", " << y;
    }
  }
}

TEST(MultiScaleRangeSmooth, SmallPlanesAreCopiedAndMismatchedOnesRefused) {
  const TestPlane<uint8_t> small = randomPlane(47, 60, 2);
  EXPECT_TRUE(samePixels(smooth(small, 10.0f, 1), small));
  const TestPlane<uint8_t> src = randomPlane(48, 48, 2);
  TestPlane<uint8_t> dst(48, 48, 4);
  TestPlane<uint8_t> work(48, 48);
  TestPlane<uint8_t> narrow(40, 48);
  // First one plane serves as both work planes, then the second work plane is 40 wide where the
  // image is 48. Both calls must return without writing, so dst keeps its 4.
  zrMultiScaleRangeSmooth(&src, &dst, &work, &work, 5.0f, 0, 1, nullptr);
  zrMultiScaleRangeSmooth(&src, &dst, &work, &narrow, 5.0f, 0, 1, nullptr);
  EXPECT_TRUE(samePixels(dst, TestPlane<uint8_t>(48, 48, 4)));
}

// The last pass alone, over coarse samples that all differ from the source by 255.
TEST(MultiScaleRangeSmoothFinal, ALoneExtremePixelYieldsOnlyToTheOffsetTable) {
  const struct {
    int pixel;
    int coarse;
    float strength;
    int expected;
  } cases[] = {{255, 0, 1.0f, 255}, {255, 0, 10.0f, 5}, {0, 255, 10.0f, 0}, {0, 255, 1.0f, 0}};
  for (const auto& c : cases) {
    TestPlane<uint8_t> src(48, 48, static_cast<uint8_t>(c.pixel));
    const TestPlane<uint8_t> coarse(48, 48, static_cast<uint8_t>(c.coarse));
    TestPlane<uint8_t> dst(48, 48);
    ZRExpWeightLut512 table;
    zrBuildExpWeightLut(table.data(), 16);
    // At a distance of 255 the table gives 0, so at strength 1 the pixel keeps its value. Above 5,
    // entries 0 to 509 gain 10 but 510 doesn't. The index is 255 + coarse - pixel: for 255 among 0
    // it is 0, which now weighs 10 and pulls the pixel down to 5; for 0 among 255 it is 510, which
    // still weighs nothing.
    if (c.strength > 5.0f) {
      for (int i = 0; i < 510; ++i) table[i] += 10;
    }
    ZRRangeSmoothJob job{};
    job.step = 2;
    job.rowStep = 1;
    job.width = 48;
    job.height = 48;
    // The coarse plane is what gets averaged and the source is the guide. With lastRow equal to
    // the height, this one job covers the whole plane.
    job.input = &coarse;
    job.output = &dst;
    job.guide = &src;
    job.lastRow = 48;
    job.table = table.data();
    job.strength = c.strength;
    zrMultiScaleRangeSmoothFinal(job);
    EXPECT_TRUE(samePixels(dst, TestPlane<uint8_t>(48, 48, static_cast<uint8_t>(c.expected))))
        << c.pixel << " among " << c.coarse << " at " << c.strength;
  }
}

}  // namespace
