#include "masks/thresholded_masks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "masks/connected_components.h"
#include "masks/intensity_weights.h"
#include "masks/outside_fill.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Scratch for the difference images and the hole filling, stale bytes in it.
struct Scratch {
  std::vector<uint8_t> bytes =
      std::vector<uint8_t>(static_cast<size_t>(zrConnectedComponentsWorkSize()) +
                               3 * static_cast<size_t>(kWidth) * kHeight,
                           0xEE);
  uint8_t* data() { return bytes.data(); }
  int64_t size() const { return static_cast<int64_t>(bytes.size()); }
};

// A textured, noisy scene with a dark square whose top left corner is at (objectX, objectY).
TestPlane<uint8_t> scene(uint32_t seed, int objectX, int objectY, int width = kWidth,
                         int height = kHeight) {
  Random random(seed);
  return makePlane(width, height, [&](int x, int y) {
    const bool object = x >= objectX && x < objectX + 24 && y >= objectY && y < objectY + 24;
    const float clean = object ? 40.0f : 120.0f + 30.0f * std::sin(0.05f * x) * std::cos(0.07f * y);
    return std::clamp(static_cast<int>(clean + 3.0f * random.normal()), 0, 255);
  });
}

const ZRRect kRegion{2, 2, kWidth - 3, kHeight - 3};

TEST(ThresholdedImages, MovedObjectIsFiveStillBackgroundZeroSoftBetween) {
  ScopedPool pool;
  TestPlane<uint8_t> base = scene(1, 40, 50);
  for (const int cores : {1, 4}) {
    for (const int mode : {kThresholdedMaskPlain, kThresholdedMaskSteep}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", cores " << cores);
      TestPlane<uint8_t> frame = scene(2, 80, 50);
      ZRGrayImage* frames[] = {&frame};
      float fraction = -1.0f;
      Scratch scratch;
      const float level = zrCalculateThresholdedImages(&base, frames, 0, 1, &kRegion,
                                                       scratch.data(), scratch.size(), 1.5f, mode,
                                                       &fraction, 4, 4.0f, -1.0f, nullptr, cores);
      EXPECT_GE(level, 2.5f);
      EXPECT_LE(level, 10.0f);
      // The object covers 2 x 24 x 24 of 156 x 116 pixels; the blurred share is of that order.
      EXPECT_GT(fraction, 0.01f);
      EXPECT_LT(fraction, 0.2f);
      // Where the object was and where it is now, the frame is left out; far away it is merged.
      EXPECT_EQ(frame.at(52, 62), 5);
      EXPECT_EQ(frame.at(92, 62), 5);
      for (const auto& [x, y] : {std::pair{10, 10}, {150, 100}, {20, 110}, {140, 20}}) {
        EXPECT_EQ(frame.at(x, y), 0) << x << ", " << y;
      }
      // The edge fades through the values in between.
      std::vector<int> seen(6, 0);
      for (int x = 100; x < 140; ++x) ++seen[std::min<int>(frame.at(x, 62), 5)];
      for (int value = 1; value <= 4; ++value) EXPECT_GT(seen[value], 0) << value;
    }
  }
}

TEST(ThresholdedImages, IdenticalImagesGiveEmptyMapsEvenWithStaleScratch) {
  // The smaller region leaves stale scratch bytes beside it, which must not reach the fraction.
  const ZRRect region{10, 8, kWidth - 20, kHeight - 15};
  TestPlane<uint8_t> base = scene(5, 60, 40);
  TestPlane<uint8_t> frame(base);
  ZRGrayImage* frames[] = {&frame};
  float fraction = -1.0f;
  float median = -1.0f;
  Scratch scratch;
  const float level = zrCalculateThresholdedImages(&base, frames, 0, 1, &region, scratch.data(),
                                                   scratch.size(), 3.0f, kThresholdedMaskSteep,
                                                   &fraction, 4, 2.0f, -1.0f, &median, 1);
  EXPECT_EQ(level, 2.5f);
  EXPECT_EQ(median, 0.0f);
  EXPECT_EQ(fraction, 0.0f);
  EXPECT_TRUE(samePixels(frame, TestPlane<uint8_t>(kWidth, kHeight)));
  // The base image is cleared outside the interior, and kept inside it.
  EXPECT_EQ(base.at(5, 50), 0);
  EXPECT_EQ(base.at(kWidth - 23, 50), 0);
  EXPECT_NE(base.at(kWidth - 24, 50), 0);
}

// A square of columns 60..79 and rows 40..59 differs by 6 on a flat plane; with g = X = 2.5 its
// differences read 134. The smoothing keeps 134 inside and gives 132 on the square's own edge, so
// the threshold above 133 marks 61..78; the opening by 3 leaves 62..77, the dilation by 27 49..90
// and the erosion by 17 57..82 (rows alike). The 7-wide blur is then 5 over the square itself.
TEST(ThresholdedImages, ClosedSquareComesBackToItsOwnSize) {
  ScopedPool pool;
  for (const int cores : {1, 4}) {
    SCOPED_TRACE(cores);
    TestPlane<uint8_t> base(kWidth, kHeight, 100);
    TestPlane<uint8_t> frame = makePlane(kWidth, kHeight, [](int x, int y) {
      return x >= 60 && x < 80 && y >= 40 && y < 60 ? 106 : 100;
    });
    ZRGrayImage* frames[] = {&frame};
    Scratch scratch;
    EXPECT_EQ(zrCalculateThresholdedImages(&base, frames, 0, 1, &kRegion, scratch.data(),
                                           scratch.size(), 2.5f, kThresholdedMaskPlain, nullptr, 4,
                                           1.0f, -1.0f, nullptr, cores),
              2.5f);
    for (int i = 0; i < kWidth; ++i) {
      const int across = frame.at(i, 50);
      const int down = i < kHeight ? frame.at(70, i) : 0;
      const auto expect = [](int value, int position, int first, int last) {
        if (position >= first && position <= last) {
          EXPECT_EQ(value, 5) << position;
        } else if (position == first - 1 || position == last + 1) {
          EXPECT_GT(value, 0) << position;
          EXPECT_LT(value, 5) << position;
        } else if (position <= first - 7 || position >= last + 7) {
          EXPECT_EQ(value, 0) << position;
        }
      };
      expect(across, i, 60, 79);
      if (i < kHeight) expect(down, i, 40, 59);
    }
  }
}

// Rings of difference 6 on a flat plane, as in the square above. After the dilation by 27 the
// smaller ring's hole is 18 x 18, within the limit of (160 / 4) x (120 / 4), and is filled, so the
// map is 5 in its middle; the larger ring's hole is 36 x 36 and stays open.
TEST(ThresholdedImages, ClosingFillsSmallHolesOnly) {
  const struct {
    ZRRect outer, inner;  // Columns and rows [x0, x1) by [y0, y1).
    int middle;
  } cases[] = {
      {{40, 20, 120, 100}, {60, 40, 100, 80}, 5},
      {{30, 10, 130, 110}, {50, 30, 108, 88}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.middle);
    const auto inside = [](const ZRRect& r, int x, int y) {
      return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
    };
    TestPlane<uint8_t> base(kWidth, kHeight, 100);
    TestPlane<uint8_t> frame = makePlane(kWidth, kHeight, [&](int x, int y) {
      return inside(c.outer, x, y) && !inside(c.inner, x, y) ? 106 : 100;
    });
    ZRGrayImage* frames[] = {&frame};
    Scratch scratch;
    zrCalculateThresholdedImages(&base, frames, 0, 1, &kRegion, scratch.data(), scratch.size(),
                                 2.5f, kThresholdedMaskPlain, nullptr, 4, 1.0f, -1.0f, nullptr, 2);
    const int x = (c.inner.x0 + c.inner.x1) / 2;
    const int y = (c.inner.y0 + c.inner.y1) / 2;
    EXPECT_EQ(frame.at(x, y), c.middle);
    EXPECT_EQ(frame.at(c.outer.x0 + 10, y), 5);
  }
}

TEST(ThresholdedImages, MotionLevelPerMode) {
  // Flat images 100 and 100 + d: every sample is d x weight[100].
  const float weight = ZRIntensityDiffWeights[100];
  const struct {
    int mode;
    int difference;
    float expected;
  } cases[] = {
      {kThresholdedMaskPlain, 0, 2.5f},
      {kThresholdedMaskSteep, 0, 2.5f},
      {kThresholdedMaskPlain, 3, std::pow(3.0f * weight, 1.2f)},
      {kThresholdedMaskPlain, 20, 10.0f},
      {kThresholdedMaskSteep, 1, 2.5f},  // 1.0 x 1.0 lies below the floor.
      {kThresholdedMaskSteep, 2, 2.0f * weight * (2.0f * weight)},  // m below 2 is squared.
      {kThresholdedMaskSteep, 3, 3.0f * weight * 2.0f},
      {kThresholdedMaskSteep, 6, 8.0f},  // Capped at 8 before the ceiling of 10.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", difference " << c.difference);
    TestPlane<uint8_t> base(64, 48, 100);
    TestPlane<uint8_t> frame(64, 48, static_cast<uint8_t>(100 + c.difference));
    ZRGrayImage* frames[] = {&frame};
    Scratch scratch;
    const ZRRect region{0, 0, 63, 47};
    EXPECT_NEAR(
        zrCalculateThresholdedImages(&base, frames, 0, 1, &region, scratch.data(), scratch.size(),
                                     1.0f, c.mode, nullptr, 4, 1.0f, -1.0f, nullptr, 1),
        c.expected, 1e-5f * c.expected);
  }
  // Only mode 0 measures where the base is 255: the others skip those samples and find no motion.
  for (const auto& [mode, expected] :
       {std::pair{kThresholdedMaskPlain, 10.0f}, std::pair{kThresholdedMaskSteep, 2.5f}}) {
    TestPlane<uint8_t> base(64, 48, 255), frame(64, 48, 245);
    ZRGrayImage* frames[] = {&frame};
    Scratch scratch;
    const ZRRect region{0, 0, 63, 47};
    EXPECT_EQ(
        zrCalculateThresholdedImages(&base, frames, 0, 1, &region, scratch.data(), scratch.size(),
                                     1.0f, mode, nullptr, 4, 1.0f, -1.0f, nullptr, 1),
        expected)
        << "mode " << mode;
  }
}

// A strip two pixels wide survives the first opening with window 2 (scale above 4) but not with
// window 3.
TEST(ThresholdedImages, LargeScaleOpensWithTheSmallerWindow) {
  for (const auto& [scale, survives] : {std::pair{8.0f, true}, {4.0f, false}}) {
    SCOPED_TRACE(scale);
    TestPlane<uint8_t> base(kWidth, kHeight, 100);
    TestPlane<uint8_t> frame = makePlane(kWidth, kHeight, [](int x, int y) {
      return (x == 71 || x == 72) && y >= 20 && y < 100 ? 110 : 100;
    });
    ZRGrayImage* frames[] = {&frame};
    Scratch scratch;
    // k = 3 / 2.5 = 1.2 makes the strip 140, which smooths to 137 on it and 131 beside it.
    zrCalculateThresholdedImages(&base, frames, 0, 1, &kRegion, scratch.data(), scratch.size(),
                                 3.0f, kThresholdedMaskPlain, nullptr, 4, scale, -1.0f, nullptr, 1);
    EXPECT_EQ(frame.at(72, 60) == 5, survives);
    EXPECT_EQ(frame.at(72, 60) == 0, !survives);
  }
}

// On the pool every frame is built at once, in bands; the maps, the fractions and the framed base
// are those of the frames built one after another on one core.
TEST(ThresholdedImages, PooledFramesEqualFramesInTurn) {
  const struct {
    int width, height;
    ZRRect region;
    int mode;
    float scale;
    int fractionThreshold;
    int frames = 5;
  } shapes[] = {
      {kWidth, kHeight, kRegion, kThresholdedMaskPlain, 4.0f, 4},
      {203, 157, {5, 3, 199, 150}, kThresholdedMaskSteep, 1.0f, 4},
      {97, 301, {0, 0, 96, 300}, kThresholdedMaskPlain, 8.0f, 4},
      // Bands of more than 255 vectors (so many frames that each has one band on 3 cores), and
      // thresholds that every value or none exceeds.
      {4200, 40, {1, 2, 4198, 38}, kThresholdedMaskPlain, 4.0f, 2},
      {4200, 40, {1, 2, 4198, 38}, kThresholdedMaskPlain, 4.0f, -100, 13},
      {130, 90, {2, 2, 127, 87}, kThresholdedMaskPlain, 4.0f, -129},
      {130, 90, {2, 2, 127, 87}, kThresholdedMaskPlain, 4.0f, 200},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height);
    const TestPlane<uint8_t> base = scene(20, 10, 10, shape.width, shape.height);
    std::vector<TestPlane<uint8_t>> sources;
    for (int i = 0; i < shape.frames; ++i) {
      sources.push_back(scene(21 + i, 12 + 17 * i, 30 + 9 * i, shape.width, shape.height));
    }
    struct Built {
      std::vector<TestPlane<uint8_t>> maps;
      TestPlane<uint8_t> base;
      std::vector<float> fractions;
      float level;
    };
    const auto build = [&](int cores, int64_t bufferSize) {
      Built built{sources, TestPlane<uint8_t>(base), std::vector<float>(sources.size(), -1.0f), 0};
      std::vector<ZRGrayImage*> frames;
      for (auto& map : built.maps) frames.push_back(&map);
      std::vector<uint8_t> scratch(static_cast<size_t>(bufferSize), 0xEE);
      built.level = zrCalculateThresholdedImages(
          &built.base, frames.data(), 0, shape.frames, &shape.region, scratch.data(), bufferSize,
          2.0f, shape.mode, built.fractions.data(), shape.fractionThreshold, shape.scale, -1.0f,
          nullptr, cores);
      return built;
    };
    // With only what one frame needs, the frames are built in turn; with room for a few records
    // beside it, or more, in groups on the pool (of 3 and 2 frames on 3 cores, 8 and 5 of 13).
    const int64_t oneFrame = std::max<int64_t>(2 * int64_t{shape.width} * shape.height,
                                               zrHoleFillWorkSize(shape.width, shape.height));
    const Built expected = build(1, oneFrame);
    for (const int64_t bufferSize : {Scratch().size(), oneFrame + 4096, oneFrame}) {
      for (const int cores : {3, 8}) {
        SCOPED_TRACE(testing::Message() << cores << " cores, " << bufferSize << " bytes");
        ScopedPool pool(cores);
        const LogCapture log;
        const AllocationWatch watch;
        const Built built = build(cores, bufferSize);
        // A buffer with room for one frame only has the frames built in turn, which is no error;
        // the pool's planes and tables are all in the buffer.
        EXPECT_EQ(log.errorCount(), 0);
        EXPECT_EQ(watch.mappings(), 0);
        EXPECT_EQ(built.level, expected.level);
        EXPECT_EQ(built.fractions, expected.fractions);
        EXPECT_TRUE(samePixels(built.base, expected.base));
        for (size_t i = 0; i < built.maps.size(); ++i) {
          EXPECT_TRUE(samePixels(built.maps[i], expected.maps[i])) << "frame " << i;
        }
      }
    }
  }
}

TEST(ThresholdedImages, RegionWithoutInteriorDropsTheFrame) {
  TestPlane<uint8_t> base(12, 10, 100), frame(12, 10, 7);
  const ZRRect tiny{0, 0, 3, 9};  // x1 - 2 is not beyond max(x0, 1).
  std::vector<uint8_t> scratch(static_cast<size_t>(zrConnectedComponentsWorkSize()));
  const float fraction = kynnystaKuva(&base, &frame, std::vector<uint8_t>(65536, 128).data(),
                                      nullptr, &tiny, scratch.data(), 0, 4, 3, 1);
  EXPECT_EQ(fraction, 1.0f);
  EXPECT_TRUE(samePixels(frame, TestPlane<uint8_t>(12, 10, 5)));
  EXPECT_TRUE(samePixels(base, TestPlane<uint8_t>(12, 10, 100)));
}

TEST(ThresholdedImages, ShortMemoryFailsTheWholeBurst) {
  TestPlane<uint8_t> base = scene(7, 40, 50);
  const TestPlane<uint8_t> original = scene(8, 70, 50);
  // The first two allocations are the tables: nothing is built, and the call fails.
  for (const int64_t refused : {0, 1}) {
    TestPlane<uint8_t> frame(original), other(original);
    ZRGrayImage* frames[] = {&frame, &other};
    float fractions[2] = {-1.0f, -1.0f};
    Scratch scratch;
    LogCapture log;
    AllocationWatch watch(refused);
    EXPECT_EQ(zrCalculateThresholdedImages(&base, frames, 0, 2, &kRegion, scratch.data(),
                                           scratch.size(), 1.5f, kThresholdedMaskPlain, fractions,
                                           4, 1.0f, -1.0f, nullptr, 1),
              0.0f);
    EXPECT_EQ(fractions[0], 1.0f);
    EXPECT_EQ(fractions[1], 1.0f);
    EXPECT_TRUE(log.contains("Memory allocation failed: zrCalculateThresholdedImages"));
  }
  // Any refusal later on leaks nothing, and a frame that lost its temporary is no ghost: the call
  // fails as a whole, with no level. On the pool a frame needs no temporary of its own.
  ScopedPool pool;
  for (const int cores : {1, 4}) {
    int64_t failedAttempts = 0;
    refuseEachAllocation([&](const AllocationWatch& watch) {
      TestPlane<uint8_t> frame(original);
      ZRGrayImage* frames[] = {&frame};
      float fraction = -1.0f;
      Scratch scratch;
      LogCapture log;
      const float level = zrCalculateThresholdedImages(
          &base, frames, 0, 1, &kRegion, scratch.data(), scratch.size(), 1.5f,
          kThresholdedMaskPlain, &fraction, 4, 1.0f, -1.0f, nullptr, cores);
      if (log.errorCount() > 0) {
        EXPECT_EQ(log.errorCount(), 1) << errorLines(log);
        EXPECT_EQ(level, 0.0f);
        EXPECT_EQ(fraction, 1.0f);
        failedAttempts += log.contains("Memory allocation failed: kynnystaKuva");
      } else {
        EXPECT_GE(level, 2.5f);
        EXPECT_GE(fraction, 0.0f);
        EXPECT_LT(fraction, 1.0f);
      }
      if (!watch.refusedAny()) {
        EXPECT_EQ(log.errorCount(), 0);
      }
    });
    if (cores == 1) {
      EXPECT_GE(failedAttempts, 1);
    }
  }
  // Two frames on the pool, which takes no memory of its own but for the tables and the blurs'
  // column sums, refused in turn too. The call either fails as a whole, with one line, or gives
  // every frame the bytes it gets with all its memory, with none.
  const TestPlane<uint8_t> second = scene(9, 30, 62);
  const auto build = [&](std::vector<TestPlane<uint8_t>>& maps, float* fractions) {
    TestPlane<uint8_t> pooledBase(base);
    ZRGrayImage* frames[] = {&maps[0], &maps[1]};
    Scratch scratch;
    return zrCalculateThresholdedImages(&pooledBase, frames, 0, 2, &kRegion, scratch.data(),
                                        scratch.size(), 1.5f, kThresholdedMaskPlain, fractions, 4,
                                        1.0f, -1.0f, nullptr, 4);
  };
  std::vector<TestPlane<uint8_t>> expectedMaps{original, second};
  float expectedFractions[2];
  const float expectedLevel = build(expectedMaps, expectedFractions);
  refuseEachAllocation([&](const AllocationWatch&) {
    std::vector<TestPlane<uint8_t>> maps{original, second};
    float fractions[2] = {-1.0f, -1.0f};
    const LogCapture log;
    const float level = build(maps, fractions);
    if (level == 0.0f) {
      EXPECT_EQ(log.errorCount(), 1) << errorLines(log);
      EXPECT_EQ(fractions[0], 1.0f);
      EXPECT_EQ(fractions[1], 1.0f);
      return;
    }
    EXPECT_EQ(log.errorCount(), 0) << errorLines(log);
    EXPECT_EQ(level, expectedLevel);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(fractions[i], expectedFractions[i]) << "frame " << i;
      EXPECT_TRUE(samePixels(maps[i], expectedMaps[i])) << "frame " << i;
    }
  });
}

TEST(ThresholdedImages, SaturationModesIgnoreClippedHighlights) {
  // The base is clipped where the frame is merely bright; plain mode marks that, the saturation
  // modes do not, and both mark the moved object.
  const auto withHighlight = [](TestPlane<uint8_t> plane, uint8_t level) {
    for (int y = 20; y < 60; ++y) {
      for (int x = 100; x < 150; ++x) plane.at(x, y) = level;
    }
    return plane;
  };
  for (const int mode :
       {kThresholdedMaskPlain, kThresholdedMaskSaturation, kThresholdedMaskSaturationAlt}) {
    SCOPED_TRACE(mode);
    TestPlane<uint8_t> base = withHighlight(scene(11, 30, 70), 255);
    TestPlane<uint8_t> frame = withHighlight(scene(12, 60, 70), 215);
    ZRGrayImage* frames[] = {&frame};
    float fraction = -1.0f;
    float median = -1.0f;
    Scratch scratch;
    const float level =
        zrCalculateThresholdedImages(&base, frames, 0, 1, &kRegion, scratch.data(), scratch.size(),
                                     2.0f, mode, &fraction, 4, 1.0f, 6.0f, &median, 1);
    const bool saturation = mode != kThresholdedMaskPlain;
    EXPECT_GT(level, 0.0f);
    EXPECT_LE(level, saturation ? 6.0f : 10.0f);
    EXPECT_GE(median, 0.0f);
    EXPECT_GT(fraction, 0.0f);
    EXPECT_EQ(frame.at(45, 85), saturation ? 16 : 5);
    EXPECT_EQ(frame.at(125, 40), saturation ? 0 : 5);
    EXPECT_EQ(frame.at(10, 10), 0);
  }
}

TEST(MaskHelpers, DifferenceTableMedianAndFraction) {
  std::vector<uint8_t> lut(kDifferenceLutSize);
  zrBuildDifferenceLut(2.0f, 3.0f, lut.data());  // k = 1.5
  EXPECT_EQ(lut[0], 128);
  EXPECT_EQ(lut[10 * 256 + 20], 143);
  EXPECT_EQ(lut[20 * 256 + 10], 143);
  EXPECT_EQ(lut[255], 255);
  zrBuildDifferenceLut(1.0f, -200.0f, lut.data());
  EXPECT_EQ(lut[3], 1);

  // Two frames: the median is (2 + 6) x weight / 2; clipped base pixels are skipped.
  TestPlane<uint8_t> base(40, 40, 90), near(40, 40, 92), far(40, 40, 84);
  ZRGrayImage* frames[] = {&near, &far};
  const ZRRect region{0, 0, 39, 39};
  EXPECT_FLOAT_EQ(zrMedianWeightedDifference(&base, frames, 2, &region, 256),
                  8.0f * ZRIntensityDiffWeights[90] / 2.0f);
  EXPECT_EQ(zrMedianWeightedDifference(&base, frames, 2, &region, 90), 0.0f);
  EXPECT_EQ(zrMedianWeightedDifference(&base, frames, 0, &region, 256), 0.0f);

  TestPlane<uint8_t> flat(30, 20, 140), wrongSize(20, 20);
  const ZRRect all{0, 0, 30, 20};
  EXPECT_EQ(zrBlurredExceedFraction(&flat, nullptr, nullptr, 5, 10, &all, 1), 1.0f);
  EXPECT_EQ(zrBlurredExceedFraction(&flat, nullptr, nullptr, 5, 12, &all, 1), 0.0f);
  LogCapture log;
  EXPECT_EQ(zrBlurredExceedFraction(&flat, &wrongSize, nullptr, 5, 12, &all, 1), kFractionFailed);
  EXPECT_EQ(log.errorCount(), 1);
}

TEST(MaskHelpers, FillOutsideAndSaturationHistogram) {
  TestPlane<uint8_t> img(5, 4, 1);
  zrFillOutsideRect(&img, 1, 3, 1, 4, 9);
  EXPECT_EQ(img.values(), (std::vector<uint8_t>{9, 9, 9, 9, 9,  //
                                                9, 1, 1, 1, 9,  //
                                                9, 1, 1, 1, 9,  //
                                                9, 9, 9, 9, 9}));
  // Samples at x = 1, 3 and y = 1, 3 (below x1 - 1 = 5 and y1 - 1 = 4).
  TestPlane<uint8_t> levels = makePlane(7, 6, [](int x, int y) { return x == 3 ? 253 : 10 * y; });
  const ZRRect rect{0, 0, 6, 5};
  std::vector<uint32_t> rec(513, 77);
  EXPECT_EQ(zrHistogramWithSaturation(rec.data(), &levels, &rect), 4u);
  EXPECT_EQ(rec[0], 2u);
  EXPECT_EQ(rec[11], 1u);
  EXPECT_EQ(rec[31], 1u);
  EXPECT_EQ(rec[254], 2u);
  EXPECT_EQ(rec[257 + 9], 0u);
  EXPECT_EQ(rec[257 + 10], 1u);
  EXPECT_EQ(rec[257 + 252], 2u);
  EXPECT_EQ(rec[257 + 253], 4u);
  EXPECT_EQ(rec[512], 4u);
}

}  // namespace
