/*
 * Builds an engine from a flat record of strengths and sizes, or rewrites the strengths of an
 * existing one. Strengths are clamped in a copy of the record before storeParameters copies them
 * field by field, so the caller's record stays as it was. Construction stores the geometry first,
 * then allocates the buffers that depend on it, and stores the strengths last. The zero-strength
 * entry point runs the general one and then adds its selectors and the saved copy of the
 * parameters.
 */
#include "engine/parameter_init.h"

#include <algorithm>

#include "base/log.h"

namespace {

// Values outside 0..bound (compared as unsigned, so negatives too) take the fall-back.
int32_t withinOr(int32_t value, uint32_t bound, int32_t fallBack) {
  // The bound itself is still in range: with bound 10 and fall-back 5, 10 stays 10, while 11 and
  // -1 (4294967295 after the cast) become 5.
  return static_cast<uint32_t>(value) > bound ? fallBack : value;
}

void storeParameters(ZRLumenstackEngine* e, const ZRInitParameters& p) {
  e->noiseReduction = static_cast<float>(p.noiseReduction);
  e->colorNoiseReduction = static_cast<float>(p.colorNoiseReduction);
  e->sharpening = static_cast<float>(p.sharpening);
  e->lowIntensityBoost = p.lowIntensityBoost;
  e->contrastStretching = p.contrastStretching;
  e->dynamicRangeBoost = p.dynamicRangeBoost;
  e->toneStrength = p.toneStrength;
  e->colorBoost = p.colorBoost;
  e->historyIndex = p.historyIndex;
  e->deghosting = p.deghosting;
  e->filterIterations = p.filterIterations;
  // One strength feeds two fields; both lie in 0 to 100 because the callers clamp the record
  // first.
  e->toneChromaPercent = p.toneStrength;
}

bool allocatePlainBuffers(ZRLumenstackEngine* e, const ZRInitParameters& p, int32_t variant) {
  // Each early return leaves what was allocated so far attached to the engine, and the caller
  // releases it with zrDestroyPartialEngine.
  if (zrCreateTrackerContext(p.cols, p.rows, 0, &e->trackerContext) != 0) return false;
  e->workBufferSize = zrWorkBufferSize(p.cols, p.rows, variant, e);
  e->workBuffer = static_cast<uint8_t*>(zrMalloc(static_cast<uint64_t>(e->workBufferSize)));
  if (!e->workBuffer) return false;
  e->coarseFeatureLevel = 1;
  e->blockWeightMaskReady = 0;
  if (zrAllocateLumaRecords(e) != 0 || !e->frameU.allocateZeroed(p.frameCount) ||
      !e->frameV.allocateZeroed(p.frameCount)) {
    return false;
  }
  // The slots start without pixels. Chroma is half the size in each direction, rounded down: 4000
  // x 3000 luma gives 2000 x 1500.
  for (int32_t slot = 0; slot < p.frameCount; ++slot) {
    e->frameY[slot] = {0, 0, nullptr};
    e->frameU[slot] = {p.cols / 2, p.rows / 2, nullptr};
    e->frameV[slot] = {p.cols / 2, p.rows / 2, nullptr};
  }
  e->weightMapsEnabled = 1;
  e->scaledWarp = 1;
  // Set before zrAllocateWorkBuffers, which receives nothing but the engine and so can take sizes
  // only from there.
  e->processingCols = p.cols;
  e->processingRows = p.rows;
  return zrAllocateWorkBuffers(e) == 0;
}

}  // namespace

void zrClampParameterRecord(ZRInitParameters* p) {
  // Zero needs its own branch, since 0 - 1 as unsigned is huge and would give 3. Otherwise 10
  // passes (9 is not above 9), and 11 or -4 becomes 3.
  p->noiseReduction = p->noiseReduction == 0                             ? 0
                      : static_cast<uint32_t>(p->noiseReduction - 1) > 9 ? 3
                                                                         : p->noiseReduction;
  p->colorNoiseReduction = withinOr(p->colorNoiseReduction, 10, 5);
  p->dynamicRangeBoost = withinOr(p->dynamicRangeBoost, 15, 5);
  p->lowIntensityBoost = withinOr(p->lowIntensityBoost, 15, 5);
  // This one saturates where its neighbours fall back: 12 becomes 10 here, but a colorBoost of 12
  // becomes 5.
  p->contrastStretching = std::clamp(p->contrastStretching, 0, 10);
  p->colorBoost = withinOr(p->colorBoost, 10, 5);
  p->toneStrength = std::clamp(p->toneStrength, 0, 100);
  p->deghosting = withinOr(p->deghosting, 100, 50);
  p->filterIterations = withinOr(p->filterIterations, 6, 2);
  p->sharpening = std::clamp(p->sharpening, 0, 30);
}

int32_t zrInitializeEngineWithParameters(const ZRInitParameters& parameters, int32_t,
                                         int32_t variant, int32_t cores,
                                         ZRLumenstackEngine** engine) {
  if (zrAllocateEngine(parameters.cols, parameters.rows, variant, engine) != 0) return 1;
  ZRLumenstackEngine* e = *engine;
  e->inputType = parameters.inputType;
  e->processingInputType = parameters.inputType;
  e->cols = e->inputCols = e->windowCols = e->cropCols = parameters.cols;
  e->rows = e->inputRows = e->windowRows = e->cropRows = parameters.rows;
  e->extraPadRows = e->windowPadRows = parameters.extraPadRows;
  e->extraPadCols = e->windowPadCols = parameters.extraPadCols;
  // The whole frame is the output, laid out as the frame's picture.
  e->outputRowStride = parameters.cols;
  e->outputColStride = parameters.rows;
  e->totalFrames = parameters.frameCount;
  e->framesAdded = 0;
  e->ownsFrameBuffers = 0;
  e->cores = cores;
  if (!allocatePlainBuffers(e, parameters, variant)) {
    zrDestroyPartialEngine(engine);
    return 1;
  }
  ZRInitParameters clamped = parameters;
  zrClampParameterRecord(&clamped);
  storeParameters(e, clamped);
  return 0;
}

int32_t zrInitializeParameterEngine(const ZREngineGeometry& g, int32_t cores,
                                    ZRLumenstackEngine** engine) {
  // Every strength 0.
  ZRInitParameters parameters{};
  parameters.inputType = g.inputType;
  parameters.deghosting = 60;
  parameters.filterIterations = 2;
  parameters.cols = g.cols;
  parameters.rows = g.rows;
  parameters.extraPadRows = g.extraPadRows;
  parameters.extraPadCols = g.extraPadCols;
  parameters.frameCount = g.frameCount;
  if (zrInitializeEngineWithParameters(parameters, 0, kPlainEngine, cores, engine) != 0) return 1;
  ZRLumenstackEngine* e = *engine;
  e->sharpeningSelector = 1;
  e->parametersSet = 1;
  e->lumaFilterSelector = 1;
  e->scaleMode = 1;
  // Taken after the strengths and selectors are in place, so the copy holds their final values.
  zrSaveRestoreParameters(e, 0);
  e->propertyLoaderResult = zrLoadPropertyGet();
  return 0;
}

// The record's size and frame count are ignored, so the buffers keep their dimensions. A null
// engine is a no-op.
void zrApplyParameterRecord(ZRInitParameters parameters, int32_t, ZRLumenstackEngine** engine) {
  if (!engine || !*engine) return;
  zrClampParameterRecord(&parameters);
  storeParameters(*engine, parameters);
}
