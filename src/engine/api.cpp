// The exported functions: each checks its pointers and forwards to the engine.

#include <cstdlib>

#include "base/log.h"
#include "base/version.h"
#include "engine/engine.h"
#include "engine/engine_init.h"
#include "engine/engine_version.h"
#include "engine/frame_intake.h"
#include "engine/low_light.h"
#include "engine/phase_drivers.h"
#include "engine/processing_parameters.h"
#include "image/jpeg_encoder.h"
#include "lumenstack.h"

namespace {

// The braces fill the struct by position, and nearly all members are plain integers. Two swapped
// values would still compile, so the order here must match that of the struct's members.
ZREngineGeometry geometryOf(int frameCount, int inputType, int cols, int rows, int extraPadRows,
                            int extraPadCols, float zoom, int outputCols, int outputRows,
                            int zoomCenterX, int zoomCenterY, int regionX0, int regionY0,
                            int regionX1, int regionY1, int outputRowStride, int outputColStride) {
  return {frameCount,      inputType,      cols,       rows,       extraPadRows,
          extraPadCols,    zoom,           outputCols, outputRows, zoomCenterX,
          zoomCenterY,     regionX0,       regionY0,   regionX1,   regionY1,
          outputRowStride, outputColStride};
}

// message: the whole line that a null engine logs.
bool engineGiven(const ZRLumenstackEngine* engine, const char* message) {
  // Only the pointer is tested. Each caller picks its own failure value: 1 where 0 stands for
  // success, -1 where the function returns a size, an index or the phase 1 result.
  if (engine) return true;
  zrLogError("%s", message);
  return false;
}

// The frame functions share their checks and messages.
template <class Intake>
int addFrame(ZRLumenstackEngine* engine, const void* buffer, const char* function, Intake intake) {
  // The engine is tested first because the later steps read it. The intake callback runs only
  // after all checks have passed, so it may use the engine and the buffer without testing them
  // again. A refusal gives 1; otherwise the callback's own result is returned.
  if (!engine) {
    zrLogError("%s: engine is NULL", function);
    return 1;
  }
  if (!buffer) {
    zrLogError("%s: frame is NULL", function);
    return 1;
  }
  // Asked before anything is stored, so a frame that comes when the engine takes none leaves the
  // store untouched by this call.
  if (!zrTakesFrames(engine, function)) return 1;
  // Done for each frame and ahead of the first verbose line.
  if (engine->propertyLoaderResult == 0) zrReadLogProperty(kLogProperty);
  zrLogVerbose("AddFrame start");
  const int result = intake();
  zrLogVerbose("AddFrame end");
  return result;
}

int addFrameOfLayout(uint8_t* frame, uint8_t* chroma, int allocate, ZRLumenstackEngine* engine,
                     const char* function) {
  // Tested before either intake gets the buffers, and for both variants alike. chroma is null when
  // the host passes the frame as one buffer.
  if (!zrFrameClearOfKeptPlanes(engine, frame, chroma, function)) return 1;
  // The variant is settled when the engine is initialized, and both intakes take the same
  // arguments, so the host need not know which one handles its frames.
  return engine->engineVariant == kNormalEngine
             ? zrLumenstack_AddFrameSR(frame, chroma, allocate, engine)
             : zrAddFrameToStore(frame, chroma, allocate, engine);
}

// Filled by position like the geometry: gain is the only float among integers, so a swap of its
// neighbours would go unnoticed. ZRLumenstack_Process and phase 2 both build their parameters here
// and therefore agree on the order.
ZRProcessingParameters parametersOf(int noiseReduction, int colorNoiseReduction, int sharpening,
                                    int contrastStretching, int iso, float gain,
                                    int dynamicRangeBoost, int lowIntensityBoost, int colorBoost,
                                    int deghosting) {
  return {noiseReduction, colorNoiseReduction, sharpening,        contrastStretching, iso,
          gain,           dynamicRangeBoost,   lowIntensityBoost, colorBoost,         deghosting};
}

}  // namespace

extern "C" {

// Uses the default core count and variant flag 0. The unnamed integer before the engine pointer is
// accepted from the host and ignored.
int ZRInitializeLumenstack(int frameCount, int inputType, int cols, int rows, int extraPadRows,
                           int extraPadCols, float zoom, int outputCols, int outputRows,
                           int zoomCenterX, int zoomCenterY, int regionX0, int regionY0,
                           int regionX1, int regionY1, int outputRowStride, int outputColStride,
                           int, ZRLumenstackEngine** engine) {
  return zrInitializeEngine(
      geometryOf(frameCount, inputType, cols, rows, extraPadRows, extraPadCols, zoom, outputCols,
                 outputRows, zoomCenterX, zoomCenterY, regionX0, regionY0, regionX1, regionY1,
                 outputRowStride, outputColStride),
      kDefaultCores, 0, engine);
}

// Differs from ZRInitializeLumenstack only in the core count, which is the host's own; the unnamed
// integer after it is ignored.
int ZRInitializeLumenstackWithCores(int frameCount, int inputType, int cols, int rows,
                                    int extraPadRows, int extraPadCols, float zoom, int outputCols,
                                    int outputRows, int zoomCenterX, int zoomCenterY, int regionX0,
                                    int regionY0, int regionX1, int regionY1, int outputRowStride,
                                    int outputColStride, int cores, int,
                                    ZRLumenstackEngine** engine) {
  return zrInitializeEngine(
      geometryOf(frameCount, inputType, cols, rows, extraPadRows, extraPadCols, zoom, outputCols,
                 outputRows, zoomCenterX, zoomCenterY, regionX0, regionY0, regionX1, regionY1,
                 outputRowStride, outputColStride),
      cores, 0, engine);
}

int ZRLumenstack_InitializeWithSpecificCores(int frameCount, int inputType, int cols, int rows,
                                             int extraPadRows, int extraPadCols, float zoom,
                                             int outputCols, int outputRows, int zoomCenterX,
                                             int zoomCenterY, int regionX0, int regionY0,
                                             int regionX1, int regionY1, int outputRowStride,
                                             int outputColStride, int cores, int affinityMask,
                                             int variantFlag, ZRLumenstackEngine** engine) {
  // A negative count is refused below: no thread runs to be named.
  if (cores < 0) {
    zrLogInfo("%s", zrLumenstackVersion());
  } else {
    // Logs the count that zrEngineCores derives from the request, which may differ from the number
    // the host passed.
    zrLogInfo("%s (%d cores)", zrLumenstackVersion(), zrEngineCores(cores));
  }
  zrLogInfo("%s", zrBaseVersion());
  const int result = zrInitializeEngine(
      geometryOf(frameCount, inputType, cols, rows, extraPadRows, extraPadCols, zoom, outputCols,
                 outputRows, zoomCenterX, zoomCenterY, regionX0, regionY0, regionX1, regionY1,
                 outputRowStride, outputColStride),
      cores, variantFlag, engine);
  // The engine is touched only after success, because *engine need not point to one otherwise. The
  // mask is stored after initialization, so zrInitializeEngine itself runs without it.
  if (result == 0) (*engine)->affinityMask = affinityMask;
  return result;
}

int ZRReleaseLumenstack(ZRLumenstackEngine** engine) { return zrReleaseEngine(engine); }

const char* ZRLumenstack_GetVersion(void) { return zrLumenstackVersion(); }

// zrAlignFrames looks for a cancel between its stages and then returns -1 with its tables emptied.
int ZRLumenstack_CancelRequest(ZRLumenstackEngine* engine) { return zrRequestCancel(engine); }

int ZRLumenstack_AddFrame(uint8_t* frame, ZRLumenstackEngine* engine) {
  const char* function = "ZRLumenstack_AddFrame";
  // The callback captures by reference, which holds because addFrame calls it before returning.
  // The function name goes along so that log lines show which entry point the host used.
  return addFrame(engine, frame, function,
                  [&] { return addFrameOfLayout(frame, nullptr, 0, engine, function); });
}

// chroma is handed on without a null test here; with a null chroma the call does the same as
// ZRLumenstack_AddFrame, apart from the name in the messages. The unnamed integer is ignored.
int ZRLumenstack_AddFramePlanar(uint8_t* luma, uint8_t* chroma, int, ZRLumenstackEngine* engine) {
  const char* function = "ZRLumenstack_AddFramePlanar";
  return addFrame(engine, luma, function,
                  [&] { return addFrameOfLayout(luma, chroma, 0, engine, function); });
}

// The same path as ZRLumenstack_AddFrame, with the allocate argument set to 1 instead of 0.
int ZRLumenstack_AddFrameAndAllocate(uint8_t* frame, ZRLumenstackEngine* engine) {
  const char* function = "ZRLumenstack_AddFrameAndAllocate";
  return addFrame(engine, frame, function,
                  [&] { return addFrameOfLayout(frame, nullptr, 1, engine, function); });
}

int ZRLumenstack_AddMultiplaneYUV420Frame(uint8_t* y, uint8_t* u, uint8_t* v, int, int yRowStride,
                                          int uPixelStride, int uRowStride, int vPixelStride,
                                          int vRowStride, ZRLumenstackEngine* engine) {
  const char* function = "ZRLumenstack_AddMultiplaneYUV420Frame";
  // Tested only when there is an engine, so that a null engine is reported by addFrame with its
  // usual message. A null y is caught there as well, as a null frame.
  if (engine && (!u || !v)) {
    zrLogError("%s: a chroma plane is NULL", function);
    return 1;
  }
  // Planes with their own strides go to a separate intake, whichever variant the engine has.
  return addFrame(engine, y, function, [&] {
    return zrAddMultiplaneFrame(y, u, v, yRowStride, uPixelStride, uRowStride, vPixelStride,
                                vRowStride, engine);
  });
}

int ZRLumenstack_AddOutputBuffer(uint8_t* output, ZRLumenstackEngine* engine) {
  if (!engineGiven(engine, "ZRLumenstack_AddOutputBuffer: engine is NULL")) return 1;
  // Just the pointer is stored, so the host's buffer has to stay valid until the engine has
  // finished writing to it. Clearing outputUV removes a chroma plane left by an earlier
  // ZRLumenstack_AddOutputBufferPlanes call.
  engine->outputY = output;
  engine->outputUV = nullptr;
  return 0;
}

int ZRLumenstack_AddOutputBufferPlanes(uint8_t* y, uint8_t* uv, ZRLumenstackEngine* engine) {
  if (!engineGiven(engine, "ZRLumenstack_AddOutputBufferPlanes: engine is NULL")) return 1;
  // Replaces both pointers at once, so the last call of either output function decides where the
  // image goes.
  engine->outputY = y;
  engine->outputUV = uv;
  return 0;
}

int ZRLumenstack_GetOuputWidth(ZRLumenstackEngine* engine) {
  // -1 cannot be mistaken for a real width.
  if (!engineGiven(engine, "ZRLumenstack_GetOuputWidth: engine is NULL")) return -1;
  return engine->outputCols;
}

int ZRLumenstack_GetOuputHeight(ZRLumenstackEngine* engine) {
  if (!engineGiven(engine, "ZRLumenstack_GetOuputHeight: engine is NULL")) return -1;
  return engine->outputRows;
}

int ZRLumenstack_Process(int noiseReduction, int colorNoiseReduction, int sharpening,
                         int contrastStretching, int iso, float gain, int dynamicRangeBoost,
                         int lowIntensityBoost, int colorBoost, int deghosting,
                         ZRLumenstackEngine* engine) {
  if (!engineGiven(engine, "ZRLumenstack_Process: engine is NULL")) return 1;
  // The outcome is read from the engine's processResult, not from the call, so it also stays in
  // the engine after this function returns.
  zrProcessBurst(
      parametersOf(noiseReduction, colorNoiseReduction, sharpening, contrastStretching, iso, gain,
                   dynamicRangeBoost, lowIntensityBoost, colorBoost, deghosting),
      engine);
  return engine->processResult;
}

int ZRLumenstack_Process_phase1(int deghosting, const float* regionWeights, float sharpnessRatio,
                                const int32_t* weightRects, int weightRectCount, float rectWeight,
                                ZRLumenstackEngine* engine) {
  if (!engineGiven(engine, "ZRLumenstack_Process_phase1: engine is NULL")) return -1;
  // The struct borrows the host's weight and rectangle arrays without copying them here, and it
  // lives only for the length of this call.
  const ZRSelectionWeights weights = {regionWeights, sharpnessRatio, weightRects, weightRectCount,
                                      rectWeight};
  return zrProcessPhase1(deghosting, weights, engine);
}

int ZRLumenstack_Process_phase2(int noiseReduction, int colorNoiseReduction, int sharpening,
                                int contrastStretching, int iso, float gain, int dynamicRangeBoost,
                                int lowIntensityBoost, int colorBoost, int deghosting, int flip,
                                int rotation, ZRLumenstackEngine* engine) {
  if (!engineGiven(engine, "ZRLumenstack_Process_phase2: engine is NULL")) return 1;
  // deghosting is passed again because phase 1 received it as a separate argument and not in a
  // parameter set. Flip and rotation exist only in this phase; ZRLumenstack_Process takes neither.
  return zrProcessPhase2(
      parametersOf(noiseReduction, colorNoiseReduction, sharpening, contrastStretching, iso, gain,
                   dynamicRangeBoost, lowIntensityBoost, colorBoost, deghosting),
      flip, rotation, engine);
}

int ZRLumenstack_SetBaseFrameIndex(int index, ZRLumenstackEngine* engine) {
  if (!engineGiven(engine, "ZRLumenstack_SetBaseFrameIndex: engine is NULL")) return 1;
  // Stored as given, without a range check. It goes to a field of its own, so
  // ZRLumenstack_GetBaseFrameIndex, which reads baseFrameIndex, does not simply return what was
  // set here.
  engine->hostBaseFrameIndex = index;
  return 0;
}

int ZRLumenstack_GetBaseFrameIndex(ZRLumenstackEngine* engine) {
  if (!engineGiven(engine, "ZRLumenstack_GetBaseFrameIndex: engine is NULL")) return -1;
  return engine->baseFrameIndex;
}

// Works on the host's luma alone, so it needs no engine and can be called before one exists.
int ZRLumenstack_GetLowLightSceneValue(int referenceLevel, const uint8_t* luma, int width,
                                       int height) {
  return zrLowLightSceneValue(referenceLevel, luma, width, height);
}

uint8_t* ZRLumenstack_ConvertNV21_To_JPEG(int quality, int32_t* outSize, const uint8_t* nv21,
                                          int width, int height) {
  // Every refusal leaves a length of 0 where it can.
  if (outSize) *outSize = 0;
  // outSize has to be tested again here, as the line above skips a null one without leaving the
  // function.
  if (!outSize || !nv21) {
    zrLogError("ZRLumenstack_ConvertNV21_To_JPEG: a pointer is NULL");
    return nullptr;
  }
  // Both ends of the range are allowed: a side of 1 and a side of kJpegMaxSide pass, 0 and
  // kJpegMaxSide + 1 do not. The encoder is therefore never called with an empty or negative size.
  if (width < 1 || width > kJpegMaxSide || height < 1 || height > kJpegMaxSide) {
    zrLogError("ZRLumenstack_ConvertNV21_To_JPEG: %d x %d: width and height must be 1 to %d", width,
               height, kJpegMaxSide);
    return nullptr;
  }
  return zrEncodeJpeg(nv21, width, height, outSize, quality, 8);
}

}  // extern "C"
