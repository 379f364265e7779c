// The chroma half of the filter stage: the colour noise of the merged U and V planes removed by
// the three-pass chroma filter, guided by the merged luma.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"

// Filters srcU and srcV into dstU and dstV (the sources' size) with the colour-noise-reduction
// strength; 0 only copies, and nothing when the destinations are the sources. The filter works
// in four quarter planes at the start of workBuffer. mode 2 is taken as 1.
void zrFilterChroma(ZRLumenstackEngine* engine, const ZRGrayImage* guide, const ZRGrayImage* srcU,
                    const ZRGrayImage* srcV, ZRGrayImage* dstU, ZRGrayImage* dstV, int32_t mode,
                    const ZRGrayImage* blockWeightMask);

// zrFilterChroma for planes of 16-bit samples, its four work planes allocated for the call; the
// planes are copied unfiltered when they cannot be had.
void zrFilterChroma16(ZRLumenstackEngine* engine, const ZRGray16Image* guide,
                      const ZRGray16Image* srcU, const ZRGray16Image* srcV, ZRGray16Image* dstU,
                      ZRGray16Image* dstV, int32_t mode, const ZRGrayImage* blockWeightMask);

// A box blur of one plane whose radius grows with the strength and the plane's size, through
// tmp. Nothing in the library calls it.
void zrBoxFilterChroma(ZRLumenstackEngine* engine, const ZRGrayImage* src, ZRGrayImage* dst,
                       ZRGrayImage* tmp);
