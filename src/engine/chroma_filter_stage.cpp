/*
 * Smooths the colour noise of chroma planes by the engine's colorNoiseReduction, in 8-bit or
 * 16-bit samples. Each routine first decides whether there is anything to filter and otherwise
 * copies source to destination, so the destination holds a picture on either path. The copy is
 * skipped when both share one buffer, because memcpy may not be given overlapping memory.
 */
#include "engine/chroma_filter_stage.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_filter16.h"
#include "image/box_blur.h"

void zrFilterChroma(ZRLumenstackEngine* e, const ZRGrayImage* guide, const ZRGrayImage* srcU,
                    const ZRGrayImage* srcV, ZRGrayImage* dstU, ZRGrayImage* dstV, int32_t mode,
                    const ZRGrayImage* mask) {
  const float strength = e->colorNoiseReduction;
  if (strength == 0.0f) {
    if (dstU->data != srcU->data) std::memcpy(dstU->data, srcU->data, srcU->area());
    if (dstV->data != srcV->data) std::memcpy(dstV->data, srcV->data, srcV->area());
    return;
  }
  if (mode == 2) mode = 1;
  const ZRProfileScope timer("kromafiltteri uusi ja paska");
  const int32_t halfWidth = srcU->width >> 1;
  const int32_t halfHeight = srcU->height >> 1;
  const ptrdiff_t quarter = static_cast<ptrdiff_t>(halfWidth) * halfHeight;
  ZRGrayImage work[4];
  // The four planes lie end to end: for 2000 x 1500 chroma each is 1000 x 750, at offsets 0,
  // 750000, 1500000 and 2250000. Halving rounds down, so together they never exceed the area of
  // srcU.
  for (int32_t i = 0; i < 4; ++i) work[i] = {halfWidth, halfHeight, e->workBuffer + i * quarter};
  zrChromaFilterThreePass(guide, srcU, srcV, dstU, dstV, &work[0], &work[1], &work[2], &work[3],
                          mask, mode, strength, e->cores);
}

void zrFilterChroma16(ZRLumenstackEngine* e, const ZRGray16Image* guide, const ZRGray16Image* srcU,
                      const ZRGray16Image* srcV, ZRGray16Image* dstU, ZRGray16Image* dstV,
                      int32_t mode, const ZRGrayImage* mask) {
  const auto copy = [&] {
    if (dstU->data != srcU->data) std::memcpy(dstU->data, srcU->data, 2 * srcU->area());
    if (dstV->data != srcV->data) std::memcpy(dstV->data, srcV->data, 2 * srcV->area());
  };
  const float strength = e->colorNoiseReduction;
  if (strength == 0.0f) return copy();
  if (mode == 2) mode = 1;
  const ZRProfileScope timer("kromafiltteri uusi ja paska");
  ZROwnedPlane<uint16_t> work[4];
  for (ZROwnedPlane<uint16_t>& plane : work) {
    // One failed plane is enough to give up the filter. The caller gets no status, only the log
    // line and unfiltered chroma.
    if (!plane.tryAllocate(srcU->width >> 1, srcU->height >> 1)) {
      zrLogError("Memory allocation failed: zrFilterChroma16");
      return copy();
    }
  }
  zrChromaFilterThreePass16(guide, srcU, srcV, dstU, dstV, &work[0], &work[1], &work[2], &work[3],
                            mask, mode, strength, e->cores);
}

void zrBoxFilterChroma(ZRLumenstackEngine* e, const ZRGrayImage* src, ZRGrayImage* dst,
                       ZRGrayImage* tmp) {
  const float strength = e->colorNoiseReduction;
  // Strength 1.6 on a 4000 x 3000 plane gives 6.4, so radius 6. Strength 0.2 on a 2000 x 1500
  // plane gives 0.4, which truncates to 0 and is raised to 1 below.
  int32_t radius =
      zrTruncToInt(strength * static_cast<float>(std::max(src->width, src->height)) * 0.001f);
  if (strength > 0.0f && radius < 1) radius = 1;
  if (radius == 0) {
    if (dst->data != src->data) std::memcpy(dst->data, src->data, src->area());
    return;
  }
  {
    const ZRProfileScope timer("yhden filtterointi boksilla");
    zrBoxBlurHorizontal(src, tmp, radius, e->cores);
  }
  const ZRProfileScope timer("yhden filtterointi boksilla");
  // Reads what the horizontal pass left in tmp, so the two passes cannot be swapped or overlapped.
  zrBoxBlurVertical(tmp, dst, radius, e->cores);
}
