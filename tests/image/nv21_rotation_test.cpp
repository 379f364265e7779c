/*
 * Turns small and random NV21 images by quarter and half turns, plain and mirrored, and compares
 * whole buffers with hand-written bytes or with turnedByFormula, a slow reference that places one
 * element at a time. An image is a one-row TestPlane holding w * h luma bytes and then w * h / 2
 * chroma bytes, so one comparison covers both planes. The same reference serves the in-place entry
 * point, the drivers that write into a second image, the split-buffer call and the allocating
 * form. The flip has fixed expected bytes instead.
 */
#include "image/nv21_rotation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/intercept.h"
#include "support/planes.h"

namespace {

// A 4 x 2 image: luma a b c d / e f g h, one chroma row with the pairs P0 = (1, 2), P1 = (3, 4).
TestPlane<> smallImage() {
  return TestPlane<>(12, 1, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 1, 2, 3, 4});
}

// Returns the bytes of the image rather than of scratch, so a turn that left its result in the
// scratch buffer would fail.
std::vector<uint8_t> rotated(int32_t angle, int32_t mirror, std::pair<int32_t, int32_t>* size) {
  auto image = smallImage();
  TestPlane<> scratch(12, 1);
  // With a null chroma pointer the pairs are taken from right behind the luma, here at byte 8.
  zrRotateYUVNV21ImageDoNotChangeDataPointer(4, 2, image.data, nullptr, angle, &size->first,
                                             &size->second, scratch.data, mirror);
  return image.values();
}

TEST(Nv21Rotation, SmallImageTurnsAsDrawn) {
  using Bytes = std::vector<uint8_t>;
  // At 90 the result is 2 wide and 4 high, so its rows read "ea", "fb", "gc", "hd". Chroma moves
  // as whole pairs: the row P0 P1 becomes a column, and only the order of the pairs may change,
  // not the bytes inside one. Angle 0 with the mirror flag set, and the unsupported 45, must leave
  // every byte in place.
  const struct {
    int32_t angle, mirror;
    Bytes expected;
  } cases[] = {
      {90, 0, {'e', 'a', 'f', 'b', 'g', 'c', 'h', 'd', 1, 2, 3, 4}},
      {270, 0, {'d', 'h', 'c', 'g', 'b', 'f', 'a', 'e', 3, 4, 1, 2}},
      {90, 1, {'h', 'd', 'g', 'c', 'f', 'b', 'e', 'a', 3, 4, 1, 2}},
      {270, 1, {'a', 'e', 'b', 'f', 'c', 'g', 'd', 'h', 1, 2, 3, 4}},
      {180, 0, {'h', 'g', 'f', 'e', 'd', 'c', 'b', 'a', 3, 4, 1, 2}},
      {0, 1, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 1, 2, 3, 4}},
      {45, 0, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    std::pair<int32_t, int32_t> size;
    EXPECT_EQ(rotated(c.angle, c.mirror, &size), c.expected) << c.angle << " " << c.mirror;
    const bool quarter = c.angle == 90 || c.angle == 270;
    // The size is written for angles that turn nothing too: 0 and 45 report the input's 4 x 2.
    EXPECT_EQ(size, quarter ? std::pair(2, 4) : std::pair(4, 2));
  }
}

// The mappings as the header defines them, element by element.
TestPlane<> turnedByFormula(const TestPlane<>& image, int32_t w, int32_t h, int32_t angle,
                            bool mirror) {
  TestPlane<> out(image.width, 1);
  // Gives the target column and row of element (x, y) in a grid of columns x rows. Mirroring comes
  // first, on the source's columns; doing it after a quarter turn would flip the other axis.
  // Example: b at (1, 0) of the 4 x 2 image lands at 90 on (2 - 1 - 0, 1) = (1, 1), which is byte
  // 1 * 2 + 1 = 3 of the result.
  const auto land = [&](int32_t x, int32_t y, int32_t columns, int32_t rows) {
    if (mirror) x = columns - 1 - x;
    switch (angle) {
      case 90:
        return std::pair(rows - 1 - y, x);
      case 270:
        return std::pair(y, columns - 1 - x);
      default:
        return std::pair(columns - 1 - x, rows - 1 - y);
    }
  };
  const bool quarter = angle != 180;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const auto [tx, ty] = land(x, y, w, h);
      // After a quarter turn a row is h bytes long, so the target stride changes from w to h.
      out.data[ty * (quarter ? h : w) + tx] = image.data[y * w + x];
    }
  }
  // Chroma uses the same mapping on a grid of w / 2 x h / 2 pairs. The columns are doubled only
  // when turned into byte offsets, and b copies the two bytes in order, which keeps V before U.
  const uint8_t* chroma = image.data + w * h;
  uint8_t* outChroma = out.data + w * h;
  for (int32_t r = 0; r < h / 2; ++r) {
    for (int32_t c = 0; c < w / 2; ++c) {
      const auto [tc, tr] = land(c, r, w / 2, h / 2);
      const int32_t outStride = quarter ? h : w;
      for (int b = 0; b < 2; ++b)
        outChroma[tr * outStride + 2 * tc + b] = chroma[r * w + 2 * c + b];
    }
  }
  return out;
}

TEST(Nv21Rotation, TiledAndLeftoverPathsFollowTheMappings) {
  // The chroma grids are 24 x 17, 18 x 32 and 3 x 5 pairs, so odd counts occur both across and
  // down.
  for (const auto& [w, h] : {std::pair(48, 34), std::pair(36, 64), std::pair(6, 10)}) {
    const auto image = randomPlane(w * h * 3 / 2, 1, w);
    for (const int32_t angle : {90, 180, 270}) {
      for (const int32_t mirror : {0, 1}) {
        // A half turn ignores the mirror flag, whereas the formula would apply it, so this
        // combination has no matching reference.
        if (angle == 180 && mirror) continue;
        SCOPED_TRACE(testing::Message()
                     << w << " x " << h << " at " << angle << " mirror " << mirror);
        TestPlane<> data(image), scratch(w * h * 3 / 2, 1);
        int32_t outWidth = 0, outHeight = 0;
        zrRotateYUVNV21ImageDoNotChangeDataPointer(w, h, data.data, nullptr, angle, &outWidth,
                                                   &outHeight, scratch.data, mirror);
        const auto expected = turnedByFormula(image, w, h, angle, mirror != 0);
        EXPECT_TRUE(samePixels(data, expected));
        if (angle == 180) continue;
        // The drivers and the eight plane kernels behind them, into an image of its own.
        TestPlane<> source(image), target(w * h * 3 / 2, 1);
        const ZRYUVImage src{ZRImageType::kNV21, w, h, {0, 0}, source.data};
        // The target record must already carry the swapped size, h wide and w high.
        ZRYUVImage dst{ZRImageType::kNV21, h, w, {0, 0}, target.data};
        (angle == 90 ? zrRotateNV21By90 : zrRotateNV21By270)(&src, &dst, mirror);
        EXPECT_TRUE(samePixels(target, expected));
        EXPECT_TRUE(samePixels(source, image)) << "the source is only read";
      }
    }
    // Four quarter turns, or one each way, give the image back.
    TestPlane<> data(image), scratch(w * h * 3 / 2, 1);
    // Each call reads the current size by value and writes the new one back through the pointers,
    // so the next turn starts from the right shape: 48 x 34, 34 x 48, 48 x 34 and so on.
    int32_t width = w, height = h;
    for (int turn = 0; turn < 4; ++turn) {
      zrRotateYUVNV21ImageDoNotChangeDataPointer(width, height, data.data, nullptr, 90, &width,
                                                 &height, scratch.data, 0);
    }
    zrRotateYUVNV21ImageDoNotChangeDataPointer(width, height, data.data, nullptr, 90, &width,
                                               &height, scratch.data, 0);
    zrRotateYUVNV21ImageDoNotChangeDataPointer(width, height, data.data, nullptr, 270, &width,
                                               &height, scratch.data, 0);
    EXPECT_TRUE(samePixels(data, image));
  }
}

// The turns between two contiguous records, and so each luma and chroma kernel, follow the same
// mappings.
TEST(Nv21Rotation, TurnsIntoADistinctImageFollowTheMappings) {
  const struct { int32_t w, h; } sizes[] = {{8, 4}, {48, 34}, {6, 10}};
  // Sized for the largest case; the smaller images take their bytes from its start.
  const auto noise = randomPlane(48 * 34 * 3 / 2, 1, 5);
  for (const auto& [w, h] : sizes) {
    TestPlane<> image(w * h * 3 / 2, 1);
    std::copy_n(noise.data, image.width, image.data);
    ZRYUVImage src{ZRImageType::kNV21, w, h, {0, 0}, image.data};
    for (const int32_t angle : {90, 270}) {
      for (const int32_t mirror : {0, 1}) {
        SCOPED_TRACE(testing::Message()
                     << w << " x " << h << " at " << angle << " mirror " << mirror);
        TestPlane<> out(image.width, 1);
        ZRYUVImage dst{ZRImageType::kNV21, h, w, {0, 0}, out.data};
        (angle == 90 ? zrRotateNV21By90 : zrRotateNV21By270)(&src, &dst, mirror);
        EXPECT_TRUE(samePixels(out, turnedByFormula(image, w, h, angle, mirror != 0)));
      }
    }
  }
}

// The host's output may keep its chroma in a buffer of its own: both planes turn, in their own
// buffers, and the quarter turns allocate nothing.
TEST(Nv21Rotation, SeparateChromaTurnsInItsOwnBufferWithoutAllocating) {
  // 18 luma rows give 9 chroma rows, so the half turn also meets a middle row here.
  constexpr int32_t kW = 40, kH = 18;
  const auto image = randomPlane(kW * kH * 3 / 2, 1, 9);
  for (const int32_t angle : {90, 180, 270}) {
    TestPlane<> luma(kW * kH, 1), chroma(kW * kH / 2, 1), scratch(kW * kH * 3 / 2, 1);
    std::copy_n(image.data, kW * kH, luma.data);
    std::copy_n(image.data + kW * kH, kW * kH / 2, chroma.data);
    int32_t outWidth = 0, outHeight = 0;
    {
      // Kept in a scope of its own because turnedByFormula below allocates, which must not happen
      // while requests are refused.
      const AllocationWatch refuseAll(AllocationWatch::kRefuseAll);
      zrRotateYUVNV21ImageDoNotChangeDataPointer(kW, kH, luma.data, chroma.data, angle, &outWidth,
                                                 &outHeight, scratch.data, 1);
      EXPECT_EQ(refuseAll.requests(), 0);
    }
    // The call passes mirror 1 for each angle, but the half turn is expected unmirrored.
    const auto expected = turnedByFormula(image, kW, kH, angle, angle != 180);
    EXPECT_TRUE(std::equal(luma.begin(), luma.end(), expected.data)) << angle;
    EXPECT_TRUE(std::equal(chroma.begin(), chroma.end(), expected.data + kW * kH)) << angle;
  }
}

TEST(Nv21Rotation, HalfTurnReversesTheMiddleChromaRowOfAnOddCount) {
  const auto image = randomPlane(4 * 6 * 3 / 2, 1, 3);  // 4 x 6: three chroma rows.
  TestPlane<> data(image);
  ZRYUVImage record{ZRImageType::kNV21, 4, 6, {0, 0}, data.data};
  zrRotateNV21By180InPlace(&record);
  EXPECT_TRUE(samePixels(data, turnedByFormula(image, 4, 6, 180, false)));
  // Luma fills 24 bytes and a chroma row 4, so the middle row starts at byte 28. It is its own
  // partner in a half turn: exchanging opposite rows alone would leave its two pairs unswapped.
  const uint8_t* middle = image.data + 24 + 4;
  EXPECT_EQ(data.data[24 + 4], middle[2]);
  EXPECT_EQ(data.data[24 + 5], middle[3]);

  TestPlane<> plane(image);
  // The same chroma seen as a plane of 3 rows of 4 bytes; turned alone it must equal the chroma of
  // the full turn, already checked above.
  ZRGrayImage chroma{4, 3, plane.data + 24};
  zrRotateVU180InPlace(&chroma);
  EXPECT_TRUE(std::equal(plane.data + 24, plane.data + 36, data.data + 24));
}

TEST(Nv21Rotation, FlipMirrorsLumaAndKeepsPairsInOrder) {
  TestPlane<> luma(12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  TestPlane<> chroma(6, 1, {10, 11, 20, 21, 30, 31});
  // Strides and v are not set, so the flip has to work from width, height, y and u, with rows 6
  // bytes apart.
  ZRYUVMultiPlaneImage image{.width = 6, .height = 2, .y = luma.data, .u = chroma.data};
  ZRYUVImageFlip(&image);
  EXPECT_EQ(luma.values(), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1, 12, 11, 10, 9, 8, 7}));
  EXPECT_EQ(chroma.values(), (std::vector<uint8_t>{30, 31, 20, 21, 10, 11}));
}

TEST(Nv21Rotation, AllocatingFormReplacesTheBufferOrLeavesItAlone) {
  const auto image = randomPlane(48, 1, 5);  // 8 x 4.
  for (const int32_t mirror : {0, 1}) {
    // The turn may put another buffer in data, so the block comes from zrMalloc and whichever
    // pointer is left at the end goes to zrFree.
    uint8_t* data = static_cast<uint8_t*>(zrMalloc(48));
    std::copy_n(image.data, 48, data);
    int32_t width = 0, height = 0;
    {
      const AllocationWatch refuseAll(AllocationWatch::kRefuseAll);
      zrRotateYUVNV21Image(8, 4, &data, 270, &width, &height, mirror);
    }
    // A refused allocation still writes the size, and it is the unturned 8 x 4, so that size and
    // bytes agree.
    EXPECT_EQ(std::pair(width, height), std::pair(8, 4));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), data));
    // The same buffer is turned again with memory available, which also needs the failed call to
    // have left it usable.
    zrRotateYUVNV21Image(8, 4, &data, 270, &width, &height, mirror);
    EXPECT_EQ(std::pair(width, height), std::pair(4, 8));
    const auto expected = turnedByFormula(image, 8, 4, 270, mirror != 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data));
    zrFree(data);
  }
}

}  // namespace
