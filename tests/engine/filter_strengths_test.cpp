// The filter stage's strength boosts for few merged frames, the ISO and gain adjustments, and what
// a host sees of them and of the least sharpening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/filter_stage.h"
#include "engine/host.h"
#include "engine/warp_merge_driver.h"
#include "engine_record.h"
#include "support/planes.h"
#include "support/random.h"

namespace {

TEST(Strengths, FewMergedFramesRaiseTheNoiseReduction) {
  struct Case {
    int32_t aligned, added, variant;
    float lumaNoise, uNoise, vNoise;
    int32_t chromaMode;
    float noiseReduction, colorNoiseReduction;
    float wantNoise, wantColor;
    int32_t wantSelector;  // During the post filter.
  };
  const Case cases[] = {
      // Two frames merged, luma noise 9.5: +2 and the multi-scale selector.
      // Chroma: d = min(5 - 1 - 1, 4) + 1 = 4, so round(log2 4) = 2 and +2, at least 2.
      {1, 5, 1, 9.5f, 1.0f, 1.0f, 0, 3.0f, 5.0f, 5.0f, 7.0f, 2},
      {1, 5, 1, 9.5f, 1.0f, 1.0f, 0, 9.0f, 5.0f, 10.0f, 7.0f, 2},
      {1, 5, 1, 6.0f, 1.0f, 1.0f, 0, 3.0f, 5.0f, 5.0f, 7.0f, 1},
      {1, 5, 1, 3.0f, 1.0f, 1.0f, 0, 3.0f, 5.0f, 4.0f, 7.0f, 1},
      {1, 5, 1, 2.0f, 1.0f, 1.0f, 0, 3.0f, 0.0f, 3.0f, 2.0f, 1},
      // Three frames: luma by its noise, chroma by the larger chroma noise and the filter mode.
      {2, 5, 1, 9.5f, 5.5f, 1.0f, 0, 3.0f, 5.0f, 5.0f, 9.0f, 1},
      {2, 5, 1, 6.0f, 1.0f, 5.5f, 3, 3.0f, 5.0f, 4.0f, 7.0f, 1},
      {2, 5, 1, 5.0f, 2.5f, 1.0f, 0, 3.0f, 5.0f, 3.0f, 8.0f, 1},
      {2, 5, 1, 5.0f, 2.5f, 1.0f, 3, 3.0f, 5.0f, 3.0f, 6.0f, 1},
      {2, 5, 1, 9.5f, 9.0f, 9.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f, 1},
      // One frame of six: the normal engine raises luma to at least 2 (L = 0); chroma by
      // round(log2 5) = 2.
      {0, 6, 1, 4.0f, 4.0f, 4.0f, 0, 1.0f, 5.0f, 2.0f, 7.0f, 2},
      // The plain engine: luma by round(2 log2 5) = 5, so +5 x 0.5 x 2.
      {0, 6, 0, 4.0f, 4.0f, 4.0f, 0, 3.0f, 9.0f, 8.0f, 10.0f, 2},
      // Fewer than four frames added: no boost at all.
      {0, 3, 0, 4.0f, 4.0f, 4.0f, 0, 3.0f, 5.0f, 3.0f, 5.0f, 1},
      // One of four: d = 4, luma L = 4 (+4), chroma L = 2 (+2).
      {0, 4, 0, 4.0f, 4.0f, 4.0f, 0, 3.0f, 5.0f, 7.0f, 7.0f, 2},
      // Enough frames merged: nothing changes.
      {3, 5, 1, 12.0f, 12.0f, 12.0f, 0, 3.0f, 5.0f, 3.0f, 5.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.aligned << " aligned of " << c.added << ", variant "
                                    << c.variant << ", noise " << c.lumaNoise);
    EngineRecord record;
    ZRLumenstackEngine* e = record.get();
    e->alignedFrameCount = c.aligned;
    e->savedParameters.totalFrames = c.added;
    e->engineVariant = c.variant;
    e->lumaNoiseFactor = c.lumaNoise;
    e->uNoiseFactor = c.uNoise;
    e->vNoiseFactor = c.vNoise;
    e->chromaFilterMode = c.chromaMode;
    e->noiseReduction = c.noiseReduction;
    e->colorNoiseReduction = c.colorNoiseReduction;
    e->lumaFilterSelector = 1;
    zrBoostLumaNoiseReduction(e);
    zrBoostChromaNoiseReduction(e);
    EXPECT_FLOAT_EQ(e->noiseReduction, c.wantNoise);
    EXPECT_FLOAT_EQ(e->colorNoiseReduction, c.wantColor);
    EXPECT_EQ(e->lumaFilterSelector, c.wantSelector);
  }
}

TEST(Strengths, IsoAndGainAdjustTheFilterStrengths) {
  struct IsoCase {
    int32_t iso;
    float noiseFactor;
    float sharpening, noiseReduction, colorNoiseReduction;
    float wantSharpening, wantSecondary, wantNoise, wantColor;
  };
  const IsoCase isoCases[] = {
      {100, 0.0f, 4.0f, 3.0f, 5.0f, 5.0f, 2.4f, 3.0f, 5.0f},
      {50, 0.0f, 20.0f, 3.0f, 5.0f, 16.0f, 9.0f, 3.0f, 5.0f},
      // Half way from 200 to 400: every column of both rows agrees but the ratio, 0.45.
      {300, 0.0f, 4.0f, 3.0f, 5.0f, 4.0f, 1.8f, 4.0f, 5.0f},
      // 1000 lies half way from 800 to 1200.
      {1000, 0.0f, 4.0f, 3.0f, 9.5f, 3.0f, 1.1f, 5.0f, 10.0f},
      {3000, 0.0f, 1.0f, 9.0f, 5.0f, 0.0f, 0.25f, 10.0f, 8.0f},
      // No ISO: a noise factor of 10 is ISO 1000, of 4.5 ISO 100, above 11 ISO 2000.
      {0, 10.0f, 4.0f, 3.0f, 9.5f, 3.0f, 1.1f, 5.0f, 10.0f},
      {-5, 4.5f, 4.0f, 3.0f, 5.0f, 5.0f, 2.4f, 3.0f, 5.0f},
      // ISO 2000 lies 2/7 of the way from 1600 to 3000, where both noise offsets go from 2 to 3.
      {0, 12.0f, 4.0f, 3.0f, 5.0f, 2.0f, 1.0f, 5.0f + 2.0f / 7.0f, 7.0f + 2.0f / 7.0f},
  };
  for (const IsoCase& c : isoCases) {
    SCOPED_TRACE(testing::Message() << "ISO " << c.iso << ", noise " << c.noiseFactor);
    EngineRecord record;
    ZRLumenstackEngine* e = record.get();
    e->iso = c.iso;
    e->sharpening = c.sharpening;
    e->noiseReduction = c.noiseReduction;
    e->colorNoiseReduction = c.colorNoiseReduction;
    zrAdjustStrengthsByNoiseLevel(e, c.noiseFactor);
    EXPECT_NEAR(e->sharpening, c.wantSharpening, 1e-5f);
    EXPECT_NEAR(e->secondarySharpening, c.wantSecondary, 1e-5f);
    EXPECT_NEAR(e->noiseReduction, c.wantNoise, 1e-5f);
    EXPECT_NEAR(e->colorNoiseReduction, c.wantColor, 1e-5f);
  }

  struct GainCase {
    float gain, noiseReduction, sharpening;
    float wantNoise, wantSharpening;
  };
  const GainCase gainCases[] = {
      // sqrt(1) - 3 = -2: noise 3 - 2 = 1, sharpening 5 + 2 + 2 = 9.
      {1.0f, 3.0f, 5.0f, 1.0f, 9.0f},
      // sqrt(2) - 3 truncates to -1.
      {2.0f, 3.0f, 5.0f, 2.0f, 8.0f},
      // sqrt(64) - 3 = 5, capped at 3: 3 + 3 = 6; 14 + 2 - 3 = 13.
      {64.0f, 3.0f, 14.0f, 6.0f, 13.0f},
      {1.0f, 1.0f, 14.0f, 0.0f, 15.0f},
      {64.0f, 9.0f, 0.0f, 10.0f, 0.0f},
      // Outside 0 < gain < 100 nothing changes.
      {100.0f, 3.0f, 5.0f, 3.0f, 5.0f},
      {0.0f, 3.0f, 5.0f, 3.0f, 5.0f},
  };
  for (const GainCase& c : gainCases) {
    SCOPED_TRACE(testing::Message() << "gain " << c.gain);
    EngineRecord record;
    ZRLumenstackEngine* e = record.get();
    e->gain = c.gain;
    e->noiseReduction = c.noiseReduction;
    e->colorNoiseReduction = c.noiseReduction;
    e->sharpening = c.sharpening;
    zrAdjustStrengthsByGain(e);
    EXPECT_FLOAT_EQ(e->noiseReduction, c.wantNoise);
    EXPECT_FLOAT_EQ(e->colorNoiseReduction, c.wantNoise);
    EXPECT_FLOAT_EQ(e->sharpening, c.wantSharpening);
  }
}

// The frames of a still scene whose base comes first, with every frame after the first `merged`
// darker by 5 %, which a burst named so leaves out: `merged` of them are merged.
std::vector<PlanarFrame> framesMergingOnly(const BurstScene& scene, int32_t merged) {
  std::vector<PlanarFrame> frames;
  for (int32_t i = 0; i < scene.frames; ++i) {
    PlanarFrame f = scene.frame(i);
    if (i >= merged) {
      for (uint8_t& value : f.y) value = static_cast<uint8_t>(static_cast<float>(value) * 0.95f);
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

// Four noisy frames of a still scene with the base named first, two or three of them merged. On
// both engines the noise measured between the merged frames raises a strength above 0 by what the
// header states: 10 - raise then gives the picture of 10, and one less does not. Each row's noise
// is chosen to measure within one of the header's bands, and the test holds it there.
TEST(Strengths, MeasuredNoiseRaisesTheNoiseReductionOfTwoOrThreeMerged) {
  constexpr int32_t kFrames = 4;
  struct Case {
    int32_t merged;
    float noise;          // Standard deviation of every sample's noise, luma and chroma.
    float above, atMost;  // The band the measured noise lies in, luma and the larger chroma.
    int32_t lumaRaise, chromaRaise;
  };
  const Case cases[] = {
      {3, 1.0f, 0.0f, 2.0f, 0, 0},
      {3, 3.0f, 2.0f, 5.0f, 0, 3},
      {3, 6.0f, 5.0f, 9.0f, 1, 4},
      {3, 11.0f, 9.0f, 255.0f, 2, 4},
      // With two merged the chroma is raised by 2 whatever the noise.
      {2, 1.0f, 0.0f, 2.0f, 0, 2},
      {2, 3.0f, 2.0f, 5.0f, 1, 2},
      {2, 6.0f, 5.0f, 9.0f, 2, 2},
  };
  for (const Case& c : cases) {
    BurstScene scene;
    scene.width = 192, scene.height = 144, scene.frames = kFrames, scene.noise = c.noise;
    Random random(5);
    std::vector<PlanarFrame> frames = framesMergingOnly(scene, c.merged);
    for (PlanarFrame& f : frames) {
      for (std::vector<uint8_t>* plane : {&f.u, &f.v}) {
        for (uint8_t& value : *plane) {
          value = static_cast<uint8_t>(
              std::clamp(static_cast<float>(value) + c.noise * random.normal(), 0.0f, 255.0f));
        }
      }
    }
    for (const int32_t variantFlag : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.merged << " merged, noise " << c.noise << ", "
                                      << (variantFlag == 1 ? "plain" : "normal") << " engine");
      const auto picture = [&](int32_t noiseReduction, int32_t colorNoiseReduction) {
        HostBurst b;
        b.scene = scene;
        b.variantFlag = variantFlag;
        b.split = true, b.hostBase = 0;
        b.noiseReduction = noiseReduction, b.colorNoiseReduction = colorNoiseReduction;
        b.sharpening = 0, b.iso = 100;
        b.cores = 1;  // No thread starts: the bytes are those of every core count.
        Host host(b);
        const HostResult r = host.run(0, &frames);
        EXPECT_EQ(r.processResult, 0);
        EXPECT_EQ(r.phase1Result, c.merged);
        const ZRLumenstackEngine* e = host.engine();
        const float chromaNoise = std::max(e->uNoiseFactor, e->vNoiseFactor);
        EXPECT_GT(e->lumaNoiseFactor, c.above);
        EXPECT_LE(e->lumaNoiseFactor, c.atMost);
        EXPECT_GT(chromaNoise, c.above);
        EXPECT_LE(chromaNoise, c.atMost);
        return r.lumaBuffer;
      };
      const std::vector<uint8_t> luma10 = picture(10, 0);
      if (c.lumaRaise > 0) {
        EXPECT_TRUE(picture(10 - c.lumaRaise, 0) == luma10) << "luma raised by less";
      }
      EXPECT_FALSE(picture(9 - c.lumaRaise, 0) == luma10) << "luma raised by more";
      const std::vector<uint8_t> chroma10 = picture(0, 10);
      if (c.chromaRaise > 0) {
        EXPECT_TRUE(picture(0, 10 - c.chromaRaise) == chroma10) << "chroma raised by less";
      }
      EXPECT_FALSE(picture(0, 9 - c.chromaRaise) == chroma10) << "chroma raised by more";
    }
  }
}

// Bursts with every strength 0 whose base is merged alone. With frameCount 1 the picture is scaled
// up with bilinear sampling from the part of the frame that the burst covers: the plain engine,
// which has no pass after that, gives a picture softer than the frame; the normal engine's least
// sharpening mostly makes that up, over the whole picture and in its centre, so that a bright,
// clean frame comes out about as sharp as it went in, a dark one sharper and a noisy one softer.
// A frame merged alone of three, whose picture is not blurred so, comes out sharper than the frame
// on the normal engine and softer on the plain one.
TEST(Strengths, OneFrameAtSharpeningZeroComesOutAsSharpAsTheFrame) {
  struct Case {
    const char* name;
    int32_t width, height, frames;
    float brightness, noise;
    double atLeast, atMost;  // Of the normal engine's detail against the frame's.
  };
  const Case cases[] = {
      {"bright and clean", 320, 240, 1, 1.0f, 0.0f, 0.9, 1.1},
      {"bright, clean and small", 160, 120, 1, 1.0f, 0.0f, 0.9, 1.1},
      {"dark", 320, 240, 1, 0.2f, 0.0f, 1.1, 2.0},
      {"noisy", 320, 240, 1, 1.0f, 4.0f, 0.0, 0.95},
      {"merged alone of three", 320, 240, 3, 1.0f, 0.0f, 1.2, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostBurst b;
    b.scene.width = c.width, b.scene.height = c.height, b.scene.frames = c.frames;
    b.scene.brightness = c.brightness, b.scene.noise = c.noise;
    b.noiseReduction = 0, b.colorNoiseReduction = 0, b.sharpening = 0, b.iso = 100;
    b.split = true, b.hostBase = 0;
    b.cores = 1;  // No thread starts: the bytes are those of every core count.
    const std::vector<PlanarFrame> frames = framesMergingOnly(b.scene, 1);
    std::vector<std::vector<uint8_t>> pictures;
    for (const int32_t variantFlag : {0, 1}) {
      b.variantFlag = variantFlag;
      Host host(b);
      const HostResult r = host.run(0, &frames);
      ASSERT_EQ(r.processResult, 0);
      ASSERT_EQ(r.phase1Result, 1);
      pictures.push_back(r.picture.y);
    }
    // The centre's edges lie half way between the lines of the scene's grid of 12 pixels, where
    // scaling by a per cent or two moves no line across them.
    const auto halfGrid = [](int32_t v) { return v / 12 * 12 + 6; };
    struct Part {
      const char* name;
      int32_t x0, y0, x1, y1;
    };
    const Part parts[] = {{"whole", 0, 0, c.width, c.height},
                          {"centre", halfGrid(c.width / 4), halfGrid(c.height / 4),
                           halfGrid(c.width * 3 / 4), halfGrid(c.height * 3 / 4)}};
    for (const Part& p : parts) {
      SCOPED_TRACE(p.name);
      const auto detail = [&](const std::vector<uint8_t>& luma) {
        return meanLaplacian(luma, c.width, p.x0, p.y0, p.x1, p.y1);
      };
      const double frameDetail = detail(frames[0].y);
      EXPECT_LT(detail(pictures[1]) / frameDetail, 0.9) << "the plain engine's picture";
      const double ratio = detail(pictures[0]) / frameDetail;
      EXPECT_GE(ratio, c.atLeast) << "the normal engine's picture";
      EXPECT_LE(ratio, c.atMost) << "the normal engine's picture";
    }
  }
}

}  // namespace
