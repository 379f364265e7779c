/*
 * Checks the zoom, homography, nearest affine and merge functions on small planes whose expected
 * pixels can be worked out by hand. A typical test fills the output with a marker value, calls
 * with the identity or a simple shift, and compares pixel by pixel, so that a pixel left unwritten
 * shows. Where a float path and a parallel fixed-point path exist, both get the same input and are
 * compared. The merge tests share MergeFixture, which owns the planes, transforms and lookup table
 * behind the views it passes on. The YUYV remap tables are kept between calls, so a remap depends
 * on the build before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "motion/homography_warp.h"
#include "motion/perspective_zoom.h"
#include "motion/warp_merge_scalar.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

// Row by row, with the translation at indexes 2 and 5, as the shifted matrices below show.
constexpr float kIdentity9[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(PerspectiveZoom, IdentityCopiesAndHalfWindowZooms) {
  const int32_t w = 8, h = 6;
  const TestPlane<> rgb = randomPlane(w * 3, h, 1);
  // The fill of 7 differs from the 0 expected at the border, so those zeros prove that the call
  // writes the last row and column, where a bilinear mix lacks a neighbour.
  TestPlane<> out(w * 3, h, 7);
  int32_t outW = 0, outH = 0;
  float ratio = 0;
  EXPECT_EQ(zrPerspectiveZoomRgb24(rgb.data, out.data, w, h, &outW, &outH, &kIdentityTransform, 0,
                                   w, 0, h, &ratio),
            0);
  EXPECT_EQ(outW, w);
  EXPECT_EQ(ratio, 1.0f);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w * 3; ++x) {
      // x counts bytes, so x / 3 is the pixel: byte 20 belongs to pixel 6 and is copied, byte 21
      // starts pixel 7, the last column, and is 0.
      ASSERT_EQ(out.at(x, y), x / 3 < w - 1 && y < h - 1 ? rgb.at(x, y) : 0) << x << ", " << y;
    }
  }
  const TestPlane<> rgbaSource = randomPlane(w * 4, h, 2);
  TestPlane<> rgba(w * 4, h, 7);
  // The window spans 4 x 3 of the 8 x 6 pixels, so the ratio is 12 / 48 = 0.25 and one output step
  // is half a source pixel.
  zrPerspectiveZoomRgba32(rgbaSource.data, rgba.data, w, h, &outW, &outH, &kIdentityTransform, 0,
                          w / 2, 0, h / 2, &ratio);
  EXPECT_EQ(ratio, 0.25f);
  EXPECT_EQ(rgba.at(3, 5), 255);                                  // The fourth byte, also outside.
  EXPECT_EQ(rgba.at(4 * 2 + 1, 2), rgbaSource.at(4 * 1 + 1, 1));  // Output (2, 2) is source (1, 1).
  // A zero w is taken as 1.
  const ZRTransform3x3 flat = {{1, 0, 0, 0, 1, 0, 0, 0, 0}};
  zrPerspectiveZoomRgb24(rgb.data, out.data, w, h, &outW, &outH, &flat, 0, w, 0, h, &ratio);
  EXPECT_EQ(out.at(3, 1), rgb.at(3, 1));
}

TEST(PerspectiveZoom, Rgb48AllocatesOrReportsIt) {
  // Every sample is equal, so any interpolation between them must give 1000 again.
  const std::vector<uint16_t> src(4 * 4 * 3, 1000);
  uint16_t* out = nullptr;
  int32_t outW = 0, outH = 0;
  float ratio = -1;
  EXPECT_EQ(zrPerspectiveZoomRgb48(src.data(), &out, 4, 4, &outW, &outH, &kIdentityTransform, 0, 4,
                                   0, 4, &ratio),
            0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 1000);
  // The call allocated this buffer; the caller owns it and releases it with std::free.
  std::free(out);
  out = nullptr;
  // Too large for memory: 66, the sizes written, the ratio not.
  ratio = -1;
  // 2^50 pixels of three 16-bit samples need 6 x 2^50 bytes. That still fits a 64-bit size, so it
  // is the allocation itself that has to fail.
  EXPECT_EQ(zrPerspectiveZoomRgb48(src.data(), &out, 1 << 30, 1 << 20, &outW, &outH,
                                   &kIdentityTransform, 0, 4, 0, 4, &ratio),
            66);
  EXPECT_EQ(outW, 1 << 30);
  EXPECT_EQ(ratio, -1);
}

TEST(PerspectiveZoom, PackedPairsAndRemapTables) {
  const int32_t w = 16, h = 4;
  const TestPlane<> yuyv = randomPlane(w * 2, h, 2);
  TestPlane<> nearest(w * 2, h, 7), bilinear(w * 2, h, 7);
  float ratio;
  zrPerspectiveZoomYuyvNearest(yuyv.data, nearest.data, w, h, &kIdentityTransform, 0, w, 0, h,
                               &ratio);
  zrPerspectiveZoomYuyv(yuyv.data, bilinear.data, w, h, &kIdentityTransform, 0, w, 0, h, &ratio);
  for (int32_t y = 0; y < h - 1; ++y) {
    // Nearest sampling copies whole rows here, last column included; only the last row is cleared,
    // as checked after the loop.
    for (int32_t b = 0; b < w * 2; ++b) ASSERT_EQ(nearest.at(b, y), yuyv.at(b, y));
    // Whole positions: the even luma and the chroma are the pair's own, the odd luma too.
    for (int32_t b = 0; b < (w - 2) * 2; ++b) ASSERT_EQ(bilinear.at(b, y), yuyv.at(b, y)) << b;
  }
  for (int32_t b = 0; b < w * 2; ++b) EXPECT_EQ(nearest.at(b, h - 1), 0);

  std::vector<uint8_t> frame(640 * 480 * 2), out(640 * 480 * 2);
  // 31 and 251 have no common factor, so bytes less than 251 apart differ and a pair fetched from
  // a wrong place nearby shows.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 31 % 251);
  zrRemapYuyvVga(frame.data(), out.data(), 1);  // Before any build: pair 0 everywhere.
  EXPECT_EQ(out[4 * 1000 + 2], frame[2]);
  zrBuildYuyvVgaRemapTables(&kIdentityTransform, &kIdentityTransform, 0, 640, 0);
  zrRemapYuyvVga(frame.data(), out.data(), 0);
  // A row of 640 pixels is 320 pairs of 4 bytes; this is the second byte of pair 17 in row 478,
  // the last row that the identity tables copy.
  EXPECT_EQ(out[4 * (320 * 478 + 17) + 1], frame[4 * (320 * 478 + 17) + 1]);
  EXPECT_EQ(out[4 * (320 * 479 + 17) + 1], frame[1]);  // The last row points at pair 0.
}

TEST(HomographyWarp, IdentityAndHalfShiftsOnBothPaths) {
  const TestPlane<> src = randomPlane(21, 13, 3);
  TestPlane<> floatPath(21, 13), fixedPath(21, 13);
  zrPerspectiveWarpGray(&src, &floatPath, kIdentity9, 9);
  {
    // The pool lives only for this block; the parallel call with 3 further down runs after it is
    // gone.
    ScopedPool pool(2);
    zrPerspectiveWarpGrayParallel(&src, &fixedPath, kIdentity9, 9, 2);
  }
  EXPECT_TRUE(samePixels(floatPath, fixedPath));
  for (int32_t y = 0; y < 13; ++y) {
    for (int32_t x = 0; x < 21; ++x)
      ASSERT_EQ(floatPath.at(x, y), x < 20 && y < 12 ? src.at(x, y) : 9);
  }
  const float half[9] = {1, 0, 0.5f, 0, 1, 0.5f, 0, 0, 1};
  zrPerspectiveWarpGray(&src, &floatPath, half, 0);
  zrPerspectiveWarpGrayParallel(&src, &fixedPath, half, 0, 3);
  const int32_t sum = src.at(4, 4) + src.at(5, 4) + src.at(4, 5) + src.at(5, 5);
  EXPECT_EQ(floatPath.at(4, 4), sum / 4);
  // Each weight is 64 of 256, and adding 128 rounds to nearest where the float path truncates. A
  // sum of 403 gives 100 there and 25920 >> 8 = 101 here, so the two paths are compared pixel for
  // pixel only under the identity.
  EXPECT_EQ(fixedPath.at(4, 4), (64 * sum + 128) >> 8);
  TestPlane<> a(21, 13), b(21, 13);
  // Both halves of the pair get the same source, so each output must equal the single warp, also
  // with another part count.
  zrPerspectiveWarpGrayPairParallel(&src, &src, &a, &b, half, 0, 1);
  EXPECT_TRUE(samePixels(a, fixedPath));
  EXPECT_TRUE(samePixels(b, fixedPath));
}

TEST(HomographyWarp, SmallerSourcesAndFarPositionsStayInside) {
  const TestPlane<> small = randomPlane(9, 7, 4);
  const float far[9] = {1, 0, 500, 0, 1, 0, 0, 0, 1};
  const float inf = std::numeric_limits<float>::infinity();
  // Infinity times column 0 is NaN, and times any later column infinity; neither can be converted
  // to an integer in C++, so the position has to be limited first.
  const float bad[9] = {inf, 0, 0, 0, 1, 0, 0, 0, 1};
  // No pixel is compared in this loop: it only drives reads for a target larger than its source
  // and for positions far outside it.
  for (const float* matrix : {kIdentity9, far, bad}) {
    TestPlane<> dst(30, 20, 1);
    zrPerspectiveWarpGrayParallel(&small, &dst, matrix, 3, 1);
    zrPerspectiveWarpGrayParallel(&small, &dst, matrix, 3, 4);
    zrPerspectiveWarpGrayNearestParallel(&small, &dst, matrix, 0);
  }
  TestPlane<> dst(30, 20, 1);
  zrPerspectiveWarpGrayNearestParallel(&small, &dst, far, 2);
  // Nearest sampling clamps to the edge instead of filling: column 500 becomes 8, and rows 7 to 19
  // all read row 6.
  for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(dst.at(0, y), small.at(8, std::min(y, 6)));
  TestPlane<int32_t> ints(9, 7, 5), intsOut(9, 7, -1);
  zrPerspectiveWarpInt(&ints, &intsOut, kIdentity9);
  EXPECT_EQ(intsOut.at(3, 3), 5);
  EXPECT_EQ(intsOut.at(8, 3), 0);
  TestPlane<> crop(4, 3, 9);
  zrPerspectiveCropWarpGray(small.data, crop.data, 9, 7, 4, 3, kIdentity9, 2, 0, 1);
  EXPECT_EQ(crop.at(0, 0), small.at(2, 1));
}

// A window cut out of the warped plane: output (i, j) samples the source where (x0 + i, y0 + j)
// maps, with float weights, truncated; past the source's last column or row it is 0. The 8-bit
// and the 32-bit members agree on samples that both can hold.
TEST(HomographyWarp, CropWarpsCutTheirWindowFromTheWarpedPlane) {
  const TestPlane<> source = randomPlane(9, 7, 8);
  TestPlane<int32_t> wide(9, 7);
  for (int32_t y = 0; y < 7; ++y) {
    // Samples reach 255000, far beyond a byte, so a 32-bit member that narrowed its values would
    // fail.
    for (int32_t x = 0; x < 9; ++x) wide.at(x, y) = 1000 * source.at(x, y);
  }
  const float shift[9] = {1, 0, 0.5f, 0, 1, 0.25f, 0, 0, 1};
  // The window covers columns 3 to 8 and rows 2 to 6, so it includes the source's last column and
  // row, where the result must be 0.
  const int32_t x0 = 3, y0 = 2, outW = 6, outH = 5;
  TestPlane<> crop(outW, outH, 9);
  TestPlane<int32_t> cropWide(outW, outH, 9);
  // The expected values take no account of the argument between x0 and y0; -77 would show if it
  // moved the window.
  zrPerspectiveCropWarpGray(source.data, crop.data, 9, 7, outW, outH, shift, x0, -77, y0);
  zrPerspectiveCropWarpInt(wide.data, cropWide.data, 9, 7, outW, outH, shift, x0, -77, y0);
  for (int32_t j = 0; j < outH; ++j) {
    for (int32_t i = 0; i < outW; ++i) {
      const int32_t ix = x0 + i, iy = y0 + j;
      if (ix >= 8 || iy >= 6) {
        EXPECT_EQ(crop.at(i, j), 0) << i << ", " << j;
        EXPECT_EQ(cropWide.at(i, j), 0) << i << ", " << j;
        continue;
      }
      // Every term is a multiple of 1/8 and the sum is at most 255000, or 2040000 eighths. That is
      // below 2^24, so float holds it exactly and the order of the additions cannot change the
      // truncated result.
      const auto mix = [&](float scale) {
        const float a = scale * source.at(ix, iy), b = scale * source.at(ix + 1, iy);
        const float c = scale * source.at(ix, iy + 1), d = scale * source.at(ix + 1, iy + 1);
        return 0.5f * 0.75f * a + 0.5f * 0.75f * b + 0.5f * 0.25f * c + 0.5f * 0.25f * d;
      };
      EXPECT_EQ(crop.at(i, j), static_cast<int32_t>(mix(1))) << i << ", " << j;
      EXPECT_EQ(cropWide.at(i, j), static_cast<int32_t>(mix(1000))) << i << ", " << j;
    }
  }
}

TEST(HomographyWarp, RowSplitsFollowTheirRules) {
  const struct {
    int parts;
    // Ten rows in four parts. The float split truncates 10 x part / 4, giving 2.5 as 2 and 7.5 as
    // 7; the integer split steps by 10 / 4 = 2 and leaves the remainder to the last part, 6 to 10.
    // Neighbouring parts share a cut, so no row is lost or done twice.
    std::vector<int32_t> floatCuts, intCuts;
  } cases[] = {{4, {0, 2, 5, 7, 10}, {0, 2, 4, 6, 10}}};
  for (const auto& c : cases) {
    for (int part = 0; part < c.parts; ++part) {
      ZRPerspectiveWarpJob job = {nullptr, nullptr, nullptr, nullptr, 0, 10, 0, nullptr};
      zrSplitWarpRows(part, c.parts, true, job);
      EXPECT_EQ(job.firstRow, c.floatCuts[part]);
      EXPECT_EQ(job.endRow, c.floatCuts[part + 1]);
      ZRAffineWarpJob affine = {nullptr, nullptr, nullptr, 0, 0, 1, 10};
      zrSplitWarpRowsInt(part, c.parts, true, affine);
      EXPECT_EQ(affine.firstRow, c.intCuts[part]);
      EXPECT_EQ(affine.endRow, c.intCuts[part + 1]);
    }
  }
}

TEST(AffineNearestWarp, CopiesAndRounds) {
  const TestPlane<> src = randomPlane(23, 17, 5);
  TestPlane<> dst(23, 17);
  EXPECT_EQ(zrAffineWarpGrayNearestParallel(&src, &dst, &kIdentityTransform, 0), 0);
  EXPECT_TRUE(samePixels(dst, src));
  // Shifts below half a pixel round back to the same pixel, at the borders too: row 0 samples -0.4
  // and still takes row 0.
  const ZRTransform3x3 nudge = {{1, 0, 0.4f, 0, 1, -0.4f, 0, 0, 1}};
  ScopedPool pool(3);
  zrAffineWarpGrayNearestParallel(&src, &dst, &nudge, 3);
  EXPECT_TRUE(samePixels(dst, src));
  // Output (5, 5) maps to (-95, 305), which is clamped to column 0 and row 16.
  const ZRTransform3x3 away = {{1, 0, -100, 0, 1, 300, 0, 0, 1}};
  zrAffineWarpGrayNearestParallel(&src, &dst, &away, 3);
  EXPECT_EQ(dst.at(5, 5), src.at(0, 16));
}

// Owns all that one merge call needs. The views in planes point into inputs and output, so a
// copied fixture would still write to the original's pixels.
struct MergeFixture {
  std::vector<TestPlane<>> inputs;
  TestPlane<> output{12, 6, 0};
  std::vector<ZRGrayImage> planes;
  std::vector<ZRTransform3x3> transforms;
  std::vector<uint8_t> lut;

  MergeFixture(int32_t n, int32_t divisor) {
    for (int32_t k = 0; k < n; ++k) inputs.push_back(randomPlane(12, 6, 10 + k));
    // The views are taken only after inputs has stopped growing, because growth moves its
    // elements.
    for (const auto& p : inputs) planes.push_back(p);
    planes.push_back(output);
    transforms.assign(static_cast<size_t>(n), kIdentityTransform);
    // The largest index is 255 (n + 1), reached when n inputs and one extra share of the reference
    // are all white; the table needs an entry for that sum itself, hence <=.
    for (int32_t i = 0; i <= 255 * (n + 1); ++i)
      lut.push_back(static_cast<uint8_t>(std::min(255, i / divisor)));
  }

  void run(ZRWarpWeightMaps maps, int32_t flag) {
    // Right and bottom are inclusive: 11 and 5 cover the whole 12 x 6 plane.
    const ZRRect rect = {0, 0, 11, 5};
    EXPECT_EQ(zrWarpMergeScalar(planes.data(), maps, &rect, transforms.data(), 0, 1, 1,
                                static_cast<int32_t>(inputs.size()), flag, lut.data()),
              0);
  }
};

TEST(WarpMergeScalar, BlendsByModeAndCount) {
  {
    MergeFixture f(1, 2);
    f.run(nullptr, 0);
    EXPECT_TRUE(samePixels(f.output, f.inputs[0]));  // R and P0 are the same pixel.
  }
  for (const int32_t n : {3, 12}) {
    // Equal weights for any count: the mean, truncated.
    MergeFixture f(n, n);
    f.run(nullptr, 1);
    for (int32_t i = 0; i < 12 * 6; ++i) {
      int32_t sum = 0;
      for (const auto& input : f.inputs) sum += input.data[i];
      ASSERT_EQ(f.output.data[i], sum / n) << n << " inputs, pixel " << i;
    }
  }
  {
    // The divisor is N + 1 = 4, so a reference pixel of 200 becomes index 800 and comes back as
    // 200.
    MergeFixture f(3, 4);
    TestPlane<> rejected(6, 3, 5), overRange(6, 3, 9);
    const ZRGrayImage* maps[3] = {&rejected, &rejected, &overRange};
    f.run(maps, 0);
    // All left out: the reference alone, through lut[R (N + 1)].
    for (int32_t i = 0; i < 72; ++i) ASSERT_EQ(f.output.data[i], f.inputs[2].data[i]);
  }
  {
    MergeFixture f(3, 3);
    // A map value of 0 leaves its input at full weight, so the result is the same plain mean as
    // without maps.
    TestPlane<> full(6, 3, 0);
    const ZRGrayImage* maps[3] = {&full, &full, &full};
    f.run(maps, 1);
    for (int32_t i = 0; i < 72; ++i) {
      const int32_t sum = f.inputs[0].data[i] + f.inputs[1].data[i] + f.inputs[2].data[i];
      ASSERT_EQ(f.output.data[i], sum / 3);
    }
  }
}

TEST(WarpMergeScalar, OneColumnRectsAndFailedScratch) {
  MergeFixture f(2, 3);
  const ZRRect column = {4, 0, 4, 5};
  EXPECT_EQ(zrWarpMergeScalar(f.planes.data(), nullptr, &column, f.transforms.data(), 0, 1, 1, 2, 0,
                              f.lut.data()),
            0);
  // With flag 0 the last input serves as the reference and is counted once more, so two inputs
  // make three shares, matching the divisor 3.
  EXPECT_EQ(f.output.at(4, 2), (f.inputs[0].at(4, 2) + 2 * f.inputs[1].at(4, 2)) / 3);
  EXPECT_EQ(f.output.at(3, 2), 0);
  // Right lies before left, so there is nothing to merge; that counts as success.
  const ZRRect empty = {5, 0, 4, 5};
  TestPlane<> before(f.output);
  EXPECT_EQ(zrWarpMergeScalar(f.planes.data(), nullptr, &empty, f.transforms.data(), 0, 1, 1, 2, 0,
                              f.lut.data()),
            0);
  // From here the merge gets no scratch memory. It must return 1 and leave the output as it was;
  // the copy predates the empty call, so the comparison covers both.
  AllocationWatch refuse(0);
  const ZRRect all = {0, 0, 11, 5};
  EXPECT_EQ(zrWarpMergeScalar(f.planes.data(), nullptr, &all, f.transforms.data(), 0, 1, 1, 2, 0,
                              f.lut.data()),
            1);
  EXPECT_TRUE(samePixels(f.output, before));
}

}  // namespace
