// The steps by which the saturation-matching modes of the mask builder differ from the engine's.
// The engine never selects these modes.
#pragma once

#include <cstdint>

#include "base/block_processing.h"
#include "base/gray_image.h"

// Pixels at or above this level count as clipped highlights.
inline constexpr uint8_t kSaturatedLevel = 252;

// The argument block of zrNeutraliseSaturationEdges.
struct ZRSaturationEdgeJob {
  const uint8_t* base;
  const uint8_t* frame;
  uint8_t* difference;
  int32_t width;
  int32_t left;
  int32_t right;  // Columns [left, right) and rows [top, bottom) are the interior.
  int32_t top;
  int32_t bottom;
  const uint8_t* lut;  // Not read.
};

// For the rows of the block from the interior's top and the columns left + 1 .. right - 2: where
// the base or the frame is clipped, the difference is set to agreement (128) unless all eight
// neighbours are clipped in both. The block's rows must stay below the interior's last.
void zrNeutraliseSaturationEdges(const ZRBlockRecord* block, void* job);

// zrNeutraliseSaturationEdges over the interior, in blocks of rows on the worker pool. False, with
// one error line, when the blocks could not be laid out: nothing is then neutralised.
bool zrNeutraliseSaturationEdgesOf(const ZRGrayImage& base, const ZRGrayImage& frame,
                                   ZRGrayImage* difference, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom, int32_t cores);

// The difference image A and the half-size difference H of the interior, from rows taken in pairs:
// the first row of each pair gives H one pixel per pixel pair (lut2 of its left pixel where both
// values are at most 220, else 128) and A both pixels; the second row gives A its pixel pairs.
// H is set to 128 outside the interior's half.
void zrHalfSizeDifference(const ZRGrayImage& base, const ZRGrayImage& frame, const uint8_t* lut,
                          const uint8_t* lut2, ZRGrayImage* difference, ZRGrayImage* half,
                          int32_t left, int32_t top, int32_t right, int32_t bottom);

// The argument block of zrMarkNearMask: the mask and its blurred copy, as pixel arrays.
struct ZRNearMaskJob {
  uint8_t* mask;
  const uint8_t* blurred;
};

// Treats the block's rows y0 .. y1 as pixel indices: mask |= 16 where blurred > 2.
void zrMarkNearMask(const ZRBlockRecord* block, void* job);

// The final stage of the saturation variant: blurs the mask into a (horizontally) and b
// (vertically) with the window, then marks every pixel near the mask with 16. False, with one error
// line, when the blocks could not be laid out: nothing is then marked.
bool zrMarkAroundMask(ZRGrayImage* mask, ZRGrayImage* a, ZRGrayImage* b, int32_t window,
                      int32_t cores);
