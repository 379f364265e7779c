#include "base/parallel_splits.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/log.h"
#include "base/saturate.h"

struct ZRParallelPoolJob {
  std::atomic<int32_t> remaining{0};
  bool done = false;
  std::mutex mutex;
  std::condition_variable cond;
  ZRParallelJobFunction function;
  std::vector<ZRParallelSplit> splits;
};

// ---- The task pool ----

ZRParallelPool& ZRParallelPool::instance() {
  // Made once, under the lock that the language gives function-local statics.
  static ZRParallelPool pool;
  return pool;
}

ZRParallelPool::~ZRParallelPool() {
  stop(stopAbort);
  removeFinishedJobs(true);
}

int32_t ZRParallelPool::start(int32_t threads, int32_t spinCount) {
  const std::lock_guard lock(runningMutex_);
  if (running_) return 0;
  running_ = true;
  {
    const std::lock_guard queueLock(queueMutex_);
    aborting_ = false;
    draining_ = false;
  }
  threadCount_ = threads;
  spinCount_ = spinCount;
  nextWorkerIndex_ = 0;
  for (int32_t i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { workerMain(); });
    } catch (const std::exception&) {
      zrLogError("thread constructor failed");
      break;
    }
  }
  return 1;
}

bool ZRParallelPool::isRunning() {
  const std::lock_guard lock(runningMutex_);
  return running_;
}

bool ZRParallelPool::setRunning(bool running) {
  const std::lock_guard lock(runningMutex_);
  return std::exchange(running_, running);
}

bool ZRParallelPool::setRunningIfClear() {
  const std::lock_guard lock(runningMutex_);
  return std::exchange(running_, true);
}

int32_t ZRParallelPool::submit(ZRParallelJobFunction job, std::vector<ZRParallelSplit> splits,
                               ZRParallelPoolWait* wait) {
  {
    const std::lock_guard lock(runningMutex_);
    if (!running_ || workers_.empty() || splits.empty()) return 0;
  }
  std::shared_ptr<ZRParallelPoolJob> record;
  std::vector<Task> tasks;
  try {
    record = std::make_shared<ZRParallelPoolJob>();
    record->remaining = static_cast<int32_t>(splits.size());
    record->function = std::move(job);
    record->splits = std::move(splits);
    for (const ZRParallelSplit& split : record->splits) tasks.push_back({split, record.get()});
    const std::lock_guard lock(jobsMutex_);
    jobs_.push_back(record);
  } catch (const std::exception&) {
    return 0;
  }
  if (enqueue(tasks) != 0) {
    const std::lock_guard lock(jobsMutex_);
    std::erase(jobs_, record);
    return 0;
  }
  wait->job = std::move(record);
  wait->valid = true;
  return 1;
}

int32_t ZRParallelPool::enqueue(const std::vector<Task>& tasks) {
  {
    const std::lock_guard lock(queueMutex_);
    if (aborting_) return 1;
    if (draining_) return 2;
    queue_.insert(queue_.end(), tasks.begin(), tasks.end());
    pending_ += static_cast<int32_t>(tasks.size());
  }
  queueCond_.notify_all();
  return 0;
}

int32_t ZRParallelPool::stop(bool abort) {
  const std::lock_guard lock(runningMutex_);
  if (!running_) return 0;
  {
    const std::lock_guard queueLock(queueMutex_);
    (abort ? aborting_ : draining_) = true;
  }
  queueCond_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  // The flag stays set until the next start: a submission that found the pool running just before
  // the stop must not queue tasks that no worker will take.
  std::deque<Task> discarded;
  {
    const std::lock_guard queueLock(queueMutex_);
    discarded.swap(queue_);
    pending_ = 0;
  }
  // Their waiters would otherwise wait for ever.
  for (const Task& task : discarded) finishTask(task.job);
  removeFinishedJobs(false);
  running_ = false;
  return 1;
}

void ZRParallelPool::removeFinishedJobs(bool all) {
  const std::lock_guard lock(jobsMutex_);
  std::erase_if(jobs_, [all](const std::shared_ptr<ZRParallelPoolJob>& job) {
    if (all) return true;
    const std::lock_guard jobLock(job->mutex);
    return job->done;
  });
}

void ZRParallelPool::finishTask(ZRParallelPoolJob* job) {
  if (--job->remaining != 0) return;
  // Woken under the lock: once the waiter or another worker sees `done`, either may let go of the
  // record, and this thread must no longer touch it.
  const std::lock_guard lock(job->mutex);
  job->done = true;
  job->cond.notify_all();
}

void ZRParallelPool::workerMain() {
  const bool polls = nextWorkerIndex_++ < spinCount_;
  Task task{};
  while (popTask(&task, polls)) {
    task.job->function(task.split);
    finishTask(task.job);
    removeFinishedJobs(false);
  }
}

bool ZRParallelPool::popTask(Task* task, bool polls) {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    if (aborting_) return false;
    if (!queue_.empty()) break;
    if (draining_) return false;
    if (polls) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    } else {
      queueCond_.wait(lock);
    }
  }
  *task = queue_.front();
  queue_.pop_front();
  --pending_;
  return true;
}

// ---- Runs of one object ----

ZRParallel::ZRParallel(int32_t threads, int32_t splitsPerThread, bool splitFlag)
    : threads_(threads),
      splitCount_(std::max(splitsPerThread * threads, 0)),
      splitFlag_(splitFlag) {}

ZRParallel::~ZRParallel() { join(); }

void ZRParallel::split(int32_t index, int32_t count, bool, ZRParallelSplit* s) {
  const float per = static_cast<float>(s->end - s->begin) / static_cast<float>(count);
  const auto cut = [&](int32_t i) {
    return zrTruncToInt(static_cast<float>(s->begin) + per * static_cast<float>(i));
  };
  s->first = index == 0;
  s->last = index == count - 1;
  const int32_t begin = cut(index);
  s->end = s->last ? s->height : cut(index + 1);
  s->begin = begin;
  s->index = index;
}

void ZRParallel::buildSplits(int32_t width, int32_t height) {
  templateSplit_ = {0, true, true, width, height, 0, height};
  splits_.clear();
  for (int32_t i = 0; i < splitCount_; ++i) {
    ZRParallelSplit copy = templateSplit_;
    split(i, splitCount_, splitFlag_, &copy);
    splits_.push_back(copy);
  }
}

bool ZRParallel::run(int32_t width, int32_t height, ZRParallelJobFunction job) {
  return start(width, height, std::move(job), false);
}

bool ZRParallel::runAsync(int32_t width, int32_t height, ZRParallelJobFunction job) {
  return start(width, height, std::move(job), true);
}

bool ZRParallel::start(int32_t width, int32_t height, ZRParallelJobFunction job, bool async) {
  if (tryLock()) return false;
  job_ = std::move(job);
  async_ = async;
  try {
    // An empty job fails here, on the caller's thread, before any thread could meet it.
    if (!job_) throw std::bad_function_call();
    if (threads_ < 2 || splitCount_ == 0) {
      async_ = false;
      job_({0, true, true, width, height, 0, height});
      finish();
      return true;
    }
    buildSplits(width, height);
  } catch (...) {
    async_ = false;
    finish();
    throw;
  }
  try {
    if (runOnPool()) {
      usedPool_ = 1;
    } else {
      usedPool_ = 0;
      if (threads_ == splitCount_) {
        runOnePerSplit();
      } else {
        runSharedList();
      }
    }
  } catch (...) {
    // The caller's own share failed: the threads already started still use the job and the split
    // list, so they are joined before the error goes on.
    async_ = false;
    finish();
    throw;
  }
  if (!async_) finish();
  return true;
}

void ZRParallel::join() {
  if (!async_) return;
  async_ = false;
  if (usedPool_) waitPool();
  finish();
}

void ZRParallel::finish() {
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  splits_.clear();
  poolWait_ = {};
  setBusy(false);
}

bool ZRParallel::startThread(std::function<void()> work) {
  try {
    workers_.emplace_back(std::move(work));
    return true;
  } catch (const std::exception&) {
    zrLogError("thread constructor failed");
    return false;
  }
}

void ZRParallel::runOnePerSplit() {
  const size_t threaded = async_ ? splits_.size() : splits_.size() - 1;
  std::vector<size_t> leftOver;
  for (size_t i = 0; i < threaded; ++i) {
    const ZRParallelSplit split = splits_[i];
    if (!startThread([job = job_, split] { job(split); })) leftOver.push_back(i);
  }
  if (!async_) leftOver.push_back(splits_.size() - 1);
  for (const size_t i : leftOver) job_(splits_[i]);
}

void ZRParallel::runSharedList() {
  const int32_t threaded = async_ ? threads_ : threads_ - 1;
  int32_t started = 0;
  for (int32_t i = 0; i < threaded; ++i) started += startThread([this] { drainSplits(); });
  if (!async_ || started == 0) drainSplits();
}

void ZRParallel::drainSplits() {
  for (;;) {
    ZRParallelSplit split;
    {
      const std::lock_guard lock(splitListMutex_);
      if (splits_.empty()) return;
      split = splits_.front();
      splits_.erase(splits_.begin());
    }
    job_(split);
  }
}

bool ZRParallel::runOnPool() {
  ZRParallelPool& pool = ZRParallelPool::instance();
  if (!pool.isRunning() || !pool.submit(job_, splits_, &poolWait_)) return false;
  if (!async_) waitPool();
  return true;
}

int32_t ZRParallel::waitPool() {
  if (!poolWait_.valid || !poolWait_.job) return 0;
  ZRParallelPoolJob& job = *poolWait_.job;
  std::unique_lock lock(job.mutex);
  job.cond.wait(lock, [&] { return job.done; });
  return 1;
}

bool ZRParallel::isBusy() {
  const std::lock_guard lock(busyMutex_);
  return busy_;
}

bool ZRParallel::tryLock() {
  const std::lock_guard lock(busyMutex_);
  return std::exchange(busy_, true);
}

bool ZRParallel::setBusy(bool busy) {
  const std::lock_guard lock(busyMutex_);
  return std::exchange(busy_, busy);
}
