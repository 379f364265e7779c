/*
 * Merges an aligned burst into one picture and passes it on to filtering, or writes it out
 * directly when there is nothing to filter. Luma is merged and its noise measured first, because
 * the chroma step rescales the shared block transforms in place to chroma pixels and they no
 * longer fit luma afterwards. Tone tables, when wanted, are built before either merge, which
 * applies them. Two further functions tune the user's filter strengths, one by gain and the other
 * by ISO or a measured level.
 */
#include "engine/warp_merge_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "engine/filter_stage.h"
#include "engine/noise_factors.h"
#include "engine/output_layout.h"
#include "engine/post_filter.h"
#include "image/chroma_upsampling.h"
#include "tone/tone_luts.h"
#include "warp/warp_merge.h"

namespace {

// The three tone tables of one burst, freed on every way out.
struct ToneTables {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;

  ToneTables() = default;
  // A copy would hold the same three pointers and free them a second time.
  ToneTables(const ToneTables&) = delete;
  ToneTables& operator=(const ToneTables&) = delete;
  ~ToneTables() { release(); }
  void release() {
    zrFree(y);
    zrFree(u);
    zrFree(v);
    // Nulled so that the destructor can run after an explicit release without freeing twice.
    y = u = v = nullptr;
  }
};

using Launcher = decltype(&zrWarpMergeFrames);

// The merged planes written as the output: the luma in place at the output's pitch, the chroma in
// the output's layout.
void writeDirectOutput(ZRLumenstackEngine* e, ZRYUVMultiPlaneImage* out) {
  const ZRBurstTables& t = e->burst;
  // Entries up to alignedFrameCount are the merge's inputs, with the base last; the one after them
  // receives the merged picture.
  const int32_t n = e->alignedFrameCount + 1;
  ZRGrayImage luma = t.warpPlanesY[n];
  const bool padded = e->outputRowStride != e->outputCols;
  if (padded) zrAddPaddingToYChannel(&luma, e->outputRowStride - luma.width);
  // An output 4000 wide with a row stride of 4032 gives padCols 32. Both paddings are 0 when the
  // stride equals the width.
  const int32_t padRows = padded ? e->outputColStride - e->outputRows : 0;
  const int32_t padCols = padded ? e->outputRowStride - e->outputCols : 0;
  if (e->processingInputType == 15) {
    // The chroma was merged at a quarter of the luma's size: it goes out enlarged to half.
    zrSetUVDataFromHalf(&t.warpPlanesU[n], &t.warpPlanesV[n], out, padRows, padCols, e->cores);
  } else {
    zrWriteOutputChroma(e, &t.warpPlanesU[n], &t.warpPlanesV[n], out);
  }
  // The image reports its padded size, strides included, not the size of the visible picture.
  out->width = e->outputRowStride;
  out->height = e->outputColStride;
}

// False when the tables could not be built: the picture would miss the boosts the host asked for.
bool buildToneTables(ZRLumenstackEngine* e, ToneTables& tables, int32_t n) {
  const int32_t base = e->alignBaseSlot;
  const float level =
      zrCreateToneLuts(e->lowIntensityBoost, e->dynamicRangeBoost, e->colorBoost,
                       e->toneChromaPercent, &e->frameY[base], &e->frameU[base], &e->frameV[base],
                       &tables.y, &tables.u, &tables.v, n, &e->toneCurveOut, &e->toneStretchLevel);
  // A failed build may leave tables that it never filled.
  if (level != -1.0f) return true;
  tables.release();
  return false;
}

// False when a noise factor could not be measured: the filters would be tuned to a guess.
bool mergeChroma(ZRLumenstackEngine* e, Launcher launch, const ToneTables& tables, int32_t n) {
  ZRBurstTables& t = e->burst;
  // Luma 4000 wide gives 2 with chroma 2000 wide and 4 with chroma 1000 wide. The max keeps an
  // empty chroma plane from dividing by zero.
  const int32_t ratio = t.warpPlanesY[0].width / std::max(t.warpPlanesU[0].width, 1);
  zrScaleGridTranslations(e, ratio);
  const ZRValidCrop& crop = e->validCrop;
  // The crop follows the planes down to chroma size. At ratio 2 the start rounds up and the end
  // rounds down, so 5..100 becomes 3..50.
  const int32_t x0 = (crop.x0 + 1) / ratio;
  const int32_t x1 = crop.x1 / ratio;
  const int32_t y0 = (crop.y0 + 1) / ratio;
  const int32_t y1 = crop.y1 / ratio;
  // Without an aligned frame beside the base, both chroma noise factors keep the values they had.
  if (e->alignedFrameCount >= 1) {
    e->uNoiseFactor = getNoiseFactors(t.warpPlanesU.data(), nullptr, t.warpForwardMaps.data(),
                                      t.warpSampleMaps.data(), x0, x1, y0, y1, n, e->scaledWarp,
                                      kGridBlocks, kGridBlocks);
    // A failure has said so once; the V plane is not tried after it.
    if (e->uNoiseFactor == kNoiseFactorWithoutMemory) return false;
    e->vNoiseFactor = getNoiseFactors(t.warpPlanesV.data(), nullptr, t.warpForwardMaps.data(),
                                      t.warpSampleMaps.data(), x0, x1, y0, y1, n, e->scaledWarp,
                                      kGridBlocks, kGridBlocks);
    if (e->vNoiseFactor == kNoiseFactorWithoutMemory) return false;
  }
  // The tone builder makes the U table before the V table: a V table means both.
  const bool toned = tables.v != nullptr;
  // Planes and tables swap places together, so each plane is still merged with its own table.
  // Without tables U goes first and the flag after the core count is 1, matching the luma call.
  launch(toned ? t.warpPlanesV.data() : t.warpPlanesU.data(),
         toned ? t.warpPlanesU.data() : t.warpPlanesV.data(), e->warpWeightMaps,
         t.warpForwardMaps.data(), t.warpSampleMaps.data(), x0, x1, y0, y1, n,
         toned ? tables.v : nullptr, toned ? tables.u : nullptr, e->cores, toned ? 0 : 1, 0,
         kGridBlocks, kGridBlocks);
  return true;
}

}  // namespace

// Converts the transforms from luma to chroma pixels. Only m[2] and m[5] are lengths in pixels;
// the other terms have no unit and stay. At ratio 4 a shift of 8 becomes 2.25 toward the
// reference, and the opposite shift of -8 becomes -2.25, so the two directions still cancel. The
// change is in place, so a second call would divide again.
void zrScaleGridTranslations(ZRLumenstackEngine* e, int32_t ratio) {
  ZRBurstTables& t = e->burst;
  const float offset = ratio == 4 ? 0.25f : 0.0f;
  const float divisor = static_cast<float>(ratio);
  const auto scale = [&](ZRTransform3x3* grid, int64_t first, int64_t end, float shift) {
    for (int64_t j = first; j < end; ++j) {
      grid[j].m[2] = grid[j].m[2] / divisor + shift;
      grid[j].m[5] = grid[j].m[5] / divisor + shift;
    }
  };
  const int64_t aligned = int64_t{kBlocksPerFrame} * e->alignedFrameCount;
  scale(t.toReferenceGrids.data(), 0, aligned, offset);
  scale(t.toFrameGrids.data(), 0, aligned, -offset);
  // The block after the aligned frames belongs to the base. With 2 aligned frames it starts at 2 *
  // kBlocksPerFrame, and it is converted here only for a scaled warp.
  if (e->scaledWarp >= 1) {
    scale(t.toReferenceGrids.data(), aligned, aligned + kBlocksPerFrame, offset);
    scale(t.toFrameGrids.data(), aligned, aligned + kBlocksPerFrame, -offset);
  }
  // The two warp maps, when present, have their base block converted whatever scaledWarp is.
  if (t.warpForwardMaps) {
    scale(t.warpForwardMaps.data(), 0, aligned + kBlocksPerFrame, offset);
    scale(t.warpSampleMaps.data(), 0, aligned + kBlocksPerFrame, -offset);
  }
}

int32_t zrWarpMergeAndFilter(ZRYUVMultiPlaneImage* out, ZRLumenstackEngine* e) {
  ZRBurstTables& t = e->burst;
  ToneTables tables;
  // Both tone doubles belong to this burst alone.
  e->toneCurveOut = 0.0;
  e->toneStretchLevel = 0.0;
  // Early exits go through here: the alignment tables are freed and the result is 1, while the
  // tone tables go with their destructor.
  const auto fail = [e] {
    zrFreeAlignmentTables(e, nullptr, nullptr, nullptr);
    return 1;
  };
  if (t.empty()) return fail();
  const int32_t n = e->alignedFrameCount + 1;
  // The host may name another output buffer between the phases.
  e->workImage->y = out->y;
  // Without scaling the merge writes luma straight into the host's buffer, so this has to come
  // before the launch. With scaling, entry n keeps its own plane.
  if (e->scaledCols < 1) t.warpPlanesY[n].data = out->y;
  // Luma and chroma use the same launcher, so both are warped in the same way.
  const Launcher launch = e->scaledWarp >= 1 ? zrWarpMergeFramesScaled : zrWarpMergeFrames;
  const ZRValidCrop& crop = e->validCrop;

  zrProfileStart(0);  // "wrarpallandmap"
  if (e->dynamicRangeBoost >= 1 && !buildToneTables(e, tables, n)) return fail();
  launch(t.warpPlanesY.data(), nullptr, e->warpWeightMaps, t.warpForwardMaps.data(),
         t.warpSampleMaps.data(), crop.x0, crop.x1, crop.y0, crop.y1, n, tables.y, nullptr,
         e->cores, e->dynamicRangeBoost >= 1 ? 0 : 1, e->scaleMode, kGridBlocks, kGridBlocks);
  zrProfileStop(tables.y ? "Warppi maptablella **********" : "Warppi **********", 0);
  zrProfileStop("wrarpallandmap", 0);
  zrProfileStop("eka warppi", 0);
  if (zrCancelCheck(e)) return fail();

  // Has to run before mergeChroma, while the transforms are still in luma pixels.
  if (e->alignedFrameCount >= 1) {
    e->lumaNoiseFactor = getNoiseFactors(t.warpPlanesY.data(), nullptr, t.warpForwardMaps.data(),
                                         t.warpSampleMaps.data(), crop.x0, crop.x1, crop.y0,
                                         crop.y1, n, e->scaledWarp, kGridBlocks, kGridBlocks);
    if (e->lumaNoiseFactor == kNoiseFactorWithoutMemory) return fail();
  }
  if (zrCancelCheck(e)) return fail();

  {
    const ZRProfileScope timer("loput warpit");
    if (e->frameU && e->frameV && !mergeChroma(e, launch, tables, n)) return fail();
  }
  zrProfileStop("---------------------------------------- keskivaihe", 0);

  // A single frame with every strength at exactly zero and no scaling: the merged planes are
  // already the result.
  const bool nothingToFilter = e->alignFrameCount == 1 && e->sharpening == 0.0f &&
                               e->noiseReduction == 0.0f && e->colorNoiseReduction == 0.0f &&
                               e->scaledCols == 0 && e->scaledRows == 0;
  if (nothingToFilter) {
    // Reads the merged planes, so the tables can be freed only afterwards.
    writeDirectOutput(e, out);
    zrFreeAlignmentTables(e, nullptr, nullptr, nullptr);
    return 0;
  }
  {
    const ZRProfileScope timer("collectStats and adjustNoise");
    if (zrCancelCheck(e)) return fail();
  }
  zrProfileStop("-------------------------------------- loppu", 0);
  const ZRProfileScope timer("-------------------------------------- post loppu");
  const int32_t result = zrFilterStage(e, out);
  zrFreeAlignmentTables(e, nullptr, nullptr, nullptr);
  return result;
}

void zrAdjustStrengthsByGain(ZRLumenstackEngine* e) {
  // A gain outside 0 to 100, both ends excluded, leaves all strengths as they are.
  if (!(e->gain > 0.0f && e->gain < 100.0f)) return;
  // Gain 16 gives 4 - 3 = 1, gain 1 gives -2, and gain 64 gives 5, held to 3.
  const int32_t d = std::clamp(zrTruncToInt(std::sqrt(e->gain) - 3.0f), -3, 3);
  const auto adjust = [d](float& strength) {
    // A strength of zero means off and stays off. Others move by d and lose their fraction: 2.5
    // with d 1 becomes 3, while 2.5 with d -2 falls below 1 and switches the filter off.
    if (!(strength > 0.0f)) return;
    const int32_t v = zrTruncToInt(strength + static_cast<float>(d));
    strength = v < 1 ? 0.0f : static_cast<float>(std::min(v, 10));
  };
  adjust(e->noiseReduction);
  adjust(e->colorNoiseReduction);
  if (e->sharpening > 0.0f) {
    // Sharpening runs against the noise strengths: 5 becomes 4 at d 3 but 9 at d -2.
    e->sharpening = std::clamp(e->sharpening + 2.0f - static_cast<float>(d), 0.0f, 15.0f);
  }
}

void zrAdjustStrengthsByNoiseLevel(ZRLumenstackEngine* e, float f) {
  struct IsoRow {
    float iso;
    float ratio;
    float sharpeningOffset;
    float noiseOffset;
    float colorOffset;
  };
  static constexpr IsoRow kRows[] = {
      {100, 0.6f, 1.0f, 0.0f, 0.0f},    {200, 0.5f, 0.0f, 1.0f, 0.0f},
      {400, 0.4f, 0.0f, 1.0f, 0.0f},    {800, 0.3f, -1.0f, 2.0f, 1.0f},
      {1200, 0.25f, -1.0f, 2.0f, 2.0f}, {1600, 0.25f, -2.0f, 2.0f, 2.0f},
      {3000, 0.25f, -2.0f, 3.0f, 3.0f},
  };
  int32_t iso = e->iso;
  // A known ISO wins; f only stands in for a missing one. The pieces join up: 4.5 gives 100, 7.25
  // gives 550, 10 gives 1000 and 10.5 gives 1500, with 2000 above 11.
  if (iso <= 0) {
    iso = f < 4.5f    ? 100
          : f > 11.0f ? 2000
          : f < 10.0f ? zrTruncToInt((f - 4.5f) * 900.0f / 5.5f + 100.0f)
                      : zrTruncToInt((f - 10.0f) * 1000.0f + 1000.0f);
  }
  // ISO 100 and below takes the first row and 3000 and above the last, so nothing is extrapolated.
  // It also means the search below always stops inside the table.
  IsoRow row = kRows[0];
  if (iso >= 3000) {
    row = kRows[6];
  } else if (iso > 100) {
    int32_t i = 1;
    while (kRows[i].iso < static_cast<float>(iso)) ++i;
    // The weight of the lower row. ISO 600 lies between 400 and 800 with t 0.5, giving ratio 0.35,
    // sharpening offset -0.5, noise offset 1.5 and color offset 0.5.
    const float t = (kRows[i].iso - static_cast<float>(iso)) / (kRows[i].iso - kRows[i - 1].iso);
    const auto blend = [&](float IsoRow::*column) {
      return kRows[i].*column * (1.0f - t) + kRows[i - 1].*column * t;
    };
    row = {static_cast<float>(iso), blend(&IsoRow::ratio), blend(&IsoRow::sharpeningOffset),
           blend(&IsoRow::noiseOffset), blend(&IsoRow::colorOffset)};
  }
  const float s = std::min(e->sharpening, 15.0f);
  // The offsets are never negative, so only an upper cap is needed. Unlike the gain adjustment,
  // they also raise a strength of 0.
  e->noiseReduction = std::min(e->noiseReduction + row.noiseOffset, 10.0f);
  e->colorNoiseReduction = std::min(e->colorNoiseReduction + row.colorOffset, 10.0f);
  const float sharpened = s + row.sharpeningOffset;
  e->sharpening = sharpened > 0.0f ? sharpened : 0.0f;
  // Taken from the sharpening before its offset: at ISO 600 a sharpening of 4 becomes 3.5, and
  // this one 0.35 * 4 = 1.4.
  e->secondarySharpening = row.ratio * s;
}
