/*
 * Sharpens against a Gaussian, with a contrast mask scaling the correction. Planes change roles on
 * the way: dst holds the raw mask until it is smoothed, and blurred holds the double box blur
 * until the Gaussian replaces it. The raw mask must therefore be complete before the Gaussian
 * runs, and src must not share pixels with dst.
 */
#include "filters/sharpen/difference_mask_sharpening.h"

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "filters/sharpen/smoothing_filters.h"
#include "image/binomial_smoothing.h"
#include "image/box_blur.h"
#include "masks/grey_morphology.h"

namespace {

// The five work planes, released together on every return.
struct WorkPlanes {
  // Null from the start, so the destructor finds defined pointers when create stops part-way.
  ZRGrayImage* planes[5] = {};

  ~WorkPlanes() {
    for (ZRGrayImage*& plane : planes) zrReleaseGrayImage(&plane);
  }

  bool create(int width, int height) {
    for (ZRGrayImage*& plane : planes) {
      plane = zrTryCreateGrayImage(width, height);
      if (!plane) return false;
    }
    return true;
  }
};

}  // namespace

void zrSharpenWithDifferenceMask(const ZRGrayImage* src, ZRGrayImage* dst, float gain,
                                 int threads) {
  if (!zrCheckPlanePair(src, static_cast<const ZRGrayImage*>(dst), "zrSharpenWithDifferenceMask")) {
    return;
  }
  WorkPlanes work;
  if (!work.create(src->width, src->height)) {
    zrLogError("Memory allocation failed: zrSharpenWithDifferenceMask");
    return;
  }
  auto& [boxed, eroded, dilated, blurred, mask] = work.planes;
  const size_t area = src->area();

  zrBoxBlurVertical(src, boxed, 3, threads);
  zrBoxBlurVertical(boxed, blurred, 3, threads);
  std::memcpy(eroded->data, src->data, area);
  std::memcpy(dilated->data, src->data, area);
  // The morphology leaves its result one row and one column towards the origin, and the mask
  // compares it as it stands.
  if (!zrErodeGray(eroded, 0, src->height - 1, 3) ||
      !zrDilateGray(dilated, 0, src->height - 1, 3)) {
    return;
  }
  for (size_t i = 0; i < area; ++i) {
    const int range = std::abs(blurred->data[i] - eroded->data[i]) +
                      std::abs(blurred->data[i] - dilated->data[i]);
    // A blur of 100 with minimum 99 and maximum 102 gives 1 + 2 = 3, just enough for 5.
    dst->data[i] = range >= 3 ? 5 : 0;
  }
  zrSmooth3x3Binomial(dst, mask, threads);
  zrGaussianBlur5Tap(src, blurred, boxed, 0.8f, threads);
  for (size_t i = 0; i < area; ++i) {
    const int32_t s = src->data[i];
    const float correction =
        static_cast<float>(s - blurred->data[i]) * static_cast<float>(mask->data[i]) * gain;
    // Source 110, Gaussian 100, mask 5 and gain 0.5 add 25 and give 135; the 64-bit sum keeps a
    // huge correction from overflowing before the clamp.
    dst->data[i] = zrClampToByte(int64_t{zrTruncToInt(correction)} + s);
  }
}
