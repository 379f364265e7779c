/*
 * Checks sums of two or three int32 planes scaled down to grey bytes, the split of such a sum into
 * pixel ranges, the allocation and release of image records, and transpose and nearest resize. The
 * sums that take a core count are held against the serial ones, so both must agree bit for bit.
 * The split and body tests drive the parts by hand: zrSplitPixelRange narrows a job to one part,
 * and a body then sums that part's pixels.
 */
#include "image/int_and_rgb_images.h"

#include <gtest/gtest.h>

#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(IntAndRgbImages, SumsDivideInSinglePrecisionAndClamp) {
  const ScopedPool pool;
  // Worked by hand, 21 / 2 = 10.5 is cut to 10, 1000 / 3 is held at 255 and -5 at 0. A zero
  // divisor goes through floating point: 24 / 0 is infinite and gives 255, while 0 / 0 is not a
  // number and gives 0.
  const struct {
    int32_t a, b, c, divisor;
    int expected;
  } cases[] = {{255, 255, 255, 3, 255}, {10, 11, 0, 2, 10}, {-5, 0, 0, 1, 0},
               {500, 500, 0, 3, 255},   {7, 8, 9, 0, 255},  {0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " + " << c.b << " + " << c.c << " / " << c.divisor);
    TestPlane<int32_t> a(37, 3, c.a), b(37, 3, c.b), third(37, 3, c.c);
    for (const int32_t cores : {1, 3}) {
      TestPlane<> two(37, 3), three(37, 3), twoSerial(37, 3), threeSerial(37, 3);
      zrSumTwoIntImagesToGray(&a, &b, &two, c.divisor, cores);
      zrSumThreeIntImagesToGray(&a, &b, &third, &three, c.divisor, cores);
      zrSumTwoIntImagesToGraySerial(&a, &b, &twoSerial, c.divisor);
      zrSumThreeIntImagesToGraySerial(&a, &b, &third, &threeSerial, c.divisor);
      EXPECT_TRUE(samePixels(two, twoSerial));
      EXPECT_TRUE(samePixels(three, threeSerial));
      // The expected value is for a + b + c, so it fits the two-image sum when c is 0.
      if (c.c == 0) {
        EXPECT_TRUE(samePixels(two, TestPlane<>(37, 3, static_cast<uint8_t>(c.expected))));
      } else {
        EXPECT_TRUE(samePixels(three, TestPlane<>(37, 3, static_cast<uint8_t>(c.expected))));
      }
    }
  }
}

TEST(IntAndRgbImages, PixelRangesCoverEachPixelOnce) {
  for (const int32_t count : {1, 10, 997}) {
    for (const int32_t parts : {1, 4, 7, 32}) {
      std::vector<int> hits(count);
      for (int32_t part = 0; part < parts; ++part) {
        // The job starts out spanning pixels 0 to count - 1. With 32 parts of 1 pixel, most ranges
        // must come out with first above last, which the loop below skips.
        ZRIntSumJob job{0, count - 1, count - 1, nullptr, nullptr, nullptr, nullptr, 1};
        zrSplitPixelRange(part, parts, 1, &job);
        for (int32_t i = job.first; i <= job.last; ++i) ++hits[i];
      }
      EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), count) << count << " " << parts;
    }
  }
}

// Each part's body sums only its own pixels; together the parts fill the plane.
TEST(IntAndRgbImages, SumBodiesWriteTheirPixelRanges) {
  TestPlane<int32_t> a(5, 2, 100), b(5, 2, 50), c(5, 2, 30);
  for (const bool three : {false, true}) {
    // The fill of 9 differs from both results, 150 / 3 = 50 and 180 / 3 = 60, so an unwritten
    // pixel shows.
    TestPlane<> dst(5, 2, 9);
    for (int32_t part = 0; part < 3; ++part) {
      ZRIntSumJob job{0, 9, 9, &a, &b, three ? &c : nullptr, &dst, 3};
      zrSplitPixelRange(part, 3, 1, &job);
      (three ? zrSumThreeIntImagesToGrayBody : zrSumTwoIntImagesToGrayBody)(&job);
      if (part == 0) {
        EXPECT_EQ(dst.at(0, 0), three ? 60 : 50);
        EXPECT_EQ(dst.at(4, 1), 9) << "the last part's pixels are not yet written";
      }
    }
    EXPECT_TRUE(samePixels(dst, TestPlane<>(5, 2, three ? 60 : 50)));
  }
}

TEST(IntAndRgbImages, RecordsOwnTheirSamplesAndReleaseCleanly) {
  refuseEachAllocation([](const AllocationWatch&) {
    ZRIntImage* ints = zrCreateIntImage(3, 2);
    ZRIntImage3* triple = zrCreateIntImage3(3, 2);
    ZRRgbImage* rgb = zrCreateRgbImage(4, 2, ZRRgbFormat::kRgb16);
    // A refused allocation may leave this null. Index 47 is the last of 48, which is a stride of
    // 12 times 2 rows times 2.
    if (rgb) {
      EXPECT_EQ(rgb->stride, 12);
      rgb->data[47] = 1;
    }
    zrReleaseIntImage(&ints);
    zrReleaseIntImage3(&triple);
    zrReleaseRgbImage(&rgb);
    EXPECT_EQ(std::tuple(ints, triple, rgb), std::tuple(nullptr, nullptr, nullptr));
  });
  EXPECT_EQ(zrCreateRgbImage(4, 2, static_cast<ZRRgbFormat>(10)), nullptr);
  ZRRgbImage* none = nullptr;
  zrReleaseRgbImage(&none);
  zrReleaseRgbImage(nullptr);
}

TEST(IntAndRgbImages, TransposeAndNearestResize) {
  const auto src = makePlane<int32_t>(5, 3, [](int x, int y) { return 10 * y + x; });
  TestPlane<int32_t> transposed(3, 5), resized(2, 2);
  zrTransposeIntImage(&src, &transposed);
  // Source pixel (4, 2) holds 10 x 2 + 4 = 24 and must land with its coordinates swapped.
  EXPECT_EQ(transposed.at(2, 4), 24);
  EXPECT_EQ(transposed.at(1, 3), 13);
  EXPECT_EQ(zrResizeIntNearest(&src, &resized), 2);
  // Columns floor(x 5 / 2) = 0, 2 and rows floor(y 3 / 2) = 0, 1.
  EXPECT_EQ(resized.values(), (std::vector<int32_t>{0, 2, 10, 12}));
}

}  // namespace
