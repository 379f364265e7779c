// A noise-adaptive unsharp mask for images of three interleaved 16-bit channels holding 10-bit
// values (type 99): a [56 250 412 250 56] row pass into a work image, then a column pass that
// completes the low-pass and adds the detail back through a gain table that gives less gain to
// details at or below the noise level.
#pragma once

#include <cstdint>

#include "base/work_split.h"

inline constexpr int32_t kColor16ImageType = 99;

struct ZRColor16Image {
  int32_t width;  // Pixels of three samples.
  int32_t height;
  int32_t reserved;
  int32_t type;
  uint16_t* data;  // Rows of 3 x width samples, 0 to 1023.
};

struct ZRColor16Job {
  const ZRColor16Image* source;  // The row pass's source, or the row-passed image.
  ZRColor16Image* rowPassed;     // The row pass's destination.
  ZRColor16Image* image;         // Read and rewritten by the column pass.
  int32_t last;                  // Inclusive.
  int32_t first;
  float strength;
  float noiseLevel;
};

// Sharpens img in place when its type is 99: the rows on the calling thread, the columns on the
// pool for threads > 1. work has img's size and keeps the row pass. The first and last two rows
// take the plain linear gain.
void zrSharpenColor16(ZRColor16Image* img, ZRColor16Image* work, float strength, float noiseLevel,
                      int threads);

// The row pass alone: threads < 0 on -threads temporary threads, > 1 on the pool.
void zrSmoothColor16Rows(ZRColor16Image* img, ZRColor16Image* work, int threads);

// The column pass alone, as in zrSharpenColor16.
void zrTableUnsharpColor16Columns(ZRColor16Image* work, ZRColor16Image* img, float strength,
                                  float noiseLevel, int threads);

// Kernels over rows (columns) first to last, inclusive, and their bodies.
void zrSmoothColor16RowsKernel(const ZRColor16Image* src, ZRColor16Image* dst, int firstRow,
                               int lastRow);
void zrTableUnsharpColor16ColumnsKernel(const ZRColor16Image* rowPassed, ZRColor16Image* image,
                                        float strength, float noiseLevel, int firstCol,
                                        int lastCol);
void zrSmoothColor16RowsBody(ZRColor16Job* copy);
void zrTableUnsharpColor16ColumnsBody(ZRColor16Job* copy);

// Row bands of max(last / parts, 1) + 1 rows.
int zrSplitColor16Rows(int part, int parts, int flag, ZRColor16Job* copy);
// Column bands: even off the pool, the falling quarters on it.
int zrSplitColor16Columns(int part, int parts, int pooled, ZRColor16Job* copy);
int zrSplitColor16ColumnsEven(int part, int parts, ZRColor16Job* copy);
int zrSplitColor16ColumnsDecreasing(int part, int parts, ZRColor16Job* copy);
