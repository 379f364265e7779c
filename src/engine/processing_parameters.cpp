/*
 * Turns the host's integer parameters into the strengths the filters use, in two steps.
 * zrSetProcessingParameters overwrites the engine's fields with range-checked values, and
 * zrTuneProcessingParameters then changes some of the same fields in place for zoom and ISO.
 * Tuning must therefore follow a fresh store each time, or the zoom and ISO terms would be added
 * again. Phase 2 logs between the two steps, so the log shows the strengths before tuning.
 */
#include "engine/processing_parameters.h"

#include <algorithm>

#include "base/log.h"

namespace {

int32_t withinOr(int32_t value, int32_t low, int32_t high, int32_t fallBack) {
  // Both limits are inclusive, and the fall-back may lie outside them, as the -1 for an unknown
  // ISO does.
  return value >= low && value <= high ? value : fallBack;
}

// One row of the ISO table. Down the rows the sharpening factors fall while the noise additions
// stay level or rise.
struct IsoBucket {
  int32_t iso;
  float sharpeningFactor;
  float secondaryFactor;  // Of the bucket's sharpening.
  float noiseReductionAdd;
  float colorNoiseReductionAdd;
};

// The first bucket whose ISO is at least the capture's applies; above them all, the last.
constexpr IsoBucket kIsoBuckets[] = {
    {100, 1.0f, 0.6f, 0.0f, 0.0f},   {200, 0.9f, 0.5f, 1.0f, 0.0f},
    {400, 0.8f, 0.4f, 1.0f, 0.0f},   {800, 0.7f, 0.3f, 2.0f, 0.0f},
    {1200, 0.6f, 0.25f, 2.0f, 1.0f}, {1600, 0.5f, 0.25f, 2.0f, 2.0f},
    {3000, 0.4f, 0.25f, 3.0f, 3.0f},
};

// Even zoom 1 adds 0.33, and the cap of 5 is reached a little above zoom 15.
constexpr float kZoomSharpeningPerZoom = 0.33f;
constexpr float kMaxZoomSharpening = 5.0f;
constexpr float kMaxSharpening = 15.0f;
constexpr float kMaxNoiseReduction = 10.0f;

}  // namespace

int32_t zrDeghostingOrDefault(int32_t deghosting) { return withinOr(deghosting, 0, 100, 60); }

void zrSetProcessingParameters(const ZRProcessingParameters& p, ZRLumenstackEngine* e) {
  e->noiseReduction = p.noiseReduction == 0 ? 0.0f
                      : p.noiseReduction < 0 || p.noiseReduction > 10
                          ? 3.0f
                          : static_cast<float>(p.noiseReduction);
  e->colorNoiseReduction = static_cast<float>(withinOr(p.colorNoiseReduction, 0, 10, 5));
  // There is no upper limit here; tuning caps the sum with the zoom term at 15.
  e->sharpening = static_cast<float>(std::max(p.sharpening, 0));
  // Too large a value falls back to the middle instead of saturating: 11 gives 5, while 10 stays
  // 10.
  e->contrastStretching = p.contrastStretching < 0    ? 0
                          : p.contrastStretching > 10 ? 5
                                                      : p.contrastStretching;
  // The -1 marks an unknown ISO, which makes tuning skip its table: 16001 gets no ISO correction.
  e->iso = withinOr(p.iso, 1, 16000, -1);
  // A not-a-number gain fails both tests and is kept.
  e->gain = (p.gain <= 0.0f || p.gain > 100.0f) ? -1.0f : p.gain;
  e->dynamicRangeBoost = withinOr(p.dynamicRangeBoost, 0, 10, 5);
  e->lowIntensityBoost = withinOr(p.lowIntensityBoost, 0, 10, 5);
  e->colorBoost = withinOr(p.colorBoost, 0, 10, 5);
  e->deghosting = zrDeghostingOrDefault(p.deghosting);
  e->filterIterations = 5;
  e->parametersSet = 1;
}

void zrLogProcessingParameters(const ZRLumenstackEngine* e) {
  zrLogVerbose("Parameters");
  zrLogVerbose("Input image type: %d", e->processingInputType);
  zrLogVerbose("Noise reduction strength: %f", static_cast<double>(e->noiseReduction));
  zrLogVerbose("Color noise reduction strength: %f", static_cast<double>(e->colorNoiseReduction));
  zrLogVerbose("Sharpening strength: %f", static_cast<double>(e->sharpening));
  zrLogVerbose("ISO value: %d", e->iso);
  zrLogVerbose("Gain: %f", static_cast<double>(e->gain));
  zrLogVerbose("Dynamic range boost: %d", e->dynamicRangeBoost);
  zrLogVerbose("Low intensity boost: %d", e->lowIntensityBoost);
  zrLogVerbose("Contrast streching: %d", e->contrastStretching);
  zrLogVerbose("Color boost: %d", e->colorBoost);
  zrLogVerbose("De-ghosting strength: %d", e->deghosting);
  zrLogVerbose("Cols: %d", e->cols);
  zrLogVerbose("Rows: %d", e->rows);
  zrLogVerbose("Extra pad cols: %d", e->extraPadCols);
  zrLogVerbose("Extra pad rows: %d", e->extraPadRows);
  zrLogVerbose("Zoom: %f", static_cast<double>(e->zoom));
  zrLogVerbose("Ouput cols: %d", e->outputCols);
  zrLogVerbose("Output rows: %d", e->outputRows);
  zrLogVerbose("Ouput row stride: %d", e->outputRowStride);
  zrLogVerbose("Output col stride: %d", e->outputColStride);
  zrLogVerbose("Total input frames: %d", e->totalFrames);
  zrLogVerbose("Use DSP: %d", e->useDsp);
  zrLogVerbose("Scale mode: %d", e->scaleMode);
}

void zrTuneProcessingParameters(ZRLumenstackEngine* e) {
  const float detail = std::min(e->zoom * kZoomSharpeningPerZoom, kMaxZoomSharpening);
  const float sharpening = std::min(e->sharpening + detail, kMaxSharpening);
  // Without an ISO the noise strengths stay as stored, and the secondary ratio equals that of the
  // first bucket.
  if (e->iso < 1) {
    e->sharpening = sharpening;
    e->secondarySharpening = 0.6f * e->sharpening;
    return;
  }
  const IsoBucket* bucket = &kIsoBuckets[std::size(kIsoBuckets) - 1];
  for (const IsoBucket& candidate : kIsoBuckets) {
    if (candidate.iso >= e->iso) {
      bucket = &candidate;
      break;
    }
  }
  // A stored sharpening of 6 at zoom 1 is 6.33 here; ISO 500 picks the 800 bucket and gives about
  // 4.43. The secondary value is taken from that scaled result, about 1.33, so these two lines
  // must keep their order.
  e->sharpening = bucket->sharpeningFactor * sharpening;
  e->secondarySharpening = bucket->secondaryFactor * e->sharpening;
  // The addition also applies to a strength of 0, which becomes 2 at ISO 800, so zrPostFilter then
  // runs its noise filter. A 9 would reach 11 and is capped at 10.
  e->noiseReduction = std::min(e->noiseReduction + bucket->noiseReductionAdd, kMaxNoiseReduction);
  e->colorNoiseReduction =
      std::min(e->colorNoiseReduction + bucket->colorNoiseReductionAdd, kMaxNoiseReduction);
}
