// 3 x 3 smoothing of 8-bit planes, whole or inside a rectangle: the binomial kernel
// [1 2 1] x [1 2 1] / 16 and the centre-weighted kernel [1 6 1] x [1 6 1] / 64.
//
// Only pixels inside the rectangle are written, and the rectangle's edges act as the plane's: a
// neighbour outside it is replaced by the edge sample itself. Columns are taken in groups of 16
// from x0, computed with halving additions (vertical first, then horizontal):
//   binomial         v = h(r(above, below), centre), out = h(r(v left, v right), v)
//   centre-weighted  v = h(h(r(above, below), centre), centre), likewise across,
// with r(a, b) = (a + b + 1) >> 1 and h(a, b) = (a + b) >> 1. The width mod 16 columns at the
// right end use the exact sums, (corners + 2 edges + 4 centre) >> 4 and
// (corners + 6 edges + 36 centre) >> 6, truncated. So the result is the same for any thread count.
//
// Source and destination are distinct planes of the same width (their row stride); the rectangle
// (inclusive corners) must lie inside both, or nothing is written.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// The argument block of the banded drivers. The splitter rewrites rect.y0, rect.y1 and the flags.
struct ZRSmoothBandJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  ZRRect rect;
  int32_t topInterior;     // The band's first two rows belong to the band above.
  int32_t bottomInterior;  // The band's last row belongs to the band below.
};

// The binomial kernel over the whole plane. When the width is not a multiple of 16, the exact
// scalar pass then recomputes the last width mod 16 columns as a rectangle of their own, so the
// first of them takes itself as its left neighbour. threads above 1 uses the worker pool.
void zrSmooth3x3Binomial(const ZRGrayImage* src, ZRGrayImage* dst, int32_t threads);

// The binomial and centre-weighted kernels inside rect. threads above 1 splits the rows into bands
// on the worker pool; fewer than four rows, or threads of 1 or less, run on the caller.
void zrSmooth3x3BinomialRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                             int32_t threads);
void zrSmooth3x3Weighted161Rect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                                int32_t threads);

// One band of rect. With both flags 0 the band is the whole rectangle. With topInterior set, rows
// y0 and y0 + 1 are only read; with bottomInterior set, row y1 is only read. Nothing is done unless
// y1 - y0 - bottomInterior >= 2 x topInterior.
void zrSmooth3x3BinomialBand(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                             int32_t topInterior, int32_t bottomInterior);
void zrSmooth3x3Weighted161Band(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                                int32_t topInterior, int32_t bottomInterior);

// Gives part `part` of `parts` rows that overlap the neighbouring bands by three, so that each row
// of the rectangle is written by exactly one band: per = max((y1 - y0) / parts, 2), the band
// starts at y0 + (per - 1) x part and spans per + 2 rows, the last part runs to y1, and bands that
// start at or after y1 - 2 are empty (y1 = -1).
void zrSplitSmoothBands(int32_t part, int32_t parts, int32_t pooled, ZRSmoothBandJob* copy);

// The exact sums over every pixel of rect, with every neighbour outside it replaced by the edge
// sample; nothing is vectorised. topInterior leaves row y0 unwritten, as the row above the others;
// bottomInterior writes row y1 with the row below the rectangle as its lower neighbour.
void zrSmooth3x3BinomialScalar(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                               int32_t topInterior, int32_t bottomInterior);
void zrSmooth3x3Weighted161Scalar(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                                  int32_t topInterior, int32_t bottomInterior);
