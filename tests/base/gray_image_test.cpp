/*
 * Checks rectangle copies between gray images and the ownership of created ones, using small
 * numbered pixels and a count of live allocations.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "base/gray_image.h"
#include "support/intercept.h"

namespace {

TEST(GrayImage, CopiesARectangleAsPackedRows) {
  std::vector<uint8_t> pixels(24);
  std::iota(pixels.begin(), pixels.end(), 0);
  const ZRGrayImage source{6, 4, pixels.data()};
  std::vector<uint8_t> packed(8, 99);
  ZRGrayImage target{0, 0, packed.data()};
  // Both corners are inclusive: columns 2 to 4 of rows 1 and 2. The first pixel is 1 * 6 + 2 = 8,
  // and the two spare 99s must survive.
  const ZRRect rect{2, 1, 4, 2};
  zrCopyGrayRect(&source, &target, &rect);
  EXPECT_EQ(packed, (std::vector<uint8_t>{8, 9, 10, 14, 15, 16, 99, 99}));
  // The left edge lies past the right one, so nothing is copied.
  const ZRRect empty{3, 1, 2, 2};
  zrCopyGrayRect(&source, &target, &empty);
  EXPECT_EQ(packed[0], 8);
}

TEST(GrayImage, CreatedImagesOwnTheirPixelsAndReleaseNullsThePointer) {
  const AllocationWatch watch;
  ZRGrayImage* image = zrCreateGrayImage(5, 3);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 5);
  image->row(2)[4] = 7;
  zrReleaseGrayImage(&image);
  EXPECT_EQ(image, nullptr);
  zrReleaseGrayImage(&image);
  zrReleaseGrayImage(nullptr);
  EXPECT_EQ(watch.liveBlocks(), 0);
  const LogCapture quiet;
  EXPECT_EQ(zrCreateGrayImage(0, 3), nullptr);
  // When creation fails under a refused allocation, the release receives a null image.
  refuseEachAllocation([](const AllocationWatch&) {
    ZRGrayImage* made = zrCreateGrayImage(4, 4);
    zrReleaseGrayImage(&made);
  });
}

}  // namespace
