// The argument record of a warp-and-merge launch and what the launchers, dispatchers and kernels
// below warp_merge.h share with it: the tables, the modes, the input limits, a block's rectangles
// and the block splitter.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"
#include "motion/warp_planes.h"

// An output table indexed by the blend at the scale of an N-frame sum: 255 N + 1 entries.
using ZRWarpLut = const uint8_t*;

// The 16-bit planes' tables: N inputs of 16-bit samples, then the output, addressed as the 8-bit
// table is; and an output table of 16-bit entries indexed by N times the blend, which must hold
// N x (largest input sample) + 1 entries (at most N x 65535 + 1).
using ZRWarpPlaneTable16 = ZRGray16Image;
using ZRWarpLut16 = const uint16_t*;

enum ZRWarpMergeMode : int32_t {
  kWarpFixedWeights = 0,       // Every input weighs 1, the last one 5; no maps.
  kWarpMapWeights = 1,         // Weights from the maps, read where the last input is sampled.
  kWarpWeightedSum = 2,        // Every input weighs its own map, sampled bilinearly.
  kWarpLayeredMapWeights = 3,  // As map weights, read where one more transform layer points.
};

// The argument record of one launch, which the parallel-for copies once per part.
struct ZRWarpMergeJob {
  int32_t firstBlock;  // This part's row-major block range, inclusive; set by the splitter.
  int32_t lastBlock;
  int32_t blocksX;
  int32_t blocksY;
  int32_t outputWidth;  // Of entry N of planesC.
  int32_t outputHeight;
  const ZRTransform3x3* forwardMaps;  // Input to output; read only by the scaled rectangle rule.
  const ZRTransform3x3* sampleMaps;   // Output to input; layer k belongs to input k.
  int32_t count;
  ZRWarpLut lutC;
  ZRWarpLut lutD;
  const ZRPlane16* planes16;  // Float warp of 16-bit samples only.
  ZRWarpWeightMaps weightMaps;
  const ZRWarpPlaneTable* planesD;  // Null for one plane set.
  const ZRWarpPlaneTable* planesC;
  const ZRPlane16* const* inputs16;  // Float warp of 16-bit samples only.
  int32_t inputWidth16;              // Float warp of 16-bit samples only.
  int32_t clipX0;                    // Inclusive, in the order x0, x1, y0, y1.
  int32_t clipX1;
  int32_t clipY0;
  int32_t clipY1;
  int32_t scaledOutput;  // 1: rectangles from input 0 carried by the forward map; 0: even split.
  int32_t samplingCode;
  int32_t interleavedInput;  // Float warp of 16-bit samples only.
  int32_t direct;            // 1 writes the blend, 0 its table entry.
  ZRWarpMergeMode mode;
  int32_t bilinear;
  const ZRWarpPlaneTable16* planesD16;  // The 16-bit planes' sets and tables.
  const ZRWarpPlaneTable16* planesC16;
  ZRWarpLut16 lutC16;
  ZRWarpLut16 lutD16;
  int32_t firstRow;  // This part's output rows, inclusive, under the row splitter.
  int32_t lastRow;
};

// The most inputs of one launch.
inline constexpr int32_t kWarpMaxInputs = 50;

// The most inputs of one 16-bit launch.
inline constexpr int32_t kWarpMaxInputs16 = 10;

// A block's rectangle that a job's kernels set their geometry by, and the part of it that the block
// writes (zrWarpMergeBlockArea).
struct ZRWarpBlockArea {
  ZRRect rect;
  ZRRect written;
};

// Gives part `part` of `parts` the blocks (part x T) / parts to ((part + 1) x T) / parts - 1 of
// the T = blocksX x blocksY blocks, and every row; a negative part gets nothing.
void zrWarpMergeSplitBlocks(int part, int parts, bool pooled, ZRWarpMergeJob& job);
