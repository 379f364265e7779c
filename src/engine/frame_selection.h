// Which frames of a burst are merged and which one is the base: sharpness and brightness measured
// on a sparse grid of each stored luma plane, then the frame store reordered so that the base is
// in slot 0 and the kept frames follow it.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"

// How phase 1 weighs sharpness over the picture. Null pointers mean none.
struct ZRSelectionWeights {
  const float* regionWeights;  // 16: four columns by rows of a third of the height.
  float sharpnessRatio;
  const int32_t* weightRects;  // weightRectCount records {x, y, width, height}.
  int32_t weightRectCount;
  float rectWeight;
};

// Selects among the framesAdded frames. *count: in, the frames wanted (-2 asks for a pair); out,
// the frames kept, at most kMaxMergedFrames. A tolerance of 0 skips the brightness tests.
// brightnessMode 1 drops the frames outside the majority's brightness first. With
// releaseDropped 1 the dropped slots lose their engine storage and their records. A valid
// hostBaseFrameIndex is the base; the others are kept within a band of sharpness around it.
// Returns the base frame's index in the order of adding, or -1 (the store unchanged) when its
// working arrays cannot be allocated.
int32_t zrSelectFrames(ZRLumenstackEngine* engine, int32_t* count, float brightnessTolerance,
                       float sharpnessRatio, int32_t releaseDropped, int32_t brightnessMode,
                       const float* regionWeights, const int32_t* weightRects,
                       int32_t weightRectCount, float rectWeight, int32_t hostBaseFrameIndex);

// The grid's squared 8-pixel step responses, weighted by 100 / (distance to the centre + 100),
// per sample. 0 for an image without samples.
float zrCentreWeightedSharpness(const ZRGrayImage* image);

// The squared step responses weighted by the 4 x 4 region weight of their position, plus
// rectWeight inside the rectangles, per sample.
float zrRegionWeightedSharpness(const ZRGrayImage* image, const float* weights,
                                const int32_t* rects, int32_t rectCount, float rectWeight);

// value when (x, y) lies inside one of the rectangles {x, y, width, height} (edges included, the
// far edges x + width and y + height taken exactly for any int32 values), else 0.
float zrRectWeightAt(int32_t x, int32_t y, const int32_t* rects, int32_t rectCount, float value);

// The mean of the grid's samples; 0 for an image without samples.
float zrGridMeanBrightness(const ZRGrayImage* image);

// brightness / reference of two grid means. A reference of 0 makes every brighter frame infinitely
// brighter (and an equal one 1), without dividing by 0.
double zrBrightnessRatio(double brightness, double reference);

// The mean absolute step response of the grid. Nothing in the library calls it.
float zrGradientL1Sharpness(const ZRGrayImage* image);

// The index of the sharpest of count luma buffers of the engine's window size. Nothing in the
// library calls it.
int32_t zrFindSharpestFrame(const ZRLumenstackEngine* engine, uint8_t* const* lumaPlanes,
                            int32_t count);

// The tracking share of the work buffer for a width x height frame. Nothing in the library calls
// it.
int32_t zrTrackingWorkSize(int32_t width, int32_t height, int32_t variant, int32_t cores);
