#include "base/worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include "base/memory.h"
#include "base/platform/thread_identity.h"

// One thread of the pool, and the mailbox through which it gets work.
class ZRPoolWorker {
 public:
  bool start(const char* threadName, bool polls) {
    name = threadName;
    spin = polls;
    return pthread_create(&handle, nullptr, threadMain, this) == 0;
  }

  void dispatch(ZRParallelBody body, void* argument) {
    fn = body;
    arg = argument;
    done = false;
    wake(pending);
  }

  // Parts are short and the caller has nothing else to do, so it does not go to sleep.
  void awaitDone() const {
    while (!done) std::this_thread::yield();
  }

  void requestStop() { wake(stop); }
  void join() { pthread_join(handle, nullptr); }

 private:
  static void* threadMain(void* argument) {
    auto* self = static_cast<ZRPoolWorker*>(argument);
    zrNameThread(self->name);
    while (self->awaitWork()) {
      self->fn(self->arg);
      self->done = true;
    }
    return nullptr;
  }

  void wake(std::atomic<bool>& reason) {
    {
      const std::lock_guard lock(mutex);
      reason = true;
    }
    cond.notify_one();
  }

  // False when the thread is to end.
  bool awaitWork() {
    const auto woken = [this] { return pending || stop; };
    if (spin) {
      while (!woken()) std::this_thread::yield();
    } else {
      std::unique_lock lock(mutex);
      cond.wait(lock, woken);
    }
    return pending.exchange(false);
  }

  std::atomic<bool> stop{false};
  std::atomic<bool> pending{false};
  std::atomic<bool> done{false};
  const char* name = nullptr;
  ZRParallelBody fn = nullptr;
  void* arg = nullptr;
  bool spin = false;
  pthread_t handle{};
  std::mutex mutex;
  std::condition_variable cond;
};

struct ZRWorkerPool {
  // Participant 0 is the thread that runs the loop; its entry of `workers` is not used.
  int32_t threadCount = 1;
  ZRPoolWorker workers[kMaxThreads];
  std::mutex poolMutex;  // Held for the whole of each loop.

  // Every worker is told to stop before the first is joined, so that they wake and end together
  // rather than one after another.
  ~ZRWorkerPool() {
    for (int32_t w = 1; w < threadCount; ++w) workers[w].requestStop();
    for (int32_t w = 1; w < threadCount; ++w) workers[w].join();
  }

  // Runs the body on the first `participants`, each on an argument `stride` bytes after the last.
  void runOnEach(int32_t participants, ZRParallelBody body, void* arguments, int32_t stride) {
    for (int32_t w = 1; w < participants; ++w) {
      workers[w].dispatch(body, static_cast<uint8_t*>(arguments) + w * stride);
    }
    body(arguments);
    for (int32_t w = 1; w < participants; ++w) workers[w].awaitDone();
  }
};

std::mutex zrWorkerPoolMutex;
ZRWorkerPool* zrWorkerPool = nullptr;
int32_t zrWorkerPoolRefCount = 0;

namespace {

constexpr int32_t kDefaultSpinThreads = 4;

ZRWorkerPool* startPool(int32_t threads, int32_t spinThreads, const char* name) {
  ZROwned<ZRWorkerPool> pool = zrTryMakeOwned<ZRWorkerPool>();
  for (int32_t i = 1; pool && i < threads; ++i) {
    const int32_t index = pool->threadCount;
    if (pool->workers[index].start(name, index < spinThreads)) ++pool->threadCount;
  }
  return pool.release();
}

// Keeps the pool, if there is one, alive for one loop: its creator may release it at any time.
class PoolReference {
 public:
  PoolReference() {
    const std::lock_guard lock(zrWorkerPoolMutex);
    pool_ = zrWorkerPool;
    if (pool_) ++zrWorkerPoolRefCount;
  }
  PoolReference(const PoolReference&) = delete;
  PoolReference& operator=(const PoolReference&) = delete;
  ~PoolReference() {
    if (pool_) zrReleaseWorkerPool();
  }

  explicit operator bool() const { return pool_ != nullptr; }
  ZRWorkerPool* operator->() const { return pool_; }

 private:
  ZRWorkerPool* pool_;
};

}  // namespace

int32_t zrCreateWorkerPool(int32_t threads, int32_t spinThreads, const char* name) {
  const std::lock_guard lock(zrWorkerPoolMutex);
  ++zrWorkerPoolRefCount;
  if (!zrWorkerPool && threads >= 1) {
    zrWorkerPool = startPool(std::min(threads, kMaxThreads),
                             spinThreads < 0 ? kDefaultSpinThreads : spinThreads, name);
  }
  return 0;
}

int32_t zrReleaseWorkerPool() {
  const std::lock_guard lock(zrWorkerPoolMutex);
  if (zrWorkerPoolRefCount > 0 && --zrWorkerPoolRefCount == 0) {
    const ZROwned<ZRWorkerPool> ended(std::exchange(zrWorkerPool, nullptr));
  }
  return 0;
}

const ZRParallelJob* zrNextParallelJob(ZRParallelJobQueue* queue) {
  const std::lock_guard lock(*queue->mutex);
  return queue->next < queue->count ? &queue->jobs[queue->next++] : nullptr;
}

void zrTakeParallelJobs(ZRParallelJobQueue* queue) {
  while (const ZRParallelJob* job = zrNextParallelJob(queue)) job->body(job->args);
}

bool zrRunQueuedOnPool(const ZRParallelLoop& loop, int32_t parts) {
  const PoolReference pool;
  if (!pool) return false;
  ZRBuffer<uint8_t> copies;
  if (!copies.tryAllocate(int64_t{parts} * loop.argSize)) {
    loop.runInline();
    return true;
  }
  ZRParallelJob jobs[kMaxParallelJobs];
  for (int32_t part = 0; part < parts; ++part) {
    jobs[part] = {loop.body, copies.data() + int64_t{part} * loop.argSize};
    loop.preparePart(part, parts, true, jobs[part].args);
  }
  std::mutex queueMutex;
  ZRParallelJobQueue queue{0, parts, jobs, &queueMutex};
  const ZRParallelBody takeJobs = [](void* shared) {
    zrTakeParallelJobs(static_cast<ZRParallelJobQueue*>(shared));
  };
  const std::lock_guard lock(pool->poolMutex);
  pool->runOnEach(pool->threadCount, takeJobs, &queue, 0);
  return true;
}

bool zrRunDealtOnPool(const ZRParallelLoop& loop, int32_t parts) {
  const PoolReference pool;
  if (!pool) return false;
  ZRBuffer<uint8_t> copies;
  if (!copies.tryAllocate(int64_t{pool->threadCount} * loop.argSize)) {
    loop.runInline();
    return true;
  }
  const std::lock_guard lock(pool->poolMutex);
  for (int32_t dealt = 0; dealt < parts;) {
    const int32_t participants = std::min(pool->threadCount, parts - dealt);
    for (int32_t w = 0; w < participants; ++w) {
      loop.preparePart(dealt++, parts, false, copies.data() + int64_t{w} * loop.argSize);
    }
    pool->runOnEach(participants, loop.body, copies.data(), loop.argSize);
  }
  return true;
}
