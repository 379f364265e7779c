// The launchers, the block splitter and the parallel body of the warp and merge.
#include "warp/warp_merge.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "warp/warp_dispatch.h"

namespace {

enum ZRWarpModeCode : int32_t {
  kModeCodeWeightedSum = 2,
  kModeCodeLayered = 4,
};

constexpr int32_t kSamplingCodeBilinear = 1;

ZRWarpMergeMode modeForCode(int32_t modeCode) {
  if (modeCode == kModeCodeLayered) return kWarpLayeredMapWeights;
  if (modeCode == kModeCodeWeightedSum) return kWarpWeightedSum;
  return kWarpMapWeights;
}

// Every input of a table is addressed with entry 0's width and clamped to entry 0's size, so each
// must hold at least that much.
bool tableUsable(const ZRWarpPlaneTable* planes, int32_t count) {
  if (planes == nullptr || planes[0].width < 1 || planes[0].height < 1) return false;
  for (int32_t k = 0; k <= count; ++k) {
    if (planes[k].data == nullptr || planes[k].width < 0 || planes[k].height < 0) return false;
    if (k < count && planes[k].area() < planes[0].area()) return false;
  }
  return true;
}

// The maps that the mode reads, each as large as map 0, whose width addresses them all.
bool mapsUsable(ZRWarpWeightMaps maps, ZRWarpMergeMode mode, int32_t count) {
  const int32_t read = mode == kWarpWeightedSum ? count : count - 1;
  if (read == 0) return true;
  if (maps == nullptr || maps[0] == nullptr || maps[0]->width < 1 || maps[0]->height < 1) {
    return false;
  }
  for (int32_t k = 0; k < read; ++k) {
    if (maps[k] == nullptr || maps[k]->data == nullptr || maps[k]->area() < maps[0]->area()) {
      return false;
    }
  }
  return true;
}

int32_t launch(const char* name, const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
               ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
               const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1, int32_t clipY0,
               int32_t clipY1, int32_t count, ZRWarpLut lutC, ZRWarpLut lutD, int32_t cores,
               int32_t modeCode, int32_t samplingCode, int32_t blocksX, int32_t blocksY,
               bool scaled) {
  const ZRWarpMergeMode mode = modeForCode(modeCode);
  const char* fault = nullptr;
  if (count < 1 || count > kWarpMaxInputs) {
    fault = "the count is outside 1 to 50";
  } else if (blocksX < 1 || blocksY < 1 || blocksX > 4096 || blocksY > 4096) {
    fault = "the block grid is empty or too large";
  } else if (sampleMaps == nullptr || (scaled && forwardMaps == nullptr)) {
    fault = "a transform grid is missing";
  } else if (!tableUsable(planesC, count) || (planesD != nullptr && !tableUsable(planesD, count))) {
    fault = "a plane is missing or smaller than input 0";
  } else if (!mapsUsable(weightMaps, mode, count)) {
    fault = "a weight map is missing or smaller than map 0";
  } else if (lutC != nullptr && planesD != nullptr && lutD == nullptr) {
    fault = "the second plane set has no table";
  }
  if (fault != nullptr) {
    zrLogError("%s: %s (count %d)", name, fault, count);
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
      .lutC = lutC,
      .lutD = lutD,
      .planes16 = nullptr,
      .weightMaps = weightMaps,
      .planesD = planesD,
      .planesC = planesC,
      .inputs16 = nullptr,
      .inputWidth16 = 0,
      .clipX0 = clipX0,
      .clipX1 = clipX1,
      .clipY0 = clipY0,
      .clipY1 = clipY1,
      .scaledOutput = scaled ? 1 : 0,
      .samplingCode = samplingCode,
      .interleavedInput = 0,
      .direct = lutC == nullptr ? 1 : 0,
      .mode = mode,
      .bilinear = samplingCode == kSamplingCodeBilinear ? 1 : 0,
      .planesD16 = nullptr,
      .planesC16 = nullptr,
      .lutC16 = nullptr,
      .lutD16 = nullptr,
  };
  zrRunParallel<zrWarpMergeBody, zrWarpMergeSplitBlocks>(job, parts);
  return 0;
}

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

// Input 0's even split carried into the output by the base frame's forward scale m0 (on both axes)
// and offsets m2 and m5. The last block column and row reach the output's edge, so that a scale
// that differs between the axes leaves no row or column unwritten.
ZRRect scaledRect(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY) {
  const ZRGrayImage& input0 = job.planesC[0];
  const ZRTransform3x3& forward =
      job.forwardMaps[static_cast<ptrdiff_t>(job.count - 1) * job.blocksX * job.blocksY];
  const float scale = forward.m[0];
  const auto carry = [scale](int32_t index, int32_t size, int32_t blocks, float offset) {
    const auto at = static_cast<float>(int64_t{index} * size / blocks);
    return zrTruncToInt(offset + scale * at);
  };
  const bool lastColumn = blockX == job.blocksX - 1;
  const bool lastRow = blockY == job.blocksY - 1;
  ZRRect rect{
      std::max(carry(blockX, input0.width, job.blocksX, forward.m[2]), 0),
      std::max(carry(blockY, input0.height, job.blocksY, forward.m[5]), 0),
      lastColumn
          ? job.outputWidth - 1
          : std::min(
                toInt32(int64_t{carry(blockX + 1, input0.width, job.blocksX, forward.m[2])} - 1),
                job.outputWidth - 1),
      lastRow
          ? job.outputHeight - 1
          : std::min(
                toInt32(int64_t{carry(blockY + 1, input0.height, job.blocksY, forward.m[5])} - 1),
                job.outputHeight - 1),
  };
  if (lastColumn && rect.x1 % 2 == 0) rect.x0 -= 1;
  return rect;
}

}  // namespace

ZRWarpBlockArea zrWarpMergeBlockArea(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY) {
  if (job.scaledOutput == 0) {
    const ZRRect rect = plainRect(job, blockX, blockY);
    return {rect, rect};
  }
  const ZRRect rect = scaledRect(job, blockX, blockY);
  ZRRect written = rect;
  written.x0 = std::max(written.x0, 0);
  // The last column's rectangle may reach into its neighbour's; that column is the last block's.
  if (blockX == job.blocksX - 2) {
    written.x1 = std::min(written.x1, scaledRect(job, blockX + 1, blockY).x0 - 1);
  }
  return {rect, written};
}

void zrWarpMergeSplitBlocks(int part, int parts, bool, ZRWarpMergeJob& job) {
  if (part < 0 || parts < 1) return;
  const int64_t blocks = int64_t{job.blocksX} * job.blocksY;
  job.firstBlock = static_cast<int32_t>(part * blocks / parts);
  job.lastBlock = static_cast<int32_t>((part + 1) * blocks / parts - 1);
}

void zrWarpMergeBody(ZRWarpMergeJob& job) {
  for (int32_t blockY = 0; blockY < job.blocksY; ++blockY) {
    for (int32_t blockX = 0; blockX < job.blocksX; ++blockX) {
      const int32_t block = blockY * job.blocksX + blockX;
      if (block < job.firstBlock || block > job.lastBlock) continue;
      const ZRWarpBlockArea area = zrWarpMergeBlockArea(job, blockX, blockY);
      zrWarpMergeDispatch<kWarpMaxInputs>(
          job.count, job.bilinear, job.mode, job.direct, job.planesC, job.planesD, job.weightMaps,
          &area.rect, job.sampleMaps + block,
          job.forwardMaps == nullptr ? nullptr : job.forwardMaps + block, job.blocksX, job.blocksY,
          blockX, blockY, job.lutC, job.lutD, &area.written);
    }
  }
}

int32_t zrWarpMergeFrames(const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                          ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                          const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                          int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lutC,
                          ZRWarpLut lutD, int32_t cores, int32_t modeCode, int32_t samplingCode,
                          int32_t blocksX, int32_t blocksY) {
  return launch("zrWarpMergeFrames", planesC, planesD, weightMaps, forwardMaps, sampleMaps, clipX0,
                clipX1, clipY0, clipY1, count, lutC, lutD, cores, modeCode, samplingCode, blocksX,
                blocksY, false);
}

int32_t zrWarpMergeFramesScaled(const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                                ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                                const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                                int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lutC,
                                ZRWarpLut lutD, int32_t cores, int32_t modeCode,
                                int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  return launch("zrWarpMergeFramesScaled", planesC, planesD, weightMaps, forwardMaps, sampleMaps,
                clipX0, clipX1, clipY0, clipY1, count, lutC, lutD, cores, modeCode, samplingCode,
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
  if (blockRect == nullptr || sampleMaps == nullptr || !tableUsable(planesC, 1) ||
      (planesD != nullptr && !tableUsable(planesD, 1)) ||
      (readsMap && !mapsUsable(weightMaps, kWarpWeightedSum, 1)) ||
      (direct == 0 && (lutC == nullptr || (planesD != nullptr && lutD == nullptr)))) {
    zrLogError("zrWarpMergeSingle: a plane, rectangle, transform, map or table is missing");
    return;
  }
  zrWarpMergeDispatch<1>(1, bilinear, mode, direct, planesC, planesD, weightMaps, blockRect,
                         sampleMaps, forwardMaps, blocksX, blocksY, blockX, blockY, lutC, lutD);
}
