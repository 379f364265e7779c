/*
 * Finishes a merged burst: filters its luma into the output buffer, filters the chroma, shapes the
 * tone and writes the chroma behind it. The plane tables share one indexing rule: entry
 * alignedFrameCount is the base frame and the next entry is the merged picture. zrFilterPhase2
 * drives the stage, and zrFinishChromaAndOutput picks up the luma that it left in the output. Luma
 * rows stay dense until every filter and tone step is done, and only then are they spread to the
 * padded pitch. The preset tone curve is a separate operation on planes that the caller passes in.
 */
#include "engine/single_call_pipeline.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/log.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "engine/chroma_filter_stage.h"
#include "engine/filter_stage.h"
#include "engine/moving_object_nr.h"
#include "engine/post_filter.h"
#include "filters/luma/fast_range_filter.h"
#include "filters/sharpen/detail_filter.h"
#include "image/chroma_set.h"
#include "tone/curve_jobs.h"
#include "tone/histogram_stretch.h"

namespace {

// A brightening curve: every entry at or above its index.
constexpr std::array<uint8_t, 256> kPresetCurve = {
    0,   1,   2,   4,   5,   7,   8,   9,   10,  12,  14,  15,  17,  20,  22,  24,  27,  29,  31,
    33,  35,  37,  40,  42,  44,  46,  48,  50,  52,  54,  56,  58,  60,  61,  63,  64,  66,  67,
    68,  70,  71,  73,  74,  75,  76,  78,  79,  80,  81,  82,  84,  85,  86,  87,  88,  89,  90,
    92,  93,  94,  95,  96,  97,  99,  100, 101, 102, 103, 104, 106, 107, 108, 109, 110, 111, 113,
    114, 115, 116, 117, 118, 119, 120, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 133, 134,
    135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 150, 151, 152,
    153, 154, 154, 155, 156, 157, 157, 158, 159, 160, 160, 161, 162, 162, 163, 164, 165, 165, 166,
    167, 167, 168, 168, 169, 170, 170, 171, 172, 172, 173, 173, 174, 175, 175, 176, 176, 177, 178,
    178, 179, 179, 180, 181, 181, 182, 182, 183, 184, 184, 185, 185, 186, 187, 187, 188, 189, 189,
    190, 191, 191, 192, 192, 193, 194, 195, 195, 196, 197, 197, 198, 199, 199, 200, 201, 202, 202,
    203, 204, 205, 206, 207, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 218, 219, 220, 221,
    222, 223, 224, 226, 227, 228, 229, 230, 231, 232, 233, 235, 236, 237, 238, 239, 240, 240, 241,
    242, 243, 244, 244, 245, 246, 246, 247, 247, 248, 248, 249, 249, 250, 250, 251, 251, 251, 252,
    252, 253, 253, 253, 254, 254, 254, 254, 255,
};

// The luma and chroma stages both ask this, so they take the same path. Without the 16-bit luma
// table even these types go through the 8-bit code.
bool sixteenBitOutput(const ZRLumenstackEngine* e) {
  const int32_t type = e->processingInputType;
  return (type == 17 || type == 18 || type == 19) && e->warpPlanes16Y;
}

// The rows of 16-bit samples moved in place from a pitch of the width to width + extraCols, last
// first.
void repitchRows16(ZRGray16Image* plane, int32_t extraCols) {
  // Offsets count samples, as extraCols does; only the length given to memmove is in bytes. Row 0
  // is already in place.
  const ptrdiff_t width = plane->width;
  for (ptrdiff_t r = plane->height - 1; r >= 1; --r) {
    std::memmove(plane->data + r * (width + extraCols), plane->data + r * width,
                 static_cast<size_t>(width) * sizeof(uint16_t));
  }
}

// The chroma filter and output writing of 16-bit outputs, which take no tone shaping; type 19
// carries its 10-bit luma in the top bits.
void finishSixteenBit(ZRLumenstackEngine* e, ZRYUVMultiPlaneImage* out, const ZRGrayImage* mask) {
  const int32_t n = e->alignedFrameCount + 1;
  const int32_t type = e->processingInputType;
  // zrFilterPhase2 has already put the filtered luma here; the table supplies just the size.
  ZRGray16Image luma = {e->warpPlanes16Y[n].width, e->warpPlanes16Y[n].height,
                        reinterpret_cast<uint16_t*>(out->y)};
  const bool chroma = e->warpPlanes16U && e->warpPlanes16V;
  // The filtered chroma lives only for this call, until the setters at the end have copied it into
  // the output.
  ZROwnedPlane<uint16_t> u;
  ZROwnedPlane<uint16_t> v;
  if (chroma) {
    const ZRGray16Image& outU = e->warpPlanes16U[n];
    const ZRGray16Image& outV = e->warpPlanes16V[n];
    if (!u.tryAllocate(outU.width, outU.height) || !v.tryAllocate(outV.width, outV.height)) {
      zrLogError("Memory allocation failed: zrFinishChromaAndOutput");
      return;
    }
    zrFilterChroma16(e, &luma, &outU, &outV, &u, &v, e->chromaFilterMode, mask);
  }
  // Comes after the chroma filter, which takes the unshifted luma, and before the rows are spread,
  // because area() covers dense rows only. A sample of 1023 becomes 65472.
  if (type == 19) {
    for (size_t i = 0; i < luma.area(); ++i)
      luma.data[i] = static_cast<uint16_t>(luma.data[i] << 6);
  }
  if (e->extraPadCols >= 1) repitchRows16(&luma, e->extraPadCols);
  if (!chroma) return;
  const ZRProfileScope timer("u ja v asetus");
  if (type == 17) {
    zrSetUVData16NV21(&u, &v, out, e->extraPadCols);
  } else if (type == 18) {
    zrSetUVData16NV12(&u, &v, out, e->extraPadCols);
  } else {
    zrSetUVDataP010(&u, &v, out, e->extraPadCols);
  }
}

}  // namespace

void zrSetReferenceAndOutputPlanes(ZRLumenstackEngine* e, ZRGrayImage* y, ZRGrayImage* u,
                                   ZRGrayImage* v) {
  // With 3 aligned frames, entry 3 gets the base and entry 4 the output, so each table needs at
  // least alignedFrameCount + 2 entries. A null table is skipped.
  const int32_t n = e->alignedFrameCount;
  const ZRGrayImage* records[3] = {&e->frameY[e->baseSlot], &e->frameU[e->baseSlot],
                                   &e->frameV[e->baseSlot]};
  uint8_t* work[3] = {e->workImage->y, e->workImage->u, e->workImage->v};
  ZRGrayImage* tables[3] = {y, u, v};
  for (int32_t p = 0; p < 3; ++p) {
    if (!tables[p]) continue;
    // Copies the descriptor, not the pixels: the table entry points at the base frame's own
    // buffer, which must outlive its use.
    tables[p][n] = *records[p];
    tables[p][n + 1] = {records[p]->width, records[p]->height, work[p]};
  }
  // 10-bit frames also fill the 16-bit tables, whose output is the same working image.
  if (!e->frameY10) return;
  // The chroma records may be missing; their null pointers make the loop below pass over those
  // planes.
  const ZRGray16Image* records16[3] = {&e->frameY10[e->baseSlot],
                                       e->frameU10 ? &e->frameU10[e->baseSlot] : nullptr,
                                       e->frameV10 ? &e->frameV10[e->baseSlot] : nullptr};
  ZRGray16Image* tables16[3] = {e->warpPlanes16Y, e->warpPlanes16U, e->warpPlanes16V};
  for (int32_t p = 0; p < 3; ++p) {
    if (!tables16[p] || !records16[p]) continue;
    tables16[p][n] = *records16[p];
    tables16[p][n + 1] = {records16[p]->width, records16[p]->height,
                          reinterpret_cast<uint16_t*>(work[p])};
  }
}

void zrPostFilter16(ZRLumenstackEngine* e, ZRGray16Image* src, ZRGray16Image* dst,
                    float noiseFactor, ZRGrayImage* weights) {
  additionalMovingObjectNR(e);
  // Keeps the two filters apart: the first reads src and writes here, the second reads here and
  // writes dst. So dst may share its pixels with src.
  ZROwnedPlane<uint16_t> temporary;
  if (!temporary.tryAllocate(src->width, src->height)) {
    zrLogError("Memory allocation failed: zrPostFilter16");
    return;
  }
  {
    const ZRProfileScope timer("BilateralFiltering");
    // The strength loses its fraction, so 3.8 filters like 3.
    zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(
        src, &temporary, weights, static_cast<float>(zrTruncToInt(e->noiseReduction)), e->cores);
  }
  const ZRProfileScope timer("ImageSharpening");
  zrDetailFilterParallel16(&temporary, dst, 450, e->sharpening, 0, noiseFactor, e->cores);
}

void zrFinishChromaAndOutput(ZRLumenstackEngine* e, ZRYUVMultiPlaneImage* out) {
  // Runs before the paths split, so the 8-bit and 16-bit chroma filters both see the adjusted
  // strength.
  zrBoostChromaNoiseReduction(e);
  if (sixteenBitOutput(e)) {
    finishSixteenBit(e, out, e->alignedFrameCount >= 1 ? e->blockWeightMask : nullptr);
    return;
  }
  ZRBurstTables& t = e->burst;
  const int32_t n = e->alignedFrameCount + 1;
  ZRGrayImage& outU = t.warpPlanesU[n];
  ZRGrayImage& outV = t.warpPlanesV[n];
  // The work planes take their size from U for both channels, so U and V must have equal
  // dimensions.
  e->workChromaU->width = e->workChromaV->width = outU.width;
  e->workChromaU->height = e->workChromaV->height = outU.height;
  ZRGrayImage luma = {t.warpPlanesY[n].width, t.warpPlanesY[n].height, out->y};
  // A burst with no aligned frame gets no weight mask, and the filter is given null.
  const ZRGrayImage* mask = e->alignedFrameCount >= 1 ? e->blockWeightMask : nullptr;
  zrFilterChroma(e, &luma, &outU, &outV, e->workChromaU, e->workChromaV, e->chromaFilterMode, mask);
  {
    const ZRProfileScope timer(e->toneMode == 1 ? "gamman saatelyt" : "historammin venyttelyt");
    if (e->toneMode == 1) {
      // A curve value of 1.0 with no contrast stretching would ask for no change, so the job is
      // skipped.
      if (e->toneCurveOut != 1.0 || e->contrastStretching >= 1) {
        zrApplyCurvesJob(&luma, e->workChromaU, e->workChromaV, 0, e->toneCurveOut,
                         e->contrastStretching, 0, 0, 255, e->cores);
      }
    } else {
      // An explicit stretch level takes precedence over the boost flag: level 0 with boost 5 gives
      // 1, level 0.2 with boost 5 gives 0.
      const int32_t flag = e->toneStretchLevel > 0.0 ? 0 : e->dynamicRangeBoost != 0 ? 1 : 0;
      zrHistogramStretch(&luma, e->workChromaU, e->workChromaV, e->contrastStretching, 0, e->cores,
                         static_cast<float>(e->toneStretchLevel), flag,
                         static_cast<float>(e->toneCurveOut), 1, nullptr);
    }
  }
  // Must stay behind the filters and the tone step, which get luma as dense rows. Afterwards
  // luma.width is no longer the distance between rows.
  if (e->extraPadCols >= 1) zrAddPaddingToYChannel(&luma, e->extraPadCols);
  const ZRProfileScope timer("u ja v asetus");
  zrSetUVData(e->workChromaU, e->workChromaV, out, e->extraPadRows, e->extraPadCols);
}

void zrFilterPhase2(ZRLumenstackEngine* e, ZRYUVMultiPlaneImage* out) {
  // Kept so that a change made to the selector during the luma stage does not outlast it; it is
  // put back before the chroma stage.
  const int32_t selector = e->lumaFilterSelector;
  if (e->engineVariant == kPlainEngine) {
    zrBoostLumaNoiseReduction(e);
    const float saved = e->savedParameters.noiseReduction;
    // Scales the levels by the same ratio as the strength. From a saved 4 to a current 6 the ratio
    // is 1.5: level 5 becomes 7.5, and level 8 would be 12 but stops at 10. A saved 0 is skipped,
    // as it cannot be a divisor.
    if (saved > 0.0f) {
      for (float& level : e->lumaLevelTable) {
        level = std::min(level * (e->noiseReduction / saved), 10.0f);
      }
    }
  }
  {
    const ZRProfileScope timer("FilterIntensity");
    ZRBurstTables& t = e->burst;
    const int32_t n = e->alignedFrameCount + 1;
    const bool merged = e->alignedFrameCount >= 1;
    // The noise estimate is capped at 6, the value that a single 8-bit frame gets without
    // measuring.
    const float measured = std::min(e->lumaNoiseFactor, 6.0f);
    ZRGrayImage* mask = merged ? e->blockWeightMask : nullptr;
    if (sixteenBitOutput(e)) {
      // The 16-bit filter takes the measured noise even from a single frame.
      ZRGray16Image dst = {e->warpPlanes16Y[n].width, e->warpPlanes16Y[n].height,
                           reinterpret_cast<uint16_t*>(out->y)};
      zrPostFilter16(e, &e->warpPlanes16Y[n], &dst, measured, mask);
    } else {
      ZRGrayImage dst = {t.warpPlanesY[n].width, t.warpPlanesY[n].height, out->y};
      // Antialiasing, the measured noise and the mask depend on a merge; a lone frame gets 0, 6.0
      // and null instead.
      zrPostFilter(e, &t.warpPlanesY[n], &dst, merged ? 1 : 0, merged ? measured : 6.0f, mask);
    }
  }
  e->lumaFilterSelector = selector;
  zrFinishChromaAndOutput(e, out);
  zrLogVerbose("Filter phase 2 started.");
}

void zrApplyPresetToneCurve(ZRLumenstackEngine* e, uint8_t* y, uint8_t* u, uint8_t* v,
                            int32_t width, int32_t height) {
  // Strength 0 leaves the identity curve and 10 gives the full preset. At 5, index 22 with preset
  // value 40 becomes 20 + 11 = 31.
  const float k = static_cast<float>(e->presetCurveStrength) / 10.0f;
  // 256 zeros below and 256 bytes of 255 above the curve clamp indices that leave it.
  std::array<uint8_t, 768> table{};
  for (int32_t i = 0; i < 256; ++i) {
    // The curve occupies positions 256 to 511, so an index of -10 lands on 246 and reads 0, while
    // 300 lands on 556 and reads 255.
    table[256 + i] =
        zrTruncToByte(k * static_cast<float>(kPresetCurve[i]) + (1.0f - k) * static_cast<float>(i));
    table[512 + i] = 255;
  }
  ZRGrayImage planeY = {width, height, y};
  ZRGrayImage planeU = {width / 2, height / 2, u};
  ZRGrayImage planeV = {width / 2, height / 2, v};
  // The 256 matches the position in the table where the curve starts; the two must change
  // together.
  zrApplyRgbToneLutYuv420(&planeY, &planeU, &planeV, 256, 1.0, table.data(), e->cores);
}
