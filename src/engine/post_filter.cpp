/*
 * Takes the merged luma through moving-object smoothing, optional sharpening and antialiasing, one
 * noise filter and a last sharpening. Each stage leaves its result in the plane that current or
 * reduced points to, so stages exchange pointers instead of copying pixels. The source plane
 * becomes scratch space once a result has moved out of it, so callers cannot count on its content
 * afterwards. The two helpers at the end re-lay rows and sort out shared buffers.
 */
#include "engine/post_filter.h"

#include <cstring>
#include <utility>

#include "base/profile.h"
#include "base/saturate.h"
#include "engine/moving_object_nr.h"
#include "filters/luma/fast_range_filter.h"
#include "filters/luma/luma_range_filter.h"
#include "filters/luma/multi_scale_smooth.h"
#include "filters/sharpen/image_sharpening.h"
#include "filters/sharpen/sharpen3x3.h"
#include "filters/sharpen/smoothing_filters.h"

namespace {

// Compares start addresses only, so two descriptors of one buffer match, but planes that overlap
// at an offset do not.
bool samePixels(const ZRGrayImage* a, const ZRGrayImage* b) { return a->data == b->data; }

void copyPlane(const ZRGrayImage* from, ZRGrayImage* to) {
  if (!samePixels(from, to)) std::memcpy(to->data, from->data, from->area());
}

}  // namespace

bool zrPostFilter(ZRLumenstackEngine* e, ZRGrayImage* src, ZRGrayImage* dst, int32_t antialias,
                  float noiseFactor, ZRGrayImage* mask) {
  ZRGrayImage viewB = {src->width, src->height, e->workBuffer};
  // The views lie back to back, so workBuffer must hold twice the area of src.
  ZRGrayImage viewA = {src->width, src->height, e->workBuffer + src->area()};
  ZRGrayImage* current = src;
  ZRGrayImage* other = &viewB;
  const bool normal = e->engineVariant == kNormalEngine;

  if (!additionalMovingObjectNR(e)) return false;

  if (normal && e->sharpeningSelector >= 2) {
    const ZRProfileScope timer("zrSharpen3x3_13");
    zrSharpen3x3_13(current, &viewB, e->sharpening, e->cores);
    current = &viewB;
    other = src;
  }
  if (!normal) antialias = 0;
  if (antialias == 1) {
    const ZRProfileScope timer("antialias");
    zrFilterImageFastHalf(current, other, e->cores);
    // After both early stages the image is back in src: sharpening went from src to viewB, and
    // this pass from viewB to src.
    std::swap(current, other);
  }

  // Zero means no last sharpening. A sharpening of 8 gives 4 on the normal engine in scale mode 0,
  // and 8 otherwise.
  float secondStrength = 0.0f;
  if (e->sharpening > 0.0f) {
    if (normal) {
      e->secondarySharpening = 0.0f;
      secondStrength = e->scaleMode == 0 ? e->sharpening * 0.5f : e->sharpening;
    } else {
      secondStrength = e->sharpening;
    }
  }

  ZRGrayImage* reduced = &viewA;
  if (e->noiseReduction == 0.0f) {
    if (secondStrength <= 0.0f) {
      copyPlane(current, dst);
      return true;
    }
    copyPlane(current, &viewA);
  } else if (e->useFastRangeFilter == 1) {
    zrBilateralFilterNEON_FAST(current, &viewA, mask, e->noiseReduction, e->cores);
  } else {
    const bool multiScale = e->lumaFilterSelector == 2 || (!normal && e->alignedFrameCount == 0);
    if (!multiScale) {
      zrLuminanceFilter(current, &viewA, mask, zrTruncToInt(e->noiseReduction), e->cores);
    } else {
      // The smoothing's temporaries must not be its output.
      const bool sharesTemporary = samePixels(dst, other) || samePixels(dst, &viewA);
      // With src equal to dst and a first sharpening done, other is src and so also dst; the
      // result then goes into current, which is viewB.
      reduced = sharesTemporary ? current : dst;
      zrMultiScaleRangeSmooth(current, reduced, other, &viewA, e->noiseReduction, 0, e->cores,
                              mask);
    }
  }

  const ZRProfileScope timer("postfiltteri");
  if (secondStrength <= 0.0f) {
    copyPlane(reduced, dst);
    return true;
  }
  // Sharpening never reads the pixels it writes.
  ZRGrayImage* source = reduced;
  // The noise filter has finished, so current can be overwritten to hold the copy, unless it is
  // dst itself; then viewA is free.
  if (samePixels(reduced, dst)) {
    ZRGrayImage* aside = samePixels(current, dst) ? &viewA : current;
    copyPlane(reduced, aside);
    source = aside;
  }
  zrImageSharpening(source, dst, mask, secondStrength, noiseFactor, e->filterMode, e->cores);
  return true;
}

void zrAddPaddingToYChannel(ZRGrayImage* plane, int32_t extraCols) {
  const int32_t width = plane->width;
  // Going upwards keeps unread rows intact. With width 4 and 2 extra, row 1 moves to bytes 6 to 9,
  // over the start of row 2 at 8, which has already gone to 12.
  for (int32_t r = plane->height - 1; r >= 1; --r) {
    std::memmove(plane->data + static_cast<ptrdiff_t>(r) * (width + extraCols),
                 plane->data + static_cast<ptrdiff_t>(r) * width, static_cast<size_t>(width));
  }
}

void zrPickDistinctBuffers(ZRGrayImage** current, ZRGrayImage** out, ZRGrayImage** tmpA,
                           ZRGrayImage** tmpB) {
  if (samePixels(*current, *tmpA)) {
    std::swap(*out, *tmpA);
  } else if (samePixels(*current, *tmpB)) {
    std::swap(*out, *tmpB);
  }
  if (samePixels(*tmpA, *tmpB)) return;
  if (samePixels(*out, *tmpA) || samePixels(*out, *tmpB)) *out = *current;
}
