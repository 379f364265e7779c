// The argument checks that the mask routines share.
#pragma once

#include "base/gray_image.h"

// A plane with samples and a size of at least 1 x 1.
inline bool zrIsUsablePlane(const ZRGrayImage* img) {
  return img && img->data && img->width > 0 && img->height > 0;
}

// Two usable planes of one size.
inline bool zrIsSameSize(const ZRGrayImage* a, const ZRGrayImage* b) {
  return zrIsUsablePlane(a) && zrIsUsablePlane(b) && a->width == b->width && a->height == b->height;
}
