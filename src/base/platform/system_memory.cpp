#include "base/platform/system_memory.h"

#include <sys/mman.h>

#include <cstdlib>

void* zrSystemAllocate(size_t size) { return std::malloc(size); }

void zrSystemFree(void* block) { std::free(block); }

#ifdef ZR_ADDRESS_SANITIZER

// The sanitizer finds overruns and leaks on the heap only, and whole frames are where they matter.
void* zrSystemMap(size_t size) { return std::calloc(size, 1); }

bool zrSystemUnmap(void* block, size_t) {
  std::free(block);
  return true;
}

#else

void* zrSystemMap(size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

bool zrSystemUnmap(void* block, size_t size) { return munmap(block, size) == 0; }

#endif
