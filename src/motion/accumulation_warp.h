// Warps of a grey frame into 32-bit images, for stacking frames by accumulation: a fixed-point
// copy under a mask, a weighted sum with its weights, a plain sum with its count, and a weighting
// by the sub-pixel position. Matrices as in valid_region_warp.h; the first 32-bit image gives the
// frame size, and a second one has the same size.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"

// 255 exp(-|(a, b)| / 10), rounded, with a = min(ty, 20 - ty) and b = min(tx, 20 - tx).
using ZRSubpixelWeightTable = int32_t[21][21];
extern const ZRSubpixelWeightTable kSubpixelWeightTable;

// dst = nearest source pixel x 65536 where the mask byte is 0. The mask is read at the scale of its
// width to the frame's. The gain is not read. -1 when the corners are out of order, else 0.
int32_t zrWarpNearestToFixedMasked(const ZRGrayImage* src, ZRIntImage* dst, const ZRGrayImage* mask,
                                   const ZRTransform3x3* sampling, const ZRTransform3x3* forward,
                                   float gain, const ZRRect* rect);

// sum += trunc(p gain f) and weight += f with f = (5 - mask byte) x w, where w falls from 255 at a
// pixel centre to 127 half a pixel away on both axes.
int32_t zrAccumulateWarpWeighted(const ZRGrayImage* src, ZRIntImage* sum, ZRIntImage* weight,
                                 const ZRGrayImage* mask, const ZRTransform3x3* sampling,
                                 const ZRTransform3x3* forward, float gain, const ZRRect* rect);

// sum += p and count += 1; the mask and the gain are not read.
int32_t zrAccumulateWarpCount(const ZRGrayImage* src, ZRIntImage* sum, ZRIntImage* count,
                              const ZRGrayImage* mask, const ZRTransform3x3* sampling,
                              const ZRTransform3x3* forward, float gain, const ZRRect* rect);

// For every pixel of rect (required): sum = w p and weight = w, with w the table entry of the
// source position's fractions, the position clamped to the source. The forward matrix is not read.
int32_t zrWarpSubpixelWeighted(const ZRGrayImage* src, ZRIntImage* sum, ZRIntImage* weight,
                               const ZRTransform3x3* sampling, const ZRTransform3x3* forward,
                               const ZRRect* rect);

// The table entry for the fractions x - floor(x) and y - floor(y).
int32_t zrSubpixelWeight(float x, float y);
