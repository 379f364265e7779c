#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/block_processing.h"
#include "base/parallel_for.h"
#include "base/thread_team.h"
#include "base/waiting_team.h"
#include "base/work_split.h"
#include "base/worker_pool.h"
#include "support/intercept.h"
#include "support/pool.h"

namespace {

// Each part marks the rows the splitter gave it; every row must be marked exactly once.
struct MarkJob {
  std::atomic<int32_t>* marks;
  std::atomic<int32_t>* partsRun;
  int32_t rows;
  ZRSpan span;
  int32_t parts;
};

void markRows(const MarkJob& job) {
  ++*job.partsRun;
  for (int32_t y = job.span.first; y < job.span.end; ++y) ++job.marks[y];
}

void splitMarkRows(int part, int parts, bool, MarkJob& job) {
  job.span = zrProportionalShare(part, parts, {0, job.rows});
  job.parts = parts;
}

struct LoopResult {
  int32_t parts;
  bool eachRowOnce;
};

template <auto Loop = zrParallelFor>
LoopResult runMarked(int32_t cores, int32_t rows = 1000) {
  std::vector<std::atomic<int32_t>> marks(static_cast<size_t>(rows));
  std::atomic<int32_t> partsRun{0};
  zrRunParallel<markRows, splitMarkRows, Loop>(MarkJob{marks.data(), &partsRun, rows, {}, 0},
                                               cores);
  bool once = true;
  for (const auto& mark : marks) once = once && mark == 1;
  return {partsRun, once};
}

TEST(ParallelFor, RunsEveryPartOnceWithThePartCountOfItsPath) {
  const struct {
    int poolThreads;  // 0: no pool.
    int32_t cores;
    int32_t parts;
  } cases[] = {
      {0, 1, 1}, {0, 0, 1},  {0, -3, 1}, {0, 4, 4},  {0, 40, 32},  {4, 1, 1},
      {4, 0, 1}, {4, -1, 1}, {4, 4, 16}, {1, 3, 12}, {8, 40, 160}, {8, 600, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pool " << c.poolThreads << ", cores " << c.cores);
    if (c.poolThreads > 0) zrCreateWorkerPool(c.poolThreads, 0, "TestPool");
    const LoopResult result = runMarked(c.cores);
    if (c.poolThreads > 0) zrReleaseWorkerPool();
    EXPECT_EQ(result.parts, c.parts);
    EXPECT_TRUE(result.eachRowOnce);
  }
}

TEST(ParallelFor, StaticLoopDealsExactlyTheCoreCount) {
  const ScopedPool pool(8);
  for (const int32_t cores : {2, 8, 40}) {
    SCOPED_TRACE(cores);
    const LoopResult result = runMarked<zrParallelForStatic>(cores);
    EXPECT_EQ(result.parts, cores);
    EXPECT_TRUE(result.eachRowOnce);
  }
}

TEST(ParallelFor, OneCoreWorksOnTheCallersOwnBlock) {
  const ScopedPool pool;
  MarkJob job{nullptr, nullptr, 0, {7, 7}, 0};
  std::atomic<int32_t> partsRun{0};
  job.partsRun = &partsRun;
  const ZRParallelBody body = [](void* copy) { ++*static_cast<MarkJob*>(copy)->partsRun; };
  const ZRParallelSplitter splitter = [](int part, int parts, int, void* copy) {
    splitMarkRows(part, parts, false, *static_cast<MarkJob*>(copy));
    return 0;
  };
  zrParallelFor(body, splitter, &job, sizeof job, 1);
  EXPECT_EQ(job.parts, 1) << "the splitter wrote into the caller's block";
  job.parts = 0;
  zrParallelFor(body, splitter, &job, sizeof job, 4);
  EXPECT_EQ(job.parts, 0) << "pooled parts work on copies";
  EXPECT_EQ(partsRun, 17);
}

// Without memory for the copies, or threads for the team, a loop still runs in full, and says
// nothing: the caller's thread is a slower road, not an error.
TEST(ParallelFor, ShortagesRunTheLoopOnTheCaller) {
  const LogCapture log;
  {
    const ScopedPool pool;
    const AllocationWatch refused(AllocationWatch::kRefuseAll);
    EXPECT_TRUE(runMarked(4).eachRowOnce);
    EXPECT_TRUE(runMarked<zrParallelForStatic>(4).eachRowOnce);
  }
  for (const int allowed : {0, 1, 5}) {
    SCOPED_TRACE(allowed);
    const ThreadShortage shortage(allowed);
    EXPECT_TRUE(runMarked(8).eachRowOnce);
    EXPECT_TRUE(runMarked<zrParallelForTemporaryThreads>(8).eachRowOnce);
  }
  {
    const AllocationWatch refused(AllocationWatch::kRefuseAll);
    EXPECT_TRUE(runMarked(8).eachRowOnce) << "no team record";
  }
  {
    // A pool whose threads mostly failed to start keeps the ones it has.
    const ThreadShortage shortage(2);
    const ScopedPool pool(8);
    EXPECT_EQ(runMarked(8).parts, 32);
  }
  EXPECT_EQ(log.errorCount(), 0);
}

void namedLoop(ZRParallelBody body, ZRParallelSplitter splitter, void* args, int32_t argSize,
               int32_t cores) {
  zrParallelForNamed(body, splitter, args, argSize, cores, "Named");
}

template <int32_t PartsPerCore>
void perCoreLoop(ZRParallelBody body, ZRParallelSplitter splitter, void* args, int32_t argSize,
                 int32_t cores) {
  zrParallelForWithPartsPerCore(body, splitter, args, argSize, cores, PartsPerCore);
}

// The part count follows the cores argument, whatever the size of the pool.
TEST(ParallelFor, VariantsMakeThePartsTheyName) {
  {
    const ScopedPool pool(3);
    EXPECT_EQ(runMarked<perCoreLoop<2>>(1).parts, 2);
    EXPECT_EQ(runMarked<perCoreLoop<1>>(1).parts, 1);
    EXPECT_EQ(runMarked<perCoreLoop<1>>(5).parts, 5);
    const LoopResult six = runMarked<perCoreLoop<2>>(6);
    EXPECT_EQ(six.parts, 12);
    EXPECT_TRUE(six.eachRowOnce);
  }
  EXPECT_EQ(runMarked<perCoreLoop<2>>(3).parts, 3);
  const struct {
    int32_t cores, parts;
  } counts[] = {{1, 1}, {0, 1}, {-2, 1}, {2, 8}, {3, 12}, {8, 32}, {512, 2048}, {600, 2048}};
  for (const auto& c : counts) EXPECT_EQ(zrPartsForCores(c.cores), c.parts) << c.cores;
}

// The named loop has no one-core shortcut on the pool; without it, it has one part per thread.
TEST(ParallelFor, NamedLoopCutsFourPartsPerCoreEvenForOneCore) {
  const struct {
    int poolThreads;
    int32_t cores;
    int32_t parts;
  } cases[] = {{0, 1, 1}, {0, 3, 3}, {0, 40, 32}, {4, 1, 4}, {4, 2, 8}, {4, 3, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pool " << c.poolThreads << ", cores " << c.cores);
    if (c.poolThreads > 0) zrCreateWorkerPool(c.poolThreads, 0, "TestPool");
    const LoopResult result = runMarked<namedLoop>(c.cores);
    if (c.poolThreads > 0) zrReleaseWorkerPool();
    EXPECT_EQ(result.parts, c.parts);
    EXPECT_TRUE(result.eachRowOnce);
  }
}

// Each part records the name of the thread that runs it.
struct NameJob {
  std::mutex* mutex;
  std::multiset<std::string>* names;
};

void recordThreadName(const NameJob& job) {
  char name[16] = {};
  prctl(PR_GET_NAME, name, 0, 0, 0);
  const std::lock_guard lock(*job.mutex);
  job.names->insert(name);
}

void keepJob(int, int, bool, NameJob&) {}

std::multiset<std::string> threadNamesOf(void (*run)(const NameJob&)) {
  std::mutex mutex;
  std::multiset<std::string> names;
  run(NameJob{&mutex, &names});
  return names;
}

TEST(ParallelFor, ThreadsCarryTheFirstFifteenCharactersOfTheirName) {
  char callerName[16] = {};
  prctl(PR_GET_NAME, callerName, 0, 0, 0);
  const std::string caller = callerName;
  // Without a pool, one temporary thread for each of three parts.
  EXPECT_EQ(threadNamesOf([](const NameJob& job) {
              zrRunParallel<recordThreadName, keepJob, namedLoop>(job, 3);
            }),
            (std::multiset<std::string>{"Named", "Named", "Named"}));
  // The static loop on a pool of four deals one part to each participant, the caller first.
  zrCreateWorkerPool(4, 0, "ZRLumenstackAPIThread");
  const auto pooled = threadNamesOf(
      [](const NameJob& job) { zrRunParallelStatic<recordThreadName, keepJob>(job, 4); });
  zrReleaseWorkerPool();
  EXPECT_EQ(pooled, (std::multiset<std::string>{caller, "ZRLumenstackAPI", "ZRLumenstackAPI",
                                                "ZRLumenstackAPI"}));
}

TEST(WorkerPool, CountsItsReferencesAndKeepsTheFirstSize) {
  zrCreateWorkerPool(2, 0, "First");
  zrCreateWorkerPool(8, 0, "Second");
  EXPECT_EQ(zrWorkerPoolRefCount, 2);
  zrReleaseWorkerPool();
  EXPECT_NE(zrWorkerPool, nullptr) << "one reference is left";
  zrReleaseWorkerPool();
  EXPECT_EQ(zrWorkerPool, nullptr);
  // Releases without a pool never take the count below 0.
  zrReleaseWorkerPool();
  EXPECT_EQ(zrWorkerPoolRefCount, 0);
  {
    // A pool that cannot be made still counts, so its release cannot end another's pool; loops
    // then run on temporary threads, which is no error.
    const LogCapture log;
    const AllocationWatch refused(AllocationWatch::kRefuseAll);
    zrCreateWorkerPool(4, 0, "Refused");
    EXPECT_EQ(log.errorCount(), 0);
  }
  EXPECT_EQ(zrWorkerPool, nullptr);
  EXPECT_EQ(zrWorkerPoolRefCount, 1);
  zrCreateWorkerPool(4, 0, "Other");
  zrReleaseWorkerPool();
  EXPECT_NE(zrWorkerPool, nullptr);
  zrReleaseWorkerPool();
  EXPECT_EQ(zrWorkerPool, nullptr);
}

// Engines on several threads make, use and drop the pool at once, as bursts of two cameras do.
TEST(WorkerPool, SurvivesEnginesThatComeAndGoAtOnce) {
  std::atomic<bool> allRight{true};
  std::vector<std::thread> engines;
  for (int e = 0; e < 6; ++e) {
    engines.emplace_back([&, e] {
      for (int burst = 0; burst < 20; ++burst) {
        zrCreateWorkerPool(2 + e % 3, e % 2 ? 4 : 0, "Burst");
        for (int loop = 0; loop < 3; ++loop) {
          if (!runMarked(3 + e, 200).eachRowOnce) allRight = false;
        }
        zrReleaseWorkerPool();
        // Intake runs between bursts, when another engine's pool may come and go.
        if (!runMarked(2, 50).eachRowOnce) allRight = false;
      }
    });
  }
  for (std::thread& engine : engines) engine.join();
  EXPECT_TRUE(allRight);
  EXPECT_EQ(zrWorkerPool, nullptr);
  EXPECT_EQ(zrWorkerPoolRefCount, 0);
}

TEST(WaitingTeam, RunsEveryPartAndEndsItsThreads) {
  for (const int32_t threads : {1, 3, 40}) {
    SCOPED_TRACE(threads);
    EXPECT_TRUE(runMarked<zrParallelForWaitingTeam>(threads).eachRowOnce);
  }
  const ThreadShortage shortage(1);
  EXPECT_TRUE(runMarked<zrParallelForWaitingTeam>(4).eachRowOnce);
}

TEST(WaitingTeam, JoinsThreadsStartedWithCopies) {
  ZRWaitingTeam* team = nullptr;
  ASSERT_EQ(zrCreateWaitingThreadTeam(&team, 3, nullptr, 0), 0);
  static std::atomic<int32_t> sum{0};
  sum = 0;
  const ZRThreadProc add = [](void* copy) { sum += *static_cast<int32_t*>(copy); };
  const LogCapture log;
  for (int32_t i = 0; i < 3; ++i) {
    int32_t value = 10 + i;
    EXPECT_EQ(zrStartThreadWithArgsCopy(team, i, add, &value, sizeof value), 0);
    value = 0;  // The thread has its own copy.
  }
  EXPECT_EQ(zrStartThreadWithArgsCopy(team, 3, add, nullptr, 0), EINVAL);
  EXPECT_TRUE(log.contains("Creating thread: 2"));
  // Finished threads are joined and their slots emptied, so a slot can be used again.
  const auto joined = [&] {
    int32_t count = 0;
    for (const auto& line : log.lines()) count += line.text.rfind("Joining null: id = ", 0) == 0;
    return count;
  };
  for (int wait = 0; wait < 20000 && joined() < 3; ++wait) {
    EXPECT_EQ(zrJoinFinishedThreads(team), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(joined(), 3);
  EXPECT_EQ(sum, 33);
  int32_t value = 100;
  EXPECT_EQ(zrStartThreadWithArgsCopy(team, 1, add, &value, sizeof value), 0);
  zrDestroyWaitingThreadTeam(&team);
  EXPECT_EQ(team, nullptr);
  EXPECT_EQ(sum, 133);
}

TEST(BlockProcessing, CoversTheAreaWithTheRemaindersInTheLastBlocks) {
  const ScopedPool pool;
  std::vector<ZRBlockRecord> seen(9);
  std::atomic<int32_t> calls{0};
  ASSERT_TRUE(zrForEachBlock(10, 7, 3, 3, 4, [&](const ZRBlockRecord& block) {
    seen[static_cast<size_t>(block.index)] = block;
    ++calls;
  }));
  EXPECT_EQ(calls, 9);
  EXPECT_EQ(seen[0].x1, 2);
  EXPECT_EQ(seen[1].x0, 3);
  EXPECT_EQ(seen[2].x0, 6);
  EXPECT_EQ(seen[2].x1, 9);
  EXPECT_EQ(seen[8].y0, 4);
  EXPECT_EQ(seen[8].y1, 6);
  EXPECT_EQ(seen[5].image->width, 10);
  const LogCapture log;
  EXPECT_FALSE(zrForEachBlock(10, 7, 0, 3, 1, [&](const ZRBlockRecord&) { ++calls; }));
  EXPECT_TRUE(log.contains("Block processing: malloc failed!"));
  EXPECT_EQ(log.errorCount(), 1);
  EXPECT_EQ(calls, 9);
}

// The temporary-thread form gives every block to one of its own threads, pool or no pool.
TEST(BlockProcessing, TemporaryThreadsVisitEveryBlockOnce) {
  const ScopedPool pool;
  for (const int32_t threads : {0, 1, 3}) {
    SCOPED_TRACE(threads);
    struct Seen {
      std::atomic<int32_t> pixels{0};
      std::atomic<int32_t> calls{0};
    } seen;
    const ZRBlockCallback count = [](const ZRBlockRecord* block, void* user) {
      auto* s = static_cast<Seen*>(user);
      s->pixels += (block->x1 - block->x0 + 1) * (block->y1 - block->y0 + 1);
      ++s->calls;
    };
    ASSERT_TRUE(zrProcessBlocksTemporaryThreads(13, 5, 4, 2, nullptr, count, &seen, threads));
    EXPECT_EQ(seen.calls, 8);
    EXPECT_EQ(seen.pixels, 13 * 5);
  }
}

TEST(BlockProcessing, AJobHandsOutEachRecordOnceAndCountsDown) {
  const ZRBlockRecord records[3] = {
      {0, nullptr, 0, 0, 0, 0}, {1, nullptr, 1, 0, 1, 0}, {2, nullptr, 2, 0, 2, 0}};
  ZRBlockJob job{{3, 1, nullptr}, 0, 3, 3, records, nullptr, nullptr};
  EXPECT_EQ(zrBlockJobCount(&job), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(zrBlockJobNext(&job), &records[i]);
    EXPECT_EQ(zrBlockJobRemaining(&job), 2 - i);
  }
  EXPECT_EQ(zrBlockJobNext(&job), nullptr);
  EXPECT_EQ(zrBlockJobRemaining(&job), 0);
  EXPECT_EQ(zrBlockJobCount(&job), 3);
}

// The detached thread works on its own copy, so the caller's block may change at once.
}  // namespace
