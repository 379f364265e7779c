// Closing up a plane's rows inside the buffer that holds them: the rows of a crop window, `stride`
// bytes apart, become dense rows at the buffer's start, as a frame taken in place keeps its
// planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/work_split.h"

// Moves `rows` rows of `width` bytes within one buffer: row r goes from source + r x stride to
// dest + r x width. The rows move towards the buffer's start: source >= dest and stride >= width.
// Only the destination rows are written; every other byte of the buffer keeps its value. On more
// than one core the rows move in parallel, in bands that wait for the bands below them only where
// a band's destination covers source bytes not yet read; the few rows of a band that lie under the
// next band's destination are read into `scratch` (room for rows x width bytes) before any row
// moves. On one core no scratch is used.
void zrCompactRows(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                   int32_t rows, uint8_t* scratch, int32_t cores);

// The rows that zrCompactRowsBeforeBands leaves, `rows`, shared among `bands` bands. They move in
// two passes: zrSaveBandTails over every band, and only once all of those have run, zrMoveBands
// over every band. Each pass may run as parts of a parallel loop, each part with bands of its own.
// The saved rows lie in `scratch`, one band's after another's: zrBandTailBytes bytes in all.
struct ZRRowBands {
  uint8_t* dest;
  const uint8_t* source;
  ptrdiff_t stride;
  int32_t width;
  ZRSpan rows;
  int32_t bands;
  uint8_t* scratch;
};

// The first part of zrCompactRows, which a caller with other work to do in parallel can run in
// the same loops: on one core it moves every row; on more it moves the rows that can go in waves,
// one parallel loop each, and returns the rest in up to `cores` bands. Bands of no rows (rows
// empty, bands 0) when nothing is left. scratch is the caller's to set before the passes.
ZRRowBands zrCompactRowsBeforeBands(uint8_t* dest, const uint8_t* source, ptrdiff_t stride,
                                    int32_t width, int32_t rows, int32_t cores);

// The scratch that the two passes over `bands` need.
int64_t zrBandTailBytes(const ZRRowBands& bands);

// The first pass over the bands in bandsOfPart: reads the rows whose sources reach into the next
// band's destination into scratch. Writes nothing but scratch.
void zrSaveBandTails(const ZRRowBands& bands, ZRSpan bandsOfPart);

// The second pass: moves the bands' rows into place, the saved ones from scratch.
void zrMoveBands(const ZRRowBands& bands, ZRSpan bandsOfPart);

// The end of the rows from `first` on that can all be written at once without touching the source
// of row `first` or of any later row, for sources that only grow: rows below r have written
// nothing past destEnd0 + r x destStep, and row first's source starts at sourceStart0 + first x
// sourceStep (offsets from any one origin). From first (not even row first can) to rows.
int32_t zrRowsBelowSource(ptrdiff_t destEnd0, ptrdiff_t destStep, ptrdiff_t sourceStart0,
                          ptrdiff_t sourceStep, int32_t first, int32_t rows);

// zrRowsBelowSource when that wave is worth a parallel loop of its own: it takes the rest, or at
// least an eighth of the rows still to write. Otherwise first.
int32_t zrNextWave(ptrdiff_t destEnd0, ptrdiff_t destStep, ptrdiff_t sourceStart0,
                   ptrdiff_t sourceStep, int32_t first, int32_t rows);
