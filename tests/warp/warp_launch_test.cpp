/*
 * Checks how warp-and-merge work is divided among cores, and that the division never shows in the
 * output. Two layers are tested: the geometry that deals blocks, rows and rectangles to parts, and
 * the launchers that check their arguments, run the parts and return 0 or 1. The pixel tests share
 * one pattern: a direct dispatch or single-block call writes a reference into the output plane,
 * that plane is copied and cleared, and a launcher then has to reproduce it exactly. A plane table
 * holds the inputs followed by the output, and rectangles and clips include both end coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"
#include "warp/warp_dispatch.h"
#include "warp/warp_dispatch16.h"
#include "warp/warp_fixture.h"
#include "warp/warp_launch.h"
#include "warp/warp_single_rows.h"

namespace {

// Describes the same launch that launch() makes, with the grid serving as both forward and sample
// maps and the clip covering the whole output. The two must stay in step, because block areas
// computed from this job decide the reference pixels that the launcher is compared with.
ZRWarpMergeJob jobFor(const WarpBurst& burst, int32_t scaled) {
  ZRWarpMergeJob job{};
  job.blocksX = burst.blocksX;
  job.blocksY = burst.blocksY;
  job.outputWidth = burst.output.width;
  job.outputHeight = burst.output.height;
  job.forwardMaps = burst.grid.data();
  job.sampleMaps = burst.grid.data();
  job.count = burst.count;
  job.planesC = burst.planes();
  job.clipX0 = 0;
  job.clipX1 = burst.output.width - 1;
  job.clipY0 = 0;
  job.clipY1 = burst.output.height - 1;
  job.scaledOutput = scaled;
  return job;
}

// Runs a burst over its full output through the plain or the scaled launcher. The defaults give
// map weights, sampling code 0, no table and no second plane set. The grid is passed twice, as
// forward maps and as sample maps, which matches jobFor().
int32_t launch(const WarpBurst& burst, bool scaled, int32_t cores, int32_t modeCode = 1,
               int32_t samplingCode = 0, ZRWarpLut lut = nullptr,
               const ZRWarpPlaneTable* planesD = nullptr, ZRWarpLut lutD = nullptr) {
  const auto launcher = scaled ? zrWarpMergeFramesScaled : zrWarpMergeFrames;
  return launcher(burst.planes(), planesD, burst.weightMaps(), burst.grid.data(), burst.grid.data(),
                  0, burst.output.width - 1, 0, burst.output.height - 1, burst.count, lut, lutD,
                  cores, modeCode, samplingCode, burst.blocksX, burst.blocksY);
}

// Draws one sub-seed per plane from a single generator, so a seed reproduces the whole burst while
// the planes still differ from one another. mapMax bounds the values in the weight maps; the
// inputs and the table are filled without such a bound.
void randomise(WarpBurst& burst, uint32_t seed, int mapMax = 5) {
  Random random(seed);
  for (auto& input : burst.inputs) fillRandom(input, random.bits());
  for (auto& map : burst.maps) fillRandom(map, random.bits(), 0, mapMax);
  fillRandom(burst.lut, random.bits());
}

// Counts how often each block index is handed out; a gap shows as 0 and an overlap as 2. The cases
// include more parts than blocks, where some parts must come back empty.
TEST(WarpLaunch, SplitterDealsEveryBlockOnce) {
  const struct {
    int blocksX, blocksY, parts;
  } cases[] = {{4, 4, 1}, {4, 4, 32}, {4, 4, 7}, {2, 2, 32}};
  for (const auto& c : cases) {
    std::vector<int> dealt(static_cast<size_t>(c.blocksX * c.blocksY));
    for (int part = 0; part < c.parts; ++part) {
      ZRWarpMergeJob job{};
      job.blocksX = c.blocksX;
      job.blocksY = c.blocksY;
      zrWarpMergeSplitBlocks(part, c.parts, true, job);
      // An empty part is expressed as lastBlock below firstBlock, so this loop runs zero times for
      // it.
      for (int b = job.firstBlock; b <= job.lastBlock; ++b) ++dealt[static_cast<size_t>(b)];
      // With 16 blocks over 32 parts, the idle parts are interleaved with the busy ones instead of
      // trailing at the end: part 0 gets nothing, part 1 starts at block 0 and part 3 ends at
      // block 1.
      if (c.parts == 32 && c.blocksX == 4) {
        if (part == 0) {
          EXPECT_LT(job.lastBlock, job.firstBlock);
        } else if (part == 1) {
          EXPECT_EQ(job.firstBlock, 0);
        } else if (part == 3) {
          EXPECT_EQ(job.lastBlock, 1);
        }
      }
    }
    EXPECT_EQ(dealt, std::vector<int>(dealt.size(), 1)) << c.parts << " parts";
  }
}

TEST(WarpLaunch, BlockRectanglesFollowTheirRule) {
  WarpBurst plain(1, 8, 8, 2, 2, 1, 4, 4);
  ZRWarpMergeJob job = jobFor(plain, 0);
  // The rectangle is pure arithmetic on the job, so an 8 x 8 burst can stand under a 1000 x 750
  // output. Boundaries are index * size / 4 rounded down: rows 750 / 4 give 187, so block row 0
  // ends at 186, and 3 * 750 / 4 gives 562 as the top of block row 3.
  job.outputWidth = 1000;
  job.outputHeight = 750;
  job.clipX1 = 999;
  job.clipY1 = 749;
  EXPECT_EQ(zrWarpMergeBlockArea(job, 0, 0).rect, (ZRRect{0, 0, 249, 186}));
  EXPECT_EQ(zrWarpMergeBlockArea(job, 3, 3).rect, (ZRRect{750, 562, 999, 749}));
  // Column 1 spans 250 to 499 before clipping and is cut to 300 to 400. Column 3 starts at 750,
  // beyond the clip, and has to come back inverted, x0 above x1, which is how an empty rectangle
  // is recognised.
  job.clipX0 = 300;
  job.clipX1 = 400;
  EXPECT_EQ(zrWarpMergeBlockArea(job, 1, 0).rect, (ZRRect{300, 0, 400, 186}));
  const ZRRect outside = zrWarpMergeBlockArea(job, 3, 0).rect;
  EXPECT_GT(outside.x0, outside.x1);

  // Scaled, identity, an odd output width: the last column reaches one pixel left, and that pixel
  // is written by the last column alone.
  WarpBurst scaled(1, 101, 40, 2, 2, 1, 4, 4);
  job = jobFor(scaled, 1);
  // Column 3 would start at 3 * 101 / 4 = 75 and is lowered to 74. Column 2 still covers 50 to 74
  // as its rectangle, but its written area stops at 73, so pixel 74 has a single owner.
  const ZRWarpBlockArea last = zrWarpMergeBlockArea(job, 3, 1);
  EXPECT_EQ(last.rect, (ZRRect{74, 10, 100, 19}));
  EXPECT_EQ(last.written, last.rect);
  const ZRWarpBlockArea left = zrWarpMergeBlockArea(job, 2, 1);
  EXPECT_EQ(left.rect, (ZRRect{50, 10, 74, 19}));
  EXPECT_EQ(left.written, (ZRRect{50, 10, 73, 19}));

  // A scale with a centring offset carries input 0's edge to just short of the output's last row
  // and column, which the last blocks still reach.
  ZRGrayImage table[2] = {{4000, 3000, nullptr}, {1440, 1080, nullptr}};
  ZRTransform3x3 forward = shiftAndScale(0.36f, -0.32f, -0.32f);
  ASSERT_LT(-0.32f + 0.36f * 3000.0f, 1080.0f);
  // Input 0's far edge lands at 0.36 * 3000 - 0.32 = 1079.68 vertically and 0.36 * 4000 - 0.32 =
  // 1439.68 horizontally, which must still include row 1079 and column 1439. The job's clip still
  // ends at 100 and 39 from the smaller burst, so these values also show that the scaled rule
  // leaves the clip out of the block area.
  job.planesC = table;
  job.forwardMaps = &forward;
  job.outputWidth = 1440;
  job.outputHeight = 1080;
  EXPECT_EQ(zrWarpMergeBlockArea(job, 3, 3).rect.y1, 1079);
  EXPECT_EQ(zrWarpMergeBlockArea(job, 3, 3).rect.x1, 1439);
}

// Under the scaled rule each output pixel has at most one writer, also where a scale so small that
// a block column maps to nothing leaves the lowered last column reaching past its empty neighbour
// into the block before it; the lowered column then belongs to the last block.
TEST(WarpLaunch, ScaledBlocksWriteEachPixelOnce) {
  const struct {
    int inputWidth, outputWidth, blocksX;
    float scale;
  } cases[] = {{101, 101, 4, 1.0f}, {8, 3, 4, 0.3f}, {40, 7, 7, 0.16f}, {4000, 1921, 4, 0.48f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.inputWidth) + " to " + std::to_string(c.outputWidth));
    // Sizes alone matter here, so the planes carry no pixels. The table keeps the usual order,
    // input first and output after it, because the scaled rule derives its blocks from input 0's
    // size and the forward map.
    ZRGrayImage table[2] = {{c.inputWidth, 4, nullptr}, {c.outputWidth, 2, nullptr}};
    const ZRTransform3x3 forward = shiftAndScale(c.scale, 0.0f);
    ZRWarpMergeJob job{};
    job.blocksX = c.blocksX;
    job.blocksY = 1;
    job.outputWidth = c.outputWidth;
    job.outputHeight = 2;
    job.forwardMaps = &forward;
    job.count = 1;
    job.planesC = table;
    job.scaledOutput = 1;
    const ZRWarpBlockArea last = zrWarpMergeBlockArea(job, c.blocksX - 1, 0);
    std::vector<int> writers(static_cast<size_t>(c.outputWidth));
    for (int blockX = 0; blockX < c.blocksX; ++blockX) {
      const ZRRect written = zrWarpMergeBlockArea(job, blockX, 0).written;
      // A lowered first column can lie left of the plane, so counting starts at 0. A block that
      // maps to nothing has an inverted written area and adds no writers.
      for (int x = std::max(written.x0, 0); x <= written.x1; ++x) ++writers[static_cast<size_t>(x)];
    }
    EXPECT_EQ(writers, std::vector<int>(writers.size(), 1));
    // The last block writes its rectangle in full, apart from any part left of the plane. When
    // blocks overlap, it is the earlier block that gives up the column.
    EXPECT_EQ(last.written.x0, std::max(last.rect.x0, 0));
  }
}

// The row splitter hands every row that the blocks span to exactly one part, in order, and cuts
// no row pair of a block: a cut lies an even number of rows below the top of its block row.
TEST(WarpLaunch, RowSplitterDealsEveryRowOnceAndKeepsPairs) {
  const struct {
    int height, clipY0, clipY1, parts;
  } cases[] = {{750, 0, 749, 1}, {750, 0, 749, 32}, {37, 3, 30, 12}, {37, 0, 36, 32}, {9, 0, 8, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " rows, " << c.parts << " parts");
    const ZRGrayImage table[2] = {{100, c.height, nullptr}, {100, c.height, nullptr}};
    ZRWarpMergeJob job{};
    job.planesC = table;
    job.blocksX = 4;
    job.blocksY = 4;
    job.outputWidth = 100;
    job.outputHeight = c.height;
    job.clipX1 = 99;
    job.clipY0 = c.clipY0;
    job.clipY1 = c.clipY1;
    std::vector<int> dealt(static_cast<size_t>(c.height));
    // The first row not yet dealt. Each non-empty part must begin exactly here, which rules out
    // gaps, overlaps and parts that are out of order.
    int next = c.clipY0;
    for (int part = 0; part < c.parts; ++part) {
      // The splitter writes its result into the job, so every part gets a fresh copy and the
      // original stays usable for the block rectangles below.
      ZRWarpMergeJob copy = job;
      zrWarpMergeSplitRows(part, c.parts, true, copy);
      // Splitting by rows leaves the block range complete: all 16 blocks stay in every part, and
      // firstRow to lastRow is what limits the work.
      EXPECT_EQ(copy.firstBlock, 0);
      EXPECT_EQ(copy.lastBlock, 15);
      if (copy.firstRow > copy.lastRow) continue;
      EXPECT_EQ(copy.firstRow, next);
      next = copy.lastRow + 1;
      for (int y = copy.firstRow; y <= copy.lastRow; ++y) ++dealt[static_cast<size_t>(y)];
      for (int blockY = 0; blockY < 4; ++blockY) {
        // The pairs are counted from the clipped top of the block row. With height 37 and a clip
        // from row 3 to 30, block row 0 spans 3 to 8, so a part may start there at 3, 5 or 7, and
        // the next block row starts a new count at 9.
        const ZRRect rect = zrWarpMergeBlockArea(job, 0, blockY).rect;
        if (copy.firstRow < rect.y0 || copy.firstRow > rect.y1) continue;
        EXPECT_EQ((copy.firstRow - rect.y0) % 2, 0) << "part " << part << " at " << copy.firstRow;
      }
    }
    // After the last part nothing inside the clip may remain, even when the trailing parts were
    // empty and skipped above.
    EXPECT_EQ(next, c.clipY1 + 1);
    for (int y = 0; y < c.height; ++y) {
      EXPECT_EQ(dealt[static_cast<size_t>(y)], y >= c.clipY0 && y <= c.clipY1 ? 1 : 0) << y;
    }
  }
  ZRWarpMergeJob job{};
  job.blocksX = job.blocksY = 4;
  zrWarpMergeSplitRows(-1, 4, true, job);
  EXPECT_GT(job.firstRow, job.lastRow) << "a negative part";
}

// The output does not depend on the core count, with the pool and without: the parts' row bands
// give what the blocks give when each is warped whole, one after another in row-major order (so
// that under the scaled rule the column that two blocks share comes out as the later one writes
// it). Every mode that a launcher selects, both samplings, a table or none, fixed and run-time
// frame counts, short and tall blocks; some blocks drift too much for the 8-pixel paths.
TEST(WarpLaunch, OutputDoesNotDependOnCores) {
  // Divided into four block rows, 203 rows give blocks of 50 or 51 rows and 37 rows give blocks of
  // 9 or 10, so both even and odd block heights occur.
  const struct { int count, height; } counts[] = {{1, 203}, {3, 37}, {5, 203}, {9, 37}};
  for (const auto& c : counts) {
    for (int modeCode : {1, 2, 4}) {
      const ZRWarpMergeMode mode = zrWarpModeForCode(modeCode);
      // The layered mode takes one map layer more than there are inputs.
      const int layers = c.count + (mode == kWarpLayeredMapWeights ? 1 : 0);
      WarpBurst burst(c.count, 601, c.height, 151, c.height / 4 + 2, layers, 4, 4);
      randomise(burst, static_cast<uint32_t>(c.count * 10 + modeCode));
      Random random(static_cast<uint32_t>(11 + modeCode));
      for (auto& t : burst.grid) {
        t = shiftAndScale(random.uniform(0.95f, 1.05f), random.uniform(-1.0f, 1.0f),
                          random.uniform(-1.0f, 1.0f));
        // This coefficient moves the sampled row as x advances. At its limit of 0.05, the row
        // drifts by 30 over the 601 columns.
        if (random.between(0, 3) == 0) t.m[3] = random.uniform(-0.05f, 0.05f);
      }
      // The last input is left unwarped in all 16 blocks. With a single input this makes the whole
      // grid identity; with more inputs, warped and unwarped ones are merged together.
      for (int b = 0; b < 16; ++b) burst.transform(c.count - 1, b % 4, b / 4) = kIdentityTransform;
      for (bool scaled : {false, true}) {
        for (int sampling : {0, 1}) {
          const bool table = (c.count + sampling) % 2 == 0;
          SCOPED_TRACE(testing::Message()
                       << c.count << " inputs, mode code " << modeCode
                       << (scaled ? ", scaled" : ", plain") << (sampling ? ", bilinear" : "")
                       << (table ? ", table" : ""));
          const ZRWarpLut lut = table ? burst.lut.data : nullptr;
          const ZRWarpMergeJob job = jobFor(burst, scaled ? 1 : 0);
          std::fill(burst.output.begin(), burst.output.end(), 0);
          for (int b = 0; b < 16; ++b) {
            const ZRRect rect = zrWarpMergeBlockArea(job, b % 4, b / 4).rect;
            // No written area is passed, so a block fills its whole rectangle and a shared column
            // keeps the value of the block that comes later in this loop. Running the blocks in
            // another order would change the reference.
            zrWarpMergeDispatch<kWarpMaxInputs>(
                c.count, sampling, mode, table ? 0 : 1, burst.planes(), nullptr, burst.weightMaps(),
                &rect, burst.grid.data() + b, nullptr, 4, 4, b % 4, b / 4, lut, nullptr);
          }
          const TestPlane<> expected = burst.output;
          for (int cores : {1, 3, 8}) {
            std::fill(burst.output.begin(), burst.output.end(), 0);
            ASSERT_EQ(launch(burst, scaled, cores, modeCode, sampling, lut), 0);
            EXPECT_TRUE(samePixels(burst.output, expected)) << cores << " cores, no pool";
            // The pool must be created after the first launch and destroyed at the end of the
            // iteration. Otherwise the "no pool" launch of this or the next core count would find
            // a pool in place.
            ScopedPool pool(4);
            std::fill(burst.output.begin(), burst.output.end(), 0);
            ASSERT_EQ(launch(burst, scaled, cores, modeCode, sampling, lut), 0);
            EXPECT_TRUE(samePixels(burst.output, expected)) << cores << " cores on the pool";
          }
        }
      }
    }
  }
}

// One random geometry: the parts' row bands give what the blocks give when each is warped whole
// in row-major order. Sizes off the vector width, clips that start or end inside a block row,
// grids with more block rows than output rows, scales and offsets that leave blocks empty or cut
// at the plane's edge, frame counts with the count built in and counted at run time.
template <class Sample>
void expectBandsMatchWholeBlocks(uint32_t seed) {
  // Two-byte samples use the 16-bit functions, which are driven here through their scaled launcher
  // alone. That is why a wide geometry is always scaled, and why its input count stops at 10
  // instead of 50.
  constexpr bool kWide = sizeof(Sample) == 2;
  Random random(seed);
  const int count =
      random.between(0, 3) == 0 ? random.between(1, kWide ? 10 : 50) : random.between(1, 6);
  const int modeCode = std::vector<int>{0, 1, 2, 4}[static_cast<size_t>(random.between(0, 3))];
  const int layers = count + (modeCode == 4 ? 1 : 0);
  const int width = random.between(1, 150);
  const int height = random.between(1, 60);
  const int blocksX = random.between(1, 9);
  const int blocksY = random.between(0, 3) == 0 ? random.between(10, 70) : random.between(1, 6);
  const bool scaled = kWide || random.between(0, 1) == 1;
  const float scale = scaled ? random.uniform(0.3f, 2.0f) : 1.0f;
  // The product is rounded down and kept at 1 or more; a width of 1 at scale 0.3 would otherwise
  // give an output without columns.
  const int outputWidth = std::max(1, static_cast<int>(static_cast<float>(width) * scale));
  const int outputHeight = std::max(1, static_cast<int>(static_cast<float>(height) * scale));
  WarpBurstOf<Sample> burst(count, width, height, std::max(1, width / 4), std::max(1, height / 4),
                            layers, blocksX, blocksY);
  for (auto& input : burst.inputs) fillRandom(input, random.bits());
  for (auto& map : burst.maps) fillRandom(map, random.bits(), 0, random.between(5, 9));
  fillRandom(burst.lut, random.bits());
  TestPlane<Sample> output(outputWidth, outputHeight);
  // Replaces the table entry after the inputs, so the warp writes into a plane of the scaled size
  // instead of the burst's own output. This has to precede any use of planes() for warping.
  burst.table[static_cast<size_t>(count)] = output;
  for (auto& t : burst.grid) {
    // Sample maps lead from output back to input, hence the division by scale, while the forward
    // map below multiplies by it. Offsets of up to 9 pixels push samples over the input's edges.
    // The braced list evaluates its draws from left to right, so a seed gives the same geometry
    // every time.
    t = {{random.uniform(0.9f, 1.1f) / scale, random.uniform(-0.05f, 0.05f),
          random.uniform(-9.0f, 9.0f), random.between(0, 2) == 0 ? random.uniform(-0.1f, 0.1f) : 0,
          random.uniform(0.9f, 1.1f) / scale, random.uniform(-9.0f, 9.0f), 0, 0, 1}};
  }
  const ZRTransform3x3 forwardMap = {
      {scale, 0, random.uniform(-8.0f, 8.0f), 0, scale, random.uniform(-8.0f, 8.0f), 0, 0, 1}};
  const std::vector<ZRTransform3x3> forward(burst.grid.size(), forwardMap);
  ZRWarpMergeJob job{};
  job.blocksX = blocksX;
  job.blocksY = blocksY;
  job.outputWidth = outputWidth;
  job.outputHeight = outputHeight;
  job.clipX1 = outputWidth - 1;
  job.clipY1 = outputHeight - 1;
  if (random.between(0, 1) == 1) {
    job.clipX0 = random.between(0, outputWidth - 1);
    // The upper bounds may equal the output size, one past the last column or row. The merge
    // launchers have to accept such a clip and still give the reference pixels.
    job.clipX1 = random.between(job.clipX0, outputWidth);
    job.clipY0 = random.between(0, outputHeight - 1);
    job.clipY1 = random.between(job.clipY0, outputHeight);
  }
  job.scaledOutput = scaled ? 1 : 0;
  job.forwardMaps = forward.data();
  job.count = count;
  const int sampling = random.between(0, 1);
  const Sample* lut = random.between(0, 1) == 1 ? burst.lut.data : nullptr;
  SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << count << " inputs of " << width
                                  << " x " << height << " to " << outputWidth << " x "
                                  << outputHeight << ", " << blocksX << " x " << blocksY
                                  << " blocks, mode code " << modeCode << ", sampling " << sampling
                                  << (lut ? ", table" : "") << ", rows " << job.clipY0 << " to "
                                  << job.clipY1);
  const ZRWarpMergeMode mode = zrWarpModeForCode(modeCode);
  // Takes the area function and the dispatch as arguments, so one loop serves both sample widths.
  // It passes the written area along with the rectangle, so a shared column is left to its owner.
  // The job's planes must be set before it runs, as the area functions read the job.
  const auto warpWholeBlocks = [&](auto blockArea, auto dispatch) {
    for (int32_t block = 0; block < blocksX * blocksY; ++block) {
      const int32_t blockX = block % blocksX;
      const int32_t blockY = block / blocksX;
      const ZRWarpBlockArea area = blockArea(job, blockX, blockY);
      dispatch(count, sampling, mode, lut ? 0 : 1, burst.planes(), nullptr, burst.weightMaps(),
               &area.rect, burst.grid.data() + block, forward.data() + block, blocksX, blocksY,
               blockX, blockY, lut, nullptr, &area.written);
    }
  };
  // The branch for the other sample width is discarded at compile time, which is needed because
  // planesC and planesC16 take different plane types.
  if constexpr (kWide) {
    job.planesC16 = burst.planes();
    warpWholeBlocks(zrWarpMerge16BlockArea, zrWarpMerge16Dispatch<kWarpMaxInputs16>);
  } else {
    job.planesC = burst.planes();
    warpWholeBlocks(zrWarpMergeBlockArea, zrWarpMergeDispatch<kWarpMaxInputs>);
  }
  const TestPlane<Sample> expected = output;
  for (const int cores : {2, 3, 8}) {
    for (const bool pooled : {false, true}) {
      std::fill(output.begin(), output.end(), 0);
      // An optional keeps the pool's lifetime inside one pass: it exists only when pooled is set
      // and is gone before the next launch without a pool.
      std::optional<ScopedPool> pool;
      if (pooled) pool.emplace(3);
      const auto launch = [&](auto launcher) {
        return launcher(burst.planes(), nullptr, burst.weightMaps(), forward.data(),
                        burst.grid.data(), job.clipX0, job.clipX1, job.clipY0, job.clipY1, count,
                        lut, nullptr, cores, modeCode, sampling, blocksX, blocksY);
      };
      if constexpr (kWide) {
        ASSERT_EQ(launch(zrWarpMerge16FramesScaled), 0);
      } else {
        ASSERT_EQ(launch(scaled ? zrWarpMergeFramesScaled : zrWarpMergeFrames), 0);
      }
      ASSERT_TRUE(samePixels(output, expected))
          << cores << " cores" << (pooled ? " on the pool" : "");
    }
  }
}

TEST(WarpLaunch, RowBandsMatchWholeBlocksOnRandomGeometries) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    expectBandsMatchWholeBlocks<uint8_t>(seed);
    expectBandsMatchWholeBlocks<uint16_t>(seed);
    // A fatal assertion returns only from the helper that raised it. Without this check the
    // remaining seeds would go on running after the first mismatch.
    if (HasFatalFailure()) return;
  }
}

// Mode codes 4 and 2 select layered weights and the weighted sum, all others map weights;
// sampling code 1 alone is bilinear; a table, when given, serves the first plane set.
TEST(WarpLaunch, CodesSelectModeSamplingAndOutput) {
  const struct {
    int modeCode, mode, samplingCode;
    bool bilinear;
    bool table;
  } cases[] = {
      {4, kWarpLayeredMapWeights, 1, true, false}, {2, kWarpWeightedSum, 0, false, true},
      {0, kWarpMapWeights, 2, false, false},       {1, kWarpMapWeights, 1, true, true},
      {7, kWarpMapWeights, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modeCode);
    WarpBurst burst(3, 80, 9, 21, 3, 4);
    randomise(burst, static_cast<uint32_t>(c.modeCode), 9);
    burst.transform(1) = shiftAndScale(1.02f, 0.4f, 0.3f);
    ASSERT_EQ(
        launch(burst, false, 2, c.modeCode, c.samplingCode, c.table ? burst.lut.data : nullptr), 0);
    // The direct call below writes to the same output plane, so the launcher's result has to be
    // copied first.
    const TestPlane<> launched = burst.output;
    const ZRRect rect{0, 0, 79, 8};
    // The table is passed here in every case, also when the direct flag is 1 and the launch had
    // none. Equal pixels then show that the flag, not the pointer, decides whether the table is
    // applied.
    zrWarpMergeDispatch<kWarpMaxInputs>(3, c.bilinear, c.mode, c.table ? 0 : 1, burst.planes(),
                                        nullptr, burst.weightMaps(), &rect, burst.grid.data(),
                                        nullptr, 1, 1, 0, 0, burst.lut.data, nullptr);
    EXPECT_TRUE(samePixels(launched, burst.output));
  }
}

TEST(WarpLaunch, ChainWritesNothingForUnknownCountsOrFlags) {
  WarpBurst burst(2, 70, 4, 18, 2, 2);
  randomise(burst, 3);
  const ZRRect rect{0, 0, 69, 3};
  const struct {
    int count, bilinear, direct;
  } cases[] = {{0, 0, 1}, {51, 0, 1}, {-1, 0, 1}, {2, 2, 1}, {2, 0, 2}};
  // The supported counts run from 1 to 50 and both flags are 0 or 1; each case breaks one of
  // these. The output plane starts at zero and no case may write to it, so it can be checked again
  // and again without clearing.
  for (const auto& c : cases) {
    zrWarpMergeDispatch<kWarpMaxInputs>(c.count, c.bilinear, kWarpMapWeights, c.direct,
                                        burst.planes(), nullptr, burst.weightMaps(), &rect,
                                        burst.grid.data(), nullptr, 1, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), 0), burst.output.area())
        << c.count << ", " << c.bilinear << ", " << c.direct;
  }
}

// A second plane set is warped the same way, through its own table.
TEST(WarpLaunch, SecondPlaneSetUsesItsOwnTable) {
  WarpBurst burst(2, 70, 4, 18, 2, 2);
  randomise(burst, 5);
  burst.transform(0) = shiftAndScale(1.03f, 0.7f, 0.2f);
  TestPlane<> secondOutput(70, 4);
  // The copied table still points to the same input pixels, and only its output entry is replaced.
  // Both sets therefore look up the same index at each pixel, and any difference comes from the
  // tables.
  std::vector<ZRGrayImage> second = burst.table;
  second[2] = secondOutput;
  // The two tables are complements over 511 entries: index 200 gives 100 in the first and 155 in
  // the second. Every pixel pair must then add up to 255, which fails if either set uses the
  // other's table.
  copyPixels(makePlane(511, 1, [](int x, int) { return x / 2; }), burst.lut);
  const TestPlane<> secondLut = makePlane(511, 1, [](int x, int) { return 255 - x / 2; });
  ASSERT_EQ(launch(burst, false, 1, 1, 0, burst.lut.data, second.data(), secondLut.data), 0);
  // At least one pixel must hold 0, so the comparison also covers the end of the range where the
  // second plane has to hold 255.
  EXPECT_GT(std::count(burst.output.begin(), burst.output.end(), 0), 0);
  for (int i = 0; i < 280; ++i) EXPECT_EQ(secondOutput.data[i], 255 - burst.output.data[i]) << i;
}

TEST(WarpLaunch, BadLaunchesReportFailureAndWriteNothing) {
  WarpBurst burst(2, 70, 4, 18, 2, 2);
  randomise(burst, 9);
  // The missing maps are a valid table of null entries, not a null table. The short table below
  // shares input 1's pixels and only declares 3 rows against the 4 of input 0.
  std::vector<const ZRGrayImage*> noMaps(2, nullptr);
  const std::vector<ZRGrayImage> shortTable = {
      burst.table[0], {70, 3, burst.table[1].data}, burst.table[2]};
  const struct {
    const char* name;
    const ZRWarpPlaneTable* planes;
    ZRWarpWeightMaps maps;
    int32_t count;
    int32_t blocks;
    bool hasGrid;
  } cases[] = {
      {"count 0", burst.planes(), burst.weightMaps(), 0, 4, true},
      {"count 51", burst.planes(), burst.weightMaps(), 51, 4, true},
      {"no planes", nullptr, burst.weightMaps(), 2, 4, true},
      {"an input smaller than input 0", shortTable.data(), burst.weightMaps(), 2, 4, true},
      {"no maps", burst.planes(), noMaps.data(), 2, 4, true},
      {"no blocks", burst.planes(), burst.weightMaps(), 2, 0, true},
      {"no grid", burst.planes(), burst.weightMaps(), 2, 4, false},
  };
  for (const auto& c : cases) {
    // A new capture per case starts its count at zero, so exactly one error per failed launch can
    // be required.
    LogCapture log;
    EXPECT_EQ(zrWarpMergeFrames(c.planes, nullptr, c.maps, nullptr,
                                c.hasGrid ? burst.grid.data() : nullptr, 0, 69, 0, 3, c.count,
                                nullptr, nullptr, 2, 1, 0, c.blocks, 1),
              1)
        << c.name;
    EXPECT_EQ(log.errorCount(), 1) << c.name;
    EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), 0), burst.output.area());
  }
  // The scaled launcher needs forward maps to place its blocks. Everything else in this call is
  // valid, so the null forward pointer alone must make it return 1.
  LogCapture log;
  EXPECT_EQ(
      zrWarpMergeFramesScaled(burst.planes(), nullptr, burst.weightMaps(), nullptr,
                              burst.grid.data(), 0, 69, 0, 3, 2, nullptr, nullptr, 1, 1, 0, 1, 1),
      1);
}

// The small warp's entry: one block with one input on the caller's thread, as the chain gives it.
TEST(WarpLaunch, SingleWarpsOneBlock) {
  WarpBurst burst(1, 90, 6, 2, 2, 1, 2, 1);
  fillRandom(burst.inputs[0], 12);
  burst.transform(0, 1) = shiftAndScale(0.97f, 1.6f, 0.4f);
  // The right-hand block of two across 90 columns. The transform passed with it is that block's
  // own grid entry, and the weight maps are null because a single input is merged without them.
  const ZRRect rect{45, 0, 89, 5};
  zrWarpMergeSingle(1, kWarpMapWeights, 1, burst.planes(), nullptr, nullptr, &rect,
                    &burst.transform(0, 1), nullptr, 2, 1, 1, 0, nullptr, nullptr);
  const TestPlane<> single = burst.output;
  std::fill(burst.output.begin(), burst.output.end(), 0);
  zrWarpMergeDispatch<1>(1, 1, kWarpMapWeights, 1, burst.planes(), nullptr, nullptr, &rect,
                         &burst.transform(0, 1), nullptr, 2, 1, 1, 0, nullptr, nullptr);
  EXPECT_TRUE(samePixels(single, burst.output));
  // The left block's 45 columns must still be zero, so the call may not reach outside the
  // rectangle it was given.
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(std::count(single.row(y), single.row(y) + 45, 0), 45) << "the block to the left";
  }

  LogCapture log;
  // The plane still holds the dispatch result, so it has to be cleared before the zero count below
  // can show that nothing was written.
  std::fill(burst.output.begin(), burst.output.end(), 0);
  zrWarpMergeSingle(1, kWarpMapWeights, 0, burst.planes(), nullptr, nullptr, &rect,
                    &burst.transform(0, 1), nullptr, 2, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(log.errorCount(), 1) << "a table kernel without a table";
  EXPECT_EQ(std::count(burst.output.begin(), burst.output.end(), 0), burst.output.area());
}

TEST(WarpSingleRows, SplitterKeepsRowPairsTogether) {
  const struct {
    int first, last, parts;
    std::vector<std::pair<int, int>> runs;
  } cases[] = {
      {0, 99, 8, {{0, 13}, {14, 27}, {28, 41}, {42, 55}, {56, 69}, {70, 83}, {84, 97}, {98, 99}}},
      // The last part no longer steps back into its neighbour's rows.
      {0, 100, 8, {{0, 13}, {14, 27}, {28, 41}, {42, 55}, {56, 69}, {70, 83}, {84, 97}, {98, 100}}},
      {0, 19, 8, {{0, 3}, {4, 7}, {8, 11}, {12, 15}, {16, 19}, {20, 19}, {20, 19}, {20, 19}}},
      {5, 17, 1, {{5, 17}}},
  };
  // The run length is even, so a part always starts an even number of rows below the first: 100
  // rows over 8 parts are 12.5 each and are dealt as 14. With 101 rows the last part takes the odd
  // one, 98 to 100. With 20 rows the runs are 4 long, five parts use them up, and the rest get 20
  // to 19, which is empty.
  for (const auto& c : cases) {
    for (int part = 0; part < c.parts; ++part) {
      ZRWarpSingleRowsJob job{};
      job.firstRow = c.first;
      job.lastRow = c.last;
      zrWarpSingleSplit(part, c.parts, true, job);
      EXPECT_EQ(std::make_pair(job.firstRow, job.lastRow), c.runs[static_cast<size_t>(part)])
          << "rows " << c.first << " to " << c.last << ", part " << part;
    }
  }
}

// The row warp gives one core's result on any number of cores, and is the one-input kernel.
TEST(WarpSingleRows, WarpsLikeOneBlockOnAnyCores) {
  const TestPlane<> input = randomPlane(120, 101, 4);
  const ZRTransform3x3 transform = {{0.98f, 0.01f, 1.3f, -0.004f, 1.01f, -0.6f, 0, 0, 1}};
  // Sampling code 1 selects bilinear, while 0 and 2 must both match the other kernel.
  for (int sampling : {0, 1, 2}) {
    WarpBurst burst(1, 120, 101, 2, 2, 1);
    copyPixels(input, burst.inputs[0]);
    const ZRRect rect{3, 0, 110, 100};
    zrWarpMergeDispatch<1>(1, sampling == 1 ? 1 : 0, kWarpMapWeights, 1, burst.planes(), nullptr,
                           nullptr, &rect, &transform, nullptr, 1, 1, 0, 0, nullptr, nullptr);
    for (int cores : {1, 8}) {
      ScopedPool pool(4);
      // A fresh zeroed output for each core count. Columns 0 to 2 and 111 to 119 lie outside the
      // clip and must stay zero, as they do in the reference.
      TestPlane<> output(120, 101);
      ASSERT_EQ(
          zrWarpSingleRows(&input, &output, nullptr, &transform, 3, 110, 0, 100, sampling, cores),
          0);
      EXPECT_TRUE(samePixels(output, burst.output)) << "sampling " << sampling << ", " << cores;
    }
  }
  TestPlane<> output(120, 101);
  LogCapture log;
  // Column 120 is one past the last column of a 120-wide plane. Unlike the merge launchers, the
  // row warp rejects such a clip: it returns 1 and logs one error.
  EXPECT_EQ(zrWarpSingleRows(&input, &output, nullptr, &transform, 0, 120, 0, 10, 0, 1), 1);
  EXPECT_EQ(log.errorCount(), 1);
}

}  // namespace
