// The checks that routines make of their planes before they touch a pixel, and the copy that
// stands in for a filter on planes too small for it.
#pragma once

#include <cstring>

#include "base/gray_image.h"
#include "base/log.h"

// A plane with samples and a size of at least 1 x 1.
template <class Sample>
bool zrIsUsablePlane(const ZRImagePlane<Sample>* plane) {
  return plane && plane->data && plane->width > 0 && plane->height > 0;
}

// Two usable planes of one size.
template <class Sample>
bool zrIsSameSize(const ZRImagePlane<Sample>* a, const ZRImagePlane<Sample>* b) {
  return zrIsUsablePlane(a) && zrIsUsablePlane(b) && a->width == b->width && a->height == b->height;
}

// zrIsSameSize, logging under the caller's name when it fails.
template <class Sample>
bool zrCheckPlanePair(const ZRImagePlane<Sample>* src, const ZRImagePlane<Sample>* dst,
                      const char* caller) {
  if (zrIsSameSize(src, dst)) return true;
  zrLogError("%s: planes missing or of different sizes", caller);
  return false;
}

template <class Sample>
bool zrCheckPlane(const ZRImagePlane<Sample>* plane, const char* caller) {
  return zrCheckPlanePair(plane, plane, caller);
}

// The whole of src into dst, planes of one size. Nothing when they are one plane.
template <class Sample>
void zrCopyPlane(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst) {
  if (src->data != dst->data) std::memmove(dst->data, src->data, src->area() * sizeof(Sample));
}

// Two usable planes of one size that do not share their samples; otherwise logs under the
// caller's name.
template <class Sample>
bool zrDistinctPlanesOfOneSize(const char* name, const ZRImagePlane<Sample>* src,
                               const ZRImagePlane<Sample>* dst) {
  if (zrIsSameSize(src, dst) && src->data != dst->data) return true;
  zrLogError("%s: the source and destination must be distinct planes of one size", name);
  return false;
}
