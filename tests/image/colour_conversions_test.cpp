/*
 * Checks conversions between RGB and YUV layouts and the scaling of sample ranges, mostly against
 * integer formulas restated in the tests. The formulas treat 128 as one, so a sum is shifted right
 * by 7 and then clamped to a byte. Buffers start with a marker value such as 7 or 9, which shows
 * both pixels that were skipped and padding that was overwritten. Where a conversion takes a core
 * count, the pool is created first and the parallel result is held to the same expectation as the
 * serial one.
 */
#include "image/colour_conversions.h"

#include <gtest/gtest.h>

#include "support/planes.h"
#include "support/pool.h"

namespace {

int32_t clampByte(int32_t value) { return std::clamp(value, 0, 255); }

TEST(ColourConversions, RgbToYuvGivesTheStatedLevels) {
  for (const auto& [level, luma] : {std::pair(255, 235), std::pair(0, 16)}) {
    // Four pixels of three bytes in each of two rows; the YV12 result has 8 luma bytes followed by
    // 4 chroma bytes.
    const TestPlane<> rgb(12, 2, static_cast<uint8_t>(level));
    TestPlane<> yv12(4 * 2 * 3 / 2, 1);
    zrConvertRgbToYV12(yv12.data, rgb.data, 4, 2);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(yv12.data[i], luma);
    for (int32_t i = 8; i < 12; ++i) EXPECT_EQ(yv12.data[i], 128);
  }
  TestPlane<> red(8, 2, {255, 0, 0, 9, 255, 0, 0, 9, 255, 0, 0, 9, 255, 0, 0, 9});
  TestPlane<> nv21(6, 1);
  zrConvertRgbaToNV21(nv21.data, red.data, 2, 2, 0);
  // Four luma bytes, then V 255 and U 85. Red reaches 255 in V here, while the YV12 conversion
  // below gives 240 for the same colour.
  EXPECT_EQ(nv21.values(), (std::vector<uint8_t>{77, 77, 77, 77, 255, 85}));
}

// A red block and a blue block: Y 82 and 41, V 240 and 110, U 90 and 240 by the stated sums.
TEST(ColourConversions, RgbRecordToYV12TakesItsSizeFromTheRecord) {
  TestPlane<> rgb(12, 2);
  for (int32_t y = 0; y < 2; ++y) {
    // Offset 0 sets the red byte of the two left pixels and offset 2 the blue byte of the two
    // right ones.
    for (int32_t x = 0; x < 4; ++x) rgb.at(3 * x + (x < 2 ? 0 : 2), y) = 255;
  }
  ZRRgbImage record{4, 2, 12, ZRRgbFormat::kRgb8, rgb.data};
  TestPlane<> yv12(12, 1, 7);
  // The destination record keeps width and height at zero, so the size can come only from the
  // source record.
  ZRYUVImage dst{};
  dst.data = yv12.data;
  zrConvertRgbImageToYV12(&record, &dst);
  // Two luma rows come first, then the V samples 240 and 110, then the U samples 90 and 240.
  EXPECT_EQ(yv12.values(),
            (std::vector<uint8_t>{82, 82, 41, 41, 82, 82, 41, 41, 240, 110, 90, 240}));

  TestPlane<> untouched(12, 1, 7);
  dst.data = untouched.data;
  // A record in another format, or no record at all, must leave the destination bytes at 7.
  record.format = ZRRgbFormat::kFourBytes;
  zrConvertRgbImageToYV12(&record, &dst);
  zrConvertRgbImageToYV12(nullptr, &dst);
  EXPECT_EQ(untouched.values(), std::vector<uint8_t>(12, 7));
}

TEST(ColourConversions, NV21ToRgbaOfNeutralGreyIsGrey) {
  TestPlane<> nv21(6, 1, 128), rgba(16, 1);
  zrConvertNV21ToRgba(nv21.data, rgba.data, 2, 2, 8);
  // With both chroma samples at 128 their differences are zero and luma passes through unchanged;
  // every fourth byte is the opaque alpha.
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(rgba.data[i], i % 4 == 3 ? 255 : 128);
}

// The conversion of zrConvertNV21ToRgba as stated, into rows `stride` bytes apart.
TestPlane<> rgbaByFormula(const TestPlane<>& nv21, int32_t width, int32_t height, int32_t stride) {
  // The fill of 9 remains in the bytes past 4 * width, matching the fill of the buffer under test,
  // so the comparison covers the gaps between rows too.
  TestPlane<> expected(stride, height, 9);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // At 7 x 5 there are 2 chroma rows of 3 pairs. Row 4 would ask for chroma row 2 and column 6
      // for pair 3, so they are held at row 1 and pair 2.
      const int32_t chromaRow = std::min(y / 2, height / 2 - 1);
      const int32_t pairColumn = std::min(x / 2, width / 2 - 1);
      const uint8_t* pair = nv21.data + width * height + chromaRow * width + 2 * pairColumn;
      const int32_t luma = nv21.data[y * width + x], cr = pair[0] - 128, cb = pair[1] - 128;
      // With luma 100 and cr 10 the sum is 14560, and the shift gives 113. A negative sum is
      // rounded downwards by the shift and then clamped to 0.
      expected.at(4 * x, y) = static_cast<uint8_t>(clampByte((128 * luma + 176 * cr) >> 7));
      expected.at(4 * x + 1, y) =
          static_cast<uint8_t>(clampByte((128 * luma - 89 * cr - 43 * cb) >> 7));
      expected.at(4 * x + 2, y) = static_cast<uint8_t>(clampByte((128 * luma + 222 * cb) >> 7));
      expected.at(4 * x + 3, y) = 255;
    }
  }
  return expected;
}

// Every pixel is written, odd sizes too: a last column or row without chroma of its own takes the
// nearest pair of the chroma block, which holds height / 2 rows of width bytes. The bytes between
// rows are left alone.
TEST(ColourConversions, NV21ToRgbaWritesEveryPixelOfOddSizes) {
  const struct { int32_t width, height; } sizes[] = {{4, 2}, {5, 4}, {6, 3}, {7, 5}, {37, 3}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    // Exactly the luma and height / 2 chroma rows, so that a read beyond them is caught.
    const int32_t bytes = size.width * size.height + size.width * (size.height / 2);
    const auto nv21 = randomPlane(std::max(bytes, 1), 1, 11);  // max: quiets a false warning.
    // Three spare bytes per row make the stride differ from the row's own length.
    const int32_t stride = 4 * size.width + 3;
    TestPlane<> rgba(stride, size.height, 9);
    zrConvertNV21ToRgba(nv21.data, rgba.data, size.width, size.height, stride);
    EXPECT_TRUE(samePixels(rgba, rgbaByFormula(nv21, size.width, size.height, stride)));
  }
}

// Whole groups of 16 pixels round and saturate in 16 bits; the rest truncates in 32 bits. Every
// fourth byte is 0.
TEST(ColourConversions, NV21ToRgbxRoundsGroupsAndTruncatesTheTail) {
  const ScopedPool pool;
  // A width of 37 is two groups of 16 and a tail of 5, so both kinds of rounding occur in each
  // row.
  constexpr int32_t kWidth = 37, kHeight = 6;
  // A fill of -1 selects random bytes; 0 and 255 drive the chroma differences to -128 and 127, the
  // ends of their range.
  for (const int32_t fill : {-1, 0, 255}) {
    const auto nv21 = fill < 0
                          ? randomPlane(kWidth * kHeight * 3 / 2, 1, 4)
                          : TestPlane<>(kWidth * kHeight * 3 / 2, 1, static_cast<uint8_t>(fill));
    TestPlane<> expected(4 * kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        // An odd last column takes the row's last pair.
        const uint8_t* pair =
            nv21.data + kWidth * kHeight + (y / 2) * kWidth + 2 * std::min(x / 2, kWidth / 2 - 1);
        const int32_t luma = nv21.data[y * kWidth + x], cr = pair[0] - 128, cb = pair[1] - 128;
        const int32_t sums[3] = {128 * luma + 179 * cr, 128 * luma - 91 * cr - 44 * cb,
                                 128 * luma + 227 * cb};
        // In the groups every addition saturates to 16 bits on its own.
        const auto sat = [](int32_t value) { return std::clamp(value, -32768, 32767); };
        // Order matters for green: luma 255, cr -128 and cb 127 give 44288, held at 32767, then
        // 27179 after the second step, and finally 212. Saturating just the total of 38700 would
        // give 255.
        const int32_t saturated[3] = {sat(128 * luma + 179 * cr),
                                      sat(sat(128 * luma - 91 * cr) - 44 * cb),
                                      sat(128 * luma + 227 * cb)};
        for (int c = 0; c < 3; ++c) {
          expected.at(4 * x + c, y) = static_cast<uint8_t>(
              x < 32 ? clampByte((saturated[c] + 64) >> 7) : clampByte(sums[c] >> 7));
        }
        expected.at(4 * x + 3, y) = 0;
      }
    }
    for (const int32_t cores : {1, 3}) {
      // The fill of 9 shows whether the fourth byte is really written as 0.
      TestPlane<> rgbx(4 * kWidth, kHeight, 9);
      zrConvertNV21ToRgbx(nv21.data, rgbx.data, kWidth, kHeight, cores);
      EXPECT_TRUE(samePixels(rgbx, expected)) << fill << " " << cores;
    }
  }
}

TEST(ColourConversions, PlanesToRgbAgreeAcrossPartsAndSplitAsStated) {
  const ScopedPool pool;
  // The luma plane is twice the chroma size in both directions, and the RGB image has the chroma
  // size, 10 x 10.
  const auto luma = randomPlane(20, 20, 1);
  const auto u = randomPlane(10, 10, 2), v = randomPlane(10, 10, 3);
  ZRRgbImage* serial = zrConvertYUVPlanesToRgb(&luma, &u, &v);
  ZRRgbImage* parallel = zrConvertYUVPlanesToRgbParallel(&luma, &u, &v, 4);
  ASSERT_TRUE(serial && parallel);
  // 300 bytes are 10 rows of 10 pixels with three bytes each.
  EXPECT_TRUE(std::equal(serial->data, serial->data + 300, parallel->data));
  // Pixel (3, 2) takes its chroma from the same place and its luma from (6, 4), without averaging
  // the four luma samples.
  const int32_t cb = u.at(3, 2) - 128, cr = v.at(3, 2) - 128, y = luma.at(6, 4);
  EXPECT_EQ(serial->data[3 * (2 * 10 + 3)], clampByte((128 * y + 176 * cr) >> 7));
  EXPECT_EQ(serial->data[3 * (2 * 10 + 3) + 2], clampByte((128 * y + 222 * cb) >> 7));
  zrReleaseRgbImage(&serial);
  zrReleaseRgbImage(&parallel);

  // Bounds are even and the end is exclusive, so neighbouring parts meet without overlap. The last
  // part runs to row 10 and has four rows instead of two.
  const int32_t expected[4][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 10}};
  for (int32_t part = 0; part < 4; ++part) {
    ZRPlanesToRgbJob job{nullptr, nullptr, nullptr, nullptr, 0, 0, 9, 10};
    zrFloatRowRangeSplit(part, 4, 1, &job);
    EXPECT_EQ(std::tuple(job.part, job.first, job.last),
              std::tuple(part, expected[part][0], expected[part][1]));
  }
}

TEST(ColourConversions, RangeScalersMapTheStatedLevels) {
  const ScopedPool pool;
  // Rows are 5 samples wide with a stride of 6, so the 9 that ends each row is padding and must
  // survive.
  TestPlane<> levels(6, 2, {235, 236, 128, 0, 255, 9, 128, 255, 0, 235, 1, 9});
  TestPlane<> expanded(levels), compressed(levels), expandedParallel(levels);
  zrExpandPlaneRange(expanded.data, 5, 2, 6);
  zrExpandPlaneRangeParallel(expandedParallel.data, 5, 2, 6, 3);
  zrCompressPlaneRangeParallel(compressed.data, 5, 2, 6, 2);
  // Scaling by 255 / 235 turns 128 into 138.9, stored as 138; 236 and 255 are held at 255.
  EXPECT_EQ(expanded.values(),
            (std::vector<uint8_t>{255, 255, 138, 0, 255, 9, 138, 255, 0, 255, 1, 9}));
  EXPECT_TRUE(samePixels(expandedParallel, expanded));
  // The opposite scale, 235 / 255, takes 236 to 217.5 and 1 to 0.9, stored as 217 and 0.
  EXPECT_EQ(compressed.values(),
            (std::vector<uint8_t>{216, 217, 117, 0, 235, 9, 117, 235, 0, 216, 0, 9}));
  TestPlane<> dense(levels);
  // Taken as one row of 12 samples the same bytes have no padding, so the 9 at index 5 is now
  // scaled to 8.
  zrCompressPlaneRange(dense.data, 12, 1, 12);
  EXPECT_EQ(dense.at(5, 0), 8);
}

}  // namespace
