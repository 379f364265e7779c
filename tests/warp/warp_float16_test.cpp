/*
 * Runs the two 16-bit warp launchers on small bursts and compares every output sample, or a count
 * of them, with values worked out by hand. A burst owns its planes and builds the records and
 * pointer tables that the launchers take. A test builds one, fills inputs and maps, sets
 * transforms where the identity will not do, calls run and then reads the output plane. Three
 * paths recur: interleaved input, mosaic input with nearest sampling, and mosaic input with
 * bilinear sampling, whose results are 8 times larger. The output is a mosaic on each of them, one
 * sample per site.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "support/planes.h"
#include "support/random.h"
#include "warp/warp_fixture.h"
#include "warp/warp_float16.h"

namespace {

// An interleaved input holds three samples per pixel, a mosaic input one sample per site, with the
// channel given by channelAt.
enum class Layout { kInterleaved, kMosaic };

// These two values go to the launchers as they stand, as the sampling code.
constexpr int kBilinear = 1;
constexpr int kNearest = 0;

// The channel of mosaic site (x, y).
int channelAt(int x, int y) {
  // Sites with an even x + y are channel 1, half of the plane. The rest split by row: (1, 0) is
  // channel 0 and (0, 1) is channel 2.
  if ((x + y) % 2 == 0) return 1;
  return y % 2 == 0 ? 0 : 2;
}

// Guarded inputs, output and maps for the float warp, identity transforms.
struct FloatBurst {
  // Builds planes first, then records that hold their data pointers, then pointers to those
  // records. A copied burst would still point into the planes and records of the first, so bursts
  // are built in place. The grid keeps at least one layer even for a count of 0.
  FloatBurst(Layout layout, int32_t count, int32_t width, int32_t height, int32_t mapWidth,
             int32_t mapHeight, int32_t blocksX = 1, int32_t blocksY = 1)
      : layout(layout),
        count(count),
        width(width),
        height(height),
        blocksX(blocksX),
        blocksY(blocksY),
        output(width, height),
        grid(static_cast<size_t>(std::max(count, 1) * blocksX * blocksY), kIdentityTransform) {
    // Only the inputs widen for the interleaved layout; the output has one sample per site in
    // both.
    const int32_t samplesPerRow = layout == Layout::kInterleaved ? 3 * width : width;
    for (int32_t k = 0; k < count; ++k) inputs.emplace_back(samplesPerRow, height);
    for (int32_t k = 0; k < count; ++k) maps.emplace_back(mapWidth, mapHeight);
    for (auto& map : maps) mapPointers.push_back(&map);
    // The record's width counts pixels in both layouts, although an interleaved row holds three
    // times as many samples.
    for (auto& input : inputs) records.push_back({width, height, {0, 0}, input.data});
    outputRecord = {width, height, {0, 0}, output.data};
    // The mosaic launcher has no output argument: it takes one table with the inputs first and the
    // output after them, at index count.
    if (layout == Layout::kMosaic) records.push_back(outputRecord);
    // Taken only once records is complete, because a later push_back could move the elements and
    // leave these pointers dangling.
    for (auto& record : records) recordPointers.push_back(&record);
  }

  // The grid runs by layer, then block row, then block column. With 4 x 3 blocks, layer 1 at block
  // (2, 1) is entry (1 x 3 + 1) x 4 + 2 = 18.
  ZRTransform3x3& transform(int32_t layer, int32_t blockX = 0, int32_t blockY = 0) {
    return grid[static_cast<size_t>((layer * blocksY + blockY) * blocksX + blockX)];
  }
  void setAllLayers(const ZRTransform3x3& t) { std::fill(grid.begin(), grid.end(), t); }

  // Sets every input's sample (or channel) at (x, y) to value(k, x, y, channel).
  template <class Value>
  void fill(const Value& value) {
    // Values are asked for in a fixed order, input by input and row by row, so a callback that
    // draws from a seeded generator gives the same planes each time.
    for (int32_t k = 0; k < count; ++k) {
      auto& input = inputs[static_cast<size_t>(k)];
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          if (layout == Layout::kMosaic) {
            input.at(x, y) = static_cast<uint16_t>(value(k, x, y, channelAt(x, y)));
          } else {
            for (int c = 0; c < 3; ++c) {
              input.at(3 * x + c, y) = static_cast<uint16_t>(value(k, x, y, c));
            }
          }
        }
      }
    }
  }
  void fillMaps(int value) {
    for (auto& map : maps) std::fill(map.begin(), map.end(), value);
  }

  // Launches the warp over the whole plane and returns the launcher's code. A negative
  // countArgument means the burst's own count, which leaves 0 free to be handed over as a real
  // count.
  int32_t run(int32_t samplingCode, int32_t cores = 1, int32_t modeCode = 4,
              int32_t countArgument = -1) {
    const int32_t n = countArgument < 0 ? count : countArgument;
    if (layout == Layout::kInterleaved) {
      return zrWarpFloat16(recordPointers.data(), width, &outputRecord, mapPointers.data(), nullptr,
                           grid.data(), 0, width - 1, 0, height - 1, n, nullptr, cores, modeCode,
                           samplingCode, blocksX, blocksY);
    }
    return zrWarpFloat16Bayer(records.data(), mapPointers.data(), nullptr, grid.data(), 0,
                              width - 1, 0, height - 1, n, nullptr, cores, modeCode, samplingCode,
                              blocksX, blocksY);
  }

  Layout layout;
  int32_t count;
  int32_t width;
  int32_t height;
  int32_t blocksX;
  int32_t blocksY;
  // A deque, since emplace_back leaves earlier elements where they are; maps relies on the same
  // for the addresses in mapPointers.
  std::deque<TestPlane<uint16_t>> inputs;
  TestPlane<uint16_t> output;
  std::deque<TestPlane<>> maps;
  std::vector<const ZRGrayImage*> mapPointers;
  std::vector<ZRPlane16> records;
  std::vector<const ZRPlane16*> recordPointers;
  ZRPlane16 outputRecord{};
  std::vector<ZRTransform3x3> grid;
};

// Labels a failure. The sampling code is left out for interleaved bursts, which the launcher warps
// with the bilinear code only.
std::string name(Layout layout, int samplingCode) {
  if (layout == Layout::kInterleaved) return "interleaved";
  return samplingCode == kBilinear ? "mosaic bilinear" : "mosaic nearest";
}

// One input through identity transforms: the interleaved warp takes each site's channel, the
// nearest path copies, and the bilinear path writes 8 times the sample where the first row of
// map 0, at a quarter of the cell's column, is not 5.
TEST(FloatWarp, OneInputCopiesTheMosaic) {
  for (const auto& [layout, samplingCode] : {std::pair{Layout::kInterleaved, kBilinear},
                                             {Layout::kMosaic, kNearest},
                                             {Layout::kMosaic, kBilinear}}) {
    SCOPED_TRACE(name(layout, samplingCode));
    FloatBurst burst(layout, 1, 16, 6, 16, 6);
    Random random(11);
    // The top value keeps the gain of 8 in range: 8 x 8191 = 65528, just under 65535.
    burst.fill([&](int, int, int, int) { return random.between(0, 8191); });
    burst.maps[0].at(1, 0) = 5;
    burst.maps[0].at(2, 1) = 5;  // Not the first row: never read.
    ASSERT_EQ(burst.run(samplingCode), 0);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 16; ++x) {
        const auto& input = burst.inputs[0];
        int expected =
            layout == Layout::kInterleaved ? input.at(3 * x + channelAt(x, y), y) : input.at(x, y);
        if (layout == Layout::kMosaic && samplingCode == kBilinear) {
          // x / 2 * 2 is the first column of the 2 x 2 cell. Columns 4 to 7 land on map column 1,
          // whose byte 5 leaves no weight, so they give 0 in every row. Columns 8 to 11 would also
          // be 0 if map row 1 were read.
          expected = (x / 2 * 2) / 4 == 1 ? 0 : 8 * expected;
        }
        ASSERT_EQ(burst.output.at(x, y), expected) << x << ", " << y;
      }
    }
  }
}

// Flat inputs and maps: every quotient truncates.
TEST(FloatWarp, WeightsBlendTheInputs) {
  // An input weighs 5 less its map byte, and 5 where no byte is listed. The gain of 8 comes before
  // the division: 8 x 601 / 3 truncates to 1602, where 8 x 200 would give 1600. Bytes 1 and 3
  // weigh 4 and 2, so 8 x (400 + 400) / 6 gives 1066. When all weights are 0 the result is 0.
  const struct {
    Layout layout;
    int samplingCode;
    std::vector<int> samples;
    std::vector<int> maps;
    float shift;
    int expected;
  } cases[] = {
      {Layout::kInterleaved, kBilinear, {100, 200, 301}, {0, 0}, 0.0f, 200},
      {Layout::kMosaic, kNearest, {100, 200, 301}, {0, 0}, 0.0f, 200},
      {Layout::kMosaic, kBilinear, {100, 200, 301}, {0, 0, 0}, 0.0f, 1602},
      // (3 x 100 + 5 x 7) / 8 = 41.875.
      {Layout::kInterleaved, kBilinear, {100, 7}, {2}, 0.0f, 41},
      {Layout::kMosaic, kNearest, {100, 7}, {2}, 0.0f, 41},
      {Layout::kMosaic, kBilinear, {100, 200}, {1, 3}, 0.0f, 1066},
      // A byte above 5 counts as 5.
      {Layout::kInterleaved, kBilinear, {100, 7}, {9}, 0.0f, 7},
      {Layout::kMosaic, kBilinear, {100, 200}, {5, 7}, 0.0f, 0},
      // 8 x 10000 saturates; 65535 between four taps needs the unsigned sum.
      {Layout::kMosaic, kBilinear, {10000}, {0}, 0.5f, 65535},
      {Layout::kInterleaved, kBilinear, {65535}, {}, 0.5f, 65535},
      {Layout::kMosaic, kNearest, {65535, 65535}, {0}, 0.5f, 65535},
  };
  for (const auto& c : cases) {
    const int count = static_cast<int>(c.samples.size());
    SCOPED_TRACE(name(c.layout, c.samplingCode) + ", count " + std::to_string(count));
    FloatBurst burst(c.layout, count, 12, 6, 12, 6);
    burst.fill([&](int k, int, int, int) { return c.samples[static_cast<size_t>(k)]; });
    for (size_t k = 0; k < c.maps.size(); ++k) {
      std::fill(burst.maps[k].begin(), burst.maps[k].end(), c.maps[k]);
    }
    burst.setAllLayers(shiftAndScale(1.0f, c.shift, c.shift));
    ASSERT_EQ(burst.run(c.samplingCode), 0);
    // 72 is the full 12 x 6 plane, so a single differing sample fails the case.
    EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), c.expected), 72);
  }
}

// Every count on every path: flat inputs with maps of 0 give the truncated mean (8 times it on the
// mosaic bilinear path).
TEST(FloatWarp, EveryCountGivesTheMean) {
  for (const auto& [layout, samplingCode] : {std::pair{Layout::kInterleaved, kBilinear},
                                             {Layout::kMosaic, kNearest},
                                             {Layout::kMosaic, kBilinear}}) {
    for (int count = 1; count <= kWarpMaxInputs16; ++count) {
      SCOPED_TRACE(name(layout, samplingCode) + ", count " + std::to_string(count));
      FloatBurst burst(layout, count, 10, 4, 10, 4, 2, 2);
      burst.fill([](int k, int, int, int) { return 100 + 37 * k; });
      ASSERT_EQ(burst.run(samplingCode, 2), 0);
      // The sum of 100 + 37k for k below count: for 4 inputs, 400 + 222 = 622.
      const int sum = 100 * count + 37 * count * (count - 1) / 2;
      const int gain = layout == Layout::kMosaic && samplingCode == kBilinear ? 8 : 1;
      // gain * sum is evaluated before the division, as in the warp: 8 x 622 / 4 = 1244, while 8
      // times the truncated mean 155 would be 1240.
      EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), gain * sum / count), 40);
    }
  }
}

// Inputs that are linear on each channel's own sites, shifted: each site reads its own channel's
// lattice. The projective row is not read.
TEST(FloatWarp, ShiftsFollowEachChannelsLattice) {
  // Rises by 10 per column, so a shift of half a column adds 5. The 1000 per channel makes a
  // sample taken from another channel stand out.
  const auto linear = [](int x, int y, int channel) { return 10 * x + 100 * y + 1000 * channel; };
  const struct {
    Layout layout;
    int samplingCode;
    float shift;
    int gain;
    // Because the ramp climbs 10 per column, this number is added to the expected value directly.
    int expectedColumnShift10;  // Ten times the column the expected value is taken at, less x.
  } cases[] = {
      {Layout::kMosaic, kBilinear, 1.0f, 8, 10},
      {Layout::kMosaic, kNearest, 2.0f, 1, 20},
      {Layout::kInterleaved, kBilinear, 0.5f, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name(c.layout, c.samplingCode));
    FloatBurst burst(c.layout, 1, 16, 10, 16, 10);
    burst.fill([&](int, int x, int y, int channel) { return linear(x, y, channel); });
    burst.setAllLayers({{1, 0, c.shift, 0, 1, 0, 0.3f, -2.0f, 7.0f}});
    ASSERT_EQ(burst.run(c.samplingCode), 0);
    // The margins keep every read inside the plane, where edge clamping cannot bend the ramp.
    for (int y = 2; y < 7; ++y) {
      for (int x = 2; x < 12; ++x) {
        const int expected = linear(x, y, channelAt(x, y)) + c.expectedColumnShift10;
        ASSERT_EQ(burst.output.at(x, y), c.gain * expected) << x << ", " << y;
      }
    }
  }
}

// Positions far outside, or NaN, read the nearest site of the same channel (the nearest whole
// cell), on planes of odd size whose guard bytes catch any read or write outside.
TEST(FloatWarp, ReadsOutsideTakeTheirOwnChannel) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // The third transform mirrors, x' = 3 - x, so columns past 3 fall left of the plane while the
  // first ones stay inside.
  const ZRTransform3x3 transforms[] = {shiftAndScale(1.0f, -100.0f, -100.0f),
                                       shiftAndScale(1.0f, 100.0f, 100.0f),
                                       shiftAndScale(-1.0f, 3.0f, 0.0f),
                                       {{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 0, 0, 1}},
                                       kIdentityTransform};
  for (const auto& [layout, samplingCode] : {std::pair{Layout::kInterleaved, kBilinear},
                                             {Layout::kMosaic, kNearest},
                                             {Layout::kMosaic, kBilinear}}) {
    for (const auto& [width, height, blocks] : {std::tuple{7, 5, 1}, {12, 8, 1}, {11, 9, 3}}) {
      for (const auto& transform : transforms) {
        SCOPED_TRACE(name(layout, samplingCode) + ", " + std::to_string(width) + " x " +
                     std::to_string(height));
        FloatBurst burst(layout, 2, width, height, 4, 3, blocks, blocks);
        // Both inputs are equal and flat per channel, so neither position nor weights change the
        // result; only a read from the wrong channel can.
        burst.fill([](int, int, int, int channel) { return 100 * (channel + 1); });
        burst.setAllLayers(transform);
        ASSERT_EQ(burst.run(samplingCode), 0);
        const int gain = layout == Layout::kMosaic && samplingCode == kBilinear ? 8 : 1;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            ASSERT_EQ(burst.output.at(x, y), gain * 100 * (channelAt(x, y) + 1)) << x << ", " << y;
          }
        }
      }
    }
  }
}

TEST(FloatWarp, BlocksStartEvenAndLaterBlocksWin) {
  // Fields not set below stay zero; the rectangles compared are inclusive, so an 11 x 10 output
  // ends at (10, 9).
  ZRWarpMergeJob job{};
  job.blocksX = 2;
  job.blocksY = 2;
  job.outputWidth = 11;
  job.outputHeight = 10;
  job.scaledOutput = 1;
  job.samplingCode = kBilinear;
  // Row 1 starts at 5, so at 4; column 1 ends on an even 10, so it starts at 4 - 2.
  EXPECT_EQ(zrWarpFloat16BlockArea(job, 1, 1).rect, (ZRRect{2, 4, 10, 9}));
  EXPECT_EQ(zrWarpFloat16BlockArea(job, 1, 1).written, (ZRRect{2, 4, 10, 9}));
  // Block (0, 0) covers cells to column 5 and row 5, and writes what no later block covers.
  EXPECT_EQ(zrWarpFloat16BlockArea(job, 0, 0).rect, (ZRRect{0, 0, 5, 5}));
  // The next column starts at 2 and the next row at 4, so this block keeps columns 0 and 1 and
  // rows 0 to 3. Written areas that do not overlap make the result independent of the order in
  // which blocks finish.
  EXPECT_EQ(zrWarpFloat16BlockArea(job, 0, 0).written, (ZRRect{0, 0, 1, 3}));
  // One block column of odd width starts at 0, not -2.
  job.blocksX = 1;
  EXPECT_EQ(zrWarpFloat16BlockArea(job, 0, 0).rect.x0, 0);

  // Blocks whose transforms differ give one result for every core count.
  for (const auto& [layout, samplingCode] : {std::pair{Layout::kInterleaved, kBilinear},
                                             {Layout::kMosaic, kNearest},
                                             {Layout::kMosaic, kBilinear}}) {
    SCOPED_TRACE(name(layout, samplingCode));
    FloatBurst burst(layout, 3, 23, 13, 6, 4, 4, 3);
    Random random(3);
    burst.fill([&](int, int, int, int) { return random.between(0, 4000); });
    // The range goes one past 5, so the limit on map bytes is exercised too.
    for (auto& map : burst.maps) fillRandom(map, random.bits(), 0, 6);
    // Each layer and block gets its own transform, so a pixel written by the wrong block would
    // differ.
    for (auto& t : burst.grid) {
      t = {{random.uniform(0.9f, 1.1f), 0.02f, random.uniform(-1.0f, 1.0f), 0.02f,
            random.uniform(0.9f, 1.1f), random.uniform(-1.0f, 1.0f), 0, 0, 1}};
    }
    ASSERT_EQ(burst.run(samplingCode, 1), 0);
    const std::vector<uint16_t> oneCore = burst.output.values();
    for (int cores : {8, 0}) {
      // Cleared so that samples left from the previous run cannot pass for a new result.
      std::fill(burst.output.begin(), burst.output.end(), 0);
      ASSERT_EQ(burst.run(samplingCode, cores), 0);
      EXPECT_EQ(burst.output.values(), oneCore) << cores;
    }
  }
}

TEST(FloatWarp, RefusesOrIgnoresWhatItDoesNotWarp) {
  // Mode codes 3 and 1 return 0 without warping. The refusals return 1: a sampling code other than
  // 1 for interleaved input, a count of 0 or 11, or a missing map.
  const struct {
    Layout layout;
    int samplingCode;
    int modeCode;
    int count;  // Handed to the launcher.
    bool dropMap;
    int result;
  } cases[] = {
      {Layout::kMosaic, kBilinear, 3, 2, false, 0},
      {Layout::kInterleaved, kBilinear, 1, 2, false, 0},
      {Layout::kInterleaved, kNearest, 4, 2, false, 1},
      {Layout::kInterleaved, 2, 4, 2, false, 1},
      {Layout::kMosaic, kBilinear, 4, 0, false, 1},
      {Layout::kMosaic, kNearest, 4, 11, false, 1},
      {Layout::kInterleaved, kBilinear, 4, 0, false, 1},
      {Layout::kInterleaved, kNearest, 4, 11, false, 1},
      {Layout::kMosaic, kBilinear, 4, 2, true, 1},
      {Layout::kInterleaved, kBilinear, 4, 2, true, 1},
  };
  for (const auto& c : cases) {
    // Built with 11 inputs, so even the count of 11 has real records and maps behind it.
    FloatBurst burst(c.layout, 11, 8, 4, 8, 4);
    burst.fill([](int, int, int, int) { return 50; });
    std::fill(burst.output.begin(), burst.output.end(), 1);
    if (c.dropMap) burst.mapPointers[0] = nullptr;
    EXPECT_EQ(burst.run(c.samplingCode, 1, c.modeCode, c.count), c.result)
        << name(c.layout, c.samplingCode) << ", mode code " << c.modeCode;
    EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), 1), 32);
  }
  // The twins of both launchers do the same.
  FloatBurst mosaic(Layout::kMosaic, 1, 8, 4, 8, 4);
  FloatBurst interleaved(Layout::kInterleaved, 1, 8, 4, 8, 4);
  for (auto* burst : {&mosaic, &interleaved}) {
    burst->fill([](int, int, int, int) { return 50; });
  }
  // Nearest sampling, code 0, so the flat 50 comes back without the gain of 8. The four bounds are
  // 0 in both calls, yet all 32 samples are expected, so they do not limit what is written.
  EXPECT_EQ(zrWarpFloat16BayerTwin(mosaic.records.data(), mosaic.mapPointers.data(), nullptr,
                                   mosaic.grid.data(), 0, 0, 0, 0, 1, nullptr, 1, 4, 0, 1, 1),
            0);
  // The map table itself is null here: a single interleaved input is accepted without one.
  EXPECT_EQ(
      zrWarpFloat16Twin(interleaved.recordPointers.data(), 8, &interleaved.outputRecord, nullptr,
                        nullptr, interleaved.grid.data(), 0, 0, 0, 0, 1, nullptr, 1, 4, 1, 1, 1),
      0);
  EXPECT_EQ(std::count(mosaic.output.begin(), mosaic.output.end(), 50), 32);
  EXPECT_EQ(std::count(interleaved.output.begin(), interleaved.output.end(), 50), 32);
}

}  // namespace
