// The ten processing parameters of phase 2: stored with their fall-backs, logged, and tuned to
// the capture's ISO and the zoom.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// The host's parameters, in the order of ZRLumenstack_Process.
struct ZRProcessingParameters {
  int32_t noiseReduction;
  int32_t colorNoiseReduction;
  int32_t sharpening;
  int32_t contrastStretching;
  int32_t iso;
  float gain;
  int32_t dynamicRangeBoost;
  int32_t lowIntensityBoost;
  int32_t colorBoost;
  int32_t deghosting;
};

// A de-ghosting strength outside 0 to 100 is 60: both phases read it through this.
int32_t zrDeghostingOrDefault(int32_t deghosting);

// Stores each parameter, a value outside its range replaced by its fall-back, and sets
// filterIterations to 5.
void zrSetProcessingParameters(const ZRProcessingParameters& parameters,
                               ZRLumenstackEngine* engine);

// Writes the stored parameters and the geometry to the log when verbose.
void zrLogProcessingParameters(const ZRLumenstackEngine* engine);

// Adds sharpening for the zoom and, with a known ISO, trades sharpening for noise reduction by
// the ISO's bucket; sets secondarySharpening. Works on the freshly stored values, so it never
// accumulates across bursts.
void zrTuneProcessingParameters(ZRLumenstackEngine* engine);
