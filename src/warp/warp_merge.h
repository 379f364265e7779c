// Warp and merge: N frames of one plane are warped onto the base frame through per-block
// transforms and blended in one pass, each frame weighted per pixel. The launchers cut the output
// into a grid of blocks and hand the parallel-for's parts even bands of rows across the blocks;
// each block reaches the one kernel that is built for its frame count, weighting mode, sampling
// and output (warp_dispatch.h), which sets a block's geometry by the whole block whatever rows of
// it are written.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"
#include "motion/warp_planes.h"
#include "warp/warp_merge_job.h"

// Warp `count` (1 to 50) inputs of planesC, and of planesD when it is not null, onto entry `count`
// of each, with the transforms of sampleMaps (count layers of blocksX x blocksY, count + 1 for mode
// code 4). Mode code 4 gives layered map weights, 2 the weighted sum, anything else map weights;
// sampling code 1 is bilinear, anything else nearest. A null lutC writes the blends, otherwise
// planesC goes through lutC and planesD through lutD. The output is cut into blocks: evenly and
// clipped to the clip rectangle here, or in zrWarpMergeFramesScaled as input 0's even split
// carried into the output by forwardMaps (layer count - 1, block 0: its scale m0 and offsets m2,
// m5), the last block column and row reaching the output's edge. Positions outside an input read
// its nearest edge sample; map positions outside map 0 its nearest edge byte. The result does not
// depend on `cores` (below 1 counts as 1). Returns 0, or 1 with a log line and nothing written for
// a count outside 1 to 50, a grid outside 1 x 1 to 4096 x 4096, a missing grid, a missing plane or
// one smaller than input 0, a missing map or one smaller than map 0, or a table for planesC but
// none for planesD.
int32_t zrWarpMergeFrames(const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                          ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                          const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                          int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lutC,
                          ZRWarpLut lutD, int32_t cores, int32_t modeCode, int32_t samplingCode,
                          int32_t blocksX, int32_t blocksY);
int32_t zrWarpMergeFramesScaled(const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                                ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                                const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                                int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lutC,
                                ZRWarpLut lutD, int32_t cores, int32_t modeCode,
                                int32_t samplingCode, int32_t blocksX, int32_t blocksY);

// The parallel-for's body: warps the rows firstRow to lastRow of the blocks firstBlock to
// lastBlock, block after block in row-major order.
void zrWarpMergeBody(ZRWarpMergeJob& job);

// Gives part `part` of `parts` every block and an even share of the rows that the blocks span,
// cut where no block row's pair of rows is split; a negative part gets no row. The 8-bit and
// 16-bit launchers deal their work so, since the grid has too few blocks to keep eight cores
// evenly busy: each row comes out as its block would write it whole.
void zrWarpMergeSplitRows(int part, int parts, bool pooled, ZRWarpMergeJob& job);
void zrWarpMerge16SplitRows(int part, int parts, bool pooled, ZRWarpMergeJob& job);

// The rectangle of block (blockX, blockY) that a job's kernels set their geometry by, and the part
// of it that the block writes. The written part differs only under the scaled rule, where the last
// block column reaches one pixel to the left: that column is written by the last block column
// alone, and no column left of the plane is written.
ZRWarpBlockArea zrWarpMergeBlockArea(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY);

// The same warp and merge for planes of 16-bit samples, 1 to 10 inputs, in the scaled geometry
// only: the block rectangles are input 0's even split carried into the output by forwardMaps
// (layer count - 1, block 0: m0 on both axes, offsets m2 and m5) and clamped to the output, without
// the 8-bit launchers' reach to the output's edge; the clip is stored and not read. The modes,
// flags, tables and the handling of positions outside inputs and maps are those of
// zrWarpMergeFramesScaled, with each table holding count x (largest input sample) + 1 entries,
// which the caller must ensure, and one difference: written directly (no table), the map weights
// take a byte above 5 as it stands, weighing its input 5 - byte, below 0. A weight total of 0
// then gives 65535 where the weighted sum is positive and 0 elsewhere, and every blend outside
// 0 to 65535 is written as the nearer end. Every pixel takes the per-pixel path of the 8-bit
// kernel. The result does not depend on `cores` (below 1 counts as 1). Returns 0, or 1 with a log
// line and nothing written for the faults that the 8-bit launchers refuse, with a count outside 1
// to 10.
int32_t zrWarpMerge16FramesScaled(const ZRWarpPlaneTable16* planesC,
                                  const ZRWarpPlaneTable16* planesD, ZRWarpWeightMaps weightMaps,
                                  const ZRTransform3x3* forwardMaps,
                                  const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                                  int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut16 lutC,
                                  ZRWarpLut16 lutD, int32_t cores, int32_t modeCode,
                                  int32_t samplingCode, int32_t blocksX, int32_t blocksY);

// The 16-bit launcher's parallel body: warps the rows firstRow to lastRow of the blocks firstBlock
// to lastBlock of planesC16 and planesD16.
void zrWarpMerge16Body(ZRWarpMergeJob& job);

// The rectangles of the 16-bit body: in the scaled rule, the last block column's x0 is lowered
// inside the plane only (not below 0), and no block is stretched to the output's edge.
ZRWarpBlockArea zrWarpMerge16BlockArea(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY);

// Warps one block with one input on the caller's thread: the dispatch chain with count 1.
// sampleMaps and forwardMaps point at the block's own transform in layer 0. A flag other than 0 or
// 1 writes nothing.
void zrWarpMergeSingle(int32_t bilinear, int32_t mode, int32_t direct,
                       const ZRWarpPlaneTable* planesC, const ZRWarpPlaneTable* planesD,
                       ZRWarpWeightMaps weightMaps, const ZRRect* blockRect,
                       const ZRTransform3x3* sampleMaps, const ZRTransform3x3* forwardMaps,
                       int32_t blocksX, int32_t blocksY, int32_t blockX, int32_t blockY,
                       ZRWarpLut lutC, ZRWarpLut lutD);
