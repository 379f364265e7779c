// Watches and disturbs what the library asks of the system: memory, threads and the log. The linker
// routes those calls here in test programs, so the shipped library carries nothing for it. One
// object of each class may exist at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Counts the library's allocations from its construction on, and refuses one of them if asked.
class AllocationWatch {
 public:
  static constexpr int64_t kRefuseNone = -1;
  static constexpr int64_t kRefuseAll = -2;

  // Refuses the allocation with this index, counted from 0.
  explicit AllocationWatch(int64_t refusedIndex = kRefuseNone);
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  ~AllocationWatch();

  int64_t requests() const;
  int64_t mappings() const;  // Those of the requests that were for a mapping.
  bool refusedAny() const;

  // Blocks taken less blocks released: 0 when nothing has leaked.
  int64_t liveBlocks() const;

  // The most that the bytes of those blocks (a heap block as its usable size, a mapping as its
  // length) came to since the construction. A block taken before the construction and released
  // after it counts less than nothing.
  int64_t peakBytes() const;
};

// Makes every pthread_create of the library fail, after letting `allowed` of them through.
class ThreadShortage {
 public:
  explicit ThreadShortage(int allowed);
  ThreadShortage(const ThreadShortage&) = delete;
  ThreadShortage& operator=(const ThreadShortage&) = delete;
  ~ThreadShortage();
};

// Counts the threads that the library starts from its construction on.
class ThreadStarts {
 public:
  ThreadStarts();
  int64_t count() const;

  // The library's threads whose work has not yet returned, whenever they started.
  static int64_t running();

 private:
  int64_t before_;
};

// Collects the log lines of a scope, information lines too, instead of printing them.
class LogCapture {
 public:
  struct Line {
    int priority;
    std::string tag;
    std::string text;
  };

  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  std::vector<Line> lines() const;
  bool contains(std::string_view text) const;
  int errorCount() const;
};

// The error lines of a capture, each on a line of its own, for a failure's message.
std::string errorLines(const LogCapture& log);

// Calls attempt(watch) with allocation 0 refused, then `step`, 2 x `step` and so on, until an
// attempt gets all its memory; that last one has watch.refusedAny() false. Fails the test if an
// attempt leaks. Returns the number of allocations refused.
int64_t refuseEachAllocation(const std::function<void(const AllocationWatch&)>& attempt,
                             int64_t step = 1);

// Refuses each allocation of `run` in turn, as refuseEachAllocation does, and holds every attempt
// to one of two ends: what `run` gives with all its memory, with no error line; or exactly one
// error line, with `failed` when it is given (a call that can fail part of the way has none). `run`
// returns all that the call wrote or returned, as bytes. Returns the number of allocations refused.
int64_t expectOneLinePerFailure(const std::function<std::vector<uint8_t>()>& run,
                                const std::optional<std::vector<uint8_t>>& failed);

// One call of a table for expectOneLinePerFailure.
struct RefusalCase {
  const char* name;
  std::function<std::vector<uint8_t>()> run;
  std::optional<std::vector<uint8_t>> failed;
};

// expectOneLinePerFailure for each case, which must make at least one allocation.
void expectOneLinePerFailure(const std::vector<RefusalCase>& cases);
