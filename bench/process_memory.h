// The process's resident memory and address space, as Linux reports them, for the benchmarks'
// memory figures.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

// A line of /proc/self/status, in bytes; 0 where the system has none.
inline double statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1) * 1024;
  }
  return 0;
}

// Starts the process's peak resident size again from its present size.
inline void resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// A 32-bit program that the system says maps more than 4 GB runs under a user-mode emulator: the
// status lines are then the emulator's own, its code translations and its reservation of the
// whole 32-bit space among them.
inline bool runsEmulated() { return sizeof(void*) == 4 && statusBytes("VmSize:") > 4294967296.0; }

struct MappedBytes {
  double addressSpace = 0;  // What /proc/self/maps lists.
  double resident = 0;      // The pages of its readable mappings that are in memory.
};

// The program's own mappings, read from its map and, with `resident`, asked page by page whether
// they are in memory. It allocates nothing, so that it can watch an allocator from another thread.
// Its buffers are on the stack: a thread-local one would be set up, and paged in, for every thread
// of the process, the library's among them, and counted in their memory.
inline MappedBytes mappedBytes(bool resident = true) {
  unsigned char inMemory[4096];
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  MappedBytes bytes;
  const int map = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (map < 0) return bytes;
  char text[8192];
  size_t held = 0;
  for (;;) {
    const ssize_t got = read(map, text + held, sizeof text - 1 - held);
    if (got <= 0) break;
    held += size_t(got);
    text[held] = '\0';
    char* line = text;
    for (char* end; (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
      *end = '\0';
      char* cursor = line;
      const uintptr_t first = std::strtoul(cursor, &cursor, 16);
      const uintptr_t last = std::strtoul(cursor + 1, &cursor, 16);
      if (last <= first) continue;
      bytes.addressSpace += double(last - first);
      if (!resident || cursor[1] != 'r') continue;
      for (uintptr_t start = first; start < last;) {
        const uintptr_t length = std::min<uintptr_t>(last - start, sizeof inMemory * page);
        if (mincore(reinterpret_cast<void*>(start), length, inMemory) == 0) {
          for (uintptr_t i = 0; i < (length + page - 1) / page; ++i) {
            bytes.resident += (inMemory[i] & 1) ? double(page) : 0;
          }
        }
        start += length;
      }
    }
    held = size_t(text + held - line);
    std::memmove(text, line, held);
  }
  close(map);
  return bytes;
}

// The peaks of resident memory and address space from its construction on, beyond what the
// process held then. The system's own peaks serve where they are the program's: its peak resident
// size starts again, and a reservation as high as the highest address space so far makes the
// present size the peak (the system never lowers it). Under an emulator a thread reads the
// program's map instead, every quarter of a millisecond, and which of its pages are in memory
// every 2 ms; a peak briefer than that may be missed.
class PeakWatch {
 public:
  PeakWatch() : sampled_(runsEmulated()) {
    if (sampled_) {
      // The sampler's own stack is mapped before the start is read.
      sampler_ = std::thread([this] {
        start_ = mappedBytes();
        highest_ = start_;
        started_ = true;
        for (int32_t turn = 1; !done_.load(); ++turn) {
          std::this_thread::sleep_for(std::chrono::microseconds(250));
          sample(turn % 8 == 0);
        }
      });
      while (!started_.load()) std::this_thread::yield();
      return;
    }
    const double reserve = statusBytes("VmPeak:") - statusBytes("VmSize:");
    if (reserve > 0) {
      reservation_ = mmap(nullptr, size_t(reserve), PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    resetPeak();
    start_ = {statusBytes("VmSize:"), statusBytes("VmRSS:")};
  }
  PeakWatch(const PeakWatch&) = delete;
  PeakWatch& operator=(const PeakWatch&) = delete;
  ~PeakWatch() { stop(); }

  // Whether the figures come from the program's map rather than from the system's peaks.
  bool sampled() const { return sampled_; }
  // False when the reservation that the system's peak needs could not be made.
  bool valid() const { return sampled_ || reservation_ != MAP_FAILED; }

  // The peaks so far, beyond the start.
  MappedBytes peaks() {
    if (!sampled_) {
      return {statusBytes("VmPeak:") - start_.addressSpace,
              statusBytes("VmHWM:") - start_.resident};
    }
    stop();
    sample(true);
    return {highest_.addressSpace - start_.addressSpace, highest_.resident - start_.resident};
  }

 private:
  void sample(bool resident) {
    const MappedBytes now = mappedBytes(resident);
    highest_.addressSpace = std::max(highest_.addressSpace, now.addressSpace);
    if (resident) highest_.resident = std::max(highest_.resident, now.resident);
  }

  void stop() {
    done_ = true;
    if (sampler_.joinable()) sampler_.join();
  }

  bool sampled_;
  void* reservation_ = nullptr;
  MappedBytes start_;
  MappedBytes highest_;
  std::atomic<bool> started_{false};
  std::atomic<bool> done_{false};
  std::thread sampler_;
};
