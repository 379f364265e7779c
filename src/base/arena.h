// A bump allocator over up to 20 tracked blocks: many small pieces, released all at once.
#pragma once

#include <cstdint>

inline constexpr int32_t kArenaBlocks = 20;

struct ZRArena {
  void* blocks[kArenaBlocks];
  uint32_t firstSize;  // Bytes of block 0.
  uint32_t nextSize;   // Bytes of every later block.
  int32_t remaining;   // Bytes left in the current block.
  uint8_t* cursor;     // The next free byte of the current block.
  int32_t blockIndex;  // The current block.
  uint32_t totalRequested;
};

// Sets up the arena and takes block 0, which it returns; null when that fails, and the arena then
// hands out nothing.
void* zrArenaInit(ZRArena* arena, uint32_t firstSize, uint32_t nextSize);

// n bytes, not aligned beyond what the sizes asked before them give. A request that does not fit
// what is left of the current block, or fits it exactly, opens the next block. Null for n below 1,
// for a piece larger than a new block, after the last block, and when a block cannot be had.
void* zrArenaAlloc(ZRArena* arena, int32_t n);

// Releases every block taken; the fields keep their values.
void zrArenaFree(ZRArena* arena);
