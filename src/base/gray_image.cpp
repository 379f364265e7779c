/*
 * Creates, releases and copies byte images whose record and pixels are two separate tracked
 * blocks. Until both exist, owners hold them, so a failure halfway frees whatever was already
 * taken.
 */
#include "base/gray_image.h"

#include <cstring>

namespace {

template <bool kQuiet>
ZRGrayImage* createGrayImage(int32_t width, int32_t height) {
  ZROwned<ZRGrayImage> image = kQuiet ? zrTryMakeOwned<ZRGrayImage>(width, height, nullptr)
                                      : zrMakeOwned<ZRGrayImage>(width, height, nullptr);
  ZRBuffer<uint8_t> pixels;
  // The width is tested first because two negative sizes would multiply to a positive count. A
  // count below 1 makes the allocation fail.
  const int64_t count = width > 0 ? int64_t{width} * height : 0;
  if (!image || !(kQuiet ? pixels.tryAllocate(count) : pixels.allocate(count))) return nullptr;
  image->data = pixels.release();
  return image.release();
}

}  // namespace

ZRGrayImage* zrCreateGrayImage(int32_t width, int32_t height) {
  return createGrayImage<false>(width, height);
}

ZRGrayImage* zrTryCreateGrayImage(int32_t width, int32_t height) {
  return createGrayImage<true>(width, height);
}

void zrReleaseGrayImage(ZRGrayImage** image) {
  if (!image || !*image) return;
  // The pixels go first, since their address is stored in the record.
  zrFree((*image)->data);
  zrFree(*image);
  *image = nullptr;
}

void zrCopyGrayRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect) {
  if (rect->width() <= 0) return;
  uint8_t* out = dst->data;
  for (int32_t y = rect->y0; y <= rect->y1; ++y, out += rect->width()) {
    std::memmove(out, src->row(y) + rect->x0, rect->width());
  }
}
