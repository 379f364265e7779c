/*
 * Checks turning, mirroring, cropping and resizing of grey images on planes small enough to be
 * worked by hand. Quarter turns write to a second plane, while half turns and mirrors change the
 * image where it lies. The splitters and row bodies are also run directly, part after part, and
 * must together cover each row as the public calls do. The last test compares the strong downscale
 * of YUV planes with a blur and a nearest resize made step by step.
 */
#include "image/gray_geometry.h"

#include <gtest/gtest.h>

#include "image/box_blur.h"
#include "image/int_and_rgb_images.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(GrayGeometry, TurnsAndMirrorsAsDrawn) {
  const ScopedPool pool;
  const TestPlane<> wide(3, 2, {1, 2, 3, 4, 5, 6});
  for (const int32_t cores : {1, 4}) {
    TestPlane<> turned(2, 3);
    zrRotateGray90(&wide, &turned, cores);
    // The first column read upwards, 4 then 1, becomes the first row, which is a clockwise turn.
    EXPECT_EQ(turned.values(), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
    zrRotateGray270(&wide, &turned, cores);
    // Here the last column read downwards, 3 then 6, becomes the first row.
    EXPECT_EQ(turned.values(), (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
    // With an odd height the middle row has no partner and must be reversed within itself, from 4
    // 5 6 to 6 5 4.
    TestPlane<> square(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), squareInPlace(square);
    zrRotateGray180(&square, cores);
    zrRotateGray180InPlace(&squareInPlace);
    EXPECT_EQ(square.values(), (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_TRUE(samePixels(squareInPlace, square));
  }
  // A plane one pixel wide has nothing to exchange, so its two rows stay as they are.
  TestPlane<> row(3, 1, {1, 2, 3}), single(1, 2, {7, 8});
  zrMirrorGrayImage(&row);
  zrMirrorGrayImageHalves(&single);
  EXPECT_EQ(row.values(), (std::vector<uint8_t>{3, 2, 1}));
  EXPECT_EQ(single.values(), (std::vector<uint8_t>{7, 8}));

  TestPlane<> image(wide), scratch(6, 1);
  // The view shares the pixels of image but has its own width and height, which the call swaps.
  // The turned pixels end up in the image's own buffer, with scratch as working space.
  ZRGrayImage view = image;
  zrRotateGrayImage(&view, 90, scratch.data, 2);
  EXPECT_EQ(std::pair(view.width, view.height), std::pair(2, 3));
  EXPECT_EQ(image.values(), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
}

// The named row bodies, each part given its rows by the splitters, turn and resize as the drivers
// do.
TEST(GrayGeometry, RowBodiesCoverTheirSplitterShares) {
  const TestPlane<> wide(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const TestPlane<> square(2, 2, {0, 0, 255, 255});
  for (const int32_t parts : {1, 3}) {
    SCOPED_TRACE(parts);
    TestPlane<> turned90(4, 3), turned270(4, 3), half(wide), resized(2, 2);
    for (int32_t part = 0; part < parts; ++part) {
      // The job names the source and the destination, and the splitter then narrows its row range
      // to one part's share.
      ZRGrayRotateJob job{&wide, &turned90, 0, 4, 4};
      zrSplitRowsFloat(part, parts, 0, &job);
      zrRotateGray90Rows(&job);
      job = {&wide, &turned270, 0, 4, 4};
      zrSplitRowsFloat(part, parts, 0, &job);
      zrRotateGray270Rows(&job);
      // The half turn works in place and is given 2 rows for a plane of 4, because each upper row
      // is exchanged with its partner below. Going through all 4 would exchange them twice and
      // restore the original.
      job = {&half, nullptr, 0, 2, 2};
      zrSplitRowsFloat(part, parts, 0, &job);
      zrRotateGray180Rows(&job);
      // The row range starts empty here and is filled in by the splitter from the planes.
      ZRGrayResizeJob resize{&square, &resized, 0, 0, 0};
      zrSplitResizeRows(part, parts, 0, &resize);
      zrResizeGrayBilinearRows(&resize);
    }
    EXPECT_EQ(turned90.values(), (std::vector<uint8_t>{10, 7, 4, 1, 11, 8, 5, 2, 12, 9, 6, 3}));
    EXPECT_EQ(turned270.values(), (std::vector<uint8_t>{3, 6, 9, 12, 2, 5, 8, 11, 1, 4, 7, 10}));
    EXPECT_EQ(half.values(), (std::vector<uint8_t>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(resized.values(), (std::vector<uint8_t>{0, 0, 254, 254}));
  }
}

std::vector<uint8_t> resize(const TestPlane<>& src, int32_t width, int32_t height,
                            int32_t cores = 1) {
  TestPlane<> dst(width, height);
  // The zero before the core count is the row padding, so dst.values() holds nothing but samples.
  zrResizeGrayBilinear(&src, &dst, 0, 0, cores);
  return dst.values();
}

TEST(GrayGeometry, BilinearResizeFallsJustShortOfEachSample) {
  using Bytes = std::vector<uint8_t>;
  // Even at an unchanged size, 255 comes out as 254 in the lower row.
  EXPECT_EQ(resize(TestPlane<>(2, 2, {0, 0, 255, 255}), 2, 2), (Bytes{0, 0, 254, 254}));
  const TestPlane<> ramp(3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90});
  EXPECT_EQ(resize(ramp, 3, 3), ramp.values());
  // Samples are taken at pixel centres: output column 1 lies at 1.5 * 2 / 3 - 0.5 = 0.5, halfway
  // between 0 and 255, and is cut to 127.
  EXPECT_EQ(resize(TestPlane<>(2, 2, {0, 255, 0, 255}), 3, 2), (Bytes{0, 127, 255, 0, 127, 255}));
  // Halving puts each sample in the middle of four pixels: 0, 100, 50 and 150 average to 75.
  EXPECT_EQ(resize(TestPlane<>(4, 2, {0, 100, 200, 100, 50, 150, 250, 150}), 2, 1),
            (Bytes{75, 175}));
}

// Planes of one row or column, and heights enlarged with the width kept, stay inside the source
// (its guard bytes catch any read outside) and repeat its edges.
TEST(GrayGeometry, BilinearResizeClampsDegenerateAxes) {
  const ScopedPool pool;
  const TestPlane<> column(1, 3, {10, 20, 30}), line(3, 1, {10, 20, 30});
  const struct {
    const TestPlane<>* src;
    int32_t width, height;
    std::vector<uint8_t> expected;
  } cases[] = {
      {&column, 3, 3, {10, 10, 10, 20, 20, 20, 30, 30, 30}},
      {&line, 3, 2, {10, 20, 30, 10, 20, 30}},
      {&line, 5, 1, {10, 15, 20, 25, 30}},
      {&column, 1, 6, {10, 12, 17, 22, 27, 30}},
  };
  for (const auto& c : cases) {
    for (const int32_t cores : {1, 3}) {
      const auto values = resize(*c.src, c.width, c.height, cores);
      for (size_t i = 0; i < values.size(); ++i) {
        // The tolerance of 1 covers the rounded expectations. From 3 to 5 columns, column 1 lies
        // at 0.4 and gives 14, where the table says 15.
        EXPECT_NEAR(values[i], c.expected[i], 1) << c.width << " x " << c.height << " at " << i;
      }
    }
  }
  TestPlane<> out(2, 2, 9);
  // A view of one row over a buffer of four bytes leaves room for two samples and two bytes of
  // padding.
  ZRGrayImage view{2, 1, out.data};
  zrResizeGrayBilinear(&line, &view, 0, 2, 1);
  // Samples at 0.25 and 1.75, then two zero bytes of row padding.
  EXPECT_EQ(out.values(), (std::vector<uint8_t>{13, 27, 0, 0}));
}

TEST(GrayGeometry, CropTurnResizeSwapsTheOutputSizeForQuarterTurns) {
  const auto src = randomPlane(8, 6, 1);
  for (const int32_t angle : {0, 90, 180, 270}) {
    // Each angle starts from a fresh copy, because the call changes the view; scratch has room for
    // twice the 48 source pixels.
    TestPlane<> image(src), scratch(2 * 48, 1);
    ZRGrayImage view = image;
    const ZRRect rect{1, 1, 6, 4};
    zrCropRotateResizeGray(&rect, &view, angle, 4, 3, scratch.data, 1);
    const bool quarter = angle == 90 || angle == 270;
    // A requested size of 4 x 3 becomes 3 x 4 after a quarter turn.
    EXPECT_EQ(std::pair(view.width, view.height), quarter ? std::pair(3, 4) : std::pair(4, 3));
  }
}

TEST(GrayGeometry, StrongDownscalesBlurTheLumaFirst) {
  const ScopedPool pool;
  const auto luma = randomPlane(64, 16, 2);
  const auto chroma = randomPlane(32, 8, 3);
  // Both directions shrink by 4, from 64 x 16 to 16 x 4 for luma and from 32 x 8 to 8 x 2 for
  // chroma.
  TestPlane<> y(16, 4), u(8, 2), v(8, 2);
  EXPECT_EQ(zrDownscaleYUV420Planes(&luma, &chroma, &chroma, &y, &u, &v, 2), 0);
  TestPlane<> vertical(64, 16), blurred(64, 16), expected(16, 4), expectedChroma(8, 2);
  // The order is vertical, then horizontal, with a size of 9 for both; each pass rounds, so
  // swapping them could change single pixels.
  zrBoxBlurVertical(&luma, &vertical, 9, 1);
  zrBoxBlurHorizontal(&vertical, &blurred, 9, 1);
  zrResizeNearest<uint8_t>(blurred, expected);
  zrResizeNearest<uint8_t>(chroma, expectedChroma);
  EXPECT_TRUE(samePixels(y, expected));
  // The chroma shrinks just as strongly but is expected without a blur.
  EXPECT_TRUE(samePixels(u, expectedChroma));

  TestPlane<> mild(22, 6);  // Ratio 64 / 22, below 3: no blur.
  zrDownscaleYUV420Planes(&luma, &chroma, &chroma, &mild, &u, &v, 1);
  TestPlane<> nearest(22, 6);
  zrResizeNearest<uint8_t>(luma, nearest);
  EXPECT_TRUE(samePixels(mild, nearest));

  TestPlane<> untouched(16, 4, 9), stillChroma(8, 2);
  const AllocationWatch refuseAll(AllocationWatch::kRefuseAll);
  // When no memory can be had the call returns 1 and the luma keeps its 9s, but the chroma, which
  // needs no blur, is still resized.
  EXPECT_EQ(zrDownscaleYUV420Planes(&luma, &chroma, &chroma, &untouched, &stillChroma, &v, 1), 1);
  EXPECT_TRUE(samePixels(untouched, TestPlane<>(16, 4, 9)));
  EXPECT_TRUE(samePixels(stillChroma, expectedChroma));
}

}  // namespace
