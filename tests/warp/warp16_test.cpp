#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/planes.h"
#include "support/random.h"
#include "warp/warp_dispatch16.h"
#include "warp/warp_fixture.h"
#include "warp/warp_reference.h"

namespace {

constexpr int kModes[] = {kWarpFixedWeights, kWarpMapWeights, kWarpWeightedSum,
                          kWarpLayeredMapWeights};

int layersFor(int mode, int count) { return mode == kWarpLayeredMapWeights ? count + 1 : count; }

void warpBlock(const WarpBurst16& burst, int mode, bool bilinear, bool direct, const ZRRect& rect,
               int32_t blockX = 0, int32_t blockY = 0) {
  const int32_t block = blockY * burst.blocksX + blockX;
  zrWarpMerge16Dispatch<kWarpMaxInputs16>(
      burst.count, bilinear ? 1 : 0, mode, direct ? 1 : 0, burst.planes(), nullptr,
      burst.weightMaps(), &rect, burst.grid.data() + block, nullptr, burst.blocksX, burst.blocksY,
      blockX, blockY, direct ? nullptr : burst.lut.data, nullptr);
}

// Each table entry holds its own index (its low 16 bits, or the bits above), so a kernel with a
// table writes the index it reads.
void indexTable(WarpBurst16& burst, int shift = 0) {
  for (int32_t i = 0; i < burst.lut.width; ++i) {
    burst.lut.at(i, 0) = static_cast<uint16_t>((i >> shift) & 0xFFFF);
  }
}

ReferenceBlock16 referenceFor(const WarpBurst16& burst, int mode, bool bilinear, bool direct,
                              const ZRRect& rect, int32_t blockX, int32_t blockY) {
  ReferenceBlock16 block{{},
                         {},
                         burst.grid.data() + blockY * burst.blocksX + blockX,
                         burst.blocksX,
                         burst.blocksY,
                         blockX,
                         blockY,
                         rect,
                         mode,
                         bilinear,
                         direct,
                         burst.lut.data};
  for (auto& input : burst.inputs) block.inputs.push_back(&input);
  for (auto& map : burst.maps) block.maps.push_back(&map);
  return block;
}

// Every count, mode and flag pair against the plain statement, on random planes of exact size
// that use the whole 16-bit range, with transforms that reach past the edges, over a 2 x 2 grid
// of differing blocks.
TEST(Warp16Kernel, EveryMemberMatchesThePlainStatement) {
  for (int count = 1; count <= kWarpMaxInputs16; ++count) {
    for (int mode : kModes) {
      for (int flags = 0; flags < 4; ++flags) {
        const bool bilinear = (flags & 1) != 0;
        const bool direct = (flags & 2) != 0;
        Random random(static_cast<uint32_t>((count * 4 + mode) * 4 + flags + 1000));
        const int32_t width = 37 + count % 5;
        const int32_t height = 7 + count % 2;
        WarpBurst16 burst(count, width, height, width / 4 + 1 + count % 2, height / 4 + 1,
                          layersFor(mode, count), 2, 2);
        // Low samples are the family's 10-bit data; the rest span the whole range.
        const int32_t largest = flags == 3 ? 1023 : 65535;
        for (auto& input : burst.inputs) fillRandom(input, random.bits(), 0, largest);
        for (auto& map : burst.maps) {
          fillRandom(map, random.bits(), 0, mode == kWarpWeightedSum ? 255 : 7);
        }
        fillRandom(burst.lut, random.bits());
        for (int layer = 0; layer < layersFor(mode, count); ++layer) {
          const float scale = random.uniform(0.6f, 1.4f);
          const float shiftX = random.uniform(-3.0f, 4.0f);
          const float shiftY = random.uniform(-1.0f, 1.5f);
          for (int block = 0; block < 4; ++block) {
            burst.transform(layer, block % 2, block / 2) = {
                {scale + random.uniform(-0.01f, 0.01f), random.uniform(-0.005f, 0.005f),
                 shiftX + random.uniform(-0.3f, 0.3f), random.uniform(-0.05f, 0.05f),
                 random.uniform(0.98f, 1.02f), shiftY + random.uniform(-0.2f, 0.2f), 0, 0, 1}};
          }
        }

        TestPlane<uint16_t> expected(width, height);
        for (int32_t blockY = 0; blockY < 2; ++blockY) {
          for (int32_t blockX = 0; blockX < 2; ++blockX) {
            const ZRRect rect{blockX * width / 2, blockY * height / 2, (blockX + 1) * width / 2 - 1,
                              (blockY + 1) * height / 2 - 1};
            warpBlock(burst, mode, bilinear, direct, rect, blockX, blockY);
            referenceWarpBlock(referenceFor(burst, mode, bilinear, direct, rect, blockX, blockY),
                               expected);
          }
        }
        SCOPED_TRACE("count " + std::to_string(count) + ", mode " + std::to_string(mode) +
                     ", bilinear " + std::to_string(bilinear) + ", direct " +
                     std::to_string(direct));
        ASSERT_TRUE(samePixels(burst.output, expected));
      }
    }
  }
}

// Flat inputs and maps through an identity warp: both samplings give the same blend.
TEST(Warp16Kernel, FlatBurstsGiveTheirWorkedBlends) {
  const struct {
    int count;
    int mode;
    std::vector<int> samples;
    std::vector<int> maps;
    int direct;
    int index;
  } cases[] = {
      {3, kWarpFixedWeights, {100, 200, 300}, {}, 257, 771},
      {3, kWarpMapWeights, {100, 200, 300}, {1, 3}, 209, 627},
      {5, kWarpMapWeights, {100, 200, 300, 400, 500}, {0, 1, 2, 3}, 289, 1447},
      {3, kWarpLayeredMapWeights, {100, 200, 300}, {1, 4}, 210, 630},
      // Written directly, a byte above 5 weighs its input 5 - byte: here -5, 5 and 5, a weight
      // total of 5 and a sum of 2000. Through the table it counts as 5 (weights 0, 5 and 5), which
      // keeps the index within N times the largest sample.
      {3, kWarpMapWeights, {100, 200, 300}, {10, 0}, 400, 750},
      {3, kWarpLayeredMapWeights, {100, 200, 300}, {10, 0}, 400, 750},
      // Weights -2, -3 and 5 total 0: a positive sum (700) becomes the largest sample, a zero or
      // negative one (0, -700) becomes 0.
      {3, kWarpMapWeights, {100, 200, 300}, {7, 8}, 65535, 900},
      {3, kWarpMapWeights, {100, 100, 100}, {7, 8}, 0, 300},
      {3, kWarpMapWeights, {300, 200, 100}, {7, 8}, 0, 300},
      // Weights -5, -5 and 5 total -5; the sum -2000 gives 400.
      {3, kWarpMapWeights, {300, 200, 100}, {10, 10}, 400, 300},
      // A blend above the sample range (400000 / 5) is written as the largest sample.
      {3, kWarpMapWeights, {0, 40000, 40000}, {10, 0}, 65535, 120000},
      {7,
       kWarpLayeredMapWeights,
       {100, 200, 300, 400, 500, 600, 700},
       {0, 1, 2, 3, 4, 5},
       350,
       2450},
      // 31.5 through single precision stays below the half.
      {7, kWarpMapWeights, {0, 0, 0, 0, 0, 2, 5}, {5, 5, 5, 5, 5, 4}, 5, 31},
      // 5 x 65535 x 65536 passes a signed 32-bit bilinear sum.
      {9,
       kWarpFixedWeights,
       {53704, 53704, 53704, 53704, 53704, 53704, 53704, 53704, 65535},
       {},
       58254,
       524290},
      {6, kWarpWeightedSum, {100, 200, 300, 400, 500, 600}, {10, 20, 30, 40, 50, 60}, 433, 2600},
      {6, kWarpWeightedSum, {100, 200, 300, 400, 500, 600}, {0, 0, 0, 0, 0, 0}, 0, 0},
      // 287 / 82 is exactly 3.5, but 1 / 82 in single precision lies below it.
      {10,
       kWarpWeightedSum,
       {3, 0, 0, 0, 0, 0, 0, 0, 0, 4},
       {41, 0, 0, 0, 0, 0, 0, 0, 0, 41},
       3,
       35},
      {1, kWarpMapWeights, {65535}, {}, 65535, 65535},
  };
  for (const auto& c : cases) {
    for (bool bilinear : {false, true}) {
      SCOPED_TRACE("count " + std::to_string(c.count) + ", mode " + std::to_string(c.mode) +
                   (bilinear ? ", bilinear" : ", nearest"));
      WarpBurst16 burst(c.count, 12, 4, 12, 4, layersFor(c.mode, c.count));
      for (int k = 0; k < c.count; ++k) {
        std::fill(burst.inputs[static_cast<size_t>(k)].begin(),
                  burst.inputs[static_cast<size_t>(k)].end(), c.samples[static_cast<size_t>(k)]);
      }
      for (size_t k = 0; k < c.maps.size(); ++k) {
        std::fill(burst.maps[k].begin(), burst.maps[k].end(), c.maps[k]);
      }
      const ZRRect rect{0, 0, 11, 3};
      warpBlock(burst, c.mode, bilinear, true, rect);
      EXPECT_EQ(burst.output.at(5, 2), c.direct);
      EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), c.direct), 48);
      int index = 0;
      for (int shift : {0, 16}) {
        indexTable(burst, shift);
        warpBlock(burst, c.mode, bilinear, false, rect);
        index |= burst.output.at(5, 2) << shift;
      }
      EXPECT_EQ(index, c.index);
    }
  }
}

// Bilinear samples of a 2 x 2 input, written directly with equal weights.
TEST(Warp16Kernel, BilinearSamplesGiveTheirWorkedValues) {
  const struct {
    std::vector<uint16_t> samples;
    float x, y;
    int expected;
  } cases[] = {
      {{100, 200, 300, 400}, 0.25f, 0.5f, 225},
      {{1, 2, 3, 4}, 0.5f, 0.5f, 2},
      // A position left of the input is read at column 0, not blended with a negative weight.
      {{0, 1023, 0, 1023}, -0.25f, 0.0f, 0},
  };
  for (const auto& c : cases) {
    WarpBurst16 burst(7, 2, 2, 2, 2, 7);
    for (auto& input : burst.inputs) std::copy(c.samples.begin(), c.samples.end(), input.begin());
    burst.setAllLayers(shiftAndScale(1.0f, c.x, c.y));
    warpBlock(burst, kWarpMapWeights, true, true, {0, 0, 0, 0});
    EXPECT_EQ(burst.output.at(0, 0), c.expected) << c.x << ", " << c.y;
  }
}

// The inner block of a 3 x 3 grid blends its four corner transforms: translations (1, 0) upper
// left, (2, 0) upper, (0, 1) left and none its own, on an input holding 100 y + x.
TEST(Warp16Kernel, InnerBlockFollowsItsFourCorners) {
  WarpBurst16 burst(3, 20, 30, 2, 2, 3, 3, 3);
  for (auto& input : burst.inputs) {
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 20; ++x) input.at(x, y) = static_cast<uint16_t>(100 * y + x);
    }
  }
  for (int layer = 0; layer < 3; ++layer) {
    burst.transform(layer, 0, 0) = shiftAndScale(1.0f, 1.0f);
    burst.transform(layer, 1, 0) = shiftAndScale(1.0f, 2.0f);
    burst.transform(layer, 0, 1) = shiftAndScale(1.0f, 0.0f, 1.0f);
    burst.transform(layer, 1, 1) = kIdentityTransform;
  }
  warpBlock(burst, kWarpFixedWeights, false, true, {10, 20, 14, 22}, 1, 1);
  const int expected[3][5] = {{2011, 2012, 2014, 2015, 2016},
                              {2111, 2112, 2114, 2115, 2116},
                              {2310, 2311, 2312, 2213, 2214}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(burst.output.at(10 + x, 20 + y), expected[y][x]);
  }
}

// Where the weight maps are read: map scale 0.5, the last input at X = 2.5 (3.0 with nearest's
// half), a 5 in map column 2 only.
TEST(Warp16Kernel, MapsAreReadWhereTheLastInputLies) {
  for (bool bilinear : {true, false}) {
    WarpBurst16 burst(3, 8, 2, 5, 2, 3);
    for (int k = 0; k < 3; ++k) {
      std::fill(burst.inputs[static_cast<size_t>(k)].begin(),
                burst.inputs[static_cast<size_t>(k)].end(), 100 * (k + 1));
    }
    for (auto& map : burst.maps) {
      for (int y = 0; y < 2; ++y) map.at(2, y) = 5;
    }
    burst.setAllLayers(shiftAndScale(1.0f, 0.5f));
    warpBlock(burst, kWarpMapWeights, bilinear, true, {0, 0, 6, 1});
    EXPECT_EQ(burst.output.at(2, 0), bilinear ? 200 : 300);
  }

  // One input in mode 2 on a map whose row 0 is 0 and row 1 is 100, read down a slope of 1/4: the
  // map row stays at the row's start while the fraction wraps with each pixel's own y.
  WarpBurst16 slope(1, 8, 4, 9, 4, 1);
  std::fill(slope.inputs[0].begin(), slope.inputs[0].end(), 500);
  for (int y = 1; y < 4; ++y) {
    for (int x = 0; x < 9; ++x) slope.maps[0].at(x, y) = 100;
  }
  slope.transform(0) = {{1, 0, 0, 0.25f, 1, 0, 0, 0, 1}};
  warpBlock(slope, kWarpWeightedSum, true, true, {0, 0, 5, 0});
  const int expected[] = {0, 500, 500, 500, 0, 500};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(slope.output.at(x, 0), expected[x]) << x;
}

// Positions and map positions outside their planes read the nearest edge, with no read outside
// (the planes are guarded): far shifts, NaN, and a plane 8 times the size of its maps.
TEST(Warp16Kernel, ReadsStayInsideInputsAndMaps) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    ZRTransform3x3 transform;
    int x, y;  // The input sample every output pixel reads.
  } cases[] = {
      {shiftAndScale(1.0f, -500.0f, -90.0f), 0, 0},
      {shiftAndScale(1.0f, 500.0f, 90.0f), 63, 47},
      {shiftAndScale(0.0f, 20.0f, 90.0f), 20, 47},
      {{{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 0, 0, 1}}, 0, 0},
  };
  for (const auto& c : cases) {
    for (int mode : kModes) {
      for (bool bilinear : {false, true}) {
        WarpBurst16 burst(2, 64, 48, 8, 6, layersFor(mode, 2));
        for (auto& input : burst.inputs) fillRandom(input, 5);
        for (auto& map : burst.maps) {
          std::fill(map.begin(), map.end(), 1);
          map.at(7, 5) = 3;  // Nothing reads past it.
        }
        burst.setAllLayers(c.transform);
        warpBlock(burst, mode, bilinear, true, {0, 0, 63, 47});
        const int sample = burst.inputs[0].at(c.x, c.y);
        EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), sample), 64 * 48)
            << "mode " << mode << (bilinear ? " bilinear" : " nearest");
      }
    }
  }
}

TEST(Warp16Kernel, DegenerateBlocksAreDefined) {
  for (bool bilinear : {false, true}) {
    WarpBurst16 column(1, 40, 5, 2, 2, 1);
    fillRandom(column.inputs[0], 9);
    warpBlock(column, kWarpMapWeights, bilinear, true, {17, 0, 17, 4});
    for (int y = 0; y < 5; ++y) EXPECT_EQ(column.output.at(17, y), column.inputs[0].at(17, y));
    warpBlock(column, kWarpMapWeights, bilinear, true, {20, 3, 19, 4});
    warpBlock(column, kWarpMapWeights, bilinear, true, {0, 3, 10, 2});
    EXPECT_EQ(std::count(column.output.begin(), column.output.end(), 0), 40 * 5 - 5);
  }
}

// The dispatch chain: counts outside 1 to 10 and flags other than 0 and 1 write nothing; a second
// plane set is written through its own table.
TEST(Warp16Dispatch, RunsOneKernelPerPlaneSet) {
  WarpBurst16 burst(2, 6, 2, 6, 2, 2);
  WarpBurst16 second(2, 6, 2, 6, 2, 2);
  for (auto& input : burst.inputs) std::fill(input.begin(), input.end(), 40);
  for (auto& input : second.inputs) std::fill(input.begin(), input.end(), 70);
  for (auto& map : burst.maps) std::fill(map.begin(), map.end(), 3);  // Mode 5 weighs by maps.
  indexTable(burst);
  std::fill(second.lut.begin(), second.lut.end(), 9);
  const ZRRect rect{0, 0, 5, 1};
  const struct {
    int count, bilinear, direct;
    bool writes;
  } cases[] = {{2, 0, 0, true},  {0, 0, 1, false}, {-1, 0, 1, false}, {11, 0, 1, false},
               {2, 2, 1, false}, {2, 1, 3, false}, {2, 0, -1, false}};
  for (const auto& c : cases) {
    std::fill(burst.output.begin(), burst.output.end(), 1);
    std::fill(second.output.begin(), second.output.end(), 1);
    zrWarpMerge16Dispatch<kWarpMaxInputs16>(
        c.count, c.bilinear, 5, c.direct, burst.planes(), second.planes(), burst.weightMaps(),
        &rect, burst.grid.data(), nullptr, 1, 1, 0, 0, burst.lut.data, second.lut.data);
    EXPECT_EQ(burst.output.at(3, 1), c.writes ? 80 : 1) << c.count;
    EXPECT_EQ(second.output.at(3, 1), c.writes ? 9 : 1) << c.count;
  }
}

// ---- The launcher ----

struct Launch16 {
  int32_t modeCode = 1;
  int32_t samplingCode = 0;
  int32_t cores = 1;
  bool table = false;
};

int32_t launch(const WarpBurst16& burst, const Launch16& how,
               const ZRWarpPlaneTable16* planesD = nullptr, ZRWarpLut16 lutD = nullptr) {
  return zrWarpMerge16FramesScaled(burst.planes(), planesD, burst.weightMaps(), burst.grid.data(),
                                   burst.grid.data(), 0, 0, 0, 0, burst.count,
                                   how.table ? burst.lut.data : nullptr, lutD, how.cores,
                                   how.modeCode, how.samplingCode, burst.blocksX, burst.blocksY);
}

ZRWarpMergeJob scaledJob(const ZRWarpPlaneTable16* planes, const ZRTransform3x3* forward,
                         int32_t outputWidth, int32_t outputHeight) {
  ZRWarpMergeJob job{};
  job.blocksX = 4;
  job.blocksY = 4;
  job.outputWidth = outputWidth;
  job.outputHeight = outputHeight;
  job.forwardMaps = forward;
  job.count = 1;
  job.scaledOutput = 1;
  job.planesC16 = planes;
  return job;
}

TEST(Warp16Launch, ScaledRectanglesFollowTheForwardMap) {
  const ZRGray16Image planes[2] = {{4000, 3000, nullptr}, {2000, 1500, nullptr}};
  const ZRTransform3x3 forward{{0.5f, 0, -10.0f, 0, 1, -20.0f, 0, 0, 1}};
  const ZRWarpMergeJob job = scaledJob(planes, &forward, 2000, 1500);
  EXPECT_EQ(zrWarpMerge16BlockArea(job, 1, 2).rect, (ZRRect{490, 730, 989, 1104}));
  // The last column's x1 (1989) is odd, so its x0 stays; with one column less it is even.
  EXPECT_EQ(zrWarpMerge16BlockArea(job, 3, 2).rect, (ZRRect{1490, 730, 1989, 1104}));
  const ZRWarpMergeJob narrower = scaledJob(planes, &forward, 1989, 1500);
  EXPECT_EQ(zrWarpMerge16BlockArea(narrower, 3, 2).rect, (ZRRect{1489, 730, 1988, 1104}));
  // Its left neighbour leaves that shared column to it.
  EXPECT_EQ(zrWarpMerge16BlockArea(narrower, 2, 2).written.x1, 1488);
  EXPECT_EQ(zrWarpMerge16BlockArea(narrower, 2, 2).rect.x1, 1489);

  // One block column whose x1 is even: x0 stays at 0 rather than -1.
  const ZRGray16Image odd[2] = {{9, 4, nullptr}, {9, 4, nullptr}};
  ZRWarpMergeJob single = scaledJob(odd, &kIdentityTransform, 9, 4);
  single.blocksX = 1;
  EXPECT_EQ(zrWarpMerge16BlockArea(single, 0, 0).rect, (ZRRect{0, 0, 8, 0}));
}

// A launch equals the blocks run one after another in row-major order, each written in full by
// the plain statement, whatever the core count; the shared last column is the last block's.
TEST(Warp16Launch, LaunchEqualsTheBlocksInOrder) {
  for (const auto& [modeCode, mode] : {std::pair{4, kWarpLayeredMapWeights},
                                       {2, kWarpWeightedSum},
                                       {0, kWarpMapWeights},
                                       {3, kWarpMapWeights},
                                       {-1, kWarpMapWeights}}) {
    for (int samplingCode : {1, 0, 2}) {
      WarpBurst16 burst(3, 59, 22, 16, 6, 4, 4, 4);
      Random random(static_cast<uint32_t>(modeCode * 7 + samplingCode + 50));
      for (auto& input : burst.inputs) fillRandom(input, random.bits(), 0, 1023);
      for (auto& map : burst.maps) fillRandom(map, random.bits(), 0, 40);
      for (auto& t : burst.grid) {
        t = {{random.uniform(0.95f, 1.05f), 0.01f, random.uniform(-2.0f, 2.0f), 0.01f,
              random.uniform(0.95f, 1.05f), random.uniform(-2.0f, 2.0f), 0, 0, 1}};
      }
      for (int layer = 0; layer < 4; ++layer) {
        burst.transform(layer, 0, 0) = kIdentityTransform;  // The forward map of the rectangles.
      }
      const ZRWarpMergeJob job = [&] {
        ZRWarpMergeJob j = scaledJob(burst.planes(), burst.grid.data(), 59, 22);
        j.count = 3;
        return j;
      }();
      TestPlane<uint16_t> expected(59, 22);
      for (int32_t blockY = 0; blockY < 4; ++blockY) {
        for (int32_t blockX = 0; blockX < 4; ++blockX) {
          const ZRRect rect = zrWarpMerge16BlockArea(job, blockX, blockY).rect;
          referenceWarpBlock(
              referenceFor(burst, mode, samplingCode == 1, true, rect, blockX, blockY), expected);
        }
      }
      for (int cores : {1, 8, 0}) {
        SCOPED_TRACE("mode code " + std::to_string(modeCode) + ", sampling " +
                     std::to_string(samplingCode) + ", cores " + std::to_string(cores));
        std::fill(burst.output.begin(), burst.output.end(), 0);
        ASSERT_EQ(launch(burst, {modeCode, samplingCode, cores, false}), 0);
        ASSERT_TRUE(samePixels(burst.output, expected));
      }
    }
  }
}

TEST(Warp16Launch, TablesAndSecondSetsFollowTheFirstTable) {
  WarpBurst16 burst(2, 16, 4, 16, 4, 2);
  WarpBurst16 second(2, 16, 4, 16, 4, 2);
  for (auto& input : burst.inputs) std::fill(input.begin(), input.end(), 300);
  for (auto& input : second.inputs) std::fill(input.begin(), input.end(), 500);
  indexTable(burst);
  std::fill(second.lut.begin(), second.lut.end(), 7);
  // With a first table both sets go through their tables; without one both are written directly,
  // whatever the second table holds.
  ASSERT_EQ(launch(burst, {1, 0, 1, true}, second.planes(), second.lut.data), 0);
  EXPECT_EQ(burst.output.at(15, 3), 600);
  EXPECT_EQ(second.output.at(15, 3), 7);
  ASSERT_EQ(launch(burst, {1, 0, 1, false}, second.planes(), second.lut.data), 0);
  EXPECT_EQ(burst.output.at(15, 3), 300);
  EXPECT_EQ(second.output.at(15, 3), 500);
}

TEST(Warp16Launch, RefusesWhatItCannotWarp) {
  WarpBurst16 burst(2, 16, 4, 16, 4, 2);
  WarpBurst16 eleven(11, 16, 4, 16, 4, 11);
  WarpBurst16 noMaps(2, 16, 4, 16, 4, 2);
  noMaps.mapPointers[0] = nullptr;
  WarpBurst16 shortInput(2, 16, 4, 16, 4, 2);
  shortInput.table[1].height = 3;
  for (auto* b : {&burst, &eleven, &noMaps, &shortInput}) {
    std::fill(b->output.begin(), b->output.end(), 1);
  }
  EXPECT_EQ(launch(eleven, {}), 1);
  EXPECT_EQ(launch(noMaps, {}), 1);
  EXPECT_EQ(launch(shortInput, {}), 1);
  EXPECT_EQ(
      zrWarpMerge16FramesScaled(burst.planes(), nullptr, burst.weightMaps(), nullptr,
                                burst.grid.data(), 0, 0, 0, 0, 2, nullptr, nullptr, 1, 1, 0, 1, 1),
      1);
  EXPECT_EQ(zrWarpMerge16FramesScaled(burst.planes(), burst.planes(), burst.weightMaps(),
                                      burst.grid.data(), burst.grid.data(), 0, 0, 0, 0, 2,
                                      burst.lut.data, nullptr, 1, 1, 0, 1, 1),
            1);
  EXPECT_EQ(
      zrWarpMerge16FramesScaled(burst.planes(), nullptr, burst.weightMaps(), burst.grid.data(),
                                burst.grid.data(), 0, 0, 0, 0, 2, nullptr, nullptr, 1, 1, 0, 0, 1),
      1);
  for (auto* b : {&burst, &eleven, &noMaps, &shortInput}) {
    EXPECT_EQ(std::count(b->output.begin(), b->output.end(), 1), 64);
  }
}

}  // namespace
