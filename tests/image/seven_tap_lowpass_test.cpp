/*
 * Checks a seven-tap smoothing filter, applied along rows or along columns, against
 * expectedLowpass, which sums the taps for each pixel. The drivers are run with several thread
 * counts, which must not change a byte. The bodies are also run directly on the bands that the
 * splitter hands out.
 */
#include "image/seven_tap_lowpass.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/planes.h"
#include "support/pool.h"

namespace {

// The taps add up to 1024, so the shift by 10 restores the scale and a flat plane keeps its value,
// 255 included.
constexpr int32_t kTaps[7] = {72, 134, 195, 222, 195, 134, 72};

TestPlane<> expectedLowpass(const TestPlane<>& src, bool columns) {
  TestPlane<> out(src.width, src.height);
  for (int32_t y = 0; y < src.height; ++y) {
    for (int32_t x = 0; x < src.width; ++x) {
      // Half of 1024, so the shift rounds to nearest.
      int32_t sum = 512;
      for (int32_t j = -3; j <= 3; ++j) {
        // Offsets reach three samples past each border, so reads go through clamped.
        sum += kTaps[j + 3] * (columns ? src.clamped(x, y + j) : src.clamped(x + j, y));
      }
      out.at(x, y) = static_cast<uint8_t>(sum >> 10);
    }
  }
  return out;
}

TEST(SevenTapLowpass, BrightPixelSpreadsAsItsTaps) {
  TestPlane<> src(21, 1);
  src.at(10, 0) = 255;
  TestPlane<> dst(21, 1);
  zrLowpassQ10Rows7Tap(&src, &dst, 1);
  // The outermost value is (255 * 72 + 512) >> 10 = 18, the centre (255 * 222 + 512) >> 10 = 55.
  const uint8_t spread[7] = {18, 33, 49, 55, 49, 33, 18};
  for (int32_t x = 0; x < 21; ++x) {
    EXPECT_EQ(dst.at(x, 0), x >= 7 && x <= 13 ? spread[x - 7] : 0) << x;
  }
}

TEST(SevenTapLowpass, BothPassesMatchTheFormulaForEveryThreadCount) {
  const ScopedPool pool;
  for (const auto& [width, height] : {std::pair(1, 1), std::pair(3, 5), std::pair(7, 2),
                                      std::pair(22, 22), std::pair(41, 9), std::pair(70, 6)}) {
    // A fill of -1 stands for random pixels; 0 and 255 are flat planes at the ends of the range.
    for (int32_t fill : {-1, 0, 255}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << " fill " << fill);
      const auto src = fill < 0 ? randomPlane(width, height, width)
                                : TestPlane<>(width, height, static_cast<uint8_t>(fill));
      // Counts of zero or less must still filter the whole plane.
      for (int32_t threads : {-2, 0, 1, 4}) {
        TestPlane<> rows(width, height), columns(width, height);
        zrLowpassQ10Rows7Tap(&src, &rows, threads);
        zrLowpassQ10Columns7Tap(&src, &columns, threads);
        EXPECT_TRUE(samePixels(rows, expectedLowpass(src, false))) << threads;
        EXPECT_TRUE(samePixels(columns, expectedLowpass(src, true))) << threads;
      }
    }
  }
}

// The drivers' bodies, given the bands of the splitter one by one, filter the whole plane.
TEST(SevenTapLowpass, BodiesOverTheSplitBandsMatchTheFormula) {
  const auto src = randomPlane(9, 11, 3);
  TestPlane<> rows(9, 11), columns(9, 11);
  for (int32_t part = 0; part < 3; ++part) {
    // The bounds are inclusive, and the splitter narrows them in place to one part's band, so each
    // part needs a fresh job. Eleven rows do not divide evenly by 3.
    ZRRowBandJob rowJob{&src, &rows, nullptr, 0, src.height - 1, 0, nullptr};
    zrSplitRowBands(part, 3, 0, &rowJob);
    zrLowpassQ10Rows7TapBody(&rowJob);
    // The column pass is split across columns, so its range ends at width - 1.
    ZRRowBandJob columnJob{&src, &columns, nullptr, 0, src.width - 1, 0, nullptr};
    zrSplitRowBands(part, 3, 0, &columnJob);
    zrLowpassQ10Columns7TapBody(&columnJob);
  }
  EXPECT_TRUE(samePixels(rows, expectedLowpass(src, false)));
  EXPECT_TRUE(samePixels(columns, expectedLowpass(src, true)));
}

}  // namespace
