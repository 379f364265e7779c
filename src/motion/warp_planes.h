// The plane and weight-map tables that every multi-frame warp takes.
#pragma once

#include "base/gray_image.h"

// N inputs, then the output, one record after another. Every input is addressed with the width of
// entry 0 as its row stride and clamped to entry 0's size; the output with the width of entry N.
using ZRWarpPlaneTable = ZRGrayImage;

// One 8-bit weight map per input, all addressed with the width of map 0. Byte w gives its input
// the weight 5 - w, bytes above 5 counting as 5, unless a warp says otherwise.
using ZRWarpWeightMaps = const ZRGrayImage* const*;
