// The moving-object noise reduction against its plain formula, the strength boosts and
// adjustments of the filter stage, and the small helpers of the post filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/chroma_filter_stage.h"
#include "engine/engine.h"
#include "engine/filter_stage.h"
#include "engine/moving_object_nr.h"
#include "engine/parameter_init.h"
#include "engine/post_filter.h"
#include "engine/single_call_pipeline.h"
#include "engine/warp_merge_driver.h"
#include "engine_record.h"
#include "filters/chroma/chroma_filter16.h"
#include "filters/luma/fast_range_filter.h"
#include "filters/luma/luma_range_filter.h"
#include "filters/luma/multi_scale_smooth.h"
#include "filters/sharpen/detail_filter.h"
#include "filters/sharpen/image_sharpening.h"
#include "filters/sharpen/sharpen3x3.h"
#include "filters/sharpen/smoothing_filters.h"
#include "image/box_blur.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

struct Taps {
  int32_t outer, inner, centre;
};

Taps tapsFor(float strength) {
  if (strength == 2.0f) return {5, 20, 78};
  if (strength == 4.0f) return {12, 26, 52};
  if (strength == 6.0f) return {19, 27, 36};
  return {5, 11, 96};
}

// The smoothing as the plain statement has it: a five-row vertical pass with the edge rows
// replaced by the row itself (the first eight columns truncating, the others rounding), a rounding
// horizontal pass over the whole groups of eight with their edge values repeated, and the
// remaining columns smoothed across only, from the raw row, with mirrored neighbours.
TestPlane<uint8_t> plainSmoothing(const TestPlane<uint8_t>& image, float strength) {
  const Taps k = tapsFor(strength);
  const int32_t width = image.width, height = image.height;
  const int32_t full = width / 8 * 8;
  const int32_t taps[5] = {k.outer, k.inner, k.centre, k.inner, k.outer};
  TestPlane<uint8_t> out(width, height);
  for (int32_t y = 0; y < height; ++y) {
    int32_t rows[5];
    for (int32_t t = 0; t < 5; ++t) rows[t] = y + t - 2;
    if (y < 2) rows[0] = rows[1] = y;
    if (y > height - 3) rows[3] = rows[4] = y;
    std::vector<int32_t> vertical(static_cast<size_t>(std::max(full, 1)));
    for (int32_t x = 0; x < full; ++x) {
      int32_t sum = 0;
      for (int32_t t = 0; t < 5; ++t) sum += taps[t] * image.at(x, rows[t]);
      vertical[static_cast<size_t>(x)] = x < 8 ? sum >> 7 : (sum + 64) >> 7;
    }
    for (int32_t x = 0; x < full; ++x) {
      int32_t sum = 0;
      for (int32_t t = 0; t < 5; ++t) {
        sum += taps[t] * vertical[static_cast<size_t>(std::clamp(x + t - 2, 0, full - 1))];
      }
      out.at(x, y) = static_cast<uint8_t>((sum + 64) >> 7);
    }
    for (int32_t x = full; x < width; ++x) {
      const int32_t left1 = image.at(std::max(x - 1, 0), y);
      const int32_t left2 = image.at(std::max(x - 2, 0), y);
      out.at(x, y) = static_cast<uint8_t>(
          (2 * (k.inner * left1 + k.outer * left2) + k.centre * image.at(x, y)) >> 7);
    }
  }
  return out;
}

// The blend of the smoothed values into the blocks, each in proportion to its weight.
TestPlane<uint8_t> plainMovingObjectNR(const TestPlane<uint8_t>& image,
                                       const TestPlane<uint8_t>& mask, float strength) {
  const TestPlane<uint8_t> smoothed = plainSmoothing(image, strength);
  const auto factor = static_cast<int32_t>(256.0f / (30.0f - strength));
  TestPlane<uint8_t> out = image;
  const auto start = [](int32_t i, int32_t extent, int32_t blocks) {
    return static_cast<int32_t>(
        std::ceil(static_cast<float>(i * extent) / static_cast<float>(blocks)));
  };
  for (int32_t by = 0; by < mask.height; ++by) {
    for (int32_t bx = 0; bx < mask.width; ++bx) {
      const int32_t a = 16 * factor * mask.at(bx, by);
      const int32_t top = start(by, image.height, mask.height);
      const int32_t bottom = std::min(start(by + 1, image.height, mask.height), image.height);
      const int32_t left = start(bx, image.width, mask.width);
      const int32_t right = std::min(start(bx + 1, image.width, mask.width), image.width);
      for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
          out.at(x, y) = static_cast<uint8_t>(
              std::min((a * smoothed.at(x, y) + (2048 - a) * image.at(x, y)) >> 11, 255));
        }
      }
    }
  }
  return out;
}

TEST(MovingObjectNR, SmoothsTheMarkedBlocksAsThePlainFormulaDoes) {
  const ScopedPool pool;
  struct Case {
    int32_t width, height;
    float strength;
    int32_t low, high;  // Of the samples.
  };
  const Case cases[] = {
      {64, 48, 4.0f, 0, 255}, {37, 21, 2.0f, 0, 255},   {8, 3, 6.0f, 0, 255},
      {5, 9, 1.0f, 0, 255},   {133, 70, 5.0f, 0, 255},  {45, 33, 4.0f, 250, 255},
      {29, 17, 6.0f, 0, 3},   {16, 16, 2.0f, 255, 255},
  };
  for (const Case& c : cases) {
    for (const int32_t cores : {1, 8}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", strength " << c.strength
                                      << ", " << cores << " cores");
      const uint32_t seed = static_cast<uint32_t>(c.width * 131 + c.height);
      const TestPlane<uint8_t> original = randomPlane(c.width, c.height, seed, c.low, c.high);
      // Weights 0 .. 8, with 0 on about a third of the blocks.
      TestPlane<uint8_t> mask =
          randomPlane((c.width + 7) >> 3, (c.height + 7) >> 3, seed + 1, -4, 8);
      for (uint8_t& weight : mask) weight = weight > 8 ? 0 : weight;
      TestPlane<uint8_t> image = original;
      TestPlane<uint8_t> workA(c.width, c.height, 7);
      TestPlane<uint8_t> workB(c.width, c.height, 9);
      MO_NR(&image, &mask, &workA, &workB, c.strength, cores);
      EXPECT_TRUE(samePixels(workA, plainSmoothing(original, c.strength)));
      EXPECT_TRUE(samePixels(image, plainMovingObjectNR(original, mask, c.strength)));
    }
  }
}

TEST(MovingObjectNR, AFullWeightBlockTakesItsShareOfTheSmoothedValue) {
  // Strength 4 (filter iterations 5): k = 9, so weight 8 takes 1152 / 2048 of the smoothed value.
  // A column of 200 in a field of 0: the kernel 12 26 52 26 12 leaves (52 x 200 + 64) >> 7 = 81
  // on the column itself, and 81 x 1152 / 2048 + 200 x 896 / 2048 = 45.5 + 87.5 -> 133.
  TestPlane<uint8_t> image = makePlane(16, 8, [](int x, int) { return x == 3 ? 200 : 0; });
  TestPlane<uint8_t> mask(2, 1, {8, 0});
  TestPlane<uint8_t> workA(16, 8);
  TestPlane<uint8_t> workB(16, 8);
  MO_NR(&image, &mask, &workA, &workB, 4.0f, 1);
  EXPECT_EQ(workA.at(3, 4), 81);
  EXPECT_EQ(image.at(3, 4), (81 * 1152 + 200 * 896) >> 11);
  // The block of weight 0 keeps its pixels though the whole plane was smoothed.
  EXPECT_EQ(image.at(8, 4), 0);
  EXPECT_EQ(workA.at(8, 4), 0);
}

TEST(MovingObjectNR, TenBitSamplesBlendInsideTheirBlocks) {
  // A flat block stays flat whatever the kernel; a weight of 0 leaves its block alone; the blend
  // keeps to 10 bits.
  TestPlane<uint16_t> image(16, 8, 1000);
  image.at(12, 4) = 0;
  TestPlane<uint8_t> mask(2, 1, {8, 0});
  zrMovingObjectNR16(&image, &mask, 6.0f);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(image.at(x, 2), 1000) << x;
  EXPECT_EQ(image.at(12, 4), 0);
  // Strength 6: seven taps 10 16 20 36 20 16 10 and k = 10. A single low pixel in a marked block.
  TestPlane<uint16_t> dip(8, 8, 1000);
  dip.at(3, 3) = 0;
  TestPlane<uint8_t> full(1, 1, {8});
  zrMovingObjectNR16(&dip, &full, 6.0f);
  // Vertically (36 x 0 + 92 x 1000 + 64) >> 7 = 719 at the dip; across, 36 x 719 plus 92 rows of
  // 1000 give (25884 + 92000 + 64) >> 7 = 921; a = 1280 of 2048: (1280 x 921) >> 11 = 575.
  EXPECT_EQ(dip.at(3, 3), (1280 * 921) >> 11);
}

// The filters that the post filter chose, run one after the other on planes of their own.
struct PostFilterCase {
  const char* name;
  int32_t variant, sharpeningSelector, useFast, lumaSelector, scaleMode, antialias;
  float sharpening, noiseReduction;
  bool inPlace;  // The destination is the source itself.
};

TEST(PostFilter, RunsTheFiltersItsSelectorsAndStrengthsName) {
  constexpr int32_t kW = 64, kH = 48;
  const TestPlane<uint8_t> original = randomPlane(kW, kH, 21, 40, 200);
  TestPlane<uint8_t> mask = randomPlane((kW + 7) >> 3, (kH + 7) >> 3, 22, 0, 8);
  const PostFilterCase cases[] = {
      {"3x3, fast range filter, half second sharpening", 1, 2, 1, 1, 0, 0, 5.0f, 3.0f, false},
      {"luminance filter", 1, 0, 0, 1, 0, 0, 0.0f, 3.0f, false},
      {"multi-scale smoothing", 1, 0, 0, 2, 0, 0, 0.0f, 3.0f, false},
      {"multi-scale in place, full second sharpening", 1, 0, 0, 2, 1, 0, 4.0f, 3.0f, true},
      {"no noise filter, second sharpening", 1, 0, 1, 1, 1, 0, 4.0f, 0.0f, false},
      {"nothing at all", 1, 0, 1, 1, 0, 0, 0.0f, 0.0f, false},
      {"plain engine: no antialias, full sharpening", 0, 2, 1, 1, 0, 1, 4.0f, 3.0f, true},
      {"normal engine with antialias", 1, 0, 1, 1, 0, 1, 0.0f, 3.0f, false},
  };
  for (const PostFilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRecord record(kW, kH);
    ZRLumenstackEngine* e = record.get();
    TestPlane<uint8_t> work(2 * kW * kH, 1);
    uint8_t* ownBuffer = e->workBuffer;
    e->workBuffer = work.data;
    e->engineVariant = c.variant;
    e->sharpeningSelector = c.sharpeningSelector;
    e->useFastRangeFilter = c.useFast;
    e->lumaFilterSelector = c.lumaSelector;
    e->scaleMode = c.scaleMode;
    e->sharpening = c.sharpening;
    e->noiseReduction = c.noiseReduction;
    e->secondarySharpening = 7.0f;
    e->filterMode = 4;
    e->alignedFrameCount = 0;  // No moving-object step.
    e->cores = 1;

    // The expected chain.
    TestPlane<uint8_t> current = original;
    TestPlane<uint8_t> next(kW, kH);
    const bool normal = c.variant == kNormalEngine;
    if (normal && c.sharpeningSelector >= 2) {
      zrSharpen3x3_13(&current, &next, c.sharpening, 1);
      std::copy(next.begin(), next.end(), current.begin());
    }
    if (normal && c.antialias == 1) {
      zrFilterImageFastHalf(&current, &next, 1);
      std::copy(next.begin(), next.end(), current.begin());
    }
    const float second = c.sharpening <= 0.0f         ? 0.0f
                         : normal && c.scaleMode == 0 ? c.sharpening * 0.5f
                                                      : c.sharpening;
    if (c.noiseReduction != 0.0f) {
      TestPlane<uint8_t> a(kW, kH), b(kW, kH);
      if (c.useFast == 1) {
        zrBilateralFilterNEON_FAST(&current, &next, &mask, c.noiseReduction, 1);
      } else if (c.lumaSelector == 2) {
        zrMultiScaleRangeSmooth(&current, &next, &a, &b, c.noiseReduction, 0, 1, &mask);
      } else {
        zrLuminanceFilter(&current, &next, &mask, static_cast<int32_t>(c.noiseReduction), 1);
      }
      std::copy(next.begin(), next.end(), current.begin());
    }
    if (second > 0.0f) {
      zrImageSharpening(&current, &next, &mask, second, 6.0f, 4, 1);
      std::copy(next.begin(), next.end(), current.begin());
    }

    TestPlane<uint8_t> src = original;
    TestPlane<uint8_t> dst(kW, kH, 1);
    zrPostFilter(e, &src, c.inPlace ? &src : &dst, c.antialias, 6.0f, &mask);
    EXPECT_TRUE(samePixels(c.inPlace ? src : dst, current));
    // The normal engine's sharpening here replaces the one after the resize.
    EXPECT_EQ(e->secondarySharpening, normal && c.sharpening > 0.0f ? 0.0f : 7.0f);
    e->workBuffer = ownBuffer;
  }
}

TEST(PostFilterHelpers, RepitchKeepsEveryRowAndPicksDistinctBuffers) {
  TestPlane<uint8_t> buffer(10, 3, 0);
  for (int32_t i = 0; i < 12; ++i) buffer.data[i] = static_cast<uint8_t>(i + 1);
  ZRGrayImage plane = {4, 3, buffer.data};
  zrAddPaddingToYChannel(&plane, 6);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(buffer.data[r * 10 + x], r * 4 + x + 1);
  }

  uint8_t pixels[4];
  ZRGrayImage a = {1, 1, &pixels[0]}, b = {1, 1, &pixels[1]}, c = {1, 1, &pixels[2]};
  ZRGrayImage d = {1, 1, &pixels[3]};
  struct Case {
    ZRGrayImage *current, *out, *tmpA, *tmpB;
    ZRGrayImage *wantOut, *wantA, *wantB;
  };
  const Case cases[] = {
      // The current image is a temporary: the output takes its place among them.
      {&a, &b, &a, &c, &a, &b, &c},
      {&a, &b, &c, &a, &a, &c, &b},
      // An output that is one of the temporaries becomes the current image.
      {&a, &c, &b, &c, &a, &b, &c},
      // Distinct already: nothing moves.
      {&a, &d, &b, &c, &d, &b, &c},
      // After the swap the temporaries share their pixels: the swap alone.
      {&a, &c, &a, &c, &a, &c, &c},
  };
  for (const Case& k : cases) {
    ZRGrayImage *current = k.current, *out = k.out, *tmpA = k.tmpA, *tmpB = k.tmpB;
    zrPickDistinctBuffers(&current, &out, &tmpA, &tmpB);
    EXPECT_EQ(out, k.wantOut);
    EXPECT_EQ(tmpA, k.wantA);
    EXPECT_EQ(tmpB, k.wantB);
    EXPECT_EQ(current, k.current);
  }
}

TEST(SingleCallPieces, TenBitOutputKeepsItsSamplesInTheTopBitsAtThePaddedPitch) {
  // Type 19 with 32 extra columns: the luma is shifted by 6 and laid at a pitch of 48 samples; the
  // chroma (colour noise reduction 0, so copied) is interleaved U, V with the same shift.
  constexpr int32_t kWidth = 16, kHeight = 8, kPad = 32;
  EngineRecord record(kWidth, kHeight);
  ZRLumenstackEngine* e = record.get();
  e->processingInputType = 19;
  e->extraPadCols = kPad;
  e->alignedFrameCount = 0;
  e->colorNoiseReduction = 0.0f;
  TestPlane<uint16_t> outputLuma((kWidth + kPad) * kHeight, 1, 0);
  TestPlane<uint16_t> outputChroma((kWidth + kPad) * kHeight / 2, 1, 0);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) outputLuma.data[y * kWidth + x] = uint16_t(y * 100 + x);
  }
  TestPlane<uint16_t> mergedU =
      makePlane<uint16_t>(8, 4, [](int x, int y) { return 500 + 10 * y + x; });
  TestPlane<uint16_t> mergedV =
      makePlane<uint16_t>(8, 4, [](int x, int y) { return 700 + 10 * y + x; });
  ZRGray16Image tablesY[2] = {{}, {kWidth, kHeight, outputLuma.data}};
  ZRGray16Image tablesU[2] = {{}, mergedU};
  ZRGray16Image tablesV[2] = {{}, mergedV};
  e->warpPlanes16Y = tablesY;
  e->warpPlanes16U = tablesU;
  e->warpPlanes16V = tablesV;
  ZRYUVMultiPlaneImage out;
  out.type = ZRImageType::kP010;
  out.width = kWidth;
  out.height = kHeight;
  out.y = reinterpret_cast<uint8_t*>(outputLuma.data);
  out.u = reinterpret_cast<uint8_t*>(outputChroma.data);
  zrFinishChromaAndOutput(e, &out);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      ASSERT_EQ(outputLuma.data[y * (kWidth + kPad) + x], (y * 100 + x) << 6) << x << ", " << y;
    }
  }
  for (int32_t y = 0; y < kHeight / 2; ++y) {
    for (int32_t x = 0; x < kWidth / 2; ++x) {
      const uint16_t* pair = outputChroma.data + y * (kWidth + kPad) + 2 * x;
      ASSERT_EQ(pair[0], (500 + 10 * y + x) << 6) << x << ", " << y;
      ASSERT_EQ(pair[1], (700 + 10 * y + x) << 6) << x << ", " << y;
    }
  }
  e->warpPlanes16Y = e->warpPlanes16U = e->warpPlanes16V = nullptr;
}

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

TEST(Strengths, ParameterRecordIsClampedAndStored) {
  EngineRecord record;
  ZRInitParameters p{};
  p.noiseReduction = -1;
  p.colorNoiseReduction = -1;
  p.deghosting = -1;
  p.dynamicRangeBoost = 15;
  p.sharpening = 31;
  p.toneStrength = 140;
  p.filterIterations = 5;
  zrApplyParameterRecord(p, 0, record.address());
  ZRLumenstackEngine* e = record.get();
  EXPECT_EQ(e->noiseReduction, 3.0f);
  EXPECT_EQ(e->colorNoiseReduction, 5.0f);
  EXPECT_EQ(e->deghosting, 50);
  EXPECT_EQ(e->dynamicRangeBoost, 15);
  EXPECT_EQ(e->sharpening, 30.0f);
  EXPECT_EQ(e->toneStrength, 100);
  EXPECT_EQ(e->toneChromaPercent, 100);
  EXPECT_EQ(e->filterIterations, 5);
}

TEST(SingleCallPieces, ReferenceAndOutputEntriesFillEveryTableGiven) {
  EngineRecord record;
  ZRLumenstackEngine* e = record.get();
  ASSERT_TRUE(e->frameY.allocateZeroed(3) && e->frameU.allocateZeroed(3) &&
              e->frameV.allocateZeroed(3) && e->frameY10.allocateZeroed(3));
  uint8_t pixels[6];
  uint16_t samples[1];
  e->frameY[2] = {40, 20, &pixels[0]};
  e->frameU[2] = {20, 10, &pixels[1]};
  e->frameV[2] = {20, 10, &pixels[2]};
  e->frameY10[2] = {40, 20, &samples[0]};
  e->baseSlot = 2;
  e->alignedFrameCount = 1;
  ZRYUVMultiPlaneImage work;
  work.y = &pixels[3];
  work.u = &pixels[4];
  work.v = &pixels[5];
  ZRYUVMultiPlaneImage* own = e->workImage;
  e->workImage = &work;
  ZRGrayImage y[3] = {}, v[3] = {};
  ZRGray16Image y16[3] = {};
  e->warpPlanes16Y = y16;
  zrSetReferenceAndOutputPlanes(e, y, nullptr, v);
  EXPECT_EQ(y[1].data, &pixels[0]);
  EXPECT_EQ(y[2].data, &pixels[3]);
  EXPECT_EQ(y[2].width, 40);
  EXPECT_EQ(v[1].data, &pixels[2]);
  EXPECT_EQ(v[2].data, &pixels[5]);
  EXPECT_EQ(v[2].height, 10);
  EXPECT_EQ(y16[1].data, &samples[0]);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(y16[2].data), &pixels[3]);
  EXPECT_EQ(y[0].data, nullptr);
  e->warpPlanes16Y = nullptr;
  e->workImage = own;
}

TEST(SingleCallPieces, BoxChromaFilterRadiusFollowsStrengthAndSize) {
  EngineRecord record;
  ZRLumenstackEngine* e = record.get();
  const TestPlane<uint8_t> src = randomPlane(2000, 3, 4);
  TestPlane<uint8_t> dst(2000, 3);
  TestPlane<uint8_t> tmp(2000, 3);
  // Strength 0 copies.
  e->colorNoiseReduction = 0.0f;
  zrBoxFilterChroma(e, &src, &dst, &tmp);
  EXPECT_TRUE(samePixels(dst, src));
  // Strength 0.3 at 2000 wide: trunc(0.6) = 0, raised to 1; strength 1.5 gives 3.
  for (const auto& [strength, radius] : {std::pair{0.3f, 1}, std::pair{1.5f, 3}}) {
    e->colorNoiseReduction = strength;
    zrBoxFilterChroma(e, &src, &dst, &tmp);
    TestPlane<uint8_t> expected(2000, 3);
    TestPlane<uint8_t> across(2000, 3);
    zrBoxBlurHorizontal(&src, &across, radius, 1);
    zrBoxBlurVertical(&across, &expected, radius, 1);
    EXPECT_TRUE(samePixels(dst, expected)) << strength;
  }
}

TEST(SingleCallPieces, PresetCurveBrightensByItsStrength) {
  // Grey stays grey through the colour conversion, so its level follows the curve: 100 becomes
  // 140 at full strength, half way at half strength, and stays at strength 0.
  EngineRecord record;
  ZRLumenstackEngine* e = record.get();
  for (const auto& [strength, level] : {std::pair{10, 140}, std::pair{5, 120}, std::pair{0, 100}}) {
    TestPlane<uint8_t> y(16, 8, 100), u(8, 4, 128), v(8, 4, 128);
    e->presetCurveStrength = strength;
    zrApplyPresetToneCurve(e, y.data, u.data, v.data, 16, 8);
    EXPECT_NEAR(y.at(5, 5), level, 1) << strength;
    EXPECT_NEAR(u.at(3, 2), 128, 1) << strength;
  }
}

// A one-frame burst as the single-call pipeline leaves it before its filter phase: the merged
// planes in the last entry of the tables (8-bit, or 16-bit for the 16-bit output types), the
// engine's working planes, and an output image with its own luma and chroma buffers.
class PhaseTwoBurst {
 public:
  static constexpr int32_t kW = 48, kH = 32;

  explicit PhaseTwoBurst(int32_t outputType) : record_(kW, kH) {
    ZRLumenstackEngine* e = record_.get();
    e->engineVariant = kPlainEngine;
    e->processingInputType = outputType;
    e->alignedFrameCount = 0;
    e->savedParameters.totalFrames = 1;  // No boost from a short burst.
    e->savedParameters.noiseReduction = 5.0f;
    e->noiseReduction = 4.0f;
    e->colorNoiseReduction = 3.0f;
    e->sharpening = 2.0f;
    e->lumaNoiseFactor = 9.0f;
    e->lumaFilterSelector = 1;
    e->useFastRangeFilter = 1;
    e->chromaFilterMode = 2;
    e->cores = 1;
    for (int32_t i = 0; i < 64; ++i) e->lumaLevelTable[i] = 0.25f * static_cast<float>(i);
    e->workBuffer = work_.data;
    e->workChromaU = &workU_;
    e->workChromaV = &workV_;
    ZRBurstTables& t = e->burst;
    EXPECT_TRUE(t.warpPlanesY.allocateZeroed(2) && t.warpPlanesU.allocateZeroed(2) &&
                t.warpPlanesV.allocateZeroed(2));
    t.warpPlanesY[1] = mergedY_;
    t.warpPlanesU[1] = mergedU_;
    t.warpPlanesV[1] = mergedV_;
    if (outputType >= 17) {
      planes16Y_[1] = mergedY16_;
      planes16U_[1] = mergedU16_;
      planes16V_[1] = mergedV16_;
      e->warpPlanes16Y = planes16Y_;
      e->warpPlanes16U = planes16U_;
      e->warpPlanes16V = planes16V_;
    }
    out_.type = static_cast<ZRImageType>(outputType >= 17 ? outputType : 8);
    out_.width = kW;
    out_.height = kH;
    out_.y = outY_.data;
    out_.u = outChroma_.data;
  }
  ~PhaseTwoBurst() {
    ZRLumenstackEngine* e = record_.get();
    e->workBuffer = nullptr;
    e->workChromaU = e->workChromaV = nullptr;
    e->warpPlanes16Y = e->warpPlanes16U = e->warpPlanes16V = nullptr;
  }

  ZRLumenstackEngine* engine() { return record_.get(); }
  ZRYUVMultiPlaneImage* out() { return &out_; }
  ZRGrayImage* mergedY() { return &record_->burst.warpPlanesY[1]; }
  ZRGray16Image* mergedY16() { return &planes16Y_[1]; }
  const TestPlane<uint8_t>& outY() const { return outY_; }
  const TestPlane<uint8_t>& outChroma() const { return outChroma_; }

 private:
  EngineRecord record_;
  TestPlane<uint8_t> work_ = TestPlane<uint8_t>(4 * kW * kH, 1, 0);
  TestPlane<uint8_t> workU_ = TestPlane<uint8_t>(kW / 2, kH / 2, 0);
  TestPlane<uint8_t> workV_ = TestPlane<uint8_t>(kW / 2, kH / 2, 0);
  TestPlane<uint8_t> mergedY_ = randomPlane(kW, kH, 31, 30, 220);
  TestPlane<uint8_t> mergedU_ = randomPlane(kW / 2, kH / 2, 32, 100, 150);
  TestPlane<uint8_t> mergedV_ = randomPlane(kW / 2, kH / 2, 33, 100, 150);
  TestPlane<uint16_t> mergedY16_ = randomPlane<uint16_t>(kW, kH, 34, 100, 900);
  TestPlane<uint16_t> mergedU16_ = randomPlane<uint16_t>(kW / 2, kH / 2, 35, 400, 600);
  TestPlane<uint16_t> mergedV16_ = randomPlane<uint16_t>(kW / 2, kH / 2, 36, 400, 600);
  ZRGray16Image planes16Y_[2] = {};
  ZRGray16Image planes16U_[2] = {};
  ZRGray16Image planes16V_[2] = {};
  // Room for 16-bit samples too.
  TestPlane<uint8_t> outY_ = TestPlane<uint8_t>(2 * kW * kH, 1, 0);
  TestPlane<uint8_t> outChroma_ = TestPlane<uint8_t>(kW * kH, 1, 0);
  ZRYUVMultiPlaneImage out_;
};

TEST(SingleCallPieces, FilterPhaseOfOneFramePostFiltersWithoutMaskAtTheCappedNoise) {
  // One frame: the post filter takes no weight mask, the 8-bit one antialias 0 and noise 6, the
  // 16-bit one the measured noise capped at 6. The plain engine scales its level table by the
  // live over the saved noise reduction (4 / 5), capped at 10, and the selector comes back.
  for (const int32_t type : {8, 17, 19}) {
    SCOPED_TRACE(testing::Message() << "output type " << type);
    PhaseTwoBurst phase(type);
    PhaseTwoBurst chain(type);
    zrFilterPhase2(phase.engine(), phase.out());

    ZRLumenstackEngine* c = chain.engine();
    for (float& level : c->lumaLevelTable) level = std::min(level * 0.8f, 10.0f);
    if (type >= 17) {
      ZRGray16Image dst = {PhaseTwoBurst::kW, PhaseTwoBurst::kH,
                           reinterpret_cast<uint16_t*>(chain.out()->y)};
      zrPostFilter16(c, chain.mergedY16(), &dst, 6.0f, nullptr);
    } else {
      ZRGrayImage dst = {PhaseTwoBurst::kW, PhaseTwoBurst::kH, chain.out()->y};
      zrPostFilter(c, chain.mergedY(), &dst, 0, 6.0f, nullptr);
    }
    c->lumaFilterSelector = 1;
    zrFinishChromaAndOutput(c, chain.out());

    EXPECT_TRUE(samePixels(phase.outY(), chain.outY()));
    EXPECT_TRUE(samePixels(phase.outChroma(), chain.outChroma()));
    EXPECT_EQ(phase.engine()->lumaFilterSelector, 1);
    for (int32_t i = 0; i < 64; ++i) {
      EXPECT_EQ(phase.engine()->lumaLevelTable[i], std::min(0.25f * float(i) * 0.8f, 10.0f)) << i;
    }
    // The luma was filtered, not copied.
    EXPECT_FALSE(std::equal(
        phase.outY().data, phase.outY().data + PhaseTwoBurst::kW,
        reinterpret_cast<const uint8_t*>(type >= 17 ? static_cast<void*>(phase.mergedY16()->data)
                                                    : static_cast<void*>(phase.mergedY()->data))));
  }
}

TEST(SingleCallPieces, SixteenBitPostFilterIsTheRangeFilterThenTheDetailFilter) {
  constexpr int32_t kW = 40, kH = 24;
  EngineRecord record(kW, kH);
  ZRLumenstackEngine* e = record.get();
  e->alignedFrameCount = 0;  // No moving-object step.
  e->noiseReduction = 3.7f;
  e->sharpening = 2.5f;
  e->cores = 1;
  TestPlane<uint16_t> src = randomPlane<uint16_t>(kW, kH, 41, 100, 1000);
  const TestPlane<uint16_t> original = src;
  TestPlane<uint8_t> mask = randomPlane((kW + 7) >> 3, (kH + 7) >> 3, 42, 0, 8);
  for (ZRGrayImage* weights :
       {static_cast<ZRGrayImage*>(nullptr), static_cast<ZRGrayImage*>(&mask)}) {
    SCOPED_TRACE(weights ? "with weights" : "without weights");
    // The range filter at the whole part of the strength, then the detail filter at level 450.
    TestPlane<uint16_t> filtered(kW, kH), expected(kW, kH, 0);
    zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(&original, &filtered, weights, 3.0f, 1);
    zrDetailFilterParallel16(&filtered, &expected, 450, 2.5f, 0, 4.5f, 1);

    TestPlane<uint16_t> dst(kW, kH, 0);
    zrPostFilter16(e, &src, &dst, 4.5f, weights);
    EXPECT_TRUE(samePixels(dst, expected));
    EXPECT_TRUE(samePixels(src, original)) << "the source is read only";
    EXPECT_FALSE(samePixels(dst, original));
  }
}

TEST(SingleCallPieces, SixteenBitChromaFilterCopiesAtZeroAndTakesModeTwoAsOne) {
  constexpr int32_t kW = 32, kH = 24;
  EngineRecord record(kW, kH);
  ZRLumenstackEngine* e = record.get();
  e->cores = 1;
  const TestPlane<uint16_t> guide = randomPlane<uint16_t>(kW, kH, 51, 100, 900);
  const TestPlane<uint16_t> u = randomPlane<uint16_t>(kW / 2, kH / 2, 52, 300, 700);
  const TestPlane<uint16_t> v = randomPlane<uint16_t>(kW / 2, kH / 2, 53, 300, 700);
  TestPlane<uint16_t> outU(kW / 2, kH / 2, 0), outV(kW / 2, kH / 2, 0);

  e->colorNoiseReduction = 0.0f;
  zrFilterChroma16(e, &guide, &u, &v, &outU, &outV, 2, nullptr);
  EXPECT_TRUE(samePixels(outU, u));
  EXPECT_TRUE(samePixels(outV, v));

  e->colorNoiseReduction = 4.0f;
  TestPlane<uint16_t> wantU(kW / 2, kH / 2, 0), wantV(kW / 2, kH / 2, 0);
  TestPlane<uint16_t> work[4] = {
      {kW / 4, kH / 4}, {kW / 4, kH / 4}, {kW / 4, kH / 4}, {kW / 4, kH / 4}};
  zrChromaFilterThreePass16(&guide, &u, &v, &wantU, &wantV, &work[0], &work[1], &work[2], &work[3],
                            nullptr, 1, 4.0f, 1);
  zrFilterChroma16(e, &guide, &u, &v, &outU, &outV, 2, nullptr);
  EXPECT_TRUE(samePixels(outU, wantU));
  EXPECT_TRUE(samePixels(outV, wantV));
  EXPECT_FALSE(samePixels(outU, u)) << "a strength above 0 filters";

  // A flat chroma has no noise to take away.
  const TestPlane<uint16_t> flat(kW / 2, kH / 2, 512);
  zrFilterChroma16(e, &guide, &flat, &flat, &outU, &outV, 0, nullptr);
  EXPECT_TRUE(samePixels(outU, flat));
  EXPECT_TRUE(samePixels(outV, flat));
}

}  // namespace
