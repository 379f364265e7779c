/*
 * Checks conversions between NV21 and the packed and planar YUV layouts, together with the
 * splitter that shares rows among threads. The packed formats run through one table that gives the
 * two converters and the byte positions of each, so the same tests serve all three. Expected
 * images are built sample by sample from those positions. Conversions are then repeated with
 * several core counts and turned back, because a band that separated two rows sharing chroma would
 * give a different picture.
 */
#include "image/frame_conversions.h"

#include <gtest/gtest.h>

#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(FrameConversions, BandsKeepRowPairsTogether) {
  const auto bands = [](int32_t height, int32_t parts) {
    std::vector<std::pair<int32_t, int32_t>> result;
    for (int32_t part = 0; part < parts; ++part) {
      ZRFrameConvertJob job{0, height, nullptr, nullptr, 4, height, nullptr, nullptr};
      zrEvenBandSplit(part, parts, 1, &job);
      result.emplace_back(job.first, job.end);
    }
    return result;
  };
  using Bands = std::vector<std::pair<int32_t, int32_t>>;
  // The share is 100 / 3 = 33 rows; the bounds 33 and 66 are lowered to the even rows 32 and 66,
  // and the last part ends at the height.
  EXPECT_EQ(bands(100, 3), (Bands{{0, 32}, {32, 66}, {66, 100}}));
  // With a share of one row, the bounds 1, 3, 5 and 7 drop to the even row below. Some parts are
  // therefore empty, and the last one gets four rows.
  EXPECT_EQ(bands(10, 8), (Bands{{0, 0}, {0, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 6}, {6, 6}, {6, 10}}));
}

struct Packed {
  const char* name;
  // Both converters take the source, the destination, width, height and the core count, in that
  // order.
  void (*toNV21)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
  void (*fromNV21)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
  // A group holds two neighbouring pixels: a luma byte for each and one U and one V shared by
  // them.
  int luma0, luma1, u, v;  // Byte positions within a group of four.
};

const Packed kPackings[] = {
    {"YUYV", zrConvertYUYVToNV21, zrConvertNV21ToYUYV, 0, 2, 1, 3},
    {"UYVY", zrConvertUYVYToNV21, zrConvertNV21ToUYVY, 1, 3, 0, 2},
    {"YVYU", zrConvertYVYUToNV21, zrConvertNV21ToYVYU, 0, 2, 3, 1},
};

TEST(FrameConversions, PackedFramesTakeTheLowerRowsChromaAndRoundTrip) {
  const ScopedPool pool;
  for (const Packed& packing : kPackings) {
    for (const auto& [width, height] : {std::pair(40, 6), std::pair(6, 4), std::pair(70, 10)}) {
      SCOPED_TRACE(testing::Message() << packing.name << " " << width << " x " << height);
      // Packed rows take two bytes per pixel.
      const auto packed = randomPlane(2 * width, height, width);
      const auto expected = [&] {
        TestPlane<> nv21(width, height * 3 / 2);
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t k = 0; k < width / 2; ++k) {
            const uint8_t* group = packed.row(y) + 4 * k;
            nv21.at(2 * k, y) = group[packing.luma0];
            nv21.at(2 * k + 1, y) = group[packing.luma1];
            // Just the odd rows supply chroma, so that of the even rows is dropped. Row 3 of a
            // 6-row frame fills row 7 of the NV21 plane, the second chroma row.
            if (y % 2 == 1) {
              nv21.at(2 * k, height + y / 2) = group[packing.v];
              nv21.at(2 * k + 1, height + y / 2) = group[packing.u];
            }
          }
        }
        return nv21;
      }();
      for (const int32_t cores : {1, 3, 8}) {
        TestPlane<> nv21(width, height * 3 / 2);
        packing.toNV21(packed.data, nv21.data, width, height, cores);
        EXPECT_TRUE(samePixels(nv21, expected)) << cores;
        TestPlane<> back(2 * width, height), again(width, height * 3 / 2);
        packing.fromNV21(nv21.data, back.data, width, height, cores);
        packing.toNV21(back.data, again.data, width, height, cores);
        // The comparison is made between NV21 images, since the packed source cannot be recovered
        // once the chroma of its upper rows is gone.
        EXPECT_TRUE(samePixels(again, nv21)) << cores;
        // Both rows of a pair carry the pair's chroma.
        for (int32_t k = 0; k < width / 2; ++k) {
          // Row `height` of the NV21 plane is its first chroma row, shared by packed rows 0 and 1;
          // V is checked in one and U in the other.
          EXPECT_EQ(back.at(4 * k + packing.v, 0), nv21.at(2 * k, height));
          EXPECT_EQ(back.at(4 * k + packing.u, 1), nv21.at(2 * k + 1, height));
        }
      }
    }
  }
}

TEST(FrameConversions, OddHeightsStayInsideTheirBuffers) {
  for (const Packed& packing : kPackings) {
    const auto packed = randomPlane(2 * 8, 3, 1);
    TestPlane<> nv21(8 * 3 + 8 * 1, 1);  // 3 luma rows and the one chroma row of 3 / 2.
    packing.toNV21(packed.data, nv21.data, 8, 3, 2);
    TestPlane<> back(2 * 8, 3);
    packing.fromNV21(nv21.data, back.data, 8, 3, 2);
    // Row 2 has no chroma row of its own and repeats the only one, which starts at byte 24 after
    // three luma rows of 8.
    EXPECT_EQ(back.at(packing.v, 2), nv21.data[24]);
    // With a single row, 1 / 2 leaves no chroma at all. The source is just the 8 luma bytes, and
    // the packed row must get the neutral 128.
    const auto single = randomPlane(8, 1, 2);
    TestPlane<> row(16, 1);
    packing.fromNV21(single.data, row.data, 8, 1, 1);
    EXPECT_EQ(row.at(packing.u, 0), 128);
  }
}

TEST(FrameConversions, PlanarConversionsMoveEachPairToItsPlanes) {
  const ScopedPool pool;
  constexpr int32_t kWidth = 68, kHeight = 10;
  // The luma takes 680 bytes and each chroma plane 170, so U starts at 680 and V at 850.
  constexpr int32_t kArea = kWidth * kHeight, kPlane = kArea / 4;
  const auto nv21 = randomPlane(kArea * 3 / 2, 1, 3);
  TestPlane<> expected(kArea * 3 / 2, 1);
  std::copy_n(nv21.data, kArea, expected.data);
  for (int32_t i = 0; i < kPlane; ++i) {
    expected.data[kArea + kPlane + i] = nv21.data[kArea + 2 * i];  // V
    expected.data[kArea + i] = nv21.data[kArea + 2 * i + 1];       // U
  }
  for (const int32_t cores : {1, 4}) {
    TestPlane<> i420(kArea * 3 / 2, 1), back(kArea * 3 / 2, 1);
    zrConvertNV21ToI420(nv21.data, i420.data, kWidth, kHeight, cores);
    EXPECT_TRUE(samePixels(i420, expected));
    zrConvertI420ToNV21(i420.data, back.data, kWidth, kHeight, cores);
    EXPECT_TRUE(samePixels(back, nv21));

    TestPlane<> luma(kWidth, kHeight), planes(kPlane * 2, 1), chromaOnly(kPlane * 2, 1);
    // For NV21 the u pointer leads to the interleaved V, U pairs.
    const ZRYUVMultiPlaneImage src{.type = ZRImageType::kNV21,
                                   .width = kWidth,
                                   .height = kHeight,
                                   .y = nv21.data,
                                   .u = nv21.data + kArea};
    // Neither a size nor a v pointer is given here. The size comes from the source, and the V
    // plane is expected directly behind the U plane in the same buffer.
    const ZRYUVMultiPlaneImage dst{.type = ZRImageType::kI420, .y = luma.data, .u = planes.data};
    zrConvertNV21ToPlanarYUV(&src, &dst, cores);
    // Converts the chroma alone, so it takes a pointer past the luma and must give the same two
    // planes.
    zrConvertNV21ChromaToPlanar(nv21.data + kArea, chromaOnly.data, kWidth, kHeight, cores);
    EXPECT_TRUE(std::equal(luma.begin(), luma.end(), expected.data));
    EXPECT_TRUE(std::equal(planes.begin(), planes.end(), expected.data + kArea));
    EXPECT_TRUE(samePixels(chromaOnly, planes));
  }
}

TEST(FrameConversions, SingleThreadedPlanarToSemiPlanarAndBack) {
  const auto i420 = randomPlane(24, 1, 4);  // 4 x 4: 16 luma, 4 U, 4 V.
  TestPlane<> nv12(24, 1), planar(24, 1);
  zrConvertI420ToNV12(i420.data, nv12.data, 4, 4);
  for (int32_t i = 0; i < 4; ++i) {
    // NV12 puts U first, so the U plane at 16 goes to the even bytes and the V plane at 20 to the
    // odd ones.
    EXPECT_EQ(nv12.data[16 + 2 * i], i420.data[16 + i]);
    EXPECT_EQ(nv12.data[17 + 2 * i], i420.data[20 + i]);
  }
  zrConvertSemiPlanarToI420(nv12.data, planar.data, 4, 4);
  EXPECT_TRUE(samePixels(planar, i420));

  // A 3 x 1 frame has three luma bytes and no chroma, so the conversion is a plain copy.
  const auto tiny = randomPlane(3, 1, 5);
  TestPlane<> copied(3, 1);
  zrConvertI420ToNV12(tiny.data, copied.data, 3, 1);
  EXPECT_TRUE(samePixels(copied, tiny));
}

}  // namespace
