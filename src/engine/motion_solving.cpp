#include "engine/motion_solving.h"

#include <algorithm>

#include "base/item_list.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "base/work_split.h"
#include "engine/aligned_frame_tables.h"
#include "motion/affine_fit.h"
#include "motion/block_transforms.h"
#include "motion/point_tracking.h"
#include "motion/valid_region_warp.h"
#include "warp/warp_merge.h"

namespace {

constexpr float kFailedBlockError = 999.0f;

// The blocks first to last (inclusive) of a job; a part without blocks has both at -1.
template <class Job>
void zrSplitBlockRange(int part, int parts, bool, Job& job) {
  const int32_t total = job.lastBlock + 1 - job.firstBlock;
  const int32_t per = std::max(1, total / parts);
  const int32_t first = job.firstBlock + per * part;
  if (part < 0 || first > job.lastBlock) {
    job.firstBlock = job.lastBlock = -1;
    return;
  }
  job.lastBlock = part == parts - 1 ? job.lastBlock : std::min(first + per - 1, job.lastBlock);
  job.firstBlock = first;
}

// Block b's warp at the maps' scale: its rectangle of the target, both transforms with their
// translations divided by the reduction.
void warpBlock(const ZRFitJob& job, int32_t b) {
  const int32_t width = job.warpTarget->width;
  const int32_t height = job.warpTarget->height;
  const int32_t row = b / job.gridX;
  const int32_t column = b % job.gridX;
  const ZRRect rect = {column * width / job.gridX, row * height / job.gridY,
                       (column + 1) * width / job.gridX - 1, (row + 1) * height / job.gridY - 1};
  ZRTransform3x3 sampling = job.toFrame[b];
  ZRTransform3x3 forward = job.toReference[b];
  for (const int32_t t : {2, 5}) {
    sampling.m[t] /= static_cast<float>(job.reduction);
    forward.m[t] /= static_cast<float>(job.reduction);
  }
  zrAffineWarpGrayRect(job.warpSource, job.warpTarget, nullptr, &sampling, &forward, &rect);
}

}  // namespace

void zrWarpBlocksValidRegionBody(const ZRFitJob& job) {
  if (job.firstBlock < 0 || !job.warpSource || !job.warpTarget) return;
  for (int32_t b = job.firstBlock; b <= job.lastBlock; ++b) warpBlock(job, b);
}

namespace {

void zrFitBlocksBody(const ZRFitJob& job) {
  if (job.firstBlock < 0) return;
  const double width = job.view->width;
  const double height = job.view->height;
  const int32_t radius = (job.view->width - job.marginCols) / 5;
  for (int32_t b = job.firstBlock; b <= job.lastBlock; ++b) {
    const int32_t row = b / job.gridX;
    const int32_t column = b % job.gridX;
    const auto cx =
        zrTruncToInt((column + 0.5) * (width - job.marginCols) / job.gridX + job.marginCols / 2);
    const auto cy =
        zrTruncToInt((row + 0.5) * (height - job.marginRows) / job.gridY + job.marginRows / 2);
    job.errors[b] = zrFitLocalAffine(job.context, &job.toReference[b], &job.toFrame[b], cx, cy,
                                     radius, nullptr);
    if (job.errors[b] == kFitWithoutMemory && job.outOfMemory) {
      job.outOfMemory->store(true, std::memory_order_relaxed);
    }
    if (job.warpFlag && job.warpSource && job.warpTarget) warpBlock(job, b);
  }
}

}  // namespace

void zrSmallWarpBody(const ZRSmallWarpList& list, int32_t frame, int32_t block) {
  const ZRSmallWarp& warp = list.warps[frame];
  const int32_t gridX = list.gridX;
  const int32_t gridY = list.gridY;
  const int32_t width = warp.weightMap->width;
  const int32_t height = warp.weightMap->height;
  const ZRWarpPlaneTable planes[2] = {*warp.small, *warp.weightMap};
  const int32_t row = block / gridX;
  const int32_t column = block % gridX;
  const ZRRect rect = {
      std::max(column * width / gridX, warp.crop.x0),
      std::max(row * height / gridY, warp.crop.y0),
      std::min((column + 1) * width / gridX - 1, warp.crop.x1),
      std::min((row + 1) * height / gridY - 1, warp.crop.y1),
  };
  if (rect.x1 < rect.x0 || rect.y1 < rect.y0) return;
  zrWarpMergeSingle(warp.bilinear, kWarpMapWeights, 1, planes, nullptr, nullptr, &rect,
                    &warp.toFrame[block], &warp.toReference[block], gridX, gridY, column, row,
                    nullptr, nullptr);
}

namespace {

void runSmallWarps(const ZRSmallWarp* warps, int32_t count, int32_t gridX, int32_t gridY,
                   int32_t cores) {
  zrRunItems<zrSmallWarpBody>(ZRSmallWarpList{warps, gridX, gridY}, count, gridX * gridY, cores);
}

// The small warp of one frame: its transforms scaled into toReferenceSmall and toFrameSmall
// (blocks each), its crop {x0..x1, y0..y1} of full-scale pixels brought to the maps' scale.
ZRSmallWarp prepareSmallWarp(int32_t variant, const ZRGrayImage* view, ZRGrayImage* weightMap,
                             int32_t blocks, const ZRTransform3x3* toReference,
                             const ZRTransform3x3* toFrame, const ZRValidCrop& fullCrop,
                             const ZRGrayImage* small, ZRTransform3x3* toReferenceSmall,
                             ZRTransform3x3* toFrameSmall) {
  const int32_t f = zrWeightMapReduction(view->width, view->height, variant, -1, -1);
  const float scale = static_cast<float>(f);
  const ZRRect crop = {zrTruncToInt(static_cast<float>(fullCrop.x0) / scale + 0.5f),
                       zrTruncToInt(static_cast<float>(fullCrop.y0) / scale + 0.5f),
                       zrTruncToInt(static_cast<float>(fullCrop.x1) / scale) - 1,
                       zrTruncToInt(static_cast<float>(fullCrop.y1) / scale) - 1};
  for (int32_t b = 0; b < blocks; ++b) {
    toReferenceSmall[b] = toReference[b];
    toFrameSmall[b] = toFrame[b];
    for (const int32_t t : {2, 5}) {
      toReferenceSmall[b].m[t] /= scale;
      toFrameSmall[b].m[t] /= scale;
    }
  }
  return {toReferenceSmall, toFrameSmall, crop, variant != 2, small, weightMap};
}

// The frame at the weight maps' scale: the view itself or a level of the pyramid just tracked.
const ZRGrayImage* smallSource(const ZRTrackerContext* context, const ZRGrayImage* view,
                               int32_t reduction) {
  switch (reduction) {
    case 1:
      return view;
    case 2:
      return &context->currentLevels[0];
    case 4:
      return &context->currentLevels[1];
    default:
      return &context->currentLevels[2];
  }
}

}  // namespace

namespace {

// zrTrackAndFitBlocks, with the view's pyramid built first or already in the context.
int32_t trackAndFitBlocks(ZRTrackerContext* context, int32_t marginCols, int32_t marginRows,
                          const ZRGrayImage* view, float* errors, ZRTransform3x3* toReference,
                          ZRTransform3x3* toFrame, int32_t gridX, int32_t gridY, int32_t cores,
                          bool pyramidBuilt) {
  bool tracked = false;
  {
    const ZRProfileScope timer("TrackPoints");
    tracked = pyramidBuilt ? zrTrackReferencePointsInBuiltPyramid(context, view, cores)
                           : zrTrackReferencePoints(context, view, cores);
  }
  if (!tracked) return -1;
  const int32_t blocks = gridX * gridY;
  std::atomic<bool> outOfMemory{false};
  const ZRFitJob job = {0,           blocks - 1, gridX,   gridY,       context,    view,
                        toReference, toFrame,    errors,  marginCols,  marginRows, 0,
                        1,           nullptr,    nullptr, &outOfMemory};
  zrRunParallel<zrFitBlocksBody, zrSplitBlockRange<ZRFitJob>>(job, cores);
  if (outOfMemory.load()) return -1;
  // Counted here rather than per part: the parts outnumber the cores.
  int32_t fitted = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    if (errors[b] >= 0.0f) {
      ++fitted;
    } else {
      errors[b] = kFailedBlockError;
    }
  }
  return fitted;
}

}  // namespace

int32_t zrTrackAndFitBlocks(ZRTrackerContext* context, int32_t marginCols, int32_t marginRows,
                            int32_t, const ZRGrayImage* view, float* errors,
                            ZRTransform3x3* toReference, ZRTransform3x3* toFrame, int32_t gridX,
                            int32_t gridY, int32_t cores) {
  return trackAndFitBlocks(context, marginCols, marginRows, view, errors, toReference, toFrame,
                           gridX, gridY, cores, false);
}

int32_t zrSolveMotionTrackOnly(ZRTrackerContext* context, int32_t marginCols, int32_t marginRows,
                               int32_t variant, const ZRGrayImage* view, float* errors,
                               ZRTransform3x3* toReference, ZRTransform3x3* toFrame, int32_t gridX,
                               int32_t gridY, int32_t cores) {
  return std::max(zrTrackAndFitBlocks(context, marginCols, marginRows, variant, view, errors,
                                      toReference, toFrame, gridX, gridY, cores),
                  0);
}

void WarpSmallFrameFromInput(int32_t variant, const ZRGrayImage* view, ZRGrayImage* weightMap,
                             int32_t gridX, int32_t gridY, const ZRTransform3x3* toReference,
                             const ZRTransform3x3* toFrame, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, const ZRGrayImage* small, int32_t cores) {
  const ZRProfileScope timer("small warp");
  const int32_t blocks = gridX * gridY;
  ZRBuffer<ZRTransform3x3> scaled;
  if (!scaled.tryAllocate(2 * int64_t{blocks})) {
    zrLogError("Memory allocation failed: WarpSmallFrameFromInput");
    return;
  }
  const ZRSmallWarp warp =
      prepareSmallWarp(variant, view, weightMap, blocks, toReference, toFrame, {x0, x1, y0, y1},
                       small, scaled.data(), scaled.data() + blocks);
  runSmallWarps(&warp, 1, gridX, gridY, cores);
}

namespace {

// What the pyramid pools of frames tracked side by side may take of the work buffer.
constexpr int64_t kSideBySidePoolBytes = int64_t{16} << 20;

// Frames tracked side by side, each on one core with a tracker context of its own: a copy of the
// engine's, which holds the base's pyramid and points, with a pyramid pool of its own for the
// frame. The first frame of a batch uses the engine's context itself. A batch holds no more
// frames than there are cores to track them at once, so that its copies (some 54 KB each) follow
// the cores, not the length of the burst. The other pools lie in the work buffer behind the
// engine's two, which nothing else uses while frames are tracked and which the filters of every
// burst keep in memory anyway: fresh memory would be faulted in for every burst, and cost a
// tracked frame more than its pyramid.
class TrackingBatch {
 public:
  static constexpr int32_t kMaxFrames = 8;

  // Room for up to `wanted` frames at once; fewer when the work buffer is short, and at least one.
  // Without memory for the copies the frames are tracked one at a time, which is no error.
  TrackingBatch(ZRTrackerContext* shared, int32_t wanted, uint8_t* workBuffer,
                int64_t workBufferSize) {
    contexts_[0] = shared;
    const int64_t pool = zrPyramidPoolSize(shared->width, shared->height);
    const int64_t poolsEnd = shared->ownsPools ? 0 : 2 * pool;
    const int64_t room = std::min(workBufferSize - poolsEnd, kSideBySidePoolBytes);
    const auto extra = static_cast<int32_t>(
        std::clamp<int64_t>(std::min<int64_t>(wanted, kMaxFrames) - 1, 0, room / pool));
    if (extra < 1 || shared->preSmooth == 1 || !copies_.tryAllocate(extra)) return;
    for (int32_t i = 0; i < extra; ++i) {
      copies_[i] = *shared;
      copies_[i].currentPool = workBuffer + poolsEnd + i * pool;
      contexts_[i + 1] = &copies_[i];
    }
    size_ = extra + 1;
  }

  int32_t size() const { return size_; }
  ZRTrackerContext* const* contexts() const { return contexts_; }

 private:
  int32_t size_ = 1;
  ZRTrackerContext* contexts_[kMaxFrames] = {};
  ZRBuffer<ZRTrackerContext> copies_;
};

// Frames tracked and fitted side by side: frame i with context i into block tables i.
struct FrameTrackingJob {
  ZRSpan frames;
  ZRTrackerContext* const* contexts;
  const ZRGrayImage* views;
  float* errors;
  ZRTransform3x3* toReference;
  ZRTransform3x3* toFrame;
  int32_t marginCols;
  int32_t marginRows;
  int32_t gridX;
  int32_t gridY;
  int32_t cores;  // For each frame: 1 when frames run side by side.
  bool pyramidsBuilt;
  // Set when a frame's tracking or fits found no memory; read after the join.
  std::atomic<bool>* outOfMemory;
};

void trackFrames(const FrameTrackingJob& job) {
  const int32_t blocks = job.gridX * job.gridY;
  for (int32_t i = job.frames.first; i < job.frames.end; ++i) {
    const int32_t fitted = trackAndFitBlocks(job.contexts[i], job.marginCols, job.marginRows,
                                             &job.views[i], job.errors + blocks * i,
                                             job.toReference + blocks * i, job.toFrame + blocks * i,
                                             job.gridX, job.gridY, job.cores, job.pyramidsBuilt);
    if (fitted < 0) job.outOfMemory->store(true, std::memory_order_relaxed);
  }
}

void splitTrackedFrames(int part, int parts, bool, FrameTrackingJob& job) {
  job.frames = zrProportionalShare(part, parts, job.frames);
}

}  // namespace

// Frames are tracked and fitted side by side, a batch at a time. The valid crop then narrows
// frame by frame in the order of the slots, as each frame's warp needs the crop that it and the
// frames before it leave; the warps of the batch's accepted frames then run as one list of blocks.
bool SolveMotion(ZRLumenstackEngine* e, const ZRGrayImage* frameY, const ZRGrayImage* frameU,
                 const ZRGrayImage* frameV, int32_t gridX, int32_t gridY) {
  ZRBurstTables& t = e->burst;
  const int32_t base = e->baseSlot;
  const int32_t width = frameY[base].width;
  const int32_t height = frameY[base].height;
  const int32_t blocks = gridX * gridY;
  const int32_t f = zrWeightMapReduction(width, height, e->engineVariant, -1, -1);
  e->alignedFrameCount = 0;
  const int32_t tracked = e->alignFrameCount - (base < e->alignFrameCount ? 1 : 0);
  if (tracked < 1) return true;
  const TrackingBatch batch(e->trackerContext, std::min(tracked, e->cores), e->workBuffer,
                            e->workBufferSize);
  const int32_t size = batch.size();
  ZRBuffer<ZRGrayImage> views;
  ZRBuffer<float> errors;
  ZRBuffer<ZRTransform3x3> toReference, toFrame, scaled;
  ZRBuffer<ZRSmallWarp> warps;
  if (!views.tryAllocate(size) || !errors.tryAllocate(int64_t{size} * blocks) ||
      !toReference.tryAllocate(int64_t{size} * blocks) ||
      !toFrame.tryAllocate(int64_t{size} * blocks) ||
      !scaled.tryAllocate(2 * int64_t{size} * blocks) || !warps.tryAllocate(size)) {
    zrLogError("Memory allocation failed: SolveMotion");
    return false;
  }
  int32_t slot = 0;
  while (slot < e->alignFrameCount) {
    int32_t count = 0;
    int32_t slots[TrackingBatch::kMaxFrames];
    for (; slot < e->alignFrameCount && count < size; ++slot) {
      if (slot == base) continue;
      slots[count] = slot;
      views[count++] = {width, height, frameY[slot].data};
    }
    if (count == 0) break;
    {
      const ZRProfileScope timer("SolveMotion");
      // Side by side, the frames' pyramids are built first, all frames' bands of a record in one
      // loop, so that every core has a share of them.
      const bool sideBySide = size > 1;
      if (sideBySide) zrBuildCurrentPyramids(batch.contexts(), views.data(), count, e->cores);
      std::atomic<bool> outOfMemory{false};
      const FrameTrackingJob job = {{0, count},
                                    batch.contexts(),
                                    views.data(),
                                    errors.data(),
                                    toReference.data(),
                                    toFrame.data(),
                                    e->cropMarginCols,
                                    e->cropMarginRows,
                                    gridX,
                                    gridY,
                                    sideBySide ? 1 : e->cores,
                                    sideBySide,
                                    &outOfMemory};
      zrRunParallel<trackFrames, splitTrackedFrames>(job, sideBySide ? e->cores : 1);
      // The step that ran out has said so; a frame whose motion is unknown ends the burst.
      if (outOfMemory.load()) return false;
    }
    int32_t warped = 0;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t k = e->alignedFrameCount;
      // A frame that the crop turns away leaves its tables in slot k for the next frame to take.
      float* slotErrors = t.blockErrors.data() + blocks * k;
      ZRTransform3x3* slotToReference = t.toReferenceGrids.data() + blocks * k;
      ZRTransform3x3* slotToFrame = t.toFrameGrids.data() + blocks * k;
      std::copy_n(errors.data() + blocks * i, blocks, slotErrors);
      std::copy_n(toReference.data() + blocks * i, blocks, slotToReference);
      std::copy_n(toFrame.data() + blocks * i, blocks, slotToFrame);
      ZRValidCrop& crop = e->validCrop;
      if (zrUpdateValidCrop(slotToReference, gridX, gridY, width - 2, height - 2, &crop.x0,
                            &crop.x1, &crop.y0, &crop.y1, 1.0f) == 0) {
        continue;
      }
      const ZRGrayImage* small = smallSource(batch.contexts()[i], &views[i], f);
      warps[warped] = prepareSmallWarp(
          e->engineVariant, &views[i], e->weightMaps[k], blocks, slotToReference, slotToFrame, crop,
          small, scaled.data() + 2 * blocks * warped, scaled.data() + 2 * blocks * warped + blocks);
      ++warped;
      t.warpPlanesY[k] = views[i];
      if (frameU && frameV) {
        t.warpPlanesU[k] = frameU[slots[i]];
        t.warpPlanesV[k] = frameV[slots[i]];
      }
      e->alignedFrameCount = k + 1;
    }
    const ZRProfileScope timer("small warp");
    runSmallWarps(warps.data(), warped, gridX, gridY, e->cores);
  }
  return true;
}

int32_t zrIsoFromNoiseLevel(float level) {
  if (level < 2.0f) return 200;
  if (level > 8.0f) return 2000;
  if (level < 6.5f) return zrTruncToInt((level - 2.0f) * 800.0f / 4.5f + 200.0f);
  return zrTruncToInt((level - 6.5f) * 1000.0f / 1.5f + 1000.0f);
}

namespace {

template <class Value>
float interpolateTable(const int32_t* xs, const Value* ys, int32_t n, int32_t x) {
  if (x <= xs[0]) return static_cast<float>(ys[0]);
  if (x >= xs[n - 1]) return static_cast<float>(ys[n - 1]);
  int32_t i = 1;
  while (xs[i] < x) ++i;
  const float t = static_cast<float>(xs[i] - x) / static_cast<float>(xs[i] - xs[i - 1]);
  return static_cast<float>(ys[i]) * (1.0f - t) + static_cast<float>(ys[i - 1]) * t;
}

}  // namespace

float zrInterpolateIntTable(const int32_t* xs, const int32_t* ys, int32_t n, int32_t x) {
  return interpolateTable(xs, ys, n, x);
}

float zrInterpolateFloatTable(const int32_t* xs, const float* ys, int32_t n, int32_t x) {
  return interpolateTable(xs, ys, n, x);
}

void zrSetTrackerPoints(ZRTrackerContext* context, int32_t count, const float* points,
                        int32_t which) {
  count = std::clamp(count, 0, kTrackerCapacity);
  ZRPoint2f* target = which == 1 ? context->referencePoints : context->trackedPoints;
  for (int32_t i = 0; i < count; ++i) target[i] = {points[2 * i], points[2 * i + 1]};
  if (which == 1) {
    context->featureCount = count;
  } else {
    context->keptCount = count;
  }
}
