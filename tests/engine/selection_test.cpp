// Frame selection, the block weight mask and the stand-alone functions, on inputs whose answers
// follow from the rules by hand.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/block_weight_mask.h"
#include "engine/engine.h"
#include "engine/frame_selection.h"
#include "engine/noise_factors.h"
#include "lumenstack.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

// A store of frames whose step pattern has amplitude a: every sampled step response is 2a, so
// the sharpness grows with a squared; the brightness of the grid is 100 + a.
class Store {
 public:
  explicit Store(const std::vector<int32_t>& amplitudes) {
    EXPECT_EQ(zrAllocateEngine(64, 64, kNormalEngine, &engine_), 0);
    const auto n = static_cast<int32_t>(amplitudes.size());
    EXPECT_TRUE(engine_->frameY.allocateZeroed(n) && engine_->frameU.allocateZeroed(n) &&
                engine_->frameV.allocateZeroed(n));
    planes_.reserve(amplitudes.size());  // The records point into the planes.
    for (int32_t i = 0; i < n; ++i) {
      planes_.push_back(
          makePlane(64, 48, [&](int x, int) { return 100 + (x % 8 < 4 ? amplitudes[i] : 0); }));
      engine_->frameY[i] = planes_.back();
      engine_->frameU[i] = {32, 24, nullptr};
      engine_->frameV[i] = {32, 24,
                            reinterpret_cast<uint8_t*>(intptr_t{i + 1})};  // Tells slots apart.
    }
    engine_->totalFrames = engine_->framesAdded = n;
  }
  ~Store() { zrDestroyEngine(&engine_); }

  ZRLumenstackEngine* engine() { return engine_; }
  // The order of adding of the frame now in slot k.
  int32_t original(int32_t k) const {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(engine_->frameV[k].data)) - 1;
  }

  int32_t select(int32_t wanted, float tolerance, int32_t hostBase, int32_t* kept) {
    *kept = wanted;
    const int32_t base =
        zrSelectFrames(engine_, kept, tolerance, 0.85f, 0, 0, nullptr, nullptr, 0, 0.0f, hostBase);
    return base;
  }

 private:
  ZRLumenstackEngine* engine_ = nullptr;
  std::vector<TestPlane<uint8_t>> planes_;
};

TEST(Selection, KeepsTheSharpFramesWithTheSharpestFirst) {
  // Sharpness by a^2: 1024, 961, 900, 841, 729, 625; 0.85 of 1024 is 870.4.
  Store store({29, 32, 27, 31, 25, 30});
  int32_t kept = 0;
  EXPECT_EQ(store.select(5, 0.0f, -1, &kept), 1);
  EXPECT_EQ(kept, 3);
  EXPECT_EQ(store.original(0), 1);
  EXPECT_EQ(store.original(1), 3);
  EXPECT_EQ(store.original(2), 5);
}

TEST(Selection, NamedBaseKeepsABandOfSharpnessWhateverTheCount) {
  // Base 30 (900): the band is 765 .. 1035, so 29, 31 and 32 stay and 27 and 25 go.
  Store store({29, 32, 27, 30, 25, 31});
  int32_t kept = 0;
  EXPECT_EQ(store.select(2, 0.0f, 3, &kept), 3);
  EXPECT_EQ(kept, 4);
  const int32_t expected[] = {3, 0, 1, 5, 2, 4};
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(store.original(k), expected[k]) << "slot " << k;
}

TEST(Selection, BrightnessUnlikeTheBaseIsLeftBehind) {
  // Grid brightness 100 + a: frames 1.5 % brighter than the base fail a 1 % tolerance.
  Store store({32, 32, 32, 32});
  // Make frame 2 brighter by 2 levels everywhere, keeping its steps.
  ZRGrayImage& frame = store.engine()->frameY[2];
  for (size_t i = 0; i < frame.area(); ++i) frame.data[i] += 2;
  int32_t kept = 0;
  store.select(4, 0.01f, 0, &kept);
  EXPECT_EQ(kept, 3);
  EXPECT_EQ(store.original(3), 2);
}

TEST(Selection, ReleasingDroppedFramesFreesTheirOwnStorage) {
  // Sharpness by a^2 as above: frames 1, 3 and 5 stay, 0, 2 and 4 go. Each frame lives in storage
  // the engine owns for the slot it was added to; the reordering must not make a kept frame lose
  // it.
  const int32_t amplitudes[] = {29, 32, 27, 31, 25, 30};
  constexpr int32_t kFrames = 6;
  ZRLumenstackEngine* engine = nullptr;
  ASSERT_EQ(zrAllocateEngine(64, 64, kNormalEngine, &engine), 0);
  ASSERT_TRUE(engine->frameY.allocateZeroed(kFrames) && engine->frameU.allocateZeroed(kFrames) &&
              engine->frameV.allocateZeroed(kFrames) &&
              engine->slotStorage.allocateZeroed(kFrames));
  uint8_t* luma[kFrames];
  for (int32_t i = 0; i < kFrames; ++i) {
    const TestPlane<uint8_t> plane =
        makePlane(64, 48, [&](int x, int) { return 100 + (x % 8 < 4 ? amplitudes[i] : 0); });
    ZRSlotStorage& storage = engine->slotStorage[i];
    storage = {static_cast<uint8_t*>(zrMalloc(plane.area())),
               static_cast<uint8_t*>(zrMalloc(32 * 24)),
               static_cast<uint8_t*>(zrMalloc(32 * 24)),
               {}};
    ASSERT_TRUE(storage.y && storage.u && storage.v);
    std::memcpy(storage.y, plane.data, plane.area());
    luma[i] = storage.y;
    engine->frameY[i] = {64, 48, storage.y};
    engine->frameU[i] = {32, 24, storage.u};
    engine->frameV[i] = {32, 24, storage.v};
  }
  engine->totalFrames = engine->framesAdded = kFrames;
  engine->ownsFrameBuffers = 1;
  int32_t kept = 5;
  EXPECT_EQ(zrSelectFrames(engine, &kept, 0.0f, 0.85f, 1, 0, nullptr, nullptr, 0, 0.0f, -1), 1);
  ASSERT_EQ(kept, 3);
  const int32_t keptFrames[] = {1, 3, 5};
  for (int32_t k = 0; k < kept; ++k) {
    const int32_t frame = keptFrames[k];
    EXPECT_EQ(engine->frameY[k].data, luma[frame]) << "slot " << k;
    EXPECT_EQ(engine->slotStorage[frame].y, luma[frame]) << "frame " << frame;
    // Still readable: the sanitizer catches a frame whose pixels were released.
    EXPECT_EQ(engine->frameY[k].data[0], 100 + amplitudes[frame]);
  }
  for (const int32_t frame : {0, 2, 4}) {
    EXPECT_EQ(engine->slotStorage[frame].y, nullptr) << "frame " << frame;
  }
  for (int32_t k = kept; k < kFrames; ++k) EXPECT_EQ(engine->frameY[k].data, nullptr);
  zrDestroyEngine(&engine);
}

TEST(BlockWeightMask, WeightsCountTheFramesLeftOut) {
  struct Case {
    int32_t frames;
    uint8_t mapValue;
    int32_t variant;
    float level;
    uint8_t expected;
  };
  const Case cases[] = {
      {2, 0, 1, 3.0f, 0}, {2, 5, 1, 3.0f, 8}, {1, 0, 1, 3.0f, 3}, {1, 5, 1, 3.0f, 8},
      {0, 0, 1, 3.5f, 4}, {0, 0, 1, 4.5f, 8}, {0, 0, 0, 3.5f, 8},
  };
  for (const Case& c : cases) {
    std::vector<TestPlane<uint8_t>> maps;
    std::vector<ZRGrayImage*> table;
    for (int32_t k = 0; k < std::max(c.frames, 1); ++k) maps.emplace_back(40, 30, c.mapValue);
    for (auto& m : maps) table.push_back(&m);
    // The base's output geometry: the identity from an 80 x 60 plane.
    std::vector<ZRTransform3x3> grids(kBlocksPerFrame * (c.frames + 1), kIdentityTransform);
    TestPlane<uint8_t> mask(10, 8, 99);
    zrBuildBlockWeightMask(table.data(), &mask, c.frames, grids.data(), 80, c.level, c.variant, 4,
                           4, 1);
    EXPECT_EQ(mask.values(), std::vector<uint8_t>(80, c.expected))
        << c.frames << " frames at " << +c.mapValue;
  }
}

TEST(BlockWeightMask, AnyNumberOfCoresGivesTheSameMask) {
  const ScopedPool pool;
  std::vector<TestPlane<uint8_t>> maps;
  std::vector<ZRGrayImage*> table;
  for (uint32_t k = 0; k < 3; ++k) maps.push_back(randomPlane(150, 113, 40 + k, 0, 5));
  for (auto& m : maps) table.push_back(&m);
  // Shrunk a little and shifted, so that positions fall between the maps' pixels and past their
  // edges.
  std::vector<ZRTransform3x3> grids(kBlocksPerFrame * 4, kIdentityTransform);
  ZRTransform3x3& base = grids[kBlocksPerFrame * 3];
  base.m[0] = 0.93f;
  base.m[4] = 1.07f;
  base.m[2] = 9.5f;
  base.m[5] = -7.25f;
  TestPlane<uint8_t> serial(75, 57, 99);
  zrBuildBlockWeightMask(table.data(), &serial, 3, grids.data(), 600, 3.0f, 1, 4, 4, 1);
  EXPECT_NE(serial.values(), std::vector<uint8_t>(75 * 57, serial.values()[0]));
  for (int32_t cores : {2, 3, 8}) {
    TestPlane<uint8_t> banded(75, 57, 99);
    zrBuildBlockWeightMask(table.data(), &banded, 3, grids.data(), 600, 3.0f, 1, 4, 4, cores);
    EXPECT_EQ(banded.values(), serial.values()) << cores << " cores";
  }
}

TEST(NoiseFactors, IdenticalFramesHaveNoNoise) {
  const TestPlane<uint8_t> frame = randomPlane(80, 60, 5);
  TestPlane<uint8_t> out(80, 60);
  const ZRGrayImage planes[4] = {frame, frame, frame, out};
  std::vector<ZRTransform3x3> maps(3 * kBlocksPerFrame, kIdentityTransform);
  EXPECT_EQ(getNoiseFactors(planes, nullptr, maps.data(), maps.data(), 0, 79, 0, 59, 3, 1, 4, 4),
            0.0f);
  // A frame shifted off the planes still reads inside them.
  for (auto& m : maps) m.m[2] = 500.0f;
  EXPECT_GE(getNoiseFactors(planes, nullptr, maps.data(), maps.data(), 0, 79, 0, 59, 3, 1, 4, 4),
            0.0f);
}

TEST(NoiseFactors, TenBitSamplesGiveFourTimesTheEightBitEstimate) {
  // Samples four times larger keep their weight (the 8-bit level indexes it) and give sums four
  // times larger; without masks both estimates count every other frame.
  std::vector<TestPlane<uint8_t>> frames;
  std::vector<TestPlane<uint16_t>> frames16;
  for (uint32_t k = 0; k < 3; ++k) {
    frames.push_back(randomPlane(80, 60, 70 + k, 40, 200));
    frames16.push_back(makePlane<uint16_t>(
        80, 60, [&](int x, int y) { return uint16_t(4 * frames.back().at(x, y)); }));
  }
  frames.emplace_back(80, 60);
  frames16.emplace_back(80, 60);
  const std::vector<ZRGrayImage> planes(frames.begin(), frames.end());
  const std::vector<ZRGray16Image> planes16(frames16.begin(), frames16.end());
  std::vector<ZRTransform3x3> maps(3 * kBlocksPerFrame, kIdentityTransform);
  const float eight =
      getNoiseFactors(planes.data(), nullptr, maps.data(), maps.data(), 0, 79, 0, 59, 3, 1, 4, 4);
  EXPECT_GT(eight, 0.0f);
  EXPECT_EQ(zrNoiseFactor16(planes16.data(), maps.data(), 0, 79, 0, 59, 3, 1, 4, 4), 4.0f * eight);
  // Identical frames have no noise.
  const ZRGray16Image same[4] = {planes16[0], planes16[0], planes16[0], planes16[3]};
  EXPECT_EQ(zrNoiseFactor16(same, maps.data(), 0, 79, 0, 59, 3, 1, 4, 4), 0.0f);
}

TEST(Selection, MajorityBrightnessDropsTheOddFrameBeforeTheSharpnessOrder) {
  // Four frames near 120 and one sharper frame near 60. Mode 1 zeroes the dark frame's sharpness
  // (60 / 120 is below 1 - 0.05), so the base is a bright frame and the dark one is not kept; mode
  // 0 takes the dark frame as the base and then drops every bright frame as too different from
  // it. A base named by the host survives the majority check.
  std::vector<TestPlane<uint8_t>> planes;
  for (uint32_t k = 0; k < 4; ++k) planes.push_back(randomPlane(64, 48, 80 + k, 100, 140));
  planes.push_back(randomPlane(64, 48, 90, 0, 120));
  struct Case {
    const char* name;
    int32_t mode;
    int32_t hostBase;
    bool darkIsBase;
    int32_t kept;
  };
  const Case cases[] = {
      {"majority first", 1, -1, false, 4},
      {"consistency with the base", 0, -1, true, 1},
      {"host base kept by the majority check", 1, 4, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZRLumenstackEngine* e = nullptr;
    ASSERT_EQ(zrAllocateEngine(64, 48, kNormalEngine, &e), 0);
    e->cols = 64;
    e->rows = 48;
    e->framesAdded = 5;
    ASSERT_TRUE(e->frameY.allocateZeroed(5) && e->frameU.allocateZeroed(5) &&
                e->frameV.allocateZeroed(5));
    for (int32_t k = 0; k < 5; ++k) e->frameY[k] = planes[static_cast<size_t>(k)];
    int32_t count = 5;
    const int32_t base =
        zrSelectFrames(e, &count, 0.05f, 0.5f, 0, c.mode, nullptr, nullptr, 0, 0.0f, c.hostBase);
    EXPECT_EQ(base == 4, c.darkIsBase) << base;
    EXPECT_EQ(e->frameY[0].data, planes[static_cast<size_t>(base)].data);
    if (c.kept >= 0) {
      EXPECT_EQ(count, c.kept);
    }
    for (int32_t k = 1; k < count; ++k) EXPECT_NE(e->frameY[k].data, planes[4].data) << k;
    zrDestroyEngine(&e);
  }
}

TEST(Selection, MajorityOfBlackFramesDropsEveryBrighterOne) {
  // Three frames black on the grid (a step of height a three pixels right of each sample: the
  // step response a, brightness 0) and two far sharper bright ones (the pattern of Store: 2a and
  // 100 + a). The mean, 56.2, puts the two bright frames in the smaller group, and their ratio to
  // the black frames' mean of 0 is infinite, so they lose their sharpness: by a^2 the black frames
  // 1024, 961 and 900 stay (0.85 x 1024 = 870.4) and the sharpest black frame is the base. A base
  // named by the host survives, alone: its bright twin has lost its sharpness.
  const int32_t amplitudes[] = {30, 40, 32, 41, 31};
  const bool black[] = {true, false, true, false, true};
  std::vector<TestPlane<uint8_t>> planes;
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t a = amplitudes[k];
    planes.push_back(makePlane(64, 48, [&](int x, int) {
      return black[k] ? (x % 8 == 3 ? a : 0) : 100 + (x % 8 < 4 ? a : 0);
    }));
  }
  struct Case {
    int32_t hostBase;
    int32_t base;
    std::vector<int32_t> kept;
  };
  const Case cases[] = {{-1, 2, {2, 4, 0}}, {1, 1, {1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostBase);
    ZRLumenstackEngine* e = nullptr;
    ASSERT_EQ(zrAllocateEngine(64, 48, kNormalEngine, &e), 0);
    e->framesAdded = 5;
    ASSERT_TRUE(e->frameY.allocateZeroed(5) && e->frameU.allocateZeroed(5) &&
                e->frameV.allocateZeroed(5));
    for (int32_t k = 0; k < 5; ++k) e->frameY[k] = planes[static_cast<size_t>(k)];
    int32_t count = 5;
    EXPECT_EQ(zrSelectFrames(e, &count, 0.05f, 0.85f, 0, 1, nullptr, nullptr, 0, 0.0f, c.hostBase),
              c.base);
    ASSERT_EQ(count, static_cast<int32_t>(c.kept.size()));
    for (int32_t k = 0; k < count; ++k) {
      EXPECT_EQ(e->frameY[k].data, planes[static_cast<size_t>(c.kept[static_cast<size_t>(k)])].data)
          << "slot " << k;
    }
    zrDestroyEngine(&e);
  }
}

TEST(StandAlone, LowLightClassFollowsTheSampledMean) {
  struct Case {
    int32_t reference;
    int32_t width, height;
    uint8_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {100, 1, 1, 100, 1},                         // Exactly 1.0 is not above 1.0.
      {100, 1, 1, 101, 0},  {100, 64, 64, 1, 10},  // 0.01 is not above 0.01.
      {100, 64, 64, 50, 3},                        // 0.5 is not above 0.5, but above 0.3.
      {0, 8, 8, 5, 0},                             // An infinite ratio.
      {0, 8, 8, 0, 10},                            // Not a number.
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> luma(size_t(c.width) * c.height, c.value);
    EXPECT_EQ(ZRLumenstack_GetLowLightSceneValue(c.reference, luma.data(), c.width, c.height),
              c.expected)
        << c.reference << " " << +c.value;
  }
  // Only columns 0 and 32 of a 33-pixel row are sampled.
  std::vector<uint8_t> row(33, 0);
  row[0] = row[32] = 200;
  EXPECT_EQ(ZRLumenstack_GetLowLightSceneValue(100, row.data(), 33, 1), 0);
  EXPECT_EQ(ZRLumenstack_GetLowLightSceneValue(100, nullptr, 33, 1), 0);
  EXPECT_EQ(ZRLumenstack_GetLowLightSceneValue(100, row.data(), 0, 1), 0);
}

// A row or a column of the largest width or height: the step after the last sample lies beyond
// the integers. The image is a mapping of INT_MAX zero bytes, which takes no memory until written
// (the thread sanitizer would record every read, and a 32-bit process has no room for it).
TEST(StandAlone, LowLightWalksImagesOfTheLargestSize) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer records every read of the mapping";
#endif
  if (sizeof(void*) < 8) GTEST_SKIP() << "a 32-bit process has no room for the mapping";
  void* image =
      mmap(nullptr, INT_MAX, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (image == MAP_FAILED) GTEST_SKIP() << "no mapping of " << INT_MAX << " bytes";
  const auto* luma = static_cast<const uint8_t*>(image);
  // A mean of 0 is above no threshold: the darkest class.
  EXPECT_EQ(ZRLumenstack_GetLowLightSceneValue(1, luma, INT_MAX, 1), 10);
  EXPECT_EQ(ZRLumenstack_GetLowLightSceneValue(1, luma, 1, INT_MAX), 10);
  munmap(image, INT_MAX);
}

TEST(StandAlone, VersionAndJpeg) {
  EXPECT_EQ(std::string(ZRLumenstack_GetVersion()).rfind("ZRLumenstackAPI v2.5.1 (", 0), 0u);
  std::vector<uint8_t> nv21(64 * 48 * 3 / 2, 128);
  int32_t size = 0;
  uint8_t* jpeg = ZRLumenstack_ConvertNV21_To_JPEG(90, &size, nv21.data(), 64, 48);
  ASSERT_NE(jpeg, nullptr);
  ASSERT_GT(size, 4);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  std::free(jpeg);
  EXPECT_EQ(ZRLumenstack_ConvertNV21_To_JPEG(90, &size, nullptr, 64, 48), nullptr);
  EXPECT_EQ(ZRLumenstack_ConvertNV21_To_JPEG(90, nullptr, nv21.data(), 64, 48), nullptr);
}

}  // namespace

#include "engine/filtering_masks.h"

namespace {

TEST(FilteringMasks, WithoutRegionsTheLevelsDecide) {
  ZRLumenstackEngine* engine = nullptr;
  ASSERT_EQ(zrAllocateEngine(64, 48, kNormalEngine, &engine), 0);
  const TestPlane<uint8_t> y = randomPlane(64, 48, 1);
  TestPlane<uint8_t> u(32, 24, 128), v(32, 24, 128), out(16, 12, 99);
  TestPlane<uint8_t> weights(16, 12, 5);
  zrCreateNoiseReductionFilteringMask(engine, &y, &u, &v, &out, &weights);
  EXPECT_EQ(out.values(), std::vector<uint8_t>(16 * 12, 3 + 2 * 5));  // Level 0 gives 3.
  zrDestroyEngine(&engine);

  zrCreateFilteringMask(nullptr, 0, &y, &u, &v, &out, 4, 7);
  EXPECT_EQ(out.values(), std::vector<uint8_t>(16 * 12, 45));  // trunc(7 / 10 x 61 + 3).
}

TEST(FilteringMasks, BoundaryMaskMarksTheBlocksOutsideTheRectangle) {
  TestPlane<uint8_t> mask(10, 10, 0);
  zrSetBoundariesWeightMask(&mask, 0, 0, 80, 80, 1);
  EXPECT_GT(mask.at(0, 0), 0);
  EXPECT_GT(mask.at(9, 5), 0);
  EXPECT_EQ(mask.at(5, 5), 0) << "two blocks from every edge stay unmarked";
}

}  // namespace

#include "engine/small_motion.h"

namespace {

// Three aligned frames whose every block scales about the origin, in an engine whose window
// (200 x 100) is larger than the zoomed base plane (100 x 50).
class ScaledBurst {
 public:
  explicit ScaledBurst(float scale) {
    EXPECT_EQ(zrAllocateEngine(200, 100, kNormalEngine, &engine_), 0);
    engine_->cols = 200;
    engine_->rows = 100;
    engine_->processingCols = 100;
    engine_->processingRows = 50;
    ZRBurstTables& t = engine_->burst;
    const int32_t blocks = kBlocksPerFrame * (kFrames + 1);
    EXPECT_TRUE(t.toReferenceGrids.allocate(blocks) && t.toFrameGrids.allocate(blocks) &&
                t.warpPlanesY.allocateZeroed(kFrames + 2) &&
                t.warpPlanesU.allocateZeroed(kFrames + 2) &&
                t.warpPlanesV.allocateZeroed(kFrames + 2));
    ZRTransform3x3 scaled = kIdentityTransform;
    scaled.m[0] = scaled.m[4] = scale;
    std::fill(t.toReferenceGrids.begin(), t.toReferenceGrids.end(), scaled);
    std::fill(t.toFrameGrids.begin(), t.toFrameGrids.end(), scaled);
    for (int32_t k = 0; k <= kFrames; ++k) t.warpPlanesY[k] = {100, 50, nullptr};
    maps_.reserve(kFrames + 1);
    for (int32_t k = 0; k <= kFrames; ++k) maps_.emplace_back(50, 25, 0);
    for (auto& m : maps_) mapTable_.push_back(&m);
    engine_->warpWeightMaps = mapTable_.data();
    engine_->validCrop = {10, 80, 5, 40};
  }
  ~ScaledBurst() { zrDestroyEngine(&engine_); }

  static constexpr int32_t kFrames = 3;
  ZRLumenstackEngine* engine() { return engine_; }

 private:
  ZRLumenstackEngine* engine_ = nullptr;
  std::vector<TestPlane<uint8_t>> maps_;
  std::vector<ZRGrayImage*> mapTable_;
};

TEST(SmallMotion, MotionIsMeasuredAtTheWindowsFarCorner) {
  struct Case {
    float scale;
    bool still;
  };
  // 1.006 moves the base plane's corner (99, 49) by 0.594 + 0.294 < 1 pixel but the window's
  // corner (199, 99) by 1.194 + 0.594 > 1: not a still burst. 1.002 moves the window's corner by
  // 0.398 + 0.198: still, so the frames become aligned exactly and the crop is the whole plane.
  const Case cases[] = {{1.006f, false}, {1.002f, true}};
  for (const Case& c : cases) {
    ScaledBurst burst(c.scale);
    ZRLumenstackEngine* e = burst.engine();
    // Equal block errors keep every frame.
    std::vector<float> errors(kBlocksPerFrame * ScaledBurst::kFrames, 1.0f);
    int32_t count = ScaledBurst::kFrames;
    zrCheckIfVerySmallMotion(e, errors.data(), &count, 0, 0, 4, 4);
    EXPECT_EQ(count, ScaledBurst::kFrames) << c.scale;
    const ZRValidCrop crop = c.still ? ZRValidCrop{0, 99, 0, 49} : ZRValidCrop{10, 80, 5, 40};
    EXPECT_EQ(e->validCrop, crop) << c.scale;
    const float expected = c.still ? 1.0f : c.scale;
    for (int32_t j = 0; j < kBlocksPerFrame * ScaledBurst::kFrames; ++j) {
      EXPECT_EQ(e->burst.toReferenceGrids[j].m[0], expected) << c.scale << " block " << j;
      EXPECT_EQ(e->burst.toFrameGrids[j].m[4], expected) << c.scale << " block " << j;
    }
  }
}

}  // namespace
