// The single-plane image that every filter, mask and motion routine takes, and the rectangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

// A view of width x height samples, row after row without gaps.
template <class Sample>
struct ZRImagePlane {
  int32_t width;
  int32_t height;
  Sample* data;

  Sample* row(int32_t y) { return data + static_cast<ptrdiff_t>(y) * width; }
  const Sample* row(int32_t y) const { return data + static_cast<ptrdiff_t>(y) * width; }
  size_t area() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

using ZRGrayImage = ZRImagePlane<uint8_t>;
using ZRGray16Image = ZRImagePlane<uint16_t>;
using ZRIntImage = ZRImagePlane<int32_t>;

// The longer record of a 16-bit plane, taken by the float warp and some 16-bit luma filters.
struct ZRPlane16 {
  int32_t width;
  int32_t height;
  int32_t unused[2];
  uint16_t* data;

  ZRGray16Image view() const { return {width, height, data}; }
};

// Both corners are inside.
struct ZRRect {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;

  int32_t width() const { return x1 - x0 + 1; }
  int32_t height() const { return y1 - y0 + 1; }
  bool operator==(const ZRRect&) const = default;
};

// A plane that owns its samples; it goes wherever a view does.
template <class Sample>
class ZROwnedPlane : public ZRImagePlane<Sample> {
 public:
  ZROwnedPlane() : ZRImagePlane<Sample>{} {}

  // False, leaving the plane empty, on failure or for a size below 1. The samples are not set.
  [[nodiscard]] bool allocate(int32_t columns, int32_t rows) {
    return take(columns, rows, &ZRBuffer<Sample>::allocate);
  }
  // allocate that logs no failure, for a caller that names the failure itself.
  [[nodiscard]] bool tryAllocate(int32_t columns, int32_t rows) {
    return take(columns, rows, &ZRBuffer<Sample>::tryAllocate);
  }

 private:
  bool take(int32_t columns, int32_t rows, bool (ZRBuffer<Sample>::*allocator)(int64_t)) {
    const bool ok = (samples_.*allocator)(columns > 0 ? int64_t{columns} * rows : 0);
    static_cast<ZRImagePlane<Sample>&>(*this) = {ok ? columns : 0, ok ? rows : 0, samples_.data()};
    return ok;
  }

  ZRBuffer<Sample> samples_;
};

// A record and its unset pixels, both tracked. Null on failure or for a size below 1.
ZRGrayImage* zrCreateGrayImage(int32_t width, int32_t height);
// zrCreateGrayImage that logs no failure, for a caller that names the failure itself.
ZRGrayImage* zrTryCreateGrayImage(int32_t width, int32_t height);

// Releases an image of zrCreateGrayImage and nulls the pointer. Null, or a pointer to null, is
// fine.
void zrReleaseGrayImage(ZRGrayImage** image);

// Copies the rectangle's rows, one directly behind the other, to dst->data. The size fields of dst
// are neither read nor set. An empty rectangle copies nothing.
void zrCopyGrayRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect);
