// The post filter's unsharp mask: one pass that blurs, cores the detail by the noise level, gains
// it with a soft limit and mixes the result with the source by an 8 x 8 block weight.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "filters/sharpen/unsharp_pixel.h"

struct ZRImageSharpeningJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  const ZRGrayImage* weights;  // Null for none.
  int32_t firstRow;
  int32_t endRow;  // One past the part's last row.
  float strength;
  int32_t mode;
  float noiseLevel;
};

// dst = the source sharpened with gain 256 x strength / 256 over a separable blur whose taps the
// mode picks (6: [19 19 52 19 19], 7: [16 16 20 24 20 16 16], else [7 31 52 31 7]), details
// within 1.5 x noiseLevel / 4 levels smoothed by 0.4, and half the gained detail limited to 15
// levels. The weight m of a pixel's 8 x 8 block (0 to 16, larger counting as 16) keeps m / 16 of
// the source. Near the top and bottom the vertical taps mirror about the row itself; columns
// 0 to 8n - 1 (n = width / 8) clamp into that range, and the width mod 8 last columns use a
// one-sided horizontal blur of their own row with the weight of block n - 1. src and dst are
// different planes of one size; below 8 x 4 (8 x 6 in mode 7) dst becomes a copy.
void zrImageSharpening(const ZRGrayImage* src, ZRGrayImage* dst, const ZRBlockWeightMask* weights,
                       float strength, float noiseLevel, int mode, int threads);

// Bands from firstRow to endRow whose sizes differ by a row at most; with fewer rows than parts
// some parts get none.
int zrSplitImageSharpeningRows(int part, int parts, int flag, ZRImageSharpeningJob* copy);

// The job's rows firstRow to endRow - 1, every column.
void zrImageSharpeningRows(ZRImageSharpeningJob* job);
