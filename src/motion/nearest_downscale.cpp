/*
 * Resizes packed images by copying one source element per target element, with positions stepped
 * in integers on both axes. One template serves gray, 2-byte and chroma pair elements. The NV21
 * path allocates its result, blurs the luma beforehand when the reduction is strong, and resizes
 * luma and chroma separately.
 */
#include "motion/nearest_downscale.h"

#include "base/log.h"
#include "base/memory.h"
#include "image/box_blur.h"

namespace {

// One V, U pair of an interleaved chroma plane, at any address.
struct ChromaPair {
  uint8_t bytes[2];
};

// One axis of the stepping: the position advances by n / m and one more whenever the remainder
// adds up to m.
class Stepper {
 public:
  // to must be positive. For 10 to 4 the step is 2 with remainder 2, and the positions are 0, 2,
  // 5, 7. When enlarging, the whole step is 0 and positions repeat: 2 to 4 gives 0, 0, 1, 1.
  Stepper(int32_t from, int32_t to) : whole_(from / to), remainder_(from % to), target_(to) {}

  int32_t position() const { return position_; }

  void advance() {
    position_ += whole_;
    error_ += remainder_;
    // Both error_ and remainder_ are below target_, so one subtraction brings the error back into
    // range.
    if (error_ >= target_) {
      ++position_;
      error_ -= target_;
    }
  }

 private:
  int32_t whole_;
  int32_t remainder_;
  int32_t target_;
  int32_t position_ = 0;
  int32_t error_ = 0;
};

template <class Element>
void resizeNearest(const Element* source, int32_t srcW, int32_t srcH, Element* target, int32_t dstW,
                   int32_t dstH) {
  // The step after the last row lands on srcH itself, but the loop ends before that position is
  // read.
  Stepper row(srcH, dstH);
  for (int32_t y = 0; y < dstH; ++y, row.advance()) {
    const Element* from = source + int64_t{row.position()} * srcW;
    Element* to = target + int64_t{y} * dstW;
    Stepper column(srcW, dstW);
    for (int32_t x = 0; x < dstW; ++x, column.advance()) to[x] = from[column.position()];
  }
}

template <class Plane>
int32_t resizePlane(const Plane* source, Plane* target) {
  if (target->width < 1 || target->height < 1 || source->width < 1 || source->height < 1) return 0;
  resizeNearest(source->data, source->width, source->height, target->data, target->width,
                target->height);
  // Truncated: 1920 to 640 gives 3, 500 to 300 gives 1.
  return source->width / target->width;
}

}  // namespace

int32_t zrResizeGrayNearest(const ZRGrayImage* source, ZRGrayImage* target) {
  return resizePlane(source, target);
}

int32_t zrResizeGray16Nearest(const ZRGray16Image* source, ZRGray16Image* target) {
  return 2 * resizePlane(source, target);
}

int32_t zrDownscaleNV21Nearest(const uint8_t* source, int32_t srcW, int32_t srcH, uint8_t** out,
                               int32_t dstW, int32_t dstH, int32_t threads) {
  // Chroma has half the samples on each axis, so all four sizes must be even. *out is untouched on
  // this return.
  if ((srcW | srcH | dstW | dstH) & 1 || srcW < 2 || srcH < 2 || dstW < 2 || dstH < 2) return 1;
  auto* result =
      static_cast<uint8_t*>(zrMalloc(static_cast<uint64_t>(int64_t{dstW} * dstH * 3 / 2)));
  *out = result;
  if (!result) return 1;
  int32_t code = 0;
  // Only the widths decide about the blur and its window; the heights do not enter.
  const float ratio = static_cast<float>(srcW) / static_cast<float>(dstW);
  if (ratio > 3.0f) {
    ZRGrayImage* columns = zrCreateGrayImage(srcW, srcH);
    ZRGrayImage* blurred = columns ? zrCreateGrayImage(srcW, srcH) : nullptr;
    if (columns && blurred) {
      const ZRGrayImage luma = {srcW, srcH, const_cast<uint8_t*>(source)};
      // A ratio of 4.5 gives a window of 9.
      const int32_t window = static_cast<int32_t>(ratio) + 5;
      zrBoxBlurVertical(&luma, columns, window, threads);
      zrBoxBlurHorizontal(columns, blurred, window, threads);
      resizeNearest(blurred->data, srcW, srcH, result, dstW, dstH);
    } else {
      // The chroma is still resized below, and the caller still has to free *out despite the code
      // of 1.
      code = 1;
    }
    zrReleaseGrayImage(&columns);
    zrReleaseGrayImage(&blurred);
  } else {
    resizeNearest(source, srcW, srcH, result, dstW, dstH);
  }
  // The V, U pairs move together as one 2-byte element.
  const auto* chroma = reinterpret_cast<const ChromaPair*>(source + int64_t{srcW} * srcH);
  auto* targetChroma = reinterpret_cast<ChromaPair*>(result + int64_t{dstW} * dstH);
  resizeNearest(chroma, srcW / 2, srcH / 2, targetChroma, dstW / 2, dstH / 2);
  return code;
}
