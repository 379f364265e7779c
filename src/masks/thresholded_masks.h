// The de-ghosting weight maps: every kept frame, aligned onto the base frame at the working scale,
// is compared with the base frame and its image is overwritten with a map of 0 where the two agree
// rising to 5 where they differ, with soft edges. The same pass gives each frame's difference
// fraction, by which the caller drops frames, and the burst's motion level.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "masks/ghost_mask_jobs.h"

enum ZRThresholdedMaskMode : int32_t {
  kThresholdedMaskPlain = 0,
  kThresholdedMaskSaturation = 1,     // Clipped highlights matched between the two images.
  kThresholdedMaskSaturationAlt = 2,  // The same as 1.
  kThresholdedMaskSteep = 3,  // Differences turn into mask values more steeply at low motion.
};

// Base value x 256 + frame value -> trunc(clamp(128 + k |base - frame|, 1, 255)) in single
// precision; 128 means that the two agree. The functions below take its first byte.
inline constexpr int32_t kDifferenceLutSize = 65'536;
using ZRDifferenceLut = uint8_t[kDifferenceLutSize];

// Fills a difference table with k = factor / divisor.
void zrBuildDifferenceLut(float divisor, float factor, uint8_t* lut);

// Samples every second pixel of every second row from (x0 + 1, y0 + 1), below x1 - 1 and y1 - 1.
// rec[v + 1] counts the value v, rec[0] the values of 252 and more, and rec[256 + i] = rec[1] + ...
// + rec[i] for i = 1 .. 256 (so rec[257 + t] counts the values up to t). Returns the sample count.
uint32_t zrHistogramWithSaturation(uint32_t rec[513], const ZRGrayImage* img, const ZRRect* rect);

// The burst's difference level: the median over a grid of about 20 x 20 samples of the region of
// sum over the frames of |base - frame|, weighted by the base pixel's ZRIntensityDiffWeights entry,
// divided by count. Samples where the base pixel or frame 0's pixel is at least limit are skipped.
// 0 when count is below 1 or no sample is taken.
float zrMedianWeightedDifference(const ZRGrayImage* base, ZRGrayImage* const* frames, int32_t count,
                                 const ZRRect* region, int32_t limit);

// What the fraction steps below return, with one error line, when they cannot run: no share of an
// image is negative, so a caller cannot take it for a measurement.
inline constexpr float kFractionFailed = -1.0f;

// Box-blurs src horizontally into tmp1 and vertically into tmp2 with the window, and returns the
// share of the pixels of rows [y0, y1) and columns [x0, x1) whose blurred value exceeds 128 +
// threshold. A temporary that is null is made with src's size and released at the end; a given one
// must have src's size. kFractionFailed (with a log line) when src or the rectangle is missing or a
// temporary cannot be had; 0 for an empty area.
float zrBlurredExceedFraction(ZRGrayImage* src, ZRGrayImage* tmp1, ZRGrayImage* tmp2,
                              int32_t window, int32_t threshold, const ZRRect* rect, int32_t cores);

// One frame's map, built in place of the frame image; returns its difference fraction.
//
// The working interior is columns [max(x0, 1), x1 - 3) by rows [max(y0, 1), y1 - 3) of the region
// (limited to the image). Outside it the base image and the frame are set to 0. The difference
// table `lut` turns each pixel pair into a difference around 128, which is smoothed, thresholded to
// the mask value (5, or 16 in variant 1), opened by `openWindow`, then dilated by 27, hole-filled
// and eroded by 17, so every marked area grows by 5 pixels; a 7-pixel box blur gives the map 0..5.
// The fraction is the share of the region where that difference, blurred over 7 % of the image's
// smaller side, exceeds 128 + fractionThreshold.
//
// variant 0 (and 4) is the engine's; variant 1 matches saturated highlights and needs lut2, the
// table of a half-size difference, and ends with a marked band around the mask instead of the
// closing and the blur. Other variants are refused.
//
// buffer: 2 w h bytes of scratch (plus (w / 2) x (h / 2) in variant 1), which the hole filling
// then reuses: it must also hold zrHoleFillWorkSize(w, h) bytes.
//
// When the region leaves no interior, nothing can be compared: the frame's map is all 5 and the
// fraction 1.0, a share that drops the frame. When the step cannot run (its scratch image or a
// step of the saturation variant gets no memory, or the arguments or the variant are unusable) it
// returns kFractionFailed after one error line, and the frame's map is not to be used.
float kynnystaKuva(ZRGrayImage* base, ZRGrayImage* frame, const uint8_t* lut, const uint8_t* lut2,
                   const ZRRect* region, uint8_t* buffer, int32_t variant,
                   int32_t fractionThreshold, int32_t openWindow, int32_t cores);

// The saturation modes of zrCalculateThresholdedImages, once it has allocated lut and halfLut: the
// motion level from the largest median difference of any one frame, then per frame a difference
// table whose highlights are neutralised by the two histograms, and that frame's map. Returns the
// motion level, or 0.0 when the per-frame table cannot be allocated or a frame's map cannot be
// built (then every fraction is 1.0 and the maps are not to be used).
float zrThresholdedImagesMatchingSaturation(ZRGrayImage* base, ZRGrayImage** frames, int32_t count,
                                            const ZRRect* region, uint8_t* buffer, float g,
                                            uint8_t* lut, uint8_t* halfLut, float* outFractions,
                                            int32_t fractionThreshold, float cap, float* outMedians,
                                            int32_t cores);

// Builds the weight maps of count frames (same size as base) against base, writes each fraction to
// outFractions[i] (when given) and returns the motion level X, 2.5 .. 10 in the engine's modes.
//
// g is the de-ghosting factor: the difference table has k = g / X. The motion level comes from
// m = zrMedianWeightedDifference: mode 0 gives X = max(m, 0.1)^1.2, mode 3 X = m min(m, 2) up to 8,
// both limited to 2.5 .. 10; the saturation modes 1 and 2 take the largest median of any one frame,
// write it to outMedians[i], and limit X to 2.5 .. cap, then to 10. In modes 0 and 3 outMedians
// (when given) receives m for every frame. scale is the full frame's width over the working width:
// above 4 the first opening of mode 0 uses window 2 instead of 3. iso is not read.
//
// buffer holds bufferSize bytes, at least what kynnystaKuva needs. On more than one core the
// engine's modes build as many maps at once as there are cores and the buffer has room for
// (zrGhostMasksOnPool); with room for only one they are built one after another. The results are
// the same.
//
// Returns 0.0, with every fraction 1.0, when memory is short for any step of any frame or the
// arguments are unusable (one line is logged, and no frame is built after the one that failed);
// the maps are then not to be used, and the caller fails rather than drop the frames.
float zrCalculateThresholdedImages(ZRGrayImage* base, ZRGrayImage** frames, int32_t iso,
                                   int32_t count, const ZRRect* region, uint8_t* buffer,
                                   int64_t bufferSize, float g, int32_t mode, float* outFractions,
                                   int32_t fractionThreshold, float scale, float cap,
                                   float* outMedians, int32_t cores);
