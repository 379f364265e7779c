/*
 * Deals a launch's blocks out to the parallel parts as contiguous ranges.
 */
#include "warp/warp_merge_job.h"

void zrWarpMergeSplitBlocks(int part, int parts, bool, ZRWarpMergeJob& job) {
  if (part < 0 || parts < 1) return;
  const int64_t blocks = int64_t{job.blocksX} * job.blocksY;
  // Ten blocks in 4 parts give 0-1, 2-4, 5-6 and 7-9.
  job.firstBlock = static_cast<int32_t>(part * blocks / parts);
  job.lastBlock = static_cast<int32_t>((part + 1) * blocks / parts - 1);
  job.firstRow = 0;
  job.lastRow = job.outputHeight - 1;
}
