/*
 * Creates and releases the tracker's context and fills the image pyramids it tracks on. A context
 * holds two pools and two sets of level records that point into them, one for the reference and
 * one for the current frame. New pyramids are built on the current side, and a frame becomes the
 * reference by swapping the sides rather than copying pixels. Pool and records must therefore be
 * swapped together. The full-size frames are borrowed from the caller.
 */
#include "motion/tracker_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "base/item_list.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/work_split.h"
#include "image/binomial_smoothing.h"
#include "image/half_size.h"

// The levels hold at most 1/4 + 1/16 + ... of the frame, which stays below a third. For 640 x 480
// this gives 102402 bytes, of which the first three levels take 76800 + 19200 + 4800.
int64_t zrPyramidPoolSize(int32_t width, int32_t height) { return int64_t{width} * height / 3 + 2; }

// Counts the halvings that bring the smaller side near 16, rounded to nearest. A side of 480 gives
// log2(30) + 0.5 = 5.4 and so 5 levels, unless kMaxPyramidLevels is less.
int32_t zrPyramidLevelCount(int32_t width, int32_t height) {
  const double smaller = std::min(width, height);
  const double levels = std::log(smaller / 16.0) / std::log(2.0) + 0.5;
  // Written as a negation so that a NaN, from a negative size, also ends at 2 levels.
  if (!(levels >= 2)) return 2;
  return std::min(static_cast<int32_t>(levels), kMaxPyramidLevels);
}

int32_t zrCreateTrackerContext(int32_t width, int32_t height, int32_t ownPools,
                               ZRTrackerContext** context) {
  *context = nullptr;
  if (width < 1 || height < 1) {
    zrLogError("zrCreateTrackerContext: bad frame size %d x %d", width, height);
    return 1;
  }
  auto* created = static_cast<ZRTrackerContext*>(zrCalloc(1, sizeof(ZRTrackerContext)));
  // From here on a failure returns 1 with *context set to the partly built context, and the caller
  // has to release it. The zeroed memory keeps the pointers not yet filled null.
  if (!created) return 1;
  *context = created;
  created->errorFactor = 1.0f;
  created->width = width;
  created->height = height;
  created->minKeptPairs = 1;
  created->levels = zrPyramidLevelCount(width, height);
  created->ownsPools = ownPools;
  // With ownPools 0 the pools stay null until the caller supplies them; zrLoadReferenceFrame
  // refuses a context without both.
  if (ownPools == 1) {
    const int64_t poolSize = zrPyramidPoolSize(width, height);
    created->referencePool = static_cast<uint8_t*>(zrMalloc(static_cast<uint64_t>(poolSize)));
    if (!created->referencePool) return 1;
    created->currentPool = static_cast<uint8_t*>(zrMalloc(static_cast<uint64_t>(poolSize)));
    if (!created->currentPool) return 1;
  }
  created->patchHalfWidth = 7;
  created->patchHalfHeight = 7;
  created->referenceView = {width, height, nullptr};
  created->currentView = {width, height, nullptr};
  if (created->preSmooth == 1) {
    created->preSmoothed = zrCreateGrayImage(width, height);
    if (!created->preSmoothed) return 1;
    std::memset(created->preSmoothed->data, 0, created->preSmoothed->area());
  }
  created->featureCount = -1;
  created->capacity = kTrackerCapacity;
  return 0;
}

int32_t zrReleaseTrackerContext(ZRTrackerContext** context) {
  // A null argument and an already released context both count as done, because *context is set to
  // null at the end.
  ZRTrackerContext* released = context ? *context : nullptr;
  if (!released) return 0;
  // Pools supplied by the caller are left alone, as are the pixels behind the two views.
  if (released->ownsPools >= 1) {
    zrFree(released->referencePool);
    zrFree(released->currentPool);
  }
  zrReleaseGrayImage(&released->preSmoothed);
  zrFree(released);
  *context = nullptr;
  return 0;
}

namespace {

// Packs the levels one after another without row padding. For 640 x 480, level 0 is 320 x 240 at
// offset 0, level 1 is 160 x 120 at 76800 and level 2 starts at 96000. The pool must hold
// zrPyramidPoolSize bytes for the frame.
void layOutPyramid(int32_t width, int32_t height, uint8_t* pool, ZRGrayImage* levels,
                   int32_t count) {
  int64_t offset = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t levelWidth = width >> (i + 1);
    const int32_t levelHeight = height >> (i + 1);
    levels[i] = {levelWidth, levelHeight, pool + offset};
    offset += int64_t{levelWidth} * levelHeight;
  }
}

void buildPyramid(const ZRGrayImage* source, uint8_t* pool, ZRGrayImage* levels, int32_t count,
                  int32_t cores) {
  if (count < 1) return;
  layOutPyramid(source->width, source->height, pool, levels, count);
  zrHalfSizeImageParallel(source, &levels[0], std::max(cores, 1));
  // Each level is made from the one before, so the levels must be built in this order.
  for (int32_t i = 1; i < count; ++i) zrHalfSizeImageBands(&levels[i - 1], &levels[i], cores);
}

// Record `level` of several frames' pyramids, in row bands: record 0 by the 2 x 2 mean of the
// frame, the others by the [1 3 3 1] filter of the record before. A band's rows are the rows the
// whole record would give.
struct PyramidLevel {
  ZRTrackerContext* const* contexts;
  const ZRGrayImage* frames;
  int32_t level;
  int32_t bands;  // Per frame.
};

// Below this many outputs a band costs more to hand out than to compute.
constexpr int32_t kMinPyramidBandOutputs = 16384;
constexpr int32_t kMostPyramidBands = 16;

void buildLevelBand(const PyramidLevel& job, int32_t frame, int32_t band) {
  ZRTrackerContext* context = job.contexts[frame];
  ZRGrayImage* record = &context->currentLevels[job.level];
  // The share can be empty when a record has fewer rows than there are bands.
  const ZRSpan rows = zrProportionalShare(band, job.bands, {0, record->height});
  if (rows.empty()) return;
  if (job.level > 0) {
    zrHalfSizeImageRows(&context->currentLevels[job.level - 1], record, rows.first, rows.end);
    return;
  }
  const ZRGrayImage* source = &job.frames[frame];
  // Record row r is the mean of source rows 2r and 2r + 1, so bands never share a source row. A
  // band of record rows 60 to 119 reads 120 source rows from row 120 on.
  const ZRGrayImage sourceRows = {source->width, 2 * rows.size(),
                                  source->data + ptrdiff_t{2} * rows.first * source->width};
  ZRGrayImage recordRows = {record->width, rows.size(), record->row(rows.first)};
  zrHalfSizeAverageDispatch(&sourceRows, &recordRows);
}

}  // namespace

// The number of levels and of bands comes from the first context, so all contexts and frames must
// have its size.
void zrBuildCurrentPyramids(ZRTrackerContext* const* contexts, const ZRGrayImage* frames,
                            int32_t count, int32_t cores) {
  if (count < 1) return;
  const int32_t levels = std::min(contexts[0]->levels, kMaxPyramidLevels);
  for (int32_t i = 0; i < count; ++i) {
    ZRTrackerContext* context = contexts[i];
    layOutPyramid(frames[i].width, frames[i].height, context->currentPool, context->currentLevels,
                  levels);
  }
  // A level reads the finished level before it, so work is shared out among frames and bands
  // within one level and not across levels.
  for (int32_t level = 0; level < levels; ++level) {
    const ZRGrayImage& record = contexts[0]->currentLevels[level];
    const int64_t outputs = int64_t{record.width} * record.height;
    // For 640 x 480, level 0 has 76800 outputs and gets 4 bands; level 1 has 19200 and gets 1.
    const auto bands = static_cast<int32_t>(
        std::clamp<int64_t>(outputs / kMinPyramidBandOutputs, 1, kMostPyramidBands));
    zrRunItems<buildLevelBand>(PyramidLevel{contexts, frames, level, bands}, count, bands, cores);
  }
}

void zrBuildGrayPyramid(const ZRGrayImage* source, uint8_t* pool, ZRGrayImage* levels,
                        int32_t count, int32_t cores) {
  buildPyramid(source, pool, levels, std::min(count, kMaxPyramidLevels), cores);
}

void zrBuildGrayPyramidSerial(const ZRGrayImage* source, uint8_t* pool, ZRGrayImage* levels,
                              int32_t count) {
  buildPyramid(source, pool, levels, std::min(count, kMaxPyramidLevels), 1);
}

// The frame that a pyramid is built from: the frame itself, or its smoothed copy.
const ZRGrayImage* zrTrackerSource(ZRTrackerContext* context, const ZRGrayImage* frame,
                                   int32_t cores) {
  if (context->preSmooth != 1 || !context->preSmoothed) return frame;
  // The smoothed copy lives in the context, and the next call overwrites it.
  zrSmooth3x3Binomial(frame, context->preSmoothed, std::max(cores, 1));
  return context->preSmoothed;
}

ZRTrackerContext* zrLoadReferenceFrame(const ZRGrayImage* reference, ZRTrackerContext* context,
                                       int32_t cores) {
  if (!reference || !reference->data) {
    zrLogError("zrLoadReferenceFrame: no reference frame");
    return nullptr;
  }
  if (!context) {
    // Creation can fail halfway and still hand back a context, so the failure path releases it.
    if (zrCreateTrackerContext(reference->width, reference->height, 1, &context) != 0) {
      zrReleaseTrackerContext(&context);
      return nullptr;
    }
  } else if (reference->width != context->width || reference->height != context->height ||
             !context->referencePool || !context->currentPool) {
    zrLogError("zrLoadReferenceFrame: a %d x %d frame for a %d x %d tracker", reference->width,
               reference->height, context->width, context->height);
    // A context passed in by the caller is neither changed nor released on this path.
    return nullptr;
  }
  context->useGridPoints = 0;
  const ZRGrayImage* source = zrTrackerSource(context, reference, cores);
  // Built on the current side and then swapped over, which leaves the previous reference pyramid
  // as the buffer for the next build.
  buildPyramid(source, context->currentPool, context->currentLevels, context->levels, cores);
  std::swap(context->referencePool, context->currentPool);
  std::swap(context->referenceLevels, context->currentLevels);
  // Points at the caller's unsmoothed pixels, which must outlive their use through the context.
  context->referenceView.data = reference->data;
  return context;
}

// Makes the current frame the reference without copying pixels. The old reference pyramid becomes
// the space that the next frame overwrites.
void zrAdvanceTrackerFrame(ZRTrackerContext* context) {
  std::swap(context->referenceView, context->currentView);
  std::swap(context->referencePool, context->currentPool);
  std::swap(context->referenceLevels, context->currentLevels);
  if (context->carryOver == 1 && context->carriedCount >= 1) {
    const int32_t carried = std::min(context->carriedCount, kTrackerCapacity);
    // The points found in the frame that has just become the reference are the starting points for
    // the next one. The count is capped at the size of the point arrays.
    std::copy_n(context->trackedPoints, carried, context->referencePoints);
  }
}
