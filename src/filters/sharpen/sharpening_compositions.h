// Sharpeners and smoothers built from the passes of this folder: a signed detail image and its
// addition gated by the local amount of detail, unsharp masks by mode over Q10 low-pass pairs,
// two separable smoothings, and a box-blur unsharp mask with a difference threshold.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

struct ZRMaskedDetailJob {
  ZRGrayImage* image;
  const ZRGrayImage* detail;
  const ZRGrayImage* mask;
  int32_t skipFirstRow;  // Written by the splitter, not read.
  int32_t skipLastRow;
  int32_t lastRow;  // Inclusive.
  int32_t firstRow;
  float strength;
};

// b = clamp(128 + a - b, 108, 148) over rows firstRow to lastRow: the signed detail, +-20.
void zrDiffImageRows(const ZRGrayImage* a, ZRGrayImage* b, int firstRow, int lastRow);

// img += (detail - 128) x strength / 15 x g, g = |mask - 128| + 2 below 13 and 15 above: strong
// neighbourhood detail gets the full gain, flat areas 2/15 of it. In single precision, truncated.
void zrAddMaskedDetailRows(ZRGrayImage* img, const ZRGrayImage* detail, const ZRGrayImage* mask,
                           float strength, int firstRow, int lastRow);
void zrAddMaskedDetailBand(ZRMaskedDetailJob* job);
void zrAddMaskedDetail(ZRGrayImage* img, const ZRGrayImage* detail, const ZRGrayImage* mask,
                       float strength, int threads);

// Sharpens img in place with its box-blur detail, gated by that detail smoothed over 7 x 7. tmp
// has img's size. When its planes cannot be had img stays. The unnamed int is not read.
void zrSharpenWithMask(ZRGrayImage* img, ZRGrayImage* tmp, int window, float strength, int,
                       int threads);

// Linear unsharp masks: mode 3 [300 424 300] rows and [281 463 281] columns, 5 the Gaussian
// [101 246 330 246 101], 7 the seven-tap low-pass, others [56 250 412 250 56]. work has img's
// size and keeps the row pass; noiseLevel is not read.
void zrUnsharpByMode(ZRGrayImage* img, ZRGrayImage* work, int mode, float strength,
                     float noiseLevel, int threads);

// Mode 3 and 5: three-gain unsharp masks over [300 424 300] and the Gaussian; 7: the detail
// against the seven-tap low-pass, gated by that detail smoothed; others: the table unsharp mask
// over [56 250 412 250 56].
void zrStepUnsharpByMode(ZRGrayImage* img, ZRGrayImage* work, int mode, float strength,
                         float noiseLevel, int threads);

// img smoothed in place through work: [300 424 300] both ways in mode 3, else
// [56 250 412 250 56].
void zrSmoothByMode(ZRGrayImage* img, ZRGrayImage* work, int mode, int threads);

// img smoothed by the Gaussian five where the block weights ask, mixed in by weight / 16. The
// unnamed int is not read.
void zrMaskedGaussSmooth(ZRGrayImage* img, ZRGrayImage* work, const ZRGrayImage* weights, int,
                         int threads);

// dst = clamp(trunc(s + d x amount)), d = s - box blur where |d| exceeds the threshold, else 0.
// With edgeGate, pixels off the plane's rim keep s unless twice their anti-diagonal gradient
// exceeds 20. Nothing happens for a window below 1 or an amount of 0 or less. tmp has src's size
// and receives the blur; dst serves as scratch first.
void zrBoxUnsharpThreshold(int window, float amount, int threshold, int edgeGate,
                           const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp, int threads);
