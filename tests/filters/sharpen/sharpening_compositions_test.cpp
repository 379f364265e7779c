/*
 * Checks the sharpening routines that are put together from smaller passes, by worked pixel
 * values, by running the passes by hand and by comparing thread counts. The routines called by
 * mode work in place on their first plane and use the second as a work plane, so each run starts
 * from a fresh copy of the source. Flat planes, zero amounts and a refused allocation must leave
 * the picture as it was.
 */
#include "filters/sharpen/sharpening_compositions.h"

#include <gtest/gtest.h>

#include "filters/sharpen/q10_passes.h"
#include "filters/sharpen/unsharp_columns.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

TEST(SharpeningCompositions, DetailImagesAndTheirMaskedAddition) {
  const TestPlane<> a(3, 1, {255, 0, 77});
  TestPlane<> b(3, 1, {0, 255, 77});
  zrDiffImageRows(&a, &b, 0, 0);
  // The second plane receives the result: 128 means no difference, and full swings of +255 and
  // -255 end at 128 + 20 and 128 - 20.
  EXPECT_EQ(b.values(), (std::vector<uint8_t>{148, 108, 128}));

  const TestPlane<> detail(3, 1, 148);
  const TestPlane<> mask(3, 1, {128, 141, 200});
  TestPlane<> image(3, 1, 100);
  zrAddMaskedDetail(&image, &detail, &mask, 15.0f, 4);
  // The same detail of +20 is added under three mask values: at 128 it raises 100 to 140, at 141
  // and 200 the sum stops at 255.
  EXPECT_EQ(image.values(), (std::vector<uint8_t>{140, 255, 255}));

  const TestPlane<> flat(25, 12, 66);
  TestPlane<> sharpened(flat), tmp(25, 12);
  zrSharpenWithMask(&sharpened, &tmp, 5, 10.0f, 0, 2);
  EXPECT_TRUE(samePixels(sharpened, flat));
}

TEST(SharpeningCompositions, ModesRunTheirPassPairsOnAnyCoreCount) {
  ScopedPool pool(8);
  const auto src = randomPlane(45, 19, 8);
  // Mode 4 is the smooth rows followed by the linear smooth columns.
  TestPlane<> byMode(src), work(45, 19), byHand(src), rows(45, 19);
  zrUnsharpByMode(&byMode, &work, 4, 1.5f, 3.0f, 1);
  zrSmoothQ10Rows5Tap(&src, &rows, 1);
  zrUnsharpSmoothQ10Columns5Tap(&rows, &byHand, 1.5f, 3.0f, 1);
  EXPECT_TRUE(samePixels(byMode, byHand));
  // The work plane must still hold the smoothed rows afterwards, which shows that the row pass
  // wrote there and the column pass only read it.
  EXPECT_TRUE(samePixels(work, rows));
  using Routine = void (*)(ZRGrayImage*, ZRGrayImage*, int, float, float, int);
  for (Routine routine :
       {static_cast<Routine>(zrUnsharpByMode), static_cast<Routine>(zrStepUnsharpByMode)}) {
    for (int mode : {3, 4, 5, 7, 11}) {
      // The work plane w is not cleared between the three runs, so what an earlier run left in it
      // must not affect the next.
      TestPlane<> one(src), many(src), temporary(src), w(45, 19);
      routine(&one, &w, mode, 1.5f, 3.0f, 1);
      routine(&many, &w, mode, 1.5f, 3.0f, 8);
      routine(&temporary, &w, mode, 1.5f, 3.0f, -3);
      EXPECT_TRUE(samePixels(many, one)) << mode;
      EXPECT_TRUE(samePixels(temporary, one)) << mode;
      // Without this, a routine that did nothing would pass the two comparisons above.
      EXPECT_FALSE(samePixels(one, src)) << mode;
    }
  }
  TestPlane<> still(src);
  zrStepUnsharpByMode(&still, &work, 7, 0.0f, 3.0f, 2);
  EXPECT_TRUE(samePixels(still, src));
  for (int mode : {3, 4}) {
    const TestPlane<> flat(30, 9, 201);
    TestPlane<> smooth(flat), masked(flat);
    zrSmoothByMode(&smooth, &work, mode, 4);
    EXPECT_TRUE(samePixels(smooth, flat));
    const TestPlane<> weights(4, 2, 16);
    zrMaskedGaussSmooth(&masked, &work, &weights, 0, 4);
    EXPECT_TRUE(samePixels(masked, flat));
  }
  TestPlane<> unchanged(src);
  AllocationWatch refuse(AllocationWatch::kRefuseAll);
  // When its allocation is refused, the routine must leave the plane whole, not partly filtered.
  zrStepUnsharpByMode(&unchanged, &work, 7, 5.0f, 3.0f, 1);
  EXPECT_TRUE(samePixels(unchanged, src));
}

TEST(SharpeningCompositions, BoxUnsharpThresholdAndItsEdgeGate) {
  const auto src = randomPlane(20, 12, 9);
  TestPlane<> dst(20, 12, 3), tmp(20, 12);
  // A zero in either of the first two arguments returns without writing, so dst keeps its fill of
  // 3 and is not even given a copy of src.
  zrBoxUnsharpThreshold(0, 2.0f, 0, 0, &src, &dst, &tmp, 1);
  zrBoxUnsharpThreshold(3, 0.0f, 0, 0, &src, &dst, &tmp, 1);
  EXPECT_TRUE(samePixels(dst, TestPlane<>(20, 12, 3)));
  // No difference between bytes exceeds 255, so at this threshold nothing is sharpened and dst
  // becomes a copy.
  zrBoxUnsharpThreshold(3, 2.0f, 255, 0, &src, &dst, &tmp, 2);
  EXPECT_TRUE(samePixels(dst, src));

  const auto edge = makePlane(12, 8, [](int x, int) { return x < 6 ? 0 : 100; });
  TestPlane<> gated(12, 8), ungated(12, 8), edgeTmp(12, 8);
  zrBoxUnsharpThreshold(3, 1.0f, 0, 1, &edge, &gated, &edgeTmp, 1);
  zrBoxUnsharpThreshold(3, 1.0f, 0, 0, &edge, &ungated, &edgeTmp, 1);
  EXPECT_EQ(gated.at(6, 4), ungated.at(6, 4));  // e = 200 across the edge.
  // The equality above would also hold if neither call sharpened, so the pixel must have moved
  // from its 100.
  EXPECT_NE(ungated.at(6, 4), 100);
  EXPECT_EQ(gated.at(9, 4), 100);  // Flat: e = 0.
  EXPECT_EQ(gated.at(0, 4), ungated.at(0, 4));
}

}  // namespace
