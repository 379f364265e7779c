// One block of one plane set, as the dispatch chain hands it to the kernel of its weighting mode.
// Within a mode, the sampling and the output are chosen here at run time and are constants inside
// the kernel; the frame count is a constant too where that pays (the map weights of short bursts,
// and of every count of 16-bit planes).
#pragma once

#include <cstdint>

#include "warp/warp_merge_job.h"

template <class Sample>
struct ZRWarpBlockJobOf {
  const ZRImagePlane<Sample>* planes;  // count inputs, then the output.
  ZRWarpWeightMaps weightMaps;
  ZRRect rect;     // Sets the positions and steps.
  ZRRect written;  // The pixels written: rect, or a part of it.
  const ZRTransform3x3* sampleMaps;
  int32_t blocksX;
  int32_t blocksY;
  int32_t blockX;
  int32_t blockY;
  const Sample* lut;  // Read when not direct.
  int32_t count;
};

using ZRWarpBlockJob = ZRWarpBlockJobOf<uint8_t>;
using ZRWarpBlockJob16 = ZRWarpBlockJobOf<uint16_t>;

void zrWarpFixedWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct);
void zrWarpMapWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct);
void zrWarpWeightedSumBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct);
void zrWarpLayeredWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct);

// Planes of 16-bit samples, 1 to 10 inputs, in any mode (0 to 3, any other value the weighted
// sum): the 8-bit kernel's per-pixel path on every pixel, with signed map weights when written
// directly (zrWarpMerge16FramesScaled). Another count writes nothing.
void zrWarpMerge16Block(const ZRWarpBlockJob16& job, int32_t mode, bool bilinear, bool direct);
