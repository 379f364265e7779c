/*
 * Checks routines that convert planar YUV to RGB, send each channel through its own curve or table
 * and convert back in place. Scalar results are held to tolerances, hand-worked pixels or a run
 * with another part count, while the vector form must equal a pixel-by-pixel model byte for byte.
 * Because the calls overwrite their planes, the tests copy a frame before the call and compare
 * afterwards. Later tests cover the RGB statistics and table variant.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"
#include "tone/rgb_curves.h"
#include "tone/rgb_tone_tables.h"

namespace {

// Chroma sizes round up, so an odd luma edge still has a chroma sample. Narrow chroma bounds
// around 128 give mild colours.
struct Frame {
  TestPlane<> y, u, v;

  Frame(int width, int height, uint32_t seed, int lowChroma = 0, int highChroma = 255)
      : y(width, height),
        u((width + 1) / 2, (height + 1) / 2),
        v((width + 1) / 2, (height + 1) / 2) {
    Random random(seed);
    for (uint8_t& s : y) s = static_cast<uint8_t>(random.between(0, 255));
    for (auto* plane : {&u, &v}) {
      for (uint8_t& s : *plane) s = static_cast<uint8_t>(random.between(lowChroma, highChroma));
    }
  }
};

std::vector<uint8_t> identity() {
  std::vector<uint8_t> curve(256);
  std::iota(curve.begin(), curve.end(), 0);
  return curve;
}

std::vector<uint8_t> randomCurve(uint32_t seed) {
  Random random(seed);
  std::vector<uint8_t> curve(256);
  for (uint8_t& c : curve) c = static_cast<uint8_t>(random.between(0, 255));
  return curve;
}

TEST(RgbCurves, IdentityCurvesMoveMildColoursByOneLevel) {
  Frame frame(24, 8, 1, 118, 138);
  // Chroma within 10 of neutral shifts a channel by at most about 18, so luma from 30 to 220 keeps
  // RGB inside 0 to 255 and only rounding errors remain.
  for (uint8_t& s : frame.y) s = std::clamp<uint8_t>(s, 30, 220);
  const Frame before = frame;
  const auto curve = identity();
  zrApplyRgbCurvesPlanar(&frame.y, &frame.u, &frame.v, 0, 7, curve.data(), curve.data(),
                         curve.data(), 0, nullptr);
  for (int i = 0; i < 24 * 8; ++i) EXPECT_NEAR(frame.y.begin()[i], before.y.begin()[i], 1) << i;
  for (int i = 0; i < 12 * 4; ++i) EXPECT_NEAR(frame.u.begin()[i], before.u.begin()[i], 2) << i;
}

TEST(RgbCurves, GainModeLeavesWhiteAndScalesTheRest) {
  TestPlane<> y(4, 2, 200), u(2, 1, 128), v(2, 1, 128);
  y.at(0, 0) = 255;  // the first block keeps its chroma
  u.at(0, 0) = u.at(1, 0) = 140;
  std::vector<float> gain(256, 2.0f);
  const auto curve = identity();
  zrApplyRgbCurvesPlanar(&y, &u, &v, 0, 1, curve.data(), curve.data(), curve.data(), 1,
                         gain.data());
  EXPECT_EQ(y.at(0, 0), 255);
  EXPECT_EQ(y.at(1, 0), 255);  // min(2 x 200, 255); Cb 140 keeps the colour inside the range
  // The top-left pixel decides for its block's chroma: it is white, so Cb stays 140 although the
  // pixel beside it was scaled.
  EXPECT_EQ(u.at(0, 0), 140);
  EXPECT_NE(u.at(1, 0), 140);
}

TEST(RgbCurves, SplitterKeepsEvenBandsFromTheFirstRow) {
  const struct {
    int first, last, parts;
    std::vector<std::pair<int, int>> bands;
  } cases[] = {
      {0, 9, 4, {{0, 1}, {2, 3}, {4, 5}, {6, 9}}},
      {4, 13, 4, {{4, 5}, {6, 7}, {8, 9}, {10, 13}}},
      {0, 3, 4, {{0, 1}, {2, 3}, {4, 3}, {4, 3}}},
  };
  for (const auto& c : cases) {
    for (int part = 0; part < c.parts; ++part) {
      ZRRgbCurveJob job{};
      job.firstRow = c.first;
      job.lastRow = c.last;
      // Two luma rows share one chroma row, so bands start an even distance from the first row and
      // no pair is divided. 4 rows over 4 parts therefore fill two parts and leave the other two
      // empty.
      zrSplitRgbCurveRows(part, c.parts, true, job);
      if (c.bands[part].second < c.bands[part].first) {
        EXPECT_LT(job.lastRow, job.firstRow);
      } else {
        EXPECT_EQ(std::pair(job.firstRow, job.lastRow), c.bands[part]) << part;
      }
    }
  }
  ZRRgbCurveJob job{};
  job.lastRow = 479;
  zrSplitRgbCurveRows(7, 8, true, job);
  EXPECT_EQ(std::pair(job.firstRow, job.lastRow), std::pair(420, 479));
}

TEST(RgbCurves, ParallelJobMatchesOneCallAndLeavesTheOddEdge) {
  const auto r = randomCurve(1), g = randomCurve(2), b = randomCurve(3);
  Frame single(31, 21, 4), pooled = single;
  const Frame before = single;
  std::vector<float> gain(256, 1.3f);
  zrApplyRgbCurvesPlanarJob(1, &single.y, &single.u, &single.v, 0, 20, r.data(), g.data(), b.data(),
                            1, gain.data());
  {
    const ScopedPool pool(4);
    zrApplyRgbCurvesPlanarJob(4, &pooled.y, &pooled.u, &pooled.v, 0, 20, r.data(), g.data(),
                              b.data(), 1, gain.data());
  }
  EXPECT_EQ(pooled.y.values(), single.y.values());
  EXPECT_EQ(pooled.u.values(), single.u.values());
  // Row 20 and column 30 have no partner for a 2 x 2 block and stay as they are, as does chroma
  // column 15, which serves column 30 alone.
  for (int x = 0; x < 31; ++x) EXPECT_EQ(single.y.at(x, 20), before.y.at(x, 20));
  for (int y = 0; y < 21; ++y) EXPECT_EQ(single.y.at(30, y), before.y.at(30, y));
  EXPECT_EQ(single.u.at(15, 3), before.u.at(15, 3));
}

// The vector form, one pixel at a time from its definition: 16 straight pieces per curve,
// saturating Q7 colour sums in the order written, and the luma pulled to white above 250.
struct Approximation {
  std::vector<uint8_t> r, g, b;

  // Reads the curve only at the first and last entry of each piece. With 0 at entry 0 and 30 at
  // entry 15 the slope is 480 / 15 = 32 sixteenths, and value 7 gives 32 x 7 >> 4 = 14.
  static int piece(const std::vector<uint8_t>& c, int value) {
    const int k = value >> 4;
    const int rise = (c[16 * k + 15] - c[16 * k]) * 16;
    // A falling piece stays flat at its first entry. Only the low 8 bits of the slope are kept: a
    // rise of 240 makes 256, which becomes 0.
    const int slope = rise < 0 ? 0 : static_cast<int>(static_cast<double>(rise) / 15.0) & 255;
    return (c[16 * k] + ((slope * (value & 15)) >> 4)) & 255;
  }
  static int sat16(int value) { return std::clamp(value, -32768, 32767); }
  static int byte(int q7) { return std::clamp((q7 + 64) >> 7, 0, 255); }

  void apply(Frame& f, int width) const {
    for (int top = 0; top + 1 < f.y.height; top += 2) {
      for (int x = 0; x + 1 < width; x += 2) {
        uint8_t& cbOut = f.u.at(x / 2, top / 2);
        uint8_t& crOut = f.v.at(x / 2, top / 2);
        const int cb = cbOut - 128, cr = crOut - 128;
        int firstR = 0, firstG = 0, firstB = 0;
        for (int k = 0; k < 2; ++k) {
          for (int i = 0; i < 2; ++i) {
            uint8_t& luma = f.y.at(x + i, top + k);
            const int s = luma * 128;
            const int red = piece(r, byte(sat16(s + 179 * cr)));
            // Saturating after each step matters: luma 255, Cb 0 and Cr 255 reach 38272, are held
            // at 32767 and end at 166, where a single sum would give 209.
            const int green = piece(g, byte(sat16(sat16(s - 44 * cb) - 91 * cr)));
            const int blue = piece(b, byte(sat16(s + 227 * cb)));
            if (k == 0 && i == 0) firstR = red, firstG = green, firstB = blue;
            const int mixed = (37 * red + 89 * green + 64) >> 7;
            // The weights above sum to 126 of 128, so RGB white mixes to 251. At luma 255 the pull
            // is 125, and (125 x 255 + 3 x 251 + 64) >> 7 = 255; up to luma 250 it is 0.
            const int pull = 25 * std::max(luma - 250, 0);
            luma = static_cast<uint8_t>((pull * 255 + (128 - pull) * mixed + 64) >> 7);
          }
        }
        // Chroma comes from the curved RGB of the block's top-left pixel alone. 16448 is 128 x 128
        // + 64, the neutral level plus rounding.
        cbOut = static_cast<uint8_t>(
            std::clamp((-21 * firstR - 42 * firstG + 63 * firstB + 16448) >> 7, 0, 255));
        crOut = static_cast<uint8_t>(
            std::clamp((64 * firstR - 53 * firstG - 10 * firstB + 16448) >> 7, 0, 255));
      }
    }
  }
};

TEST(RgbCurvesVector, FollowsItsDefinitionAtEveryWidth) {
  auto falling = randomCurve(9);
  std::sort(falling.begin(), falling.end(), std::greater<>());
  const Approximation curves{randomCurve(7), falling, randomCurve(8)};
  for (const int width : {16, 18, 34, 6, 64}) {
    SCOPED_TRACE(width);
    Frame frame(width, 6, static_cast<uint32_t>(width));
    frame.y.at(0, 0) = 255;
    frame.u.at(0, 0) = 0;
    frame.v.at(0, 0) = 255;
    Frame expected = frame;
    curves.apply(expected, width);
    zrApplyRgbCurvesPlanarNEON(&frame.y, &frame.u, &frame.v, 0, 5, curves.r.data(), curves.g.data(),
                               curves.b.data());
    EXPECT_EQ(frame.y.values(), expected.y.values());
    EXPECT_EQ(frame.u.values(), expected.u.values());
    EXPECT_EQ(frame.v.values(), expected.v.values());
  }
}

TEST(RgbStatistics, HistogramsDifferencesAndDistances) {
  TestPlane<> y = makePlane(32, 32, [](int x, int) { return 100 + x; }), u(16, 16, 128),
              v(16, 16, 128);
  int32_t r[256], g[256], b[256];
  float share = -1;
  EXPECT_EQ(zrRgbHistogramsYuv(&y, &u, &v, r, g, b, &share), 4);
  EXPECT_EQ(r[100], 2);
  EXPECT_EQ(g[116], 2);
  EXPECT_EQ(share, 1.0f);
  const TestPlane<> empty(0, 0);
  EXPECT_EQ(zrRgbHistogramsYuv(&y, &empty, &empty, r, g, b, &share), 0);
  EXPECT_EQ(share, 0.0f);

  int32_t rb[512], rg[512], gb[512];
  // Grey: every difference is 0; the fraction keeps the samples up to the first luma level.
  EXPECT_EQ(zrRgbDifferenceHistograms(&y, &u, &v, rb, rg, gb, 1.0f, 0.1f), 2);
  // Index 255 stands for a difference of 0, which leaves the entries below it for negative
  // differences.
  EXPECT_EQ(rb[255], 2);
  EXPECT_EQ(zrRgbDifferenceHistograms(&y, &u, &v, rb, rg, gb, 1.0f, 1.0f), 4);

  const int32_t a[] = {5, 0}, c[] = {0, 5};
  EXPECT_EQ(zrCumulativeHistogramDistance(a, 5, a, 5, 2), 0.0f);
  EXPECT_EQ(zrCumulativeHistogramDistance(a, 5, c, 5, 2), 1.0f);
  EXPECT_EQ(zrCumulativeHistogramDistance(a, 5, c, 5, 0), 0.0f);
}

TEST(RgbToneTables, IdentityIsCloseAndBrightPixelsCanBeSkipped) {
  Frame frame(20, 6, 11, 120, 136);
  for (uint8_t& s : frame.y) s = std::clamp<uint8_t>(s, 30, 220);
  const Frame before = frame;
  const auto lut = identity();
  // The end row is exclusive here and is also the return value, while zrApplyRgbCurvesPlanar takes
  // an inclusive last row.
  EXPECT_EQ(zrApplyRgbLutsPlanarRows(&frame.y, &frame.u, &frame.v, 0, 6, lut.data(), lut.data(),
                                     lut.data(), 0),
            6);
  for (int i = 0; i < 120; ++i) EXPECT_NEAR(frame.y.begin()[i], before.y.begin()[i], 2) << i;

  TestPlane<> y(4, 2, 100), u(2, 1, 150), v(2, 1, 110);
  y.at(0, 0) = 252;
  const auto darker = randomCurve(12);
  zrApplyRgbLutsPlanarRows(&y, &u, &v, 0, 2, darker.data(), darker.data(), darker.data(), 1);
  // With the last argument at 1, luma 252 is skipped and the block's chroma with it, but the
  // neighbour at 100 is still mapped.
  EXPECT_EQ(y.at(0, 0), 252);
  EXPECT_EQ(u.at(0, 0), 150);
  EXPECT_NE(y.at(1, 0), 100);
  EXPECT_EQ(
      zrApplyRgbLutsPlanarRows(&y, &u, &v, 2, 2, darker.data(), darker.data(), darker.data(), 0),
      2);
}

}  // namespace
