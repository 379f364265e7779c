/*
 * Prepares an array of per-frame records, drops frames whose block errors stand out, and packs the
 * transforms of the remaining ones. The link between the steps is each record's valid flag:
 * preparation clears it, the rejecting functions only ever clear it further, and collecting and
 * counting read it. A freshly prepared store therefore has no valid records.
 */
#include "engine/track_records.h"

#include <algorithm>
#include <cstring>

#include "base/order_statistics.h"

bool zrInitTrackRecords(ZRLumenstackEngine* e) {
  const int32_t count = e->alignFrameCount;
  // The store only grows: a burst with fewer frames reuses the larger block.
  if (e->trackRecordCount < count) {
    zrFree(e->trackRecords);
    // Zeroed before the allocation, so a failure leaves a store that reads as empty.
    e->trackRecordCount = 0;
    e->trackRecords =
        static_cast<ZRTrackRecord*>(zrMalloc(sizeof(ZRTrackRecord) * uint64_t(count)));
    if (!e->trackRecords) return false;
    e->trackRecordCount = count;
  }
  for (int32_t k = 0; k < count; ++k) {
    ZRTrackRecord& r = e->trackRecords[k];
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.luma = &e->frameY[k];
    r.u = e->frameU ? &e->frameU[k] : nullptr;
    r.v = e->frameV ? &e->frameV[k] : nullptr;
    r.weightMap = e->weightMaps ? e->weightMaps[k] : nullptr;
    std::fill(std::begin(r.bounds), std::end(r.bounds), -1);
    if (e->warpWeightMaps) e->warpWeightMaps[k] = r.weightMap;
  }
  return true;
}

void zrRejectTrackRecordsByError(ZRTrackRecord* records, int32_t count, int32_t mode,
                                 int32_t keepAll, int32_t gridX, int32_t gridY) {
  ZRBuffer<float> statistic;
  ZRBuffer<int32_t> index;
  if (count < 1 || !statistic.allocate(count) || !index.allocate(count)) return;
  int32_t n = 0;
  float smallest = 999.0f;
  for (int32_t i = 0; i < count; ++i) {
    if (!records[i].valid) continue;
    statistic[n] = zrUpperQuartileFloat(records[i].errors, gridX * gridY);
    smallest = std::min(smallest, statistic[n]);
    index[n++] = i;
  }
  // The last valid record is left out of the median but still tested against the limit. Statistics
  // 1, 2, 3 and 9 give a median of 2 and a limit of 3.2, so only the 9 goes.
  const float limit =
      std::min(zrMedianFloat(statistic.data(), std::max(n - 1, 0)) + 1.2f, mode == 1 ? 8.0f : 5.0f);
  // With errors 6, 7 and 8 in mode 0, the cap of 5 would otherwise drop every frame.
  if (keepAll > 0 && smallest >= limit) return;
  for (int32_t j = 0; j < n; ++j) {
    if (statistic[j] >= limit) records[index[j]].valid = 0;
  }
}

int32_t zrCollectTrackRecordTransforms(const ZRTrackRecord* records, int32_t count,
                                       ZRTransform3x3* forward, ZRTransform3x3* inverse,
                                       int32_t skipFilled, int32_t gridX, int32_t gridY) {
  const int32_t blocks = gridX * gridY;
  int32_t copied = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ZRTrackRecord& r = records[i];
    if (!r.valid || (skipFilled == 1 && r.luma)) continue;
    // Written at copied rather than i, so the output has no gaps and the record's own index is
    // lost.
    std::copy_n(r.forward, blocks, forward + static_cast<ptrdiff_t>(copied) * blocks);
    std::copy_n(r.inverse, blocks, inverse + static_cast<ptrdiff_t>(copied) * blocks);
    ++copied;
  }
  return copied;
}

int32_t zrCheckSmallMotionRecords(ZRSmallMotionRecord* records, int32_t count) {
  int32_t stay = 0;
  for (int32_t i = 0; i < count; ++i) stay += records[i].valid != 0;
  if (count < 2) return stay;
  float medians[kMaxMergedFrames];
  int32_t index[kMaxMergedFrames];
  int32_t n = 0;
  // The base is counted in stay but never judged; n also stays within the stack arrays.
  for (int32_t i = 1; i < count && n < kMaxMergedFrames; ++i) {
    if (!records[i].valid) continue;
    medians[n] = zrMedianFloat(records[i].errors, kBlocksPerFrame);
    index[n++] = i;
  }
  // Medians 1, 2 and 6 give a limit of 5.2, which drops the 6.
  const float limit = std::min(zrMedianFloat(medians, n) + 3.2f, 8.0f);
  for (int32_t j = 0; j < n; ++j) {
    if (medians[j] >= limit) {
      records[index[j]].valid = 0;
      --stay;
    }
  }
  return stay;
}

int32_t zrCountValidTrackRecords(const ZRLumenstackEngine* e) {
  int32_t valid = 0;
  for (int32_t i = 0; i < e->trackRecordCount; ++i) valid += e->trackRecords[i].valid != 0;
  return valid;
}
