#include "base/block_processing.h"

#include <algorithm>

#include "base/log.h"
#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/work_split.h"

namespace {

void zrBlockWorker(ZRBlockJob* job) {
  while (const ZRBlockRecord* block = zrBlockJobNext(job)) job->callback(block, job->user);
}

// Every part runs the same loop over the shared job.
void zrIdentitySplit(int, int, bool, ZRBlockJob*&) {}

}  // namespace

bool zrProcessBlocks(int32_t width, int32_t height, int32_t blocksX, int32_t blocksY, void* data,
                     ZRBlockCallback callback, void* user, int32_t threads) {
  ZRBuffer<ZRBlockRecord> records;
  if (!records.tryAllocate(blocksX > 0 ? int64_t{blocksX} * blocksY : 0)) {
    zrLogError("Block processing: malloc failed!");
    return false;
  }
  const int32_t count = blocksX * blocksY;
  ZRBlockJob job{{width, height, data}, 0, count, count, records.data(), callback, user};
  for (int32_t index = 0; index < count; ++index) {
    const ZRSpan columns = zrEvenShare(index % blocksX, blocksX, {0, width});
    const ZRSpan rows = zrEvenShare(index / blocksX, blocksY, {0, height});
    records[index] = {index, &job.image, columns.first, rows.first, columns.last(), rows.last()};
  }
  zrRunParallelOrTemporary<zrBlockWorker, zrIdentitySplit>(&job, threads);
  return true;
}

bool zrProcessBlocksTemporaryThreads(int32_t width, int32_t height, int32_t blocksX,
                                     int32_t blocksY, void* data, ZRBlockCallback callback,
                                     void* user, int32_t threads) {
  return zrProcessBlocks(width, height, blocksX, blocksY, data, callback, user,
                         -std::max(threads, 1));
}

int32_t zrBlockJobCount(const ZRBlockJob* job) { return job->count; }

int32_t zrBlockJobRemaining(const ZRBlockJob* job) { return job->remaining; }

const ZRBlockRecord* zrBlockJobNext(ZRBlockJob* job) {
  const int32_t index = job->nextIndex++;
  if (index >= job->count) return nullptr;
  --job->remaining;
  return &job->records[index];
}
