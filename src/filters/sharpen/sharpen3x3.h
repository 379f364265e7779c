// The fixed 3 x 3 sharpening of the post filter: centre 13, edge neighbours -2, diagonal ones -1,
// blended with the pixel by a weight that grows with the strength.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

struct ZRSharpen3x3Job {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  int32_t firstRow;
  int32_t endRow;  // One past the part's last row.
  float strength;
};

// dst = clamp((B c + A (13 c - 2 edges - diagonals)) >> 7) with A = trunc((0.02 + 0.01 strength) x
// 128) and B = 128 - A: an unsharp mask of gain A / 8 over the [1 2 1] x [1 2 1] smoothing, so even
// strength 0 sharpens a little. Rows mirror about the edge row (row -1 reads row 1), columns repeat
// the edge pixel. src and dst are different planes of src's size. Below 8 x 2 dst becomes a copy.
// threads <= 1 runs on the caller; more runs bands of at least two rows on the pool.
void zrSharpen3x3_13(const ZRGrayImage* src, ZRGrayImage* dst, float strength, int threads);

// Rows firstRow to endRow - 1 of dst; nothing when firstRow >= endRow. Reads source rows
// firstRow - 1 to endRow, within the plane.
void zrSharpen3x3Rows(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int endRow,
                      float strength);

void zrSharpen3x3Band(ZRSharpen3x3Job* job);

// Bands of the rows whose sizes differ by a row at most.
int zrSplitSharpenRows(int part, int parts, int flag, ZRSharpen3x3Job* copy);
