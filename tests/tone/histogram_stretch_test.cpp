/*
 * Checks the automatic stretch stage by stage: clipping the histogram, building the curve from it,
 * and applying the curve to a frame. plainStretchCurve restates the curve step by step, and the
 * builder must match it in all 256 entries; it borrows the clipping routine, which has a test of
 * its own. The frame tests then compare the stretch with the gain kernel run on the same curve,
 * and one core with the pool. The histogram and the planes are passed as writable data, so the
 * tests work on fresh copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"
#include "tone/histogram_stretch.h"
#include "tone/tone_gain.h"

namespace {

bool isIdentity(const uint8_t curve[256]) {
  for (int i = 0; i < 256; ++i) {
    if (curve[i] != i) return false;
  }
  return true;
}

// A bell of levels around 110 with full-range tails.
TestPlane<> scenePlane(int width, int height, uint32_t seed) {
  Random random(seed);
  return makePlane(width, height, [&](int, int) {
    // The normal draw reaches about 3.45 either way, so levels run from about -45 to 265 before
    // the clamp gathers both tails at 0 and 255.
    return std::clamp(static_cast<int>(110 + 45 * random.normal()), 0, 255);
  });
}

TEST(StretchCurve, StrengthZeroOrTooFewSamplesGiveTheIdentity) {
  // 40 samples still give the identity and 41 are the first that do not, whatever the strength
  // above 0.
  const struct {
    int strength, samples;
    bool identity;
  } cases[] = {{0, 5000, true}, {10, 36, true}, {10, 40, true}, {10, 41, false}, {3, 5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "strength " << c.strength << ", " << c.samples);
    int32_t hist[256] = {};
    for (int i = 0; i < c.samples; ++i) ++hist[60 + i % 120];
    int32_t before[256];
    std::copy_n(hist, 256, before);
    uint8_t curve[256];
    zrBuildStretchCurve(c.strength, 0, curve, 0, hist, 0);
    EXPECT_EQ(isIdentity(curve), c.identity);
    // An untouched histogram is expected only where the curve is the identity.
    if (c.identity) {
      EXPECT_TRUE(std::equal(hist, hist + 256, before));
    }
  }
}

// Bins below 100 may hold 4 x 0.006205 of the samples: 24 of 1000. The excess of bin 50 fills the
// neighbours outwards, the lower one first, and the last 16 land in bin 29.
TEST(StretchCurve, ClippingSpreadsAFullBinOverItsNeighbours) {
  int32_t hist[256] = {};
  hist[50] = 1000;
  zrClipHistogramToTarget(hist, 1000);
  for (int level = 0; level < 256; ++level) {
    // Bins 30 to 70 are 41 bins of 24, or 984 samples. The other 16 go to bin 29 rather than 71
    // because the lower neighbour has its turn first, and the total stays 1000.
    const int expected = level >= 30 && level <= 70 ? 24 : level == 29 ? 16 : 0;
    EXPECT_EQ(hist[level], expected) << level;
  }
}

// The curve written out plainly from a clipped histogram: knots where the running count passes
// the target fractions, the pull-back, the blend with the straight stretch and the slope-limited
// segments. The clipping itself is the routine tested above.
std::array<uint8_t, 256> plainStretchCurve(int strength, int mode, int targetSet,
                                           const int32_t (&input)[256]) {
  // Output levels of the 13 knots. A knot's input level is where the running count passes the
  // target fraction of the same index: in the first set, index 5 sends the level where 50.18% of
  // the samples are passed towards 126.
  static constexpr int kOutputs[13] = {1, 26, 51, 76, 101, 126, 151, 176, 195, 220, 232, 249, 250};
  static constexpr float kBell[13] = {0.000709f, 0.025755f, 0.088448f, 0.197090f, 0.340844f,
                                      0.501806f, 0.660792f, 0.800025f, 0.905302f, 0.968802f,
                                      0.996455f, 0.998582f, 1.0f};
  static constexpr float kPlain[13] = {0.0001f, 0.005f, 0.08f, 0.2f,  0.3f,   0.45f, 0.62f,
                                       0.74f,   0.86f,  0.97f, 0.99f, 0.999f, 1.0f};
  // Works on a copy, because the caller hands the same histogram to the builder afterwards.
  int32_t hist[256];
  std::copy_n(input, 256, hist);
  const int n = std::accumulate(hist, hist + 256, 0);
  zrClipHistogramToTarget(hist, n);
  int cum[256];
  std::partial_sum(hist, hist + 256, cum);
  const float s = float(strength) / 10.0f;

  // Mode 1 first scales the levels so that the white point, the first level with more than 99.95%
  // of the samples at or below it, moves towards 255. White 200 gives 255 / 200 = 1.275 at
  // strength 10 but 255 / 227 at strength 5. The floor of 32 keeps the factor below 8, also when
  // no level qualifies.
  float pre = 1.0f;
  if (mode == 1) {
    int white = -1;
    for (int i = 0; i < 256 && white < 0; ++i) {
      if (double(cum[i]) > 0.9995 * n) white = i;
    }
    if (white < 255) {
      const int level = white < 0 ? 32 : std::max(white, 32);
      pre = 255.0f / float(int(s * float(level) + (1.0f - s) * 255.0f));
    }
  }

  const float* targets = targetSet >= 1 ? kBell : kPlain;
  int kn[13];
  // Knots whose target is not passed stay at 255. The last target is 1 and the comparison is
  // strict, so knot 12 stays there unless the clipped count exceeds n.
  std::fill_n(kn, 13, 255);
  int k = 0;
  for (int level = 0; level < 256; ++level) {
    // Reads the count as if the levels had been multiplied by the factor: with a factor of 2,
    // level 100 sees the count at level 50.
    const int c = cum[int(std::min(float(level) / pre, 255.0f))];
    // A loop, because one crowded level can pass several targets at once; those knots then share
    // it.
    while (k <= 12 && targets[k] * float(n) < float(c)) {
      // The first knot goes one level lower, so that the level that passes its target lies above
      // the start of the curve.
      kn[k] = k == 0 && level > 0 ? level - 1 : level;
      ++k;
    }
  }

  // A knot above its output level darkens the samples in between. If these are more than a tenth
  // of all, the knot moves down until at most a tenth remain. The walk ends at the output level at
  // the latest, as the count there is within the limit.
  const int slack = int(0.1f * float(cum[255]));
  for (k = 0; k <= 12; ++k) {
    if (cum[kn[k]] - cum[kOutputs[k]] > slack) {
      int c = kn[k] - 1;
      while (cum[c] > cum[kOutputs[k]] + slack) --c;
      kn[k] = c;
    }
    // Moving one knot down can put it below its predecessor; the input levels must not fall from
    // knot to knot.
    if (k >= 1) kn[k] = std::max(kn[k], kn[k - 1]);
  }

  // The straight stretch runs from (first knot, 1) to (last knot, 250), and 62001 is 249 squared.
  // Each knot is projected onto that line at a right angle. With a first knot of 0 and a span of
  // 249, the knot (100, 151) lands on (125, 126).
  const int span = kn[12] - kn[0];
  const int q = 62001 + span * span;
  int X[13], Y[13];
  for (k = 0; k <= 12; ++k) {
    const int a = (kOutputs[k] - 1) * 249 + span * (kn[k] - kn[0]);
    const float px = float(a * span) / float(q) + float(kn[0]);
    const float py = float(a * 249) / float(q) + 1.0f;
    // Strength 10 keeps the knots themselves, and lower strengths draw them towards the line. At
    // strength 5 the knot above becomes (112, 138) after truncation.
    X[k] = int((1.0f - s) * px + s * float(kn[k]));
    Y[k] = int((1.0f - s) * py + s * float(kOutputs[k]));
  }
  // The last knot projects onto itself, but float rounding and truncation could put it one lower,
  // so it is set exactly.
  X[12] = kn[12];
  Y[12] = 250;

  std::array<uint8_t, 256> curve{};
  // The running output carries over between segments. Where a slope was limited, the next segment
  // starts from the value actually reached and aims at its own knot from there.
  float o = 1.0f;
  for (int j = 1; j <= 12; ++j) {
    float slope = X[j] != X[j - 1] ? (float(Y[j]) - o) / float(X[j] - X[j - 1]) : 1.0f;
    // Entries are multiplied by pre when stored, so dividing the upper limit by it caps the
    // finished curve at 5 output levels per input level.
    slope = std::min(std::max(slope, 0.1f), 5.0f / pre);
    // Entries below the first knot are never written and keep their 0; a segment of no width
    // writes nothing.
    for (int x = X[j - 1]; x < X[j]; ++x) {
      curve[x] = uint8_t(std::min(int(pre * o), 255));
      o += slope;
    }
  }
  for (int x = X[12]; x < 256; ++x) curve[x] = 250;
  return curve;
}

// Histograms of bells, a lopsided dark frame and a bright one with a few highlights, through every
// mode, target set and a spread of strengths.
TEST(StretchCurve, EqualsThePlainStatement) {
  Random random(21);
  const auto bell = [&](float centre, float width, int samples) {
    std::array<int32_t, 256> hist{};
    for (int i = 0; i < samples; ++i) {
      ++hist[std::clamp(int(centre + width * random.normal()), 0, 255)];
    }
    return hist;
  };
  std::vector<std::array<int32_t, 256>> hists = {bell(110, 45, 1200), bell(40, 12, 5000),
                                                 bell(200, 20, 800), bell(128, 90, 300)};
  // Three samples at 255 are far more than the 0.05% of 803 that mode 1 lets lie above the white
  // point.
  hists[2][255] += 3;
  for (size_t h = 0; h < hists.size(); ++h) {
    for (const int mode : {0, 1}) {
      for (const int targetSet : {0, 1}) {
        for (const int strength : {1, 3, 7, 10}) {
          SCOPED_TRACE(testing::Message() << "histogram " << h << ", mode " << mode << ", set "
                                          << targetSet << ", strength " << strength);
          int32_t hist[256];
          std::copy(hists[h].begin(), hists[h].end(), hist);
          // Must come before the builder runs, since that gets the histogram as writable data.
          const auto expected = plainStretchCurve(strength, mode, targetSet, hist);
          uint8_t curve[256];
          zrBuildStretchCurve(strength, 0, curve, mode, hist, targetSet);
          // Compared as ints so that a failure prints numbers instead of characters.
          EXPECT_EQ(std::vector<int>(curve, curve + 256),
                    std::vector<int>(expected.begin(), expected.end()));
        }
      }
    }
  }
}

TEST(StretchCurve, CurveRisesToTwoHundredFifty) {
  const TestPlane<> y = scenePlane(640, 480, 3);
  for (const int mode : {0, 1}) {
    for (const int targetSet : {0, 1}) {
      for (const int strength : {1, 5, 10}) {
        SCOPED_TRACE(testing::Message() << mode << " " << targetSet << " " << strength);
        uint8_t curve[256];
        zrComputeStretchCurve(strength, &y, curve, mode, targetSet);
        // The curve starts at output 1 from the first knot and may pass 250 on its last slope
        // before the top entry holds it there.
        EXPECT_LE(curve[0], 1);
        EXPECT_EQ(curve[255], 250);
        EXPECT_TRUE(std::is_sorted(curve, curve + 255));
        EXPECT_LT(curve[60], curve[160]);
      }
    }
  }
}

TEST(HistogramStretch, SameBytesOnOneCoreAndOnThePool) {
  const TestPlane<> y = scenePlane(160, 120, 5);
  Random random(6);
  const TestPlane<> u = makePlane(80, 60, [&](int, int) { return random.between(90, 170); });
  const TestPlane<> v = makePlane(80, 60, [&](int, int) { return random.between(90, 170); });
  TestPlane<> y1(y), u1(u), v1(v), y4(y), u4(u), v4(v);
  zrHistogramStretch(&y1, &u1, &v1, 7, 4, 1, 1.5f, 1, 1.0f, 0, nullptr);
  {
    const ScopedPool pool(4);
    zrHistogramStretch(&y4, &u4, &v4, 7, 4, 4, 1.5f, 1, 1.0f, 0, nullptr);
  }
  EXPECT_EQ(y4.values(), y1.values());
  EXPECT_EQ(u4.values(), u1.values());
  EXPECT_EQ(v4.values(), v1.values());
  // Without this the test would also pass if the stretch did nothing on either path.
  EXPECT_NE(y1.values(), y.values());
}

// The second set of targets caps the curve at 2 x level below 20 and at 3 x level - 20 below 100;
// an exponent other than 1 then raises every entry as 255 (entry / 255)^exponent. The stretch must
// equal the gain kernel run with that curve.
TEST(HistogramStretch, SecondTargetSetCapsTheShadowsBeforeTheExponent) {
  // A dark frame, which the stretch lifts hard.
  Random random(10);
  const TestPlane<> y = makePlane(160, 120, [&](int, int) { return random.between(0, 60); });
  const TestPlane<> u = makePlane(80, 60, [&](int, int) { return random.between(90, 170); });
  const TestPlane<> v = makePlane(80, 60, [&](int, int) { return random.between(90, 170); });
  uint8_t stretched[256];
  zrComputeStretchCurve(10, &y, stretched, 0, 1);
  bool capped = false;
  for (int i = 1; i < 100; ++i) capped = capped || stretched[i] > (i < 20 ? 2 * i : 3 * i - 20);
  ASSERT_TRUE(capped) << "the scene must be dark enough for the caps to matter";
  for (const float exponent : {1.0f, 0.8f}) {
    SCOPED_TRACE(exponent);
    uint8_t curve[256];
    for (int i = 0; i < 256; ++i) {
      // The caps meet at level 20, where both formulas give 40. From level 92 on, 3 x 92 - 20 =
      // 256 exceeds 255 and the cap no longer binds.
      const int cap = i == 0 ? 0 : i < 20 ? 2 * i : i < 100 ? 3 * i - 20 : 255;
      const int entry = std::min<int>(stretched[i], cap);
      // Exponent 1 skips the power, as dividing by 255 and truncating again could cost an entry a
      // level. With 0.8 an entry of 128 becomes 146.
      curve[i] =
          exponent == 1.0f
              ? static_cast<uint8_t>(entry)
              : static_cast<uint8_t>(std::min(255.0f * std::pow(entry / 255.0f, exponent), 255.0f));
    }
    TestPlane<> y1(y), u1(u), v1(v), y2(y), u2(u), v2(v);
    zrHistogramStretch(&y1, &u1, &v1, 10, 4, 1, 1.5f, 0, exponent, 1, nullptr);
    // The row range counts chroma rows, so 0 to u2.height covers the whole frame.
    zrApplyToneGainNEON(&y2, &u2, &v2, 0, u2.height, curve, 4, 1.5f);
    EXPECT_EQ(y1.values(), y2.values());
    EXPECT_EQ(u1.values(), u2.values());
    EXPECT_EQ(v1.values(), v2.values());
  }
}

TEST(HistogramStretch, SmallFrameAndIdentityLeaveTheImage) {
  // 96 x 96 samples 36 pixels: too few to clip, so the curve is the identity.
  const TestPlane<> y = scenePlane(96, 96, 8);
  // Off grey on purpose: a gain applied to the chroma would leave 128 where it is but would move
  // 140.
  const TestPlane<> chroma(48, 48, 140);
  TestPlane<> y2(y), u(chroma), v(chroma);
  zrHistogramStretch(&y2, &u, &v, 10, 0, 2, 0.0f, 0, 1.0f, 0, nullptr);
  EXPECT_EQ(y2.values(), y.values());
  EXPECT_EQ(u.values(), chroma.values());
}

TEST(HistogramStretch, RefusesPlanesThatDoNotFit) {
  const LogCapture log;
  // Luma of 10 x 10 goes with chroma of 5 x 5, so 8 x 8 does not fit and must log exactly one
  // error. For the empty planes only the unchanged luma is checked.
  TestPlane<> y(10, 10, 50), u(8, 8, 100), v(8, 8, 100), empty(0, 0);
  zrHistogramStretch(&y, &u, &v, 5, 5, 1, 1.0f, 0, 1.0f, 0, nullptr);
  EXPECT_EQ(log.errorCount(), 1);
  zrHistogramStretch(&y, &empty, &empty, 5, 5, 1, 1.0f, 0, 1.0f, 0, nullptr);
  EXPECT_EQ(y.values(), TestPlane<>(10, 10, 50).values());
}

}  // namespace
