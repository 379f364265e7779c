/*
 * Checks a host's geometry and builds an engine from it. After the argument checks, control goes
 * either to the parameter initialisation or to the normal path, which allocates the engine,
 * derives its geometry and then its buffers. The geometry is derived in one direction: the window
 * is cut from the input, the zoom area from the window, and the intermediate size and the crop
 * follow from both. Each step reads engine fields that an earlier one wrote, so the order is
 * fixed. Buffers come last because the crop and the intermediate size decide how large they are.
 */
#include "engine/engine_init.h"

#include <algorithm>
#include <climits>

#include "base/log.h"
#include "base/parallel_body.h"
#include "base/saturate.h"
#include "base/version.h"
#include "engine/engine_version.h"
#include "engine/parameter_init.h"

namespace {

// The far corner has to lie beyond 128 in both directions; a region ending at exactly 128 counts
// as not given, and the host's zoom and zoom centre then apply.
bool regionInUse(const ZREngineGeometry& g) {
  return g.regionX1 > 128 && g.regionY1 > 128 && g.regionX0 >= 0 && g.regionY0 >= 0;
}

// Whether bytesPerPixel bytes for each of width x height pixels (sizes 1 or more) fit 32 bits. It
// divides instead of multiplying: two host sizes of 32 bits each overflow even a 64-bit product.
bool bufferFitsInt32(int64_t width, int64_t height, int64_t bytesPerPixel) {
  // For 40000 x 20000 pixels of 4 bytes, 2147483647 / 4 / 40000 gives 13421, which is less than
  // 20000, so the size is refused. Rounding down at each division does not change the answer.
  return height <= INT32_MAX / bytesPerPixel / width;
}

// What no geometry rule can repair.
bool argumentsUsable(const ZREngineGeometry& g, int32_t cores) {
  // These tests come before the size check further down, which divides by the widths and relies on
  // them being 1 or more.
  if (g.frameCount < 1 || g.cols < 1 || g.rows < 1 || g.outputCols < 1 || g.outputRows < 1) {
    zrLogError("zrInitializeEngine: sizes and frame count must be 1 or more");
    return false;
  }
  // Every slot gets its weight map and records now, before any frame is given.
  if (g.frameCount > kMaxBurstFrames) {
    zrLogError("zrInitializeEngine: %d frames are more than the %d an engine holds", g.frameCount,
               kMaxBurstFrames);
    return false;
  }
  // Every layout halves the picture's size for its chroma, so an odd size has no chroma layout.
  if (g.cols % 2 != 0 || g.rows % 2 != 0) {
    zrLogError("zrInitializeEngine: cols and rows must be even, not %d x %d", g.cols, g.rows);
    return false;
  }
  // A negative pad could bring a padded width to 0 or below, and the size check divides by it. A
  // negative core count arrives here unchanged from zrEngineCores, so this is where it is refused.
  if (g.extraPadRows < 0 || g.extraPadCols < 0 || cores < 0) {
    zrLogError("zrInitializeEngine: pads and cores must not be negative");
    return false;
  }
  if (!zrIsAcceptedInputType(g.inputType)) {
    zrLogError("zrInitializeEngine: input type %d is not supported", g.inputType);
    return false;
  }
  // The largest layout holds two bytes per padded pixel; the output three planes of its strides.
  if (!bufferFitsInt32(int64_t{g.cols} + g.extraPadCols, int64_t{g.rows} + g.extraPadRows, 4) ||
      !bufferFitsInt32(std::max(g.outputCols, g.outputRowStride),
                       std::max(g.outputRows, g.outputColStride), 4)) {
    // An output stride of -1 loses against the size in std::max, so a host that gives no strides
    // is measured by its output size alone.
    zrLogError("zrInitializeEngine: the buffers of this geometry do not fit 32 bits");
    return false;
  }
  return true;
}

// The plain engine merges the whole frame, down to 2 x 2; but layout 15 holds one chroma pair for
// each 4 x 4 pixels, so a side below 4 leaves it no chroma to merge.
bool plainEngineTakes(const ZREngineGeometry& g) {
  // The sides are already known to be even and positive here, so 2 is the one length that this
  // refuses.
  const bool quarterChroma = g.inputType == static_cast<int32_t>(ZRImageType::kQuarterChroma);
  if (quarterChroma && (g.cols < 4 || g.rows < 4)) {
    zrLogError("zrInitializeEngine: layout 15 needs sides of 4 or more, not %d x %d", g.cols,
               g.rows);
    return false;
  }
  return true;
}

// The intermediate size between the zoom area and the output, and the luma sampling mode.
struct IntermediateSize {
  // Sizes of 0 mean that there is no intermediate image; allocateNormalBuffers then creates no
  // scaled planes.
  int32_t cols;
  int32_t rows;
  int32_t scaleMode;
};

// Chooses between no size, 1.5 times and 2 times the zoom area. The zoom z makes a first choice,
// which the ratio of output width to zoom width replaces when the output is larger than the window
// in both directions. With a 2000 x 1500 zoom area, zoom 2 and no enlarging, an ordinary layout
// gets 3000 x 2250, cut to 3000 x 2248 by the rounding to multiples of 4.
IntermediateSize chooseIntermediateSize(const ZRLumenstackEngine& e, float z, int32_t frameCount) {
  const int32_t zc = e.zoomCols;
  const int32_t zr = e.zoomRows;
  const double none[2] = {0.0, 0.0};
  const double s15[2] = {static_cast<double>(static_cast<int32_t>(1.5 * zc)),
                         static_cast<double>(static_cast<int32_t>(1.5 * zr))};
  const double s2[2] = {2.0 * zc, 2.0 * zr};
  const double* size = none;
  int32_t mode = 1;
  if (frameCount < 2) return {0, 0, 1};

  // The caller has refused zoom areas below 4, so this cannot divide by zero.
  const float q = static_cast<float>(e.outputCols) / static_cast<float>(zc);
  const bool enlarging = e.outputCols > e.windowCols && e.outputRows > e.windowRows;
  const bool gray16 = e.processingInputType == 14;
  // Enlarging outputs keep the size only when the enlargement is large.
  const auto enlargement = [&](const double* large) {
    // The comparison is made in double. The float nearest to 1.2 lies slightly above 1.2, so a
    // ratio of 1.2f already falls into the second case.
    if (static_cast<double>(q) <= 1.2) {
      size = none;
      mode = 0;
    } else if (q <= 1.5f) {
      size = none;
      mode = 1;
    } else {
      size = large;
      mode = 1;
    }
  };
  if (static_cast<double>(z) < 1.1) {
    mode = 0;
    if (enlarging) {
      // A 1600 x 1200 window has 1920000 pixels and counts as small; at zoom 1 with a 6400 x 4800
      // output, q is 4 and the size becomes 3200 x 2400 instead of 2400 x 1800. The 64-bit product
      // keeps large windows from overflowing.
      const bool small = int64_t{e.windowCols} * e.windowRows < 2500000;
      enlargement(small && q >= 4.0f ? s2 : s15);
    }
  } else if (z < 3.0f) {
    size = gray16 && z >= 2.0f ? s2 : s15;
    if (z <= 1.5f) size = none;
    if (enlarging) enlargement(s15);
  } else if (z < 4.0f) {
    size = gray16 ? s2 : s15;
    if (enlarging) enlargement(s15);
  } else {
    // From zoom 4 on the size is doubled, but an enlarging output overrides that with 1.5 times at
    // most.
    size = s2;
    if (enlarging) enlargement(s15);
  }
  return {static_cast<int32_t>(size[0]) & ~3, static_cast<int32_t>(size[1]) & ~3, mode};
}

// The zoom area's origin and the processing crop with its margins, in the window.
void placeCrop(ZRLumenstackEngine* e, const ZREngineGeometry& g, bool region) {
  const int32_t c = e->windowCols;
  const int32_t r = e->windowRows;
  const int32_t zc = e->zoomCols;
  const int32_t zr = e->zoomRows;
  // The middle of the window is the fallback, kept when no usable centre is found below.
  int32_t x = (c - zc) / 2;
  int32_t y = (r - zr) / 2;
  int32_t centerX = g.zoomCenterX;
  int32_t centerY = g.zoomCenterY;
  if (region) {
    const int32_t x1 = std::min(g.regionX1, e->inputCols - 1);
    const int32_t y1 = std::min(g.regionY1, e->inputRows - 1);
    centerX = g.regionX0 + (x1 - g.regionX0) / 2;
    centerY = g.regionY0 + (y1 - g.regionY0) / 2;
  }
  // A centre of 0, or one outside the window, counts as not given. Otherwise the zoom area is
  // centred on it and pushed back inside the window, which works because the zoom is at least 1
  // and the area is therefore no larger than the window.
  if (centerX >= 1 && centerX < c && centerY >= 1 && centerY < r) {
    y = std::max(centerY - zr / 2, 0);
    if (y + zr > r) y = r - zr;
    x = std::max(centerX - zc / 2, 0);
    if (x + zc > c) x = c - zc;
  }
  // The margin is 5 percent of the extent, limited to the room left beside the zoom area, but
  // large enough for the crop to reach about a quarter of the extent. For an extent of 4000 and a
  // zoom area of 500, 200 is raised to 1000 - 500 = 500. Without zoom no room is left and the
  // margin is 0.
  const auto margin = [](int32_t extent, int32_t zoomed) {
    int32_t m = static_cast<int32_t>(0.05f * static_cast<float>(extent));
    m = std::min(m, extent - zoomed);
    m = std::max(m, extent / 4 - zoomed);
    return m & ~3;
  };
  int32_t marginRows = margin(r, zr);
  int32_t marginCols = margin(c, zc);
  // Half the margin lies before the zoom area. With y = 40 and a margin of 200, top is -60, so the
  // margin shrinks to 140: the crop starts at 0 with 40 rows before the area and 100 after it.
  const int32_t top = y - marginRows / 2;
  if (top < 0) marginRows = (top + marginRows) & ~3;
  const int32_t left = x - marginCols / 2;
  if (left < 0) marginCols = (left + marginCols) & ~3;
  const int32_t x0 = std::max(left, 0);
  const int32_t y0 = std::max(top, 0);
  // The far side is cut in the same way, so that the crop ends inside the window.
  if (x0 + zc + marginCols > c) marginCols = (c - x0 - zc) & ~3;
  if (y0 + zr + marginRows > r) marginRows = (r - y0 - zr) & ~3;
  // An even origin falls on a whole sample of the half-size chroma planes.
  e->cropX = x0 & ~1;
  e->cropY = y0 & ~1;
  e->cropCols = std::min((marginCols + zc) & ~3, c);
  e->cropRows = std::min((marginRows + zr) & ~3, r);
  e->cropMarginCols = marginCols;
  e->cropMarginRows = marginRows;
}

// Needs the geometry fields in place. On false, whatever was already allocated stays attached to
// the engine, for the caller to release with zrDestroyPartialEngine.
bool allocateNormalBuffers(ZRLumenstackEngine* e, int32_t frameCount) {
  if (e->scaledCols >= 1) {
    e->scaledY = zrCreateGrayImage(e->scaledCols, e->scaledRows);
    e->scaledU = zrCreateGrayImage(e->scaledCols / 2, e->scaledRows / 2);
    e->scaledV = zrCreateGrayImage(e->scaledCols / 2, e->scaledRows / 2);
    if (!e->scaledY || !e->scaledU || !e->scaledV) return false;
  }
  if (zrCreateTrackerContext(e->cropCols, e->cropRows, 0, &e->trackerContext) != 0) return false;
  e->workBufferSize = zrWorkBufferSize(e->outputCols, e->outputRows, kNormalEngine, e);
  e->workBuffer = static_cast<uint8_t*>(zrCalloc(1, static_cast<uint64_t>(e->workBufferSize)));
  if (!e->workBuffer) return false;
  e->totalFrames = frameCount;
  e->framesAdded = 0;
  e->ownsFrameBuffers = 0;
  if (!e->frameU.allocateZeroed(frameCount) || !e->frameV.allocateZeroed(frameCount)) return false;
  for (int32_t slot = 0; slot < frameCount; ++slot) {
    e->frameU[slot] = {e->cropCols / 2, e->cropRows / 2, nullptr};
    e->frameV[slot] = {e->cropCols / 2, e->cropRows / 2, nullptr};
  }
  e->coarseFeatureLevel = 1;
  e->scaledWarp = 1;
  e->blockWeightMaskReady = 0;
  e->deghosting = 60;
  e->weightMapsEnabled = 1;
  // zrAllocateWorkBuffers is handed nothing but the engine, so the sizes have to stand in its
  // fields before the call.
  e->processingCols = e->cropCols;
  e->processingRows = e->cropRows;
  if (zrAllocateWorkBuffers(e) != 0) return false;
  e->historyIndex = 0;
  if (zrAllocateLumaRecords(e) != 0) return false;
  for (int32_t slot = 0; slot < frameCount; ++slot) e->frameY[slot] = {0, 0, nullptr};
  e->lumaFilterSelector = 1;
  e->sharpeningSelector = 2;
  e->filterMode = 6;
  e->useDsp = 0;
  return true;
}

}  // namespace

bool zrIsAcceptedInputType(int32_t inputType) {
  switch (inputType) {
    case 1:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
      return true;
    default:
      return false;
  }
}

// The engine's processingInputType must be set before this call, because the choice of the
// intermediate size reads it. After a false return some fields are already written, so the engine
// has to be given up.
bool zrSetEngineGeometry(ZRLumenstackEngine* e, const ZREngineGeometry& g) {
  e->inputCols = g.cols;
  e->inputRows = g.rows;
  e->cols = g.cols;
  e->rows = g.rows;
  e->extraPadRows = g.extraPadRows;
  e->extraPadCols = g.extraPadCols;
  // Zooms below 1, and a NaN, become 1 through the direction of this comparison.
  float z = g.zoom > 1.0f ? g.zoom : 1.0f;

  const bool region = regionInUse(g);
  if (region) {
    const int32_t x1 = std::min(g.regionX1, g.cols - 1);
    const int32_t y1 = std::min(g.regionY1, g.rows - 1);
    if (x1 <= g.regionX0 || y1 <= g.regionY0) {
      zrLogError("zrInitializeEngine: the region of interest is empty");
      return false;
    }
    // The region replaces the host's zoom. The smaller ratio is taken so that the region fits in
    // both directions: in a 4000 x 3000 input, a region 1000 wide and 1500 high gives 4 and 2,
    // hence zoom 2.
    z = std::min(static_cast<float>(g.cols) / static_cast<float>(x1 - g.regionX0),
                 static_cast<float>(g.rows) / static_cast<float>(y1 - g.regionY0));
  }
  e->zoom = z;

  // A stride given for a size other than the input's names that size.
  e->outputCols = g.outputCols;
  // For an input 4000 wide, an output of 2000 with a stride of 1920 becomes an output of 1920. A
  // stride of -1 means none was given.
  if (g.outputCols != g.cols && g.outputRowStride != -1 && g.outputRowStride < g.outputCols) {
    e->outputCols = g.outputRowStride;
  }
  e->outputRows = g.outputRows;
  if (g.outputRows != g.rows && g.outputColStride != -1 && g.outputColStride < g.outputRows) {
    e->outputRows = g.outputColStride;
  }
  const bool stridesGiven = g.outputRowStride != -1 && g.outputColStride != -1;
  // Catches a stride of 0 that has just become the output size, and a stride too short for an
  // output that kept its size.
  if (e->outputCols < 1 || e->outputRows < 1 ||
      (stridesGiven && (g.outputRowStride < e->outputCols || g.outputColStride < e->outputRows))) {
    // The host's own numbers: a size that a stride replaced would name neither.
    zrLogError("zrInitializeEngine: output strides %d x %d do not hold a %d x %d output",
               g.outputRowStride, g.outputColStride, g.outputCols, g.outputRows);
    return false;
  }

  // The window: the input cut at its top left to the output's aspect ratio.
  const float inputAspect = static_cast<float>(e->cols) / static_cast<float>(e->rows);
  const float outputAspect = static_cast<float>(e->outputCols) / static_cast<float>(e->outputRows);
  // Rows or columns that are cut off move into the padding, so size plus padding stays constant. A
  // 4000 x 3000 input with a 2:1 output keeps 2000 rows and gains 1000 rows of padding.
  if (inputAspect < outputAspect) {
    const int32_t newRows = zrTruncToInt(static_cast<float>(e->cols) / outputAspect) & ~1;
    e->extraPadRows += e->rows - newRows;
    e->rows = newRows;
  } else if (inputAspect > outputAspect) {
    const int32_t newCols = zrTruncToInt(outputAspect * static_cast<float>(e->rows)) & ~1;
    e->extraPadCols += e->cols - newCols;
    e->cols = newCols;
  }
  e->windowCols = e->cols;
  e->windowRows = e->rows;
  e->windowPadCols = e->extraPadCols;
  e->windowPadRows = e->extraPadRows;

  e->outputRowStride = stridesGiven ? g.outputRowStride : e->outputCols;
  e->outputColStride = stridesGiven ? g.outputColStride : e->outputRows;

  // Rounds to the nearest size, then down to a multiple of 4: a width of 4000 at zoom 3 gives
  // 1333, then 1332.
  e->zoomCols = zrTruncToInt(static_cast<float>(e->windowCols) / z + 0.5f) & ~3;
  e->zoomRows = zrTruncToInt(static_cast<float>(e->windowRows) / z + 0.5f) & ~3;
  if (e->zoomCols < 4 || e->zoomRows < 4) {
    zrLogError("zrInitializeEngine: the zoom area of a %d x %d window at zoom %f is empty",
               e->windowCols, e->windowRows, static_cast<double>(z));
    return false;
  }

  const IntermediateSize intermediate = chooseIntermediateSize(*e, z, g.frameCount);
  e->scaledCols = intermediate.cols;
  e->scaledRows = intermediate.rows;
  e->scaleMode = intermediate.scaleMode;

  placeCrop(e, g, region);
  if (e->cropCols < 4 || e->cropRows < 4) {
    zrLogError("zrInitializeEngine: the processing crop is empty");
    return false;
  }
  return true;
}

int32_t zrEngineCores(int32_t cores) {
  return cores == 0 ? kDefaultCores : std::min(cores, kMaxThreads);
}

int32_t zrInitializeEngine(const ZREngineGeometry& geometry, int32_t cores, int32_t variantFlag,
                           ZRLumenstackEngine** engine) {
  // The version lines come first, whatever is refused after them.
  zrLogInfo("%s", zrLumenstackVersion());
  zrLogInfo("%s", zrBaseVersion());
  if (!engine) {
    zrLogError("zrInitializeEngine: engine is NULL");
    return 1;
  }
  *engine = nullptr;
  // Held to the pool's size from here on, so that nothing computed from it can overflow.
  cores = zrEngineCores(cores);
  if (!argumentsUsable(geometry, cores)) return 1;

  if (variantFlag == 1) {
    if (!plainEngineTakes(geometry)) return 1;
    return zrInitializeParameterEngine(geometry, cores, engine);
  }

  if (zrAllocateEngine(geometry.cols, geometry.rows, kNormalEngine, engine) != 0) return 1;
  ZRLumenstackEngine* e = *engine;
  e->inputType = geometry.inputType;
  e->processingInputType = geometry.inputType;
  e->toneChromaPercent = 0;
  e->filterIterations = 2;
  e->cores = cores;
  e->sharpening = 0.0f;
  e->parametersSet = 1;
  e->colorNoiseReduction = 0.0f;
  e->iso = -1;
  e->gain = -1.0f;
  // The buffers are tried only when the geometry succeeded, and either failure releases the engine
  // here.
  if (!zrSetEngineGeometry(e, geometry) || !allocateNormalBuffers(e, geometry.frameCount)) {
    zrDestroyPartialEngine(engine);
    return 1;
  }
  e->propertyLoaderResult = zrLoadPropertyGet();
  return 0;
}
