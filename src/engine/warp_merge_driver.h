// The heart of phase 2: the aligned frames merged into one luma and two chroma planes, the noise
// left in them measured, the tone optionally shaped while merging, and the planes either written
// straight to the output or handed to the filter stage. Every exit empties the per-burst tables.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "image/yuv_image.h"

// out: the host's output as NV21. Returns 0, or 1 on a cancel or a failure.
int32_t zrWarpMergeAndFilter(ZRYUVMultiPlaneImage* out, ZRLumenstackEngine* engine);

// Brings the four grids from luma to chroma pixels: translations divided by ratio, and for the
// quarter-size chroma (ratio 4) shifted by a quarter pixel towards each other.
void zrScaleGridTranslations(ZRLumenstackEngine* engine, int32_t ratio);

// Strength offsets by ISO, the ISO derived from noiseFactor when unknown. The processing does not
// run it.
void zrAdjustStrengthsByNoiseLevel(ZRLumenstackEngine* engine, float noiseFactor);

// Strength offsets by the capture's gain. Nothing in the library calls it.
void zrAdjustStrengthsByGain(ZRLumenstackEngine* engine);
