// Work in stages on one team of threads: every chunk of a stage has ended before any chunk of the
// next one starts. A loop of its own per stage starts its threads each time; here they start once,
// and a stage costs one wait. Threads take chunks as they come, so any number of threads, one
// included, finishes the work, and no result may depend on which thread runs which chunk.
#pragma once

#include <cstdint>

// The most stages of one run.
inline constexpr int32_t kMaxStages = 48;

struct ZRStagedWork {
  void (*runChunk)(const void* work, int32_t stage, int32_t chunk);
  const void* work;
  int32_t stages;
  int32_t chunks[kMaxStages];  // Per stage; a stage may have none.
};

// Runs the stages in order on up to `cores` threads (the caller's among them), no more than the
// widest stage has chunks: on the worker pool when there is one, otherwise on temporary threads.
// When that leaves one thread (one core or fewer, or no stage of two chunks or more) the caller
// runs every chunk in order. `stages` is at most kMaxStages. A chunk must not start a parallel loop
// of its own: the run may hold the pool until its last stage ends.
void zrRunStaged(const ZRStagedWork& work, int32_t cores);

// How a caller runs its stages: zrRunStaged, or in a test an order of its own.
using ZRStagedRunner = void (*)(const ZRStagedWork& work, int32_t cores);
