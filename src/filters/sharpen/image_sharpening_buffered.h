// The rounded image sharpening computed in two passes through a buffer of vertically blurred rows,
// one sample at a time, for 8-bit planes and for 16-bit planes of 10-bit samples. Every tap is
// clamped into the plane. The formulas are those of zrImageSharpening, with the weight of each
// pixel's own 8 x 8 block.
#pragma once

#include "base/gray_image.h"

// The interior rows 3 to h - 4 with the mode's five taps, then the three rows at each edge with
// the seven taps whatever the mode; results in 0..1023. Below 6 rows dst becomes a copy.
void zrImageSharpening16(const ZRGray16Image* src, ZRGray16Image* dst, const ZRGrayImage* weights,
                         float strength, float noiseLevel, int mode);

// Rows firstRow to endRow - 1, the range kept two rows (three for seven taps) inside the plane.
// Mode 6 blurs with [19 19 52 19 19], others with [7 31 52 31 7]. A buffer that cannot be had is
// logged and nothing is written.
void zrSharpenRowsBuffered16(const ZRGray16Image* src, ZRGray16Image* dst,
                             const ZRGrayImage* weights, float strength, float noiseLevel, int mode,
                             int firstRow, int endRow);
void zrSharpenRowsBuffered(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                           float strength, float noiseLevel, int mode, int firstRow, int endRow);
void zrSharpenRowsBuffered7Tap(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                               float strength, float noiseLevel, int firstRow, int endRow);

// Rows 0 to 2 and h - 3 to h - 1 with [16 16 20 24 20 16 16]; nothing below 6 rows.
void zrSharpenEdgeBands16(const ZRGray16Image* src, ZRGray16Image* dst, const ZRGrayImage* weights,
                          float strength, float noiseLevel);
void zrSharpenEdgeBands(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                        float strength, float noiseLevel);
