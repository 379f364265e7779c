/*
 * Checks the records that describe YUV, RGB and gray images and the functions that fill, copy and
 * crop them. Creation and release are tested for layout, unsupported types and refused memory,
 * with a watch on live blocks to catch leaks. The wraps must only point into a caller's buffer.
 * Packing, cropping and widening are checked sample by sample on small planes whose expected
 * positions can be worked out by hand.
 */
#include "image/yuv_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

#include "support/intercept.h"
#include "support/planes.h"

namespace {

TEST(YuvImage, CreationLaysOutEachTypeAndRefusesTheOthers) {
  // Counts blocks over the whole test, so each image created below must be released before the
  // last check.
  const AllocationWatch watch;
  ZRYUVMultiPlaneImage* nv21 = zrCreateZRYUVMultiPlaneImage(640, 480, 16, 8, ZRImageType::kNV21);
  ASSERT_NE(nv21, nullptr);
  // Pads are added to the size before anything is laid out: 640 + 16 = 656 bytes a row and 480 + 8
  // = 488 rows. Chroma therefore starts at 656 * 488 = 320128, V first and U one byte later.
  EXPECT_EQ(nv21->yRowStride, 656);
  EXPECT_EQ(nv21->yRows, 488);
  EXPECT_EQ(nv21->v - nv21->y, 320128);
  EXPECT_EQ(nv21->u - nv21->y, 320129);
  EXPECT_EQ(std::tuple(nv21->uPixelStep, nv21->uRowStride, nv21->vPixelStep, nv21->vRowStride),
            std::tuple(2, 656, 2, 656));
  nv21->y[480191] = 1;  // The last byte of the 480,192 is there.
  zrReleaseZRYUVMultiPlaneImage(&nv21);
  EXPECT_EQ(nv21, nullptr);

  // NV12 has the opposite order: U at 8 * 4 = 32 and V right after it.
  ZRYUVMultiPlaneImage* nv12 = zrCreateZRYUVMultiPlaneImage(8, 4, 0, 0, ZRImageType::kNV12);
  EXPECT_EQ(std::pair(nv12->u - nv12->y, nv12->v - nv12->y),
            std::pair(ptrdiff_t{32}, ptrdiff_t{33}));
  zrReleaseZRYUVMultiPlaneImage(&nv12);
  ZRYUVMultiPlaneImage* separate =
      zrCreateZRYUVMultiPlaneImage(8, 4, 0, 0, ZRImageType::kSeparateNV12);
  EXPECT_EQ(separate->v, separate->u + 1);
  // The last of the 8 * 4 / 2 = 16 chroma bytes; writing it shows that the separate block is large
  // enough.
  separate->u[15] = 1;
  zrReleaseZRYUVMultiPlaneImage(&separate);

  for (const ZRImageType type :
       {ZRImageType::kSemiPlanar422, ZRImageType::kI420, ZRImageType::kQuarterChroma}) {
    // A new capture for each type, so that one type's message cannot satisfy the check for the
    // next.
    const LogCapture log;
    EXPECT_EQ(zrCreateZRYUVMultiPlaneImage(8, 4, 0, 0, type), nullptr);
    EXPECT_TRUE(log.contains("IMPLEMENTATION MISSING please add for type : " +
                             std::to_string(static_cast<int>(type))));
  }
  EXPECT_EQ(watch.liveBlocks(), 0);
}

TEST(YuvImage, ReleasingAnUnknownTypeWarnsAndStillFrees) {
  const AllocationWatch watch;
  ZRYUVMultiPlaneImage* image = zrCreateZRYUVMultiPlaneImage(4, 2, 0, 0, ZRImageType::kGray);
  // The type is changed after creation, so release meets one it does not know. It must still free
  // the block and clear the pointer.
  image->type = ZRImageType::kYUYV;
  const LogCapture log;
  zrReleaseZRYUVMultiPlaneImage(&image);
  EXPECT_TRUE(log.contains("releaseing unsupported image type 12"));
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(watch.liveBlocks(), 0);
}

TEST(YuvImage, CreationWithoutMemoryLeavesNothing) {
  // The body releases whatever creation returned without checking it, so a creation that failed
  // must leave a pointer that release accepts.
  refuseEachAllocation([](const AllocationWatch&) {
    ZRYUVMultiPlaneImage* image =
        zrCreateZRYUVMultiPlaneImage(6, 4, 2, 0, ZRImageType::kSeparateNV12);
    zrReleaseZRYUVMultiPlaneImage(&image);
    ZRYUVImage* frame = zrCreateZRYUVImage(6, 4);
    zrReleaseZRYUVImage(&frame);
  });
}

TEST(YuvImage, WrapsPointAtTheCallersBuffer) {
  uint8_t buffer[64];
  ZRYUVMultiPlaneImage image;
  // The wraps take each pad right after its dimension, width 6 + 2 and height 4 + 1, whereas
  // creation takes both dimensions first. V then starts at 8 * 5 = 40.
  zrWrapNV21Image(&image, buffer, 6, 2, 4, 1);
  EXPECT_EQ(std::tuple(image.yRowStride, image.yRows, image.v - buffer, image.u - buffer),
            std::tuple(8, 5, ptrdiff_t{40}, ptrdiff_t{41}));
  // The RGB row stride is 6 + 2 = 8 and is not multiplied by the pixel step of 3.
  zrWrapRgbImage(&image, buffer, 6, 2, 4, 1);
  EXPECT_EQ(std::tuple(image.type, image.yPixelStep, image.yRowStride, image.u),
            std::tuple(ZRImageType::kRgb, 3, 8, nullptr));
  // The record still holds values from the wraps above, so the gray wrap has to clear the chroma
  // pointers and steps itself.
  zrWrapGrayImage(&image, buffer + 1, 6, 2, 4, 1);
  EXPECT_EQ(std::tuple(image.type, image.yPixelStep, image.yRowStride, image.yRows, image.y,
                       image.u, image.v, image.uPixelStep),
            std::tuple(ZRImageType::kGray, 1, 8, 5, buffer + 1, nullptr, nullptr, 0));
}

// The luma plane, then the chroma pairs unchanged, close behind it; an empty size copies nothing.
TEST(YuvImage, SemiPlanarCopyPutsTheChromaRightBehindTheLuma) {
  const uint8_t luma[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t chroma[4] = {90, 91, 92, 93};
  // The frame needs 8 + 4 = 12 bytes; the thirteenth is a guard that must keep its 7.
  uint8_t frame[13];
  std::fill(std::begin(frame), std::end(frame), 7);
  zrCopySemiPlanarFrame(luma, chroma, frame, 4, 2);
  EXPECT_EQ(std::vector<uint8_t>(std::begin(frame), std::end(frame)),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 90, 91, 92, 93, 7}));
  // The planes are swapped here, so that copying even one byte would turn frame[0] from 1 into 90.
  zrCopySemiPlanarFrame(chroma, luma, frame, 0, 2);
  EXPECT_EQ(frame[0], 1);
}

// The camera's usual layouts, and planes whose row pads differ.
TEST(YuvImage, PackingReadsEverySampleWhereItsStridesPutIt) {
  constexpr int32_t kWidth = 40, kHeight = 6;
  const auto luma = randomPlane(kWidth + 8, kHeight, 1);
  // One block of noise serves as both chroma planes in each case; the offsets and strides decide
  // which bytes are U and V. The planes may overlap in it because they are only read.
  const auto chroma = randomPlane(2 * kWidth + 64, kHeight / 2 + 1, 2);
  const struct {
    int32_t uOffset, vOffset, uPixel, uRow, vPixel, vRow;
  } cases[] = {
      {1, 0, 2, kWidth, 2, kWidth},            // NV21 in one block: one run.
      {1, 0, 2, kWidth + 64, 2, kWidth + 64},  // The same rows padded.
      {0, 1, 2, kWidth, 2, kWidth},            // NV12 order.
      {0, kWidth, 1, kWidth / 2, 1, kWidth / 2},
      {0, kWidth + 4, 1, kWidth / 2, 1, kWidth / 2 + 8},  // Only V's rows are padded.
      {0, kWidth + 4, 1, kWidth / 2 + 8, 1, kWidth / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uRow << " " << c.vRow << " " << c.vOffset);
    const uint8_t* u = chroma.data + c.uOffset;
    const uint8_t* v = chroma.data + c.vOffset;
    TestPlane<> packed(kWidth * kHeight * 3 / 2, 1);
    ZRYUVImage dst{ZRImageType::kNV21, kWidth, kHeight, {0, 0}, packed.data};
    zrPackMultiplaneToNV21(luma.data, u, v, 0, kWidth + 8, c.uPixel, c.uRow, c.vPixel, c.vRow,
                           &dst);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(packed.data[y * kWidth + x], luma.at(x, y));
    }
    const uint8_t* pairs = packed.data + kWidth * kHeight;
    for (int32_t r = 0; r < kHeight / 2; ++r) {
      for (int32_t k = 0; k < kWidth / 2; ++k) {
        // The packed order is V then U whichever comes first in the source; sample k of row r lies
        // at r * row stride + k * pixel step.
        ASSERT_EQ(pairs[r * kWidth + 2 * k], v[r * c.vRow + k * c.vPixel]) << r << " " << k;
        ASSERT_EQ(pairs[r * kWidth + 2 * k + 1], u[r * c.uRow + k * c.uPixel]) << r << " " << k;
      }
    }
  }
}

// An odd height has (height - 1) / 2 chroma rows, and nothing after them is read: the guards
// behind the planes catch a read of half a row more.
TEST(YuvImage, PackingAnOddHeightReadsOnlyWholeChromaRows) {
  constexpr int32_t kWidth = 36, kHeight = 7;
  const auto luma = randomPlane(kWidth, kHeight, 3);
  // Exactly 3 rows, 7 / 2 rounded down, so that reading further leaves the plane.
  const auto interleaved = randomPlane(kWidth, kHeight / 2, 4);
  const auto uPlane = randomPlane(kWidth / 2, kHeight / 2, 5);
  const auto vPlane = randomPlane(kWidth / 2, kHeight / 2, 6);
  const struct {
    const uint8_t *u, *v;
    int32_t pixel;
  } cases[] = {{interleaved.data + 1, interleaved.data, 2},
               {interleaved.data, interleaved.data + 1, 2},
               {uPlane.data, vPlane.data, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixel);
    TestPlane<> packed(kWidth * kHeight * 3 / 2, 1);
    ZRYUVImage dst{ZRImageType::kNV21, kWidth, kHeight, {0, 0}, packed.data};
    // Rows are unpadded: 18 * 2 = 36 bytes when interleaved, 18 when planar.
    const int32_t row = kWidth / 2 * c.pixel;
    zrPackMultiplaneToNV21(luma.data, c.u, c.v, 0, kWidth, c.pixel, row, c.pixel, row, &dst);
    const uint8_t* pairs = packed.data + kWidth * kHeight;
    // Without padding the pairs run on across rows, so one index covers all 18 * 3 = 54 of them.
    for (int32_t k = 0; k < kWidth / 2 * (kHeight / 2); ++k) {
      ASSERT_EQ(pairs[2 * k], c.v[k * c.pixel]) << k;
      ASSERT_EQ(pairs[2 * k + 1], c.u[k * c.pixel]) << k;
    }
  }
}

TEST(YuvImage, CropKeepsChromaPairsWhole) {
  // Luma rows of 10, then chroma rows whose pairs are (10 r + c, 100 + 10 r + c).
  TestPlane<> frame(10, 9);
  // The chroma strides stay zero, so the crop has to step chroma rows by yRowStride.
  ZRYUVMultiPlaneImage src{};
  src.yRowStride = 10;
  src.y = frame.data;
  src.u = frame.data + 60;
  // Each luma byte equals its index, so column x of row y reads 10 y + x.
  for (int32_t i = 0; i < 60; ++i) frame.data[i] = static_cast<uint8_t>(i);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 5; ++c) {
      src.u[r * 10 + 2 * c] = static_cast<uint8_t>(10 * r + c);
      src.u[r * 10 + 2 * c + 1] = static_cast<uint8_t>(100 + 10 * r + c);
    }
  }
  TestPlane<> luma(16, 1, 7), chroma(8, 1, 7);
  const ZRYUVMultiPlaneImage dst{.y = luma.data, .u = chroma.data};
  // Edges are inclusive: columns 3 to 6 and rows 1 to 4, a 4 x 4 crop. Its chroma starts at pair 3
  // / 2 = 1 of row 1 / 2 = 0 and takes two pairs from each of two rows.
  const ZRRect odd{3, 1, 6, 4};
  zrCropYUVMultiPlaneImage(&src, &dst, &odd);
  EXPECT_EQ(luma.values(),
            (std::vector<uint8_t>{13, 14, 15, 16, 23, 24, 25, 26, 33, 34, 35, 36, 43, 44, 45, 46}));
  // Column 3 lies in pair 1, so V comes first.
  EXPECT_EQ(chroma.values(), (std::vector<uint8_t>{1, 101, 2, 102, 11, 111, 12, 112}));

  TestPlane<> column(3, 1), untouched(8, 1, 7);
  const ZRYUVMultiPlaneImage narrow{.y = column.data, .u = untouched.data};
  // One column wide and three rows high. A width of 1 holds no whole pair, so no chroma byte may
  // be written.
  const ZRRect line{4, 0, 4, 2};
  zrCropYUVMultiPlaneImage(&src, &narrow, &line);
  EXPECT_EQ(column.values(), (std::vector<uint8_t>{4, 14, 24}));
  EXPECT_TRUE(samePixels(untouched, TestPlane<>(8, 1, 7)));
}

TEST(YuvImage, WideningPutsEachByteInTheHighHalf) {
  TestPlane<> luma(20, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 255});
  TestPlane<> wide(40, 1), wideChroma(20, 1);
  // No width or height is given: the sample counts come from the stride and rows, 10 * 2 = 20 for
  // luma and half of that for chroma. The luma bytes double as chroma input.
  const ZRYUVMultiPlaneImage src{.yRowStride = 10, .yRows = 2, .y = luma.data, .u = luma.data};
  const ZRYUVMultiPlaneImage dst{.y = wide.data, .u = wideChroma.data};
  zrWidenYUVTo16Bit(&src, &dst);
  for (int32_t i = 0; i < 20; ++i) {
    // The low byte comes first in memory, so a sample s becomes s * 256; 255 is stored as the
    // bytes 0, 255.
    EXPECT_EQ(wide.data[2 * i], 0);
    EXPECT_EQ(wide.data[2 * i + 1], luma.data[i]);
    if (i < 10) {
      EXPECT_EQ(wideChroma.data[2 * i + 1], luma.data[i]);
    }
  }
}

}  // namespace
