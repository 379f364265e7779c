#include "filters/sharpen/interleaved_box_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/box_blur.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(InterleavedBoxFilters, RgbSmoothingRoundsPerChannel) {
  const uint8_t one[3] = {7, 100, 255};
  uint8_t oneOut[3];
  zrSmooth3x3RGB(one, oneOut, 1, 1);
  EXPECT_EQ(std::vector<uint8_t>(oneOut, oneOut + 3), std::vector<uint8_t>(one, one + 3));
  const uint8_t row[9] = {0, 9, 0, 0, 9, 0, 255, 9, 0};
  uint8_t rowOut[9];
  zrSmooth3x3RGB(row, rowOut, 1, 3);
  EXPECT_EQ(std::vector<uint8_t>(rowOut, rowOut + 9),
            (std::vector<uint8_t>{0, 9, 0, 64, 9, 0, 191, 9, 0}));
  // Down a column: 0, 0, 255 becomes 0, 64, 191 too.
  const uint8_t column[9] = {0, 0, 0, 0, 0, 0, 255, 255, 255};
  uint8_t columnOut[9];
  zrSmooth3x3RGB(column, columnOut, 3, 1);
  EXPECT_EQ(std::vector<uint8_t>(columnOut, columnOut + 9),
            (std::vector<uint8_t>{0, 0, 0, 64, 64, 64, 191, 191, 191}));
}

TEST(InterleavedBoxFilters, TwoChannelBlursKeepChannelsApart) {
  // Channel 0 reads 0, 0, 0, 255, 255, 255; channel 1 is 0 throughout.
  TestPlane<> pairBytes(12, 1, {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0});
  TestPlane<> out(12, 1);
  const ZRGrayImage pairs{6, 1, pairBytes.data};
  ZRGrayImage outView{6, 1, out.data};
  zrBoxBlurHorizontal2ChParallel(&pairs, &outView, 2, 1);
  EXPECT_EQ(out.values(), (std::vector<uint8_t>{0, 0, 0, 0, 85, 0, 170, 0, 255, 0, 255, 0}));

  ScopedPool pool(4);
  for (int window : {3, 8, 309, 1000}) {
    const TestPlane<> white(640, 40, 255);
    TestPlane<> h(640, 40), v(640, 40);
    const ZRGrayImage whiteView{320, 40, white.data};
    ZRGrayImage hView{320, 40, h.data}, vView{320, 40, v.data};
    zrBoxBlurHorizontal2ChParallel(&whiteView, &hView, window, 4);
    zrBoxBlurVertical2ChParallel(&whiteView, &vView, window, 4);
    EXPECT_TRUE(samePixels(h, white)) << window;
    EXPECT_TRUE(samePixels(v, white)) << window;
  }
  // A window beyond the height acts as the height less one, made odd; each channel is the
  // one-channel column blur of its own bytes.
  const auto src = randomPlane(18, 9, 4);
  TestPlane<> wide(18, 9), limited(18, 9);
  const ZRGrayImage pairsView{9, 9, src.data};
  ZRGrayImage wideView{9, 9, wide.data}, limitedView{9, 9, limited.data};
  zrBoxBlurVertical2Ch(&pairsView, &wideView, 40, 0, 8);
  zrBoxBlurVertical2Ch(&pairsView, &limitedView, 9, 0, 8);
  EXPECT_TRUE(samePixels(wide, limited));
  for (int channel = 0; channel < 2; ++channel) {
    const auto plane = makePlane(9, 9, [&](int x, int y) { return src.at(2 * x + channel, y); });
    TestPlane<> blurred(9, 9);
    zrBoxBlurColumnsRange(&plane, &blurred, 5, 0, 8);
    TestPlane<> both(18, 9);
    ZRGrayImage bothView{9, 9, both.data};
    zrBoxBlurVertical2Ch(&pairsView, &bothView, 5, 0, 8);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) ASSERT_EQ(both.at(2 * x + channel, y), blurred.at(x, y));
    }
  }
}

TEST(InterleavedBoxFilters, IntegerBlursMatchTheirKernelsInBands) {
  ScopedPool pool(4);
  const auto src = randomPlane<int32_t>(37, 23, 2, -100000, 100000);
  TestPlane<int32_t> rows(37, 23), rowsBanded(37, 23), columns(37, 23), columnsBanded(37, 23);
  zrBoxBlurRows32(&src, &rows, 5, 0, 22);
  zrBoxBlurRows32Parallel(&src, &rowsBanded, 5, 4);
  EXPECT_TRUE(samePixels(rowsBanded, rows));
  zrBoxBlurColumns32(&src, &columns, 7, 0, 36);
  zrBoxBlurColumns32Parallel(&src, &columnsBanded, 7, 4);
  EXPECT_TRUE(samePixels(columnsBanded, columns));
  // The range kernel keeps its window inside the plane.
  const TestPlane<int32_t> flat(5, 4, 3000);
  TestPlane<int32_t> flatOut(5, 4);
  zrBoxBlurColumns32Range(&flat, &flatOut, 99, 0, 4);
  EXPECT_TRUE(samePixels(flatOut, flat));
}

}  // namespace
