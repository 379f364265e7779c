// One block of one plane set, as the dispatch chain hands it to the kernel of its weighting mode.
// Within a mode, the sampling and the output are chosen here at run time and are constants inside
// the kernel; the frame count is a constant too where that pays (the map weights of short bursts).
#pragma once

#include <cstdint>

#include "warp/warp_merge.h"

struct ZRWarpBlockJob {
  const ZRWarpPlaneTable* planes;  // count inputs, then the output.
  ZRWarpWeightMaps weightMaps;
  ZRRect rect;     // Sets the positions and steps.
  ZRRect written;  // The pixels written: rect, or a part of it.
  const ZRTransform3x3* sampleMaps;
  int32_t blocksX;
  int32_t blocksY;
  int32_t blockX;
  int32_t blockY;
  ZRWarpLut lut;  // Read when not direct.
  int32_t count;
};

void zrWarpFixedWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct);
void zrWarpMapWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct);
void zrWarpWeightedSumBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct);
void zrWarpLayeredWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct);
