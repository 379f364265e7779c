// Products, scales and crops of 3 x 3 transforms and of the per-block grids that alignment fills,
// and the valid-area crop that narrows with each accepted frame.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"

// The row-major product a x b; each element is summed from 0 over k = 0, 1, 2. out may not alias.
void zrMultiply3x3(const ZRTransform3x3& a, const ZRTransform3x3& b, ZRTransform3x3* out);

// out1 = a x b2 and out2 = c x b1. The outputs may not alias the inputs.
void zrComposeMatrixPair(const ZRTransform3x3* a, const ZRTransform3x3* b1,
                         const ZRTransform3x3* b2, const ZRTransform3x3* c, ZRTransform3x3* out1,
                         ZRTransform3x3* out2);

// scale = diag(b / a, d / c, 1) and inverse = diag(1 / (b / a), 1 / (d / c), 1).
void zrMakeScaleMatrixPair(ZRTransform3x3* scale, ZRTransform3x3* inverse, float a, float b,
                           float c, float d);

// The crop {x0..x1, y0..y1} zoomed to outW x outH by s = min of the two size ratios:
// outputToInput = [s, 0, x0; 0, s, y0] and inputToOutput its inverse.
void zrCropScaleMatrices(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t outW, int32_t outH,
                         ZRTransform3x3* outputToInput, ZRTransform3x3* inputToOutput);

// Folds the crop {x0..x1, y0..y1} and its zoom to outW x outH into every block of `frames` layers:
// to-reference becomes frame -> output (F x T) and to-frame output -> frame (T x G). The layer
// after the last frame receives F and G themselves in every block.
void zrApplyCropScaleToBlockTransforms(ZRTransform3x3* toReference, ZRTransform3x3* toFrame,
                                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t outW,
                                       int32_t outH, int32_t frames, int32_t gridX, int32_t gridY);

// Halves the translations of one 4 x 4 grid in both directions.
void zrHalveBlockTranslations(ZRTransform3x3* toReference, ZRTransform3x3* toFrame);

// Pure scale grids (16 blocks each) from an input of inW x inH, cut to the output's aspect with an
// even size, to outW x outH. gridA maps input to output, gridB back; scale and inverse are the
// plain size ratios. The crop size is the cut size less 4. The Full form leaves that 4 out.
void zrBuildOutputScaleBlockTransforms(ZRTransform3x3* gridA, ZRTransform3x3* gridB,
                                       ZRTransform3x3* scale, ZRTransform3x3* inverse, int32_t inW,
                                       int32_t inH, int32_t outW, int32_t outH, int32_t* cropW,
                                       int32_t* cropH);
void zrBuildOutputScaleBlockTransformsFull(ZRTransform3x3* gridA, ZRTransform3x3* gridB,
                                           ZRTransform3x3* scale, ZRTransform3x3* inverse,
                                           int32_t inW, int32_t inH, int32_t outW, int32_t outH);

// Maps the frame's edges (widened by W / 10 along them) through its frame -> reference blocks.
// Returns 0 and leaves the crop when an edge moved in by more than 2.5% x factor of the size, or a
// mapped edge is not finite; otherwise narrows the crop to the mapped edges and returns 1.
int32_t zrUpdateValidCrop(const ZRTransform3x3* blocks, int32_t gridX, int32_t gridY, int32_t width,
                          int32_t height, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1,
                          float factor);

// Identity in every block of both grids, and error 0.
void zrResetBlockTransforms(ZRTransform3x3* gridA, ZRTransform3x3* gridB, float* errors,
                            int32_t gridX, int32_t gridY);

// Divides the translations of `frames` layers of a and b (and of the extra layer when extraLayer
// >= 1), and of frames + 1 layers of c and d when c is given.
void zrDivideBlockTranslations(ZRTransform3x3* gridA, ZRTransform3x3* gridB, ZRTransform3x3* gridC,
                               ZRTransform3x3* gridD, int32_t gridX, int32_t gridY, int32_t frames,
                               int32_t extraLayer, int32_t divisor);

// Multiplies the crop and the translations of `frames` layers of both grids by 4.
void zrScaleCropAndTranslationsBy4(ZRTransform3x3* gridA, ZRTransform3x3* gridB, int32_t frames,
                                   int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1,
                                   int32_t gridX, int32_t gridY);

// Correlation of A's samples at ax, ax + step, .. <= ax1 by ay .. <= ay1 with B's at the same
// offsets from (bx, by), both addressed with A's width: C / (n max(devA, devB)^2). 0 when either
// deviation is 1 or less, or when a sample would lie outside its image.
float zrRegionSimilarity(const ZRGrayImage* a, const ZRGrayImage* b, int32_t ax, int32_t bx,
                         int32_t ay, int32_t by, int32_t ax1, int32_t ay1, int32_t step);
