// The three-pass chroma noise filter. Each pass makes every sample a weighted mean of its own
// unfiltered value and of five samples in a cross, weighed by how closely their U, V and guide
// (luma) values match, so colour noise goes while colour and luma edges stay:
//
//   pass 1  full-size source   -> half-size planes 1, neighbours `step` samples away
//   pass 2  half-size planes 1 -> half-size planes 2, at a shorter distance
//   pass 3  half-size planes 2 -> full-size result, an edge-preserving upsampling
//
// The 8-bit and the 16-bit (10-bit values) filters share the job record, the splitters
// (chroma_pass_job.h) and the weight rows; the 16-bit one lives in chroma_filter16.h.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "filters/chroma/chroma_pass_job.h"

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
