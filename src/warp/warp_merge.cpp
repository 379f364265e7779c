// The launchers, the block splitter and the parallel body of the warp and merge.
#include "warp/warp_merge.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "warp/warp_dispatch.h"
#include "warp/warp_launch.h"

namespace {

int32_t toInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The even split of the output, clipped.
ZRRect plainRect(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY) {
  const auto cut = [](int32_t index, int32_t size, int32_t blocks) {
    return toInt32(int64_t{index} * size / blocks);
  };
  return {std::max(cut(blockX, job.outputWidth, job.blocksX), job.clipX0),
          std::max(cut(blockY, job.outputHeight, job.blocksY), job.clipY0),
          std::min(cut(blockX + 1, job.outputWidth, job.blocksX) - 1, job.clipX1),
          std::min(cut(blockY + 1, job.outputHeight, job.blocksY) - 1, job.clipY1)};
}

// Which scaled rule a family follows. The 8-bit launchers stretch the last block column and row
// to the output's edge, so that a scale that differs between the axes leaves no row or column
// unwritten, and let the last column's lowered x0 reach -1 (that column is not written). The 16-bit
// body keeps the mapped edges and lowers x0 inside the plane only.
enum class ScaledEdges { kReachOutput, kAsMapped };

// Input 0's even split carried into the output by the base frame's forward scale m0 (on both axes)
// and offsets m2 and m5.
ZRRect scaledRect(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY, int32_t inputWidth,
                  int32_t inputHeight, ScaledEdges edges) {
  const ZRTransform3x3& forward =
      job.forwardMaps[static_cast<ptrdiff_t>(job.count - 1) * job.blocksX * job.blocksY];
  const float scale = forward.m[0];
  const auto carry = [scale](int32_t index, int32_t size, int32_t blocks, float offset) {
    const auto at = static_cast<float>(int64_t{index} * size / blocks);
    return zrTruncToInt(offset + scale * at);
  };
  const bool reach = edges == ScaledEdges::kReachOutput;
  const bool lastColumn = blockX == job.blocksX - 1;
  const bool lastRow = blockY == job.blocksY - 1;
  ZRRect rect{
      std::max(carry(blockX, inputWidth, job.blocksX, forward.m[2]), 0),
      std::max(carry(blockY, inputHeight, job.blocksY, forward.m[5]), 0),
      reach && lastColumn
          ? job.outputWidth - 1
          : std::min(toInt32(int64_t{carry(blockX + 1, inputWidth, job.blocksX, forward.m[2])} - 1),
                     job.outputWidth - 1),
      reach && lastRow
          ? job.outputHeight - 1
          : std::min(
                toInt32(int64_t{carry(blockY + 1, inputHeight, job.blocksY, forward.m[5])} - 1),
                job.outputHeight - 1),
  };
  if (lastColumn && rect.x1 % 2 == 0) rect.x0 = reach ? rect.x0 - 1 : std::max(rect.x0 - 1, 0);
  return rect;
}

// Under the scaled rule the last column's rectangle may reach one column to the left, into its
// neighbour's or, past an empty neighbour, into the block before that; that column is the last
// block's, as when the blocks run one after another in row-major order.
ZRWarpBlockArea blockArea(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY,
                          int32_t inputWidth, int32_t inputHeight, ScaledEdges edges) {
  if (job.scaledOutput == 0) {
    const ZRRect rect = plainRect(job, blockX, blockY);
    return {rect, rect};
  }
  const ZRRect rect = scaledRect(job, blockX, blockY, inputWidth, inputHeight, edges);
  ZRWarpBlockArea area{rect, rect};
  area.written.x0 = std::max(area.written.x0, 0);
  if (blockX < job.blocksX - 1) {
    const ZRRect last = scaledRect(job, job.blocksX - 1, blockY, inputWidth, inputHeight, edges);
    area.written.x1 = std::min(area.written.x1, last.x0 - 1);
  }
  return area;
}

}  // namespace

ZRWarpBlockArea zrWarpMergeBlockArea(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY) {
  return blockArea(job, blockX, blockY, job.planesC[0].width, job.planesC[0].height,
                   ScaledEdges::kReachOutput);
}

ZRWarpBlockArea zrWarpMerge16BlockArea(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY) {
  return blockArea(job, blockX, blockY, job.planesC16[0].width, job.planesC16[0].height,
                   ScaledEdges::kAsMapped);
}

void zrWarpMergeSplitRows(int part, int parts, bool, ZRWarpMergeJob& job) {
  zrWarpSplitRows<zrWarpMergeBlockArea>(part, parts, job);
}

void zrWarpMerge16SplitRows(int part, int parts, bool, ZRWarpMergeJob& job) {
  zrWarpSplitRows<zrWarpMerge16BlockArea>(part, parts, job);
}

void zrWarpMergeBody(ZRWarpMergeJob& job) {
  zrWarpForEachPartBand<zrWarpMergeBlockArea>(
      job, [&job](int32_t blockX, int32_t blockY, int32_t block, const ZRWarpBlockArea& area) {
        zrWarpMergeDispatch<kWarpMaxInputs>(
            job.count, job.bilinear, job.mode, job.direct, job.planesC, job.planesD, job.weightMaps,
            &area.rect, job.sampleMaps + block,
            job.forwardMaps == nullptr ? nullptr : job.forwardMaps + block, job.blocksX,
            job.blocksY, blockX, blockY, job.lutC, job.lutD, &area.written);
      });
}

int32_t zrWarpMergeFrames(const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                          ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                          const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                          int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lutC,
                          ZRWarpLut lutD, int32_t cores, int32_t modeCode, int32_t samplingCode,
                          int32_t blocksX, int32_t blocksY) {
  return zrWarpLaunch<zrWarpMergeBody, zrWarpMergeSplitRows>(
      "zrWarpMergeFrames", planesC, planesD, weightMaps, forwardMaps, sampleMaps, clipX0, clipX1,
      clipY0, clipY1, count, kWarpMaxInputs, lutC, lutD, cores, modeCode, samplingCode, blocksX,
      blocksY, false);
}

int32_t zrWarpMergeFramesScaled(const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                                ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                                const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                                int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lutC,
                                ZRWarpLut lutD, int32_t cores, int32_t modeCode,
                                int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  return zrWarpLaunch<zrWarpMergeBody, zrWarpMergeSplitRows>(
      "zrWarpMergeFramesScaled", planesC, planesD, weightMaps, forwardMaps, sampleMaps, clipX0,
      clipX1, clipY0, clipY1, count, kWarpMaxInputs, lutC, lutD, cores, modeCode, samplingCode,
      blocksX, blocksY, true);
}

void zrWarpMergeSingle(int32_t bilinear, int32_t mode, int32_t direct,
                       const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                       ZRWarpWeightMaps weightMaps, const ZRRect* blockRect,
                       const ZRTransform3x3* sampleMaps, const ZRTransform3x3* forwardMaps,
                       int32_t blocksX, int32_t blocksY, int32_t blockX, int32_t blockY,
                       ZRWarpLut lutC, ZRWarpLut lutD) {
  // Every mode value but these three selects the weighted sum, whose one input has a map.
  const bool readsMap =
      mode != kWarpFixedWeights && mode != kWarpMapWeights && mode != kWarpLayeredMapWeights;
  if (blockRect == nullptr || sampleMaps == nullptr || !zrWarpTableUsable(planesC, 1) ||
      (planesD != nullptr && !zrWarpTableUsable(planesD, 1)) ||
      (readsMap && !zrWarpMapsUsable(weightMaps, kWarpWeightedSum, 1)) ||
      (direct == 0 && (lutC == nullptr || (planesD != nullptr && lutD == nullptr)))) {
    zrLogError("zrWarpMergeSingle: a plane, rectangle, transform, map or table is missing");
    return;
  }
  zrWarpMergeDispatch<1>(1, bilinear, mode, direct, planesC, planesD, weightMaps, blockRect,
                         sampleMaps, forwardMaps, blocksX, blocksY, blockX, blockY, lutC, lutD);
}
