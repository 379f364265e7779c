// The geometry that a host gives when it makes an engine, shared by the normal and the plain
// initialisation.
#pragma once

#include <cstdint>

// The geometry arguments of the initialisers, in the host's order.
struct ZREngineGeometry {
  int32_t frameCount;
  int32_t inputType;
  int32_t cols;
  int32_t rows;
  int32_t extraPadRows;
  int32_t extraPadCols;
  float zoom;
  int32_t outputCols;
  int32_t outputRows;
  int32_t zoomCenterX;
  int32_t zoomCenterY;
  int32_t regionX0;
  int32_t regionY0;
  int32_t regionX1;
  int32_t regionY1;
  int32_t outputRowStride;
  int32_t outputColStride;
};
