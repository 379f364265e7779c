#include "engine/motion_solving.h"

#include <algorithm>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/saturate.h"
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
    if (job.warpFlag && job.warpSource && job.warpTarget) warpBlock(job, b);
  }
}

struct ZRSmallWarpJob {
  int32_t firstBlock;
  int32_t lastBlock;
  int32_t gridX;
  int32_t gridY;
  const ZRTransform3x3* toReference;  // Translations at the maps' scale.
  const ZRTransform3x3* toFrame;
  ZRRect crop;  // At the maps' scale.
  int32_t bilinear;
  const ZRGrayImage* small;
  ZRGrayImage* weightMap;
};

void zrSmallWarpBody(const ZRSmallWarpJob& job) {
  if (job.firstBlock < 0) return;
  const int32_t width = job.weightMap->width;
  const int32_t height = job.weightMap->height;
  const ZRWarpPlaneTable planes[2] = {*job.small, *job.weightMap};
  for (int32_t b = job.firstBlock; b <= job.lastBlock; ++b) {
    const int32_t row = b / job.gridX;
    const int32_t column = b % job.gridX;
    const ZRRect rect = {
        std::max(column * width / job.gridX, job.crop.x0),
        std::max(row * height / job.gridY, job.crop.y0),
        std::min((column + 1) * width / job.gridX - 1, job.crop.x1),
        std::min((row + 1) * height / job.gridY - 1, job.crop.y1),
    };
    if (rect.x1 < rect.x0 || rect.y1 < rect.y0) continue;
    zrWarpMergeSingle(job.bilinear, kWarpMapWeights, 1, planes, nullptr, nullptr, &rect,
                      &job.toFrame[b], &job.toReference[b], job.gridX, job.gridY, column, row,
                      nullptr, nullptr);
  }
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

int32_t zrTrackAndFitBlocks(ZRTrackerContext* context, int32_t marginCols, int32_t marginRows,
                            int32_t, const ZRGrayImage* view, float* errors,
                            ZRTransform3x3* toReference, ZRTransform3x3* toFrame, int32_t gridX,
                            int32_t gridY, int32_t cores) {
  {
    const ZRProfileScope timer("TrackPoints");
    zrTrackReferencePoints(context, view, cores);
  }
  const int32_t blocks = gridX * gridY;
  const ZRFitJob job = {0,          blocks - 1,  gridX,   gridY,   context,
                        view,       toReference, toFrame, errors,  marginCols,
                        marginRows, 0,           1,       nullptr, nullptr};
  zrRunParallel<zrFitBlocksBody, zrSplitBlockRange<ZRFitJob>>(job, cores);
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
  const int32_t f = zrWeightMapReduction(view->width, view->height, variant, -1, -1);
  const float scale = static_cast<float>(f);
  const ZRRect crop = {zrTruncToInt(static_cast<float>(x0) / scale + 0.5f),
                       zrTruncToInt(static_cast<float>(y0) / scale + 0.5f),
                       zrTruncToInt(static_cast<float>(x1) / scale) - 1,
                       zrTruncToInt(static_cast<float>(y1) / scale) - 1};
  const int32_t blocks = gridX * gridY;
  ZRBuffer<ZRTransform3x3> toReferenceSmall;
  ZRBuffer<ZRTransform3x3> toFrameSmall;
  if (!toReferenceSmall.allocate(blocks) || !toFrameSmall.allocate(blocks)) {
    zrLogError("Memory allocation failed: WarpSmallFrameFromInput");
    return;
  }
  for (int32_t b = 0; b < blocks; ++b) {
    toReferenceSmall[b] = toReference[b];
    toFrameSmall[b] = toFrame[b];
    for (const int32_t t : {2, 5}) {
      toReferenceSmall[b].m[t] /= scale;
      toFrameSmall[b].m[t] /= scale;
    }
  }
  const ZRSmallWarpJob job = {
      0,    blocks - 1,   gridX, gridY,    toReferenceSmall.data(), toFrameSmall.data(),
      crop, variant != 2, small, weightMap};
  zrRunParallel<zrSmallWarpBody, zrSplitBlockRange<ZRSmallWarpJob>>(job, cores);
}

void SolveMotion(ZRLumenstackEngine* e, const ZRGrayImage* frameY, const ZRGrayImage* frameU,
                 const ZRGrayImage* frameV, int32_t gridX, int32_t gridY) {
  ZRBurstTables& t = e->burst;
  const int32_t base = e->baseSlot;
  const int32_t width = frameY[base].width;
  const int32_t height = frameY[base].height;
  const int32_t blocks = gridX * gridY;
  const int32_t f = zrWeightMapReduction(width, height, e->engineVariant, -1, -1);
  e->alignedFrameCount = 0;
  for (int32_t slot = 0; slot < e->alignFrameCount; ++slot) {
    if (slot == base) continue;
    const int32_t k = e->alignedFrameCount;
    const ZRGrayImage view = {width, height, frameY[slot].data};
    {
      const ZRProfileScope timer("SolveMotion");
      zrTrackAndFitBlocks(e->trackerContext, e->cropMarginCols, e->cropMarginRows, e->engineVariant,
                          &view, t.blockErrors.data() + blocks * k,
                          t.toReferenceGrids.data() + blocks * k,
                          t.toFrameGrids.data() + blocks * k, gridX, gridY, e->cores);
    }
    const ZRGrayImage* small = smallSource(e->trackerContext, &view, f);
    ZRValidCrop& crop = e->validCrop;
    if (zrUpdateValidCrop(t.toReferenceGrids.data() + blocks * k, gridX, gridY, width - 2,
                          height - 2, &crop.x0, &crop.x1, &crop.y0, &crop.y1, 1.0f) == 0) {
      continue;
    }
    WarpSmallFrameFromInput(e->engineVariant, &view, e->weightMaps[k], gridX, gridY,
                            t.toReferenceGrids.data() + blocks * k,
                            t.toFrameGrids.data() + blocks * k, crop.x0, crop.x1, crop.y0, crop.y1,
                            small, e->cores);
    t.warpPlanesY[k] = view;
    if (frameU && frameV) {
      t.warpPlanesU[k] = frameU[slot];
      t.warpPlanesV[k] = frameV[slot];
    }
    e->alignedFrameCount = k + 1;
  }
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
