// Stages on one team of threads: each chunk runs once, and none before the stage ahead has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/staged_run.h"
#include "support/pool.h"

namespace {

constexpr int32_t kStages = 4;
constexpr int32_t kMostChunks = 9;

// What the chunks saw: how often each ran, and whether one ran before a stage ahead had ended.
struct Record {
  std::atomic<int32_t> runs[kStages][kMostChunks];
  std::atomic<int32_t> ended[kStages];
  std::atomic<bool> early{false};
  int32_t chunks[kStages];
};

void runChunk(const void* work, int32_t stage, int32_t chunk) {
  auto& record = *static_cast<Record*>(const_cast<void*>(work));
  for (int32_t ahead = 0; ahead < stage; ++ahead) {
    if (record.ended[ahead].load() < record.chunks[ahead]) record.early = true;
  }
  // The first chunk of a stage ends last by a good margin, so that a missing wait shows.
  if (chunk == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  record.runs[stage][chunk].fetch_add(1);
  record.ended[stage].fetch_add(1);
}

}  // namespace

TEST(StagedRun, EveryChunkRunsOnceAfterTheStageAhead) {
  // The third stage has no chunks; the last has one, so the team's width comes from the others.
  const int32_t chunks[kStages] = {kMostChunks, 3, 0, 1};
  for (const int32_t pool : {0, 4, 2}) {
    std::optional<ScopedPool> scoped;
    if (pool > 0) scoped.emplace(pool);
    for (const int32_t cores : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << cores << " cores, pool of " << pool);
      const auto record = std::make_unique<Record>();
      ZRStagedWork work{runChunk, record.get(), kStages, {}};
      for (int32_t s = 0; s < kStages; ++s) {
        record->chunks[s] = work.chunks[s] = chunks[s];
        record->ended[s] = 0;
        for (auto& runs : record->runs[s]) runs = 0;
      }
      zrRunStaged(work, cores);
      EXPECT_FALSE(record->early) << "a chunk ran before a stage ahead had ended";
      for (int32_t s = 0; s < kStages; ++s) {
        for (int32_t c = 0; c < kMostChunks; ++c) {
          EXPECT_EQ(record->runs[s][c], c < chunks[s] ? 1 : 0) << "stage " << s << ", chunk " << c;
        }
      }
    }
  }
}

namespace {

// The threads that ran a chunk, the caller's among them.
struct Runners {
  std::mutex lock;
  std::set<std::thread::id> ids;
};

void noteRunner(const void* work, int32_t, int32_t) {
  auto& runners = *static_cast<Runners*>(const_cast<void*>(work));
  // Long enough that every thread the run may use has time to take a chunk.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  const std::lock_guard<std::mutex> held(runners.lock);
  runners.ids.insert(std::this_thread::get_id());
}

}  // namespace

// On a pool wider than the engine's cores, a run takes no more of its threads than `cores`, the
// caller counted; on 1 core the caller runs every chunk alone.
TEST(StagedRun, TakesAtMostItsCoresOfAWiderPool) {
  const ScopedPool pool(8);
  for (const int32_t cores : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << cores << " cores");
    Runners runners;
    ZRStagedWork work{noteRunner, &runners, 1, {64}};
    zrRunStaged(work, cores);
    EXPECT_LE(runners.ids.size(), size_t(cores));
    if (cores == 1) {
      EXPECT_EQ(runners.ids, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}
