#include "masks/difference_masks.h"

#include <gtest/gtest.h>

#include <vector>

#include "masks/thresholded_masks.h"
#include "support/intercept.h"
#include "support/planes.h"

namespace {

// Flat 100 with a 10 x 10 square of 150 at (30, 20).
TestPlane<uint8_t> withSquare(int width, int height, uint8_t inside = 150) {
  return makePlane(width, height, [&](int x, int y) {
    return x >= 30 && x < 40 && y >= 20 && y < 30 ? inside : 100;
  });
}

TEST(DifferenceMasks, MarkTheDifferingSquareAndCountIt) {
  std::vector<uint8_t> lut(kDifferenceLutSize);
  zrBuildDifferenceLut(1.0f, 1.0f, lut.data());  // A difference of 50 becomes 178.
  const TestPlane<uint8_t> base(80, 60, 100);
  const ZRRect rect{0, 0, 80, 60};
  std::vector<uint8_t> buffer(2 * 80 * 60);
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole);
    TestPlane<uint8_t> mask = withSquare(80, 60);
    // Smoothed, the square's own pixels stay above 128 + 20 and its neighbours below.
    const float share =
        whole ? zrDifferenceMask(&base, &mask, lut.data(), 20, buffer.data(), 0, 1)
              : zrDifferenceMaskRect(&base, &mask, &rect, lut.data(), 20, buffer.data(), 0, 1);
    EXPECT_FLOAT_EQ(share, 100.0f / (80 * 60));
    EXPECT_EQ(mask.at(35, 25), 5);
    EXPECT_EQ(mask.at(70, 50), 0);
    EXPECT_EQ(mask.at(5, 5), 0);
  }
  // The fine masks mark with 20; on a side below 58 their erosion window is 0 and does nothing.
  TestPlane<uint8_t> fine = withSquare(50, 40);
  const TestPlane<uint8_t> small(50, 40, 100);
  std::vector<uint8_t> smallBuffer(2 * 50 * 40);
  EXPECT_FLOAT_EQ(zrDifferenceMask(&small, &fine, lut.data(), 20, smallBuffer.data(), 1, 1),
                  100.0f / (50 * 40));
  EXPECT_GT(fine.at(35, 25), 5);
  EXPECT_LE(fine.at(35, 25), 20);
  EXPECT_EQ(fine.at(45, 5), 0);
}

TEST(DifferenceMasks, DetailMarksInsideTheBandWithoutCounting) {
  std::vector<uint8_t> lut(kDifferenceLutSize);
  zrBuildDifferenceLut(1.0f, 1.0f, lut.data());
  const TestPlane<uint8_t> base(80, 60, 100);
  TestPlane<uint8_t> mask(80, 60, 100);  // No difference anywhere.
  const TestPlane<uint8_t> flat(80, 60, 50);
  // Detail |c3 - c4| + 2 |c1 - c2| = 2 x 20 = 40 on a 12 x 12 patch.
  const TestPlane<uint8_t> detailed = makePlane(
      80, 60, [](int x, int y) { return x >= 50 && x < 62 && y >= 30 && y < 42 ? 70 : 50; });
  std::vector<uint8_t> buffer(2 * 80 * 60);
  EXPECT_EQ(zrDifferenceMaskExtra(&base, &mask, lut.data(), 20, 30, buffer.data(), &detailed, &flat,
                                  &flat, &flat, 0, 1),
            0.0f);
  EXPECT_EQ(mask.at(55, 35), 5);
  EXPECT_EQ(mask.at(20, 10), 0);
  // Above the detail threshold nothing is marked.
  TestPlane<uint8_t> calm(80, 60, 100);
  const ZRRect rect{0, 0, 80, 60};
  zrDifferenceMaskExtraRect(&base, &calm, &rect, lut.data(), 20, 40, buffer.data(), &detailed,
                            &flat, &flat, &flat, 1, 1);
  EXPECT_TRUE(samePixels(calm, TestPlane<uint8_t>(80, 60)));
}

TEST(DifferenceMasks, OffsetDifferenceMarksAndDilates) {
  const TestPlane<uint8_t> a = withSquare(64, 48, 110);
  const TestPlane<uint8_t> b(64, 48, 100);
  // Offsets that cancel a uniform difference mark nothing.
  const TestPlane<uint8_t> brighter(64, 48, 110);
  TestPlane<uint8_t> cancelled(64, 48);
  zrOffsetDifferenceMask(&brighter, &b, &cancelled, 3, 12.0f, 2.0f, 1);
  EXPECT_EQ(std::count(cancelled.begin(), cancelled.end(), 1), 0);
  // Otherwise the smoothed square is marked where it exceeds 128 + 3, then grown by one pixel.
  TestPlane<uint8_t> mask(64, 48);
  zrOffsetDifferenceMask(&a, &b, &mask, 3, 0.0f, 0.0f, 1);
  EXPECT_EQ(mask.at(35, 25), 1);
  EXPECT_EQ(mask.at(30, 25), 1);
  EXPECT_EQ(mask.at(29, 25), 1);  // Smoothed to 130, below the threshold; the dilation marks it.
  EXPECT_EQ(mask.at(28, 25), 0);
  EXPECT_EQ(mask.at(5, 5), 0);

  TestPlane<uint8_t> untouched(64, 48, 9);
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  LogCapture log;
  zrOffsetDifferenceMask(&a, &b, &untouched, 3, 0.0f, 0.0f, 1);
  EXPECT_TRUE(samePixels(untouched, TestPlane<uint8_t>(64, 48, 9)));
  EXPECT_EQ(refuse.liveBlocks(), 0);
}

}  // namespace
