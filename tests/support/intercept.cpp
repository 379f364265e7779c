/*
 * Stands between the library and the system calls it makes for memory, threads and log lines: each
 * `__wrap_` function does its bookkeeping, or refuses, and otherwise hands the call to its
 * `__real_` counterpart. The state lives in globals of this file, and the watch classes only
 * reset, set or read it, so two watches of one class would disturb each other. Counters are atomic
 * and the captured lines sit behind a mutex, because library threads may arrive at once. The
 * functions at the end build on this, repeating a call with one allocation after another refused.
 */
#include "support/intercept.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>

#include "base/log.h"

namespace {

struct {
  std::atomic<int64_t> refusedIndex{AllocationWatch::kRefuseNone};
  std::atomic<int64_t> requests{0};
  std::atomic<int64_t> mappings{0};
  std::atomic<int64_t> live{0};
  std::atomic<int64_t> liveBytes{0};
  std::atomic<int64_t> peakBytes{0};
  std::atomic<bool> refusedAny{false};
} allocations;

// Negative amounts lower the live sum and leave the peak alone. A failed exchange reloads `peak`,
// so the loop ends as soon as another thread has recorded a higher one. From 100 live with a peak
// of 120, adding 50 makes both 150.
void addBytes(int64_t bytes) {
  const int64_t now = allocations.liveBytes += bytes;
  int64_t peak = allocations.peakBytes;
  while (now > peak && !allocations.peakBytes.compare_exchange_weak(peak, now)) {
  }
}

std::atomic<int64_t> threadsAllowed{INT64_MAX};
std::atomic<int64_t> threadsStarted{0};
std::atomic<int64_t> threadsRunning{0};

// A thread of the library, counted while its procedure runs.
struct CountedThread {
  void* (*procedure)(void*);
  void* argument;
};

void* runCounted(void* counted) {
  // The record is copied and freed before the procedure runs, so this thread owns nothing of it
  // afterwards.
  const CountedThread thread = *static_cast<CountedThread*>(counted);
  delete static_cast<CountedThread*>(counted);
  void* result = thread.procedure(thread.argument);
  --threadsRunning;
  return result;
}

struct {
  std::mutex mutex;
  int listeners = 0;
  std::vector<LogCapture::Line> lines;
} captured;

void* allocateUnlessRefused(void* (*allocate)(size_t), size_t size) {
  const int64_t refused = allocations.refusedIndex;
  // The increment comes first in the condition so that a request counts even when all are refused.
  // Its old value is the request's index: with `refused` at 2, the third request fails.
  // kRefuseNone is negative and matches no index.
  if (allocations.requests++ == refused || refused == AllocationWatch::kRefuseAll) {
    allocations.refusedAny = true;
    errno = ENOMEM;
    return nullptr;
  }
  void* block = allocate(size);
  if (block) ++allocations.live;
  return block;
}

}  // namespace

extern "C" {

void* __real_zrSystemAllocate(size_t size);
void __real_zrSystemFree(void* block);
void* __real_zrSystemMap(size_t size);
bool __real_zrSystemUnmap(void* block, size_t size);
void __real_zrSystemWriteLog(int priority, const char* tag, const char* text, bool verbose);
int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// A heap block counts as the bytes the heap gave it, which its release knows as well.
void* __wrap_zrSystemAllocate(size_t size) {
  void* block = allocateUnlessRefused(__real_zrSystemAllocate, size);
  if (block) addBytes(static_cast<int64_t>(malloc_usable_size(block)));
  return block;
}

void __wrap_zrSystemFree(void* block) {
  // The size has to be read before the block is released, as it can't be asked for afterwards.
  --allocations.live;
  addBytes(-static_cast<int64_t>(malloc_usable_size(block)));
  __real_zrSystemFree(block);
}

void* __wrap_zrSystemMap(size_t size) {
  // Counted before the outcome is known, so a refused mapping is included.
  ++allocations.mappings;
  void* block = allocateUnlessRefused(__real_zrSystemMap, size);
  if (block) addBytes(static_cast<int64_t>(size));
  return block;
}

bool __wrap_zrSystemUnmap(void* block, size_t size) {
  --allocations.live;
  addBytes(-static_cast<int64_t>(size));
  return __real_zrSystemUnmap(block, size);
}

void __wrap_zrSystemWriteLog(int priority, const char* tag, const char* text, bool verbose) {
  const std::lock_guard lock(captured.mutex);
  if (captured.listeners > 0) {
    captured.lines.push_back({priority, tag, text});
  } else {
    __real_zrSystemWriteLog(priority, tag, text, verbose);
  }
}

int __wrap_pthread_create(pthread_t* handle, const pthread_attr_t* attributes,
                          void* (*procedure)(void*), void* argument) {
  // The old value decides: with 2 allowed, calls see 2 and 1 and pass, and the next sees 0 and
  // fails. The error is returned, as pthread_create does, not put in errno.
  if (threadsAllowed-- <= 0) return EAGAIN;
  auto* counted = new CountedThread{procedure, argument};
  // Raised before the thread exists, since it may finish and lower the count before the creation
  // returns; a failed creation takes it back.
  ++threadsRunning;
  const int created = __real_pthread_create(handle, attributes, runCounted, counted);
  if (created == 0) {
    ++threadsStarted;
  } else {
    --threadsRunning;
    delete counted;
  }
  return created;
}

}  // extern "C"

AllocationWatch::AllocationWatch(int64_t refusedIndex) {
  allocations.requests = 0;
  allocations.mappings = 0;
  allocations.live = 0;
  allocations.liveBytes = 0;
  allocations.peakBytes = 0;
  allocations.refusedAny = false;
  // Set last, so that refusing starts only once the request count and `refusedAny` are reset.
  allocations.refusedIndex = refusedIndex;
}

// Only the refusing ends here; the counters run on until the next watch resets them.
AllocationWatch::~AllocationWatch() { allocations.refusedIndex = kRefuseNone; }

int64_t AllocationWatch::requests() const { return allocations.requests; }

int64_t AllocationWatch::mappings() const { return allocations.mappings; }

bool AllocationWatch::refusedAny() const { return allocations.refusedAny; }

int64_t AllocationWatch::liveBlocks() const { return allocations.live; }

int64_t AllocationWatch::peakBytes() const { return allocations.peakBytes; }

ThreadShortage::ThreadShortage(int allowed) { threadsAllowed = allowed; }

ThreadShortage::~ThreadShortage() { threadsAllowed = INT64_MAX; }

// Keeps the running total as a starting point instead of resetting it.
ThreadStarts::ThreadStarts() : before_(threadsStarted) {}

int64_t ThreadStarts::count() const { return threadsStarted - before_; }

int64_t ThreadStarts::running() { return threadsRunning; }

LogCapture::LogCapture() {
  const std::lock_guard lock(captured.mutex);
  ++captured.listeners;
  captured.lines.clear();
}

LogCapture::~LogCapture() {
  const std::lock_guard lock(captured.mutex);
  --captured.listeners;
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  const std::lock_guard lock(captured.mutex);
  // A copy made under the lock, so the caller can walk it while other threads still log.
  return captured.lines;
}

bool LogCapture::contains(std::string_view text) const {
  return std::ranges::any_of(
      lines(), [&](const Line& line) { return line.text.find(text) != std::string::npos; });
}

int LogCapture::errorCount() const {
  return static_cast<int>(
      std::ranges::count_if(lines(), [](const Line& line) { return line.priority == kLogError; }));
}

int64_t refuseEachAllocation(const std::function<void(const AllocationWatch&)>& attempt,
                             int64_t step) {
  // A step below 1 is taken as 1, or the loop would never advance. With step 3 and seven
  // allocations, indexes 0, 3 and 6 are refused, 9 is never reached, and 3 is returned.
  for (int64_t index = 0, refused = 0;; index += std::max<int64_t>(step, 1), ++refused) {
    SCOPED_TRACE(testing::Message() << "allocation " << index << " refused");
    const LogCapture quiet;
    const AllocationWatch watch(index);
    attempt(watch);
    // Checked before the return, so the last attempt, which got all its memory, is held to it too.
    EXPECT_EQ(watch.liveBlocks(), 0) << "leaked";
    if (!watch.refusedAny()) return refused;
  }
}

std::string errorLines(const LogCapture& log) {
  std::string text;
  for (const LogCapture::Line& line : log.lines()) {
    if (line.priority == kLogError) text += "\n  " + line.text;
  }
  return text;
}

int64_t expectOneLinePerFailure(const std::function<std::vector<uint8_t>()>& run,
                                const std::optional<std::vector<uint8_t>>& failed) {
  const std::vector<uint8_t> whole = run();
  if (failed) {
    EXPECT_TRUE(whole != *failed) << "a failure could not be told from success";
  }
  return refuseEachAllocation([&](const AllocationWatch& watch) {
    const LogCapture log;
    const std::vector<uint8_t> result = run();
    // A refusal that the call got over counts as success, so it must not have logged an error.
    if (!watch.refusedAny() || result == whole) {
      EXPECT_EQ(log.errorCount(), 0) << "with its whole result:" << errorLines(log);
      EXPECT_TRUE(result == whole) << "with all its memory, another result";
      return;
    }
    EXPECT_EQ(log.errorCount(), 1) << "a failure:" << errorLines(log);
    if (failed) {
      EXPECT_TRUE(result == *failed) << "a failure with another result";
    }
  });
}

void expectOneLinePerFailure(const std::vector<RefusalCase>& cases) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that allocates nothing would have no refusal to check, so it fails here.
    EXPECT_GE(expectOneLinePerFailure(c.run, c.failed), 1);
  }
}
