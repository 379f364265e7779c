#include "base/memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "base/platform/system_memory.h"

namespace {

// Stands in front of the caller's bytes. The size alone says where the block came from.
struct BlockHeader {
  uint32_t size;
  uint32_t padding[3];
};
static_assert(sizeof(BlockHeader) == 16);

constexpr uint32_t kSmallestMappedSize = 1 << 20;
constexpr uint64_t kLargestSize = std::min<uint64_t>(UINT32_MAX, PTRDIFF_MAX) - sizeof(BlockHeader);

uint32_t forMessage(uint64_t size) {
  return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

void* takeFromSystem(uint64_t size) {
  if (size > kLargestSize) {
    errno = ENOMEM;
    return nullptr;
  }
  const size_t total = static_cast<size_t>(size) + sizeof(BlockHeader);
  return size < kSmallestMappedSize ? zrSystemAllocate(total) : zrSystemMap(total);
}

// The block and its header, or null with errno set; logs nothing.
void* allocateQuietly(uint64_t size) {
  if (size == 0) {
    errno = EINVAL;
    return nullptr;
  }
  auto* header = static_cast<BlockHeader*>(takeFromSystem(size));
  if (!header) return nullptr;
  header->size = static_cast<uint32_t>(size);
  zrForbidAccess(header, sizeof *header);
  return header + 1;
}

// Zeroed count x size bytes, or null with errno set; logs nothing.
void* allocateZeroedQuietly(uint64_t count, uint64_t size) {
  const uint64_t bytes = count > UINT32_MAX || size > UINT32_MAX ? UINT64_MAX : count * size;
  void* block = allocateQuietly(bytes);
  // A fresh mapping is zero already, and its pages cost nothing until they are used.
  if (block && bytes < kSmallestMappedSize) std::memset(block, 0, static_cast<size_t>(bytes));
  return block;
}

}  // namespace

void* zrMalloc(uint64_t size) {
  void* block = allocateQuietly(size);
  if (!block) {
    const int error = errno;
    if (size == 0) {
      zrLogError("malloc(%u) called with zero size", 0u);
    } else {
      zrLogError(size < kSmallestMappedSize ? "malloc(%u) failed (%s)" : "mmap(%u) failed (%s)",
                 forMessage(size), std::strerror(error));
    }
    errno = error;
  }
  return block;
}

void* zrTryMalloc(uint64_t size) { return allocateQuietly(size); }

void* zrCalloc(uint64_t count, uint64_t size) {
  // One failure, one line: the request as the caller made it.
  void* block = allocateZeroedQuietly(count, size);
  if (!block) {
    const int error = errno;
    zrLogError("calloc(%u, %u) failed (%s)", forMessage(count), forMessage(size),
               std::strerror(error));
    errno = error;
  }
  return block;
}

void* zrTryCalloc(uint64_t count, uint64_t size) { return allocateZeroedQuietly(count, size); }

void zrFree(void* block) {
  if (!block) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  zrAllowAccess(header, sizeof *header);
  const uint32_t size = header->size;
  if (size < kSmallestMappedSize) {
    zrSystemFree(header);
  } else if (!zrSystemUnmap(header, size + sizeof *header)) {
    zrLogError("munmap(%u) failed (%s)", size, std::strerror(errno));
  }
}

void* zrMallocOrLog(size_t size) {
  void* block = zrTryPlainMalloc(size);
  if (!block) {
    zrLogError("Out of Memory! malloc() failed (size=%zu bytes, system error: %s)", size,
               std::strerror(errno));
  }
  return block;
}

void* zrTryPlainMalloc(size_t size) { return zrSystemAllocate(size); }
