/*
 * Turns a burst of frames into tables the merge can use: grids of transforms towards the base
 * frame, plane records, weight maps, composed warp maps and the block weight mask. zrAlignFrames
 * drives it all in a fixed order: features on the base, table allocation, motion solving, the
 * small-motion check, ghost masks, dropping ghosted frames, margins, output scale, mask. The
 * shared state is the engine's burst tables, validCrop and alignedFrameCount, and the base's
 * entries sit at that count, so they move whenever it changes. The tracker's pyramids stay in the
 * front of the work buffer throughout, because the ghost masks read the base's levels from there.
 */
#include "engine/alignment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "engine/aligned_frame_tables.h"
#include "engine/block_weight_mask.h"
#include "engine/motion_solving.h"
#include "engine/small_motion.h"
#include "masks/thresholded_masks.h"
#include "motion/block_transforms.h"
#include "motion/corner_detection.h"

namespace {

constexpr int32_t kCoarseFeatures = 200;
constexpr int32_t kFineFeatures = 800;
constexpr int32_t kCoarsePatchHalfSize = 5;

// Sized for the case in which every frame stays. With n = 4 there are at most 3 aligned frames,
// the base at plane entry 3 and the output at entry 4, which is why the plane tables need n + 1
// entries while the grids need only n layers. The chain stops at the first failure and leaves
// earlier tables allocated; the caller frees them.
bool allocateBurstTables(ZRLumenstackEngine* e, int32_t n) {
  ZRBurstTables& t = e->burst;
  const int64_t transforms = int64_t{kBlocksPerFrame} * n;
  return t.frameGhostScores.tryAllocateZeroed(n) && t.blockErrors.tryAllocateZeroed(transforms) &&
         t.toReferenceGrids.tryAllocate(transforms) && t.toFrameGrids.tryAllocate(transforms) &&
         t.warpForwardMaps.tryAllocate(transforms) && t.warpSampleMaps.tryAllocate(transforms) &&
         t.outputScale.tryAllocate(1) && t.outputScaleInverse.tryAllocate(1) &&
         t.warpPlanesY.tryAllocateZeroed(n + 1) && t.warpPlanesU.tryAllocateZeroed(n + 1) &&
         t.warpPlanesV.tryAllocateZeroed(n + 1);
}

void fillIdentity(ZRTransform3x3* grid, int64_t count) {
  std::fill(grid, grid + count, kIdentityTransform);
}

// The valid area leaves the crop's margins out, where the frames are not guaranteed to cover it.
void applyMargins(ZRValidCrop& crop, int32_t width, int32_t height, int32_t marginCols,
                  int32_t marginRows) {
  // Each bound is only tightened, so a crop already inside the margins stays as it is. The bounds
  // are inclusive: with a width of 4000 and 40 margin columns, x0 becomes at least 20 and x1 at
  // most 3979. An odd margin is halved downwards, so 41 gives the same result.
  if (width - marginCols / 2 <= crop.x1) crop.x1 = width - marginCols / 2 - 1;
  if (crop.y0 <= marginRows / 2) crop.y0 = marginRows / 2;
  if (crop.x0 <= marginCols / 2) crop.x0 = marginCols / 2;
  if (height - marginRows / 2 <= crop.y1) crop.y1 = height - marginRows / 2 - 1;
}

// The base frame's image at the weight maps' scale, against which the masks are made.
const ZRGrayImage* levelImage(const ZRTrackerContext* context, const ZRGrayImage* planes,
                              int32_t count, int32_t ratio) {
  // At full scale the base is plane entry count, just behind the aligned frames, so
  // zrSetBaseAndOutputPlanes must have run before. The reduced scales come from the tracker's
  // reference pyramid, whose level 0 is half size. Another ratio has no matching image and gives
  // null.
  switch (ratio) {
    case 1:
      return &planes[count];
    case 2:
      return &context->referenceLevels[0];
    case 4:
      return &context->referenceLevels[1];
    case 8:
      return &context->referenceLevels[2];
    default:
      return nullptr;
  }
}

}  // namespace

// zrFindReferenceFeatures starts from this level and adds its coarser step afterwards. The height
// and the variant have no influence.
int32_t zrFeatureDetectionLevel(int32_t width, int32_t, int32_t) {
  return width > 4000 ? 1 : width > 2000 ? 0 : -1;
}

int32_t zrFindReferenceFeatures(const ZRGrayImage* base, ZRTrackerContext* context, int32_t variant,
                                int32_t coarseFeatures, int32_t coarseMode, int32_t cores,
                                uint8_t* workBuffer, int64_t workBufferSize, uint8_t* scratch) {
  // With a scratch area the pyramids go there and the work buffer is left alone.
  uint8_t* area = scratch ? scratch : workBuffer;
  // Levels that halve both sides need 1/4 + 1/16 + ... of the full image, which stays below a
  // third. A context of 4000 x 3000 gets 4,000,002 bytes for each pool.
  const int64_t pool = int64_t{context->width} * context->height / 3 + 2;
  if (!context->ownsPools) {
    context->referencePool = area;
    context->currentPool = area + pool;
  }
  // The load names each of its failures itself.
  if (!zrLoadReferenceFrame(base, context, cores)) return 1;
  int32_t maxPoints = kFineFeatures;
  // Without coarse features the patch size already in the context stays in force.
  if (coarseFeatures >= 1) {
    context->patchHalfWidth = kCoarsePatchHalfSize;
    context->patchHalfHeight = kCoarsePatchHalfSize;
    maxPoints = kCoarseFeatures;
  }
  // The mode is only switched on here; another value leaves the context's setting unchanged.
  if (coarseMode == 1) context->coarseMode = 1;
  // A base 4608 wide starts at level 1, and coarse features raise it to 2. The limit to levels - 1
  // keeps the index inside the pyramid that was loaded, and a level of -1 means the base image
  // itself.
  int32_t level = zrFeatureDetectionLevel(base->width, base->height, variant);
  if (coarseFeatures >= 1) ++level;
  level = std::min(level, context->levels - 1);
  const ZRGrayImage* image = level < 0 ? base : &context->referenceLevels[level];

  // The detector works behind the two pyramid pools when there is room, else on its own memory.
  const int64_t poolsEnd = context->ownsPools ? 0 : 2 * pool;
  // Rounded up to a multiple of 8: two pools of 4,000,002 bytes end at 8,000,004, so the detector
  // starts at 8,000,008.
  const int64_t detectorStart = (poolsEnd + 7) & ~int64_t{7};
  const bool room =
      !scratch &&
      detectorStart + zrFindPointsScratchSize(image->width, image->height) <= workBufferSize;
  uint8_t* detectorScratch = room ? workBuffer + detectorStart : nullptr;

  const ZRProfileScope timer("find feature points");
  int32_t count = 0;
  const int32_t result = zrFindPoints(image, context->savedFeatures, &count, maxPoints, coarseMode,
                                      detectorScratch, cores);
  // On failure the context's featureCount keeps its former value.
  if (result != 0) return result;
  // Points found on a reduced level are brought back to full-size coordinates. Levels 0, 1, 2 and
  // 3 give factors of 2, 4, 8 and 16, so x = 100 on level 1 becomes 400.
  const float scale = level < 0 ? 1.0f : level > 2 ? 16.0f : static_cast<float>(2 << level);
  for (int32_t i = 0; i < count; ++i) {
    context->savedFeatures[i].x *= scale;
    context->savedFeatures[i].y *= scale;
    context->referencePoints[i] = context->savedFeatures[i];
  }
  context->featureCount = count;
  return 0;
}

void zrSetBaseAndOutputPlanes(ZRLumenstackEngine* e, const ZRGrayImage* frameY,
                              const ZRGrayImage* frameU, const ZRGrayImage* frameV,
                              const ZRYUVMultiPlaneImage* out) {
  // The entries are placed by the current alignedFrameCount, so this has to run again after frames
  // have been dropped.
  ZRBurstTables& t = e->burst;
  const int32_t k = e->alignedFrameCount;
  t.warpPlanesY[k] = frameY[e->baseSlot];
  if (frameU && frameV) {
    t.warpPlanesU[k] = frameU[e->baseSlot];
    t.warpPlanesV[k] = frameV[e->baseSlot];
  }
  // The merged chroma has the frames' subsampling: a quarter of the luma for type 15.
  const int32_t chromaDivisor = e->processingInputType == 15 ? 4 : 2;
  // Without intermediate planes the merge writes straight to the output size. The luma pointer
  // comes from workImage, which zrAlignFrames sets to the host's buffer beforehand. For type 15 an
  // output of 4000 x 3000 has chroma of 1000 x 750, otherwise 2000 x 1500.
  if (e->scaledCols < 1) {
    t.warpPlanesY[k + 1] = {out->width, out->height, e->workImage->y};
    t.warpPlanesU[k + 1] = {out->width / chromaDivisor, out->height / chromaDivisor,
                            e->workChromaU->data};
    t.warpPlanesV[k + 1] = {out->width / chromaDivisor, out->height / chromaDivisor,
                            e->workChromaV->data};
  } else {
    t.warpPlanesY[k + 1] = *e->scaledY;
    t.warpPlanesU[k + 1] = {e->scaledCols / chromaDivisor, e->scaledRows / chromaDivisor,
                            e->scaledU->data};
    t.warpPlanesV[k + 1] = {e->scaledCols / chromaDivisor, e->scaledRows / chromaDivisor,
                            e->scaledV->data};
  }
}

float zrComputeGhostMasks(ZRTrackerContext* context, int32_t deghosting, int32_t iso,
                          uint8_t* workBuffer, int64_t workBufferSize, int32_t cores,
                          const ZRGrayImage* planes, ZRGrayImage** weightMaps, int32_t x0,
                          int32_t x1, int32_t y0, int32_t y1, int32_t count, float* scores,
                          int32_t mode, int32_t fractionThreshold, float cap) {
  // The crop arrives in full-size pixels and is divided down to the maps' scale. Starts are
  // rounded to the nearest pixel and ends are cut off: at ratio 2, x0 = 21 becomes 11 and x1 =
  // 3979 becomes 1989.
  const float ratio =
      static_cast<float>(planes[0].width) / static_cast<float>(weightMaps[0]->width);
  const ZRRect crop = {zrTruncToInt(static_cast<float>(x0) / ratio + 0.5f),
                       zrTruncToInt(static_cast<float>(y0) / ratio + 0.5f),
                       zrTruncToInt(static_cast<float>(x1) / ratio),
                       zrTruncToInt(static_cast<float>(y1) / ratio)};
  // A deghosting of 50 gives a factor of about 1.5; values from 100 up stay at about 3 and
  // negative ones give 0.
  const float ghostFactor = std::clamp(static_cast<float>(deghosting) * 0.03f, 0.0f, 3.0f);
  // This offset equals the two pools laid out by zrFindReferenceFeatures, 2 * (area / 3 + 2). The
  // two sums must change together, or the scratch would overwrite the base's levels while they are
  // being read.
  const int64_t pyramids = 2 * (int64_t{context->width} * context->height / 3);
  const int64_t scratchStart = pyramids + 4;
  uint8_t* scratch = workBuffer + scratchStart;
  ZRGrayImage* level =
      const_cast<ZRGrayImage*>(levelImage(context, planes, count, zrTruncToInt(ratio)));
  if (!level) {
    zrLogError("zrComputeGhostMasks: no base image at the weight maps' scale %f",
               static_cast<double>(ratio));
    return 0.0f;
  }
  const float motion = zrCalculateThresholdedImages(
      level, weightMaps, iso, count, &crop, scratch, workBufferSize - scratchStart, ghostFactor,
      mode, scores, fractionThreshold, ratio, cap, nullptr, cores);
  // Written as a negation so that a not-a-number result also counts as failure. Valid results are
  // raised to at least 1, for instance 0.3 to 1, which leaves 0 free to mean failure for the
  // caller.
  if (!(motion > 0.0f)) return 0.0f;
  return std::clamp(motion, 1.0f, 8.0f);
}

int32_t zrDropGhostedFrames(ZRLumenstackEngine* e, int32_t* count, const float* scores, float limit,
                            int32_t* dropFlags) {
  const int32_t total = *count;
  if (total == 0) return 0;
  int32_t kept = 0;
  // kept never exceeds j, so a move cannot overwrite a frame that is still to be judged. With four
  // frames and frame 1 dropped, 2 moves to 1 and 3 to 2, then the base's entries move from 4 to 3.
  // The scores are not compacted and keep their original indices.
  for (int32_t j = 0; j < total; ++j) {
    if (scores[j] > limit) {
      zrLogVerbose("Frame %d left out: ghost score %f above %f", j, static_cast<double>(scores[j]),
                   static_cast<double>(limit));
      if (dropFlags) dropFlags[j] = 1;
      continue;
    }
    zrMoveAlignedFrame(e, j, kept++);
  }
  if (kept != total) zrMoveBaseEntries(e, total, kept);
  *count = kept;
  return kept;
}

void zrApplyMarginsToValidCrop(ZRLumenstackEngine* e, int32_t width, int32_t height) {
  applyMargins(e->validCrop, width, height, e->cropMarginCols, e->cropMarginRows);
  // A margin of 1 is halved to 0 by applyMargins, so it counts as none.
  const bool noMargins = std::abs(e->cropMarginCols) <= 1 && std::abs(e->cropMarginRows) <= 1;
  e->scaledWarp = noMargins && e->zoom == 1.0f ? e->scaledWarp : 1;
}

int32_t zrAlignFrames(int32_t n, int32_t baseSlot, const ZRYUVMultiPlaneImage* out,
                      ZRLumenstackEngine* e) {
  ZRBurstTables& t = e->burst;
  // Every way out but success empties the tables.
  const auto fail = [e] {
    zrFreeAlignmentTables(e, nullptr, nullptr, nullptr);
    return -1;
  };
  e->trackerCoarseMode = 1;
  e->alignBaseSlot = baseSlot;
  if (zrCancelCheck(e)) return fail();
  zrProfileStart(0);
  const ZRGrayImage* base = &e->frameY[baseSlot];

  // A single frame has nothing to be aligned with, so the tracker is not loaded for it.
  if (n >= 2 && zrFindReferenceFeatures(base, e->trackerContext, e->engineVariant,
                                        e->coarseFeatureLevel, e->trackerCoarseMode, e->cores,
                                        e->workBuffer, e->workBufferSize, nullptr) != 0) {
    return fail();
  }
  if (zrCancelCheck(e)) return fail();

  e->alignFrameCount = n;
  e->baseSlot = baseSlot;
  e->alignedFrameCount = 0;
  if (!allocateBurstTables(e, n)) {
    zrLogError("Memory allocation failed: zrAlignFrames");
    return fail();
  }
  // Both grids start as identities for all n layers, so a layer that no later step writes maps its
  // blocks onto themselves.
  fillIdentity(t.toReferenceGrids.data(), int64_t{kBlocksPerFrame} * n);
  fillIdentity(t.toFrameGrids.data(), int64_t{kBlocksPerFrame} * n);
  e->lumaNoiseFactor = 4.0f;
  e->vNoiseFactor = 4.0f;
  e->warpWeightMaps = e->weightMaps;
  // The maps keep what a warp does not write; a new burst must not see the last one's pixels.
  for (int32_t slot = 0; slot < e->totalFrames; ++slot) {
    std::memset(e->weightMaps[slot]->data, 0, e->weightMaps[slot]->area());
  }
  // The crop starts almost as large as the frame; the weight-map limit and the margins below can
  // only narrow it.
  e->validCrop = {0, base->width - 4, 0, base->height - 4};

  if (zrCancelCheck(e)) return fail();
  if (!SolveMotion(e, e->frameY.data(), e->frameU.data(), e->frameV.data(), kGridBlocks,
                   kGridBlocks)) {
    return fail();
  }
  // Needed before the ghost masks, which convert this crop into weight-map coordinates.
  zrClampValidCropToWeightMaps(e);
  if (zrCancelCheck(e)) return fail();
  zrProfileStop("---------------------- alkukakkailut", 0);

  // The check receives alignedFrameCount by pointer and may change it, so the base and output
  // planes are entered only afterwards.
  if (!zrCheckIfVerySmallMotion(e, t.blockErrors.data(), &e->alignedFrameCount, 0,
                                e->engineVariant == kNormalEngine ? 0 : 1, kGridBlocks,
                                kGridBlocks)) {
    return fail();
  }
  zrLogVerbose("Number of frames after image alignment: %d", e->alignedFrameCount + 1);

  // Must precede the next call, which reads this pointer for the output's luma entry.
  e->workImage->y = out->y;
  zrSetBaseAndOutputPlanes(e, e->frameY.data(), e->frameU.data(), e->frameV.data(), out);

  if (e->alignedFrameCount >= 1) {
    const bool normal = e->engineVariant == kNormalEngine;
    // The normal engine strengthens the setting by half and caps it at 100: 50 becomes 75 and 80
    // becomes 100. The drop limit further down uses the unscaled setting.
    const int32_t deghosting =
        normal ? std::min(zrTruncToInt(1.5f * static_cast<float>(e->deghosting)), 100)
               : e->deghosting;
    const ZRValidCrop& crop = e->validCrop;
    e->thresholdResult =
        zrComputeGhostMasks(e->trackerContext, deghosting, e->iso, e->workBuffer, e->workBufferSize,
                            e->cores, t.warpPlanesY.data(), e->warpWeightMaps, crop.x0, crop.x1,
                            crop.y0, crop.y1, e->alignedFrameCount, t.frameGhostScores.data(),
                            normal ? kThresholdedMaskSteep : kThresholdedMaskPlain, 4, -1.0f);
    if (e->thresholdResult == 0.0f) return fail();
  } else {
    // With no aligned frames 0 is a regular value; only in the branch above does it mean failure.
    e->thresholdResult = 0.0f;
  }
  // A stronger deghosting tolerates less: 0 gives a limit of 0.5, 50 gives 0.2, and from 75 up it
  // stays at 0.05.
  const float limit = std::max(0.5f - 0.006f * static_cast<float>(e->deghosting), 0.05f);
  zrDropGhostedFrames(e, &e->alignedFrameCount, t.frameGhostScores.data(), limit, nullptr);
  if (zrCancelCheck(e)) return fail();
  // Dropping frames lowers the count, so the base and output records are entered again at their
  // new indices.
  zrSetBaseAndOutputPlanes(e, e->frameY.data(), e->frameU.data(), e->frameV.data(), out);
  zrProfileStop("kynnystelyt", 0);

  applyMargins(e->validCrop, base->width, base->height, e->cropMarginCols, e->cropMarginRows);

  const ZRValidCrop& crop = e->validCrop;
  e->scaledWarp = 1;
  // The crop goes into the grids before they are composed with the output scale, since the warp
  // maps below are built from the grids as they stand then.
  zrApplyCropScaleToBlockTransforms(t.toReferenceGrids.data(), t.toFrameGrids.data(), crop.x0,
                                    crop.x1, crop.y0, crop.y1, base->width, base->height,
                                    e->alignedFrameCount, kGridBlocks, kGridBlocks);
  const bool scaled = e->scaledCols >= 1;
  zrMakeScaleMatrixPair(
      t.outputScale.data(), t.outputScaleInverse.data(), static_cast<float>(base->width),
      static_cast<float>(scaled ? e->scaledCols : out->width), static_cast<float>(base->height),
      static_cast<float>(scaled ? e->scaledRows : out->height));
  // One layer more than the aligned frames, so that the base's output geometry gets its warp maps
  // too.
  const int32_t merged = e->alignedFrameCount + 1;
  for (int32_t j = 0; j < kBlocksPerFrame * merged; ++j) {
    zrComposeMatrixPair(t.outputScale.data(), t.outputScaleInverse.data(), &t.toReferenceGrids[j],
                        &t.toFrameGrids[j], &t.warpForwardMaps[j], &t.warpSampleMaps[j]);
  }

  if (zrCancelCheck(e)) return fail();
  // The mask takes its positions from grid layer alignedFrameCount, the base's, which therefore
  // has to be final by now. If every frame was dropped, the motion level picks the mask's constant
  // instead: in the normal engine up to 4 gives weight 4, above it 8.
  zrBuildBlockWeightMask(e->warpWeightMaps, e->blockWeightMask, e->alignedFrameCount,
                         t.toFrameGrids.data(), t.warpPlanesY[0].width, e->thresholdResult,
                         e->engineVariant, kGridBlocks, kGridBlocks, e->cores);
  if (zrCancelCheck(e)) return fail();
  zrProfileStop("WeightMaskForFiltering", 0);
  return merged;
}
