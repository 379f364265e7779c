// Tracked allocation, and the owners that free it. Every working buffer of the library comes from
// here. Any thread may call these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Returns `size` uninitialised bytes, aligned as malloc's are: from the heap below 1 MiB, else from
// a mapping of their own, which goes straight back to the system. Logs and returns null on failure,
// for size 0, and for a size that does not fit 32 bits (so also for a negative one).
void* zrMalloc(uint64_t size);

// zrMalloc that logs nothing: null with errno set. For a caller that has another road without the
// block (a slower one is no error, so it is not told as one), and for a step that names the failure
// in a line of its own, which is then the failure's one line.
void* zrTryMalloc(uint64_t size);

// count x size bytes, filled with zeros, from where zrMalloc takes them. A failure logs one line,
// which names the count and the size.
void* zrCalloc(uint64_t count, uint64_t size);

// zrCalloc that logs nothing, for the same callers as zrTryMalloc.
void* zrTryCalloc(uint64_t count, uint64_t size);

// Releases a block of zrMalloc or zrCalloc. Null is ignored.
void zrFree(void* block);

// A plain heap block, to be released with free(). Logs and returns null on failure.
void* zrMallocOrLog(size_t size);
// zrMallocOrLog that logs nothing, for a caller that names the failure itself.
void* zrTryPlainMalloc(size_t size);

// Owns a tracked array of plain values. Test it after allocating:
//
//   ZRBuffer<int32_t> sums;
//   if (!sums.allocate(width)) return false;
template <class T>
class ZRBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "the values are neither built nor destroyed");

 public:
  ZRBuffer() = default;
  ZRBuffer(ZRBuffer&& other) noexcept { swap(other); }
  ZRBuffer& operator=(ZRBuffer&& other) noexcept {
    ZRBuffer(std::move(other)).swap(*this);
    return *this;
  }
  ~ZRBuffer() { zrFree(data_); }

  // Each replaces the contents. False, leaving the buffer empty, on failure or for a count below 1.
  [[nodiscard]] bool allocate(int64_t count) {
    reset();
    return adopt(zrMalloc(bytesFor(count)), count);
  }
  [[nodiscard]] bool allocateZeroed(int64_t count) {
    reset();
    return adopt(zrCalloc(static_cast<uint64_t>(count), sizeof(T)), count);
  }
  // The two above, logging no failure: for a caller that has another road without the block, or
  // that names the failure itself.
  [[nodiscard]] bool tryAllocate(int64_t count) {
    reset();
    return adopt(zrTryMalloc(bytesFor(count)), count);
  }
  [[nodiscard]] bool tryAllocateZeroed(int64_t count) {
    reset();
    return adopt(zrTryCalloc(static_cast<uint64_t>(count), sizeof(T)), count);
  }

  void reset() { zrFree(release()); }

  // Hands the block to the caller, who frees it with zrFree.
  [[nodiscard]] T* release() {
    size_ = 0;
    return std::exchange(data_, nullptr);
  }

  void swap(ZRBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  explicit operator bool() const { return data_ != nullptr; }
  T* data() const { return data_; }
  size_t size() const { return size_; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T& operator[](size_t index) const { return data_[index]; }

 private:
  static uint64_t bytesFor(int64_t count) {
    const bool fits = count >= 0 && count <= UINT32_MAX;
    return fits ? static_cast<uint64_t>(count) * sizeof(T) : UINT64_MAX;
  }

  bool adopt(void* block, int64_t count) {
    data_ = static_cast<T*>(block);
    size_ = block ? static_cast<size_t>(count) : 0;
    return block != nullptr;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
};

struct ZRDestroyAndFree {
  template <class T>
  void operator()(T* object) const {
    object->~T();
    zrFree(object);
  }
};

// Owns one object in tracked memory.
template <class T>
using ZROwned = std::unique_ptr<T, ZRDestroyAndFree>;

// Builds a T in `block` (null gives null) from the arguments (zeroed members without any).
template <class T, class... Arguments>
ZROwned<T> zrBuildOwned(void* block, Arguments&&... arguments) {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  return ZROwned<T>(block ? new (block) T{std::forward<Arguments>(arguments)...} : nullptr);
}

// Builds a T from the arguments in tracked memory. Null on failure.
template <class T, class... Arguments>
ZROwned<T> zrMakeOwned(Arguments&&... arguments) {
  return zrBuildOwned<T>(zrMalloc(sizeof(T)), std::forward<Arguments>(arguments)...);
}

// zrMakeOwned that logs no failure, for a caller that has another road without the object or that
// names the failure itself.
template <class T, class... Arguments>
ZROwned<T> zrTryMakeOwned(Arguments&&... arguments) {
  return zrBuildOwned<T>(zrTryMalloc(sizeof(T)), std::forward<Arguments>(arguments)...);
}
