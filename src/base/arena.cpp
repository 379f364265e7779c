#include "base/arena.h"

#include "base/memory.h"

void* zrArenaInit(ZRArena* arena, uint32_t firstSize, uint32_t nextSize) {
  *arena = {};
  arena->firstSize = firstSize;
  arena->nextSize = nextSize;
  arena->blocks[0] = zrMalloc(firstSize);
  arena->cursor = static_cast<uint8_t*>(arena->blocks[0]);
  arena->remaining =
      arena->blocks[0] && firstSize <= INT32_MAX ? static_cast<int32_t>(firstSize) : 0;
  return arena->blocks[0];
}

void* zrArenaAlloc(ZRArena* arena, int32_t n) {
  if (n < 1) return nullptr;
  arena->totalRequested += static_cast<uint32_t>(n);
  if (arena->remaining <= n) {
    if (arena->blockIndex >= kArenaBlocks - 1 || static_cast<uint32_t>(n) > arena->nextSize ||
        arena->nextSize > INT32_MAX) {
      return nullptr;
    }
    void* block = zrMalloc(arena->nextSize);
    if (!block) return nullptr;
    arena->blocks[++arena->blockIndex] = block;
    arena->cursor = static_cast<uint8_t*>(block);
    arena->remaining = static_cast<int32_t>(arena->nextSize);
  }
  uint8_t* piece = arena->cursor;
  arena->cursor += n;
  arena->remaining -= n;
  return piece;
}

void zrArenaFree(ZRArena* arena) {
  for (int32_t i = arena->blockIndex; i >= 0; --i) zrFree(arena->blocks[i]);
}
