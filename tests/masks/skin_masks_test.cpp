#include "masks/skin_masks.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/intercept.h"
#include "support/planes.h"

namespace {

ZRSkinRegion region(int x0, int y0, int x1, int y1, int orientation, int px = 0, int py = 0) {
  ZRSkinRegion r{};
  r.x0 = x0, r.y0 = y0, r.x1 = x1, r.y1 = y1, r.pointX = px, r.pointY = py;
  r.orientation = orientation;
  return r;
}

TEST(SkinRegions, PickTheWidestAndExtendOrShrinkIt) {
  const struct {
    int orientation;
    bool extend;
    ZRRect expected;
  } cases[] = {
      // W = 41: extended 0.3 W (12.3) against the body and 1.5 W (61.5) towards it, truncated
      // and clamped.
      {kSkinBodyBelow, true, {20, 37, 60, 191}},
      {kSkinBodyAbove, true, {20, 0, 60, 142}},
      {kSkinBodyLeft, true, {0, 50, 72, 130}},
      {kSkinBodyRight, true, {6, 50, 120, 130}},
      // Not extended: the clamped box shrinks by a quarter across the body's axis.
      {kSkinBodyBelow, false, {30, 50, 50, 130}},
      {kSkinBodyLeft, false, {20, 70, 60, 110}},
      {0, true, {20, 50, 60, 130}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << (c.extend ? " extended" : ""));
    // The second region is as wide as the first and loses; the third is narrower.
    const ZRSkinRegion regions[] = {region(20, 50, 61, 130, c.orientation), region(0, 0, 41, 10, 1),
                                    region(0, 0, 10, 10, 1)};
    ZRRect out{};
    ASSERT_TRUE(zrPickWidestRegion(&out, regions, 3, 121, 200, c.extend));
    EXPECT_EQ(out, c.expected);
  }
  ZRRect untouched{1, 2, 3, 4};
  EXPECT_FALSE(zrPickWidestRegion(&untouched, nullptr, 0, 100, 100, 1));
  EXPECT_EQ(untouched, (ZRRect{1, 2, 3, 4}));
}

TEST(SkinRanges, TrapezoidTables) {
  ZRTrapezoidBreakpoints bp{};
  bp.y = {10, 20, 30, 40};
  bp.u = {50, 50, 60, 60};    // No ramps: 255 from b, and 0 at c = d.
  bp.v = {-20, 0, 250, 300};  // Breakpoints outside 0..255.
  std::array<uint8_t, 256> lutY, lutU, lutV;
  zrBuildTrapezoidLuts(lutY.data(), lutU.data(), lutV.data(), &bp);
  EXPECT_EQ(lutY[10], 0);
  EXPECT_EQ(lutY[15], 127);  // trunc(5 x 255 / 10)
  EXPECT_EQ(lutY[20], 255);
  EXPECT_EQ(lutY[30], 255);
  EXPECT_EQ(lutY[35], 127);
  EXPECT_EQ(lutY[40], 0);
  EXPECT_EQ(lutY[41], 0);
  EXPECT_EQ(lutU[49], 0);
  EXPECT_EQ(lutU[50], 255);
  EXPECT_EQ(lutU[59], 255);
  EXPECT_EQ(lutU[60], 0);
  EXPECT_EQ(lutV[0], 255);
  EXPECT_EQ(lutV[255], 229);  // trunc(45 x 255 / 50)
}

TEST(SkinRanges, FittedFromTheRegionsHistograms) {
  // A narrow box is read at every sample: luma 0..99 across it, chroma U 120 and V 140.
  const TestPlane<uint8_t> luma = makePlane(120, 60, [](int x, int) { return x; });
  const TestPlane<uint8_t> u(60, 30, 120), v(60, 30, 140);
  ZRTrapezoidBreakpoints planar{};
  ASSERT_TRUE(zrFitSkinRangesFromRegion(&luma, &u, &v, 0, 0, 99, 40, &planar));
  // Y: P20 = 19, P50 = 49, P90 = 89. Chroma: every percentile is the one value.
  EXPECT_EQ((std::array{planar.y.a, planar.y.b, planar.y.c, planar.y.d}),
            (std::array{-11, 49, 49, 139}));
  EXPECT_EQ((std::array{planar.u.a, planar.u.b, planar.u.c, planar.u.d}),
            (std::array{110, 120, 120, 130}));
  EXPECT_EQ(planar.v.a, 130);
  EXPECT_FLOAT_EQ(planar.meanY, 50.5f);
  EXPECT_FLOAT_EQ(planar.meanU, 121.0f);

  // The container: V at even bytes and U at odd ones of the chroma block.
  std::vector<uint8_t> frame(120 * 60 * 3 / 2);
  std::copy(luma.begin(), luma.end(), frame.begin());
  for (size_t i = 120 * 60; i < frame.size(); ++i) frame[i] = i % 2 == 0 ? 140 : 120;
  ZRYUVMultiPlaneImage img{};
  img.yRowStride = 120;
  img.height = 60;
  img.y = frame.data();
  img.u = frame.data() + 120 * 60;
  ZRTrapezoidBreakpoints container{};
  ASSERT_TRUE(zrFitSkinRangesFromRegionAlt(&img, 0, 0, 99, 40, &container));
  EXPECT_EQ(container.y.d, planar.y.d);
  EXPECT_EQ(container.u.b, 120);
  EXPECT_EQ(container.v.b, 140);

  // The wide ranges: Y from P20 and P90, chroma from P10 and P90, all within 0..255.
  const ZRGrayImage chroma{120, 30, img.u};
  ZRTrapezoidBreakpoints wide{};
  ASSERT_TRUE(zrFitSkinRangesWide(&luma, &chroma, 0, 0, 99, 40, &wide));
  EXPECT_EQ((std::array{wide.y.a, wide.y.b, wide.y.c, wide.y.d}), (std::array{0, 49, 39, 189}));
  EXPECT_EQ((std::array{wide.u.a, wide.u.b, wide.u.c, wide.u.d}), (std::array{110, 130, 110, 140}));

  // A box outside the image has an empty histogram and changes nothing.
  ZRTrapezoidBreakpoints untouched{};
  untouched.meanY = 7.0f;
  LogCapture log;
  EXPECT_FALSE(zrFitSkinRangesFromRegion(&luma, &u, &v, 500, 500, 600, 600, &untouched));
  EXPECT_EQ(untouched.meanY, 7.0f);
}

// Frame 32 x 16: luma 200; planar chroma 16 x 8 with U 30 and V 60; the tables pass only those.
struct SkinFrame {
  TestPlane<uint8_t> y{32, 16, 200};
  TestPlane<uint8_t> u{16, 8, 30};
  TestPlane<uint8_t> v{16, 8, 60};
  std::vector<uint8_t> interleaved = std::vector<uint8_t>(32 * 8);
  std::array<uint8_t, 256> lutY{}, lutU{}, lutV{};
  ZRYUVMultiPlaneImage img{};

  SkinFrame() {
    lutY[200] = 255;
    lutU[30] = 255;
    lutV[60] = 255;
    for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = i % 2 == 0 ? 60 : 30;
    img.yRowStride = 32;
    img.height = 16;
    img.y = y.data;
    img.u = interleaved.data();
  }
};

TEST(SkinMasks, ProductOfTheTablesStrengthenedAndSaturated) {
  SkinFrame frame;
  const struct {
    float gain;
    int strength;
    int expected;
  } cases[] = {
      {100.0f, 2, 20},    // p = 100, 100 / 10 x 2.
      {200.0f, 20, 255},  // p is limited to 128, and 128 / 10 x 20 saturates.
      {0.0f, 5, 9},       // Below what the mask holds: the maximum keeps it.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gain);
    // A mask smaller than the grid (16 x 8 points) is filled only where it lies.
    TestPlane<uint8_t> planar(10, 5, 9), container(10, 5, 9);
    zrAccumulateSkinMask(&planar, frame.y.data, frame.u.data, frame.v.data, 32, 16, 16, 0, 2, 2,
                         frame.lutY.data(), frame.lutU.data(), frame.lutV.data(), c.gain,
                         c.strength);
    EXPECT_TRUE(samePixels(planar, TestPlane<uint8_t>(10, 5, c.expected)));
    zrAccumulateSkinMaskAlt(&container, &frame.img, 2, 2, frame.lutY.data(), frame.lutV.data(),
                            frame.lutU.data(), c.gain, c.strength, 0);
    EXPECT_TRUE(samePixels(container, TestPlane<uint8_t>(10, 5, c.expected)));
  }
  // On a grid of every column, odd columns read the pair that holds them.
  TestPlane<uint8_t> everyColumn(32, 8);
  zrAccumulateSkinMaskAlt(&everyColumn, &frame.img, 1, 2, frame.lutY.data(), frame.lutV.data(),
                          frame.lutU.data(), 100.0f, 2, 0);
  EXPECT_TRUE(samePixels(everyColumn, TestPlane<uint8_t>(32, 8, 20)));
  // Mode 1 writes the product itself.
  TestPlane<uint8_t> plain(16, 8, 9);
  zrAccumulateSkinMaskAlt(&plain, &frame.img, 2, 2, frame.lutY.data(), frame.lutV.data(),
                          frame.lutU.data(), 300.0f, 1, 1);
  EXPECT_TRUE(samePixels(plain, TestPlane<uint8_t>(16, 8, 255)));
  // Tables that meet the wrong channel give 0.
  TestPlane<uint8_t> swapped(16, 8);
  zrAccumulateSkinMaskAlt(&swapped, &frame.img, 2, 2, frame.lutY.data(), frame.lutU.data(),
                          frame.lutV.data(), 100.0f, 2, 0);
  EXPECT_TRUE(samePixels(swapped, TestPlane<uint8_t>(16, 8)));

  TestPlane<uint8_t> product(12, 6), inverted(12, 6);
  zrSkinLutProductMask(&product, frame.y.data, frame.interleaved.data(), 32, 16, 2, 2,
                       frame.lutY.data(), frame.lutU.data(), frame.lutV.data(), 200.0f, 0);
  EXPECT_TRUE(samePixels(product, TestPlane<uint8_t>(12, 6, 200)));
  zrSkinLutProductMask(&inverted, frame.y.data, frame.interleaved.data(), 32, 16, 2, 2,
                       frame.lutY.data(), frame.lutU.data(), frame.lutV.data(), 200.0f, 1);
  EXPECT_TRUE(samePixels(inverted, TestPlane<uint8_t>(12, 6, 55)));
  TestPlane<uint8_t> untouched(12, 6, 3);
  LogCapture log;
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  zrSkinLutProductMask(&untouched, frame.y.data, frame.interleaved.data(), 32, 16, 2, 2,
                       frame.lutY.data(), frame.lutU.data(), frame.lutV.data(), 200.0f, 0);
  EXPECT_TRUE(samePixels(untouched, TestPlane<uint8_t>(12, 6, 3)));
}

TEST(SkinMasks, RegionFadesTowardsItsEdges) {
  // Frame 200 x 100, all of it passing the tables; a region of 100 x 60 on a grid of 1.
  TestPlane<uint8_t> y(200, 100, 200), u(100, 50, 30), v(100, 50, 60);
  std::array<uint8_t, 256> lutY{}, lutU{}, lutV{};
  lutY[200] = lutU[30] = lutV[60] = 255;
  const ZRRect area{40, 20, 139, 79};
  for (const int strength : {1, 20}) {
    SCOPED_TRACE(strength);
    TestPlane<uint8_t> mask(200, 100);
    zrSkinLutMaskRandomPhase(&mask, &area, y.data, u.data, v.data, 200, 100, 100, 1, 1, lutY.data(),
                             lutU.data(), lutV.data(), strength, 100.0f);
    // Inside the band's reach the full product, 100 / 10 x strength; 0 outside the region and on
    // its first row and column, and values in between across the band of a tenth of 60.
    EXPECT_EQ(mask.at(90, 50), 10 * strength);
    EXPECT_EQ(mask.at(20, 50), 0);
    EXPECT_EQ(mask.at(40, 50), 0);
    EXPECT_EQ(mask.at(90, 20), 0);
    EXPECT_EQ(mask.at(90, 90), 0);
    int between = 0;
    for (int x = 40; x < 60; ++x) between += mask.at(x, 50) > 0 && mask.at(x, 50) < 10 * strength;
    EXPECT_GT(between, 0);
  }
  // A region without a band leaves the mask alone.
  TestPlane<uint8_t> mask(200, 100, 4);
  const ZRRect line{40, 20, 40, 79};
  zrSkinLutMaskRandomPhase(&mask, &line, y.data, u.data, v.data, 200, 100, 100, 1, 1, lutY.data(),
                           lutU.data(), lutV.data(), 1, 100.0f);
  EXPECT_TRUE(samePixels(mask, TestPlane<uint8_t>(200, 100, 4)));

  SkinFrame frame;
  TestPlane<uint8_t> small(16, 8);
  const ZRRect whole{0, 0, 31, 15};
  zrSkinLutMaskRandomPhaseAlt(&small, &whole, &frame.img, 2, 2, frame.lutY.data(),
                              frame.lutU.data(), frame.lutV.data(), 1, 100.0f);
  EXPECT_EQ(small.at(0, 0), 0);
  EXPECT_GT(*std::max_element(small.begin(), small.end()), 0);
}

TEST(SkinMasks, LimitedColourOffset) {
  ZRTrapezoidBreakpoints bp{};
  bp.meanY = 155.0f;
  bp.meanU = 137.0f;
  bp.meanV = 128.0f;
  // White is Y 255, U 127, V 128: dY = 100 and dU = -10 call for a factor of 40 / 100.
  EXPECT_EQ(zrLimitedColourOffset(0xFFFFFF, 50, &bp), 127);
  EXPECT_FLOAT_EQ(bp.offsetY, 20.0f);
  EXPECT_FLOAT_EQ(bp.offsetU, -2.0f);
  EXPECT_FLOAT_EQ(bp.offsetV, 0.0f);
}

TEST(Silhouettes, TemplatesHaveTheGivenOutline) {
  const auto at = [](int which, int row, int column) {
    return ZRSilhouetteTemplates[which][row * 256 + column];
  };
  for (int which = 0; which < 2; ++which) {
    for (int column = 0; column < 256; ++column) EXPECT_EQ(at(which, 30, column), 255);
    EXPECT_EQ(at(which, 60, 128), 0);
    EXPECT_EQ(at(which, 163, 106), 0);
    EXPECT_EQ(at(which, 163, 150), 0);
    EXPECT_EQ(at(which, 163, 160), 255);
  }
  EXPECT_EQ(at(0, 110, 93), 0);
  EXPECT_EQ(at(0, 110, 92), 85);
  EXPECT_EQ(at(1, 110, 93), 85);
  EXPECT_EQ(at(0, 184, 56), 0);
  EXPECT_EQ(at(0, 184, 53), 255);
  EXPECT_EQ(at(0, 255, 6), 0);
  EXPECT_EQ(at(0, 255, 3), 255);
  EXPECT_EQ(at(1, 184, 21), 0);
  EXPECT_EQ(at(1, 200, 0), 0);

  ZRGrayImage* first = zrLoadSilhouette(1);
  ZRGrayImage* second = zrLoadSilhouette(0);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->row(110)[93], 0);
  EXPECT_EQ(second->row(110)[93], 85);
  zrReleaseGrayImage(&first);
  zrReleaseGrayImage(&second);
}

TEST(Silhouettes, StampedAtTheRegionsPoint) {
  // Source 256 x 256 onto 128 x 128 (ratio 2); a region 170 source pixels wide gives one output
  // pixel per template pixel. The head's top (row 60, column 128) lands on the point.
  const struct {
    int orientation;
    int px, py;        // The point, in output pixels.
    int headI, headJ;  // The head's top in the output.
    int outI, outJ;    // A pixel just beyond it, outside the figure.
  } cases[] = {
      {kSkinBodyBelow, 64, 20, 16, 64, 5, 64},
      {kSkinBodyAbove, 64, 100, 104, 64, 115, 64},
      {kSkinBodyRight, 20, 64, 64, 16, 64, 5},
      {kSkinBodyLeft, 100, 64, 64, 104, 64, 115},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    TestPlane<uint8_t> out(128, 128, 7);
    const ZRSkinRegion r = region(0, 0, 170, 60, c.orientation, 2 * c.px, 2 * c.py);
    zrStampSilhouette(&out, &r, 256, 256);
    EXPECT_EQ(out.at(c.headJ, c.headI), 255);
    EXPECT_EQ(out.at(c.outJ, c.outI), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), 0);
  }
  for (const auto& untouchedRegion : {region(0, 0, 170, 60, 3), region(5, 0, 5, 60, 1)}) {
    TestPlane<uint8_t> out(128, 128, 7);
    zrStampSilhouette(&out, &untouchedRegion, 256, 256);
    EXPECT_TRUE(samePixels(out, TestPlane<uint8_t>(128, 128, 7)));
  }
  // Upright, 94 / 85 output pixels per template pixel, the point at (-20, 155 / 3 = 51): the left
  // end trunc(-20 - 141.55) = -161 lies right of the exact -161.55, yet the figure still ends
  // before -20 + 141.55 = 121.55. Row 0 reads template row 17, outside the figure: 0 up to column
  // 121, and 255 from column 122 on, where template column 255 would still be in reach.
  {
    TestPlane<uint8_t> out(150, 57, 7);
    const ZRSkinRegion r = region(-20, 0, 74, 60, kSkinBodyBelow, -20, 155);
    zrStampSilhouette(&out, &r, 150, 173);
    EXPECT_EQ(out.at(121, 0), 0);
    EXPECT_EQ(out.at(122, 0), 255);
  }
  // A source smaller than the output has no whole ratio.
  TestPlane<uint8_t> out(128, 128, 7);
  const ZRSkinRegion upright = region(0, 0, 170, 60, kSkinBodyBelow, 128, 40);
  zrStampSilhouette(&out, &upright, 100, 256);
  EXPECT_TRUE(samePixels(out, TestPlane<uint8_t>(128, 128, 7)));
}

}  // namespace
