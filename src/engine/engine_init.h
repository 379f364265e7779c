// Making an engine: the checks of the host's geometry, the window, zoom area, processing crop,
// intermediate size and output strides, and the buffers that the geometry decides.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/engine_geometry.h"

// The layouts that intake reads.
bool zrIsAcceptedInputType(int32_t inputType);

// The cores of an engine made without a count, or with 0.
inline constexpr int32_t kDefaultCores = 8;

// The threads that an engine of this core count runs: 0 means kDefaultCores, and more than the
// pool holds run as many as it holds. A negative count is returned as it is, for the
// initialisation to refuse.
int32_t zrEngineCores(int32_t cores);

// Makes an engine into *engine: the normal one, or with variantFlag 1 the plain engine of the
// parameter initialisation. Returns 0, or 1 (logged) with *engine null and nothing left
// allocated. The engine keeps zrEngineCores(cores).
int32_t zrInitializeEngine(const ZREngineGeometry& geometry, int32_t cores, int32_t variantFlag,
                           ZRLumenstackEngine** engine);

// Steps of zrInitializeEngine, exposed for their own tests: the geometry fields of an allocated
// engine from the arguments. False (logged) when the geometry is unusable.
bool zrSetEngineGeometry(ZRLumenstackEngine* engine, const ZREngineGeometry& geometry);
