// The second halves of separable unsharp masks: a column pass over the row-passed image A that
// completes the low-pass and writes B + gain x (B - low-pass) back into B, the image the row pass
// read. Linear kernels use one gain; three-gain kernels give a quarter, a half or all of it by the
// detail's size against the noise level; the table kernel looks the detail up in a gain table.
#pragma once

#include "base/gray_image.h"
#include "filters/sharpen/separable_filter.h"

// Kernels over columns firstCol to lastCol, inclusive, of A and B (same size). Linear: gain
// trunc(256 x strength) / 256 everywhere, noiseLevel unread. Three-gain: the full gain on the rows
// whose taps fold, elsewhere a quarter up to 0.75 x noise, a half up to 1.5 x noise. Table: the
// first and last two rows linear, the others through a table without knee, capped at 255.
void zrUnsharpLowpassQ10Columns7TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                          float noiseLevel, int firstCol, int lastCol);
void zrUnsharpGaussQ10Columns5TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                        float noiseLevel, int firstCol, int lastCol);
void zrUnsharpSmoothQ10Columns5TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                         float noiseLevel, int firstCol, int lastCol);
// With [281 463 281], which sums to 1,025: a flat region can lose a level.
void zrUnsharpSoftQ10Columns3TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                       float noiseLevel, int firstCol, int lastCol);
void zrStepUnsharpLowpassQ10Columns7TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                              float noiseLevel, int firstCol, int lastCol);
void zrStepUnsharpGaussQ10Columns5TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                            float noiseLevel, int firstCol, int lastCol);
void zrStepUnsharpTriQ10Columns3TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                          float noiseLevel, int firstCol, int lastCol);
void zrTableUnsharpSmoothQ10Columns5TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                              float noiseLevel, int firstCol, int lastCol);

void zrUnsharpLowpassQ10Columns7TapBody(ZRColumnBandJob* copy);
void zrUnsharpGaussQ10Columns5TapBody(ZRColumnBandJob* copy);
void zrUnsharpSmoothQ10Columns5TapBody(ZRColumnBandJob* copy);
void zrUnsharpSoftQ10Columns3TapBody(ZRColumnBandJob* copy);
void zrStepUnsharpLowpassQ10Columns7TapBody(ZRColumnBandJob* copy);
void zrStepUnsharpGaussQ10Columns5TapBody(ZRColumnBandJob* copy);
void zrStepUnsharpTriQ10Columns3TapBody(ZRColumnBandJob* copy);
void zrTableUnsharpSmoothQ10Columns5TapBody(ZRColumnBandJob* copy);

// Whole-plane drivers: threads > 1 on the pool in column bands, otherwise on the caller. The
// masked ones pass the caller's flag on in every variant.
void zrUnsharpLowpassQ10Columns7Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                    float noiseLevel, int threads);
void zrUnsharpGaussQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                  float noiseLevel, int threads);
void zrUnsharpSmoothQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                   float noiseLevel, int threads);
void zrUnsharpSoftQ10Columns3Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                 float noiseLevel, int threads);
void zrStepUnsharpLowpassQ10Columns7Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                        float noiseLevel, int threads);
void zrStepUnsharpGaussQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                      float noiseLevel, int threads);
void zrStepUnsharpTriQ10Columns3Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                    float noiseLevel, int threads);
void zrTableUnsharpSmoothQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                        float noiseLevel, int threads);
void zrMaskedUnsharpSmoothQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                         float noiseLevel, const ZRGrayImage* weights, int flag,
                                         int threads);
void zrMaskedUnsharpFlatQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                       float noiseLevel, const ZRGrayImage* weights, int flag,
                                       int threads);
void zrMaskedUnsharpWideQ10Columns7Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                       float noiseLevel, const ZRGrayImage* weights, int flag,
                                       int threads);
void zrMaskedUnsharpBoxQ10Columns9Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                      float noiseLevel, const ZRGrayImage* weights, int flag,
                                      int threads);
void zrMaskedUnsharpTriQ10Columns3Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                      float noiseLevel, const ZRGrayImage* weights, int threads);
