// The engine's ghost masks of a whole burst at once, on the worker pool: every frame's map is built
// as kynnystaKuva builds it, step by step, with each step split into bands of rows (or of columns
// for the vertical blurs) and the bands of a group of frames dealt out as one list. Each frame of a
// group has planes of its own in the caller's buffer, so the frames never wait for one another
// within a step; a group holds no more frames than there are cores, in no more of the buffer than
// one frame built alone would use, so that the memory follows the work that runs at once, not the
// length of the burst. The base frame is framed once, before the first step. The hole filling is
// a labelling in row order and stays whole, one frame after another, in the group's planes.
// The maps, the fractions and the log lines are those of kynnystaKuva frame after frame, for any
// number of cores.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// The mask value that the engine's modes threshold to, and with which its maps end.
inline constexpr uint8_t kGhostMaskValue = 5;

// What the map's steps share with kynnystaKuva.
inline constexpr uint8_t kDifferenceAgree = 128;
inline constexpr uint8_t kPlainMaskThreshold = 133;
inline constexpr int32_t kClosingDilation = 27;
inline constexpr int32_t kClosingErosion = 17;
inline constexpr int32_t kMapBlurWindow = 7;
inline constexpr float kFractionBlurShare = 0.07f;

// The region limited to the image; it may come out empty.
ZRRect zrClippedRegion(const ZRRect& region, const ZRGrayImage& img);

// Where the differences are computed: columns [left, right) by rows [top, bottom) of the region
// (already limited to the image).
struct ZRMaskInterior {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;

  bool empty() const { return right <= left || bottom <= top; }
};
ZRMaskInterior zrMaskInteriorOf(const ZRRect& area);

// The fraction window of an image: 7 % of its smaller side.
int32_t zrFractionBlurWindow(const ZRGrayImage& img);

// Rows [first, end) of the difference image a over the interior columns [left, right): a = lut[base
// x 256 + frame].
void zrDifferenceRows(const ZRGrayImage& base, const ZRGrayImage& frame, const uint8_t* lut,
                      ZRGrayImage* a, int32_t left, int32_t right, int32_t first, int32_t end);

// Rows [first, end) over columns [left, right): frame = value where smoothed exceeds threshold,
// else 0.
void zrThresholdRows(const ZRGrayImage& smoothed, ZRGrayImage* frame, int32_t left, int32_t right,
                     int32_t first, int32_t end, uint8_t threshold, uint8_t value);

// The maps of variant 0 for count frames against base, as kynnystaKuva(base, frames[i], lut,
// nullptr, region, buffer, 0, fractionThreshold, openWindow, cores) for each i in turn, with the
// fractions in fractions[i] (when given). All their scratch is in the bufferSize bytes of buffer,
// and no more of it than kynnystaKuva uses, max(2 w h, zrHoleFillWorkSize(w, h)) bytes, after a
// few records: up to `cores` frames are built at once, as many as have 2 w h bytes each there, and
// their holes are filled one frame after another. It takes no memory of its own. Returns false,
// having changed nothing, when the buffer cannot hold that or the region leaves no interior; the
// caller then builds the maps frame by frame.
bool zrGhostMasksOnPool(ZRGrayImage* base, ZRGrayImage* const* frames, int32_t count,
                        const uint8_t* lut, const ZRRect* region, uint8_t* buffer,
                        int64_t bufferSize, int32_t fractionThreshold, int32_t openWindow,
                        int32_t cores, float* fractions);
