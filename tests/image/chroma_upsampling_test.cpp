/*
 * Checks the writing of chroma at twice the resolution of its source planes, against results
 * worked by hand and against the same call with other core counts. A Target supplies the
 * destination buffers, filled with 7, and the image record that points at them. The tests fix the
 * interpolation and its rounding, then the neutral padding and repeated last row, and last the
 * layouts for which the buffer stays as it was.
 */
#include "image/chroma_upsampling.h"

#include <gtest/gtest.h>

#include "support/planes.h"
#include "support/pool.h"

namespace {

struct Target {
  // The image record points into block and second, so it is valid only while this Target lives.
  Target(ZRImageType type, int32_t width, int32_t height, int32_t bytes)
      : block(bytes, 1, 7), second(bytes, 1, 7) {
    image.type = type;
    image.width = width;
    image.height = height;
    image.u = block.data;
    image.v = second.data;
  }
  TestPlane<> block;
  TestPlane<> second;
  ZRYUVMultiPlaneImage image{};
};

TEST(ChromaUpsampling, SmallBlockInterpolatesAsWorkedByHand) {
  // V = 10 20 / 30 40, U constant: an 8 x 8 image with two source rows of two samples.
  const TestPlane<> v(2, 2, {10, 20, 30, 40}), u(2, 2, 100);
  // Four chroma rows of 8 bytes, each holding four V, U pairs.
  Target nv21(ZRImageType::kNV21, 8, 8, 4 * 8);
  zrSetUVDataFromHalf(&u, &v, &nv21.image, 0, 0, 1);
  // Picks the V byte of each pair in one row; NV21 stores V first.
  const auto firstBytes = [&](int row) {
    std::vector<int> bytes;
    for (int k = 0; k < 4; ++k) bytes.push_back(nv21.block.data[row * 8 + 2 * k]);
    return bytes;
  };
  // 15 is the mean of 10 and 20.
  EXPECT_EQ(firstBytes(0), (std::vector<int>{10, 15, 20, 20}));
  // The last sample of a row is repeated from its own row, the last row without interpolation.
  EXPECT_EQ(firstBytes(1), (std::vector<int>{20, 25, 40, 40}));
  EXPECT_EQ(firstBytes(2), (std::vector<int>{30, 30, 40, 40}));
  EXPECT_EQ(firstBytes(3), (std::vector<int>{30, 30, 40, 40}));
  EXPECT_EQ(nv21.block.data[1], 100);

  // Rounding in pairs, truncation in planes: 11 12 / 12 12.
  const TestPlane<> odd(2, 2, {11, 12, 12, 12});
  // The interleaved layout needs 4 rows of 8 bytes, a separate plane 4 rows of 4.
  Target pairs(ZRImageType::kNV12, 8, 8, 32), planes(ZRImageType::kI420, 8, 8, 16);
  zrSetUVDataFromHalf(&odd, &odd, &pairs.image, 0, 0, 1);
  zrSetUVDataFromHalf(&odd, &odd, &planes.image, 0, 0, 1);
  // The exact means are 11.5, 11.5 and 11.75, which the pairs round up to 12 and the planes cut to
  // 11.
  EXPECT_EQ(std::vector<int>({pairs.block.data[2], pairs.block.data[8], pairs.block.data[10]}),
            (std::vector<int>{12, 12, 12}));
  EXPECT_EQ(std::vector<int>({planes.block.data[1], planes.block.data[4], planes.block.data[5]}),
            (std::vector<int>{11, 11, 11}));
}

TEST(ChromaUpsampling, EveryCoreCountGivesTheSameImage) {
  const ScopedPool pool;
  // Height 22 gives 11 chroma rows from 5 source rows, so the last one has no source row of its
  // own and must equal the row above it.
  for (const int32_t height : {8, 22, 40}) {
    for (const int32_t width : {40, 42, 43}) {
      const auto u = randomPlane(width / 4, height / 4, width),
                 v = randomPlane(width / 4, height / 4, height);
      const int32_t bytes = (width + 3) * (height / 2);
      Target once(ZRImageType::kNV21, width, height, bytes);
      zrSetUVDataFromHalf(&u, &v, &once.image, 0, 3, 0);
      for (const int32_t cores : {1, 8}) {
        Target again(ZRImageType::kNV21, width, height, bytes);
        zrSetUVDataFromHalf(&u, &v, &again.image, 0, 3, cores);
        EXPECT_TRUE(samePixels(again.block, once.block)) << width << " x " << height;
      }
      // Past the pairs every byte of a row is neutral, the odd one of an odd width included.
      const ptrdiff_t stride = width + 3;
      for (int32_t row = 0; row < height / 2; ++row) {
        // Width 43 has 21 pairs in a stride of 46, so bytes 42 to 45 must be 128.
        for (ptrdiff_t x = 2 * (width / 2); x < stride; ++x) {
          EXPECT_EQ(once.block.data[row * stride + x], 128) << width << " row " << row;
        }
      }
      if ((height / 2) % 2 == 1) {
        EXPECT_TRUE(std::equal(once.block.data + (height / 2 - 1) * stride,
                               once.block.data + (height / 2) * stride,
                               once.block.data + (height / 2 - 2) * stride));
      }
    }
  }
}

TEST(ChromaUpsampling, OtherLayoutsAreLeftAlone) {
  // The samples 1 and 2 differ from the fill of 7, so a stored sample would show.
  const TestPlane<> u(2, 2, 1), v(2, 2, 2);
  for (const ZRImageType type : {ZRImageType::kSemiPlanar422, ZRImageType::kYUYV}) {
    Target target(type, 8, 8, 32);
    zrSetUVDataFromHalf(&u, &v, &target.image, 0, 0, 2);
    EXPECT_TRUE(samePixels(target.block, TestPlane<>(32, 1, 7)));
  }
}

}  // namespace
