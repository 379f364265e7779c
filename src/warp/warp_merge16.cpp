// The 16-bit planes' launcher and parallel body. Nothing in a burst calls them.
#include <cstdint>

#include "warp/warp_dispatch16.h"
#include "warp/warp_launch.h"
#include "warp/warp_merge.h"

int32_t zrWarpMerge16FramesScaled(const ZRWarpPlaneTable16* planesC,
                                  const ZRWarpPlaneTable16* planesD, ZRWarpWeightMaps weightMaps,
                                  const ZRTransform3x3* forwardMaps,
                                  const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                                  int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut16 lutC,
                                  ZRWarpLut16 lutD, int32_t cores, int32_t modeCode,
                                  int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  // The closing true selects the scaled rule, whose block rectangles are computed from
  // forwardMaps, so a null forwardMaps is refused here. The limit kWarpMaxInputs16 must match the
  // one the body's dispatch is built with.
  return zrWarpLaunch<zrWarpMerge16Body, zrWarpMerge16SplitRows>(
      "zrWarpMerge16FramesScaled", planesC, planesD, weightMaps, forwardMaps, sampleMaps, clipX0,
      clipX1, clipY0, clipY1, count, kWarpMaxInputs16, lutC, lutD, cores, modeCode, samplingCode,
      blocksX, blocksY, true);
}

void zrWarpMerge16Body(ZRWarpMergeJob& job) {
  // The rectangles must come from the function that zrWarpMerge16SplitRows cuts rows by, or the
  // bands would not fit the blocks.
  zrWarpForEachPartBand<zrWarpMerge16BlockArea>(
      job, [&job](int32_t blockX, int32_t blockY, int32_t block, const ZRWarpBlockArea& area) {
        // Adding block reaches this block's own transform in layer 0: in a 4 x 3 grid, block (1,
        // 2) is 2 x 4 + 1 = 9.
        zrWarpMerge16Dispatch<kWarpMaxInputs16>(
            job.count, job.bilinear, job.mode, job.direct, job.planesC16, job.planesD16,
            job.weightMaps, &area.rect, job.sampleMaps + block,
            job.forwardMaps == nullptr ? nullptr : job.forwardMaps + block, job.blocksX,
            job.blocksY, blockX, blockY, job.lutC16, job.lutD16, &area.written);
      });
}
