/*
 * Checks the sharpening variant that truncates instead of rounding and that also writes to its
 * source. Row kernels sharpen the interior in whole groups of eight columns, and a separate step
 * covers the frame around it, whose result also lands in the source plane. The kernels are
 * compared with a per-pixel formula, whole images with worked values and with their own
 * single-thread result. Since a call changes its source, repeated runs start from fresh copies.
 * The weight blend is tested through the full call and by itself on a rectangle.
 */
#include "filters/sharpen/image_sharpening_original.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/planes.h"
#include "support/pool.h"

namespace {

// The interior formula at one pixel, truncating, with gain steps of 1/8.
int plainInterior(const TestPlane<>& src, const std::vector<int>& taps, int x, int y,
                  float strength, float noiseLevel) {
  // Neighbours are read without clamping, so the pixel has to lie at least `r` inside the plane on
  // each side.
  const int r = static_cast<int>(taps.size()) / 2;
  // The gain is cut to eighths: a strength of 2 gives 16, while 2.1 also gives 16. Negative
  // strengths are accepted and turn the sharpening into smoothing.
  const int gA = static_cast<int>(8.0f * strength), gB = static_cast<int>(1.5f * noiseLevel);
  int blur = 0;
  for (int i = -r; i <= r; ++i) {
    int column = 0;
    for (int k = -r; k <= r; ++k) column += taps[k + r] * src.at(x + i, y + k);
    blur += taps[i + r] * (column >> 7);
  }
  const int four = 4 * src.at(x, y), detail = four - (blur >> 5);
  const int coring = std::max(-gB, std::min(gB, detail)) * 102 >> 8;
  const int product = detail * gA;
  // `product >> 4` is half of the strengthened detail without a limit; the clamped half next to it
  // stops growing at 120 quarter levels.
  const int sum = four - coring + (product >> 4) + (std::clamp(product >> 3, -120, 120) >> 1);
  return std::clamp(sum >> 2, 0, 255);
}

const std::vector<int> kSmooth{7, 31, 52, 31, 7}, kFlat{19, 19, 52, 19, 19},
    kWide{16, 16, 20, 24, 20, 16, 16};

TEST(ImageSharpeningOriginal, RowKernelsEqualTheInteriorFormula) {
  using Kernel = void (*)(const ZRGrayImage*, ZRGrayImage*, float, float, int, int);
  const struct {
    Kernel kernel;
    const std::vector<int>* taps;
  } kernels[] = {
      {zrSharpenRows5Tap, &kSmooth}, {zrSharpenRows5TapFlat, &kFlat}, {zrSharpenRows7Tap, &kWide}};
  for (const auto& k : kernels) {
    const int r = static_cast<int>(k.taps->size()) / 2;
    for (int width : {16, 23, 40}) {
      for (auto [low, high] : {std::pair{0, 255}, std::pair{0, 9}, std::pair{246, 255}}) {
        for (auto [strength, noise] : {std::pair{2.0f, 6.0f}, std::pair{15.0f, 0.0f},
                                       std::pair{60.0f, 214.0f}, std::pair{-3.0f, 4.0f}}) {
          const auto src = randomPlane(width, 9, width + low, low, high);
          TestPlane<> dst(width, 9, 7);
          k.kernel(&src, &dst, strength, noise, r, 9 - r);
          const int n = width / 8;
          for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < width; ++x) {
              // A kernel writes one group of eight fewer than fit in the width, starting at column
              // `r`. With five taps, widths 16 and 23 both get columns 2 to 9, and the remaining
              // columns keep the 7.
              const bool written = y >= r && y < 9 - r && x >= r && x <= 8 * n - 9 + r;
              const int expected = written ? plainInterior(src, *k.taps, x, y, strength, noise) : 7;
              ASSERT_EQ(dst.at(x, y), expected) << x << ", " << y << " of " << width << " wide";
            }
          }
        }
      }
    }
  }
  const auto src = randomPlane(16, 8, 1);
  TestPlane<> untouched(16, 8, 3);
  // The row range excludes its end, so 4 to 4 is empty and nothing may be written.
  zrSharpenRows5Tap(&src, &untouched, 5.0f, 1.0f, 4, 4);
  EXPECT_TRUE(samePixels(untouched, TestPlane<>(16, 8, 3)));
}

// Columns 9 to 15 of a frame row and two interior rows, enough to cover both sides of the step or
// the point at column 12.
struct Output {
  std::vector<int> row0, row3, row4;
};

// `src` is taken by value because the call writes into its source; the caller's plane can then
// serve for the next settings.
Output sharpen(TestPlane<> src, int mode, float strength, float noise, int threads) {
  TestPlane<> dst(src.width, src.height);
  zrImageSharpeningOriginal(&src, &dst, nullptr, strength, noise, mode, threads);
  const auto row = [&](int y) { return std::vector<int>(dst.row(y) + 9, dst.row(y) + 16); };
  return {row(0), row(3), row(4)};
}

TEST(ImageSharpeningOriginal, StepsAndPointsTakeTheirWorkedValues) {
  const auto step = makePlane(24, 8, [](int x, int) { return x < 12 ? 100 : 200; });
  auto out = sharpen(step, 4, 2.0f, 6.0f, 1);
  // Column 10 has a detail of 400 - 421 = -21 quarter levels: (400 + 4 - 21 - 21) >> 2 = 90. Row 0
  // holds the same step but gives 85, since the frame does not follow the interior formula.
  EXPECT_EQ(out.row3, (std::vector{100, 90, 56, 244, 210, 200, 200}));
  EXPECT_EQ(out.row0, (std::vector{100, 85, 62, 238, 215, 200, 200}));
  out = sharpen(step, 4, 1.0f, 0.0f, 1);
  EXPECT_EQ(out.row3, (std::vector{100, 94, 70, 229, 205, 200, 200}));
  EXPECT_EQ(out.row0, (std::vector{100, 91, 79, 221, 209, 200, 200}));
  const auto point = makePlane(24, 8, [](int x, int y) { return x == 12 && y == 4 ? 200 : 100; });
  // Column 10 meets the point through the outer tap: the detail is -8, both gain halves come to
  // -60, and (400 + 4 - 60 - 60) >> 2 = 71.
  EXPECT_EQ(sharpen(point, 4, 15.0f, 6.0f, 1).row4, (std::vector{100, 71, 14, 255, 14, 71, 100}));
}

TEST(ImageSharpeningOriginal, AnyThreadCountGivesOneResultAndTheFrameReachesTheSource) {
  ScopedPool pool(8);
  for (int mode : {4, 6, 7}) {
    for (auto [width, height] : {std::pair{40, 13}, std::pair{12, 9}, std::pair{21, 6}}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << width << " x " << height);
      const auto original = randomPlane(width, height, mode + width);
      const auto weights = randomPlane(5, 3, height, 0, 20);
      TestPlane<> firstSrc(original), firstDst(width, height);
      zrImageSharpeningOriginal(&firstSrc, &firstDst, &weights, 6.0f, 4.0f, mode, 1);
      // A negative thread count must work too and give the single-thread result.
      for (int threads : {-3, 8}) {
        TestPlane<> src(original), dst(width, height);
        zrImageSharpeningOriginal(&src, &dst, &weights, 6.0f, 4.0f, mode, threads);
        EXPECT_TRUE(samePixels(dst, firstDst)) << threads;
        EXPECT_TRUE(samePixels(src, firstSrc)) << threads;
      }
      // The source's frame carries the result, the rest of it stays.
      const int border = mode == 7 ? 3 : 2;
      // The five-tap kernels end at column 8n - 7 for n whole groups, so the frame takes over at
      // 8n - 6. Width 40 gives 34; width 12 gives 2, which makes the whole row part of the frame.
      const int xEnd = (width & ~7) - 6;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool sharpened = y < border || y >= height - border || x < 2 || x >= xEnd;
          ASSERT_EQ(firstSrc.at(x, y), sharpened ? firstDst.at(x, y) : original.at(x, y))
              << x << ", " << y;
        }
      }
      // The seven-tap kernel starts at column 3 but the left frame still ends at column 1, so
      // column 2 keeps its source value. Below width 16 the right frame already begins at column 2
      // and covers it.
      if (mode == 7 && width >= 16) {
        for (int y = 3; y < height - 3; ++y) EXPECT_EQ(firstDst.at(2, y), original.at(2, y));
      }
    }
  }
}

TEST(ImageSharpeningOriginal, WeightsFlatPlanesAndSmallPlanes) {
  const auto original = randomPlane(33, 10, 4);
  // 16 returns the source, and 0 must match a call without a weight plane.
  const TestPlane<> keepAll(5, 2, 16), keepNone(5, 2, 0);
  TestPlane<> src(original), dst(33, 10);
  zrImageSharpeningOriginal(&src, &dst, &keepAll, 9.0f, 3.0f, 4, 2);
  EXPECT_TRUE(samePixels(dst, original));
  TestPlane<> plainSrc(original), plainDst(33, 10), zeroSrc(original), zeroDst(33, 10);
  zrImageSharpeningOriginal(&plainSrc, &plainDst, nullptr, 9.0f, 3.0f, 6, 2);
  zrImageSharpeningOriginal(&zeroSrc, &zeroDst, &keepNone, 9.0f, 3.0f, 6, 2);
  EXPECT_TRUE(samePixels(zeroDst, plainDst));

  const TestPlane<> flat(27, 9, 90);
  TestPlane<> flatSrc(flat), flatDst(27, 9);
  ZRFastImageSharpen(&flatSrc, &flatDst, nullptr, nullptr, 15.0f, 6.0f, 7, 4);
  EXPECT_TRUE(samePixels(flatDst, flat));
  EXPECT_TRUE(samePixels(flatSrc, flat));

  // Five rows leave no interior for a seven-tap kernel, which needs three rows above and below;
  // the image is copied and the source stays as it was.
  const auto small = randomPlane(30, 5, 8);
  TestPlane<> smallSrc(small), smallDst(30, 5);
  zrImageSharpeningOriginal(&smallSrc, &smallDst, nullptr, 9.0f, 3.0f, 7, 2);
  EXPECT_TRUE(samePixels(smallDst, small));
  EXPECT_TRUE(samePixels(smallSrc, small));
}

TEST(ImageSharpeningOriginal, WeightRectMixesByTheScaledMask) {
  const auto src = randomPlane(20, 10, 2);
  const TestPlane<> sixteen(3, 2, 16), zero(3, 2, 0);
  TestPlane<> dst(20, 10, 50);
  zrSharpenWeightRect(&src, &dst, &zero, 0, 20, 0, 9);
  EXPECT_TRUE(samePixels(dst, TestPlane<>(20, 10, 50)));
  // The column range excludes its end, but the row range includes it: columns 3 to 10 and rows 2
  // to 5 are replaced.
  zrSharpenWeightRect(&src, &dst, &sixteen, 3, 11, 2, 5);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 3 && x < 11 && y >= 2 && y <= 5;
      ASSERT_EQ(dst.at(x, y), inside ? src.at(x, y) : 50) << x << ", " << y;
    }
  }
  // Over 20 x 10 the step is trunc(2 / 19 x 65536) = 6898: mask column 1 from plane column 10 on,
  // and the truncation keeps column 19 short of mask column 2.
  const TestPlane<> ramp(3, 2, {0, 8, 16, 0, 8, 16});
  TestPlane<> mixed(20, 10, 0);
  const TestPlane<> white(20, 10, 160);
  // 9 x 6898 = 62082 is below 65536 and still reads weight 0. Column 10 reaches 68980 and reads
  // weight 8, half of 160 over 0. Column 19 reaches 131062, just under 131072, so it reads 8 as
  // well.
  zrSharpenWeightRect(&white, &mixed, &ramp, 0, 20, 0, 0);
  EXPECT_EQ(mixed.at(9, 0), 0);
  EXPECT_EQ(mixed.at(10, 0), 80);
  EXPECT_EQ(mixed.at(19, 0), 80);
}

}  // namespace
