/*
 * Checks warps that write only where the source covers the output, warps that add into running
 * sums, and nearest downscaling. The warps take two matrices: the sampling one leads from output
 * to source and picks the pixels, the forward one leads from source to output and bounds the
 * region written. Normally they are each other's inverse, and some tests break that on purpose.
 * Outputs start with a marker such as 7 or -1, so untouched pixels can be told from written ones.
 * Expected values come from copies, from the plain bilinear formula in mixed, or from hand-worked
 * numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "motion/accumulation_warp.h"
#include "motion/nearest_downscale.h"
#include "motion/valid_region_warp.h"
#include "support/planes.h"

namespace {

// Tests use it in pairs: an offset for the forward matrix and its negative for sampling.
ZRTransform3x3 translation(float dx, float dy) { return {{1, 0, dx, 0, 1, dy, 0, 0, 1}}; }

// Bilinear mix of the plain formula, for expected values.
int32_t mixed(const TestPlane<>& src, int32_t x, int32_t y, float fx, float fy) {
  // Reads the right and lower neighbours, so x and y must stay below the last column and row.
  const float v = (1 - fx) * (1 - fy) * src.at(x, y) + fx * (1 - fy) * src.at(x + 1, y) +
                  (1 - fx) * fy * src.at(x, y + 1) + fx * fy * src.at(x + 1, y + 1);
  // Truncates as the warps do. With fractions of 0.5 and 0.75 the weights are eighths, so the sum
  // is exact in float.
  return static_cast<int32_t>(v);
}

TEST(ValidRegionWarp, IdentityCopiesAllButTheLastRowAndColumn) {
  const TestPlane<> src = randomPlane(37, 23, 1);
  TestPlane<> dst(37, 23, 7);
  TestPlane<> mask(37, 23, 9);
  EXPECT_EQ(
      zrAffineWarpGrayRect(&src, &dst, &mask, &kIdentityTransform, &kIdentityTransform, nullptr),
      0);
  for (int32_t y = 0; y < 23; ++y) {
    for (int32_t x = 0; x < 37; ++x) {
      const bool written = x < 36 && y < 22;
      ASSERT_EQ(dst.at(x, y), written ? src.at(x, y) : 7) << x << ", " << y;
      // The mask is an output here: 0 marks a pixel that was written, and the rest keeps its 9.
      ASSERT_EQ(mask.at(x, y), written ? 0 : 9) << x << ", " << y;
    }
  }
  TestPlane<> valid(37, 23, 7), nearest(37, 23, 7);
  EXPECT_EQ(zrAffineWarpGrayValid(&src, &valid, &kIdentityTransform, &kIdentityTransform), 0);
  EXPECT_EQ(zrAffineWarpGrayRectNearest(&src, &nearest, &kIdentityTransform, &kIdentityTransform,
                                        nullptr),
            0);
  // Nearest sampling needs no neighbour, yet it must leave the same last row and column alone as
  // the bilinear versions.
  EXPECT_TRUE(samePixels(valid, dst));
  EXPECT_TRUE(samePixels(nearest, dst));
}

TEST(ValidRegionWarp, TranslationSkipsTheUncoveredEdgesAndMixes) {
  const TestPlane<> src = randomPlane(40, 30, 2);
  TestPlane<> dst(40, 30, 7);
  // The source's left edge lands at 2.5 and its top at 1.25, so the first output pixels fully
  // covered are column 3 and row 2. Output (3, 2) then samples (0.5, 0.75), which gives the
  // fractions passed to mixed.
  const ZRTransform3x3 forward = translation(2.5f, 1.25f);
  const ZRTransform3x3 sampling = translation(-2.5f, -1.25f);
  EXPECT_EQ(zrAffineWarpGrayRect(&src, &dst, nullptr, &sampling, &forward, nullptr), 0);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const bool written = y >= 2 && x >= 3;
      const int32_t expected = written ? mixed(src, x - 3, y - 2, 0.5f, 0.75f) : 7;
      ASSERT_EQ(dst.at(x, y), expected) << x << ", " << y;
    }
  }
  // Nearest: (0.5, 0.5) keeps every pixel in place from row and column 1 on.
  TestPlane<> nearest(40, 30, 7);
  const ZRTransform3x3 half = translation(0.5f, 0.5f), back = translation(-0.5f, -0.5f);
  EXPECT_EQ(zrAffineWarpGrayRectNearest(&src, &nearest, &back, &half, nullptr), 0);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      // Halves round up: column 1 samples 0.5 and takes 1, column 39 samples 38.5 and takes 39.
      // Column 0 would sample -0.5 and is not covered.
      ASSERT_EQ(nearest.at(x, y), x >= 1 && y >= 1 ? src.at(x, y) : 7) << x << ", " << y;
    }
  }
}

TEST(ValidRegionWarp, RefusesMirrorsAndKeepsOutsideTheRectangle) {
  const TestPlane<> src = randomPlane(40, 30, 3);
  // x becomes 39 - x, which is its own inverse, so one matrix serves as both sampling and forward.
  const ZRTransform3x3 mirror = {{-1, 0, 39, 0, 1, 0, 0, 0, 1}};
  TestPlane<> dst(40, 30, 7);
  EXPECT_EQ(zrAffineWarpGrayRect(&src, &dst, nullptr, &mirror, &mirror, nullptr), -1);
  EXPECT_EQ(zrAffineWarpGrayValid(&src, &dst, &mirror, &mirror), -1);
  // A single row has no lower neighbour to mix with, so the call is refused.
  const TestPlane<> oneRow = randomPlane(40, 1, 3);
  TestPlane<> oneRowDst(40, 1, 7);
  EXPECT_EQ(zrAffineWarpGrayRect(&oneRow, &oneRowDst, nullptr, &kIdentityTransform,
                                 &kIdentityTransform, nullptr),
            -1);
  // Has to come before the next call, which writes to dst: the refused mirrors must have left
  // every 7 in place.
  EXPECT_TRUE(samePixels(dst, TestPlane<>(40, 30, 7)));
  // Corners are inclusive, so this is 10 x 10 pixels, columns 10 to 19 and rows 5 to 14.
  const ZRRect block = {10, 5, 19, 14};
  EXPECT_EQ(
      zrAffineWarpGrayRect(&src, &dst, nullptr, &kIdentityTransform, &kIdentityTransform, &block),
      0);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x <= 19 && y >= 5 && y <= 14;
      ASSERT_EQ(dst.at(x, y), inside ? src.at(x, y) : 7);
    }
  }
}

// Matrices that are not each other's inverse, or whose edges are nearly horizontal, must not read
// outside the source or wrap a value.
TEST(ValidRegionWarp, MismatchedAndExtremeMatricesStayInside) {
  const TestPlane<> src = randomPlane(40, 30, 4);
  // With the near-horizontal matrix the top edge rises 1e-7 rows per column, so following it down
  // one row moves x by ten million. The huge one sends corners to 3e9 and beyond, past the 32-bit
  // limit of 2147483647. The loop compares no pixels; it only drives the reads and conversions.
  const struct {
    const char* name;
    ZRTransform3x3 sampling, forward;
  } cases[] = {{"sampling far right", translation(500, 0), kIdentityTransform},
               {"sampling just left", translation(-0.6f, -0.4f), kIdentityTransform},
               {"near-horizontal edges", kIdentityTransform, {{1, 0, 0, 1e-7f, 1e-6f, 0, 0, 0, 1}}},
               {"huge forward", kIdentityTransform, {{3e9f, 0, 0, 0, 3e9f, 0, 0, 0, 1}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlane<> dst(40, 30, 7);
    zrAffineWarpGrayRect(&src, &dst, nullptr, &c.sampling, &c.forward, nullptr);
    TestPlane<> valid(40, 30, 7);
    zrAffineWarpGrayValid(&src, &valid, &c.sampling, &c.forward);
    TestPlane<> nearest(40, 30, 7);
    zrAffineWarpGrayRectNearest(&src, &nearest, &c.sampling, &c.forward, nullptr);
  }
  // Just left of the frame the square still counts as inside: the extrapolated mix is limited.
  const TestPlane<> ramp = makePlane(8, 8, [](int x, int) { return x == 0 ? 250 : 0; });
  TestPlane<> dst(8, 8, 7);
  // Position -0.5 truncates to column 0 with fraction -0.5, so the weights are 1.5 and -0.5. The
  // mix is 375, which would wrap to 119 in a byte.
  const ZRTransform3x3 left = translation(-0.5f, 0);
  zrAffineWarpGrayValid(&ramp, &dst, &left, &kIdentityTransform);
  EXPECT_EQ(dst.at(0, 0), 255);  // 1.5 x 250 limited to a byte, not wrapped.
}

TEST(AccumulationWarp, FixedPointCountAndWeightedSums) {
  const TestPlane<> src = randomPlane(20, 16, 5);
  // fixed starts at -1 because 0 is a valid result; sum and count start at 0 because the warp adds
  // to what they hold.
  TestPlane<int32_t> fixed(20, 16, -1), sum(20, 16, 0), count(20, 16, 0);
  const TestPlane<> mask(10, 8, 0);
  EXPECT_EQ(zrWarpNearestToFixedMasked(&src, &fixed, &mask, &kIdentityTransform,
                                       &kIdentityTransform, 1, nullptr),
            0);
  // Two passes show that the second adds to the first instead of replacing it.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(zrAccumulateWarpCount(&src, &sum, &count, nullptr, &kIdentityTransform,
                                    &kIdentityTransform, 1, nullptr),
              0);
  }
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      const bool written = x < 19 && y < 15;
      // The value is stored with 16 fraction bits; 255 x 65536 is 16711680, well within 32 bits.
      ASSERT_EQ(fixed.at(x, y), written ? src.at(x, y) * 65536 : -1);
      ASSERT_EQ(sum.at(x, y), written ? 2 * src.at(x, y) : 0);
      ASSERT_EQ(count.at(x, y), written ? 2 : 0);
    }
  }
  TestPlane<int32_t> weighted(20, 16, 0), weights(20, 16, 0);
  zrAccumulateWarpWeighted(&src, &weighted, &weights, &mask, &kIdentityTransform,
                           &kIdentityTransform, 0.5f, nullptr);
  // A whole position weighs 255, and the mask value 0 multiplies that by 5.
  EXPECT_EQ(weights.at(3, 3), 1275);
  // The factor 0.5 scales the sample but not the weight: a pixel of 100 adds 63750 while the
  // weight stays 1275.
  EXPECT_EQ(weighted.at(3, 3), static_cast<int32_t>(src.at(3, 3) * 0.5f * 1275.0f));
  TestPlane<int32_t> half(20, 16, 0), halfWeights(20, 16, 0);
  const ZRTransform3x3 offset = translation(0.5f, 0.5f), back = translation(-0.5f, -0.5f);
  zrAccumulateWarpWeighted(&src, &half, &halfWeights, &mask, &back, &offset, 1, nullptr);
  // The same factor 5 applies to a position halfway in both directions, which weighs 127 here, not
  // the 62 that the table gives for that fraction.
  EXPECT_EQ(halfWeights.at(5, 5), 5 * 127);
}

// A mask of another aspect than the frame: its row trunc(s y) would pass its height.
TEST(AccumulationWarp, MaskLookupsStayInsideTheMask) {
  const TestPlane<> src = randomPlane(20, 16, 9);
  // Half the frame's width but only an eighth of its height. The scale of 0.5 taken from the
  // widths sends row 14 to mask row 7, while the last row is 1.
  const TestPlane<> flatMask(10, 2, 0);
  TestPlane<int32_t> fixed(20, 16, -1), sum(20, 16, 0), weight(20, 16, 0);
  zrWarpNearestToFixedMasked(&src, &fixed, &flatMask, &kIdentityTransform, &kIdentityTransform, 1,
                             nullptr);
  zrAccumulateWarpWeighted(&src, &sum, &weight, &flatMask, &kIdentityTransform, &kIdentityTransform,
                           1, nullptr);
  EXPECT_EQ(fixed.at(4, 14), src.at(4, 14) * 65536);
  EXPECT_EQ(weight.at(4, 14), 1275);
}

TEST(AccumulationWarp, TrimmingPullsRowEndsIntoANarrowerSource) {
  // Two columns narrower than the target. Column 16 is the last one whose right neighbour, 17,
  // exists in the source.
  const TestPlane<> src = randomPlane(18, 16, 6);
  TestPlane<int32_t> sum(20, 16, 0), count(20, 16, 0);
  zrAccumulateWarpCount(&src, &sum, &count, nullptr, &kIdentityTransform, &kIdentityTransform, 1,
                        nullptr);
  // Column 19 maps to source column 19 = srcW + 1: three trims, so columns 0..16 remain.
  for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(count.at(x, 0), x <= 16 ? 1 : 0) << x;
}

TEST(AccumulationWarp, SubpixelWeightsComeFromTheTable) {
  EXPECT_EQ(kSubpixelWeightTable[0][1], 231);
  EXPECT_EQ(kSubpixelWeightTable[0][10], 94);
  EXPECT_EQ(kSubpixelWeightTable[5][5], 126);
  EXPECT_EQ(kSubpixelWeightTable[10][10], 62);
  // A whole position has the highest weight, 255, wherever it lies; only the fractions count.
  EXPECT_EQ(zrSubpixelWeight(3.0f, 7.0f), 255);
  // A fraction of 0.5 falls on index 10, so this is the entry [10][10] checked above.
  EXPECT_EQ(zrSubpixelWeight(3.5f, 7.5f), 62);
  EXPECT_EQ(zrSubpixelWeight(-0.5f, 0.0f), 94);  // The fraction of -0.5 is 0.5.
  const TestPlane<> src = randomPlane(10, 10, 7);
  TestPlane<int32_t> sum(10, 10, -1), weight(10, 10, -1);
  const ZRRect rect = {0, 0, 9, 9};
  const ZRTransform3x3 beyond = translation(20, 0.5f);
  zrWarpSubpixelWeighted(&src, &sum, &weight, &beyond, nullptr, &rect);
  EXPECT_EQ(weight.at(0, 0), 94);  // x clamped to 9: fraction 0; y fraction 0.5.
  // Row 0.5 rounds up to 1, so the sample comes from (9, 1).
  EXPECT_EQ(sum.at(0, 0), 94 * src.at(9, 1));
  zrWarpSubpixelWeighted(&src, &sum, &weight, &kIdentityTransform, nullptr, &rect);
  // The planes still hold the previous call's results, so this also shows that the call overwrites
  // and does not accumulate.
  EXPECT_EQ(sum.at(4, 4), 255 * src.at(4, 4));
}

TEST(NearestDownscale, StepsByWholeAndCarriedParts) {
  const TestPlane<> src = makePlane(10, 3, [](int x, int y) { return x + 10 * y; });
  TestPlane<> dst(4, 2);
  EXPECT_EQ(zrResizeGrayNearest(&src, &dst), 2);
  // The column step is 10 / 4 = 2.5: a whole step of 2 plus a carried half gives columns 0, 2, 5,
  // 7. The row step of 1.5 gives rows 0 and 1.
  EXPECT_EQ(dst.values(), (std::vector<uint8_t>{0, 2, 5, 7, 10, 12, 15, 17}));
  TestPlane<> same(10, 3);
  zrResizeGrayNearest(&src, &same);
  EXPECT_TRUE(samePixels(same, src));
  const TestPlane<uint16_t> pairs =
      makePlane<uint16_t>(10, 2, [](int x, int y) { return 1000 * y + x; });
  TestPlane<uint16_t> halfPairs(5, 1);
  EXPECT_EQ(zrResizeGray16Nearest(&pairs, &halfPairs), 4);
  EXPECT_EQ(halfPairs.values(), (std::vector<uint16_t>{0, 2, 4, 6, 8}));
  TestPlane<> empty(0, 0);
  // A target without columns or rows has no step to compute, since that would divide by zero; the
  // call returns 0.
  EXPECT_EQ(zrResizeGrayNearest(&src, &empty), 0);
}

TEST(NearestDownscale, Nv21ReductionsBeyondThreeAreBlurredFirst) {
  const int32_t w = 64, h = 32;
  // NV21 stores h rows of luma, then h / 2 rows of interleaved chroma pairs, hence h x 3 / 2 rows.
  const TestPlane<> frame = randomPlane(w, h * 3 / 2, 8);
  uint8_t* out = nullptr;
  EXPECT_EQ(zrDownscaleNV21Nearest(frame.data, w, h, &out, 16, 8, 1), 0);  // Ratio 4.
  ASSERT_NE(out, nullptr);
  // Blurred luma of noise is close to its mean, far from the raw samples' spread.
  int32_t nearMean = 0;
  for (int32_t i = 0; i < 16 * 8; ++i) nearMean += std::abs(out[i] - 127) < 40;
  // Evenly spread raw samples would fall within 40 of 127 in about 79 of 256 cases, some 40 of
  // these 128 pixels, so 120 is out of reach without the blur.
  EXPECT_GT(nearMean, 120);
  // Chroma pairs are picked, not blurred: pair (j, i) is source pair (4 j, 4 i).
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      const uint8_t* target = out + 16 * 8 + (i * 8 + j) * 2;
      // A source row holds w / 2 = 32 pairs. For i = 1 and j = 2 this is pair 136, byte 272 after
      // the luma, and it must land in target pair 10.
      const uint8_t* source = frame.data + w * h + (4 * i * (w / 2) + 4 * j) * 2;
      ASSERT_EQ(target[0], source[0]);
      ASSERT_EQ(target[1], source[1]);
    }
  }
  // The call allocates the output and the caller releases it with zrFree.
  zrFree(out);
  EXPECT_EQ(zrDownscaleNV21Nearest(frame.data, w, h, &out, 32, 16, 1), 0);  // Ratio 2: picked.
  // Step 2 without a blur: output column 1 is exactly source column 2.
  EXPECT_EQ(out[1], frame.at(2, 0));
  zrFree(out);
  // Cleared so that the check after the refused call can tell that no buffer was handed out; an
  // odd width of 15 cannot be split into chroma pairs.
  out = nullptr;
  EXPECT_EQ(zrDownscaleNV21Nearest(frame.data, w, h, &out, 15, 8, 1), 1);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
