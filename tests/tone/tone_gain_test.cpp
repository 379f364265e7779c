/*
 * Checks the kernels that turn a tone curve into gains and multiply luma and chroma by them, along
 * with the preset curves that feed such a gain. A reference builds gain tables from the curve,
 * finds an index per pixel from its luma and colour, and scales each block; the kernels must match
 * it byte for byte. It has a 16-bit vector form and a float form, and one row can use both.
 * Everything works in place, so frames are copied before a call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"
#include "tone/curve_apply_job.h"
#include "tone/histogram_adjust.h"
#include "tone/preset_curves.h"
#include "tone/tone_gain.h"
#include "tone/yuv_frame.h"

namespace {

using Frame = YuvFrame;

// The gains as the kernels define them, written out from their definition.
struct ReferenceGains {
  float luma[256], chroma[256];
  int lumaQ8[256], chromaQ8[256];
};

ReferenceGains referenceGains(const uint8_t* curve, int colourBoost, float shadow) {
  ReferenceGains g{};
  const float colour = 1.0f + static_cast<float>(colourBoost) / 20.0f;
  for (int i = 0; i < 256; ++i) {
    // Dark levels lose chroma once shadow exceeds 1.1. With shadow 2.2, levels below 17.6 get 0.5,
    // level 22 has t = 0.75 and gets 0.25 + 0.375 = 0.625, and from 35.2 on the factor is 1.
    float k = 1.0f;
    if (shadow > 1.1f) {
      if (i < 8 * shadow) {
        k = 1.1f / shadow;
      } else if (i < 16 * shadow) {
        const float t = (16.0f - i / shadow) / 8.0f;
        k = (1.0f - t) + (1.1f / shadow) * t;
      }
    }
    // Level 0 has no ratio curve[i] / i. Its luma gain is 1, and its chroma gain leaves out the
    // colour boost, so a test of the boost has to keep the index above 0.
    if (i == 0) {
      g.luma[0] = 1.0f;
      g.chroma[0] = k;
      continue;
    }
    const float gain = static_cast<float>(curve[i]) / static_cast<float>(i);
    const float capped = std::min(gain, 1.1f);
    // The chroma gain is capped at 1.1 up to level 8, and the cap fades out by level 16: a gain of
    // 2 at level 12 has t = 0.5 and becomes 1.55. The luma gain keeps the bare ratio.
    float h = gain;
    if (i <= 8) h = capped;
    if (i >= 9 && i <= 16) {
      const float t = (16.0f - i) / 8.0f;
      h = (1.0f - t) * gain + t * capped;
    }
    g.luma[i] = gain;
    g.chroma[i] = colour * k * h;
  }
  for (int i = 0; i < 256; ++i) {
    // The Q8 values saturate as 16-bit numbers do, so gains of 128 and above all become 32767.
    g.lumaQ8[i] =
        std::clamp(static_cast<int>(std::trunc(0.5f + g.luma[i] * 256.0f)), -32768, 32767);
    g.chromaQ8[i] =
        std::clamp(static_cast<int>(std::trunc(0.5f + g.chroma[i] * 256.0f)), -32768, 32767);
  }
  return g;
}

// One chroma sample and its block, in the 16-bit form (vector) or the float form.
void referenceSample(const ReferenceGains& g, TestPlane<>& y, uint8_t& cb, uint8_t& cr, int x,
                     int r, int block, bool vector) {
  const int dcb = cb - 128, dcr = cr - 128;
  // The most that colour adds to luma in red, green or blue, scaled by 128 in the vector form and
  // by 256 in the float form.
  const int m = vector ? std::max({179 * dcr, -44 * dcb - 91 * dcr, 227 * dcb})
                       : std::max({359 * dcr, -88 * dcb - 183 * dcr, 454 * dcb});
  // Up to luma 128 the index is the largest channel; above that it leans towards the luma itself.
  // Luma 192 with a largest channel of 240 gives (64 x 240 + 64 x 192) >> 7 = 216.
  const auto index = [&](int luma) {
    const int largest = std::clamp(luma + (vector ? (m + 64) >> 7 : (m + 128) >> 8), 0, 255);
    const int above = std::clamp(luma - 128, 0, 255);
    return std::clamp(((128 - above) * largest + above * luma) >> 7, 0, 255);
  };
  // Taken before the loop rewrites the luma, because the chroma gain belongs to the original index
  // of the top-left pixel.
  const int q = index(y.at(block * x, block * r));
  for (int k = 0; k < block; ++k) {
    for (int i = 0; i < block; ++i) {
      uint8_t& luma = y.at(block * x + i, block * r + k);
      const int at = index(luma);
      // The vector form rounds and the float form truncates, so the same pixel can come out
      // differently in the two.
      luma = vector ? std::clamp((luma * g.lumaQ8[at] + 128) >> 8, 0, 255)
                    : std::clamp(static_cast<int>(std::trunc(g.luma[at] * luma)), 0, 255);
    }
  }
  for (uint8_t* c : {&cb, &cr}) {
    if (vector) {
      const int scaled = std::clamp(((*c - 128) * g.chromaQ8[q] + 128) >> 8, -32768, 32767);
      *c = static_cast<uint8_t>(std::clamp(128 + scaled, 0, 255));
    } else {
      *c = static_cast<uint8_t>(
          std::clamp(128 + static_cast<int>(std::trunc((*c - 128.0f) * g.chroma[q])), 0, 255));
    }
  }
}

void referenceApply(Frame& f, const uint8_t* curve, int colourBoost, float shadow) {
  const ReferenceGains g = referenceGains(curve, colourBoost, shadow);
  const int block = f.y.width / f.u.width == 4 ? 4 : 2;
  // Whole groups of 8 chroma samples use the vector form and the rest of the row the float form:
  // 13 columns split into 8 and 5, while 5 columns are all float.
  const int vectorSamples = f.u.width / 8 * 8;
  for (int r = 0; r < f.u.height; ++r) {
    for (int x = 0; x < f.u.width; ++x) {
      referenceSample(g, f.y, f.u.at(x, r), f.v.at(x, r), x, r, block, x < vectorSamples);
    }
  }
}

std::array<uint8_t, 256> randomCurve(uint32_t seed) {
  Random random(seed);
  std::array<uint8_t, 256> curve{};
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(random.between(0, 255));
  return curve;
}

std::array<uint8_t, 256> identityCurve() {
  std::array<uint8_t, 256> curve{};
  std::iota(curve.begin(), curve.end(), 0);
  return curve;
}

TEST(ToneGain, BothFormsFollowTheirFormulasAtEverySizeAndBlock) {
  const struct {
    int chromaWidth, chromaHeight, block, colourBoost;
    float shadow;
  } cases[] = {
      {13, 5, 2, 0, 1.0f},  {5, 3, 2, 7, 2.2f},  {16, 4, 4, 3, 1.5f},
      {21, 3, 4, 20, 0.0f}, {8, 1, 2, 10, 4.0f}, {40, 6, 2, -5, 1.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.chromaWidth << " x " << c.chromaHeight << " block " << c.block);
    const auto curve = randomCurve(static_cast<uint32_t>(c.chromaWidth));
    Frame frame(c.chromaWidth, c.chromaHeight, c.block, 7);
    Frame expected = frame;
    referenceApply(expected, curve.data(), c.colourBoost, c.shadow);
    zrApplyToneGainNEON(&frame.y, &frame.u, &frame.v, 0, c.chromaHeight, curve.data(),
                        c.colourBoost, c.shadow);
    EXPECT_EQ(frame.y.values(), expected.y.values());
    EXPECT_EQ(frame.u.values(), expected.u.values());
    EXPECT_EQ(frame.v.values(), expected.v.values());
  }
}

TEST(ToneGain, IdentityCurveWithoutBoostLeavesTheImage) {
  const auto curve = identityCurve();
  // The shadow term needs more than 1.1, so all three values leave it off, and a Q8 gain of 256
  // returns each level exactly.
  for (const float shadow : {0.0f, 1.0f, 1.1f}) {
    Frame frame(19, 4, 2, 3);
    const Frame before = frame;
    zrApplyToneGainNEON(&frame.y, &frame.u, &frame.v, 0, 4, curve.data(), 0, shadow);
    EXPECT_EQ(frame.y.values(), before.y.values());
    EXPECT_EQ(frame.u.values(), before.u.values());
    EXPECT_EQ(frame.v.values(), before.v.values());
  }
}

TEST(ToneGain, ColourBoostTwentyDoublesTheChromaDeviation) {
  const auto curve = identityCurve();
  Frame frame(12, 2, 2, 11);
  // Top-left luma 0 makes the chroma index 0 only when the colour offsets are not positive; keep
  // every luma bright enough that the index is never 0.
  for (uint8_t& luma : frame.y) luma = std::max<uint8_t>(luma, 140);
  const Frame before = frame;
  zrApplyToneGainNEON(&frame.y, &frame.u, &frame.v, 0, 2, curve.data(), 20, 1.0f);
  for (int i = 0; i < 24; ++i) {
    for (auto [after, old] : {std::pair{frame.u.begin()[i], before.u.begin()[i]},
                              std::pair{frame.v.begin()[i], before.v.begin()[i]}}) {
      EXPECT_EQ(after, std::clamp(128 + 2 * (old - 128), 0, 255)) << i;
    }
  }
}

TEST(ToneGain, HugeGainsSaturateInTheVectorForm) {
  auto curve = identityCurve();
  curve[1] = 200;
  // Luma 1 under neutral chroma has index 1: the Q8 gain holds at 32767, the float one is 200.
  Frame frame(9, 1, 2, 0);
  std::fill(frame.y.begin(), frame.y.end(), 1);
  std::fill(frame.u.begin(), frame.u.end(), 128);
  std::fill(frame.v.begin(), frame.v.end(), 128);
  zrApplyToneGainNEON(&frame.y, &frame.u, &frame.v, 0, 1, curve.data(), 0, 1.0f);
  // 200 x 256 = 51200 does not fit 16 bits, so this pixel gets 32895 >> 8 = 128. Chroma column 8
  // lies past the group of 8, which gives luma column 16 the float gain.
  EXPECT_EQ(frame.y.at(0, 0), (32767 + 128) >> 8);
  EXPECT_EQ(frame.y.at(16, 1), 200);
}

TEST(ToneGain, RowsOutsideTheBandAndAnEmptyChromaStayUntouched) {
  const auto curve = randomCurve(5);
  Frame frame(10, 6, 2, 9);
  const Frame before = frame;
  // First an empty band, then one that starts at the end of the 6 chroma rows: neither may write
  // anything.
  zrApplyToneGainNEON(&frame.y, &frame.u, &frame.v, 4, 4, curve.data(), 0, 1.0f);
  zrApplyToneGainNEON(&frame.y, &frame.u, &frame.v, 6, 99, curve.data(), 0, 1.0f);
  EXPECT_EQ(frame.y.values(), before.y.values());
  EXPECT_EQ(frame.u.values(), before.u.values());
  TestPlane<> y(4, 4, 50), empty(0, 2);
  zrApplyToneGainNEON(&y, &empty, &empty, 0, 2, curve.data(), 0, 1.0f);
  zrApplyToneGainByLuma(&y, &empty, &empty, 0, 2, curve.data(), 0, 1.0f);
  EXPECT_EQ(y.values(), TestPlane<>(4, 4, 50).values());
}

TEST(ToneGain, SplitterHandsTheRemainderToTheLastPart) {
  const struct {
    int rows, parts;
    std::vector<std::pair<int, int>> bands;
  } cases[] = {
      {10, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 10}}},
      {3, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 3}}},
  };
  for (const auto& c : cases) {
    for (int part = 0; part < c.parts; ++part) {
      ZRCurveApplyJob job{};
      job.endRow = c.rows;
      // The return value is the index of the last part, whichever part is asked for. An empty band
      // only needs a start at or past its end, so its exact bounds are not compared.
      EXPECT_EQ(zrSplitCurveRows(part, c.parts, true, job), c.parts - 1);
      if (c.bands[part].first == c.bands[part].second) {
        EXPECT_GE(job.firstRow, job.endRow);
      } else {
        EXPECT_EQ(std::pair(job.firstRow, job.endRow), c.bands[part]);
      }
    }
  }
}

TEST(ToneGain, ParallelApplyGivesTheSameBytesOnAnyCoreCount) {
  const auto curve = randomCurve(17);
  Frame single(37, 23, 2, 4);
  // Copied before the first call, which works in place. The 23 chroma rows do not divide by 4, so
  // the parts cannot be equal.
  Frame pooled = single;
  zrAdjustHistogramFunc(&single.y, &single.u, &single.v, 5, 6, 1, 1.8f, curve.data());
  {
    const ScopedPool pool(4);
    zrAdjustHistogramFunc(&pooled.y, &pooled.u, &pooled.v, 5, 6, 4, 1.8f, curve.data());
  }
  EXPECT_EQ(pooled.y.values(), single.y.values());
  EXPECT_EQ(pooled.u.values(), single.u.values());
  EXPECT_EQ(pooled.v.values(), single.v.values());
}

TEST(ToneGain, WeightedKernelBlendsByTheBlockWeight) {
  const auto curve = randomCurve(23);
  // 100 chroma columns over 13 weights: the step is 7 and columns from 91 on read the last weight.
  Frame frame(100, 2, 2, 8);
  TestPlane<> weights(13, 1);
  // Even entries are 0, so the last one, which serves columns 84 to 99, leaves them as they were.
  for (int i = 0; i < 13; ++i) weights.at(i, 0) = i % 2 == 0 ? 0 : 255;
  Frame fresh = frame;
  const Frame before = frame;
  ZRCurveApplyJob job{};
  job.y = &frame.y;
  job.u = &frame.u;
  job.v = &frame.v;
  job.weights = &weights;
  job.endRow = 2;
  job.curve = curve.data();
  job.shadowChroma = 1.0f;
  zrCurveApplyBody(job);
  // The unweighted float form, everywhere.
  const ReferenceGains g = referenceGains(curve.data(), 0, 1.0f);
  for (int r = 0; r < 2; ++r) {
    for (int x = 0; x < 100; ++x)
      referenceSample(g, fresh.y, fresh.u.at(x, r), fresh.v.at(x, r), x, r, 2, false);
  }
  for (int r = 0; r < 2; ++r) {
    for (int x = 0; x < 100; ++x) {
      const int weight = weights.at(std::min(x / 7, 12), 0);
      const auto expect = [&](const TestPlane<>& now, const TestPlane<>& old, const TestPlane<>& n,
                              int px, int py) {
        // A weight of 255 counts as 255 / 256 and the old pixel adds nothing: 200 becomes 51000 >>
        // 8 = 199.
        const int want = weight == 0 ? old.at(px, py) : (255 * n.at(px, py)) >> 8;
        EXPECT_EQ(now.at(px, py), want) << px << ", " << py;
      };
      expect(frame.u, before.u, fresh.u, x, r);
      expect(frame.y, before.y, fresh.y, 2 * x + 1, 2 * r + 1);
    }
  }
}

TEST(ToneGain, ByLumaIndexesByLumaWithoutTheDarkCap) {
  auto curve = identityCurve();
  // The gain is exactly 2 up to level 127; from 128 on the curve is held at 255.
  for (int i = 1; i < 256; ++i) curve[i] = static_cast<uint8_t>(std::min(2 * i, 255));
  Frame frame(3, 1, 2, 0);
  std::fill(frame.y.begin(), frame.y.end(), 4);
  std::fill(frame.u.begin(), frame.u.end(), 138);
  std::fill(frame.v.begin(), frame.v.end(), 120);
  zrApplyToneGainByLuma(&frame.y, &frame.u, &frame.v, 0, 1, curve.data(), 0, 1.0f);
  // Gain 2 at luma 4 for luma and chroma alike: the cap of 1.1 would have given 139 and 120.
  EXPECT_EQ(frame.y.at(0, 0), 8);
  EXPECT_EQ(frame.u.at(0, 0), 148);
  EXPECT_EQ(frame.v.at(0, 0), 112);
}

TEST(PresetCurves, PassThroughTheirSamplesAndRise) {
  const int levels[] = {8, 16, 32, 48, 64, 96, 128, 160, 192, 208, 224, 240, 248};
  const uint8_t curveTen[] = {1, 4, 12, 24, 40, 81, 128, 175, 216, 232, 244, 252, 254};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(ZRPresetCurves[10][levels[i]], curveTen[i]);
  for (const auto& curve : ZRPresetCurves) {
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[255], 255);
    // Equal neighbours pass; a falling step would reverse the order of two greys.
    EXPECT_TRUE(std::is_sorted(curve.begin(), curve.end()));
  }
  const auto identity = identityCurve();
  EXPECT_TRUE(std::equal(identity.begin(), identity.end(), ZRPresetCurves[0].begin()));
}

TEST(PresetCurves, IdentityLeavesTheImageAndGammaTwoHalvesMidGrey) {
  Frame frame(11, 3, 2, 2);
  const Frame before = frame;
  zrApplyPresetCurve(&frame.y, &frame.u, &frame.v, 0, 0, 1.0f, 2);
  EXPECT_EQ(frame.y.values(), before.y.values());
  EXPECT_EQ(frame.u.values(), before.u.values());

  TestPlane<> y(16, 2, 128), u(8, 1, 128), v(8, 1, 128);
  zrApplyPresetCurve(&y, &u, &v, 0, 0, 2.0f, 1);
  // trunc(255 (128 / 255)^2) = 64: a gain of one half.
  EXPECT_EQ(y.at(0, 0), 64);
  EXPECT_EQ(y.at(15, 1), 64);
}

TEST(PresetCurves, RefusesAnIndexOutsideTheSetAndMismatchedPlanes) {
  const LogCapture log;
  Frame frame(8, 2, 2, 1);
  const Frame before = frame;
  zrApplyPresetCurve(&frame.y, &frame.u, &frame.v, 12, 0, 1.0f, 1);
  TestPlane<> smallLuma(8, 2);
  // Chroma of 8 x 2 in blocks of 2 calls for a luma plane of 16 x 4, so this one does not match.
  zrApplyPresetCurve(&smallLuma, &frame.u, &frame.v, 3, 0, 1.0f, 1);
  // Each refused call logs one error and leaves the chroma unwritten.
  EXPECT_EQ(log.errorCount(), 2);
  EXPECT_EQ(frame.u.values(), before.u.values());
}

}  // namespace
