// The system's two sources of memory. Only memory.cpp calls these; C linkage lets the tests count
// and refuse allocations at link time, at no cost to the shipped library.
#pragma once

#include <cstddef>

extern "C" {

// Null, with errno set, on failure.
void* zrSystemAllocate(size_t size);
void zrSystemFree(void* block);

// An anonymous private mapping, all zeros. Null, or false, with errno set, on failure.
void* zrSystemMap(size_t size);
bool zrSystemUnmap(void* block, size_t size);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZR_ADDRESS_SANITIZER 1
#endif
#endif

// Under the address sanitizer, makes any access to the bytes an error until they are allowed again.
#ifdef ZR_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
inline void zrForbidAccess(const void* bytes, size_t size) {
  __asan_poison_memory_region(bytes, size);
}
inline void zrAllowAccess(const void* bytes, size_t size) {
  __asan_unpoison_memory_region(bytes, size);
}
#else
inline void zrForbidAccess(const void*, size_t) {}
inline void zrAllowAccess(const void*, size_t) {}
#endif
