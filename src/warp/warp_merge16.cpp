// The 16-bit planes' launcher and parallel body. Nothing in a burst calls them.
#include <algorithm>
#include <cstdint>

#include "base/log.h"
#include "base/parallel_for.h"
#include "warp/warp_dispatch16.h"
#include "warp/warp_launch_checks.h"
#include "warp/warp_merge.h"

int32_t zrWarpMerge16FramesScaled(const ZRWarpPlaneTable16* planesC,
                                  const ZRWarpPlaneTable16* planesD, ZRWarpWeightMaps weightMaps,
                                  const ZRTransform3x3* forwardMaps,
                                  const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                                  int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut16 lutC,
                                  ZRWarpLut16 lutD, int32_t cores, int32_t modeCode,
                                  int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  const ZRWarpMergeMode mode = zrWarpModeForCode(modeCode);
  const char* fault =
      zrWarpLaunchFault(planesC, planesD, weightMaps, forwardMaps, sampleMaps, count,
                        kWarpMaxInputs16, lutC, lutD, mode, blocksX, blocksY, true);
  if (fault != nullptr) {
    zrLogError("zrWarpMerge16FramesScaled: %s (count %d)", fault, count);
    return 1;
  }

  const int32_t parts = std::max(cores, 1);
  const ZRWarpMergeJob job{
      .firstBlock = 0,
      .lastBlock = blocksX * blocksY / parts - 1,
      .blocksX = blocksX,
      .blocksY = blocksY,
      .outputWidth = planesC[count].width,
      .outputHeight = planesC[count].height,
      .forwardMaps = forwardMaps,
      .sampleMaps = sampleMaps,
      .count = count,
      .lutC = nullptr,
      .lutD = nullptr,
      .planes16 = nullptr,
      .weightMaps = weightMaps,
      .planesD = nullptr,
      .planesC = nullptr,
      .inputs16 = nullptr,
      .inputWidth16 = 0,
      .clipX0 = clipX0,
      .clipX1 = clipX1,
      .clipY0 = clipY0,
      .clipY1 = clipY1,
      .scaledOutput = 1,
      .samplingCode = samplingCode,
      .interleavedInput = 0,
      .direct = lutC == nullptr ? 1 : 0,
      .mode = mode,
      .bilinear = samplingCode == kWarpSamplingCodeBilinear ? 1 : 0,
      .planesD16 = planesD,
      .planesC16 = planesC,
      .lutC16 = lutC,
      .lutD16 = lutD,
  };
  zrRunParallel<zrWarpMerge16Body, zrWarpMergeSplitBlocks>(job, parts);
  return 0;
}

void zrWarpMerge16Body(ZRWarpMergeJob& job) {
  for (int32_t blockY = 0; blockY < job.blocksY; ++blockY) {
    for (int32_t blockX = 0; blockX < job.blocksX; ++blockX) {
      const int32_t block = blockY * job.blocksX + blockX;
      if (block < job.firstBlock || block > job.lastBlock) continue;
      const ZRWarpBlockArea area = zrWarpMerge16BlockArea(job, blockX, blockY);
      zrWarpMerge16Dispatch<kWarpMaxInputs16>(
          job.count, job.bilinear, job.mode, job.direct, job.planesC16, job.planesD16,
          job.weightMaps, &area.rect, job.sampleMaps + block,
          job.forwardMaps == nullptr ? nullptr : job.forwardMaps + block, job.blocksX, job.blocksY,
          blockX, blockY, job.lutC16, job.lutD16, &area.written);
    }
  }
}
