// Frame stacking through a table and the raw-frame selection, against their plain statements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/frame_selection_extended.h"
#include "engine/frame_stacking.h"
#include "engine_record.h"
#include "image/yuv_image.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "tone/tone_luts.h"

namespace {

TEST(Stacking, TableOfTheSumAveragesAnyNumberOfFrames) {
  for (int32_t count = 1; count <= 11; ++count) {
    std::vector<TestPlane<uint8_t>> planes;
    planes.reserve(count + 1);
    for (int32_t k = 0; k < count; ++k) planes.push_back(randomPlane(21, 7, 10 + k));
    planes.emplace_back(21, 7, 77);
    std::vector<ZRGrayImage> table(planes.begin(), planes.end());
    std::vector<uint8_t> lut(255 * count + 1);
    for (size_t s = 0; s < lut.size(); ++s) lut[s] = uint8_t(std::lround(double(s) / count));
    const ZRRect rows = {0, 2, 20, 5};
    EXPECT_EQ(zrStackAllFixedsize(table.data(), lut.data(), &rows, count), 0);
    for (int32_t y = 0; y < 7; ++y) {
      for (int32_t x = 0; x < 21; ++x) {
        int32_t sum = 0;
        for (int32_t k = 0; k < count; ++k) sum += planes[k].at(x, y);
        const int32_t expected = y >= 2 && y <= 5 ? int32_t(std::lround(double(sum) / count)) : 77;
        ASSERT_EQ(planes[count].at(x, y), expected) << count << " frames at " << x << ", " << y;
      }
    }
    const ZRRect none = {0, 4, 20, 3};
    const std::vector<uint8_t> before = planes[count].values();
    EXPECT_EQ(zrStackAllFixedsize(table.data(), lut.data(), &none, count), 0);
    EXPECT_EQ(planes[count].values(), before);
  }
}

TEST(Stacking, ParallelStackCoversThePlane) {
  TestPlane<uint8_t> in = randomPlane(33, 17, 3);
  TestPlane<uint8_t> out(33, 17);
  std::vector<uint8_t> identity(256);
  for (int32_t i = 0; i < 256; ++i) identity[i] = uint8_t(i);
  const ZRGrayImage table[2] = {in, out};
  EXPECT_EQ(zrStackFramesParallel(table, identity.data(), 1, 4), 0);
  EXPECT_TRUE(samePixels<uint8_t>(out, in));
}

TEST(Stacking, OneFrameIsToneMappedIntoTheWorkingImage) {
  constexpr int32_t kW = 40, kH = 24;
  EngineRecord e(kW, kH);
  TestPlane<uint8_t> y = randomPlane(kW, kH, 61, 20, 180);
  TestPlane<uint8_t> u = randomPlane(kW / 2, kH / 2, 62, 90, 160);
  TestPlane<uint8_t> v = randomPlane(kW / 2, kH / 2, 63, 90, 160);
  const TestPlane<uint8_t> inY = y, inU = u, inV = v;
  TestPlane<uint8_t> workY(kW, kH, 0), workU(kW / 2, kH / 2, 0), workV(kW / 2, kH / 2, 0);
  ZRYUVMultiPlaneImage work;
  work.y = workY.data;
  work.u = workU.data;
  work.v = workV.data;
  e->workImage = &work;
  ZRBurstTables& t = e->burst;
  ASSERT_TRUE(t.warpPlanesY.allocateZeroed(2) && t.warpPlanesU.allocateZeroed(2) &&
              t.warpPlanesV.allocateZeroed(2));
  e->lowIntensityBoost = 6;
  e->dynamicRangeBoost = 4;
  e->colorBoost = 7;
  e->toneChromaPercent = 50;
  e->cores = 3;
  // Sharpening goes down by one to at least 0; the noise reductions go up by one to at most 10,
  // but only from above 0.
  e->sharpening = 0.5f;
  e->noiseReduction = 9.5f;
  e->colorNoiseReduction = 0.0f;

  ZRGrayImage* pY = &y;
  ZRGrayImage* pU = &u;
  ZRGrayImage* pV = &v;
  zrApplyToneLutsToFrame(e.get(), &pY, &pU, &pV);
  EXPECT_EQ(e->sharpening, 0.0f);
  EXPECT_EQ(e->noiseReduction, 10.0f);
  EXPECT_EQ(e->colorNoiseReduction, 0.0f);

  uint8_t* lut[3] = {};
  double gamma = 0, gain = 0;
  zrCreateToneLuts(6, 4, 7, 50, &inY, &inU, &inV, &lut[0], &lut[1], &lut[2], 1, &gamma, &gain);
  ASSERT_TRUE(lut[0] && lut[1] && lut[2]);
  EXPECT_EQ(e->toneCurveOut, gamma);
  EXPECT_EQ(e->toneStretchLevel, gain);
  const TestPlane<uint8_t>* inputs[3] = {&inY, &inU, &inV};
  const TestPlane<uint8_t>* outputs[3] = {&workY, &workU, &workV};
  const ZRGrayImage* tables[3] = {t.warpPlanesY.data(), t.warpPlanesU.data(), t.warpPlanesV.data()};
  const TestPlane<uint8_t>* frame[3] = {&y, &u, &v};
  bool changed = false;
  for (int32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(testing::Message() << "plane " << p);
    EXPECT_EQ(tables[p][0].data, frame[p]->data);
    EXPECT_EQ(tables[p][1].data, outputs[p]->data);
    EXPECT_EQ(tables[p][1].width, inputs[p]->width);
    EXPECT_TRUE(samePixels(*frame[p], *inputs[p])) << "the frame is read only";
    for (size_t i = 0; i < inputs[p]->area(); ++i) {
      ASSERT_EQ(outputs[p]->data[i], lut[p][inputs[p]->data[i]]) << i;
      changed |= outputs[p]->data[i] != inputs[p]->data[i];
    }
    zrFree(lut[p]);
  }
  EXPECT_TRUE(changed) << "the boosts give a curve that is not the identity";
  e->workImage = nullptr;
}

TEST(RawSelection, RatioAndNamedBaseRules) {
  const ZRSelectionRules rules = {0, 0.0f, 0.85f, nullptr, 0, 0.0f, -1, 0};
  float sharpness[] = {10, 9, 8.6f, 8.4f, 7, 6};
  const float brightness[] = {100, 100, 100, 100, 100, 100};
  int32_t order[6];
  int32_t kept = 0;
  EXPECT_EQ(zrSelectFramesExtended(sharpness, brightness, 6, 5, &kept, order, rules), 0);
  EXPECT_EQ(kept, 3);

  // A named base whose band holds no other frame keeps the closest one as its pair.
  ZRSelectionRules pair = rules;
  pair.hostBase = 5;
  pair.minimumPair = 1;
  EXPECT_EQ(zrSelectFramesExtended(sharpness, brightness, 6, 5, &kept, order, pair), 5);
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(order[1], 4);
}

TEST(RawSelection, MeasuresPackedLumaLikeThePlane) {
  // The same luma as a plane and as packed Y0 U Y1 V gives the same measures.
  TestPlane<uint8_t> luma = randomPlane(48, 24, 9);
  std::vector<uint8_t> packed(2 * luma.area(), 128);
  for (size_t i = 0; i < luma.area(); ++i) packed[2 * i] = luma.data[i];
  const uint8_t* planeFrames[] = {luma.data};
  const uint8_t* packedFrames[] = {packed.data()};
  const ZRSelectionRules rules = {0, 0.0f, 0.85f, nullptr, 0, 0.0f, -1, 0};
  float s1, b1, s2, b2;
  zrMeasureFrameYUV({planeFrames, 1, 8, 48, 24, 48}, 0, rules, &s1, &b1);
  zrMeasureFrameYUV({packedFrames, 1, 12, 48, 24, 48}, 0, rules, &s2, &b2);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(b1, b2);
  EXPECT_GT(s1, 0.0f);
}

}  // namespace

#include "engine/engine.h"
#include "engine/frame_intake_10bit.h"
#include "lumenstack.h"

namespace {

TEST(TenBitIntake, SamplesComeDownToEightBitsAndTheChromaSplits) {
  ZRLumenstackEngine* engine = nullptr;
  ASSERT_EQ(ZRLumenstack_InitializeWithSpecificCores(3, 8, 64, 48, 0, 4, 1, 64, 48, 0, 0, -1, -1,
                                                     -1, -1, -1, -1, 1, -1, 1, &engine),
            0);
  const int32_t stride = 68;
  struct Case {
    int32_t type;
    uint16_t luma, first, second;
    uint8_t luma8;
    uint16_t luma10, u, v;
  };
  const Case cases[] = {
      {17, 1023, 100, 200, 255, 1023, 200, 100},                 // Low ten bits, pairs V, U.
      {18, 512, 100, 200, 128, 512, 100, 200},                   // Low ten bits, pairs U, V.
      {19, 1023 << 6, 100 << 6, 200 << 6, 255, 1023, 100, 200},  // Top ten bits, pairs U, V.
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> luma(size_t(stride) * 48, c.luma);
    std::vector<uint16_t> chroma(size_t(stride) * 24);
    for (size_t i = 0; i < chroma.size(); i += 2) chroma[i] = c.first, chroma[i + 1] = c.second;
    ASSERT_EQ(azrAddFrame_10BIT_NV21(luma.data(), chroma.data(), c.type, engine), 0);
    const int32_t s = engine->framesAdded - 1;
    EXPECT_EQ(engine->frameY[s].data[64 * 47 + 63], c.luma8);
    EXPECT_EQ(engine->frameY10[s].data[64 * 47 + 63], c.luma10);
    EXPECT_EQ(engine->frameU10[s].data[32 * 23 + 31], c.u);
    EXPECT_EQ(engine->frameV10[s].data[32 * 23 + 31], c.v);
  }
  std::vector<uint16_t> spare(size_t(stride) * 72);
  EXPECT_EQ(azrAddFrame_10BIT_NV21(spare.data(), spare.data() + stride * 48, 17, engine), 0);
  EXPECT_EQ(engine->framesAdded, 3) << "a full store stores nothing";
  ZRReleaseLumenstack(&engine);
}

// Each allocation of a ten-bit frame's intake refused in turn: the frame is refused with one error
// line, and the next frame, with all its memory, is stored with all three ten-bit planes (a refusal
// between the tables must not leave the engine taking some of them for all).
TEST(TenBitIntake, AFrameWithoutMemoryFailsWithOneLineAndTheNextIsStored) {
  const int32_t stride = 68;
  const std::vector<uint16_t> luma(size_t(stride) * 48, 512);
  const std::vector<uint16_t> chroma(size_t(stride) * 24, 300);
  int32_t refusedFrames = 0;
  refuseEachAllocation([&](const AllocationWatch&) {
    ZRLumenstackEngine* engine = nullptr;
    if (ZRLumenstack_InitializeWithSpecificCores(3, 8, 64, 48, 0, 4, 1, 64, 48, 0, 0, -1, -1, -1,
                                                 -1, -1, -1, 1, -1, 1, &engine) != 0) {
      return;
    }
    std::vector<uint16_t> y(luma), uv(chroma);
    {
      const LogCapture log;
      if (azrAddFrame_10BIT_NV21(y.data(), uv.data(), 18, engine) != 0) {
        ++refusedFrames;
        EXPECT_EQ(log.errorCount(), 1);
        EXPECT_EQ(engine->framesAdded, 0);
        y = luma;
        uv = chroma;
        EXPECT_EQ(azrAddFrame_10BIT_NV21(y.data(), uv.data(), 18, engine), 0);
      }
    }
    const int32_t s = engine->framesAdded - 1;
    EXPECT_EQ(s, 0);
    if (s == 0) {
      EXPECT_EQ(engine->frameY10[s].data[64 * 47 + 63], 512);
      EXPECT_EQ(engine->frameU10[s].data[32 * 23 + 31], 300);
      EXPECT_EQ(engine->frameV10[s].data[32 * 23 + 31], 300);
    }
    ZRReleaseLumenstack(&engine);
  });
  EXPECT_GT(refusedFrames, 0);
}

TEST(PlainEngineIntake, PlanarChromaStaysWhereTheHostPutIt) {
  // A 64 x 48 planar frame in a buffer of C x R = (64 + padCols) x (48 + padRows): U starts
  // C x R bytes in, V (R / 2) x (C / 2) bytes after U. Row r of U holds 10 + r and of V 200 - r;
  // every other chroma byte is 7. Each plane keeps its start, its 24 rows of 32 closed up.
  const struct { int32_t padCols, padRows; } cases[] = {{0, 2}, {0, 5}, {8, 2}, {6, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.padCols << " pad columns, " << c.padRows << " pad rows");
    ZRLumenstackEngine* engine = nullptr;
    ASSERT_EQ(
        ZRLumenstack_InitializeWithSpecificCores(1, 11, 64, 48, c.padRows, c.padCols, 1, 64, 48, 0,
                                                 0, -1, -1, -1, -1, -1, -1, 1, -1, 1, &engine),
        0);
    const int32_t pitch = (64 + c.padCols) / 2;
    const int32_t planeRows = (48 + c.padRows) / 2;
    const size_t lumaBytes = size_t(64 + c.padCols) * (48 + c.padRows);
    std::vector<uint8_t> frame(lumaBytes + 2 * size_t(planeRows) * pitch, 7);
    uint8_t* u = frame.data() + lumaBytes;
    uint8_t* v = u + planeRows * pitch;
    for (int32_t r = 0; r < 24; ++r) {
      std::fill_n(u + r * pitch, 32, static_cast<uint8_t>(10 + r));
      std::fill_n(v + r * pitch, 32, static_cast<uint8_t>(200 - r));
    }
    ASSERT_EQ(ZRLumenstack_AddFrame(frame.data(), engine), 0);
    ASSERT_EQ(engine->frameU[0].data, u);
    ASSERT_EQ(engine->frameV[0].data, v);
    for (int32_t i = 0; i < 32 * 24; ++i) {
      ASSERT_EQ(u[i], 10 + i / 32) << i;
      ASSERT_EQ(v[i], 200 - i / 32) << i;
    }
    // Without pad columns nothing moves: the pad rows between the planes keep the host's bytes.
    if (c.padCols == 0) {
      EXPECT_EQ(std::count(u + 24 * 32, v, 7), v - (u + 24 * 32));
    }
    ZRReleaseLumenstack(&engine);
  }
}

}  // namespace

#include "engine/track_records.h"

namespace {

TEST(TrackRecords, FramesWithClearlyWorseFitsAreLeftOut) {
  // Medians 1.0, 1.1 and 9.0 besides the base: the limit is 1.1 + 3.2.
  std::vector<ZRSmallMotionRecord> small(4);
  const float medians[] = {0.0f, 1.0f, 1.1f, 9.0f};
  for (size_t i = 0; i < small.size(); ++i) {
    small[i].valid = 1;
    std::fill(std::begin(small[i].errors), std::end(small[i].errors), medians[i]);
  }
  EXPECT_EQ(zrCheckSmallMotionRecords(small.data(), 4), 3);
  EXPECT_EQ(small[3].valid, 0);

  // Upper quartiles 1.0, 1.1 and 9.0: the limit is the median of the first two plus 1.2.
  auto records = std::make_unique<ZRTrackRecord[]>(3);
  const float quartiles[] = {1.0f, 1.1f, 9.0f};
  for (int32_t i = 0; i < 3; ++i) {
    records[i].valid = 1;
    std::fill(std::begin(records[i].errors), std::end(records[i].errors), quartiles[i]);
  }
  zrRejectTrackRecordsByError(records.get(), 3, 0, 0, 4, 4);
  EXPECT_EQ(records[0].valid + records[1].valid + records[2].valid, 2);
  EXPECT_EQ(records[2].valid, 0);
  std::vector<ZRTransform3x3> forward(32), inverse(32);
  EXPECT_EQ(
      zrCollectTrackRecordTransforms(records.get(), 3, forward.data(), inverse.data(), 0, 4, 4), 2);
}

}  // namespace
