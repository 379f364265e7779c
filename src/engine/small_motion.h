// The burst as a whole after motion solving: frames of a burst that barely moved are taken as
// perfectly aligned, and frames whose block fits are clearly worse than the rest are left out.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// When the median motion of the *count aligned frames is below a pixel, the frames that moved
// less are given identity transforms and the others are left out. Then the frames whose block
// error statistic (upper quartile, or the median with statisticFlag 1) reaches the burst's limit
// are left out too, unless keepAllCount > 0 and no frame is below the limit. The kept frames are
// compacted toward index 0; *count becomes their number. False, with an error logged and nothing
// changed, when its work arrays cannot be allocated: without the check the frames that it would
// leave out would be merged.
bool zrCheckIfVerySmallMotion(ZRLumenstackEngine* engine, const float* blockErrors, int32_t* count,
                              int32_t keepAllCount, int32_t statisticFlag, int32_t gridX,
                              int32_t gridY);
