// The luma half of the filter stage: moving-object noise reduction, a 3 x 3 sharpening, one
// edge-preserving noise filter chosen by the engine's selectors, and a second sharpening.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"

// Filters src (the merged luma plane) into dst, which may be src itself or the output's luma.
// The stages work in two views of workBuffer of src's size; noiseFactor steers the last
// sharpening and blockWeightMask every filter. False, with an error logged, when the moving-object
// smoothing found no memory.
bool zrPostFilter(ZRLumenstackEngine* engine, ZRGrayImage* src, ZRGrayImage* dst, int32_t antialias,
                  float noiseFactor, ZRGrayImage* blockWeightMask);

// Re-lays the plane's rows in place from a pitch of its width to width + extraCols, last row
// first. The bytes between the rows keep what they held.
void zrAddPaddingToYChannel(ZRGrayImage* plane, int32_t extraCols);

// Rearranges four buffer pointers so that the current image, the output and two temporaries never
// share pixels where a filter would read and write the same ones. Nothing in the library calls it.
void zrPickDistinctBuffers(ZRGrayImage** current, ZRGrayImage** out, ZRGrayImage** tmpA,
                           ZRGrayImage** tmpB);
