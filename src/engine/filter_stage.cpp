/*
 * Turns the merged planes into the output image. Noise reduction, chroma filtering and contrast
 * are common to two paths. Without an intermediate size, the luma is filtered straight into the
 * output and only has to be laid at its stride; with one, it is filtered in place, smoothed and
 * resized by a warp that holds nothing but the output scale. That second path uses the engine's
 * work buffer over and over as scratch, so its steps depend on their order. Cancels are checked
 * between the steps.
 */
#include "engine/filter_stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/profile.h"
#include "engine/chroma_filter_stage.h"
#include "engine/output_layout.h"
#include "engine/post_filter.h"
#include "filters/sharpen/image_sharpening_original.h"
#include "filters/sharpen/smoothing_filters.h"
#include "image/chroma_upsampling.h"
#include "image/gray_geometry.h"
#include "motion/block_transforms.h"
#include "tone/histogram_stretch.h"
#include "warp/warp_merge.h"

namespace {

// Scales the boosts below: an amount of 4 steps raises a strength by 2.
constexpr float kBoostStep = 0.5f;

// The transforms from the merged size to the output, owned for the length of the stage.
struct OutputScale {
  ZRBuffer<ZRTransform3x3> forward;
  ZRBuffer<ZRTransform3x3> inverse;
  ZRBuffer<ZRTransform3x3> scale;
  ZRBuffer<ZRTransform3x3> scaleInverse;
  int32_t cropW = 0;
  int32_t cropH = 0;

  bool build(const ZRGrayImage& merged, int32_t outW, int32_t outH) {
    if (!forward.tryAllocate(kBlocksPerFrame) || !inverse.tryAllocate(kBlocksPerFrame) ||
        !scale.tryAllocate(1) || !scaleInverse.tryAllocate(1)) {
      zrLogError("Memory allocation failed: zrFilterStage");
      return false;
    }
    // Passed on by address, so the warps use the values as they stand after the call, not
    // necessarily these.
    cropW = merged.width - 4;
    cropH = merged.height - 4;
    zrBuildOutputScaleBlockTransforms(forward.data(), inverse.data(), scale.data(),
                                      scaleInverse.data(), merged.width, merged.height, outW, outH,
                                      &cropW, &cropH);
    return true;
  }
};

// Spreads packed rows to the stride inside the same buffer, which must therefore have room for the
// padded rows. It has to follow every step that still reads the luma as packed at outputCols.
void repitchOutputLuma(const ZRLumenstackEngine* e, uint8_t* luma) {
  if (e->outputRowStride == e->outputCols) return;
  ZRGrayImage plane = {e->outputCols, e->outputRows, luma};
  zrAddPaddingToYChannel(&plane, e->outputRowStride - e->outputCols);
}

void writeChroma(const ZRLumenstackEngine* e, const ZRGrayImage* u, const ZRGrayImage* v,
                 const ZRYUVMultiPlaneImage* out) {
  const bool padded = e->outputRowStride != e->outputCols;
  const int32_t padRows = padded ? e->outputColStride - e->outputRows : 0;
  const int32_t padCols = padded ? e->outputRowStride - e->outputCols : 0;
  // Chroma at a quarter of the luma's size is enlarged to half as it is written.
  if (u->width * 4 <= e->outputCols) {
    // With a 4000 wide output, chroma 1000 wide takes this branch, while chroma 2000 wide goes to
    // zrWriteOutputChroma.
    zrSetUVDataFromHalf(u, v, out, padRows, padCols, e->cores);
  } else {
    zrWriteOutputChroma(e, u, v, out);
  }
}

// Quarter-size chroma enlarged to half size in place of the work planes, so that the resize sees
// the subsampling it is built for. Runs on one core: the resize's last bit follows its bands.
void enlargeQuarterChroma(ZRLumenstackEngine* e, uint8_t* scratch) {
  // Each plane's own buffer receives the enlarged result, so it needs room for four times the
  // samples. The source is first copied to scratch, since the resize would otherwise overwrite
  // samples it has yet to read, and the old size is kept in quarter before the fields are doubled.
  for (ZRGrayImage* plane : {e->workChromaU, e->workChromaV}) {
    const ZRGrayImage quarter = {plane->width, plane->height, scratch};
    std::memcpy(scratch, plane->data, plane->area());
    plane->width *= 2;
    plane->height *= 2;
    zrResizeGrayBilinear(&quarter, plane, 0, 0, 1);
  }
}

}  // namespace

// Acts when at most 2 frames were aligned out of at least 4 given. The fewer frames were aligned
// and the higher the measured noise, the larger the boost: with one aligned frame and a noise of
// 6, a strength of 3 becomes 5. For one or two aligned frames a strength of 0 stays 0, so
// filtering that was turned off is not turned on.
void zrBoostLumaNoiseReduction(ZRLumenstackEngine* e) {
  const int32_t n = e->alignedFrameCount;
  const int32_t added = e->savedParameters.totalFrames;
  if (n > 2 || added < 4) return;
  const auto raise = [e](float amount) {
    if (e->noiseReduction > 0.0f) e->noiseReduction = std::min(e->noiseReduction + amount, 10.0f);
  };
  const float noise = e->lumaNoiseFactor;
  if (n == 1) {
    if (noise > 9.0f) {
      e->lumaFilterSelector = 2;
      raise(4.0f * kBoostStep);
    } else if (noise > 5.0f) {
      raise(4.0f * kBoostStep);
    } else if (noise > 2.0f) {
      raise(2.0f * kBoostStep);
    }
  } else if (n == 2) {
    if (noise > 9.0f) {
      raise(4.0f * kBoostStep);
    } else if (noise > 5.0f) {
      raise(2.0f * kBoostStep);
    }
  } else {
    // Reached when no frame was aligned. Four given frames make d = 4 and level = 4, which adds 4
    // to the strength; five or more make d = 5 and level = 5. The normal engine adds nothing, but
    // the clamp still lifts its strength to at least 2.
    const int32_t d = std::min(added - n - 1, 4) + 1;
    int32_t level = static_cast<int32_t>(std::round(2.0 * std::log(d) / std::log(2.0)));
    if (e->engineVariant == kNormalEngine) level = 0;
    e->lumaFilterSelector = 2;
    e->noiseReduction =
        std::clamp(e->noiseReduction + 2.0f * static_cast<float>(level) * kBoostStep, 2.0f, 10.0f);
  }
}

void zrBoostChromaNoiseReduction(ZRLumenstackEngine* e) {
  const int32_t n = e->alignedFrameCount;
  const int32_t added = e->savedParameters.totalFrames;
  if (n > 2 || added < 4) return;
  if (n <= 1) {
    // With one aligned frame out of four, d is 3, its base-2 logarithm of 1.58 rounds to 2, and
    // the strength rises by 2. The clamp gives even a strength of 0 a value of at least 2 here,
    // unlike the case of two aligned frames below.
    const int32_t d = std::min(added - n - 1, 4) + 1;
    const auto level = static_cast<int32_t>(std::round(std::log(d) / std::log(2.0)));
    e->colorNoiseReduction = std::clamp(
        e->colorNoiseReduction + 2.0f * static_cast<float>(level) * kBoostStep, 2.0f, 10.0f);
    return;
  }
  if (!(e->colorNoiseReduction > 0.0f)) return;
  const bool mode3 = e->chromaFilterMode == 3;
  const float u = e->uNoiseFactor;
  const float v = e->vNoiseFactor;
  float amount = 0.0f;
  // The noisier of the two chroma planes decides. A factor of 6 in either one adds 2 in filter
  // mode 3 and 4 in the other modes.
  if (u > 5.0f || v > 5.0f) {
    amount = kBoostStep * (mode3 ? 4.0f : 8.0f);
  } else if (u > 2.0f || v > 2.0f) {
    amount = kBoostStep * (mode3 ? 2.0f : 6.0f);
  }
  e->colorNoiseReduction = std::min(e->colorNoiseReduction + amount, 10.0f);
}

int32_t zrFilterStage(ZRLumenstackEngine* e, ZRYUVMultiPlaneImage* out) {
  if (zrCancelCheck(e)) return 1;
  ZRBurstTables& t = e->burst;
  // The merged planes are taken from the warp tables at the index one above the aligned frame
  // count.
  const int32_t n = e->alignedFrameCount + 1;
  ZRGrayImage& mergedY = t.warpPlanesY[n];
  ZRGrayImage& mergedU = t.warpPlanesU[n];
  ZRGrayImage& mergedV = t.warpPlanesV[n];
  const bool scaled = e->scaledCols >= 1;
  ZRGrayImage outputLuma = {e->outputCols, e->outputRows, out->y};

  // The boost may switch the selector to 2 for this one filter run, so the value is kept here and
  // put back after the filter.
  const int32_t selector = e->lumaFilterSelector;
  zrBoostLumaNoiseReduction(e);
  zrBoostChromaNoiseReduction(e);
  {
    const ZRProfileScope timer("FilterIntensity");
    if (!zrPostFilter(e, &mergedY, scaled ? &mergedY : &outputLuma, 0, e->lumaNoiseFactor,
                      e->blockWeightMask)) {
      return 1;
    }
  }
  e->lumaFilterSelector = selector;
  if (zrCancelCheck(e)) return 1;

  // Set on each run, because enlargeQuarterChroma may have doubled these sizes at the end of an
  // earlier one.
  e->workChromaU->width = e->workChromaV->width = mergedU.width;
  e->workChromaU->height = e->workChromaV->height = mergedU.height;
  zrFilterChroma(e, &mergedY, &mergedU, &mergedV, e->workChromaU, e->workChromaV,
                 e->chromaFilterMode, e->blockWeightMask);
  if (zrCancelCheck(e)) return 1;

  ZRGrayImage* contrastLuma = scaled ? &mergedY : &outputLuma;
  // A tone stretch level alone does not start this step; it takes effect only together with
  // contrast stretching or a colour boost. When that level is above 0, the dynamic range flag is
  // passed as 0.
  if (e->contrastStretching > 0 || e->colorBoost >= 1) {
    const ZRProfileScope timer("adjust contrast");
    const int32_t flag = e->toneStretchLevel > 0.0 ? 0 : e->dynamicRangeBoost != 0 ? 1 : 0;
    zrHistogramStretch(contrastLuma, e->workChromaU, e->workChromaV, e->contrastStretching,
                       e->colorBoost, e->cores, static_cast<float>(e->toneStretchLevel), flag, 1.0f,
                       0, nullptr);
  }
  if (zrCancelCheck(e)) return 1;

  if (!scaled) {
    repitchOutputLuma(e, out->y);
    writeChroma(e, e->workChromaU, e->workChromaV, out);
    out->width = e->outputRowStride;
    out->height = e->outputColStride;
    return 0;
  }

  OutputScale outputScale;
  // Width and height are read as the output size here and replaced by the strides at the end, so
  // the caller has to set them again before another run.
  if (!outputScale.build(mergedY, out->width, out->height)) return 1;
  const int32_t outW = out->width;
  const int32_t outH = out->height;
  const ptrdiff_t outArea = static_cast<ptrdiff_t>(outW) * outH;
  {
    const ZRProfileScope timer("antialias + resize y");
    // The smoothed luma starts one output area into the work buffer, which leaves the front free
    // for the resized luma.
    ZRGrayImage smoothed = {mergedY.width, mergedY.height, e->workBuffer + outArea};
    {
      const ZRProfileScope smoothing("zrFilterImageFastHalf");
      zrFilterImageFastHalf(&mergedY, &smoothed, e->cores);
    }
    if (zrCancelCheck(e)) return 1;
    const bool sharpenAfter = e->secondarySharpening > 0.0f;
    // Sharpening needs a source apart from its destination, so the resize then goes to the work
    // buffer; otherwise it writes the output directly.
    ZRGrayImage resized = sharpenAfter ? ZRGrayImage{outW, outH, e->workBuffer} : outputLuma;
    const ZRWarpPlaneTable planes[2] = {smoothed, resized};
    zrWarpMergeFramesScaled(planes, nullptr, nullptr, outputScale.forward.data(),
                            outputScale.inverse.data(), 0, outputScale.cropW, 0, outputScale.cropH,
                            1, nullptr, nullptr, e->cores, 0, 1, kGridBlocks, kGridBlocks);
    if (zrCancelCheck(e)) return 1;
    if (sharpenAfter) {
      const ZRProfileScope sharpening("toinensh");
      // Takes over the smoothed plane's place, which is no longer needed once the resize is done.
      ZRGrayImage temporary = {outW, outH, e->workBuffer + outArea};
      // Filter modes above 4 are passed one lower, so 6 becomes 5; the others are passed as 3.
      ZRFastImageSharpen(&resized, &outputLuma, &temporary, e->blockWeightMask,
                         e->secondarySharpening, e->lumaNoiseFactor,
                         e->filterMode > 4 ? e->filterMode - 1 : 3, e->cores);
    }
  }
  if (zrCancelCheck(e)) return 1;
  repitchOutputLuma(e, out->y);

  zrProfileStop("resfpart", 0);
  const ZRProfileScope timer("resize color");
  // Must come before the plane tables below, which take the doubled sizes. The work buffer is free
  // again, as the finished luma is in the output.
  if (e->processingInputType == 15) enlargeQuarterChroma(e, e->workBuffer);
  const int32_t halfW = outW / 2;
  const int32_t halfH = outH / 2;
  ZRGrayImage resizedU = {halfW, halfH, e->workBuffer};
  ZRGrayImage resizedV = {halfW, halfH, e->workBuffer + static_cast<ptrdiff_t>(halfW) * halfH};
  const ZRWarpPlaneTable planesU[2] = {*e->workChromaU, resizedU};
  const ZRWarpPlaneTable planesV[2] = {*e->workChromaV, resizedV};
  // Planes of half the size keep the same scale factors but need half the offsets. The transforms
  // are changed in place, so the luma has to be resized before this.
  zrHalveBlockTranslations(outputScale.forward.data(), outputScale.inverse.data());
  zrWarpMergeFramesScaled(planesU, planesV, nullptr, outputScale.forward.data(),
                          outputScale.inverse.data(), 0, outputScale.cropW / 2, 0,
                          outputScale.cropH / 2, 1, nullptr, nullptr, e->cores, 1, 1, kGridBlocks,
                          kGridBlocks);
  writeChroma(e, &resizedU, &resizedV, out);
  out->width = e->outputRowStride;
  out->height = e->outputColStride;
  return 0;
}
