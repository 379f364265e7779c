// Curve builders and the parallel jobs that apply them to YUV images in place. A curve is applied
// either to the luma (each luma pixel takes curve[Y], the block's chroma comes from the curved
// colour of its top-left pixel) or in RGB (each pixel goes to R, G and B, through the curve and
// back; the block's chroma comes from its bottom-right pixel). The colour conversion is BT.601
// full range in Q8 with a blue coefficient of 434.
//
// Three-plane forms: u and v of one size, y 2 or 4 times that (by y.width / u.width, every ratio
// but 4 counting as 2); the RGB form leaves the rows of ratio 4 alone. Semi-planar forms: width x
// height luma bytes followed by height / 2 rows of width / 2 chroma pairs. All work on chroma rows
// firstRow <= r < endRow; luma outside whole blocks is not touched.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "tone/curve_apply_job.h"

// ---- Jobs ----

// The gamma curve trunc(255 (i / 255)^gamma), after it (when strength > 0) a stretch of
// blackPoint..whitePoint, applied to the luma or, with rgbMode, in RGB. gamma >= 0.
void zrApplyCurvesJob(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t, double gamma,
                      int32_t strength, int32_t rgbMode, int32_t blackPoint, int32_t whitePoint,
                      int32_t cores);

// A logistic S-curve of strength 0 to 10 after a gamma pre-map, on one semi-planar buffer whose
// chroma pairs are Cb then Cr.
void zrApplyCurvesSemiPlanarJob(uint8_t* data, int32_t width, int32_t height, int32_t, double gamma,
                                int32_t strength, int32_t rgbMode, int32_t cores);

// The caller's 768-byte clamp-extended curve in RGB on a 4:2:0 image.
void zrApplyRgbToneLutYuv420(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t, double,
                             const uint8_t* table, int32_t cores);

// A two-segment knee curve on an NV21 image: the level knee / slope goes to 192, the rest of the
// range into the top 64 levels. The chroma pairs (Cr then Cb) are read from srcChroma and written
// behind the image's luma.
void zrApplyKneeCurveJob(ZRGrayImage* image, const uint8_t* srcChroma, double slope, double knee,
                         int32_t cores);

// ---- Bodies ----

void zrCurveBuildApplyBody(ZRCurveApplyJob& job);
void zrRgbLutBody(ZRCurveApplyJob& job);
void zrKneeCurveBody(ZRCurveApplyJob& job);
void zrToneGainByLumaBody(ZRCurveApplyJob& job);

// ---- Kernels ----

void zrGammaCurvePlanar(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                        int32_t endRow, double gamma, int32_t strength, int32_t rgbMode,
                        int32_t blackPoint, int32_t whitePoint);

void zrSigmoidCurveSemiPlanar(uint8_t* data, int32_t width, int32_t height, int32_t firstRow,
                              int32_t endRow, double gamma, int32_t strength, int32_t rgbMode);

// y is the NV21 image; u.data the chroma source; v.data where the new chroma goes.
void zrKneeCurveNV21(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                     int32_t endRow, double knee, float slope);

void zrApplyRgbLutPlanar(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                         int32_t endRow, const uint8_t* table);
