#include "image/row_compaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "support/pool.h"
#include "support/random.h"
#include "support/staged_order.h"

namespace {

struct CompactionCase {
  const char* name;
  int32_t width;
  int32_t stride;
  int32_t rows;
  int32_t gap;  // Bytes from the destination's start to the source's.
};

void PrintTo(const CompactionCase& c, std::ostream* os) { *os << c.name; }

// Each geometry takes another road on several cores: none, waves (a few large or many small), or
// bands with one row or many saved, or that save nearly all their rows.
const CompactionCase kCases[] = {
    {"AlreadyInPlace", 37, 37, 61, 0},
    {"RowsDownByAThirdOfThePlane", 37, 37, 61, 20 * 37},
    {"RowsDownByAFewRows", 37, 37, 61, 3 * 37 + 5},
    {"RowsDownByAFewBytes", 37, 37, 61, 3},
    {"PaddedRowsFromTheStart", 37, 43, 61, 0},
    {"PadsWiderThanTheRowsFromTheStart", 37, 80, 61, 0},
    {"CentredCropOfAWideFrame", 37, 90, 61, 30 * 90 + 17},
    {"NarrowCropNearTheTop", 37, 77, 61, 77 + 4},
    {"TallPlaneDownByAFewRows", 37, 37, 200, 8 * 37 + 5},
    {"OneRow", 37, 37, 1, 2},
};

class RowCompaction : public testing::TestWithParam<CompactionCase> {};

// Against the plain rule on the buffer as it was: every destination row holds its source row, and
// every other byte, the source rows' remains included, is what it was.
TEST_P(RowCompaction, DestinationRowsHoldTheirSourceRowsAndNothingElseChanges) {
  const CompactionCase& c = GetParam();
  const int32_t guard = 16;
  const size_t size = size_t(guard) * 2 + size_t(c.gap) + size_t(c.rows) * size_t(c.stride);
  std::vector<uint8_t> original(size);
  Random random(uint32_t(c.gap + c.stride));
  for (uint8_t& byte : original) byte = uint8_t(random.bits());
  std::vector<uint8_t> expected = original;
  for (int32_t r = 0; r < c.rows; ++r) {
    for (int32_t x = 0; x < c.width; ++x) {
      expected[guard + size_t(r) * c.width + x] =
          original[guard + c.gap + size_t(r) * c.stride + x];
    }
  }
  for (const bool pooled : {false, true}) {
    std::optional<ScopedPool> pool;
    if (pooled) pool.emplace();
    for (const int32_t cores : {1, 2, 3, 8}) {
      std::vector<uint8_t> buffer = original;
      std::vector<uint8_t> scratch(size_t(c.rows) * c.width, 0);
      uint8_t* dest = buffer.data() + guard;
      zrCompactRows(dest, dest + c.gap, c.stride, c.width, c.rows, scratch.data(), cores);
      EXPECT_EQ(buffer, expected) << cores << " cores" << (pooled ? " on the pool" : "");
    }
  }
  for (const int32_t cores : {2, 3, 8}) {
    std::vector<uint8_t> buffer = original;
    std::vector<uint8_t> scratch(size_t(c.rows) * c.width, 0);
    uint8_t* dest = buffer.data() + guard;
    zrCompactRows(dest, dest + c.gap, c.stride, c.width, c.rows, scratch.data(), cores,
                  zrRunStagedBackwards);
    EXPECT_EQ(buffer, expected) << cores << " cores, chunks backwards";
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, RowCompaction, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CompactionCase>& info) {
                           return std::string(info.param.name);
                         });

// A run of zrRunStaged in which every chunk of the last stage waits, before it moves its rows,
// until all of that stage's chunks have started: they can only do so on as many threads at once.
// The threads that ran them are recorded. A run that hands the chunks to fewer threads gives up
// waiting after a while, so that the test fails instead of hanging.
struct HeldLastStage {
  const ZRStagedWork* work = nullptr;
  std::atomic<int32_t> started{0};
  std::atomic<bool> gaveUp{false};
  std::mutex mutex;
  std::set<std::thread::id> threads;
};
HeldLastStage* heldRun = nullptr;

void runHoldingTheLastStage(const ZRStagedWork& work, int32_t cores) {
  heldRun->work = &work;
  ZRStagedWork held = work;
  held.work = heldRun;
  held.runChunk = [](const void* p, int32_t stage, int32_t chunk) {
    HeldLastStage& run = *static_cast<HeldLastStage*>(const_cast<void*>(p));
    const ZRStagedWork& inner = *run.work;
    if (stage == inner.stages - 1) {
      {
        const std::lock_guard lock(run.mutex);
        run.threads.insert(std::this_thread::get_id());
      }
      run.started.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (run.started.load() < inner.chunks[stage] && !run.gaveUp.load()) {
        if (std::chrono::steady_clock::now() > deadline) run.gaveUp.store(true);
        std::this_thread::yield();
      }
    }
    inner.runChunk(inner.work, stage, chunk);
  };
  zrRunStaged(held, cores);
}

TEST(RowCompaction, BandsMoveOnEveryCoreAtOnce) {
  // Padded rows from the buffer's start: bands, one per core, moved in the last stage.
  constexpr int32_t kWidth = 37, kStride = 43, kRows = 61, kCores = 4;
  std::vector<uint8_t> original(size_t(kStride) * kRows);
  Random random(7);
  for (uint8_t& byte : original) byte = uint8_t(random.bits());
  std::vector<uint8_t> expected = original;
  for (int32_t r = 0; r < kRows; ++r) {
    std::copy_n(original.begin() + ptrdiff_t(r) * kStride, kWidth,
                expected.begin() + ptrdiff_t(r) * kWidth);
  }
  for (const bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "on the pool" : "on threads of its own");
    std::optional<ScopedPool> pool;
    if (pooled) pool.emplace(kCores);
    HeldLastStage run;
    heldRun = &run;
    std::vector<uint8_t> buffer = original;
    std::vector<uint8_t> scratch(size_t(kRows) * kWidth);
    zrCompactRows(buffer.data(), buffer.data(), kStride, kWidth, kRows, scratch.data(), kCores,
                  runHoldingTheLastStage);
    heldRun = nullptr;
    EXPECT_FALSE(run.gaveUp.load()) << "the bands never all ran at once";
    EXPECT_EQ(run.threads.size(), size_t(kCores));
    EXPECT_EQ(buffer, expected);
  }
}

TEST(RowCompaction, WavesEndBelowTheFirstSourceStillToBeRead) {
  // Destinations end at 100 + 10 (r + 1), sources start at 300 + 20 r: a wave from row f ends at
  // (200 + 20 f) / 10, so at 20, 60, 140, 300, 620 and then the last row.
  int32_t ends[kMaxWaves] = {};
  ASSERT_EQ(zrPlanWaves(100, 10, 300, 20, 1000, ends), 6);
  EXPECT_EQ(std::vector<int32_t>(ends, ends + 6),
            (std::vector<int32_t>{20, 60, 140, 300, 620, 1000}));
  EXPECT_EQ(zrPlanWaves(100, 10, 300, 20, 15, ends), 1);
  EXPECT_EQ(ends[0], 15);
  // Not even the first row: the destination already reaches past the source.
  EXPECT_EQ(zrPlanWaves(400, 10, 300, 20, 1000, ends), 0);
  // Sources only a little further apart than destinations: waves of 20 rows, too many of them.
  EXPECT_EQ(zrPlanWaves(100, 10, 300, 10, 1000, ends), 0);
}

}  // namespace
