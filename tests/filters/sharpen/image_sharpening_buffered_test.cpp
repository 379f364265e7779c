/*
 * Checks the sharpening that runs through a row buffer, for 8-bit and 16-bit samples, against a
 * reference that clamps neighbour reads into the plane. The three rows at the top and bottom use a
 * seven-tap blur, the rows between them a five-tap blur chosen by the mode. Both parts are tested
 * by themselves in 8 bits and together in 16 bits, with an optional weight per 8 x 8 block that
 * pulls the result back to the source. Other checks compare inner rows with the vector form and
 * cover flat, short and empty inputs and a refused allocation.
 */
#include "filters/sharpen/image_sharpening_buffered.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "filters/sharpen/image_sharpening.h"
#include "support/intercept.h"
#include "support/planes.h"

namespace {

// The buffered sharpening as its formulas say: every tap clamped into the plane, the weight of
// the pixel's own block.
template <class Sample>
int plainBuffered(const TestPlane<Sample>& src, const ZRGrayImage* weights,
                  const std::vector<int>& taps, int x, int y, float strength, float noise) {
  const int r = static_cast<int>(taps.size()) / 2, maxValue = sizeof(Sample) == 1 ? 255 : 1023;
  const int gA = static_cast<int>(256.0f * strength), gB = static_cast<int>(1.5f * noise);
  int blur = 0;
  for (int i = -r; i <= r; ++i) {
    // Each tap set sums to 128. The vertical pass rounds with 64 and returns to sample scale; the
    // horizontal sum keeps its factor of 128, so `blur >> 5` is four times the blur and the detail
    // is in quarter levels.
    int column = 64;
    for (int k = -r; k <= r; ++k) column += taps[k + r] * src.clamped(x + i, y + k);
    blur += taps[i + r] * (column >> 7);
  }
  const int s = src.at(x, y), detail = 4 * s - (blur >> 5);
  const int product = detail * gA;
  // Half of the gain comes from the unlimited product and half from this limited one. Up to 120
  // quarter levels the detail gets the full strength, beyond that only half of any further rise.
  const int limited = std::clamp(product >> 8, -120, 120);
  // Takes back about 0.4 of the detail, up to the noise limit. The shift rounds down, so with
  // noise 6 a large negative detail gives -918 >> 8 = -4 and a positive one 3.
  const int coring = std::max(-gB, std::min(gB, detail)) * 102 >> 8;
  const int out =
      std::clamp((4 * s + 2 + (product >> 9) - coring + (limited >> 1)) >> 2, 0, maxValue);
  // Weights above 16 count as 16, which returns the source exactly; without a weight plane the
  // sharpened value stands.
  const int m = weights ? std::min<int>(weights->row(y >> 3)[x >> 3], 16) : 0;
  return (m * s + (16 - m) * out + 8) >> 4;
}

const std::vector<int> kSmooth{7, 31, 52, 31, 7}, kFlat{19, 19, 52, 19, 19},
    kWide{16, 16, 20, 24, 20, 16, 16};

TEST(ImageSharpeningBuffered, BothSampleSizesEqualTheFormula) {
  for (auto [width, height, mode] :
       {std::tuple{13, 6, 4}, std::tuple{24, 11, 6}, std::tuple{9, 20, 7}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height << ", mode " << mode);
    // Weights run up to 20 to go past the cap of 16. The plane size is rounded up so that a
    // partial block at the right or bottom has a weight of its own.
    const auto weights = randomPlane((width + 7) / 8, (height + 7) / 8, width, 0, 20);
    const auto src8 = randomPlane(width, height, height);
    const auto src16 = randomPlane<uint16_t>(width, height, height, 0, 1023);
    // Mode 6 selects the flat taps; modes 4 and 7 share the smooth ones on the inner rows.
    const auto& five = mode == 6 ? kFlat : kSmooth;
    TestPlane<uint16_t> dst16(width, height);
    zrImageSharpening16(&src16, &dst16, &weights, 3.0f, 5.0f, mode);
    // The 8-bit outputs start at 1, so rows outside the requested range must still hold 1
    // afterwards. At height 6 the two bands meet and the seven-tap range from 3 to 3 is empty.
    TestPlane<> rows8(width, height, 1), bands8(width, height, 1), rows7(width, height, 1);
    zrSharpenRowsBuffered(&src8, &rows8, &weights, 3.0f, 5.0f, mode, 2, height - 2);
    zrSharpenEdgeBands(&src8, &bands8, &weights, 3.0f, 5.0f);
    zrSharpenRowsBuffered7Tap(&src8, &rows7, nullptr, 3.0f, 5.0f, 3, height - 3);
    for (int y = 0; y < height; ++y) {
      const bool band = y < 3 || y >= height - 3;
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(dst16.at(x, y),
                  plainBuffered(src16, &weights, band ? kWide : five, x, y, 3.0f, 5.0f))
            << x << ", " << y;
        const bool inner = y >= 2 && y < height - 2;
        ASSERT_EQ(rows8.at(x, y),
                  inner ? plainBuffered(src8, &weights, five, x, y, 3.0f, 5.0f) : 1);
        ASSERT_EQ(bands8.at(x, y),
                  band ? plainBuffered(src8, &weights, kWide, x, y, 3.0f, 5.0f) : 1);
        const bool inner7 = y >= 3 && y < height - 3;
        ASSERT_EQ(rows7.at(x, y),
                  inner7 ? plainBuffered(src8, nullptr, kWide, x, y, 3.0f, 5.0f) : 1);
      }
    }
  }
}

TEST(ImageSharpeningBuffered, InnerRowsMatchTheVectorForm) {
  // Where both see the same neighbours: rows two inside, a width of whole groups.
  const auto src = randomPlane(48, 12, 6);
  // The row range stops before 10, leaving two rows at each end where the two forms are not
  // compared.
  TestPlane<> buffered(48, 12), vector(48, 12);
  zrSharpenRowsBuffered(&src, &buffered, nullptr, 4.5f, 3.0f, 6, 2, 10);
  zrImageSharpening(&src, &vector, nullptr, 4.5f, 3.0f, 6, 1);
  for (int y = 2; y < 10; ++y) {
    for (int x = 0; x < 48; ++x) ASSERT_EQ(buffered.at(x, y), vector.at(x, y)) << x << ", " << y;
  }
}

TEST(ImageSharpeningBuffered, StepsTakeTheirWorkedValues) {
  const auto step16 = makePlane<uint16_t>(24, 10, [](int x, int) { return x < 12 ? 400 : 800; });
  TestPlane<uint16_t> out16(24, 10);
  // Column 10 has a detail of 1600 - 1687 = -87 quarter levels. The two gain halves give -87 and
  // -60, the coring adds 4, and (1602 - 87 - 60 + 4) >> 2 = 364.
  zrImageSharpening16(&step16, &out16, nullptr, 2.0f, 6.0f, 4);
  EXPECT_EQ(std::vector<int>(out16.row(4) + 9, out16.row(4) + 15),
            (std::vector{400, 364, 267, 933, 836, 800}));
  EXPECT_EQ(std::vector<int>(out16.row(0) + 8, out16.row(0) + 16),
            (std::vector{400, 336, 286, 224, 977, 914, 864, 800}));

  const auto step = makePlane(24, 10, [](int x, int) { return x < 12 ? 100 : 200; });
  TestPlane<> out(24, 10);
  zrSharpenRowsBuffered(&step, &out, nullptr, 2.0f, 6.0f, 4, 3, 7);
  zrSharpenEdgeBands(&step, &out, nullptr, 2.0f, 6.0f);
  EXPECT_EQ(std::vector<int>(out.row(4) + 9, out.row(4) + 15),
            (std::vector{100, 91, 57, 244, 210, 200}));
  // Row 0 has seven taps, so the step already shows three columns away: column 9 has a detail of
  // 400 - 450 = -50, and (402 - 50 - 50 + 4) >> 2 = 76.
  EXPECT_EQ(std::vector<int>(out.row(0) + 8, out.row(0) + 16),
            (std::vector{100, 76, 61, 46, 255, 239, 224, 200}));
}

TEST(ImageSharpeningBuffered, FlatWeightedShortAndStarvedPlanes) {
  const TestPlane<uint16_t> flat(17, 9, 1000);
  TestPlane<uint16_t> flatOut(17, 9);
  zrImageSharpening16(&flat, &flatOut, nullptr, 15.0f, 6.0f, 6);
  EXPECT_TRUE(samePixels(flatOut, flat));

  const auto src = randomPlane<uint16_t>(17, 9, 3, 0, 1023);
  const TestPlane<> keep(3, 2, 16);
  TestPlane<uint16_t> kept(17, 9);
  zrImageSharpening16(&src, &kept, &keep, 15.0f, 6.0f, 4);
  EXPECT_TRUE(samePixels(kept, src));

  const auto shortPlane = randomPlane<uint16_t>(17, 5, 4, 0, 1023);
  TestPlane<uint16_t> copy(17, 5);
  zrImageSharpening16(&shortPlane, &copy, nullptr, 2.0f, 6.0f, 4);
  EXPECT_TRUE(samePixels(copy, shortPlane));

  // An empty range is no failure; a refused buffer leaves the destination as it was.
  TestPlane<uint16_t> untouched(17, 9, 7);
  {
    // The inner scope ends this capture before the next one starts, so the error count belongs to
    // the empty range alone.
    LogCapture log;
    zrSharpenRowsBuffered16(&src, &untouched, nullptr, 2.0f, 6.0f, 4, 3, 3);
    EXPECT_EQ(log.errorCount(), 0);
  }
  LogCapture log;
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  // The interior's buffer is among the refused ones, so its name appears in the log. The output
  // must keep its 7s, and no block may remain allocated afterwards.
  zrImageSharpening16(&src, &untouched, nullptr, 2.0f, 6.0f, 4);
  EXPECT_TRUE(samePixels(untouched, TestPlane<uint16_t>(17, 9, 7)));
  EXPECT_TRUE(log.contains("Memory allocation failed: zrSharpenRowsBuffered16"));
  EXPECT_EQ(refuse.liveBlocks(), 0);
}

}  // namespace
