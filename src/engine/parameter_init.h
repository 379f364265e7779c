// The plain engine: made from the processing strengths and the input size alone, without zoom,
// crop or output geometry; it processes whole frames.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/engine_geometry.h"

// The strengths and the size of the plain engine, in the order of zrInitializeEngineWithParameters.
struct ZRInitParameters {
  int32_t inputType;
  int32_t noiseReduction;
  int32_t colorNoiseReduction;
  int32_t dynamicRangeBoost;
  int32_t lowIntensityBoost;
  int32_t contrastStretching;
  int32_t colorBoost;
  int32_t toneStrength;
  int32_t historyIndex;
  int32_t deghosting;
  int32_t filterIterations;
  int32_t cols;
  int32_t rows;
  int32_t extraPadRows;
  int32_t extraPadCols;
  int32_t frameCount;
  int32_t sharpening;
};

// Brings every strength into the plain engine's range, in place. These bounds are wider than
// those of processing: boosts up to 15, contrast saturating at 10, sharpening up to 30.
void zrClampParameterRecord(ZRInitParameters* parameters);

// Makes a plain engine of the record's size with the record's clamped strengths. Returns 0, or 1
// with *engine null and nothing left allocated.
int32_t zrInitializeEngineWithParameters(const ZRInitParameters& parameters, int32_t unused,
                                         int32_t variant, int32_t cores,
                                         ZRLumenstackEngine** engine);

// The plain engine with zero strengths, as the initialisers make it for variantFlag 1 (after
// their version messages): the parameter initialisation, then the selectors of that engine and a
// saved copy of its parameters. Only the input size of the geometry is read. Returns 0, or 1 with
// *engine null.
int32_t zrInitializeParameterEngine(const ZREngineGeometry& geometry, int32_t cores,
                                    ZRLumenstackEngine** engine);

// Stores a clamped copy of the record's strengths into an existing engine. Nothing in the library
// calls it.
void zrApplyParameterRecord(ZRInitParameters parameters, int32_t unused,
                            ZRLumenstackEngine** engine);
