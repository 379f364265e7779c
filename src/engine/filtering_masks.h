// Per-pixel filtering masks: how strongly the noise filters work at each position, from a blurred
// luma, a luma-level table and the merge weights, with skin regions (faces) protected by
// likelihood maps from colour ranges measured inside them. Only the single-call pipeline uses the
// border mask; nothing calls the others. Allocation failures are logged and leave the mask as far
// as it was written.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"
#include "image/yuv_image.h"
#include "masks/skin_masks.h"

// 0 .. 64 per position of out: the luma level of the base slot's blurred luma, plus the merge
// weights (those of the last aligned frame when weights is null), blended towards the skin levels
// inside the base slot's regions.
void zrCreateNoiseReductionFilteringMask(ZRLumenstackEngine* engine, const ZRGrayImage* y,
                                         const ZRGrayImage* u, const ZRGrayImage* v,
                                         ZRGrayImage* out, const ZRGrayImage* weights);

// A skin-protection mask (0 .. 255) from the first of an explicit list of regions, levels 0 .. 10.
void zrCreateFilteringMask(const ZRSkinRegion* regions, int32_t count, const ZRGrayImage* y,
                           const ZRGrayImage* u, const ZRGrayImage* v, ZRGrayImage* out,
                           int32_t levelA, int32_t levelB);

// The skin maps of the base slot's regions accumulated into out and blurred.
void zrBuildRegionSkinMask(ZRLumenstackEngine* engine, const ZRGrayImage* y, const ZRGrayImage* u,
                           const ZRGrayImage* v, ZRGrayImage* out);

// The skin mask of one image from its regions, widened by their orientation; tmp and tmp2 have
// out's size.
void zrBuildSkinMaskFromImage(const ZRSkinRegion* regions, int32_t count,
                              const ZRYUVMultiPlaneImage* image, ZRGrayImage* out, ZRGrayImage* tmp,
                              ZRGrayImage* tmp2, int32_t unused, int32_t level);

// Marks with weight 8 the mask blocks outside the rectangle {x0, y0, x1, y1} (pixels), then
// box-blurs the mask by 3 in both directions.
void zrSetBoundariesWeightMask(ZRGrayImage* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               int32_t cores);
