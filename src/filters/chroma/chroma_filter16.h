// The three-pass chroma filter for 16-bit planes that hold 10-bit samples: the same passes as the
// 8-bit filter, every output computed one at a time.
#pragma once

#include "base/gray_image.h"
#include "filters/chroma/chroma_filter.h"

// As zrChromaFilterThreePass, with 16-bit guide, chroma and work planes and an 8-bit mask. The
// strength's whole part picks the sigmas, without interpolation.
void zrChromaFilterThreePass16(const ZRGray16Image* guide, const ZRGray16Image* srcU,
                               const ZRGray16Image* srcV, ZRGray16Image* dstU, ZRGray16Image* dstV,
                               ZRGray16Image* halfU1, ZRGray16Image* halfV1, ZRGray16Image* halfU2,
                               ZRGray16Image* halfV2, const ZRGrayImage* mask, int mode,
                               float strength, int cores);

// The pass bodies, one per pass and weight class, as their 8-bit twins.
void zrChromaPass1Class1_16(ZRChromaFilterJob16* job);
void zrChromaPass1Class2_16(ZRChromaFilterJob16* job);
void zrChromaPass1Class3_16(ZRChromaFilterJob16* job);
void zrChromaPass1Class4_16(ZRChromaFilterJob16* job);
void zrChromaPass1Class5_16(ZRChromaFilterJob16* job);
void zrChromaPass2Class1_16(ZRChromaFilterJob16* job);
void zrChromaPass2Class2_16(ZRChromaFilterJob16* job);
void zrChromaPass2Class3_16(ZRChromaFilterJob16* job);
void zrChromaPass2Class4_16(ZRChromaFilterJob16* job);
void zrChromaPass2Class5_16(ZRChromaFilterJob16* job);
void zrChromaPass3Class1_16(ZRChromaFilterJob16* job);
void zrChromaPass3Class2_16(ZRChromaFilterJob16* job);
void zrChromaPass3Class3_16(ZRChromaFilterJob16* job);
void zrChromaPass3Class4_16(ZRChromaFilterJob16* job);
void zrChromaPass3Class5_16(ZRChromaFilterJob16* job);
