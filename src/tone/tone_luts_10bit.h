// Tone tables and histograms for 10-bit samples (0 to 1023, chroma neutral at 512) held in 16 bits.
// Samples above 1023 count as 1023.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Clamps lowBoost and strength to 0..15 and colour to 0..10, estimates, and fills a luma and two
// chroma tables of subSteps x 1023 + 1 entries (entry e for the level e / subSteps). Returns the
// mean luma level; with subSteps below 1 the pointers stay null; when an allocation fails all three
// are null and the result is -1. The caller frees the tables with zrFree.
float zrBuildToneLuts_10Bit(int32_t lowBoost, int32_t strength, int32_t colour,
                            const ZRGray16Image* y, const ZRGray16Image* u, const ZRGray16Image* v,
                            uint16_t** lumaTable, uint16_t** chromaTableU, uint16_t** chromaTableV,
                            int32_t subSteps, double* gammaOut, double* lumaGainOut);

// Low and high levels from the luma percentiles of the strength, a luma gain, a chroma gain bounded
// by the chroma spread (u and v may both be null) and a gamma. Returns the mean luma level.
float zrEstimateToneParams_10Bit(int32_t lowBoost, int32_t strength, int32_t colour,
                                 const ZRGray16Image* y, const ZRGray16Image* u,
                                 const ZRGray16Image* v, int32_t* low, int32_t* high,
                                 double* lumaGainOut, float* chromaGainOut, double* gammaOut);

// Every 16th sample of the plane read as one run: the mean, the first level above 1 - fraction of
// the samples (1023 when none) and one more than the last level below fraction of them (left
// alone when none).
void zrHistogramStats_10Bit(const ZRGray16Image* img, int32_t* mean, int32_t* high, int32_t* low,
                            float fraction);

// A 1024-entry tone curve of strength 0 to 10 through seven knots between fixed output levels and
// the percentiles of every 16th sample of every 16th row.
void zrCreateToneCurve_10Bit(int32_t strength, const ZRGray16Image* image, uint16_t table[1024]);
