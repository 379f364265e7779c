// How much noise a merged burst carries: each aligned frame, sampled through its block transforms,
// against the reference frame on a sparse grid, the absolute differences weighted by the
// reference intensity, and the median over all samples.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"

// What the noise estimates return when their sample buffers cannot be allocated.
inline constexpr float kNoiseFactorWithoutMemory = -1.0f;

// planes: N inputs, the last one the reference, then the output entry, whose size is the sampled
// area; inputs are read with the width of entry 0 as their pitch, at positions clamped to entry
// 0's size. masks (one per input, or null) leave an input out where their byte is not 0.
// sampleMaps: layer k maps output positions into input k. With scaled 0 the blocks are clipped to
// {x0..x1, y0..y1} and the reference is read unmapped. Returns the noise factor (0 or more), or
// kNoiseFactorWithoutMemory (logged) when the sample buffers cannot be allocated.
float getNoiseFactors(const ZRGrayImage* planes, ZRGrayImage* const* masks,
                      const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                      int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t count, int32_t scaled,
                      int32_t blocksX, int32_t blocksY);

// The same for planes of 10-bit samples, without masks; a sample weighs as its level / 4.
float zrNoiseFactor16(const ZRGray16Image* planes, const ZRTransform3x3* sampleMaps, int32_t x0,
                      int32_t x1, int32_t y0, int32_t y1, int32_t count, int32_t scaled,
                      int32_t blocksX, int32_t blocksY);
