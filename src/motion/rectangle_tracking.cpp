/*
 * Measures how a rectangle moves between two gray frames, and runs a group of threads that track
 * points. For a rectangle, a context is loaded with the reference frame, point pairs are tracked
 * into it, pairs with poor measures are dropped, and medians of the rest give shift and size. The
 * filtering functions share the context's arrays, where the kept entries hold slots and
 * displacements of the pairs that passed. The threads work by handshake: a job is stored, start is
 * raised, the worker runs it and raises done. A job has to be waited for before the same worker
 * gets the next one.
 */
#include "motion/rectangle_tracking.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/log.h"
#include "base/memory.h"
#include "base/order_statistics.h"
#include "base/saturate.h"
#include "motion/affine_fit.h"

namespace {

struct Thresholds {
  float smallestSimilarity;
  float largestDistance;
};

// Leaves both medians in the context as a side effect. A 640 x 480 frame has an extent of 1120, so
// its distance limit lies between 0.56 and 2.24. A median similarity of 0.95 gives the limit 0.9,
// and one of 0.4 gives 0.65, so in a poor frame even the better half of the pairs can fail.
Thresholds adaptiveThresholds(ZRTrackerContext* context, int32_t n) {
  context->medianSimilarity = zrMedianFloat(context->similarity, n);
  context->medianDistance = zrMedianFloat(context->fbDistance, n);
  const auto extent = static_cast<float>(context->width + context->height);
  return {std::clamp(context->medianSimilarity, 0.65f, 0.9f),
          std::clamp(context->medianDistance, 0.0005f * extent, 0.002f * extent)};
}

// Both limits are inclusive, so a pair that lies exactly on an unclamped median passes. A NaN
// measure compares false and drops its pair.
bool passes(const ZRTrackerContext* context, int32_t i, Thresholds t) {
  return context->similarity[i] >= t.smallestSimilarity &&
         context->fbDistance[i] <= t.largestDistance;
}

// The displacement is tracked minus reference. Callers count `at` up from 0 while walking the
// slots, so it never runs ahead of `slot`.
void keep(ZRTrackerContext* context, int32_t slot, int32_t at) {
  context->keptIndex[at] = slot;
  context->keptDx[at] = context->trackedPoints[slot].x - context->referencePoints[slot].x;
  context->keptDy[at] = context->trackedPoints[slot].y - context->referencePoints[slot].y;
}

// What medianScale gives when it finds no memory for the ratios (the allocator has logged it): no
// length ratio is negative.
constexpr float kScaleWithoutMemory = -1.0f;

// The median ratio of squared distances between the tracked and the reference points of every two
// kept pairs, as a length ratio. Pairs whose reference points coincide give no ratio; without any
// ratio the scale is 1.
float medianScale(const ZRTrackerContext* context) {
  // 64 bits keep the product for the buffer size from overflowing. 225 kept pairs need 225 * 224 /
  // 2 = 25200 ratios.
  const int64_t kept = context->keptCount;
  if (kept < 2) return 1.0f;
  ZRBuffer<float> ratios;
  if (!ratios.allocate(kept * (kept - 1) / 2)) return kScaleWithoutMemory;
  int32_t count = 0;
  for (int64_t a = 0; a < kept; ++a) {
    const ZRPoint2f ra = context->referencePoints[context->keptIndex[a]];
    const ZRPoint2f ta = context->trackedPoints[context->keptIndex[a]];
    for (int64_t b = a + 1; b < kept; ++b) {
      const ZRPoint2f rb = context->referencePoints[context->keptIndex[b]];
      const ZRPoint2f tb = context->trackedPoints[context->keptIndex[b]];
      const float reference = (ra.x - rb.x) * (ra.x - rb.x) + (ra.y - rb.y) * (ra.y - rb.y);
      // A zero divisor would put an infinity or a NaN among the ratios. Skipping it leaves count
      // below the allocated size, so only the first count entries are read.
      if (reference == 0) continue;
      const float tracked = (ta.x - tb.x) * (ta.x - tb.x) + (ta.y - tb.y) * (ta.y - tb.y);
      ratios[count++] = tracked / reference;
    }
  }
  if (count == 0) return 1.0f;
  // Squared ratios sort in the same order as length ratios, so a single root after the median is
  // enough: 1.44 becomes a scale of 1.2.
  return std::sqrt(zrMedianFloat(ratios.data(), count));
}

}  // namespace

// The points stay in their slots here, and medianScale reaches the kept ones through keptIndex.
bool zrEstimateRectMotion(ZRRect* out, ZRTrackerContext* context, const ZRRect* in,
                          int32_t pairCount, float* dx, float* dy) {
  *dx = 0;
  *dy = 0;
  const int32_t n = std::clamp(pairCount, 0, kTrackerCapacity);
  const Thresholds thresholds = adaptiveThresholds(context, n);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (passes(context, i, thresholds)) keep(context, i, kept++);
  }
  context->keptCount = kept;
  // The second test matters when minKeptPairs is 0 or less, as the medians below need at least one
  // pair.
  if (kept < context->minKeptPairs || kept < 1) {
    *out = *in;
    // The context gets 1000 while dx and dy stay 0, so a caller can tell too few pairs from a
    // rectangle at rest by the context alone.
    context->medianDx = context->medianDy = 1000.0f;
    return true;
  }
  context->medianDx = zrMedianFloat(context->keptDx, kept);
  context->medianDy = zrMedianFloat(context->keptDy, kept);
  const float scale = medianScale(context);
  // A scale of 1 in its place would move the rectangle without the change of its size.
  if (scale == kScaleWithoutMemory) {
    *out = *in;
    return false;
  }
  // The rectangle's width serves both axes.
  const float grow = (scale - 1) / 2 * static_cast<float>(in->x1 + 1 - in->x0);
  // Corners are inclusive, hence the + 1 in the width. Edges 100 and 199 with scale 1.25 and
  // median 3 give a grow of 12.5 and the new edges 100 - 12.5 + 3 + 0.5 = 91 and 199 + 12.5 + 3 +
  // 0.5 = 215, a width of 125.
  const auto at = [](int32_t edge, float shift, float move) {
    return zrTruncToInt(static_cast<float>(edge) + shift + move + 0.5f);
  };
  *out = {at(in->x0, -grow, context->medianDx), at(in->y0, -grow, context->medianDy),
          at(in->x1, grow, context->medianDx), at(in->y1, grow, context->medianDy)};
  *dx = context->medianDx;
  *dy = context->medianDy;
  return true;
}

// Packs in place: kept never exceeds i, so a copy overwrites only slots that were already
// examined. Afterwards keptIndex names the slot a pair had before packing, while keptDx and keptDy
// line up with the packed points.
void zrFilterPairsAdaptive(ZRTrackerContext* context) {
  const int32_t n = std::clamp(context->keptCount, 0, kTrackerCapacity);
  const Thresholds thresholds = adaptiveThresholds(context, n);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!passes(context, i, thresholds)) continue;
    keep(context, i, kept);
    context->referencePoints[kept] = context->referencePoints[i];
    context->trackedPoints[kept] = context->trackedPoints[i];
    context->backTrackedPoints[kept] = context->backTrackedPoints[i];
    ++kept;
  }
  context->keptCount = kept;
}

// Changes the context, since the filter repacks its pairs and lowers keptCount. All three results
// are 0 when no pair passes.
void zrTrackedMotionStatistics(ZRTrackerContext* context, float* magnitude, float* meanDeviation,
                               float* tailValue) {
  *magnitude = *meanDeviation = *tailValue = 0;
  zrFilterPairsAdaptive(context);
  const int32_t kept = context->keptCount;
  if (kept < 1) return;
  context->medianDx = zrMedianFloat(context->keptDx, kept);
  context->medianDy = zrMedianFloat(context->keptDy, kept);
  // The filter clamps its count to kTrackerCapacity, so kept fits this array.
  float squares[kTrackerCapacity];
  float sum = 0;
  for (int32_t i = 0; i < kept; ++i) {
    const float ex = context->keptDx[i] - context->medianDx;
    const float ey = context->keptDy[i] - context->medianDy;
    const float squared = ex * ex + ey * ey;
    sum += std::sqrt(squared);
    squares[i] = squared;
  }
  // With five pairs or fewer the tail value is the constant 1 and not a measurement.
  float tail = 1.0f;
  if (kept > 5) {
    zrSortFloatDescending(squares, 0, kept - 1);
    // Twenty kept pairs use the 5 largest squares, eighty use 8. The descending sort has put them
    // at the front.
    const float taken = std::max(5.0f, 0.1f * static_cast<float>(kept));
    const auto count = std::min(static_cast<int32_t>(std::ceil(taken)), kept);
    float largest = 0;
    for (int32_t i = 0; i < count; ++i) largest += squares[i];
    tail = largest / taken;
  }
  *magnitude =
      std::sqrt(context->medianDx * context->medianDx + context->medianDy * context->medianDy);
  *meanDeviation = sum / static_cast<float>(kept);
  *tailValue = tail;
}

int32_t zrTrackRectangle(const ZRGrayImage* reference, const ZRGrayImage* current,
                         const ZRRect* outer, const ZRRect* inner, float* dx, float* dy, int32_t) {
  *dx = 0;
  *dy = 0;
  if (!reference || !current || reference->width != current->width ||
      reference->height != current->height || !current->data) {
    zrLogError("zrTrackRectangle: frames of different sizes");
    return 1;
  }
  // A null context makes the loader create one with its own pools, so each return after this point
  // has to release it. The loader also rejects a reference without pixels.
  ZRTrackerContext* context = zrLoadReferenceFrame(reference, nullptr, 1);
  if (!context) return 1;
  context->rectAspect =
      static_cast<float>(outer->x1 + 1 - outer->x0) / static_cast<float>(outer->y1 + 1 - outer->y0);
  // The view borrows the caller's pixels, and releasing the context does not free them.
  context->currentView.data = current->data;
  const ZRGrayImage* source = zrTrackerSource(context, current, 1);
  // Points lost for want of memory are no measure of the motion: too few would give 0.
  if (!zrTrackPointsForwardBackward(context, outer, inner, source, 0, 0, 1)) {
    zrReleaseTrackerContext(&context);
    return 1;
  }
  // Needed only as an output; this function reports the shift and drops the moved rectangle.
  ZRRect moved;
  const bool estimated = zrEstimateRectMotion(&moved, context, outer, context->keptCount, dx, dy);
  zrReleaseTrackerContext(&context);
  return estimated ? 0 : 1;
}

bool zrTrackAndFitGlobalAffine(ZRTrackerContext* context, const ZRGrayImage* frame,
                               ZRTransform3x3* toRef, ZRTransform3x3* toFrame, int32_t cores) {
  // Without its points the fit would give the identity as the frame's motion.
  if (!zrTrackReferencePoints(context, frame, cores)) {
    *toRef = kIdentityTransform;
    *toFrame = kIdentityTransform;
    return false;
  }
  // The fit works on the pairs that the tracking has just left in the context.
  return zrFitGlobalAffine(context, toRef, toFrame);
}

namespace {

// Setting the flag under the lock means a waiter between its test and its sleep cannot miss the
// signal. The flag also remembers a signal raised before anyone waits, but two raises without a
// wait between them count as one.
void raise(std::mutex& mutex, std::condition_variable& signal, int32_t& flag) {
  {
    std::lock_guard lock(mutex);
    flag = 1;
  }
  signal.notify_all();
}

// The predicate covers spurious wake-ups and a flag that was already set. Clearing it under the
// same lock lets one raise release one wait.
void waitAndClear(std::mutex& mutex, std::condition_variable& signal, int32_t& flag) {
  std::unique_lock lock(mutex);
  signal.wait(lock, [&] { return flag == 1; });
  flag = 0;
}

int32_t readFlag(std::mutex& mutex, const int32_t& flag) {
  std::lock_guard lock(mutex);
  return flag;
}

}  // namespace

int32_t zrTrackThreadWorker(ZRTrackThreadWorker* worker) {
  for (;;) {
    // The quit flag is looked at only after a start, so whoever sets quit must raise start
    // afterwards or the thread sleeps on.
    waitAndClear(worker->startMutex, worker->startSignal, worker->start);
    if (readFlag(worker->quitMutex, worker->quit)) {
      raise(worker->doneMutex, worker->doneSignal, worker->done);
      return 0;
    }
    // This is a reference and not a copy, so the job must stay unchanged until done is raised. An
    // empty job is skipped but still reports done.
    const ZRTrackJob& job = worker->job;
    if (job.context && job.count > 0) zrTrackPointsBody(job);
    {
      // Cleared before done is raised, so a caller back from zrWaitTrackThreadJob finds the worker
      // idle.
      std::lock_guard lock(worker->busyMutex);
      worker->busy = 0;
    }
    raise(worker->doneMutex, worker->doneSignal, worker->done);
  }
}

void zrStartTrackThreadJob(ZRTrackThreadGroup* group, int32_t index, const ZRTrackJob& job) {
  ZRTrackThreadWorker& worker = group->workers[index];
  {
    std::lock_guard lock(worker.busyMutex);
    worker.busy = 1;
  }
  // Written without a lock of its own: the worker is idle, and the start mutex taken in raise
  // makes the job visible to it.
  worker.job = job;
  raise(worker.startMutex, worker.startSignal, worker.start);
}

void zrWaitTrackThreadJob(ZRTrackThreadGroup* group, int32_t index) {
  ZRTrackThreadWorker& worker = group->workers[index];
  // Takes the done flag, so call it once for each started job; a second call would block until
  // another done.
  waitAndClear(worker.doneMutex, worker.doneSignal, worker.done);
}

int32_t zrReleaseTrackThreadGroup(ZRTrackThreadGroup* group) {
  if (!group) return 0;
  for (int32_t i = 0; i < group->threadCount; ++i) {
    ZRTrackThreadWorker& worker = group->workers[i];
    // A slot whose thread never started has nobody to raise done, and waiting for it would hang.
    if (!group->started[i]) continue;
    if (readFlag(worker.busyMutex, worker.busy)) {
      waitAndClear(worker.doneMutex, worker.doneSignal, worker.done);
    }
    {
      std::lock_guard lock(worker.quitMutex);
      worker.quit = 1;
    }
    raise(worker.startMutex, worker.startSignal, worker.start);
    // If an earlier job's done was never collected, this returns at once; the join is what ensures
    // that the thread has left the worker.
    waitAndClear(worker.doneMutex, worker.doneSignal, worker.done);
    pthread_join(group->threads[i], nullptr);
  }
  // Every worker was constructed, started or not, so all are destroyed, and only after the joins,
  // because a running thread still uses the mutexes.
  for (int32_t i = 0; i < group->threadCount; ++i) group->workers[i].~ZRTrackThreadWorker();
  zrFree(group->workers);
  group->~ZRTrackThreadGroup();
  zrFree(group);
  return 0;
}

int32_t zrCreateTrackThreadGroup(ZRTrackThreadGroup** group, int32_t threads) {
  *group = nullptr;
  // The upper limit is the size of the fixed threads and started arrays.
  if (threads < 1 || threads > kMostTrackThreads) {
    zrLogError("zrCreateTrackThreadGroup: %d threads, the group holds 1 to %d", threads,
               kMostTrackThreads);
    return -1;
  }
  // The second block is asked for only with the first, so that a failure logs one line.
  void* record = zrMalloc(sizeof(ZRTrackThreadGroup));
  void* workers =
      record ? zrMalloc(sizeof(ZRTrackThreadWorker) * static_cast<uint64_t>(threads)) : nullptr;
  if (!record || !workers) {
    zrFree(record);
    zrFree(workers);
    return -1;
  }
  auto* created = new (record) ZRTrackThreadGroup;
  created->workers = static_cast<ZRTrackThreadWorker*>(workers);
  created->threadCount = threads;
  // All workers are constructed before the first thread starts, so the release after a failed
  // start can destroy the whole array.
  for (int32_t i = 0; i < threads; ++i) new (&created->workers[i]) ZRTrackThreadWorker;
  for (int32_t i = 0; i < threads; ++i) {
    const auto run = [](void* worker) -> void* {
      zrTrackThreadWorker(static_cast<ZRTrackThreadWorker*>(worker));
      return nullptr;
    };
    if (pthread_create(&created->threads[i], nullptr, run, &created->workers[i]) != 0) {
      zrLogError("zrCreateTrackThreadGroup: thread %d could not start", i);
      // The started flag of this slot is still false, so the release stops and joins just the
      // threads before it.
      zrReleaseTrackThreadGroup(created);
      return -1;
    }
    created->started[i] = true;
  }
  *group = created;
  return 0;
}
