// Cuts an area into a grid of blocks and hands them to whichever thread is free.
#pragma once

#include <atomic>
#include <cstdint>

// What a callback may need to know of the area. `data` is passed through untouched.
struct ZRBlockImage {
  int32_t width;
  int32_t height;
  void* data;
};

struct ZRBlockRecord {
  int32_t index;  // Row of blocks by row of blocks.
  const ZRBlockImage* image;
  int32_t x0;  // The bounds are inclusive.
  int32_t y0;
  int32_t x1;
  int32_t y1;
};

// Called once per block, on several threads at once.
using ZRBlockCallback = void (*)(const ZRBlockRecord* block, void* user);

// Blocks are width / blocksX by height / blocksY; the last column and row take the remainders.
// A negative count asks for that many temporary threads. Returns false, having logged it and called
// nothing, when there are no blocks or no memory for their records.
bool zrProcessBlocks(int32_t width, int32_t height, int32_t blocksX, int32_t blocksY, void* data,
                     ZRBlockCallback callback, void* user, int32_t threads);

// The same, always on temporary threads.
bool zrProcessBlocksTemporaryThreads(int32_t width, int32_t height, int32_t blocksX,
                                     int32_t blocksY, void* data, ZRBlockCallback callback,
                                     void* user, int32_t threads);

// The typed form of zrProcessBlocks: calls visit(const ZRBlockRecord&).
template <class Visit>
bool zrForEachBlock(int32_t width, int32_t height, int32_t blocksX, int32_t blocksY,
                    int32_t threads, Visit visit) {
  const ZRBlockCallback callback = [](const ZRBlockRecord* block, void* user) {
    (*static_cast<Visit*>(user))(*block);
  };
  return zrProcessBlocks(width, height, blocksX, blocksY, nullptr, callback, &visit, threads);
}

// The blocks of one call, shared by all its threads.
struct ZRBlockJob {
  ZRBlockImage image;
  std::atomic<int32_t> nextIndex;
  int32_t count;
  std::atomic<int32_t> remaining;
  const ZRBlockRecord* records;
  ZRBlockCallback callback;
  void* user;
};

int32_t zrBlockJobCount(const ZRBlockJob* job);

// The number of blocks not yet handed out.
int32_t zrBlockJobRemaining(const ZRBlockJob* job);

// Hands out the next block; null when none is left.
const ZRBlockRecord* zrBlockJobNext(ZRBlockJob* job);
