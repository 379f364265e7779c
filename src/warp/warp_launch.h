// What every multi-frame launcher checks before it starts, how it reads its codes, and the job it
// hands to the parallel-for.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/gray_image.h"
#include "base/log.h"
#include "base/parallel_for.h"
#include "motion/transform.h"
#include "warp/warp_merge_job.h"

enum ZRWarpModeCode : int32_t {
  kWarpModeCodeWeightedSum = 2,
  kWarpModeCodeLayered = 4,
};

inline constexpr int32_t kWarpSamplingCodeBilinear = 1;

inline ZRWarpMergeMode zrWarpModeForCode(int32_t modeCode) {
  if (modeCode == kWarpModeCodeLayered) return kWarpLayeredMapWeights;
  if (modeCode == kWarpModeCodeWeightedSum) return kWarpWeightedSum;
  return kWarpMapWeights;
}

// Every input of a table is addressed with entry 0's width and clamped to entry 0's size, so each
// must hold at least that much.
template <class Sample>
bool zrWarpTableUsable(const ZRImagePlane<Sample>* planes, int32_t count) {
  if (planes == nullptr || planes[0].width < 1 || planes[0].height < 1) return false;
  for (int32_t k = 0; k <= count; ++k) {
    if (planes[k].data == nullptr || planes[k].width < 0 || planes[k].height < 0) return false;
    if (k < count && planes[k].area() < planes[0].area()) return false;
  }
  return true;
}

// The maps that the mode reads, each as large as map 0, whose width addresses them all.
inline bool zrWarpMapsUsable(ZRWarpWeightMaps maps, ZRWarpMergeMode mode, int32_t count) {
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

// Null when a launch may start, else what stops it: a count outside 1 to maxCount, a grid outside
// 1 x 1 to 4096 x 4096, a missing grid, a missing plane or one smaller than input 0, a missing map
// or one smaller than map 0, or a table for planesC but none for planesD.
template <class Sample>
const char* zrWarpLaunchFault(const ZRImagePlane<Sample>* planesC,
                              const ZRImagePlane<Sample>* planesD, ZRWarpWeightMaps weightMaps,
                              const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                              int32_t count, int32_t maxCount, const Sample* lutC,
                              const Sample* lutD, ZRWarpMergeMode mode, int32_t blocksX,
                              int32_t blocksY, bool scaled) {
  if (count < 1 || count > maxCount) return "the count is outside the launcher's range";
  if (blocksX < 1 || blocksY < 1 || blocksX > 4096 || blocksY > 4096) {
    return "the block grid is empty or too large";
  }
  if (sampleMaps == nullptr || (scaled && forwardMaps == nullptr)) {
    return "a transform grid is missing";
  }
  if (!zrWarpTableUsable(planesC, count) ||
      (planesD != nullptr && !zrWarpTableUsable(planesD, count))) {
    return "a plane is missing or smaller than input 0";
  }
  if (!zrWarpMapsUsable(weightMaps, mode, count)) {
    return "a weight map is missing or smaller than map 0";
  }
  if (lutC != nullptr && planesD != nullptr && lutD == nullptr) {
    return "the second plane set has no table";
  }
  return nullptr;
}

// Checks a launch, then runs Body over the parts that Splitter deals on `cores` cores (below 1
// counts as 1). The planes and tables go to the job's fields of their sample size. Returns 0, or 1
// with a log line naming the launcher and nothing written.
template <auto Body, auto Splitter, class Sample>
int32_t zrWarpLaunch(const char* name, const ZRImagePlane<Sample>* planesC,
                     const ZRImagePlane<Sample>* planesD, ZRWarpWeightMaps weightMaps,
                     const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                     int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1, int32_t count,
                     int32_t maxCount, const Sample* lutC, const Sample* lutD, int32_t cores,
                     int32_t modeCode, int32_t samplingCode, int32_t blocksX, int32_t blocksY,
                     bool scaled) {
  const ZRWarpMergeMode mode = zrWarpModeForCode(modeCode);
  const char* fault =
      zrWarpLaunchFault(planesC, planesD, weightMaps, forwardMaps, sampleMaps, count, maxCount,
                        lutC, lutD, mode, blocksX, blocksY, scaled);
  if (fault != nullptr) {
    zrLogError("%s: %s (count %d)", name, fault, count);
    return 1;
  }
  const int32_t parts = std::max(cores, 1);
  // The splitter deals every part its blocks and rows, also the one part of an inline run.
  ZRWarpMergeJob job{};
  job.blocksX = blocksX;
  job.blocksY = blocksY;
  job.outputWidth = planesC[count].width;
  job.outputHeight = planesC[count].height;
  job.forwardMaps = forwardMaps;
  job.sampleMaps = sampleMaps;
  job.count = count;
  job.weightMaps = weightMaps;
  job.clipX0 = clipX0;
  job.clipX1 = clipX1;
  job.clipY0 = clipY0;
  job.clipY1 = clipY1;
  job.scaledOutput = scaled ? 1 : 0;
  job.samplingCode = samplingCode;
  job.direct = lutC == nullptr ? 1 : 0;
  job.mode = mode;
  job.bilinear = samplingCode == kWarpSamplingCodeBilinear ? 1 : 0;
  if constexpr (sizeof(Sample) == 1) {
    job.planesC = planesC;
    job.planesD = planesD;
    job.lutC = lutC;
    job.lutD = lutD;
  } else {
    job.planesC16 = planesC;
    job.planesD16 = planesD;
    job.lutC16 = lutC;
    job.lutD16 = lutD;
  }
  zrRunParallel<Body, Splitter>(job, parts);
  return 0;
}

// Calls visit(blockX, blockY, block) for the blocks of this part, in row-major order.
template <class Visit>
void zrWarpForEachPartBlock(const ZRWarpMergeJob& job, const Visit& visit) {
  for (int32_t blockY = 0; blockY < job.blocksY; ++blockY) {
    for (int32_t blockX = 0; blockX < job.blocksX; ++blockX) {
      const int32_t block = blockY * job.blocksX + blockX;
      if (block >= job.firstBlock && block <= job.lastBlock) visit(blockX, blockY, block);
    }
  }
}

// The rows firstRow to lastRow of the parts that zrWarpSplitRows deals, for a family whose block
// rectangles Area gives. The rows that the blocks span are cut evenly; an edge that falls between
// the two rows of a pair of the block row it lies in moves down a row, so that no pair is warped
// twice. Rows outside every block are nobody's.
template <auto Area>
void zrWarpSplitRows(int part, int parts, ZRWarpMergeJob& job) {
  job.firstBlock = 0;
  job.lastBlock = job.blocksX * job.blocksY - 1;
  job.firstRow = 0;
  job.lastRow = -1;
  if (part < 0 || parts < 1 || job.blocksY < 1 || job.blocksX < 1) return;
  int32_t first = job.outputHeight;
  int32_t last = -1;
  for (int32_t blockY = 0; blockY < job.blocksY; ++blockY) {
    const ZRRect rect = Area(job, 0, blockY).rect;
    if (rect.y1 < rect.y0) continue;
    first = std::min(first, std::max(rect.y0, 0));
    last = std::max(last, std::min(rect.y1, job.outputHeight - 1));
  }
  if (last < first) return;
  const auto edge = [&](int64_t index) {
    const auto row = static_cast<int32_t>(first + index * (int64_t{last} - first + 1) / parts);
    for (int32_t blockY = 0; blockY < job.blocksY; ++blockY) {
      const ZRRect rect = Area(job, 0, blockY).rect;
      if (rect.y0 < row && row <= rect.y1) return row + ((row - rect.y0) & 1);
    }
    return row;
  };
  job.firstRow = edge(part);
  job.lastRow = edge(int64_t{part} + 1) - 1;
}

// Calls visit(blockX, blockY, block, area) for the blocks of this part in row-major order, with
// the written part of each block's area narrowed to the part's rows; blocks left with nothing to
// write are skipped.
template <auto Area, class Visit>
void zrWarpForEachPartBand(const ZRWarpMergeJob& job, const Visit& visit) {
  zrWarpForEachPartBlock(job, [&](int32_t blockX, int32_t blockY, int32_t block) {
    ZRWarpBlockArea area = Area(job, blockX, blockY);
    area.written.y0 = std::max(area.written.y0, job.firstRow);
    area.written.y1 = std::min(area.written.y1, job.lastRow);
    if (area.written.y0 <= area.written.y1) visit(blockX, blockY, block, area);
  });
}
