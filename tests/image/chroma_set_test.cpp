/*
 * Checks the writers that merge separate U and V planes into the chroma layout of an image. Each
 * test points an image at buffers filled with 7, calls a writer, and compares whole buffers, so
 * bytes written past the layout show up as well as wrong samples. Small planes with counted values
 * pin down the order and the pads of each layout. Random planes then check that the parallel
 * writer gives the same bytes as a single-core run.
 */
#include "image/chroma_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/planes.h"
#include "support/pool.h"

namespace {

// The neutral chroma level, which the 8-bit writers put into the pad bytes at the end of a row.
constexpr uint8_t kPad = 128;

// An image whose chroma pointers lead into its own two buffers, each one row of the given size.
// The luma pointer stays null, so these writers must work without it.
struct Output {
  Output(ZRImageType type, int32_t width, int32_t height, int32_t bytes)
      : block(bytes, 1, 7), planes(bytes, 1, 7) {
    image.type = type;
    image.width = width;
    image.height = height;
    image.yRowStride = width;
    image.u = block.data;
    image.v = planes.data;
  }
  TestPlane<> block;
  TestPlane<> planes;  // The V plane of type 11, or where 16-bit NV21 goes.
  ZRYUVMultiPlaneImage image{};
};

TEST(ChromaSet, EachTypeLaysOutItsRowsAndPads) {
  const auto u = makePlane(4, 2, [](int x, int y) { return 10 + 4 * y + x; });
  const auto v = makePlane(4, 2, [](int x, int y) { return 50 + 4 * y + x; });
  // Builds one expected row of four pairs. U counts up from 10 and V from 50, so a swapped pair or
  // a wrong row is visible in the value.
  const auto row8 = [](int r, bool vFirst, int padBytes) {
    std::vector<uint8_t> row;
    for (int k = 0; k < 4; ++k) {
      row.push_back(static_cast<uint8_t>((vFirst ? 50 : 10) + 4 * r + k));
      row.push_back(static_cast<uint8_t>((vFirst ? 10 : 50) + 4 * r + k));
    }
    row.insert(row.end(), padBytes, kPad);
    return row;
  };
  // Fills the rest of the buffer with 7, the value it started with, so the comparison also proves
  // that nothing was written behind the last row.
  const auto join = [](std::initializer_list<std::vector<uint8_t>> rows, size_t size) {
    std::vector<uint8_t> all;
    for (const auto& row : rows) all.insert(all.end(), row.begin(), row.end());
    all.resize(size, 7);
    return all;
  };
  {
    // Pad 3 rounds down to 2: rows 10 bytes apart.
    Output nv21(ZRImageType::kNV21, 8, 4, 24);
    zrSetUVData(&u, &v, &nv21.image, 0, 3);
    EXPECT_EQ(nv21.block.values(), join({row8(0, true, 2), row8(1, true, 2)}, 24));
    Output nv12(ZRImageType::kNV12, 8, 4, 24);
    zrSetUVData(&u, &v, &nv12.image, 0, 3);
    EXPECT_EQ(nv12.block.values(), join({row8(0, false, 2), row8(1, false, 2)}, 24));
  }
  {
    // This layout has a chroma row for each luma row, so each plane row is written twice. The pad
    // stays 3 here: four rows of 11 bytes fill 44 of the 48.
    Output rows422(ZRImageType::kSemiPlanar422, 8, 4, 48);
    zrSetUVData(&u, &v, &rows422.image, 0, 3);
    EXPECT_EQ(
        rows422.block.values(),
        join({row8(0, false, 3), row8(0, false, 3), row8(1, false, 3), row8(1, false, 3)}, 48));
  }
  {
    // The pad is halved for the planes: 5 / 2 = 2, so rows are 6 bytes apart and the second V row
    // starts at index 6.
    Output planar(ZRImageType::kI420, 8, 4, 12);
    zrSetUVData(&u, &v, &planar.image, 0, 5);
    EXPECT_EQ(planar.block.values(),
              (std::vector<uint8_t>{10, 11, 12, 13, kPad, kPad, 14, 15, 16, 17, kPad, kPad}));
    EXPECT_EQ(planar.planes.data[6], 54);
    // A height of 1 halves to no chroma rows, so nothing may be written.
    Output single(ZRImageType::kI420, 8, 1, 12);
    zrSetUVData(&u, &v, &single.image, 0, 0);
    EXPECT_TRUE(samePixels(single.block, TestPlane<>(12, 1, 7)));
  }
  {
    const auto quarterU = makePlane(4, 2, [](int x, int y) { return 10 + 4 * y + x; });
    // Rows are 16 bytes apart but hold 8 bytes of pairs. The rest of the 16 * 8 / 2 = 64 byte
    // chroma block is cleared to 0, not set to the neutral level.
    Output quarter(ZRImageType::kQuarterChroma, 16, 8, 72);
    zrSetUVData(&quarterU, &v, &quarter.image, 0, 0);
    std::vector<uint8_t> expected;
    for (int r = 0; r < 2; ++r) {
      const auto pairs = row8(r, true, 0);
      expected.insert(expected.end(), pairs.begin(), pairs.end());
      expected.insert(expected.end(), 8, 0);
    }
    expected.insert(expected.end(), 32, 0);
    expected.resize(72, 7);
    EXPECT_EQ(quarter.block.values(), expected);
  }
  // The general writer leaves these types alone; P010 has its own writer, tested below.
  for (const ZRImageType type : {ZRImageType::kYUYV, ZRImageType::kGray16, ZRImageType::kP010}) {
    Output untouched(type, 8, 4, 24);
    zrSetUVData(&u, &v, &untouched.image, 0, 2);
    EXPECT_TRUE(samePixels(untouched.block, TestPlane<>(24, 1, 7)));
  }
}

TEST(ChromaSet, SemiPlanarWriterGivesTheSameBytesOnEveryCoreCount) {
  const ScopedPool pool;
  // Height 2 has a single chroma row, so the larger core counts leave some parts without work.
  for (const int32_t height : {2, 6, 14, 34}) {
    for (const ZRImageType type : {ZRImageType::kNV21, ZRImageType::kNV12}) {
      const auto u = randomPlane(20, height / 2, height);
      const auto v = randomPlane(20, height / 2, height + 1);
      Output inline1(type, 40, height, 43 * (height / 2)),
          serial(type, 40, height, 43 * (height / 2));
      // Pad 3 is kept as it is here; the plain writer rounds it to 2, so compare with pad 2 too.
      zrSetUVDataSemiPlanar(&u, &v, &inline1.image, 3, 0, 1);
      for (int32_t r = 0; r < height / 2; ++r) {
        for (int32_t k = 0; k < 20; ++k) {
          const uint8_t* pair = inline1.block.data + r * 43 + 2 * k;
          ASSERT_EQ(pair[type == ZRImageType::kNV21 ? 0 : 1], v.at(k, r));
          ASSERT_EQ(pair[type == ZRImageType::kNV21 ? 1 : 0], u.at(k, r));
        }
        EXPECT_EQ(inline1.block.data[r * 43 + 42], kPad);
      }
      for (const int32_t cores : {2, 3, 8}) {
        Output parallel(type, 40, height, 43 * (height / 2));
        zrSetUVDataParallel(&u, &v, &parallel.image, 0, 3, cores);
        EXPECT_TRUE(samePixels(parallel.block, inline1.block)) << height << " " << cores;
      }
    }
  }
}

TEST(ChromaSet, SixteenBitWritersPairAndShiftTheirSamples) {
  // P010 keeps its ten bits at the top of the word: 1023 << 6 = 65472, 2 << 6 = 128, and 65535
  // loses its upper bits to give 65472 too. The pad of 3 is rounded down to two words, which are
  // set to 0.
  TestPlane<uint16_t> u(2, 1, {1023, 1}), v(2, 1, {2, 65535});
  const auto words = [](const TestPlane<>& bytes, int count) {
    std::vector<uint16_t> result(count);
    std::memcpy(result.data(), bytes.data, 2 * static_cast<size_t>(count));
    return result;
  };
  Output p010(ZRImageType::kP010, 4, 2, 12);
  zrSetUVDataP010(&u, &v, &p010.image, 3);
  EXPECT_EQ(words(p010.block, 6), (std::vector<uint16_t>{65472, 128, 64, 65472, 0, 0}));
  Output nv12(ZRImageType::kNV12Samples16, 4, 2, 12);
  zrSetUVData16NV12(&u, &v, &nv12.image, 0);
  EXPECT_EQ(words(nv12.block, 4), (std::vector<uint16_t>{1023, 2, 1, 65535}));
  Output nv21(ZRImageType::kNV21Samples16, 4, 2, 12);
  zrSetUVData16NV21(&u, &v, &nv21.image, 0);
  // This writer stores through the V pointer, so the buffer behind the U pointer must keep its
  // fill.
  EXPECT_EQ(words(nv21.planes, 4), (std::vector<uint16_t>{2, 1023, 65535, 1}));
  EXPECT_TRUE(samePixels(nv21.block, TestPlane<>(12, 1, 7)));
}

}  // namespace
