/*
 * Frames a rectangle by filling the full-width bands above and below it with one memset each,
 * which relies on rows lying back to back, then the side strips row by row.
 */
#include "masks/outside_fill.h"

#include <algorithm>
#include <cstring>

void zrFillOutsideRect(ZRGrayImage* img, int32_t top, int32_t bottom, int32_t left, int32_t right,
                       uint8_t value) {
  if (!img || !img->data) return;
  top = std::clamp(top, 0, img->height);
  // With height 10, top 7 and bottom 3, bottom becomes 7 and every row is filled.
  bottom = std::clamp(bottom, top, img->height);
  left = std::clamp(left, 0, img->width);
  right = std::clamp(right, left, img->width);
  std::memset(img->data, value, static_cast<size_t>(top) * img->width);
  std::memset(img->row(bottom), value, static_cast<size_t>(img->height - bottom) * img->width);
  for (int32_t y = top; y < bottom; ++y) {
    std::memset(img->row(y), value, static_cast<size_t>(left));
    std::memset(img->row(y) + right, value, static_cast<size_t>(img->width - right));
  }
}
