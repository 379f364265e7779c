// The 16-bit planes' members of the dispatch chain (warp_chain.h): zrWarpMerge16Dispatch<10>
// serves every count from 1 to 10 and writes nothing for any other; zrWarpMerge16Mode<N, M> runs
// the kernel zrWarpMerge16Plane<N, M, BILINEAR, DIRECT> of its flags for each plane set.
#pragma once

#include <cstdint>

#include "warp/warp_block.h"
#include "warp/warp_chain.h"
#include "warp/warp_merge_job.h"

// Packs the arguments into a ZRWarpBlockJob16 and calls a single block function,
// zrWarpMerge16Block, which gets the mode M as an ordinary argument instead of being chosen by it
// at build time. ZRWarpFamily16 hands the chain its 16-bit table types and the kernel as plane.
// The mode and dispatch templates only put that family into the chain, so the choice of count,
// mode and flags is made there.
template <int N, int M, int BILINEAR, int DIRECT>
void zrWarpMerge16Plane(const ZRWarpPlaneTable16* planes, ZRWarpWeightMaps weightMaps,
                        const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                        const ZRTransform3x3* /*forwardMaps*/, int32_t blocksX, int32_t blocksY,
                        int32_t blockX, int32_t blockY, ZRWarpLut16 lut,
                        const ZRRect* writtenRect = nullptr) {
  // Past this line N and M are plain values in a call, so a count or mode out of range has to be
  // stopped here, at build time.
  static_assert(N >= 1 && N <= kWarpMaxInputs16 && M >= 0 && M <= 3);
  // The second rectangle is the part to write. With a null writtenRect it equals the block's own,
  // which still sets positions and steps when the two differ.
  const ZRWarpBlockJob16 job{
      planes,     weightMaps, *blockRect, writtenRect ? *writtenRect : *blockRect,
      sampleMaps, blocksX,    blocksY,    blockX,
      blockY,     lut,        N};
  zrWarpMerge16Block(job, M, BILINEAR == 1, DIRECT == 1);
}

struct ZRWarpFamily16 {
  using Table = ZRWarpPlaneTable16;
  using Lut = ZRWarpLut16;
  // The signature must not depend on the flags, since the chain assigns whichever of the four flag
  // pairs it picks to one pointer variable.
  template <int N, int M, int BILINEAR, int DIRECT>
  static void plane(const Table* planes, ZRWarpWeightMaps weightMaps, const ZRRect* blockRect,
                    const ZRTransform3x3* sampleMaps, const ZRTransform3x3* forwardMaps,
                    int32_t blocksX, int32_t blocksY, int32_t blockX, int32_t blockY, Lut lut,
                    const ZRRect* writtenRect) {
    zrWarpMerge16Plane<N, M, BILINEAR, DIRECT>(planes, weightMaps, blockRect, sampleMaps,
                                               forwardMaps, blocksX, blocksY, blockX, blockY, lut,
                                               writtenRect);
  }
};

template <int N, int M>
void zrWarpMerge16Mode(int32_t bilinear, int32_t direct, const ZRWarpPlaneTable16* planesC,
                       const ZRWarpPlaneTable16* planesD, ZRWarpWeightMaps weightMaps,
                       const ZRRect* blockRect, const ZRTransform3x3* sampleMaps,
                       const ZRTransform3x3* forwardMaps, int32_t blocksX, int32_t blocksY,
                       int32_t blockX, int32_t blockY, ZRWarpLut16 lutC, ZRWarpLut16 lutD,
                       const ZRRect* writtenRect = nullptr) {
  zrWarpChainMode<ZRWarpFamily16, N, M>(bilinear, direct, planesC, planesD, weightMaps, blockRect,
                                        sampleMaps, forwardMaps, blocksX, blocksY, blockX, blockY,
                                        lutC, lutD, writtenRect);
}

// N must not exceed kWarpMaxInputs16, or the kernel's static_assert stops the build, because the
// chain builds each count from N down to 1. With N = 10 and a count of 3, seven members pass the
// call on before the member for 3 runs it.
template <int N>
void zrWarpMerge16Dispatch(int32_t count, int32_t bilinear, int32_t mode, int32_t direct,
                           const ZRWarpPlaneTable16* planesC, const ZRWarpPlaneTable16* planesD,
                           ZRWarpWeightMaps weightMaps, const ZRRect* blockRect,
                           const ZRTransform3x3* sampleMaps, const ZRTransform3x3* forwardMaps,
                           int32_t blocksX, int32_t blocksY, int32_t blockX, int32_t blockY,
                           ZRWarpLut16 lutC, ZRWarpLut16 lutD,
                           const ZRRect* writtenRect = nullptr) {
  zrWarpChainDispatch<ZRWarpFamily16, N>(count, bilinear, mode, direct, planesC, planesD,
                                         weightMaps, blockRect, sampleMaps, forwardMaps, blocksX,
                                         blocksY, blockX, blockY, lutC, lutD, writtenRect);
}
