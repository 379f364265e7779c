// The filter stage's strength boosts for few merged frames, and the ISO and gain adjustments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/filter_stage.h"
#include "engine/warp_merge_driver.h"
#include "engine_record.h"
#include "support/planes.h"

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

}  // namespace
