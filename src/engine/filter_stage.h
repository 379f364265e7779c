// The filter stage: the merged planes of the warp-merge driver turned into the final output:
// strength boosts for bursts of few frames, the luma post filter, the chroma filter, contrast and
// colour stretching, and with an intermediate size the antialiased resize to the output with a
// last sharpening; then the luma laid at the output's stride and the chroma written in its layout.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "image/yuv_image.h"

// Returns 0, or 1 on a cancel or when its transforms cannot be allocated. out's width and height
// become the output strides.
int32_t zrFilterStage(ZRLumenstackEngine* engine, ZRYUVMultiPlaneImage* out);

// Stronger luma and chroma noise reduction when few frames could be merged from a burst of four
// or more.
void zrBoostLumaNoiseReduction(ZRLumenstackEngine* engine);
void zrBoostChromaNoiseReduction(ZRLumenstackEngine* engine);
