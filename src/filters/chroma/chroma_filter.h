// The three-pass chroma noise filter. Each pass makes every sample a weighted mean of its own
// unfiltered value and of five samples in a cross, weighed by how closely their U, V and guide
// (luma) values match, so colour noise goes while colour and luma edges stay:
//
//   pass 1  full-size source   -> half-size planes 1, neighbours `step` samples away
//   pass 2  half-size planes 1 -> half-size planes 2, at a shorter distance
//   pass 3  half-size planes 2 -> full-size result, an edge-preserving upsampling
//
// The 8-bit and the 16-bit (10-bit values) filters share the job record, the splitters and the
// weight rows; the 16-bit one lives in chroma_filter16.h.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// The argument block of each pass. Rows and columns are full-size chroma positions unless named
// otherwise. Pointers in the record point into the caller's planes or the driver's frame.
template <class Sample>
struct ZRChromaFilterJobOf {
  int32_t step;                // Neighbour distance in full-size samples; passes 2 and 3 halve it.
  int32_t firstRow;            // Even; set per part by the splitter.
  int32_t endRow;              // Even, exclusive.
  int32_t guideWidth;          // The guide's row stride.
  int32_t width;               // W, the row stride of the full-size chroma planes.
  int32_t height;              // H', the chroma height rounded down to even.
  int32_t maskWidth;           // The mask's row stride, or 0 without a mask.
  int32_t guideScale;          // Guide columns (and rows) per chroma column.
  int32_t maskScale;           // 16.16 factor from chroma to mask coordinates, or 0 without a mask.
  int32_t tail;                // Columns at a row's right end that the pass computes one by one.
  const uint8_t* weightRows;   // Three rows of 9 knots.
  const uint8_t* weightSteps;  // Three rows of 8 knot-to-knot drops.
  const Sample* origU;         // The unfiltered source, in every pass.
  const Sample* origV;
  const Sample* guide;
  const Sample* inU;  // What the pass reads its neighbours from.
  const Sample* inV;
  Sample* outU;  // What it writes; pass 3's may be origU and origV themselves.
  Sample* outV;
  const uint8_t* mask;  // The block weight mask, or one zero byte.
};

using ZRChromaFilterJob = ZRChromaFilterJobOf<uint8_t>;
using ZRChromaFilterJob16 = ZRChromaFilterJobOf<uint16_t>;

// The sigmas and the weight class that a strength and a mode give.
struct ZRChromaSettings {
  float sigmaLow;       // For mask levels 0..3.
  float sigmaHigh;      // For mask levels 4 and above.
  int32_t weightClass;  // 1..5: the weight rows' knots lie 2^class sample values apart.
};

// Sigma tables, indexed by the whole part of the strength.
inline constexpr int32_t kChromaSigmaLow[11] = {1, 2, 4, 7, 11, 15, 18, 21, 24, 27, 30};
inline constexpr int32_t kChromaSigmaLowMode3[11] = {1, 2, 3, 5, 7, 8, 9, 10, 15, 20, 30};
inline constexpr int32_t kChromaSigmaHigh[11] = {4, 10, 12, 14, 16, 20, 23, 26, 29, 32, 35};
inline constexpr int32_t kChromaSigmaHighMode3[11] = {6, 7, 10, 12, 13, 14, 15, 17, 21, 27, 35};

// The 8-bit filter's settings: sigmas interpolated between the table entries on either side of
// the strength, clamped to 0..10. Mode 3 takes the Mode3 tables.
ZRChromaSettings zrChromaSettings(float strength, int mode);

// The 16-bit filter's settings: the entries at the strength's whole part, without interpolation.
ZRChromaSettings zrChromaSettings16(float strength, int mode);

// Filters srcU and srcV, guided by `guide`, into dstU and dstV; all five planes are 8-bit. The
// destinations may be the sources. srcV and the destinations are the size W x H of srcU; the guide
// is at least W wide, and guideScale = guide width / W (1, 2 or 4) of its rows and columns stand
// for one chroma sample. The four work planes hold (W >> 1) x (H >> 1) samples each, rows packed
// W >> 1 apart, and are overwritten. The mask, or null, picks per region which weight row applies.
// `mode` 1 or 3 shortens the steps and 3 also takes the Mode3 sigma tables; `strength` runs from
// 0 to 10. An odd last column or row copies its neighbour. Planes smaller than 2 x 2, and planes
// that the arguments do not describe consistently, are copied unfiltered (the latter with a log
// line); planes too narrow for the vector stretches are filtered one sample at a time.
void zrChromaFilterThreePass(const ZRGrayImage* guide, const ZRGrayImage* srcU,
                             const ZRGrayImage* srcV, ZRGrayImage* dstU, ZRGrayImage* dstV,
                             ZRGrayImage* halfU1, ZRGrayImage* halfV1, ZRGrayImage* halfU2,
                             ZRGrayImage* halfV2, const ZRGrayImage* mask, int mode, float strength,
                             int cores);

// The splitter of every pass, in both sample widths: the guided split on the worker pool, the
// even split elsewhere. Both keep the bounds even.
template <class Sample>
void zrChromaSplitRows(int part, int parts, bool pooled, ZRChromaFilterJobOf<Sample>& job);

// The even split: shares of about the same size.
template <class Sample>
void zrChromaSplitRowsEven(int part, int parts, ZRChromaFilterJobOf<Sample>& job);

// The guided split: the early parts get the most rows.
template <class Sample>
void zrChromaSplitRowsGuided(int part, int parts, ZRChromaFilterJobOf<Sample>& job);

// The pass bodies, one per pass and weight class. Each handles the row pairs firstRow, firstRow +
// 2, ... below endRow: passes 1 and 2 write half-size row y / 2 of outU and outV, pass 3 the
// full-size rows y and y + 1 (columns 0 .. 2 x (W >> 1) - 1).
void zrChromaPass1Class1(ZRChromaFilterJob* job);
void zrChromaPass1Class2(ZRChromaFilterJob* job);
void zrChromaPass1Class3(ZRChromaFilterJob* job);
void zrChromaPass1Class4(ZRChromaFilterJob* job);
void zrChromaPass1Class5(ZRChromaFilterJob* job);
void zrChromaPass2Class1(ZRChromaFilterJob* job);
void zrChromaPass2Class2(ZRChromaFilterJob* job);
void zrChromaPass2Class3(ZRChromaFilterJob* job);
void zrChromaPass2Class4(ZRChromaFilterJob* job);
void zrChromaPass2Class5(ZRChromaFilterJob* job);
void zrChromaPass3Class1(ZRChromaFilterJob* job);
void zrChromaPass3Class2(ZRChromaFilterJob* job);
void zrChromaPass3Class3(ZRChromaFilterJob* job);
void zrChromaPass3Class4(ZRChromaFilterJob* job);
void zrChromaPass3Class5(ZRChromaFilterJob* job);
