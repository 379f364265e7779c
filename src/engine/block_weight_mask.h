// The block weight mask: for every 8 x 8 block of the merged luma plane, how much of the burst the
// merge left out there, 0 (nothing beyond what is expected) to 8 (every frame but the base). The
// noise and sharpening filters of phase 2 filter such blocks harder.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"
#include "motion/transform.h"

// Fills mask from the n weight maps (0 used .. 5 left out): the sum of the maps at each block,
// less 5 n - 8, at least 0. With no aligned frame every weight is 8 (for the normal engine 8 only
// when level > 4, else 4). The block positions follow the base's output-geometry transform in
// toFrameGrids (layer n) at the maps' scale; planeWidth is the width of the merged luma's input.
// Rows of the mask are shared out over `cores` threads.
void zrBuildBlockWeightMask(ZRGrayImage* const* weightMaps, ZRGrayImage* mask, int32_t n,
                            const ZRTransform3x3* toFrameGrids, int32_t planeWidth, float level,
                            int32_t engineVariant, int32_t blocksX, int32_t blocksY, int32_t cores);

// Adds add to every weight (bytes wrap), or halves every weight when add is 0; nothing without an
// aligned frame. Nothing in the library calls it.
void zrAdjustBlockWeightMask(ZRLumenstackEngine* engine, int32_t add);
