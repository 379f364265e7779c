// Closing up a plane's rows inside the buffer that holds them: the rows of a crop window, `stride`
// bytes apart, become dense rows at the buffer's start, as a frame taken in place keeps its
// planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/staged_run.h"
#include "base/work_split.h"

// Copies `rows` of width bytes from source rows sourceStride apart to dest rows destStride apart.
// No destination row may overlap a source row.
void zrCopyRows(uint8_t* dest, ptrdiff_t destStride, const uint8_t* source, ptrdiff_t sourceStride,
                int32_t width, ZRSpan rows);

// Rows in a chunk of a wave, at the least: enough that a chunk outweighs taking it.
inline constexpr int32_t kRowsPerChunk = 8;

// The most waves that a plane is moved in; a plane that needs more takes another road.
inline constexpr int32_t kMaxWaves = 24;

// Waves over rows 0 to `rows`, for rows whose destinations end at destEnd0 + (r + 1) x destStep and
// whose sources start at sourceStart0 + r x sourceStep (offsets from any one origin, sourceStep >=
// destStep > 0): each wave runs from the end of the one before to the last row whose destination
// ends below the source of the wave's first row, and so below every source still to be read.
// Writes the waves' ends to `ends` and returns their number, or 0 when the first wave is empty or
// more than kMaxWaves would be needed.
int32_t zrPlanWaves(ptrdiff_t destEnd0, ptrdiff_t destStep, ptrdiff_t sourceStart0,
                    ptrdiff_t sourceStep, int32_t rows, int32_t ends[kMaxWaves]);

enum class ZRCompactionRoad : int32_t {
  kNone,     // The rows are already in place.
  kInOrder,  // One core: row after row, each over bytes that no later row reads. No scratch.
  kWaves,    // Waves of rows copied in parallel, one stage each.
  kBands,    // Bands of rows, one stage saving the rows of each band that the next bands'
             // destinations cover into scratch, a second moving every band in order.
};

// How the rows of one plane move: row r from source + r x stride to dest + r x width, source >=
// dest and stride >= width. Only the destination rows are written; every other byte of the buffer
// keeps its value.
struct ZRCompaction {
  uint8_t* dest;
  const uint8_t* source;
  ptrdiff_t stride;
  int32_t width;
  int32_t rows;
  ZRCompactionRoad road;
  int32_t waves;
  int32_t waveEnds[kMaxWaves];
  int32_t chunksPerWave;
  int32_t bands;
  uint8_t* scratch;  // The bands' saved rows, one band's after another's; the caller's to set.
};

// The road for `cores`: in order on one core; otherwise waves when they reach the last row within
// kMaxWaves, else bands, one per core.
ZRCompaction zrPlanCompaction(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                              int32_t rows, int32_t cores);

// The scratch that the road needs: only bands take any.
int64_t zrCompactionScratchBytes(const ZRCompaction& plan);

// The stages of the road, and the chunks of each, which a caller may run in the stages of a
// zrRunStaged of its own beside other work.
int32_t zrCompactionStages(const ZRCompaction& plan);
int32_t zrCompactionChunks(const ZRCompaction& plan, int32_t stage);
void zrRunCompactionChunk(const ZRCompaction& plan, int32_t stage, int32_t chunk);

// Plans and runs the move on its own; scratch holds rows x width bytes.
void zrCompactRows(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                   int32_t rows, uint8_t* scratch, int32_t cores, ZRStagedRunner run = zrRunStaged);
