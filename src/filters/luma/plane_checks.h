// The argument check that the plane-to-plane filters share.
#pragma once

#include "base/gray_image.h"
#include "base/log.h"

// True for two distinct, non-empty planes of one size; otherwise logs under the filter's name.
template <class Sample>
bool zrDistinctPlanesOfOneSize(const char* name, const ZRImagePlane<Sample>* src,
                               const ZRImagePlane<Sample>* dst) {
  if (!src || !dst || !src->data || !dst->data || src->width < 1 || src->height < 1 ||
      src->width != dst->width || src->height != dst->height || src->data == dst->data) {
    zrLogError("%s: the source and destination must be distinct planes of one size", name);
    return false;
  }
  return true;
}
