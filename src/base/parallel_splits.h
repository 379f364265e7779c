// Row-range parallelism with function objects: a ZRParallel cuts a height into splits and runs a
// job over them on temporary threads, or on the process-wide task pool when that runs. A job must
// be safe to call on several threads at once for different splits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct ZRParallelSplit {
  int32_t index;
  bool first;  // Split 0.
  bool last;   // The last split.
  int32_t width;
  int32_t height;
  int32_t begin;  // The first row.
  int32_t end;    // One past the last row.
};

using ZRParallelJobFunction = std::function<void(const ZRParallelSplit&)>;

struct ZRParallelPoolJob;

// What a submitter waits on. It shares the job's record with the pool, so the record outlives
// whichever of the two finishes last.
struct ZRParallelPoolWait {
  std::shared_ptr<ZRParallelPoolJob> job;
  bool valid = false;
};

class ZRParallelPool {
 public:
  static constexpr bool stopAbort = true;
  static constexpr bool stopDrain = false;

  struct Task {
    ZRParallelSplit split;
    ZRParallelPoolJob* job;
  };

  // The one pool of the process, made on first use. It runs only once started.
  static ZRParallelPool& instance();

  ZRParallelPool() = default;
  ZRParallelPool(const ZRParallelPool&) = delete;
  ZRParallelPool& operator=(const ZRParallelPool&) = delete;
  virtual ~ZRParallelPool();

  // Starts `threads` workers, of which those with an index below spinCount poll for tasks. 1, or 0
  // when the pool runs already.
  int32_t start(int32_t threads, int32_t spinCount);

  bool isRunning();
  bool setRunning(bool running);  // Returns the old value.
  bool setRunningIfClear();       // Sets it when clear; returns the old value.

  // Queues one task per split. 1 and a filled wait record when the pool takes the job; 0 when it
  // is not running, is stopping, or has no memory.
  int32_t submit(ZRParallelJobFunction job, std::vector<ZRParallelSplit> splits,
                 ZRParallelPoolWait* wait);

  // 0 when queued; with nothing queued, 1 while aborting and 2 while draining, and so on from
  // such a stop until the next start.
  int32_t enqueue(const std::vector<Task>& tasks);

  // Ends the workers: at once (abort), or after the queue has run dry (drain). Tasks that never
  // ran still count as finished for their waiters. 1, or 0 when the pool was not running.
  int32_t stop(bool abort);

  // Forgets the jobs that have finished, or every job.
  void removeFinishedJobs(bool all);

 private:
  void workerMain();
  bool popTask(Task* task, bool polls);  // False when the worker is to end.
  static void finishTask(ZRParallelPoolJob* job);

  bool running_ = false;
  std::mutex runningMutex_;
  int32_t threadCount_ = 0;
  int32_t spinCount_ = 0;
  std::atomic<int32_t> nextWorkerIndex_{0};
  std::vector<std::thread> workers_;
  std::vector<std::shared_ptr<ZRParallelPoolJob>> jobs_;
  std::mutex jobsMutex_;
  std::mutex queueMutex_;
  std::condition_variable queueCond_;
  std::deque<Task> queue_;
  std::atomic<int32_t> pending_{0};
  bool draining_ = false;
  bool aborting_ = false;
};

class ZRParallel {
 public:
  // threads x splitsPerThread splits. splitFlag is handed to split() and does not change it.
  ZRParallel(int32_t threads, int32_t splitsPerThread, bool splitFlag);
  ZRParallel(const ZRParallel&) = delete;
  ZRParallel& operator=(const ZRParallel&) = delete;
  virtual ~ZRParallel();  // Waits for an asynchronous run first.

  // Runs the job over every split of height rows and returns true when all have finished; false,
  // running nothing, while another run of this object is in progress. Below two threads the job
  // runs once on the calling thread, with the whole height as one split. A thread that cannot be
  // started is logged and its splits run on the calling thread.
  bool run(int32_t width, int32_t height, ZRParallelJobFunction job);

  // As run, but returns once the splits are handed out. The object stays busy until join().
  bool runAsync(int32_t width, int32_t height, ZRParallelJobFunction job);

  // Waits for an asynchronous run to finish and makes the object idle again.
  void join();

  // Split `index` of `count` over the rows of s: cuts at trunc(begin + (end - begin) / count x i)
  // in single precision, the last split ending at the height.
  virtual void split(int32_t index, int32_t count, bool splitFlag, ZRParallelSplit* s);

  // Rebuilds the list of splits.
  void buildSplits(int32_t width, int32_t height);

  bool isBusy();
  bool tryLock();                                 // Sets busy when clear; returns the old value.
  bool setBusy(bool busy);                        // Returns the old value.
  int32_t usedPool() const { return usedPool_; }  // 1 when the last run went to the task pool.

 private:
  bool start(int32_t width, int32_t height, ZRParallelJobFunction job, bool async);
  void runOnePerSplit();
  void runSharedList();
  void drainSplits();
  bool runOnPool();
  int32_t waitPool();
  bool startThread(std::function<void()> work);
  void finish();

  bool busy_ = false;
  int32_t threads_;
  int32_t splitCount_;
  bool splitFlag_;
  bool async_ = false;
  std::vector<std::thread> workers_;
  ZRParallelSplit templateSplit_{};
  std::vector<ZRParallelSplit> splits_;
  std::mutex busyMutex_;
  ZRParallelJobFunction job_;
  std::mutex splitListMutex_;
  int32_t usedPool_ = 0;
  ZRParallelPoolWait poolWait_;
};
