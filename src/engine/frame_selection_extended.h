// A second family of frame selection that works on raw frames in their input layout and picks the
// reference brightness by majority. Nothing in the library calls it.
#pragma once

#include <cstdint>

// Where the frames of a burst are and how they are laid out: luma rows stride bytes (or 16-bit
// samples for types 17 to 19) apart.
struct ZRRawFrames {
  const uint8_t* const* frames;
  int32_t count;
  int32_t type;  // 8, 9, 11 (luma plane), 12, 13 (packed), 17 to 19 (16-bit samples).
  int32_t width;
  int32_t height;
  int32_t stride;
};

// How the selection weighs and judges.
struct ZRSelectionRules {
  int32_t brightnessMode;  // 1: the reference brightness by majority first.
  float tolerance;         // Of brightness; 0 skips the brightness tests.
  float sharpnessRatio;
  const int32_t* rects;  // rectCount records {x, y, width, height}, or null.
  int32_t rectCount;
  float rectWeight;
  int32_t hostBase;     // A valid index names the base.
  int32_t minimumPair;  // 1: with two or more frames, keep at least two.
};

// The sharpness (position weight 10000 / (d^2 + 10000) + 0.1, plus rectWeight inside the
// rectangles; with rectWeight of 1 or more only the rectangles count) and the mean brightness of
// one raw frame, on the grid of the selection.
void zrMeasureFrameYUV(const ZRRawFrames& frames, int32_t index, const ZRSelectionRules& rules,
                       float* sharpness, float* brightness);

// Zeroes the sharpness of the frames outside the brightness of the larger group (bright: at or
// above the mean). Returns the number zeroed.
int32_t zrBrightnessMajorityCheck(const float* brightness, float* sharpness, int32_t count,
                                  float tolerance);

// Takes as reference the brightness that has the most frames within the tolerance (ties to the
// sharper frame) and zeroes the sharpness of the frames outside it. Returns the reference
// brightness.
float zrBrightnessReferenceCheck(const float* brightness, float* sharpness, int32_t count,
                                 float tolerance, int32_t hostBase);

// The selection on measured frames: brightness, sharpness band or ratio, brightness against the
// base. order receives the frames, the kept ones first; *kept their number. Returns the base.
int32_t zrSelectFramesExtended(float* sharpness, const float* brightness, int32_t count,
                               int32_t wanted, int32_t* kept, int32_t* order,
                               const ZRSelectionRules& rules);

// Measures the frames (one part each on the worker pool) and selects among them. Leaves *kept 0
// when its arrays cannot be allocated.
void takeSharpestFramesFromOriginalYUV(const ZRRawFrames& frames, int32_t wanted, int32_t* kept,
                                       int32_t* order, const ZRSelectionRules& rules);
