#include "base/gray_image.h"

#include <cstring>

ZRGrayImage* zrCreateGrayImage(int32_t width, int32_t height) {
  ZROwned<ZRGrayImage> image = zrMakeOwned<ZRGrayImage>(width, height, nullptr);
  ZRBuffer<uint8_t> pixels;
  if (!image || !pixels.allocate(width > 0 ? int64_t{width} * height : 0)) return nullptr;
  image->data = pixels.release();
  return image.release();
}

void zrReleaseGrayImage(ZRGrayImage** image) {
  if (!image || !*image) return;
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
