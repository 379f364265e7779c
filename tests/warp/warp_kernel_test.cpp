#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/planes.h"
#include "support/random.h"
#include "warp/warp_dispatch.h"
#include "warp/warp_fixture.h"
#include "warp/warp_reference.h"

namespace {

constexpr int kModes[] = {kWarpFixedWeights, kWarpMapWeights, kWarpWeightedSum,
                          kWarpLayeredMapWeights};

int layersFor(int mode, int count) { return mode == kWarpLayeredMapWeights ? count + 1 : count; }

void warpBlock(const WarpBurst& burst, int mode, bool bilinear, bool direct, const ZRRect& rect,
               int32_t blockX = 0, int32_t blockY = 0) {
  const int32_t block = blockY * burst.blocksX + blockX;
  zrWarpMergeDispatch<kWarpMaxInputs>(
      burst.count, bilinear ? 1 : 0, mode, direct ? 1 : 0, burst.planes(), nullptr,
      burst.weightMaps(), &rect, burst.grid.data() + block, nullptr, burst.blocksX, burst.blocksY,
      blockX, blockY, direct ? nullptr : burst.lut.data, nullptr);
}

// The table entry that a kernel with a table writes, read back through two tables that hold the
// low and the high byte of each index.
int indexWritten(WarpBurst& burst, int mode, bool bilinear, const ZRRect& rect, int x, int y) {
  int index = 0;
  for (int shift : {0, 8}) {
    for (int i = 0; i < burst.lut.width; ++i) burst.lut.at(i, 0) = static_cast<uint8_t>(i >> shift);
    warpBlock(burst, mode, bilinear, false, rect);
    index |= burst.output.at(x, y) << shift;
  }
  return index;
}

std::vector<int> values(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> all;
  for (const auto& [value, repeat] : runs)
    all.insert(all.end(), static_cast<size_t>(repeat), value);
  return all;
}

// Every count, mode and flag pair against the plain statement of the kernel, on random planes of
// exact size whose transforms reach past the edges, over a 2 x 2 grid of differing blocks.
TEST(WarpKernel, EveryMemberMatchesThePlainStatement) {
  for (int count = 1; count <= kWarpMaxInputs; ++count) {
    for (int mode : kModes) {
      for (int flags = 0; flags < 4; ++flags) {
        const bool bilinear = (flags & 1) != 0;
        const bool direct = (flags & 2) != 0;
        const uint32_t seed = static_cast<uint32_t>((count * 4 + mode) * 4 + flags);
        Random random(seed);
        const int32_t width = 150 + count % 7;
        const int32_t height = 7 + count % 2;
        WarpBurst burst(count, width, height, width / 4 + 1 + count % 2, height / 4 + 1,
                        layersFor(mode, count), 2, 2);
        for (auto& input : burst.inputs) fillRandom(input, random.bits());
        const int mapMax = mode == kWarpWeightedSum ? 255 : 7;
        for (auto& map : burst.maps) {
          fillRandom(map, random.bits(), 0, mapMax);
        }
        fillRandom(burst.lut, random.bits());
        // Each layer's blocks differ a little, so that the corners blend. Of three bursts, one has
        // steps of all lengths, some too long for the vector paths, one steps below 7/8 pixel,
        // and one steps near a pixel.
        const int steps = static_cast<int>(seed % 3);
        for (int layer = 0; layer < layersFor(mode, count); ++layer) {
          float scale = random.uniform(0.88f, 1.1f);
          if (steps == 0) {
            scale = random.between(0, 7) == 0 ? random.uniform(2.0f, 2.4f)
                                              : random.uniform(0.6f, 1.35f);
          } else if (steps == 1) {
            scale = random.uniform(0.6f, 0.85f);
          }
          const float shiftX = random.uniform(-3.0f, 4.0f);
          const float shiftY = random.uniform(-1.0f, 1.5f);
          for (int block = 0; block < 4; ++block) {
            burst.transform(layer, block % 2, block / 2) = {
                {scale + random.uniform(-0.01f, 0.01f), random.uniform(-0.005f, 0.005f),
                 shiftX + random.uniform(-0.3f, 0.3f), random.uniform(-0.002f, 0.002f),
                 random.uniform(0.98f, 1.02f), shiftY + random.uniform(-0.2f, 0.2f), 0, 0, 1}};
          }
        }
        if (random.between(0, 5) == 0) burst.transform(0, 1, 1).m[0] = -1.0f;

        TestPlane<> expected(width, height);
        for (int32_t blockY = 0; blockY < 2; ++blockY) {
          for (int32_t blockX = 0; blockX < 2; ++blockX) {
            const ZRRect rect{blockX * width / 2, blockY * height / 2, (blockX + 1) * width / 2 - 1,
                              (blockY + 1) * height / 2 - 1};
            warpBlock(burst, mode, bilinear, direct, rect, blockX, blockY);
            ReferenceBlock block{{},       {},     burst.grid.data() + blockY * 2 + blockX,
                                 2,        2,      blockX,
                                 blockY,   rect,   mode,
                                 bilinear, direct, burst.lut.data};
            for (auto& input : burst.inputs) block.inputs.push_back(&input);
            for (auto& map : burst.maps) block.maps.push_back(&map);
            referenceWarpBlock(block, expected);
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

// Constant planes and maps on a 128 x 4 plane with 33 x 4 maps (s = 0.25), identity transforms and
// the rectangle {0, 0, 64, 1}: pixel (0, 0) comes from the lanes and (64, 1) from the per-pixel
// path. Lanes and pixels may differ by one where the blend is an exact half.
TEST(WarpKernel, ConstantBurstsGiveTheirWorkedBlends) {
  const struct {
    int count;
    int mode;
    std::vector<int> maps;
    std::vector<int> samples;
    int laneByte, pixelByte, laneIndex, pixelIndex;
  } cases[] = {
      {2, kWarpLayeredMapWeights, {3}, {255, 0}, 73, 73, 146, 146},
      {4, kWarpFixedWeights, {}, {0, 0, 0, 255}, 159, 159, 638, 638},
      {7, kWarpMapWeights, {0, 0, 0, 0, 4, 5}, {0, 0, 0, 0, 4, 0, 7}, 1, 2, 10, 11},
      {7, kWarpMapWeights, values({{4, 1}, {5, 5}}), values({{2, 1}, {0, 5}, {5, 1}}), 5, 5, 32,
       31},
      {9, kWarpMapWeights, values({{0, 4}, {4, 1}, {5, 3}}),
       values({{0, 3}, {7, 1}, {4, 1}, {0, 4}}), 1, 2, 13, 14},
      {15, kWarpLayeredMapWeights, values({{5, 12}, {1, 1}, {0, 1}}),
       values({{0, 12}, {1, 1}, {0, 1}, {23, 1}}), 9, 9, 128, 127},
      {7, kWarpWeightedSum, values({{2, 6}, {3, 1}}), values({{0, 6}, {255, 1}}), 64, 51, 446, 357},
      {15, kWarpWeightedSum, values({{121, 2}, {0, 13}}), values({{1, 1}, {2, 1}, {0, 13}}), 1, 1,
       22, 23},
      // Lane sums of 12 x 254 x 255 need more than 16 bits.
      {12, kWarpWeightedSum, values({{255, 12}}), values({{255, 12}}), 255, 255, 3060, 3060},
  };
  for (const auto& c : cases) {
    for (bool bilinear : {false, true}) {
      SCOPED_TRACE("count " + std::to_string(c.count) + ", mode " + std::to_string(c.mode) +
                   (bilinear ? ", bilinear" : ", nearest"));
      WarpBurst burst(c.count, 128, 4, 33, 4, layersFor(c.mode, c.count));
      for (int k = 0; k < c.count; ++k) {
        std::fill(burst.inputs[k].begin(), burst.inputs[k].end(), c.samples[k]);
      }
      for (size_t k = 0; k < c.maps.size(); ++k) {
        std::fill(burst.maps[k].begin(), burst.maps[k].end(), c.maps[k]);
      }
      const ZRRect rect{0, 0, 64, 1};
      warpBlock(burst, c.mode, bilinear, true, rect);
      EXPECT_EQ(+burst.output.at(0, 0), c.laneByte);
      EXPECT_EQ(+burst.output.at(64, 1), c.pixelByte);
      EXPECT_EQ(indexWritten(burst, c.mode, bilinear, rect, 0, 0), c.laneIndex);
      EXPECT_EQ(indexWritten(burst, c.mode, bilinear, rect, 64, 1), c.pixelIndex);
    }
  }
}

// Long bursts on 256 x 8 inputs with 65 x 8 maps and the rectangle {0, 0, 64, 2}: the lanes write
// row 0, the per-pixel path the tail row 2.
TEST(WarpKernel, LongBurstsGiveTheirWorkedBlends) {
  struct Level {
    int first, last, value;  // Inputs or maps first to last hold the value.
  };
  enum class Plane { kLevels, kStepAtZero, kSlope16, kRamp };
  struct Case {
    const char* name;
    int count, mode;
    bool bilinear, direct;
    std::vector<Level> inputs, maps;
    Plane plane;
    float scale, shift;
    std::vector<int> lane, pixel;  // From x = 0; bytes, or table indices when not direct.
  };
  const Case cases[] = {
      {"base frame and one other",
       42,
       kWarpMapWeights,
       false,
       true,
       {{0, 0, 100}, {41, 41, 200}},
       {{1, 40, 5}},
       Plane::kLevels,
       1,
       0,
       {150},
       {150}},
      {"the same through a table",
       42,
       kWarpMapWeights,
       true,
       false,
       {{0, 0, 100}, {41, 41, 200}},
       {{1, 40, 5}},
       Plane::kLevels,
       1,
       0,
       {6300},
       {6300}},
      {"all 255 of 50",
       50,
       kWarpMapWeights,
       false,
       false,
       {{0, 49, 255}},
       {},
       Plane::kLevels,
       1,
       0,
       {12750},
       {12750}},
      {"an exact half",
       36,
       kWarpMapWeights,
       false,
       true,
       {{0, 0, 54}},
       {},
       Plane::kLevels,
       1,
       0,
       {1},
       {2}},
      {"just below a half",
       46,
       kWarpMapWeights,
       true,
       true,
       {{0, 0, 69}},
       {},
       Plane::kLevels,
       1,
       0,
       {1},
       {1}},
      {"fixed weights",
       50,
       kWarpFixedWeights,
       false,
       true,
       {{0, 48, 100}, {49, 49, 200}},
       {},
       Plane::kLevels,
       1,
       0,
       {109},
       {109}},
      {"fixed weights through a table",
       50,
       kWarpFixedWeights,
       true,
       false,
       {{0, 48, 100}, {49, 49, 200}},
       {},
       Plane::kLevels,
       1,
       0,
       {5463},
       {5463}},
      {"fixed weights at a half",
       48,
       kWarpFixedWeights,
       false,
       true,
       {{0, 0, 78}},
       {},
       Plane::kLevels,
       1,
       0,
       {1},
       {2}},
      {"bilinear, step 1",
       45,
       kWarpMapWeights,
       true,
       true,
       {},
       {},
       Plane::kStepAtZero,
       1,
       0.3f,
       {63},
       {76}},
      {"bilinear, step 1/2",
       45,
       kWarpMapWeights,
       true,
       true,
       {},
       {},
       Plane::kStepAtZero,
       0.5f,
       0.3f,
       {71},
       {76}},
      {"bilinear, narrow steps",
       49,
       kWarpMapWeights,
       true,
       true,
       {},
       {},
       Plane::kSlope16,
       0.75f,
       0.5f,
       {8, 20, 32, 44, 56, 68, 80, 92},
       {8, 20, 32, 44, 56, 68, 80, 92}},
      {"bilinear, wide steps",
       49,
       kWarpMapWeights,
       true,
       true,
       {},
       {},
       Plane::kSlope16,
       1.25f,
       0.25f,
       {4, 24, 44, 64, 84, 104, 124, 144},
       {4, 24, 44, 64, 84, 104, 124, 144}},
      {"nearest lanes saturate",
       49,
       kWarpMapWeights,
       false,
       true,
       {},
       {},
       Plane::kRamp,
       2068.0f / 2048.0f,
       15.0f / 32.0f,
       {0, 1, 2, 3, 5, 6, 7, 7},
       {0, 1, 2, 3, 5, 6, 7, 8}},
      // Map 0 is 0 in column 3 alone, and the extra layer is shifted by 10.
      {"layered weights",
       47,
       kWarpLayeredMapWeights,
       true,
       true,
       {{0, 0, 200}, {46, 46, 100}},
       {{0, 46, 5}},
       Plane::kLevels,
       1,
       0,
       values({{150, 8}}),
       values({{150, 4}, {100, 4}})},
      {"weighted sum",
       38,
       kWarpWeightedSum,
       false,
       true,
       {{1, 1, 255}},
       {{0, 0, 1}, {1, 1, 3}},
       Plane::kLevels,
       1,
       0,
       {255},
       {191}},
      {"weighted sum of 7s through a table",
       46,
       kWarpWeightedSum,
       false,
       false,
       {{0, 45, 255}},
       {{0, 45, 7}},
       Plane::kLevels,
       1,
       0,
       {11730},
       {11730}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WarpBurst burst(c.count, 256, 8, 65, 8, layersFor(c.mode, c.count));
    for (const Level& level : c.inputs) {
      for (int k = level.first; k <= level.last; ++k) {
        std::fill(burst.inputs[k].begin(), burst.inputs[k].end(), level.value);
      }
    }
    for (const Level& level : c.maps) {
      for (int k = level.first; k <= level.last; ++k) {
        std::fill(burst.maps[k].begin(), burst.maps[k].end(), level.value);
      }
    }
    if (c.plane != Plane::kLevels) {
      const auto sample = [&](int x, int) {
        if (c.plane == Plane::kStepAtZero) return x == 0 ? 0 : 255;
        return c.plane == Plane::kSlope16 ? std::min(16 * x, 255) : x;
      };
      for (auto& input : burst.inputs) copyPixels(makePlane(256, 8, sample), input);
    }
    burst.setAllLayers(shiftAndScale(c.scale, c.shift));
    if (c.mode == kWarpLayeredMapWeights) {
      for (int y = 0; y < 8; ++y) burst.maps[0].at(3, y) = 0;
      burst.transform(c.count).m[2] = 10.0f;
    }
    const ZRRect rect{0, 0, 64, 2};
    if (c.direct) warpBlock(burst, c.mode, c.bilinear, true, rect);
    for (size_t i = 0; i < c.lane.size(); ++i) {
      const int x = static_cast<int>(i);
      if (c.direct) {
        EXPECT_EQ(+burst.output.at(x, 0), c.lane[i]) << "lane " << x;
        EXPECT_EQ(+burst.output.at(x, 2), c.pixel[i]) << "pixel " << x;
      } else {
        EXPECT_EQ(indexWritten(burst, c.mode, c.bilinear, rect, x, 0), c.lane[i]);
        EXPECT_EQ(indexWritten(burst, c.mode, c.bilinear, rect, x, 2), c.pixel[i]);
      }
    }
  }
}

// Rows put on planes chosen for them: map weights read per group and per pixel, the narrow step's
// true right-hand neighbour, the nearest lanes' saturation, and steps that the lanes' 8-bit
// offsets cannot hold, too long or negative, which the per-pixel path takes.
TEST(WarpKernel, RowsGiveTheirWorkedBytes) {
  enum class Plane { kTwoLevels, kSteep, kRamp };
  struct Case {
    const char* name;
    int count;
    bool bilinear;
    Plane plane;
    int mapColumn26;
    float scale, shift;
    ZRRect rect;
    std::vector<int> bytes;  // From x0 in row y0.
  };
  // clang-format off
  const Case cases[] = {
      {"group weights", 2, true, Plane::kTwoLevels, 5, 1, 0, {100, 0, 116, 1}, values({{100, 8}})},
      {"pixel weights", 2, true, Plane::kTwoLevels, 5, 1, 0, {100, 0, 107, 0},
       values({{150, 2}, {100, 4}, {150, 2}})},
      {"narrow step, last lane", 8, true, Plane::kSteep, 0, 0.87f, 31.0f / 32.0f, {0, 0, 64, 1},
       {29, 54, 80, 106, 133, 159, 184, 210}},
      {"nearest saturation", 2, false, Plane::kRamp, 0, 1.01f, 15.0f / 32.0f, {0, 0, 64, 1},
       {0, 1, 2, 3, 5, 6, 7, 7}},
      {"nearest step too long for the lanes", 2, false, Plane::kRamp, 0, 1.5f, 0, {0, 0, 64, 1},
       {0, 2, 3, 5, 6, 8, 9, 11}},
      {"bilinear step too long for the lanes", 2, true, Plane::kRamp, 0, 2.5f, 0, {0, 0, 64, 1},
       {0, 2, 5, 7, 10, 12, 15, 17}},
      {"mirrored", 2, false, Plane::kRamp, 0, -1.0f, 127.0f, {0, 0, 64, 1},
       {127, 126, 125, 124, 123, 122, 121, 120}},
      {"mirrored, bilinear", 2, true, Plane::kRamp, 0, -1.0f, 127.0f, {0, 0, 64, 1},
       {127, 126, 125, 124, 123, 122, 121, 120}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WarpBurst burst(c.count, 128, 4, 33, 4, c.count);
    for (int k = 0; k < c.count; ++k) {
      const auto sample = [&](int x, int) {
        if (c.plane == Plane::kTwoLevels) return k == 0 ? 200 : 100;
        return c.plane == Plane::kSteep ? std::min(255, 30 * x) : x;
      };
      copyPixels(makePlane(128, 4, sample), burst.inputs[k]);
    }
    for (int y = 0; y < 4; ++y) burst.maps[0].at(26, y) = static_cast<uint8_t>(c.mapColumn26);
    burst.setAllLayers(shiftAndScale(c.scale, c.shift));
    warpBlock(burst, kWarpMapWeights, c.bilinear, true, c.rect);
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ(+burst.output.at(c.rect.x0 + static_cast<int>(i), c.rect.y0), c.bytes[i])
          << "pixel " << i;
    }
  }
}

// Mode 0 is map weights with every byte 4, and layered weights whose extra layer repeats the last
// one are map weights, bit for bit.
TEST(WarpKernel, ModesAgreeWhereTheyShould) {
  for (int count : {2, 5, 9, 30}) {
    for (int flags = 0; flags < 4; ++flags) {
      const bool bilinear = (flags & 1) != 0;
      const bool direct = (flags & 2) != 0;
      SCOPED_TRACE("count " + std::to_string(count) + ", flags " + std::to_string(flags));
      WarpBurst burst(count, 150, 9, 38, 3, count + 1);
      Random random(static_cast<uint32_t>(count * 4 + flags));
      for (auto& input : burst.inputs) fillRandom(input, random.bits());
      fillRandom(burst.lut, random.bits());
      for (int k = 0; k < count; ++k) {
        burst.transform(k) = {{random.uniform(0.9f, 1.1f), 0.002f, random.uniform(0.0f, 3.0f),
                               0.001f, 1.0f, random.uniform(0.0f, 1.0f), 0, 0, 1}};
      }
      burst.transform(count) = burst.transform(count - 1);
      const ZRRect rect{0, 0, 149, 8};

      for (auto& map : burst.maps) std::fill(map.begin(), map.end(), 4);
      warpBlock(burst, kWarpMapWeights, bilinear, direct, rect);
      const TestPlane<> mapWeights = burst.output;
      warpBlock(burst, kWarpFixedWeights, bilinear, direct, rect);
      EXPECT_TRUE(samePixels(burst.output, mapWeights)) << "fixed weights";

      for (auto& map : burst.maps) fillRandom(map, random.bits(), 0, 5);
      warpBlock(burst, kWarpMapWeights, bilinear, direct, rect);
      const TestPlane<> mapWeightsAgain = burst.output;
      warpBlock(burst, kWarpLayeredMapWeights, bilinear, direct, rect);
      EXPECT_TRUE(samePixels(burst.output, mapWeightsAgain)) << "layered weights";
    }
  }
}

// Nearest sampling copies exactly through the identity, and so does bilinear sampling where the
// block's row span is a power of two, so that its blend of the corners is exact.
TEST(WarpKernel, IdentityCopiesTheInput) {
  for (bool bilinear : {false, true}) {
    WarpBurst burst(1, 150, 9, 2, 2, 1);
    fillRandom(burst.inputs[0], 21);
    warpBlock(burst, kWarpMapWeights, bilinear, true, {0, 0, 149, 8});
    EXPECT_TRUE(samePixels(burst.output, burst.inputs[0])) << bilinear;
  }
}

// The vector paths blend each lane with its true right-hand neighbour, so a flat plane stays flat
// at every step length.
TEST(WarpKernel, FlatPlanesStayFlat) {
  for (float step : {0.6f, 0.87f, 0.95f, 1.0f, 1.9f, 2.1f}) {
    for (int count : {1, 3}) {
      WarpBurst burst(count, 400, 6, 101, 2, count);
      for (auto& input : burst.inputs) std::fill(input.begin(), input.end(), 200);
      burst.setAllLayers(shiftAndScale(step, 0.4f, 0.3f));
      warpBlock(burst, kWarpMapWeights, true, true, {0, 0, 180, 5});
      const TestPlane<> flat(400, 6, 200);
      int written = 0;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x <= 180; ++x) written += burst.output.at(x, y) == 200;
      }
      EXPECT_EQ(written, 181 * 6) << "step " << step << ", count " << count;
    }
  }
}

// Positions left of, right of and below the input read its nearest edge sample: within the input
// the ramp gives trunc(x) back, outside it the edge column or row. Rows of 16 pixels keep to the
// per-pixel path.
TEST(WarpKernel, PositionsOutsideReadTheNearestEdge) {
  const struct {
    float shiftX, shiftY;
  } cases[] = {{-0.7f, 0.0f},  {-5.25f, 0.0f}, {88.3f, 0.0f},
               {150.0f, 0.0f}, {3.5f, 4.0f},   {0.0f, -3.0f}};
  const TestPlane<> ramp = makePlane(100, 6, [](int x, int y) { return x + 100 * (y % 2); });
  for (const auto& c : cases) {
    for (bool bilinear : {false, true}) {
      SCOPED_TRACE(std::to_string(c.shiftX) + ", " + std::to_string(c.shiftY) +
                   (bilinear ? ", bilinear" : ", nearest"));
      WarpBurst burst(1, 100, 6, 2, 2, 1);
      copyPixels(ramp, burst.inputs[0]);
      burst.setAllLayers(shiftAndScale(1.0f, c.shiftX, c.shiftY));
      for (int x0 : {0, 84}) warpBlock(burst, kWarpMapWeights, bilinear, true, {x0, 0, x0 + 15, 5});
      const float offset = bilinear ? 0.0f : 0.5f;
      for (int y = 0; y < 6; ++y) {
        for (int x : {0, 1, 2, 7, 12, 15, 84, 90, 99}) {
          const auto at = [&](float position, float last) {
            return static_cast<int>(std::clamp(position + offset, 0.0f, last));
          };
          const int column = at(static_cast<float>(x) + c.shiftX, 99.0f);
          const int row = at(static_cast<float>(y) + c.shiftY, 5.0f);
          ASSERT_EQ(+burst.output.at(x, y), column + 100 * (row % 2)) << x << ", " << y;
        }
      }
    }
  }
}

// Map reads stay inside map 0: the last rows of a 400 x 140 plane with a 100 x 35 map reach row
// 35, which is map row 34 read again; and a byte above 5 weighs as 5 does.
TEST(WarpKernel, WeightMapReadsStayInsideMapZero) {
  const struct {
    int mode;
    int count;
    int upperRows, lastRow;  // Map bytes.
    int firstOutput, lastOutput;
  } cases[] = {
      {kWarpMapWeights, 2, 5, 0, 200, 150},
      {kWarpMapWeights, 2, 200, 4, 200, 183},
      {kWarpLayeredMapWeights, 2, 5, 0, 200, 150},
      {kWarpWeightedSum, 1, 9, 0, 100, 0},
  };
  for (const auto& c : cases) {
    for (bool bilinear : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(c.mode) + (bilinear ? ", bilinear" : ", nearest"));
      WarpBurst burst(c.count, 400, 140, 100, 35, layersFor(c.mode, c.count));
      std::fill(burst.inputs[0].begin(), burst.inputs[0].end(), 100);
      if (c.count > 1) std::fill(burst.inputs[1].begin(), burst.inputs[1].end(), 200);
      std::fill(burst.maps[0].begin(), burst.maps[0].end(), c.upperRows);
      for (int x = 0; x < 100; ++x) burst.maps[0].at(x, 34) = static_cast<uint8_t>(c.lastRow);
      warpBlock(burst, c.mode, bilinear, true, {0, 0, 399, 139});
      EXPECT_EQ(+burst.output.at(5, 0), c.firstOutput);
      for (int x : {0, 200, 399}) EXPECT_EQ(+burst.output.at(x, 139), c.lastOutput) << x;
    }
  }
}

// Blocks whose arithmetic would divide by zero: a weighted sum of weight 0 gives 0, or table
// entry 0; a block of one column has no step; a transform that collapses the row has no lanes.
TEST(WarpKernel, DegenerateBlocksAreDefined) {
  for (bool bilinear : {false, true}) {
    SCOPED_TRACE(bilinear ? "bilinear" : "nearest");
    WarpBurst burst(3, 150, 5, 38, 2, 3);
    for (auto& input : burst.inputs) fillRandom(input, 8);
    std::fill(burst.lut.begin(), burst.lut.end(), 9);
    burst.lut.at(0, 0) = 77;
    warpBlock(burst, kWarpWeightedSum, bilinear, true, {0, 0, 149, 4});
    EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), 0), 150 * 5);
    warpBlock(burst, kWarpWeightedSum, bilinear, false, {0, 0, 149, 4});
    EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), 77), 150 * 5);

    WarpBurst column(1, 150, 5, 2, 2, 1);
    fillRandom(column.inputs[0], 9);
    warpBlock(column, kWarpMapWeights, bilinear, true, {70, 0, 70, 4});
    for (int y = 0; y < 5; ++y) EXPECT_EQ(column.output.at(70, y), column.inputs[0].at(70, y));

    column.setAllLayers(shiftAndScale(0.0f, 33.0f));
    warpBlock(column, kWarpMapWeights, bilinear, true, {0, 0, 149, 4});
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 150; ++x) ASSERT_EQ(column.output.at(x, y), column.inputs[0].at(33, y));
    }
  }
}

}  // namespace
