#include "engine/phase_drivers.h"

#include "base/log.h"
#include "base/platform/thread_identity.h"
#include "base/profile.h"
#include "engine/alignment.h"
#include "engine/output_layout.h"
#include "engine/processing_parameters.h"
#include "engine/warp_merge_driver.h"

namespace {

constexpr int32_t kFramesKeptWithoutHostBase = 5;
constexpr float kZoomedBrightnessTolerance = 0.05f;
constexpr float kBrightnessTolerance = 0.01f;
constexpr float kProcessSharpnessRatio = 0.85f;
constexpr float kLargeCropPixels = 2500000.0f;

void readLogProperty(const ZRLumenstackEngine* e) {
  if (e->propertyLoaderResult == 0) zrReadLogProperty(kLogProperty);
}

// What ends every burst, successful or not: the next one starts from an empty store.
void endBurst(ZRLumenstackEngine* e) {
  zrFreeAlignmentTables(e, nullptr, nullptr, nullptr);
  e->alignmentReady = 0;
  zrDropPoolReference(e);
  zrClearCancel(e);
  zrResetFrameCount(e);
}

void chooseOutputLayout(ZRLumenstackEngine* e) {
  e->outputToUYVY = e->processingInputType == 13;
  e->outputToYUYV = e->processingInputType == 12;
  e->outputToPlanar = e->processingInputType == 11;
}

void chooseFilterMode(ZRLumenstackEngine* e) {
  const float cropPixels =
      static_cast<float>(e->processingCols) * static_cast<float>(e->processingRows);
  if (cropPixels <= kLargeCropPixels) {
    e->filterMode = 6;
  } else if (e->zoom < 2.0f) {
    e->filterMode = 4;
  }
}

void startThreads(ZRLumenstackEngine* e) {
  zrTakePoolReference(e);
  if (e->affinityMask != -1) zrSetThreadAffinity(static_cast<uint32_t>(e->affinityMask));
}

// The base goes to slot 0 and the kept frames behind it. False when the selection could not run.
bool selectFrames(ZRLumenstackEngine* e, int32_t framesAdded, const ZRSelectionWeights& weights) {
  int32_t kept = framesAdded >= 6 ? kFramesKeptWithoutHostBase : framesAdded;
  const float tolerance = e->zoom > 1.0f ? kZoomedBrightnessTolerance : kBrightnessTolerance;
  const int32_t base = zrSelectFrames(
      e, &kept, tolerance, weights.sharpnessRatio, 0, 0, weights.regionWeights, weights.weightRects,
      weights.weightRectCount, weights.rectWeight, e->hostBaseFrameIndex);
  if (base < 0) return false;
  e->baseFrameIndex = base;
  e->framesAdded = kept;
  return true;
}

}  // namespace

int32_t zrProcessPhase1(int32_t deghosting, const ZRSelectionWeights& weights,
                        ZRLumenstackEngine* e) {
  readLogProperty(e);
  // The burst's kept frames already stand reordered with the base in slot 0: selecting again
  // would choose among them, and a base that the host named would point at another frame.
  if (e->alignmentReady) {
    zrLogError(
        "ZRLumenstack_Process_phase1: a burst is under way between its phases; "
        "ZRLumenstack_Process_phase2 ends it");
    return -1;
  }
  zrLogVerbose("Phase 1");
  const ZRProfileScope timer("ZRLumenstack_Process_phase1");

  const int32_t framesAdded = e->framesAdded;
  if (framesAdded < 1) {
    zrLogError("ZRLumenstack_Process_phase1: no frames were added");
    endBurst(e);
    return -1;
  }
  e->savedParameters.totalFrames = framesAdded;
  // Out of range it is 60, as every processing parameter falls back; the ghost masks read it.
  e->deghosting = zrDeghostingOrDefault(deghosting);
  e->savedParameters.deghosting = e->deghosting;
  chooseOutputLayout(e);
  chooseFilterMode(e);
  startThreads(e);
  e->useFastRangeFilter = 1;

  ZRYUVMultiPlaneImage out = zrOutputImage(e);
  const int32_t type = e->processingInputType;
  out.type =
      type == 11 || type == 12 || type == 13 ? ZRImageType::kNV21 : static_cast<ZRImageType>(type);
  const int32_t merged =
      selectFrames(e, framesAdded, weights) ? zrAlignFrames(e->framesAdded, 0, &out, e) : -1;
  if (merged < 1) {
    if (e->stoppedForCancel) zrLogError("ZRLumenstack_Process_phase1: the burst was cancelled");
    endBurst(e);
    return -1;
  }
  e->alignmentReady = 1;
  return merged;
}

int32_t zrProcessPhase2(const ZRProcessingParameters& parameters, int32_t flip, int32_t rotation,
                        ZRLumenstackEngine* e) {
  readLogProperty(e);
  zrLogVerbose("Phase 2");
  const ZRProfileScope timer("ZRLumenstack_Process");
  if (!e->alignmentReady) {
    zrLogError("ZRLumenstack_Process_phase2: no burst was aligned by phase 1");
    endBurst(e);
    return 1;
  }
  if (!e->outputY) {
    zrLogError("ZRLumenstack_Process_phase2: no output buffer was added");
    endBurst(e);
    return 1;
  }
  zrSetProcessingParameters(parameters, e);
  if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
  zrLogProcessingParameters(e);
  zrTuneProcessingParameters(e);

  // The output pointers are taken now: the host may have named another buffer since phase 1.
  ZRYUVMultiPlaneImage out = zrOutputImage(e);
  // A failed merge still leaves its partial picture turned and laid out as the host asked.
  const int32_t result = zrWarpMergeAndFilter(&out, e);
  zrWriteOutputLayout(e, flip, rotation);
  if (result != 0 && e->stoppedForCancel) {
    zrLogError("ZRLumenstack_Process_phase2: the burst was cancelled");
  }

  endBurst(e);
  zrLogVerbose("Process end");
  return result;
}

void zrProcessBurst(const ZRProcessingParameters& parameters, ZRLumenstackEngine* e) {
  // Phase 1 again would select among the frames that the first one kept and reordered.
  if (e->alignmentReady) {
    zrLogError(
        "ZRLumenstack_Process: a burst is under way between its phases; "
        "ZRLumenstack_Process_phase2 ends it");
    e->processResult = 1;
    return;
  }
  const ZRSelectionWeights weights = {nullptr, kProcessSharpnessRatio, nullptr, 0, 0.0f};
  const bool aligned = zrProcessPhase1(parameters.deghosting, weights, e) != -1;
  e->processResult = aligned ? zrProcessPhase2(parameters, 0, 0, e) : 1;
}
