// Making an engine: the checks of the host's geometry, the window, zoom area, processing crop,
// intermediate size and output strides, and the buffers that the geometry decides.
#pragma once

#include <cstdint>

#include "engine/engine.h"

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

// The layouts that intake reads.
bool zrIsAcceptedInputType(int32_t inputType);

// Makes an engine into *engine: the normal one, or with variantFlag 1 the plain engine of the
// parameter initialisation. Returns 0, or 1 (logged) with *engine null and nothing left
// allocated. cores 0 means 8.
int32_t zrInitializeEngine(const ZREngineGeometry& geometry, int32_t cores, int32_t variantFlag,
                           ZRLumenstackEngine** engine);

// Steps of zrInitializeEngine, exposed for their own tests: the geometry fields of an allocated
// engine from the arguments. False (logged) when the geometry is unusable.
bool zrSetEngineGeometry(ZRLumenstackEngine* engine, const ZREngineGeometry& geometry);
