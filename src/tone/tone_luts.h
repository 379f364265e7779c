// Tone tables that the merge applies while it blends. A table for scale S has 255 x S + 1 entries;
// entry i is the output for the blended value i / S, so that one lookup both finishes the average
// of S frames and applies the curve. Tables come from zrMalloc; the caller frees them with zrFree.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Measures a frame and derives its curve: black and white points from the luma percentiles of the
// dynamic-range strength D, a luma gain and, with chroma planes, a chroma gain bounded by the
// chroma spread, chroma offsets, and a gamma that is reported but not applied. u and v are given
// together or both null. Returns the mean luma level. The luma is sampled two bytes in 32.
float zrEstimateToneParams(int32_t lowBoost, int32_t dynamicRange, int32_t colour,
                           const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                           int32_t* black, int32_t* white, float* gain, float* chromaGain,
                           float* gamma, int32_t* offsetU, int32_t* offsetV);

// Clamps the strengths (lowBoost and dynamicRange to 0..15, colour to 0..10, percent to 0..100),
// estimates, writes the gamma and (when gainOut is not null) the luma gain, and fills a luma table
// and, when u and v are given, two chroma tables, all of 255 x lumaScale + 1 entries; chromaScale
// (1 to lumaScale) sets the chroma tables' resolution. Returns the mean luma level, or -1 with the
// three pointers null when an allocation fails or the arguments are unusable (logged).
float zrBuildToneLuts(int32_t lowBoost, int32_t dynamicRange, int32_t colour, int32_t percent,
                      const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                      uint8_t** lutY, uint8_t** lutU, uint8_t** lutV, int32_t lumaScale,
                      int32_t chromaScale, double* gammaOut, double* gainOut);

// zrBuildToneLuts with one scale for all three tables.
float zrCreateToneLuts(int32_t lowBoost, int32_t dynamicRange, int32_t colour, int32_t percent,
                       const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                       uint8_t** lutY, uint8_t** lutU, uint8_t** lutV, int32_t scale,
                       double* gammaOut, double* gainOut);

// A luma table of 255 x scale + 1 entries that also raises the stretched level to the gamma.
// Strengths clamp to 0..10. *lut stays null when the allocation fails or scale is below 1.
void zrCreatePowerToneLut(int32_t lowBoost, int32_t dynamicRange, const ZRGrayImage* y,
                          uint8_t** lut, int32_t, int32_t, int32_t scale);

// A sibling estimate: a luma gain (at most 5) from the luma percentiles and the spread of an
// interleaved chroma plane of the frame, and a brightness target for the strength `target`
// (0 to 10). Returns the mean luma level.
float zrEstimateToneTarget(int32_t target, int32_t dynamicRange, const ZRGrayImage* y,
                           const uint8_t* chroma, float* gainOut, float* targetOut);
