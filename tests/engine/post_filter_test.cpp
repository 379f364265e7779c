// The post filter's choice of filters by selector and strength, and its small helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/post_filter.h"
#include "engine_record.h"
#include "filters/luma/fast_range_filter.h"
#include "filters/luma/luma_range_filter.h"
#include "filters/luma/multi_scale_smooth.h"
#include "filters/sharpen/detail_filter.h"
#include "filters/sharpen/image_sharpening.h"
#include "filters/sharpen/sharpen3x3.h"
#include "filters/sharpen/smoothing_filters.h"
#include "image/box_blur.h"
#include "support/planes.h"

namespace {

// The filters that the post filter chose, run one after the other on planes of their own.
struct PostFilterCase {
  const char* name;
  // A useFast of 1 settles the noise filter whatever lumaSelector holds. Otherwise a lumaSelector
  // of 2 means the multi-scale smoothing and other values the luminance filter.
  int32_t variant, sharpeningSelector, useFast, lumaSelector, scaleMode, antialias;
  float sharpening, noiseReduction;
  bool inPlace;  // The destination is the source itself.
};

// Each case builds the expected image by calling the filters directly, then runs zrPostFilter on a
// fresh copy of the same source and compares pixels.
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
    // Room for two full planes, 2 x 64 x 48 = 6144 bytes, in place of the record's own buffer.
    // That pointer is kept and put back at the end of the loop body, because work is declared
    // after record and so is destroyed before it.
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
    // A non-zero marker, so that the last check can tell a field set to 0 from one left alone.
    e->secondarySharpening = 7.0f;
    e->filterMode = 4;
    e->alignedFrameCount = 0;  // No moving-object step.
    e->cores = 1;

    // The expected chain.
    TestPlane<uint8_t> current = original;
    // Every stage writes here and is copied back into current, so a stage that is skipped leaves
    // current as the previous one made it.
    TestPlane<uint8_t> next(kW, kH);
    const bool normal = c.variant == kNormalEngine;
    // The plain engine's row also sets selector 2 and antialias 1, and expects neither step to
    // run.
    if (normal && c.sharpeningSelector >= 2) {
      zrSharpen3x3_13(&current, &next, c.sharpening, 1);
      std::copy(next.begin(), next.end(), current.begin());
    }
    if (normal && c.antialias == 1) {
      zrFilterImageFastHalf(&current, &next, 1);
      std::copy(next.begin(), next.end(), current.begin());
    }
    // With scaleMode 0 the normal engine halves the strength, 5.0 to 2.5; with scaleMode 1 a
    // strength of 4.0 stays 4.0, as it does for the plain engine.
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
      // The 6.0 and the 4 must agree with the argument given to zrPostFilter and with filterMode
      // above.
      zrImageSharpening(&current, &next, &mask, second, 6.0f, 4, 1);
      std::copy(next.begin(), next.end(), current.begin());
    }

    TestPlane<uint8_t> src = original;
    // Filled with 1, below the source's range of 40 to 200, so the case without filters passes
    // only if the source is copied across.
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
  // The pitch grows from 4 to 10 in the same buffer. Row 1 moves to bytes 10 to 13 while row 2
  // starts out in bytes 8 to 11, so moving row 1 first would overwrite part of row 2.
  zrAddPaddingToYChannel(&plane, 6);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(buffer.data[r * 10 + x], r * 4 + x + 1);
  }

  uint8_t pixels[4];
  // Only the addresses matter here; the pixels are never given values.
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
    // The helper may redirect the pointers it is given, so it works on local copies and the row
    // keeps its inputs for the comparison.
    ZRGrayImage *current = k.current, *out = k.out, *tmpA = k.tmpA, *tmpB = k.tmpB;
    zrPickDistinctBuffers(&current, &out, &tmpA, &tmpB);
    EXPECT_EQ(out, k.wantOut);
    EXPECT_EQ(tmpA, k.wantA);
    EXPECT_EQ(tmpB, k.wantB);
    // In no case may the current image change, even when the output ends up pointing to it.
    EXPECT_EQ(current, k.current);
  }
}

}  // namespace
