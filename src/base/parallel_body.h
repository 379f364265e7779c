// The two functions that describe a parallel loop. Its argument block is plain data that is copied
// byte for byte, so it never points into itself.
#pragma once

#include <cstdint>

// Processes the range that the splitter wrote into its copy of the block.
using ZRParallelBody = void (*)(void* copy);

// Writes the range of `part` (from 0) of `parts` into the copy. `pooled` is 1 when zrParallelFor
// deals the parts to the worker pool and 0 on every other path. The result is not used.
using ZRParallelSplitter = int (*)(int part, int parts, int pooled, void* copy);

// The most threads that work on one loop.
inline constexpr int32_t kMaxThreads = 32;

// One loop, as the pool and the temporary threads receive it.
struct ZRParallelLoop {
  ZRParallelBody body;
  ZRParallelSplitter splitter;
  void* args;
  int32_t argSize;

  // Runs the loop as one part, on the calling thread and on the caller's own block.
  void runInline() const {
    splitter(0, 1, 0, args);
    body(args);
  }

  // Makes `copy` the block of one part.
  void preparePart(int part, int parts, bool pooled, void* copy) const {
    __builtin_memcpy(copy, args, static_cast<uint32_t>(argSize));
    splitter(part, parts, pooled, copy);
  }
};
