/*
 * Runs stages of chunks on the worker pool, on a temporary team or on the caller alone. With
 * several threads, each runs the same loop: it claims chunks of a stage from a shared counter,
 * then waits until all of that stage's chunks are done before it goes on.
 */
#include "base/staged_run.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/parallel_body.h"
#include "base/thread_team.h"
#include "base/worker_pool.h"

namespace {

// `next` counts claims and passes the number of chunks, since each thread stops on a failed claim:
// 3 chunks and 2 threads leave it at 5. `done` counts finished chunks only.
struct StageCounters {
  std::atomic<int32_t> next[kMaxStages];
  std::atomic<int32_t> done[kMaxStages];
};

struct Participant {
  const ZRStagedWork* work;
  StageCounters* counters;
};

void waitForStage(const std::atomic<int32_t>& done, int32_t chunks) {
  // A chunk still running is held by a thread that runs, so the wait always ends.
  for (int32_t spins = 0; done.load(std::memory_order_acquire) < chunks; ++spins) {
    if (spins >= 64) std::this_thread::yield();
  }
}

void participate(void* copy) {
  const Participant& self = *static_cast<const Participant*>(copy);
  const ZRStagedWork& work = *self.work;
  for (int32_t stage = 0; stage < work.stages; ++stage) {
    std::atomic<int32_t>& next = self.counters->next[stage];
    std::atomic<int32_t>& done = self.counters->done[stage];
    const int32_t chunks = work.chunks[stage];
    for (int32_t chunk; (chunk = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
      work.runChunk(work.work, stage, chunk);
      // Pairs with the acquire load in waitForStage, so the next stage sees what this chunk wrote.
      done.fetch_add(1, std::memory_order_release);
    }
    waitForStage(done, chunks);
  }
}

// Threads claim their chunks from the counters, so there is no range to split.
int noSplit(int, int, int, void*) { return 0; }

}  // namespace

void zrRunStaged(const ZRStagedWork& work, int32_t cores) {
  int32_t total = 0;
  int32_t widest = 0;
  for (int32_t stage = 0; stage < work.stages; ++stage) {
    total += work.chunks[stage];
    widest = std::max(widest, work.chunks[stage]);
  }
  // Threads beyond the widest stage's chunks would only wait: 8 cores with stages of 2 and 5
  // chunks give at most 5.
  const int32_t threads = std::min({cores, widest, kMaxThreads});
  if (threads <= 1 || total <= 1) {
    for (int32_t stage = 0; stage < work.stages; ++stage) {
      for (int32_t chunk = 0; chunk < work.chunks[stage]; ++chunk) {
        work.runChunk(work.work, stage, chunk);
      }
    }
    return;
  }
  StageCounters counters;
  for (int32_t stage = 0; stage < kMaxStages; ++stage) {
    counters.next[stage].store(0, std::memory_order_relaxed);
    counters.done[stage].store(0, std::memory_order_relaxed);
  }
  Participant participant{&work, &counters};
  const ZRParallelLoop loop{participate, noSplit, &participant, sizeof participant};
  if (zrRunDealtOnPool(loop, threads)) return;
  // The caller is one of the team.
  ZRThreadTeam* team = nullptr;
  // If the team does not start, the caller's own participate below runs every chunk.
  const bool started = zrStartThreadTeam(&team, threads - 1, participate, noSplit, &participant,
                                         sizeof participant, nullptr) == 0;
  participate(&participant);
  // The threads reach the counters through a pointer into this frame, so they must end before it
  // does.
  if (started) zrJoinThreadTeam(&team);
}
