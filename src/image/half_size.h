// Halving 8-bit planes in each direction. Row stride = width for every plane here.
//
// The 2 x 2 averages write dst->height rows of dst->width outputs, as the caller set them (normally
// half the source's, rounded down); output (x, y) averages source pixels 2x, 2x + 1 of rows 2y and
// 2y + 1, so dst->width may be at most src->width / 2 and dst->height at most src->height / 2. They
// change no record. Source and destination must not overlap.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// The argument block of zrHalfSizeImageParallel; each part's copy has both views cut to its band.
struct ZRHalfSizeJob {
  ZRGrayImage srcView;
  ZRGrayImage dstView;
};

// The 2 x 2 average, in bands of rows when threads is 2 or more. A source below 32 columns takes
// the truncating average, a wider one the grouped one (zrHalfSizeAverage). A source of one row, or
// a destination larger than half the source, writes nothing.
void zrHalfSizeImageParallel(const ZRGrayImage* src, ZRGrayImage* dst, int32_t threads);

// The smoother half size with weights [1 3 3 1] in each direction, on the calling thread: output
// (x, y) weighs source columns 2x - 1 .. 2x + 2 of rows 2y - 1 .. 2y + 2, sum >> 6. The source
// counts as exactly 2 (width / 2) by 2 (height / 2) pixels, indices outside repeating its edge, so
// an odd last row or column is never read. Writes height / 2 rows of width / 2 outputs from
// dst->data on, reading none of dst's sizes; a source below 2 rows writes nothing.
void zrHalfSizeImage(const ZRGrayImage* src, ZRGrayImage* dst);

// The same in bands of output rows on `cores` threads; a small image runs on the calling thread.
void zrHalfSizeImageBands(const ZRGrayImage* src, ZRGrayImage* dst, int32_t cores);

// Output rows firstRow up to endRow of zrHalfSizeImage alone, for drivers that share out bands
// themselves; every row has the bytes that the whole image gives it.
void zrHalfSizeImageRows(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstRow,
                         int32_t endRow);

// (a + b + c + d) >> 2 for every output.
void zrHalfSizeAverageNarrow(const ZRGrayImage* src, ZRGrayImage* dst);

// Whole groups of 16 outputs from the left: (((a + b) >> 1) + ((c + d) >> 1) + 1) >> 1; the
// dst->width mod 16 outputs after them: (a + b + c + d + 2) >> 2.
void zrHalfSizeAverage(const ZRGrayImage* src, ZRGrayImage* dst);

// What a band of zrHalfSizeImageParallel runs: by source width, as described there.
void zrHalfSizeAverageDispatch(const ZRGrayImage* src, ZRGrayImage* dst);

// Bands of e source rows, e = (src height / parts) rounded down to even and at least 2, starting
// at part x e; the last part, and a band that reaches the last row, end at the source's last row.
// Each band's destination starts at its source start / 2 and has half its rows, at most those the
// destination has left. Bands past the end get no rows. `pooled` is not read.
void zrSplitHalfSizeBands(int32_t part, int32_t parts, int32_t pooled, ZRHalfSizeJob* copy);

// Runs one band: nothing for a band of fewer than two source rows.
void zrHalfSizeParallelBody(ZRHalfSizeJob* copy);

// The vector groups alone: the grouped average, and the plain decimation to pixel (2x, 2y), over
// whole groups of 16 outputs of each row; the rest of every row is left unwritten. The source must
// be exactly twice as wide as the destination and at least twice as high. The prefetching form
// reads ahead of its rows and wants a destination width that is a multiple of 16.
void zrHalfSizeAverageBlocks(const ZRGrayImage* src, ZRGrayImage* dst);
void zrHalfSizeAverageBlocksPrefetch(const ZRGrayImage* src, ZRGrayImage* dst);
void zrHalfSizeDecimateBlocks(const ZRGrayImage* src, ZRGrayImage* dst);
void zrHalfSizeDecimateBlocksUnsigned(const ZRGrayImage* src, ZRGrayImage* dst);
