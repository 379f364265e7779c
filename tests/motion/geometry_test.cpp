/*
 * Checks the arithmetic beneath the motion code against answers worked out by hand: 3x3 inverses
 * and determinants, a small linear solver, order statistics, and the matrices that carry frames to
 * a cropped and scaled output. Matrices are row-major with the translation in elements 2 and 5,
 * and one helper builds the expected affine ones. Forward and backward maps travel in pairs, so
 * both directions are checked, and spare slots behind a grid show whether a call writes too far.
 * Results that floats hold exactly are compared for equality; the rest get a tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/order_statistics.h"
#include "motion/block_transforms.h"
#include "motion/linear_algebra.h"

namespace {

// The determinant of these matrices is the diagonal cubed: 0.05 gives 0.000125 and 0.2 gives
// 0.008. The double form accepts 0.008 and the float form refuses it, so the two limits differ and
// must not be merged.
TEST(LinearAlgebra, InversesHonourTheirDeterminantLimits) {
  const struct {
    const char* name;
    double diagonal;
    bool doubleInverts, floatInverts;
  } cases[] = {{"identity", 1.0, true, true},
               {"det 0.000125", 0.05, false, false},
               {"det 0.008", 0.2, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double a[9] = {c.diagonal, 0, 0, 0, c.diagonal, 0, 0, 0, c.diagonal};
    const float af[9] = {static_cast<float>(c.diagonal), 0, 0, 0,
                         static_cast<float>(c.diagonal), 0, 0, 0,
                         static_cast<float>(c.diagonal)};
    double out[9];
    float outf[9];
    EXPECT_EQ(zrInvert3x3Double(a, out), c.doubleInverts ? 1 : 0);
    EXPECT_EQ(zrInvert3x3Float(af, outf), c.floatInverts ? 1 : 0);
    for (int i = 0; i < 9; ++i) {
      // Elements 0, 4 and 8 are the diagonal. Elsewhere the expected value is 0 and so is the
      // tolerance, so those elements must be exactly 0. A refused inverse must leave zeros, not
      // unset values.
      const double expected = i % 4 == 0 ? 1 / c.diagonal : 0;
      EXPECT_NEAR(out[i], c.doubleInverts ? expected : 0, 1e-5 * std::fabs(expected));
      EXPECT_NEAR(outf[i], c.floatInverts ? expected : 0, 1e-5 * std::fabs(expected));
    }
  }
  // A full matrix: the inverse times the matrix is the identity.
  const double m[9] = {2, 1, 3, 0, 4, 1, 5, 2, 1};
  double inverse[9];
  ASSERT_EQ(zrInvert3x3Double(m, inverse), 1);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += inverse[r * 3 + k] * m[k * 3 + c];
      EXPECT_NEAR(sum, r == c ? 1 : 0, 1e-6);
    }
  }
  // Along the first row: 2 (4 - 2) - 1 (0 - 5) + 3 (0 - 20) = 4 + 5 - 60 = -51.
  EXPECT_FLOAT_EQ(zrDeterminant3x3Double(m), -51);
  EXPECT_FLOAT_EQ(zrDeterminant3x3Float(std::array<float, 9>{2, 1, 3, 0, 4, 1, 5, 2, 1}.data()),
                  -51);
  // The arguments name the row, then the column, to strike out. The result is the bare minor
  // without the cofactor's sign: (1, 0) gives 1 - 6 = -5, where the cofactor would be +5.
  EXPECT_FLOAT_EQ(zrMinor3x3Double(1, 1, m), 2 * 1 - 3 * 5);
  EXPECT_FLOAT_EQ(zrMinor3x3Double(2, 0, m), 1 * 1 - 3 * 4);
  const float mf[9] = {2, 1, 3, 0, 4, 1, 5, 2, 1};
  EXPECT_FLOAT_EQ(zrMinor3x3Float(0, 2, mf), 0 * 2 - 4 * 5);
  EXPECT_FLOAT_EQ(zrMinor3x3Float(1, 0, mf), 1 * 1 - 3 * 2);
}

TEST(LinearAlgebra, SolverPivotsAndSolves) {
  // 0 x + 2 y = 4, 3 x + y = 5: the first pivot needs the second row.
  double a[2][2] = {{0, 2}, {3, 1}};
  double b[2][1] = {{4}, {5}};
  // Row steps are in bytes. The result is the sign of the row swaps, -1 after the one swap here,
  // so 0 and not a negative value means failure. The solution replaces b: 2 y = 4 gives y = 2,
  // then 3 x + 2 = 5 gives x = 1.
  EXPECT_EQ(zrSolveLU(&a[0][0], sizeof a[0], 2, &b[0][0], sizeof b[0], 1), -1);
  EXPECT_NEAR(b[0][0], 1, 1e-12);
  EXPECT_NEAR(b[1][0], 2, 1e-12);
  double singular[2][2] = {{1, 2}, {2, 4}};
  EXPECT_EQ(zrSolveLU(&singular[0][0], sizeof singular[0], 2, nullptr, 0, 0), 0);
  EXPECT_EQ(zrSolveLU(nullptr, 0, 0, nullptr, 0, 0), 1);
}

TEST(OrderStatistics, MediansAndQuartilesCountWithoutReordering) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The upper quartile is the median of the upper half by position, and an odd count keeps its
  // middle value in that half: {1, 2, 3} gives (2 + 3) / 2 = 2.5, and {1, 2, 2, 3} also gives 2.5.
  // No values, or nothing but NaN, give 0.
  const struct {
    std::vector<float> values;
    float median, upperQuartile;
  } cases[] = {
      {{3, 1, 2}, 2, 2.5f}, {{1, 2, 3, 4}, 2.5f, 3.5f}, {{1, 2, 2, 3}, 2, 2.5f}, {{}, 0, 0},
      {{7}, 7, 7},          {{nan, nan}, 0, 0},         {{5, 5, 5, 5, 5}, 5, 5}};
  for (const auto& c : cases) {
    const std::vector<float> before = c.values;
    EXPECT_EQ(zrMedianFloat(c.values.data(), static_cast<int32_t>(c.values.size())), c.median);
    EXPECT_EQ(zrUpperQuartileFloat(c.values.data(), static_cast<int32_t>(c.values.size())),
              c.upperQuartile);
    // Bytes are compared because NaN does not equal itself. An empty vector may have a null data
    // pointer, which memcmp does not accept.
    if (!before.empty()) {
      EXPECT_EQ(std::memcmp(before.data(), c.values.data(), before.size() * sizeof(float)), 0);
    }
  }
  int32_t values[] = {5, 1, 4};
  int32_t indices[] = {0, 1, 2};
  // The last bound is inclusive, so 2 covers three elements.
  zrSortIntDescendingWithIndex(values, indices, 0, 2);
  EXPECT_EQ((std::array<int32_t, 3>{values[0], values[1], values[2]}),
            (std::array<int32_t, 3>{5, 4, 1}));
  EXPECT_EQ((std::array<int32_t, 3>{indices[0], indices[1], indices[2]}),
            (std::array<int32_t, 3>{0, 2, 1}));
}

ZRTransform3x3 affine(float a, float b, float c, float d, float e, float f) {
  return {{a, b, c, d, e, f, 0, 0, 1}};
}

TEST(BlockTransforms, ComposePairMultipliesInItsOrder) {
  const ZRTransform3x3 a = affine(2, 0, 1, 0, 3, 2);
  const ZRTransform3x3 b = affine(1, 1, 0, 0, 1, 5);
  ZRTransform3x3 ab, ba;
  // With a and b each passed twice, the two results differ only in the order of multiplication.
  // The translation shows it: a x b gives 3 * 5 + 2 = 17 in y, b x a gives 2 + 5 = 7.
  zrComposeMatrixPair(&a, &a, &b, &b, &ab, &ba);
  EXPECT_EQ(ab, affine(2, 2, 1, 0, 3, 17));  // a x b
  EXPECT_EQ(ba, affine(2, 3, 3, 0, 3, 7));   // b x a
  ZRTransform3x3 s, sInverse;
  zrMakeScaleMatrixPair(&s, &sInverse, 4000, 2000, 3000, 1500);
  EXPECT_EQ(s, affine(0.5f, 0, 0, 0, 0.5f, 0));
  EXPECT_EQ(sInverse, affine(2, 0, 0, 0, 2, 0));
}

TEST(BlockTransforms, CropScaleMakesFrameToOutputMaps) {
  // Two frames of one block; frame 1 is shifted by (5, -3) against the reference.
  ZRTransform3x3 toReference[3] = {kIdentityTransform, affine(1, 0, 5, 0, 1, -3)};
  ZRTransform3x3 toFrame[3] = {kIdentityTransform, affine(1, 0, -5, 0, 1, 3)};
  // The crop bounds are inclusive: 100 to 1099 is 1000 columns, and 1000 / 500 = 2. The slot after
  // the two frames receives the crop map itself, so the arrays need one element more than frames
  // times blocks.
  zrApplyCropScaleToBlockTransforms(toReference, toFrame, 100, 1099, 50, 1049, 500, 500, 2, 1, 1);
  // s = 2: output (x, y) is reference (100 + 2x, 50 + 2y).
  EXPECT_EQ(toFrame[2], affine(2, 0, 100, 0, 2, 50));
  EXPECT_EQ(toReference[2], affine(0.5f, 0, -50, 0, 0.5f, -25));
  // The crop map runs first, then the frame's own shift: x becomes 2x + 100 - 5 = 2x + 95. The way
  // back undoes them in reverse: 0.5 (x + 5) - 50 = 0.5x - 47.5.
  EXPECT_EQ(toFrame[1], affine(2, 0, 95, 0, 2, 53));                    // output -> frame 1
  EXPECT_EQ(toReference[1], affine(0.5f, 0, -47.5f, 0, 0.5f, -26.5f));  // frame 1 -> output
  ZRTransform3x3 grid[2] = {affine(1, 0, 8, 0, 1, -6), affine(1, 0, 2, 0, 1, 2)};
  zrDivideBlockTranslations(grid, grid + 1, nullptr, nullptr, 1, 1, 1, 0, 2);
  EXPECT_EQ(grid[0], affine(1, 0, 4, 0, 1, -3));
  EXPECT_EQ(grid[1], affine(1, 0, 1, 0, 1, 1));
  // Two frames of one block: the crop and every translation grow by 4, the rest stays.
  ZRTransform3x3 gridA[3] = {affine(2, 0, 1.5f, 0, 2, -2), affine(1, 0, 3, 0, 1, 4),
                             affine(1, 0, 7, 0, 1, 7)};
  ZRTransform3x3 gridB[2] = {affine(0.5f, 0, -1, 0, 0.5f, 1), affine(1, 0, -3, 0, 1, -4)};
  int32_t x0 = 1, x1 = 99, y0 = 2, y1 = 74;
  // Measuring in pixels four times finer scales positions and translations, while the linear part
  // has no unit and stays. The bounds are plainly multiplied, so 99 becomes 396, not 399.
  zrScaleCropAndTranslationsBy4(gridA, gridB, 2, &x0, &x1, &y0, &y1, 1, 1);
  EXPECT_EQ((std::array<int32_t, 4>{x0, x1, y0, y1}), (std::array<int32_t, 4>{4, 396, 8, 296}));
  EXPECT_EQ(gridA[0], affine(2, 0, 6, 0, 2, -8));
  EXPECT_EQ(gridA[1], affine(1, 0, 12, 0, 1, 16));
  EXPECT_EQ(gridA[2], affine(1, 0, 7, 0, 1, 7));  // Past the frames.
  EXPECT_EQ(gridB[0], affine(0.5f, 0, -4, 0, 0.5f, 4));
  EXPECT_EQ(gridB[1], affine(1, 0, -12, 0, 1, -16));
  // A reset gives identities and no error to a 2 x 3 grid and leaves what follows alone.
  ZRTransform3x3 resetA[7], resetB[7];
  float errors[7];
  std::fill_n(resetA, 7, affine(3, 1, 2, 1, 3, 2));
  std::fill_n(resetB, 7, affine(3, 1, 2, 1, 3, 2));
  std::fill_n(errors, 7, 9.0f);
  zrResetBlockTransforms(resetA, resetB, errors, 2, 3);
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(resetA[b], kIdentityTransform);
    EXPECT_EQ(resetB[b], kIdentityTransform);
    EXPECT_EQ(errors[b], 0);
  }
  EXPECT_EQ(resetA[6], affine(3, 1, 2, 1, 3, 2));
  EXPECT_EQ(errors[6], 9);
}

TEST(BlockTransforms, OutputScaleCutsToTheOutputAspect) {
  ZRTransform3x3 a[16], b[16], s, sInverse;
  int32_t cropW = 0, cropH = 0;
  // The reported crop is 4 less than the cut size on each axis: 4000 - 4 and 2250 - 4.
  zrBuildOutputScaleBlockTransforms(a, b, &s, &sInverse, 4000, 3000, 1920, 1080, &cropW, &cropH);
  // 4000 / (16 / 9) = 2250, already even.
  EXPECT_EQ(cropW, 3996);
  EXPECT_EQ(cropH, 2246);
  EXPECT_FLOAT_EQ(s.m[0], 1920.0f / 4000);
  EXPECT_FLOAT_EQ(s.m[4], 1080.0f / 2250);
  // The blocks are enlarged a little by a ratio taken from the height, 2247 / 2250, and x uses the
  // same ratio, which keeps the aspect.
  const float shrink = static_cast<float>(2247.0 / 2250);
  EXPECT_FLOAT_EQ(a[15].m[0], s.m[0] / shrink);
  EXPECT_FLOAT_EQ(b[0].m[4], shrink * sInverse.m[4]);
  zrBuildOutputScaleBlockTransforms(a, b, &s, &sInverse, 3001, 3000, 1000, 1000, &cropW, &cropH);
  EXPECT_EQ(cropW, 2996);  // 3000 made even.
  // Without the crop border every block is the plain scale and its inverse.
  zrBuildOutputScaleBlockTransformsFull(a, b, &s, &sInverse, 4000, 3000, 1920, 1080);
  EXPECT_FLOAT_EQ(s.m[0], 1920.0f / 4000);
  EXPECT_FLOAT_EQ(s.m[4], 1080.0f / 2250);
  EXPECT_FLOAT_EQ(sInverse.m[4], 2250.0f / 1080);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(a[k], s);
    EXPECT_EQ(b[k], sInverse);
  }
}

TEST(ValidCrop, NarrowsToTheMappedEdgesOrRejects) {
  const int32_t w = 400, h = 300;
  ZRTransform3x3 identity[16];
  for (auto& t : identity) t = kIdentityTransform;
  ZRValidCrop crop = {0, w - 1, 0, h - 1};
  // Even the identity moves the first column and row to 1, a one-pixel border that the cases below
  // build on.
  EXPECT_EQ(zrUpdateValidCrop(identity, 4, 4, w, h, &crop.x0, &crop.x1, &crop.y0, &crop.y1, 1.0f),
            1);
  EXPECT_EQ(crop, (ZRValidCrop{1, w - 1, 1, h - 1}));

  // A rejected crop must keep its old bounds. The row limit is 300 / 40 = 7 rounded down: a shift
  // of 6 puts y0 at 7 and passes, a shift of 7 would need 8. Shifting left maps the left edge
  // below 0, so x0 stays 0. The huge and NaN shifts matter because converting such floats to int
  // is undefined in C++.
  const struct {
    const char* name;
    ZRTransform3x3 block;
    int32_t accepted;
    ZRValidCrop crop;
  } cases[] = {
      {"down by 6 rows", affine(1, 0, 0, 0, 1, 6), 1, {1, w - 1, 7, h - 1}},
      {"down by 7 rows, the limit", affine(1, 0, 0, 0, 1, 7), 0, {0, w - 1, 0, h - 1}},
      {"left by 9 columns", affine(1, 0, -9, 0, 1, 0), 1, {0, w - 10, 1, h - 1}},
      {"left by 11 columns", affine(1, 0, -11, 0, 1, 0), 0, {0, w - 1, 0, h - 1}},
      {"down by more than the int range", affine(1, 0, 0, 0, 1, 3e9f), 0, {0, w - 1, 0, h - 1}},
      {"right by more than the int range", affine(1, 0, 3e9f, 0, 1, 0), 0, {0, w - 1, 0, h - 1}},
      {"not finite",
       affine(1, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 0),
       0,
       {0, w - 1, 0, h - 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZRTransform3x3 blocks[16];
    for (auto& t : blocks) t = c.block;
    ZRValidCrop narrowed = {0, w - 1, 0, h - 1};
    EXPECT_EQ(zrUpdateValidCrop(blocks, 4, 4, w, h, &narrowed.x0, &narrowed.x1, &narrowed.y0,
                                &narrowed.y1, 1.0f),
              c.accepted);
    EXPECT_EQ(narrowed, c.crop);
  }
  // Below 40 rows the limit is 0 and even the identity's one-row border rejects.
  ZRValidCrop small = {0, 99, 0, 38};
  EXPECT_EQ(
      zrUpdateValidCrop(identity, 4, 4, 100, 39, &small.x0, &small.x1, &small.y0, &small.y1, 1.0f),
      0);
}

TEST(BlockTransforms, RegionSimilarityOfARegionWithItselfIsOne) {
  std::vector<uint8_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7919) % 251);
  const ZRGrayImage image = {64, 64, pixels.data()};
  EXPECT_NEAR(zrRegionSimilarity(&image, &image, 4, 4, 4, 4, 40, 40, 2), 1.0f, 1e-4);
  // The second number is B's left column: 40 + 40 = 80 passes the width of 64.
  EXPECT_EQ(zrRegionSimilarity(&image, &image, 4, 40, 4, 4, 40, 40, 2),
            0.0f);  // B leaves the image.
}

}  // namespace
