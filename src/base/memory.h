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

// count x size bytes, filled with zeros, from where zrMalloc takes them. A failure logs one line,
// which names the count and the size.
void* zrCalloc(uint64_t count, uint64_t size);

// Releases a block of zrMalloc or zrCalloc. Null is ignored.
void zrFree(void* block);

// A plain heap block, to be released with free(). Logs and returns null on failure.
void* zrMallocOrLog(size_t size);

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

  // Both replace the contents. False, leaving the buffer empty, on failure or for a count below 1.
  [[nodiscard]] bool allocate(int64_t count) {
    reset();
    const bool fits = count >= 0 && count <= UINT32_MAX;
    return adopt(zrMalloc(fits ? static_cast<uint64_t>(count) * sizeof(T) : UINT64_MAX), count);
  }
  [[nodiscard]] bool allocateZeroed(int64_t count) {
    reset();
    return adopt(zrCalloc(static_cast<uint64_t>(count), sizeof(T)), count);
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

// Builds a T from the arguments (zeroed members without any). Null on failure.
template <class T, class... Arguments>
ZROwned<T> zrMakeOwned(Arguments&&... arguments) {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  void* block = zrMalloc(sizeof(T));
  return ZROwned<T>(block ? new (block) T{std::forward<Arguments>(arguments)...} : nullptr);
}
