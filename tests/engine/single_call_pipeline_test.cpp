// The pieces of the single-call pipeline that run after its merge: the reference and output
// entries, the filter phase, the 16-bit post filter and chroma filter, and the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/chroma_filter_stage.h"
#include "engine/engine.h"
#include "engine/filter_stage.h"
#include "engine/post_filter.h"
#include "engine/single_call_pipeline.h"
#include "engine_record.h"
#include "filters/chroma/chroma_filter16.h"
#include "filters/luma/fast_range_filter.h"
#include "filters/luma/luma_range_filter.h"
#include "filters/luma/multi_scale_smooth.h"
#include "filters/sharpen/detail_filter.h"
#include "filters/sharpen/image_sharpening.h"
#include "filters/sharpen/sharpen3x3.h"
#include "filters/sharpen/smoothing_filters.h"
#include "image/box_blur.h"
#include "support/planes.h"

namespace {

// The input luma and the output luma share one buffer, so this also checks that the widening of
// the rows works in place.
TEST(SingleCallPieces, TenBitOutputKeepsItsSamplesInTheTopBitsAtThePaddedPitch) {
  // Type 19 with 32 extra columns: the luma is shifted by 6 and laid at a pitch of 48 samples; the
  // chroma (colour noise reduction 0, so copied) is interleaved U, V with the same shift.
  constexpr int32_t kWidth = 16, kHeight = 8, kPad = 32;
  EngineRecord record(kWidth, kHeight);
  ZRLumenstackEngine* e = record.get();
  e->processingInputType = 19;
  e->extraPadCols = kPad;
  e->alignedFrameCount = 0;
  e->colorNoiseReduction = 0.0f;
  // Both planes are one long row, so the test does its own pitch arithmetic: (16 + 32) * 8 = 384
  // luma samples, and half as many for the interleaved chroma.
  TestPlane<uint16_t> outputLuma((kWidth + kPad) * kHeight, 1, 0);
  TestPlane<uint16_t> outputChroma((kWidth + kPad) * kHeight / 2, 1, 0);
  for (int32_t y = 0; y < kHeight; ++y) {
    // The merged rows lie closed up at 16 samples, while the output rows start every 48. Output
    // row 1 begins at sample 48, where merged row 3 starts, so a row must be read before the
    // spreading of an earlier one overwrites it.
    for (int32_t x = 0; x < kWidth; ++x) outputLuma.data[y * kWidth + x] = uint16_t(y * 100 + x);
  }
  TestPlane<uint16_t> mergedU =
      makePlane<uint16_t>(8, 4, [](int x, int y) { return 500 + 10 * y + x; });
  TestPlane<uint16_t> mergedV =
      makePlane<uint16_t>(8, 4, [](int x, int y) { return 700 + 10 * y + x; });
  // With no aligned frames the merged planes sit in entry 1, behind an empty entry 0.
  ZRGray16Image tablesY[2] = {{}, {kWidth, kHeight, outputLuma.data}};
  ZRGray16Image tablesU[2] = {{}, mergedU};
  ZRGray16Image tablesV[2] = {{}, mergedV};
  e->warpPlanes16Y = tablesY;
  e->warpPlanes16U = tablesU;
  e->warpPlanes16V = tablesV;
  ZRYUVMultiPlaneImage out;
  out.type = ZRImageType::kP010;
  out.width = kWidth;
  out.height = kHeight;
  out.y = reinterpret_cast<uint8_t*>(outputLuma.data);
  out.u = reinterpret_cast<uint8_t*>(outputChroma.data);
  zrFinishChromaAndOutput(e, &out);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // The largest luma is 7 * 100 + 15 = 715, and 715 << 6 = 45760 still fits 16 bits.
      ASSERT_EQ(outputLuma.data[y * (kWidth + kPad) + x], (y * 100 + x) << 6) << x << ", " << y;
    }
  }
  for (int32_t y = 0; y < kHeight / 2; ++y) {
    for (int32_t x = 0; x < kWidth / 2; ++x) {
      // A chroma row has 8 pairs, which is 16 samples, and then the 32 pad columns. Its pitch is
      // therefore the 48 samples of a luma row, though the plane has half the rows.
      const uint16_t* pair = outputChroma.data + y * (kWidth + kPad) + 2 * x;
      ASSERT_EQ(pair[0], (500 + 10 * y + x) << 6) << x << ", " << y;
      ASSERT_EQ(pair[1], (700 + 10 * y + x) << 6) << x << ", " << y;
    }
  }
  // The tables are locals declared after the record and are gone before it, so the engine must not
  // keep pointers to them.
  e->warpPlanes16Y = e->warpPlanes16U = e->warpPlanes16V = nullptr;
}

TEST(SingleCallPieces, ReferenceAndOutputEntriesFillEveryTableGiven) {
  EngineRecord record;
  ZRLumenstackEngine* e = record.get();
  ASSERT_TRUE(e->frameY.allocateZeroed(3) && e->frameU.allocateZeroed(3) &&
              e->frameV.allocateZeroed(3) && e->frameY10.allocateZeroed(3));
  // These arrays serve only as distinct addresses. The planes below claim up to 40 x 20 samples
  // but have one element each, so the call may pass the pointers on but must not read through
  // them.
  uint8_t pixels[6];
  uint16_t samples[1];
  e->frameY[2] = {40, 20, &pixels[0]};
  e->frameU[2] = {20, 10, &pixels[1]};
  e->frameV[2] = {20, 10, &pixels[2]};
  e->frameY10[2] = {40, 20, &samples[0]};
  // The base frame's planes are in slot 2. With one aligned frame, table entry 0 belongs to that
  // frame, entry 1 takes the base as reference, and entry 2 takes the output.
  e->baseSlot = 2;
  e->alignedFrameCount = 1;
  ZRYUVMultiPlaneImage work;
  work.y = &pixels[3];
  work.u = &pixels[4];
  work.v = &pixels[5];
  // The record's own working image is put back at the end, because its replacement is a local of
  // this test.
  ZRYUVMultiPlaneImage* own = e->workImage;
  e->workImage = &work;
  ZRGrayImage y[3] = {}, v[3] = {};
  ZRGray16Image y16[3] = {};
  e->warpPlanes16Y = y16;
  // The null U table must be skipped without stopping the V table after it from being filled.
  zrSetReferenceAndOutputPlanes(e, y, nullptr, v);
  EXPECT_EQ(y[1].data, &pixels[0]);
  EXPECT_EQ(y[2].data, &pixels[3]);
  EXPECT_EQ(y[2].width, 40);
  EXPECT_EQ(v[1].data, &pixels[2]);
  EXPECT_EQ(v[2].data, &pixels[5]);
  EXPECT_EQ(v[2].height, 10);
  EXPECT_EQ(y16[1].data, &samples[0]);
  // The working image holds byte pointers, so the 16-bit output entry is the same address under
  // another type and is compared as bytes.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(y16[2].data), &pixels[3]);
  // Entries before the reference are left as they were.
  EXPECT_EQ(y[0].data, nullptr);
  e->warpPlanes16Y = nullptr;
  e->workImage = own;
}

TEST(SingleCallPieces, BoxChromaFilterRadiusFollowsStrengthAndSize) {
  EngineRecord record;
  ZRLumenstackEngine* e = record.get();
  // Both expected radii are the strength times 2 at this width: 0.3 gives 0.6 and 1.5 gives 3.
  // With only 3 rows, a vertical window of radius 3 reaches past the plane at every row, so edge
  // handling is compared too.
  const TestPlane<uint8_t> src = randomPlane(2000, 3, 4);
  TestPlane<uint8_t> dst(2000, 3);
  TestPlane<uint8_t> tmp(2000, 3);
  // Strength 0 copies.
  e->colorNoiseReduction = 0.0f;
  zrBoxFilterChroma(e, &src, &dst, &tmp);
  EXPECT_TRUE(samePixels(dst, src));
  // Strength 0.3 at 2000 wide: trunc(0.6) = 0, raised to 1; strength 1.5 gives 3.
  for (const auto& [strength, radius] : {std::pair{0.3f, 1}, std::pair{1.5f, 3}}) {
    e->colorNoiseReduction = strength;
    zrBoxFilterChroma(e, &src, &dst, &tmp);
    TestPlane<uint8_t> expected(2000, 3);
    TestPlane<uint8_t> across(2000, 3);
    // The expected result runs across first and then down through an 8-bit plane, so the rounding
    // between the passes is part of what must match.
    zrBoxBlurHorizontal(&src, &across, radius, 1);
    zrBoxBlurVertical(&across, &expected, radius, 1);
    EXPECT_TRUE(samePixels(dst, expected)) << strength;
  }
}

TEST(SingleCallPieces, PresetCurveBrightensByItsStrength) {
  // Grey stays grey through the colour conversion, so its level follows the curve: 100 becomes
  // 140 at full strength, half way at half strength, and stays at strength 0.
  EngineRecord record;
  ZRLumenstackEngine* e = record.get();
  for (const auto& [strength, level] : {std::pair{10, 140}, std::pair{5, 120}, std::pair{0, 100}}) {
    // The curve is applied in place, so each strength needs fresh planes.
    TestPlane<uint8_t> y(16, 8, 100), u(8, 4, 128), v(8, 4, 128);
    e->presetCurveStrength = strength;
    zrApplyPresetToneCurve(e, y.data, u.data, v.data, 16, 8);
    // The tolerance of 1 leaves room for rounding on the way through the colour conversion and
    // back.
    EXPECT_NEAR(y.at(5, 5), level, 1) << strength;
    EXPECT_NEAR(u.at(3, 2), 128, 1) << strength;
  }
}

// A one-frame burst as the single-call pipeline leaves it before its filter phase: the merged
// planes in the last entry of the tables (8-bit, or 16-bit for the 16-bit output types), the
// engine's working planes, and an output image with its own luma and chroma buffers.
class PhaseTwoBurst {
 public:
  static constexpr int32_t kW = 48, kH = 32;

  explicit PhaseTwoBurst(int32_t outputType) : record_(kW, kH) {
    ZRLumenstackEngine* e = record_.get();
    e->engineVariant = kPlainEngine;
    e->processingInputType = outputType;
    e->alignedFrameCount = 0;
    e->savedParameters.totalFrames = 1;  // No boost from a short burst.
    // The live value below is 4, so the level table is scaled by 4 / 5 = 0.8.
    e->savedParameters.noiseReduction = 5.0f;
    e->noiseReduction = 4.0f;
    e->colorNoiseReduction = 3.0f;
    e->sharpening = 2.0f;
    // This lies above 6 so that the cap on the measured noise shows in the 16-bit path.
    e->lumaNoiseFactor = 9.0f;
    e->lumaFilterSelector = 1;
    e->useFastRangeFilter = 1;
    e->chromaFilterMode = 2;
    e->cores = 1;
    // The levels run from 0 to 15.75. Scaled by 0.8 they reach 10 at index 50, so the last entries
    // exercise the cap and the others the plain scaling.
    for (int32_t i = 0; i < 64; ++i) e->lumaLevelTable[i] = 0.25f * static_cast<float>(i);
    e->workBuffer = work_.data;
    e->workChromaU = &workU_;
    e->workChromaV = &workV_;
    ZRBurstTables& t = e->burst;
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // allocation is only recorded here.
    EXPECT_TRUE(t.warpPlanesY.allocateZeroed(2) && t.warpPlanesU.allocateZeroed(2) &&
                t.warpPlanesV.allocateZeroed(2));
    t.warpPlanesY[1] = mergedY_;
    t.warpPlanesU[1] = mergedU_;
    t.warpPlanesV[1] = mergedV_;
    if (outputType >= 17) {
      planes16Y_[1] = mergedY16_;
      planes16U_[1] = mergedU16_;
      planes16V_[1] = mergedV16_;
      e->warpPlanes16Y = planes16Y_;
      e->warpPlanes16U = planes16U_;
      e->warpPlanes16V = planes16V_;
    }
    out_.type = static_cast<ZRImageType>(outputType >= 17 ? outputType : 8);
    out_.width = kW;
    out_.height = kH;
    out_.y = outY_.data;
    out_.u = outChroma_.data;
  }
  // Members are destroyed in reverse order, so record_, declared first, outlives the planes and
  // tables it borrows. The borrowed pointers are cleared here, while all of them still exist.
  ~PhaseTwoBurst() {
    ZRLumenstackEngine* e = record_.get();
    e->workBuffer = nullptr;
    e->workChromaU = e->workChromaV = nullptr;
    e->warpPlanes16Y = e->warpPlanes16U = e->warpPlanes16V = nullptr;
  }

  ZRLumenstackEngine* engine() { return record_.get(); }
  ZRYUVMultiPlaneImage* out() { return &out_; }
  ZRGrayImage* mergedY() { return &record_->burst.warpPlanesY[1]; }
  ZRGray16Image* mergedY16() { return &planes16Y_[1]; }
  const TestPlane<uint8_t>& outY() const { return outY_; }
  const TestPlane<uint8_t>& outChroma() const { return outChroma_; }

 private:
  EngineRecord record_;
  TestPlane<uint8_t> work_ = TestPlane<uint8_t>(4 * kW * kH, 1, 0);
  TestPlane<uint8_t> workU_ = TestPlane<uint8_t>(kW / 2, kH / 2, 0);
  TestPlane<uint8_t> workV_ = TestPlane<uint8_t>(kW / 2, kH / 2, 0);
  // The seeds are fixed so that two bursts of the same type start with equal planes, which the
  // comparison of two engines depends on.
  TestPlane<uint8_t> mergedY_ = randomPlane(kW, kH, 31, 30, 220);
  TestPlane<uint8_t> mergedU_ = randomPlane(kW / 2, kH / 2, 32, 100, 150);
  TestPlane<uint8_t> mergedV_ = randomPlane(kW / 2, kH / 2, 33, 100, 150);
  TestPlane<uint16_t> mergedY16_ = randomPlane<uint16_t>(kW, kH, 34, 100, 900);
  TestPlane<uint16_t> mergedU16_ = randomPlane<uint16_t>(kW / 2, kH / 2, 35, 400, 600);
  TestPlane<uint16_t> mergedV16_ = randomPlane<uint16_t>(kW / 2, kH / 2, 36, 400, 600);
  ZRGray16Image planes16Y_[2] = {};
  ZRGray16Image planes16U_[2] = {};
  ZRGray16Image planes16V_[2] = {};
  // Room for 16-bit samples too.
  TestPlane<uint8_t> outY_ = TestPlane<uint8_t>(2 * kW * kH, 1, 0);
  // U and V together have kW * kH / 2 samples, which take kW * kH bytes at 16 bits.
  TestPlane<uint8_t> outChroma_ = TestPlane<uint8_t>(kW * kH, 1, 0);
  ZRYUVMultiPlaneImage out_;
};

TEST(SingleCallPieces, FilterPhaseOfOneFramePostFiltersWithoutMaskAtTheCappedNoise) {
  // One frame: the post filter takes no weight mask, the 8-bit one antialias 0 and noise 6, the
  // 16-bit one the measured noise capped at 6. The plain engine scales its level table by the
  // live over the saved noise reduction (4 / 5), capped at 10, and the selector comes back.
  for (const int32_t type : {8, 17, 19}) {
    SCOPED_TRACE(testing::Message() << "output type " << type);
    PhaseTwoBurst phase(type);
    PhaseTwoBurst chain(type);
    // One engine runs the whole phase, while its twin goes through the same steps by hand below.
    // Their outputs must agree byte for byte.
    zrFilterPhase2(phase.engine(), phase.out());

    ZRLumenstackEngine* c = chain.engine();
    // The table is scaled before the post filter is called, so that the filter works with the new
    // levels.
    for (float& level : c->lumaLevelTable) level = std::min(level * 0.8f, 10.0f);
    if (type >= 17) {
      ZRGray16Image dst = {PhaseTwoBurst::kW, PhaseTwoBurst::kH,
                           reinterpret_cast<uint16_t*>(chain.out()->y)};
      // The post filter writes straight into the output image's luma, and the finishing step then
      // works on that same plane.
      zrPostFilter16(c, chain.mergedY16(), &dst, 6.0f, nullptr);
    } else {
      ZRGrayImage dst = {PhaseTwoBurst::kW, PhaseTwoBurst::kH, chain.out()->y};
      zrPostFilter(c, chain.mergedY(), &dst, 0, 6.0f, nullptr);
    }
    // The chroma step must start with the caller's selector, whatever the post filter left there.
    c->lumaFilterSelector = 1;
    zrFinishChromaAndOutput(c, chain.out());

    EXPECT_TRUE(samePixels(phase.outY(), chain.outY()));
    EXPECT_TRUE(samePixels(phase.outChroma(), chain.outChroma()));
    EXPECT_EQ(phase.engine()->lumaFilterSelector, 1);
    for (int32_t i = 0; i < 64; ++i) {
      // Exact equality holds because 4.0f / 5.0f rounds to the same float as 0.8f.
      EXPECT_EQ(phase.engine()->lumaLevelTable[i], std::min(0.25f * float(i) * 0.8f, 10.0f)) << i;
    }
    // The luma was filtered, not copied.
    EXPECT_FALSE(std::equal(
        phase.outY().data, phase.outY().data + PhaseTwoBurst::kW,
        reinterpret_cast<const uint8_t*>(type >= 17 ? static_cast<void*>(phase.mergedY16()->data)
                                                    : static_cast<void*>(phase.mergedY()->data))));
  }
}

TEST(SingleCallPieces, SixteenBitPostFilterIsTheRangeFilterThenTheDetailFilter) {
  constexpr int32_t kW = 40, kH = 24;
  EngineRecord record(kW, kH);
  ZRLumenstackEngine* e = record.get();
  e->alignedFrameCount = 0;  // No moving-object step.
  e->noiseReduction = 3.7f;
  e->sharpening = 2.5f;
  e->cores = 1;
  TestPlane<uint16_t> src = randomPlane<uint16_t>(kW, kH, 41, 100, 1000);
  const TestPlane<uint16_t> original = src;
  // There is one weight for each 8 x 8 block, rounded up: 5 x 3 for this plane.
  TestPlane<uint8_t> mask = randomPlane((kW + 7) >> 3, (kH + 7) >> 3, 42, 0, 8);
  for (ZRGrayImage* weights :
       {static_cast<ZRGrayImage*>(nullptr), static_cast<ZRGrayImage*>(&mask)}) {
    SCOPED_TRACE(weights ? "with weights" : "without weights");
    // The range filter at the whole part of the strength, then the detail filter at level 450.
    TestPlane<uint16_t> filtered(kW, kH), expected(kW, kH, 0);
    zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(&original, &filtered, weights, 3.0f, 1);
    zrDetailFilterParallel16(&filtered, &expected, 450, 2.5f, 0, 4.5f, 1);

    TestPlane<uint16_t> dst(kW, kH, 0);
    zrPostFilter16(e, &src, &dst, 4.5f, weights);
    EXPECT_TRUE(samePixels(dst, expected));
    EXPECT_TRUE(samePixels(src, original)) << "the source is read only";
    // This guards against both sides merely copying the source, which would satisfy the comparison
    // with the expected plane.
    EXPECT_FALSE(samePixels(dst, original));
  }
}

TEST(SingleCallPieces, SixteenBitChromaFilterCopiesAtZeroAndTakesModeTwoAsOne) {
  constexpr int32_t kW = 32, kH = 24;
  EngineRecord record(kW, kH);
  ZRLumenstackEngine* e = record.get();
  e->cores = 1;
  const TestPlane<uint16_t> guide = randomPlane<uint16_t>(kW, kH, 51, 100, 900);
  const TestPlane<uint16_t> u = randomPlane<uint16_t>(kW / 2, kH / 2, 52, 300, 700);
  const TestPlane<uint16_t> v = randomPlane<uint16_t>(kW / 2, kH / 2, 53, 300, 700);
  TestPlane<uint16_t> outU(kW / 2, kH / 2, 0), outV(kW / 2, kH / 2, 0);

  e->colorNoiseReduction = 0.0f;
  // Mode 2 is passed here as well, so the copy depends on the strength of 0 and not on the mode.
  zrFilterChroma16(e, &guide, &u, &v, &outU, &outV, 2, nullptr);
  EXPECT_TRUE(samePixels(outU, u));
  EXPECT_TRUE(samePixels(outV, v));

  e->colorNoiseReduction = 4.0f;
  TestPlane<uint16_t> wantU(kW / 2, kH / 2, 0), wantV(kW / 2, kH / 2, 0);
  // The work planes are half the chroma size in each direction, 8 x 6 here.
  TestPlane<uint16_t> work[4] = {
      {kW / 4, kH / 4}, {kW / 4, kH / 4}, {kW / 4, kH / 4}, {kW / 4, kH / 4}};
  // The direct call is given 1 where the stage below is given mode 2, and equal results show that
  // the stage treats the two alike.
  zrChromaFilterThreePass16(&guide, &u, &v, &wantU, &wantV, &work[0], &work[1], &work[2], &work[3],
                            nullptr, 1, 4.0f, 1);
  zrFilterChroma16(e, &guide, &u, &v, &outU, &outV, 2, nullptr);
  EXPECT_TRUE(samePixels(outU, wantU));
  EXPECT_TRUE(samePixels(outV, wantV));
  EXPECT_FALSE(samePixels(outU, u)) << "a strength above 0 filters";

  // A flat chroma has no noise to take away.
  const TestPlane<uint16_t> flat(kW / 2, kH / 2, 512);
  // The strength is still 4, so the filter does run. The outputs still hold the previous result,
  // so they match only if every sample is rewritten as 512.
  zrFilterChroma16(e, &guide, &flat, &flat, &outU, &outV, 0, nullptr);
  EXPECT_TRUE(samePixels(outU, flat));
  EXPECT_TRUE(samePixels(outV, flat));
}

}  // namespace
