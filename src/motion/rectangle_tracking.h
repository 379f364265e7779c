// Following a rectangle (an object) from a reference frame into another frame with thresholds
// adapted to the medians of the pair measures, summary statistics of the tracked motion, a small
// group of tracking threads, and a combined track-and-fit call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <pthread.h>

#include "base/gray_image.h"
#include "motion/point_tracking.h"
#include "motion/tracker_context.h"
#include "motion/transform.h"

inline constexpr int32_t kMostTrackThreads = 10;

// Tracks the 15 x 15 grid inside `outer` from `reference` into `current` (a frame of the same size)
// and gives the median displacement of the pairs that pass the adaptive thresholds (0 when too few
// do). Returns 0, or 1 with dx = dy = 0 when it has no memory or the frames differ in size.
int32_t zrTrackRectangle(const ZRGrayImage* reference, const ZRGrayImage* current,
                         const ZRRect* outer, const ZRRect* inner, float* dx, float* dy,
                         int32_t cores);

// Keeps the first pairCount pairs that pass the adaptive thresholds (similarity at least its median
// limited to 0.65..0.9, distance at most its median limited to 0.0005..0.002 of width + height) and
// returns the rectangle moved by their median displacement and scaled by the median ratio of their
// mutual distances. With fewer than minKeptPairs the rectangle is unchanged and the medians 1000.
// False, with the rectangle unchanged, dx = dy = 0 and the allocator's error line, when there is
// no memory for the ratios.
bool zrEstimateRectMotion(ZRRect* out, ZRTrackerContext* context, const ZRRect* in,
                          int32_t pairCount, float* dx, float* dy);

// Packs the kept pairs that pass the adaptive thresholds to the front.
void zrFilterPairsAdaptive(ZRTrackerContext* context);

// After the adaptive filter: the length of the median displacement, the mean distance of the
// pairs' displacements from it, and the mean of the largest squared distances (of max(5, 10%)).
void zrTrackedMotionStatistics(ZRTrackerContext* context, float* magnitude, float* meanDeviation,
                               float* tailValue);

// zrTrackReferencePoints, then the robust affine fit of every kept pair. False, with the identity
// in both matrices and one error line, when the tracking or the fit finds no memory.
bool zrTrackAndFitGlobalAffine(ZRTrackerContext* context, const ZRGrayImage* frame,
                               ZRTransform3x3* toRef, ZRTransform3x3* toFrame, int32_t cores);

// One worker of the group, with a flag and its own lock for each signal.
struct ZRTrackThreadWorker {
  int32_t busy = 0;
  int32_t quit = 0;
  ZRTrackJob job = {};
  int32_t start = 0;
  int32_t done = 0;
  std::mutex busyMutex;
  std::mutex quitMutex;
  std::mutex startMutex;
  std::condition_variable startSignal;
  std::mutex doneMutex;
  std::condition_variable doneSignal;
};

struct ZRTrackThreadGroup {
  int32_t threadCount = 0;
  ZRTrackThreadWorker* workers = nullptr;
  pthread_t threads[kMostTrackThreads] = {};
  bool started[kMostTrackThreads] = {};
};

// Starts `threads` workers (1 to 10). Returns 0, or -1 with *group null and nothing running when
// memory or threads run out or the count is out of range.
int32_t zrCreateTrackThreadGroup(ZRTrackThreadGroup** group, int32_t threads);

// The body of a worker thread: waits for jobs until told to quit. Returns 0.
int32_t zrTrackThreadWorker(ZRTrackThreadWorker* worker);

// Hands a job to an idle worker, and waits until a worker has finished its job.
void zrStartTrackThreadJob(ZRTrackThreadGroup* group, int32_t worker, const ZRTrackJob& job);
void zrWaitTrackThreadJob(ZRTrackThreadGroup* group, int32_t worker);

// Waits for running jobs, stops and joins every worker and frees the group. Null is fine. Returns
// 0.
int32_t zrReleaseTrackThreadGroup(ZRTrackThreadGroup* group);
