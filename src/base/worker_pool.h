// The process-wide pool of threads behind zrParallelFor. It is reference-counted: engines that
// process bursts at the same time share it, and take turns loop by loop.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/parallel_body.h"

struct ZRWorkerPool;

// The pool, or null, and the references to it. Read and written only under the mutex.
extern std::mutex zrWorkerPoolMutex;
extern ZRWorkerPool* zrWorkerPool;
extern int32_t zrWorkerPoolRefCount;

// Takes a reference, and starts the pool unless there is one: min(threads, 32) participants, of
// which the thread that runs a loop is the first. Those with an index below spinThreads (negative:
// 4) poll for work instead of sleeping. When the pool cannot be started the reference still counts,
// and loops use temporary threads, which is no error and logs nothing. Returns 0.
int32_t zrCreateWorkerPool(int32_t threads, int32_t spinThreads, const char* name);

// Drops a reference, if there is any; the last one ends the threads. Returns 0.
int32_t zrReleaseWorkerPool();

// The most parts of one loop on the pool.
inline constexpr int32_t kMaxParallelJobs = 2048;

struct ZRParallelJob {
  ZRParallelBody body;
  void* args;
};

// The parts of one loop, taken first come, first served.
struct ZRParallelJobQueue {
  int32_t next;
  int32_t count;
  const ZRParallelJob* jobs;
  std::mutex* mutex;
};

// Takes the next job; null when none is left.
const ZRParallelJob* zrNextParallelJob(ZRParallelJobQueue* queue);

// Runs jobs until none is left.
void zrTakeParallelJobs(ZRParallelJobQueue* queue);

// Run a loop in `parts` parts on the pool: through a queue, or dealt to the participants in turn.
// False, with nothing run, when there is no pool. Without memory for the parts' copies of the
// arguments the caller's thread runs the whole loop, and nothing is logged.
bool zrRunQueuedOnPool(const ZRParallelLoop& loop, int32_t parts);
bool zrRunDealtOnPool(const ZRParallelLoop& loop, int32_t parts);
