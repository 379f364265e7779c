// The argument block of the passes that filter a plane band by band: the box blurs here, and the
// separable and masked filters of the sharpening code.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "base/work_split.h"

// One pass over rows (or columns) first to last, both inclusive. A driver fills first = 0 and last
// = height - 1 (or width - 1); each part's copy gets its own band from zrSplitRowBands. A band with
// first above last is empty.
template <class Image>
struct ZRRowBandJobOf {
  const Image* src;
  Image* dst;
  const ZRGrayImage* param2;  // The weight image of the masked passes.
  int32_t param3;             // The window of the box blurs.
  int32_t last;
  int32_t first;
  const int32_t* param6;  // The five taps of the passes whose taps the caller gives.
};

using ZRRowBandJob = ZRRowBandJobOf<ZRGrayImage>;
using ZRRowBandJob32 = ZRRowBandJobOf<ZRIntImage>;

// Gives part `part` of `parts` the band that starts at (per + 1) x part, per = max(last / parts,
// 1), and covers per + 1 indices; the last part, and a band that would pass `last`, end at `last`.
// Parts that start beyond `last` get last = -1. Bands never overlap. Returns the band's first
// index. `pooled` is not read.
template <class Image>
int32_t zrSplitRowBands(int32_t part, int32_t parts, int32_t /*pooled*/,
                        ZRRowBandJobOf<Image>* copy) {
  const ZRSpan band = zrInclusiveShare(part, parts, copy->last, 1);
  copy->first = band.first;
  copy->last = band.empty() ? -1 : band.last();
  return copy->first;
}

// zrSplitRowBands in the form that zrRunParallel takes.
template <class Job>
void zrSplitRowBandsOf(int part, int parts, bool /*pooled*/, Job& copy) {
  zrSplitRowBands(part, parts, 0, &copy);
}
