#pragma once

#include "base/worker_pool.h"

// Keeps the worker pool running for a scope, as it does during a burst. Loops then have 4 x cores
// parts; without it they have one part per core.
class ScopedPool {
 public:
  explicit ScopedPool(int threads = 4) { zrCreateWorkerPool(threads, 0, "TestPool"); }
  ScopedPool(const ScopedPool&) = delete;
  ScopedPool& operator=(const ScopedPool&) = delete;
  ~ScopedPool() { zrReleaseWorkerPool(); }
};
