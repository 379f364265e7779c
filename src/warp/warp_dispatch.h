// The chain that turns a job's run-time count, mode and flags into the kernel built for them.
//
// zrWarpMergeDispatch<N> serves a count of N and hands any other count to zrWarpMergeDispatch<N -
// 1>; zrWarpMergeDispatch<1> drops a count it does not serve. So zrWarpMergeDispatch<50> serves
// every count from 1 to 50 and writes nothing for any other. The served member picks its mode
// variant: mode 0 fixed weights, 3 layered map weights, 1 map weights, any other value the weighted
// sum. The variant runs the kernel of its flags for planesC with lutC, then for planesD with lutD
// when planesD is not null; a flag other than 0 or 1 runs nothing.
//
// The arguments: the block's rectangle, which sets the positions and steps; the block's own
// transforms in layer 0 of each grid (forwardMaps is not read); the grid size and the block's
// column and row; and the part of the rectangle that is written, or null for all of it.
#pragma once

#include <cstdint>

#include "warp/warp_block.h"
#include "warp/warp_merge.h"

template <int N, int M, int BILINEAR, int DIRECT>
void zrWarpMergePlane(const ZRWarpPlaneTable* planes, ZRWarpWeightMaps weightMaps,
                      const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                      const ZRTransform3x3* /*forwardMaps*/, int32_t blocksX, int32_t blocksY,
                      int32_t blockX, int32_t blockY, ZRWarpLut lut,
                      const ZRRect* writtenRect = nullptr) {
  static_assert(N >= 1 && N <= kWarpMaxInputs && M >= 0 && M <= 3);
  const ZRWarpBlockJob job{
      planes,     weightMaps, *blockRect, writtenRect ? *writtenRect : *blockRect,
      sampleMaps, blocksX,    blocksY,    blockX,
      blockY,     lut,        N};
  constexpr bool bilinear = BILINEAR == 1;
  constexpr bool direct = DIRECT == 1;
  if constexpr (M == kWarpFixedWeights) {
    zrWarpFixedWeightsBlock(job, bilinear, direct);
  } else if constexpr (M == kWarpMapWeights) {
    zrWarpMapWeightsBlock(job, bilinear, direct);
  } else if constexpr (M == kWarpWeightedSum) {
    zrWarpWeightedSumBlock(job, bilinear, direct);
  } else {
    zrWarpLayeredWeightsBlock(job, bilinear, direct);
  }
}

template <int N, int M>
void zrWarpMergeMode(int32_t bilinear, int32_t direct, const ZRWarpPlaneTable* planesC,
                     const ZRWarpPlaneTable* planesD, ZRWarpWeightMaps weightMaps,
                     const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                     const ZRTransform3x3* forwardMaps, int32_t blocksX, int32_t blocksY,
                     int32_t blockX, int32_t blockY, ZRWarpLut lutC, ZRWarpLut lutD,
                     const ZRRect* writtenRect = nullptr) {
  decltype(&zrWarpMergePlane<N, M, 0, 0>) plane = nullptr;
  if (bilinear == 1 && direct == 0) {
    plane = zrWarpMergePlane<N, M, 1, 0>;
  } else if (bilinear == 1 && direct == 1) {
    plane = zrWarpMergePlane<N, M, 1, 1>;
  } else if (bilinear == 0 && direct == 0) {
    plane = zrWarpMergePlane<N, M, 0, 0>;
  } else if (bilinear == 0 && direct == 1) {
    plane = zrWarpMergePlane<N, M, 0, 1>;
  } else {
    return;
  }
  plane(planesC, weightMaps, blockRect, sampleMaps, forwardMaps, blocksX, blocksY, blockX, blockY,
        lutC, writtenRect);
  if (planesD != nullptr) {
    plane(planesD, weightMaps, blockRect, sampleMaps, forwardMaps, blocksX, blocksY, blockX, blockY,
          lutD, writtenRect);
  }
}

template <int N>
void zrWarpMergeDispatch(int32_t count, int32_t bilinear, int32_t mode, int32_t direct,
                         const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                         ZRWarpWeightMaps weightMaps, const ZRRect* blockRect,
                         const ZRTransform3x3* sampleMaps, const ZRTransform3x3* forwardMaps,
                         int32_t blocksX, int32_t blocksY, int32_t blockX, int32_t blockY,
                         ZRWarpLut lutC, ZRWarpLut lutD, const ZRRect* writtenRect = nullptr) {
  if (count != N) {
    if constexpr (N > 1) {
      zrWarpMergeDispatch<N - 1>(count, bilinear, mode, direct, planesC, planesD, weightMaps,
                                 blockRect, sampleMaps, forwardMaps, blocksX, blocksY, blockX,
                                 blockY, lutC, lutD, writtenRect);
    }
    return;
  }
  const auto variant = mode == kWarpFixedWeights        ? zrWarpMergeMode<N, kWarpFixedWeights>
                       : mode == kWarpLayeredMapWeights ? zrWarpMergeMode<N, kWarpLayeredMapWeights>
                       : mode == kWarpMapWeights        ? zrWarpMergeMode<N, kWarpMapWeights>
                                                        : zrWarpMergeMode<N, kWarpWeightedSum>;
  variant(bilinear, direct, planesC, planesD, weightMaps, blockRect, sampleMaps, forwardMaps,
          blocksX, blocksY, blockX, blockY, lutC, lutD, writtenRect);
}
