// Adapts a 64-knot tone curve (entry k the output for input level 4k) to a frame that has already
// been through it: the frame is measured as it was before the curve, and a new curve is built.
#pragma once

#include <cstdint>

// Writes out by mode: 0 and 1 a gamma curve from the histogram's median (mode 1 also stretches
// from its black and white points), blended with `in` by blend 0 to 10; 2 a clipped equalisation;
// 3 the contrast stretch curve; 4, 5 and 6 the fixed gammas 0.5, 0.75 and 1. strength (0 to 10)
// weighs the estimate or the equalisation. Other modes write nothing. in and out may be one array.
void zrBuildContrastCurve64(const uint8_t* data, int32_t, int32_t width, int32_t height,
                            const uint8_t in[64], uint8_t out[64], int32_t blend, int32_t mode,
                            int32_t strength);

// Sends each level back through the inverse of the curve and counts every 8th pixel of every 8th
// row of the frame.
void zrHistogramThroughInverseCurve(const uint8_t* data, int32_t width, int32_t height,
                                    const uint8_t curve[64], int32_t hist[256], int32_t* count);

// Black and white levels and the gamma that sends the median to 0.5 (0 when the median does not
// lie strictly between the black and white levels). Returns the gamma, also stored in *gamma.
float zrEstimateStretchGamma(const int32_t hist[256], int32_t count, int32_t, int32_t mode,
                             int32_t strength, float* gamma, int32_t* black, int32_t* white);

// An equalisation table of the inverted histogram, clipped at a share of the samples that grows
// with strength. Too few samples give the identity.
void zrInverseCurveEqualizeLut(int32_t strength, const uint8_t* data, int32_t width, int32_t height,
                               const uint8_t curve[64], uint8_t table[256]);

// Blends the gamma curve of black, white and gamma with `in` by blend 0 to 10.
void zrBlendGammaCurve64(const uint8_t in[64], uint8_t out[64], int32_t blend, int32_t, int32_t,
                         float gamma, int32_t black, int32_t white);
