// The float warp: up to ten frames of 16-bit samples warped onto one colour mosaic and blended by
// their weight maps, one pixel or one 2 x 2 cell at a time. The mosaic holds channel 1 where x + y
// is even, channel 0 on even rows and odd columns, channel 2 on odd rows and even columns.
//
// Each block of the output's even split warps through its own transforms alone (layer k, the
// block's own record, m0 to m5), with positions set at both ends of a row and stepped between
// them; blocks start on an even row and column, and the last block column two columns earlier
// when its last column is even. Where blocks share columns, rows or cells the later block in
// row-major order writes them, whatever `cores` is.
//
// Weights: a map byte w gives its input 5 - w (bytes above 5 count as 5), all maps read at one
// position, trunc(s x trunc(p + 0.5)) for the last input's position p on both axes, with
// s = (width of map 0 - 1) / (input width), clamped to map 0's size. Every quotient truncates, and
// a weight sum of 0 writes 0.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"
#include "warp/warp_merge_job.h"

// Interleaved inputs: `inputs` holds `count` records whose data are inputWidth x (height of
// inputs[0]) pixels of three channels each; every output site takes its own channel, sampled
// bilinearly (sampling code 1 only). The last input weighs 5 and maps 0 to count - 2 weigh the
// others. Positions outside an input read its nearest pixel.
//
// Only mode code 4 runs; any other returns 0 and writes nothing. Returns 1 with a log line and
// nothing written for a count outside 1 to 10, a sampling code other than 1, a grid outside
// 1 x 1 to 4096 x 4096, or a missing record, grid or map. forwardMaps and lut are not read, nor is
// the clip. The result does not depend on `cores` (below 1 counts as 1).
int32_t zrWarpFloat16(const ZRPlane16* const* inputs, int32_t inputWidth, const ZRPlane16* output,
                      ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                      const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                      int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lut, int32_t cores,
                      int32_t modeCode, int32_t samplingCode, int32_t blocksX, int32_t blocksY);
int32_t zrWarpFloat16Twin(const ZRPlane16* const* inputs, int32_t inputWidth,
                          const ZRPlane16* output, ZRWarpWeightMaps weightMaps,
                          const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                          int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1,
                          int32_t count, ZRWarpLut lut, int32_t cores, int32_t modeCode,
                          int32_t samplingCode, int32_t blocksX, int32_t blocksY);

// Mosaic inputs: `planes` holds `count` inputs of the output's pattern, addressed with entry 0's
// width and no smaller than entry 0, then the output. Sampling code 1 samples each site bilinearly
// from the sites of its own channel, weights every input by its own map and writes 8 times the
// weighted mean, saturated at 65535; with one input the weight is read from the first row of map 0
// at a quarter of the column. Any other sampling code copies each input's nearest whole cell and
// weighs the inputs as the interleaved warp does. Reads outside an input take the nearest site of
// the same channel, or the nearest whole cell. The results and refusals are those of zrWarpFloat16,
// without the sampling code's.
int32_t zrWarpFloat16Bayer(const ZRPlane16* planes, ZRWarpWeightMaps weightMaps,
                           const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                           int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1,
                           int32_t count, ZRWarpLut lut, int32_t cores, int32_t modeCode,
                           int32_t samplingCode, int32_t blocksX, int32_t blocksY);
int32_t zrWarpFloat16BayerTwin(const ZRPlane16* planes, ZRWarpWeightMaps weightMaps,
                               const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                               int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1,
                               int32_t count, ZRWarpLut lut, int32_t cores, int32_t modeCode,
                               int32_t samplingCode, int32_t blocksX, int32_t blocksY);

// The float warp's parallel body: warps the blocks firstBlock to lastBlock of the job.
void zrWarpFloat16Body(ZRWarpMergeJob& job);

// The columns and rows that block (blockX, blockY) of a float-warp job covers (`rect`, from its
// even start to its last site) and the part of them it writes (`written`).
ZRWarpBlockArea zrWarpFloat16BlockArea(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY);
