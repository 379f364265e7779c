// Pieces of the single-call pipeline that run after its merge: the reference and output
// entries of the plane tables, the second filter phase with its 16-bit post filter, the chroma
// filtering with tone shaping and output writing, and a preset tone curve. Nothing in the
// library's processing runs them; they share the engine fields and filters of the two phases.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"
#include "image/yuv_image.h"

// Entry alignedFrameCount of each given table becomes the base slot's record and the entry after
// it a plane of the same size in the working image. U and V may be null.
void zrSetReferenceAndOutputPlanes(ZRLumenstackEngine* engine, ZRGrayImage* y, ZRGrayImage* u,
                                   ZRGrayImage* v);

// The post filter into the output, then the chroma, tone and output writing.
void zrFilterPhase2(ZRLumenstackEngine* engine, ZRYUVMultiPlaneImage* out);

// The post filter of 16-bit planes: moving-object noise reduction, the 10-bit range filter into a
// temporary and the detail filter into dst. Nothing happens when the temporary cannot be had.
void zrPostFilter16(ZRLumenstackEngine* engine, ZRGray16Image* src, ZRGray16Image* dst,
                    float noiseFactor, ZRGrayImage* weights);

// The chroma filter into the work planes, the tone curve or the histogram stretch, the luma rows
// laid out with the input's extra columns, and the chroma written into out.
void zrFinishChromaAndOutput(ZRLumenstackEngine* engine, ZRYUVMultiPlaneImage* out);

// Blends the preset brightening curve into the identity by presetCurveStrength / 10 and applies
// it in RGB to a planar 4:2:0 image.
void zrApplyPresetToneCurve(ZRLumenstackEngine* engine, uint8_t* y, uint8_t* u, uint8_t* v,
                            int32_t width, int32_t height);
