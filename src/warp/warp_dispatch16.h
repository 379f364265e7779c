// The chain that turns a 16-bit job's run-time count, mode and flags into the kernel built for
// them, shaped as the 8-bit chain (warp_dispatch.h) and stopping at ten inputs.
//
// zrWarpMerge16Dispatch<N> serves a count of N and hands any other count to
// zrWarpMerge16Dispatch<N - 1>; zrWarpMerge16Dispatch<1> drops a count it does not serve, so
// zrWarpMerge16Dispatch<10> serves 1 to 10 and writes nothing for any other count. The served
// member picks its mode variant: mode 0 fixed weights, 3 layered map weights, 1 map weights, any
// other value the weighted sum. The variant runs the kernel of its flags for planesC with lutC,
// then for planesD with lutD when planesD is not null; a flag other than 0 or 1 runs nothing.
//
// The arguments are the 8-bit chain's, with 16-bit plane tables and output tables.
#pragma once

#include <cstdint>

#include "warp/warp_block.h"
#include "warp/warp_merge.h"

template <int N, int M, int BILINEAR, int DIRECT>
void zrWarpMerge16Plane(const ZRWarpPlaneTable16* planes, ZRWarpWeightMaps weightMaps,
                        const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                        const ZRTransform3x3* /*forwardMaps*/, int32_t blocksX, int32_t blocksY,
                        int32_t blockX, int32_t blockY, ZRWarpLut16 lut,
                        const ZRRect* writtenRect = nullptr) {
  static_assert(N >= 1 && N <= kWarpMaxInputs16 && M >= 0 && M <= 3);
  const ZRWarpBlockJob16 job{
      planes,     weightMaps, *blockRect, writtenRect ? *writtenRect : *blockRect,
      sampleMaps, blocksX,    blocksY,    blockX,
      blockY,     lut,        N};
  zrWarpMerge16Block(job, M, BILINEAR == 1, DIRECT == 1);
}

template <int N, int M>
void zrWarpMerge16Mode(int32_t bilinear, int32_t direct, const ZRWarpPlaneTable16* planesC,
                       const ZRWarpPlaneTable16* planesD, ZRWarpWeightMaps weightMaps,
                       const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                       const ZRTransform3x3* forwardMaps, int32_t blocksX, int32_t blocksY,
                       int32_t blockX, int32_t blockY, ZRWarpLut16 lutC, ZRWarpLut16 lutD,
                       const ZRRect* writtenRect = nullptr) {
  decltype(&zrWarpMerge16Plane<N, M, 0, 0>) plane = nullptr;
  if (bilinear == 1 && direct == 0) {
    plane = zrWarpMerge16Plane<N, M, 1, 0>;
  } else if (bilinear == 1 && direct == 1) {
    plane = zrWarpMerge16Plane<N, M, 1, 1>;
  } else if (bilinear == 0 && direct == 0) {
    plane = zrWarpMerge16Plane<N, M, 0, 0>;
  } else if (bilinear == 0 && direct == 1) {
    plane = zrWarpMerge16Plane<N, M, 0, 1>;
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
void zrWarpMerge16Dispatch(int32_t count, int32_t bilinear, int32_t mode, int32_t direct,
                           const ZRWarpPlaneTable16* planesC, const ZRWarpPlaneTable16* planesD,
                           ZRWarpWeightMaps weightMaps, const ZRRect* blockRect,
                           const ZRTransform3x3* sampleMaps, const ZRTransform3x3* forwardMaps,
                           int32_t blocksX, int32_t blocksY, int32_t blockX, int32_t blockY,
                           ZRWarpLut16 lutC, ZRWarpLut16 lutD,
                           const ZRRect* writtenRect = nullptr) {
  if (count != N) {
    if constexpr (N > 1) {
      zrWarpMerge16Dispatch<N - 1>(count, bilinear, mode, direct, planesC, planesD, weightMaps,
                                   blockRect, sampleMaps, forwardMaps, blocksX, blocksY, blockX,
                                   blockY, lutC, lutD, writtenRect);
    }
    return;
  }
  const auto variant = mode == kWarpFixedWeights ? zrWarpMerge16Mode<N, kWarpFixedWeights>
                       : mode == kWarpLayeredMapWeights
                           ? zrWarpMerge16Mode<N, kWarpLayeredMapWeights>
                       : mode == kWarpMapWeights ? zrWarpMerge16Mode<N, kWarpMapWeights>
                                                 : zrWarpMerge16Mode<N, kWarpWeightedSum>;
  variant(bilinear, direct, planesC, planesD, weightMaps, blockRect, sampleMaps, forwardMaps,
          blocksX, blocksY, blockX, blockY, lutC, lutD, writtenRect);
}
