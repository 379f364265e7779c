// Resizing by picking one source sample per target sample with integer stepping: target sample j
// takes source sample floor(j n / m) along each axis.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Fills the whole target from the source. Returns the whole horizontal step (source width / target
// width); a target without samples is left alone and gives 0.
int32_t zrResizeGrayNearest(const ZRGrayImage* source, ZRGrayImage* target);

// The same on 2-byte elements, such as the V, U pairs of an interleaved chroma plane; returns the
// step in bytes.
int32_t zrResizeGray16Nearest(const ZRGray16Image* source, ZRGray16Image* target);

// Reduces an NV21 frame to dstW x dstH into a new tracked buffer of dstW dstH 3 / 2 bytes in *out
// (the caller frees it with zrFree). Reductions beyond 3 box-blur the luma with a window of
// trunc(ratio) + 5 first. Returns 0; 1 for odd sizes or no buffer (nothing written), and 1 with
// the chroma written but the luma not when the blur's images cannot be made.
int32_t zrDownscaleNV21Nearest(const uint8_t* source, int32_t srcW, int32_t srcH, uint8_t** out,
                               int32_t dstW, int32_t dstH, int32_t threads);
