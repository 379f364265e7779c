// A one-input warp of a rectangle of a plane through one transform, split by rows over the
// parallel-for. Nothing in a burst calls it.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"

struct ZRWarpSingleRowsJob {
  int32_t firstRow;  // This part's rows, inclusive; set by the splitter.
  int32_t lastRow;
  const ZRGrayImage* input;
  const ZRGrayImage* output;
  const ZRTransform3x3* forwardMaps;  // Handed on, never read.
  const ZRTransform3x3* sampleMaps;   // Output to input.
  int32_t x0;                         // Output columns, inclusive.
  int32_t x1;
  int32_t samplingCode;  // 1 bilinear, anything else nearest.
  int32_t rectFirstRow;  // All the rows, which set the positions and steps of every part.
  int32_t rectLastRow;
};

// Warps output columns x0 to x1 of rows firstRow to lastRow from `input` through sampleMaps.
// Positions outside the input read its nearest edge sample. The result does not depend on `cores`.
// Returns 0, or 1 with a log line and nothing written when a plane or the transform is missing or
// the rectangle leaves the output.
int32_t zrWarpSingleRows(const ZRGrayImage* input, const ZRGrayImage* output,
                         const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                         int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow,
                         int32_t samplingCode, int32_t cores);

void zrWarpSingleRowsBody(ZRWarpSingleRowsJob& job);

// Cuts firstRow to lastRow into runs of an even number of rows, about (rows / parts) each, so that
// the kernel's row pairs stay together; the last part takes the rest.
void zrWarpSingleSplit(int part, int parts, bool pooled, ZRWarpSingleRowsJob& job);
