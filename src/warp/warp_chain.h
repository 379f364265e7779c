// The dispatch chain of both sample sizes, over a family that names its plane tables, its output
// tables and its kernel zrWarp...Plane<N, M, BILINEAR, DIRECT>.
//
// The member for N serves a count of N and hands any other count to the member for N - 1; the
// member for 1 drops a count it does not serve, so the member for the family's largest count
// serves every count from 1 up and writes nothing for any other. The served member picks its mode
// variant: mode 0 fixed weights, 3 layered map weights, 1 map weights, any other value the weighted
// sum. The variant runs the kernel of its flags for planesC with lutC, then for planesD with lutD
// when planesD is not null; a flag other than 0 or 1 runs nothing.
//
// The arguments: the block's rectangle, which sets the positions and steps; the block's own
// transforms in layer 0 of each grid (forwardMaps is not read); the grid size and the block's
// column and row; and the part of the rectangle that is written, or null for all of it.
#pragma once

#include <cstdint>

#include "warp/warp_merge_job.h"

template <class Family, int N, int M>
void zrWarpChainMode(int32_t bilinear, int32_t direct, const typename Family::Table* planesC,
                     const typename Family::Table* planesD, ZRWarpWeightMaps weightMaps,
                     const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                     const ZRTransform3x3* forwardMaps, int32_t blocksX, int32_t blocksY,
                     int32_t blockX, int32_t blockY, typename Family::Lut lutC,
                     typename Family::Lut lutD, const ZRRect* writtenRect) {
  decltype(&Family::template plane<N, M, 0, 0>) plane = nullptr;
  if (bilinear == 1 && direct == 0) {
    plane = Family::template plane<N, M, 1, 0>;
  } else if (bilinear == 1 && direct == 1) {
    plane = Family::template plane<N, M, 1, 1>;
  } else if (bilinear == 0 && direct == 0) {
    plane = Family::template plane<N, M, 0, 0>;
  } else if (bilinear == 0 && direct == 1) {
    plane = Family::template plane<N, M, 0, 1>;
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

template <class Family, int N>
void zrWarpChainDispatch(int32_t count, int32_t bilinear, int32_t mode, int32_t direct,
                         const typename Family::Table* planesC,
                         const typename Family::Table* planesD, ZRWarpWeightMaps weightMaps,
                         const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                         const ZRTransform3x3* forwardMaps, int32_t blocksX, int32_t blocksY,
                         int32_t blockX, int32_t blockY, typename Family::Lut lutC,
                         typename Family::Lut lutD, const ZRRect* writtenRect) {
  if (count != N) {
    if constexpr (N > 1) {
      zrWarpChainDispatch<Family, N - 1>(count, bilinear, mode, direct, planesC, planesD,
                                         weightMaps, blockRect, sampleMaps, forwardMaps, blocksX,
                                         blocksY, blockX, blockY, lutC, lutD, writtenRect);
    }
    return;
  }
  const auto variant = mode == kWarpFixedWeights ? zrWarpChainMode<Family, N, kWarpFixedWeights>
                       : mode == kWarpLayeredMapWeights
                           ? zrWarpChainMode<Family, N, kWarpLayeredMapWeights>
                       : mode == kWarpMapWeights ? zrWarpChainMode<Family, N, kWarpMapWeights>
                                                 : zrWarpChainMode<Family, N, kWarpWeightedSum>;
  variant(bilinear, direct, planesC, planesD, weightMaps, blockRect, sampleMaps, forwardMaps,
          blocksX, blocksY, blockX, blockY, lutC, lutD, writtenRect);
}
