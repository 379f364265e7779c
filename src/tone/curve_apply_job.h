// The argument block of every curve and histogram job of the tone folder, and the splitter that all
// of them share.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Each job sets the fields its body reads; the rest stay zero. A body works on the chroma rows
// firstRow <= r < endRow.
struct ZRCurveApplyJob {
  ZRGrayImage* y;        // Luma plane; for a semi-planar job the whole buffer.
  ZRGrayImage* u;        // First chroma plane (Cb).
  ZRGrayImage* v;        // Second chroma plane (Cr).
  ZRGrayImage* weights;  // Blend weights of the gain kernel, or null.
  double curveParam;     // Exponent or knee level of the curve builders.
  float curveSlope;      // Slope of the knee curve.
  int32_t rgbMode;       // Non-zero: curves go through R, G and B.
  int32_t firstRow;
  int32_t endRow;
  int32_t strength;      // Strength level 0 to 10 of the curve builders.
  int32_t colourBoost;   // The chroma gain carries 1 + colourBoost / 20.
  const uint8_t* curve;  // 256 entries, or 768 clamp-extended ones for the table job.
  float shadowChroma;    // Above 1.1 it lowers the chroma gain of dark pixels.
  int32_t singleBuffer;  // Non-zero: y is one semi-planar buffer.
  int32_t blackPoint;    // Pre-stretch of the gamma curve.
  int32_t whitePoint;
};

// A job over all chroma rows of y, u and v, with curveParam 1 and everything else zero.
inline ZRCurveApplyJob zrPlanarCurveJob(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v) {
  ZRCurveApplyJob job{};
  job.y = y;
  job.u = u;
  job.v = v;
  job.curveParam = 1.0;
  job.endRow = u->height;
  return job;
}

// The job of the gain kernels: a 256-entry curve with its colour boost and shadow parameter.
inline ZRCurveApplyJob zrGainCurveJob(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v,
                                      const uint8_t* curve, int32_t strength, int32_t colourBoost,
                                      float shadowChroma) {
  ZRCurveApplyJob job = zrPlanarCurveJob(y, u, v);
  job.strength = strength;
  job.colourBoost = colourBoost;
  job.curve = curve;
  job.shadowChroma = shadowChroma;
  return job;
}

// endRow / parts rows for each part from 0, the last part taking the rest, as the caller's endRow
// stands. Returns parts - 1.
int zrSplitCurveRows(int part, int parts, bool pooled, ZRCurveApplyJob& job);

// Whether y is 2 or 4 times u in each direction (by y.width / u.width, every ratio but 4 counting
// as 2) and v has u's size, so that every chroma block lies inside all three planes. Logs under
// `caller` when not.
bool zrCheckChromaBlocks(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                         const char* caller);

// The luma block size of a chroma sample: 4 when y.width / u.width is 4, else 2. u.width > 0.
inline int32_t zrChromaBlockSize(const ZRGrayImage& y, const ZRGrayImage& u) {
  return y.width / u.width == 4 ? 4 : 2;
}
