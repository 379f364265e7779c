// Applies a 256-entry tone curve to planar YUV by gain rather than by lookup: each pixel's luma is
// scaled by curve[i] / i at its brightness index i, and the chroma of its block around 128 by a
// matching gain that carries the colour boost and, for dark blocks, the shadow parameter.
//
// Planes: u and v of one size, y 2 or 4 times that in each direction (by y.width / u.width; every
// ratio but 4 counts as 2); rows without gaps. Chroma row r covers luma rows 2r, 2r + 1 (or 4r to
// 4r + 3). Luma outside whole blocks is not touched. All kernels work in place on the chroma rows
// firstRow <= r < min(endRow, u.height) and the luma under them.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "tone/curve_apply_job.h"

// The parallel body of the gain jobs: the weighted kernel when the job has a weight plane, the
// vector kernel otherwise.
void zrCurveApplyBody(ZRCurveApplyJob& job);

// The brightness index is the pixel's largest colour component up to mid-grey, sliding towards its
// luma above. In each row, groups of 8 chroma samples (while x < u.width - 7) take the 16-bit
// fixed-point form; the rest of the row takes the float form. The two forms may differ by a level.
void zrApplyToneGainNEON(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                         int32_t endRow, const uint8_t* curve, int32_t colourBoost,
                         float shadowChroma);

// The float form throughout, each written byte blended with its old value as
// ((255 - w) x old + w x new) >> 8 by the block's weight w; weight 0 leaves the block alone.
// The weight plane is stretched over the chroma planes; an empty one changes nothing.
void zrApplyToneGainWeighted(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                             int32_t endRow, const uint8_t* curve, int32_t colourBoost,
                             float shadowChroma, ZRGrayImage* weights);

// The float form with the block's top-left luma as the chroma index and each pixel's own luma as
// its luma index; the chroma gain has no cap in the dark levels.
void zrApplyToneGainByLuma(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                           int32_t endRow, const uint8_t* curve, int32_t colourBoost,
                           float shadowChroma);
