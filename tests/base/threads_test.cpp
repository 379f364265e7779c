#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/parallel_splits.h"
#include "base/platform/thread_identity.h"
#include "base/threads.h"
#include "base/waiting_team.h"
#include "support/intercept.h"

namespace {

TEST(Threads, TryLockOnAMutexHeldElsewhereFailsQuietly) {
  pthread_mutex_t mutex;
  ASSERT_EQ(zrMutexInit(&mutex), 1);
  EXPECT_EQ(zrMutexIsFree(&mutex), 1);
  ASSERT_EQ(zrMutexLock(&mutex), 1);
  const LogCapture log;
  std::thread([&] {
    EXPECT_EQ(zrMutexTryLock(&mutex), 0);
    EXPECT_EQ(zrMutexIsFree(&mutex), 0);
  }).join();
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(zrMutexUnlock(&mutex), 1);
  EXPECT_EQ(zrMutexDestroy(&mutex), 1);
  EXPECT_GE(zrGetCpuCount(), 1);
  EXPECT_EQ(zrGetThreadIdSyscall(), zrGetThreadId());
}

TEST(Threads, AThreadReportsRunningOnlyWhileItsProcedureRuns) {
  struct Gate {
    std::atomic<int> stage{0};
  } gate;
  ZRThread thread;
  const ZRThreadProc procedure = [](void* argument) {
    auto* g = static_cast<Gate*>(argument);
    while (g->stage != 2) std::this_thread::yield();
  };
  ASSERT_EQ(zrThreadStart(&thread, procedure, &gate), 1);
  EXPECT_EQ(zrThreadIsRunning(&thread), 1);
  EXPECT_GT(zrThreadGetId(&thread), 0);
  gate.stage = 2;
  while (zrThreadIsRunning(&thread)) std::this_thread::yield();
  EXPECT_EQ(zrThreadGetId(&thread), -1);
  zrThreadJoin(&thread);

  const LogCapture log;
  const ThreadShortage shortage(0);
  EXPECT_EQ(zrThreadStart(&thread, procedure, &gate), 0);
  EXPECT_TRUE(log.contains("thread creation failed ("));
}

// On a thread of its own, so that the test program keeps its processors.
TEST(Threads, PinningLeavesTheThreadOnTheProcessorsOfItsMask) {
  std::thread([] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int32_t cpu = 0;
    while (cpu < 32 && !CPU_ISSET(cpu, &allowed)) ++cpu;
    if (cpu == 32) GTEST_SKIP() << "no processor below 32 is open to this test";
    {
      const LogCapture log;
      zrSetThreadAffinity(1u << cpu);
      EXPECT_TRUE(log.lines().empty());
    }
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    ASSERT_EQ(sched_getaffinity(0, sizeof pinned, &pinned), 0);
    EXPECT_EQ(CPU_COUNT(&pinned), 1);
    EXPECT_TRUE(CPU_ISSET(cpu, &pinned));
    EXPECT_EQ(zrGetCurrentCpu(), cpu);

    // An empty mask is refused; the thread stays where it was.
    const LogCapture log;
    zrSetThreadAffinity(0);
    EXPECT_TRUE(log.contains("Error in the syscall setaffinity: mask=0=0x0 err=22=0x16"));
    EXPECT_EQ(zrGetCurrentCpu(), cpu);
  }).join();
}

TEST(Threads, SmallServicesRunWhatTheyAreGiven) {
  static std::atomic<int32_t> sum{0};
  sum = 0;
  const ZRThreadProc add = [](void* value) { sum += *static_cast<int32_t*>(value); };
  int32_t value = 5;
  const ZRThreadProcCall call{add, &value};
  EXPECT_EQ(zrRunThreadProc(&call), 0);
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(zrThreadStub(), 0);

  // The detached thread gets a copy of the value, which it releases itself.
  {
    const AllocationWatch watch;
    value = 7;
    zrStartDetachedThread(add, &value, sizeof value);
    value = 1000;
    for (int wait = 0; wait < 20000 && (sum != 12 || watch.liveBlocks() != 0); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sum, 12);
    EXPECT_EQ(watch.requests(), 1) << "one copy of the arguments";
    EXPECT_EQ(watch.liveBlocks(), 0);
  }
  {
    const AllocationWatch watch;
    const ThreadShortage shortage(0);
    zrStartDetachedThread(add, &value, sizeof value);
    EXPECT_EQ(watch.liveBlocks(), 0) << "the copy of a thread that never ran";
    EXPECT_EQ(sum, 12);
  }
}

TEST(Threads, BroadcastWakesEveryWaiter) {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  ASSERT_EQ(zrMutexInit(&mutex), 1);
  ASSERT_EQ(zrCondInit(&cond), 1);
  bool open = false;
  int32_t waiting = 0;
  std::atomic<int32_t> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      zrMutexLock(&mutex);
      ++waiting;
      while (!open) EXPECT_EQ(zrCondWait(&cond, &mutex), 1);
      zrMutexUnlock(&mutex);
      ++woken;
    });
  }
  // Once the count is 3 under the mutex, all three are inside their wait.
  for (bool all = false; !all;) {
    zrMutexLock(&mutex);
    all = waiting == 3;
    if (all) {
      open = true;
      EXPECT_EQ(zrCondBroadcast(&cond), 1);
    }
    zrMutexUnlock(&mutex);
  }
  for (int wait = 0; wait < 20000 && woken < 3; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(woken, 3);
  pthread_cond_broadcast(&cond);  // Frees any waiter left behind, so that the test ends.
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(zrCondSignal(&cond), 1);
  EXPECT_EQ(zrCondDestroy(&cond), 1);
  EXPECT_EQ(zrMutexDestroy(&mutex), 1);
}

struct SeenSplits {
  std::mutex mutex;
  std::vector<ZRParallelSplit> splits;
  std::set<std::thread::id> threads;

  ZRParallelJobFunction recorder() {
    return [this](const ZRParallelSplit& split) {
      const std::lock_guard lock(mutex);
      splits.push_back(split);
      threads.insert(std::this_thread::get_id());
    };
  }
  std::vector<int32_t> rowsSeen(int32_t height) {
    std::vector<int32_t> rows(static_cast<size_t>(height));
    for (const auto& s : splits) {
      for (int32_t y = s.begin; y < s.end; ++y) ++rows[static_cast<size_t>(y)];
    }
    return rows;
  }
};

// Runs `rows` rows in the given mode and checks that the run took the pool or not, as asked, and
// that every row was seen exactly once.
void expectEachRowOnce(ZRParallel& parallel, int32_t mode, int32_t rows, int32_t usedPool) {
  SeenSplits seen;
  ASSERT_TRUE(parallel.run(mode, rows, seen.recorder()));
  EXPECT_EQ(parallel.usedPool(), usedPool);
  EXPECT_EQ(seen.rowsSeen(rows), std::vector<int32_t>(static_cast<size_t>(rows), 1));
}

TEST(Parallel, CutsTheHeightAtTruncatedFloatSteps) {
  ZRParallel parallel(4, 1, false);
  SeenSplits seen;
  ASSERT_TRUE(parallel.run(3, 10, seen.recorder()));
  ASSERT_EQ(seen.splits.size(), 4u);
  std::sort(seen.splits.begin(), seen.splits.end(),
            [](const auto& a, const auto& b) { return a.index < b.index; });
  const int32_t begins[] = {0, 2, 5, 7};
  const int32_t ends[] = {2, 5, 7, 10};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen.splits[i].begin, begins[i]);
    EXPECT_EQ(seen.splits[i].end, ends[i]);
    EXPECT_EQ(seen.splits[i].first, i == 0);
    EXPECT_EQ(seen.splits[i].last, i == 3);
    EXPECT_EQ(seen.splits[i].width, 3);
  }
}

TEST(Parallel, RunsEverySplitOnceOnItsPath) {
  const struct {
    int32_t threads;
    int32_t splitsPerThread;
    size_t splits;
  } cases[] = {{1, 2, 1}, {3, 1, 3}, {4, 2, 8}, {8, 2, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.splitsPerThread);
    ZRParallel parallel(c.threads, c.splitsPerThread, false);
    SeenSplits seen;
    ASSERT_TRUE(parallel.run(5, 37, seen.recorder()));
    EXPECT_EQ(seen.splits.size(), c.splits);
    EXPECT_LE(seen.threads.size(), static_cast<size_t>(c.threads));
    EXPECT_EQ(seen.rowsSeen(37), std::vector<int32_t>(37, 1));
    EXPECT_FALSE(parallel.isBusy());
  }
  ZRParallel empty(4, 2, false);
  EXPECT_THROW(empty.run(1, 8, nullptr), std::bad_function_call);
  EXPECT_FALSE(empty.isBusy()) << "an error leaves the object usable";
}

TEST(Parallel, ASecondRunWhileBusyIsRefused) {
  ZRParallel parallel(2, 1, false);
  std::atomic<bool> release{false};
  ASSERT_TRUE(parallel.runAsync(1, 4, [&](const ZRParallelSplit&) {
    while (!release) std::this_thread::yield();
  }));
  EXPECT_TRUE(parallel.isBusy());
  EXPECT_FALSE(parallel.run(1, 4, [](const ZRParallelSplit&) {}));
  release = true;
  parallel.join();
  EXPECT_FALSE(parallel.isBusy());
  EXPECT_TRUE(parallel.run(1, 4, [](const ZRParallelSplit&) {}));
}

// The caller's own share throws on both thread paths: the threads it started are joined before
// the error leaves run, and the object can run again.
TEST(Parallel, AnErrorOnTheCallersShareJoinsTheThreadsAndFreesTheObject) {
  const struct {
    int32_t threads;
    int32_t splitsPerThread;
  } cases[] = {{3, 1}, {3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.splitsPerThread);
    ZRParallel parallel(c.threads, c.splitsPerThread, false);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int32_t> finished{0};
    const auto throwOnCaller = [&](const ZRParallelSplit&) {
      if (std::this_thread::get_id() == caller) throw std::runtime_error("no room");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    };
    EXPECT_THROW(parallel.run(1, 12, throwOnCaller), std::runtime_error);
    EXPECT_GE(finished.load(), 1) << "the started threads ran to the end before run returned";
    EXPECT_FALSE(parallel.isBusy());
    EXPECT_TRUE(parallel.run(1, 12, [](const ZRParallelSplit&) {}));
  }
}

TEST(ParallelPool, TakesRunsWhileStartedAndReleasesWaitersOnStop) {
  ZRParallelPool& pool = ZRParallelPool::instance();
  ASSERT_EQ(pool.start(3, 1), 1);
  EXPECT_EQ(pool.start(3, 1), 0);
  ZRParallel parallel(4, 2, false);
  expectEachRowOnce(parallel, 2, 50, 1);
  EXPECT_EQ(pool.stop(ZRParallelPool::stopDrain), 1);
  EXPECT_EQ(pool.stop(ZRParallelPool::stopDrain), 0);

  // Stopped, the pool refuses work, and runs go to temporary threads.
  ZRParallelPoolWait wait;
  EXPECT_EQ(pool.submit([](const ZRParallelSplit&) {}, {{}}, &wait), 0);
  expectEachRowOnce(parallel, 2, 50, 0);
}

// A submission that found the pool running can reach the queue only after a stop has ended the
// workers; the queue then refuses it, and the run goes to temporary threads instead of waiting for
// ever. A new start takes tasks again.
TEST(ParallelPool, AStoppedPoolTakesNoTasksUntilStartedAgain) {
  ZRParallelPool& pool = ZRParallelPool::instance();
  const std::vector<ZRParallelPool::Task> late{{ZRParallelSplit{}, nullptr}};
  ASSERT_EQ(pool.start(2, 0), 1);
  ASSERT_EQ(pool.stop(ZRParallelPool::stopDrain), 1);
  EXPECT_EQ(pool.enqueue(late), 2);
  ASSERT_EQ(pool.start(2, 0), 1);
  ASSERT_EQ(pool.stop(ZRParallelPool::stopAbort), 1);
  EXPECT_EQ(pool.enqueue(late), 1);

  ASSERT_EQ(pool.start(2, 0), 1);
  ZRParallel parallel(2, 2, false);
  expectEachRowOnce(parallel, 1, 20, 1);
  EXPECT_EQ(pool.stop(ZRParallelPool::stopDrain), 1);

  // Marked running without workers, the pool still takes no job.
  EXPECT_FALSE(pool.setRunningIfClear());
  EXPECT_TRUE(pool.isRunning());
  expectEachRowOnce(parallel, 1, 20, 0);
  EXPECT_TRUE(pool.setRunning(false));
  EXPECT_FALSE(pool.isRunning());
}

// Tiny jobs often end before their submitter waits, so the submitter and the other workers let go
// of a job's record while its last worker may still be waking the waiter.
TEST(ParallelPool, AJobRecordOutlivesTheWorkerThatFinishesIt) {
  ZRParallelPool& pool = ZRParallelPool::instance();
  ASSERT_EQ(pool.start(4, 0), 1);
  ZRParallel parallel(2, 2, false);
  std::atomic<int32_t> calls{0};
  for (int run = 0; run < 5000; ++run) {
    ASSERT_TRUE(parallel.run(1, 4, [&](const ZRParallelSplit&) { ++calls; }));
  }
  EXPECT_EQ(parallel.usedPool(), 1);
  EXPECT_EQ(pool.stop(ZRParallelPool::stopDrain), 1);
  EXPECT_EQ(calls.load(), 20000);
}

}  // namespace
