// Moving-object noise reduction: where the merge left frames out, the merged luma keeps more
// noise. The plane is smoothed and the smoothed values blended back inside the 8 x 8 blocks that
// the block weight mask marks, in proportion to the block's weight.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"

// The argument block of both phases: the filter phase splits image rows, the update phase mask
// rows.
struct ZRMoNrJob {
  int32_t firstRow;
  int32_t endRow;  // Exclusive.
  float strength;
  ZRGrayImage* image;  // Filtered in place.
  ZRGrayImage* workA;  // Receives the smoothed image.
  ZRGrayImage* workB;  // Carried, not read.
  const ZRGrayImage* blockWeightMask;
  // Set by a part of the filter phase that found no memory; read after the join.
  std::atomic<bool>* outOfMemory = nullptr;
};

// The first step of the post filter: on the merged luma plane, with a strength chosen by
// filterIterations (from 3 on); nothing with one frame. False when the smoothing found no memory:
// the blocks that hold moving objects would keep the noise of fewer frames.
bool additionalMovingObjectNR(ZRLumenstackEngine* engine);

// MO_NR on views of the plane's size laid at workA and workB.
bool zrMovingObjectNR(const ZRGrayImage* plane, ZRGrayImage* blockWeightMask, float strength,
                      int32_t cores, uint8_t* workA, uint8_t* workB);

// The smoothing into workA, then the blend back into image, which must wait for the whole of
// workA. strength picks the 5-tap kernel (2, 4 and 6 have their own; any other the weakest) and
// the blend factor trunc(256 / (30 - strength)). False when rows could not be smoothed for want
// of memory; those rows are then left as they were.
bool MO_NR(ZRGrayImage* image, ZRGrayImage* blockWeightMask, ZRGrayImage* workA, ZRGrayImage* workB,
           float strength, int32_t cores);

// The same on 10-bit samples, block by block on the calling thread; false, with nothing changed,
// when its two planes cannot be had.
bool zrMovingObjectNR16(ZRGray16Image* image, const ZRGrayImage* blockWeightMask, float strength);

// The splitter of both phases, and their bodies.
void zrSplitMoNrRows(int32_t part, int32_t parts, int32_t flag, ZRMoNrJob* job);
void zrMoNrFilterRows(ZRMoNrJob* job);
void zrMoNrUpdateRows(ZRMoNrJob* job);
