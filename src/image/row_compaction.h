// Closing up a plane's rows inside the buffer that holds them: the rows of a crop window, `stride`
// bytes apart, become dense rows at the buffer's start, as a frame taken in place keeps its
// planes.
#pragma once

#include <cstddef>
#include <cstdint>

// Moves `rows` rows of `width` bytes within one buffer: row r goes from source + r x stride to
// dest + r x width. The rows move towards the buffer's start: source >= dest and stride >= width.
// Only the destination rows are written; every other byte of the buffer keeps its value. On more
// than one core the rows move in parallel, in bands that wait for the bands below them only where
// a band's destination covers source bytes not yet read; the few rows of a band that lie under the
// next band's destination are read into `scratch` (room for rows x width bytes, at the same
// offsets as their destinations) before any row moves. On one core no scratch is used.
void zrCompactRows(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                   int32_t rows, uint8_t* scratch, int32_t cores);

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
