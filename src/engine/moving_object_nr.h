// Moving-object noise reduction: where the merge left frames out, the merged luma keeps more
// noise. The plane is smoothed and the smoothed values blended back inside the 8 x 8 blocks that
// the block weight mask marks, in proportion to the block's weight.
#pragma once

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
};

// The first step of the post filter: on the merged luma plane, with a strength chosen by
// filterIterations (from 3 on); nothing with one frame.
void additionalMovingObjectNR(ZRLumenstackEngine* engine);

// MO_NR on views of the plane's size laid at workA and workB.
void zrMovingObjectNR(const ZRGrayImage* plane, ZRGrayImage* blockWeightMask, float strength,
                      int32_t cores, uint8_t* workA, uint8_t* workB);

// The smoothing into workA, then the blend back into image, which must wait for the whole of
// workA. strength picks the 5-tap kernel (2, 4 and 6 have their own; any other the weakest) and
// the blend factor trunc(256 / (30 - strength)).
void MO_NR(ZRGrayImage* image, ZRGrayImage* blockWeightMask, ZRGrayImage* workA, ZRGrayImage* workB,
           float strength, int32_t cores);

// The same on 10-bit samples, block by block on the calling thread; nothing happens when its two
// planes cannot be had.
void zrMovingObjectNR16(ZRGray16Image* image, const ZRGrayImage* blockWeightMask, float strength);

// The splitter of both phases, and their bodies.
void zrSplitMoNrRows(int32_t part, int32_t parts, int32_t flag, ZRMoNrJob* job);
void zrMoNrFilterRows(ZRMoNrJob* job);
void zrMoNrUpdateRows(ZRMoNrJob* job);
