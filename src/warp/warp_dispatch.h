// The 8-bit planes' members of the dispatch chain (warp_chain.h): zrWarpMergeDispatch<50> serves
// every count from 1 to 50 and writes nothing for any other; zrWarpMergeMode<N, M> runs the kernel
// zrWarpMergePlane<N, M, BILINEAR, DIRECT> of its flags for each plane set.
#pragma once

#include <cstdint>

#include "warp/warp_block.h"
#include "warp/warp_chain.h"
#include "warp/warp_merge_job.h"

// Packs a kernel's arguments into one ZRWarpBlockJob, with N as the job's count, and hands it to
// the block function of M with the flags as plain bools. ZRWarpFamily8 presents that kernel to the
// chain as plane, beside the types the chain needs, and the two last templates bind the chain to
// it. A call enters at zrWarpMergeDispatch or zrWarpMergeMode, passes through the chain and
// reaches the kernel by way of the family.
template <int N, int M, int BILINEAR, int DIRECT>
void zrWarpMergePlane(const ZRWarpPlaneTable* planes, ZRWarpWeightMaps weightMaps,
                      const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                      const ZRTransform3x3* /*forwardMaps*/, int32_t blocksX, int32_t blocksY,
                      int32_t blockX, int32_t blockY, ZRWarpLut lut,
                      const ZRRect* writtenRect = nullptr) {
  // Bounds M because the last branch below takes whatever the other three leave: without it an M
  // of 4 would compile as layered weights.
  static_assert(N >= 1 && N <= kWarpMaxInputs && M >= 0 && M <= 3);
  // Filled by position, so blocksX and blocksY, both int32_t, could be swapped here without an
  // error from the build. blockRect must not be null, while a null writtenRect means the whole
  // block.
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

struct ZRWarpFamily8 {
  using Table = ZRWarpPlaneTable;
  using Lut = ZRWarpLut;
  // The chain calls this through a function pointer, which carries no default arguments, so
  // writtenRect has none here and a null must be passed on explicitly.
  template <int N, int M, int BILINEAR, int DIRECT>
  static void plane(const Table* planes, ZRWarpWeightMaps weightMaps, const ZRRect* blockRect,
                    const ZRTransform3x3* sampleMaps, const ZRTransform3x3* forwardMaps,
                    int32_t blocksX, int32_t blocksY, int32_t blockX, int32_t blockY, Lut lut,
                    const ZRRect* writtenRect) {
    zrWarpMergePlane<N, M, BILINEAR, DIRECT>(planes, weightMaps, blockRect, sampleMaps, forwardMaps,
                                             blocksX, blocksY, blockX, blockY, lut, writtenRect);
  }
};

template <int N, int M>
void zrWarpMergeMode(int32_t bilinear, int32_t direct, const ZRWarpPlaneTable* planesC,
                     const ZRWarpPlaneTable* planesD, ZRWarpWeightMaps weightMaps,
                     const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                     const ZRTransform3x3* forwardMaps, int32_t blocksX, int32_t blocksY,
                     int32_t blockX, int32_t blockY, ZRWarpLut lutC, ZRWarpLut lutD,
                     const ZRRect* writtenRect = nullptr) {
  zrWarpChainMode<ZRWarpFamily8, N, M>(bilinear, direct, planesC, planesD, weightMaps, blockRect,
                                       sampleMaps, forwardMaps, blocksX, blocksY, blockX, blockY,
                                       lutC, lutD, writtenRect);
}

// N sets how much is built: each count from N down to 1 gets four modes of four flag pairs, 16
// kernels, so N = 50 makes 800. A count of 48 is then handed down twice before it is served.
template <int N>
void zrWarpMergeDispatch(int32_t count, int32_t bilinear, int32_t mode, int32_t direct,
                         const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                         ZRWarpWeightMaps weightMaps, const ZRRect* blockRect,
                         const ZRTransform3x3* sampleMaps, const ZRTransform3x3* forwardMaps,
                         int32_t blocksX, int32_t blocksY, int32_t blockX, int32_t blockY,
                         ZRWarpLut lutC, ZRWarpLut lutD, const ZRRect* writtenRect = nullptr) {
  zrWarpChainDispatch<ZRWarpFamily8, N>(count, bilinear, mode, direct, planesC, planesD, weightMaps,
                                        blockRect, sampleMaps, forwardMaps, blocksX, blocksY,
                                        blockX, blockY, lutC, lutD, writtenRect);
}
