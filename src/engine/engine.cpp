/*
 * Builds and frees the engine record with its buffers, and keeps the small state that spans a
 * burst: the frame count, the pool reference and the cancel word. The record starts out zeroed,
 * which lets one teardown serve both a complete engine and one whose set-up stopped early. Buffer
 * sizes are derived from fields of the record, so geometry, frame count, core count and tracker
 * context must be in place before the allocation and sizing routines run. A frame counted here
 * opens the span in which a cancel request is accepted, and clearing the cancel word closes it.
 */
#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "base/log.h"
#include "base/worker_pool.h"
#include "masks/connected_components.h"

// Assigning an empty record covers each table of the struct, including one added later.
void ZRBurstTables::release() { *this = ZRBurstTables{}; }

int32_t zrAllocateEngine(int32_t cols, int32_t rows, int32_t variant, ZRLumenstackEngine** engine) {
  void* block = zrMalloc(sizeof(ZRLumenstackEngine));
  if (!block) {
    *engine = nullptr;
    return 1;
  }
  // The empty braces zero the members, so only defaults other than zero need a line below. As the
  // object is built inside a zrMalloc block, it has to be ended by an explicit destructor call and
  // zrFree, never by delete.
  auto* made = new (block) ZRLumenstackEngine{};
  made->outputCols = cols;
  made->outputRows = rows;
  made->engineVariant = variant;
  made->processResult = 1;
  made->trackerCoarseMode = 1;
  made->weightMapsEnabled = 1;
  made->filterMode = 4;
  made->affinityMask = -1;
  made->hostBaseFrameIndex = -1;
  made->baseFrameIndex = -1;
  // A stride of -1 loses against the output width or height in the std::max of zrWorkBufferSize,
  // so an unset stride counts there as a tightly packed picture.
  made->outputRowStride = -1;
  made->outputColStride = -1;
  made->iso = -1;
  made->gain = -1.0f;
  made->parametersSet = 1;
  made->deghosting = 60;
  made->filterIterations = 2;
  made->cancelRequested.store(0, std::memory_order_seq_cst);
  *engine = made;
  return 0;
}

namespace {

// Frees pixels only through slotStorage. The frame records may point at the host's memory, so they
// are dropped without freeing what they point at.
void releaseSlots(ZRLumenstackEngine* engine) {
  for (ZRSlotStorage& storage : engine->slotStorage) {
    zrFree(storage.y);
    zrFree(storage.u);
    zrFree(storage.v);
    storage = {};
  }
  engine->slotStorage.reset();
  engine->frameY.reset();
  engine->frameU.reset();
  engine->frameV.reset();
}

void releaseWeightMaps(ZRLumenstackEngine* engine) {
  if (!engine->weightMaps) return;
  // Uses totalFrames as the length of the array, so that field must still have the value it had in
  // zrAllocateWorkBuffers. After an allocation that failed midway, the slots not reached are null.
  for (int32_t slot = 0; slot < engine->totalFrames; ++slot) {
    zrReleaseGrayImage(&engine->weightMaps[slot]);
  }
  zrFree(engine->weightMaps);
  engine->weightMaps = nullptr;
  engine->warpWeightMaps = nullptr;
}

// Also the failure path of zrAllocateWorkBuffers. Destroying that engine afterwards comes through
// here a second time, so no pointer to a freed block may remain in these fields.
void releaseWorkImages(ZRLumenstackEngine* engine) {
  zrReleaseGrayImage(&engine->blockWeightMask);
  zrFree(engine->workImage);
  engine->workImage = nullptr;
  zrReleaseGrayImage(&engine->workChromaU);
  zrReleaseGrayImage(&engine->workChromaV);
  releaseWeightMaps(engine);
}

void freeRecord(ZRLumenstackEngine** engine) {
  // The flag that tells whether a reference is held lives in the record, so this comes before the
  // destructor. The destructor then frees the ZRBuffer members, among them the 10-bit frame
  // records that releaseSlots leaves alone.
  zrDropPoolReference(*engine);
  (*engine)->~ZRLumenstackEngine();
  zrFree(*engine);
  *engine = nullptr;
}

}  // namespace

int32_t zrDestroyEngine(ZRLumenstackEngine** engine) {
  if (!engine || !*engine) return 1;
  ZRLumenstackEngine* self = *engine;
  zrFreeAlignmentTables(self, nullptr, nullptr, nullptr);
  releaseWorkImages(self);
  zrReleaseGrayImage(&self->scaledY);
  zrReleaseGrayImage(&self->scaledU);
  zrReleaseGrayImage(&self->scaledV);
  releaseSlots(self);
  zrFree(self->workBuffer);
  zrFree(self->intakeBuffer);
  zrFree(self->trackRecords);
  zrReleaseTrackerContext(&self->trackerContext);
  freeRecord(engine);
  return 0;
}

int32_t zrReleaseEngine(ZRLumenstackEngine** engine) {
  if (!engine || !*engine) {
    zrLogError("ERROR: ZRReleaseLumenstack engine is NULL");
    return 1;
  }
  return zrDestroyEngine(engine);
}

int32_t zrDestroyPartialEngine(ZRLumenstackEngine** engine) {
  // Initialisation fails before anything else exists only on the first steps; whatever exists
  // later is released as a whole engine would be.
  return zrDestroyEngine(engine);
}

// The extra pointers arrive by value, so the caller's copies still hold the old addresses
// afterwards and must not be used or freed again.
void zrFreeAlignmentTables(ZRLumenstackEngine* engine, void* extraA, void* extraB, void* extraC) {
  engine->burst.release();
  zrFree(extraA);
  zrFree(extraB);
  zrFree(extraC);
}

namespace {

// The weight maps are this many times smaller than the processing size in each direction.
int32_t weightMapReduction(int32_t cols, int32_t rows) {
  // The shorter side decides: 2592 x 1944 gives 2, 3000 x 2000 gives 4. zrWorkBufferSize repeats
  // this threshold for its ghost mask scratch, so change both together.
  return std::min(cols, rows) < 2000 ? 2 : 4;
}

// Raises each side to at least 1, so a tiny size that was divided down to 0 still yields an image.
// Returns null when the allocation fails.
ZRGrayImage* createZeroedImage(int32_t width, int32_t height) {
  ZRGrayImage* image = zrCreateGrayImage(std::max(width, 1), std::max(height, 1));
  if (image) std::memset(image->data, 0, image->area());
  return image;
}

}  // namespace

int32_t zrAllocateWorkBuffers(ZRLumenstackEngine* engine) {
  const bool normal = engine->engineVariant == kNormalEngine;
  const int32_t planeCols = normal ? engine->outputCols : engine->cols;
  const int32_t planeRows = normal ? engine->outputRows : engine->rows;
  // The chroma filter writes planes of the merged size, which is the intermediate size when there
  // is one, so the planes take the larger of the two.
  const int32_t chromaCols = std::max(planeCols, engine->scaledCols) / 2;
  const int32_t chromaRows = std::max(planeRows, engine->scaledRows) / 2;
  engine->workChromaU = createZeroedImage(chromaCols, chromaRows);
  engine->workChromaV = createZeroedImage(chromaCols, chromaRows);
  if (engine->workChromaU && engine->workChromaV) {
    // Only the stated size shrinks; the pixels keep the larger allocation. With planes of 2000 x
    // 1500 and an intermediate size of 2400 x 1800, the buffers hold 1200 x 900 while the images
    // say 1000 x 750.
    engine->workChromaU->width = engine->workChromaV->width = planeCols / 2;
    engine->workChromaU->height = engine->workChromaV->height = planeRows / 2;
  }
  engine->workImage = static_cast<ZRYUVMultiPlaneImage*>(zrCalloc(1, sizeof(ZRYUVMultiPlaneImage)));
  bool ok = engine->workChromaU && engine->workChromaV && engine->workImage;
  if (ok) {
    // Only the type and size are set here. The image owns no pixels, which is why
    // releaseWorkImages frees just the record.
    engine->workImage->type = ZRImageType::kNV21;
    engine->workImage->width = planeCols;
    engine->workImage->height = planeRows;
  }
  if (ok && engine->weightMapsEnabled) {
    const int32_t f = weightMapReduction(engine->processingCols, engine->processingRows);
    // The factor comes from the processing size even where the crop gives the dimensions:
    // processing at 4000 x 3000 gives 4, so a 3840 x 2160 crop of the normal engine gets maps of
    // 960 x 540.
    const int32_t mapCols = (normal ? engine->cropCols : engine->processingCols) / f;
    const int32_t mapRows = (normal ? engine->cropRows : engine->processingRows) / f;
    engine->weightMaps =
        static_cast<ZRGrayImage**>(zrCalloc(engine->totalFrames, sizeof(ZRGrayImage*)));
    ok = engine->weightMaps != nullptr;
    for (int32_t slot = 0; ok && slot < engine->totalFrames; ++slot) {
      engine->weightMaps[slot] = createZeroedImage(mapCols, mapRows);
      ok = engine->weightMaps[slot] != nullptr;
    }
  }
  if (ok) {
    const bool scaled = engine->scaledCols > 0;
    const int32_t maskCols = scaled ? engine->scaledCols : planeCols;
    const int32_t maskRows = scaled ? engine->scaledRows : planeRows;
    // Rounds up so that a partial block at the edge has its own weight: 1080 rows give 135, 1084
    // rows give 136.
    engine->blockWeightMask = createZeroedImage((maskCols + 7) >> 3, (maskRows + 7) >> 3);
    ok = engine->blockWeightMask != nullptr;
  }
  if (!ok) {
    releaseWorkImages(engine);
    return 1;
  }
  engine->blockWeightMaskReady = 1;
  return 0;
}

int32_t zrAllocateLumaRecords(ZRLumenstackEngine* engine) {
  engine->historyIndex = 0;
  engine->ownsFrameBuffers = 0;
  // Taken quietly: the one line of a failure is this step's own.
  if (!engine->frameY.tryAllocateZeroed(engine->totalFrames) ||
      !engine->slotStorage.tryAllocateZeroed(engine->totalFrames)) {
    zrLogError("Memory allocation error: init ring buffers");
    // Either allocation may be the one that failed. Resetting both keeps the two arrays, which are
    // indexed by the same slot, from existing one without the other.
    engine->frameY.reset();
    engine->slotStorage.reset();
    return 1;
  }
  return 0;
}

int64_t zrWorkBufferSize(int32_t width, int32_t height, int32_t /*variant*/,
                         const ZRLumenstackEngine* engine) {
  // The tracker's size takes precedence over the window, so a tracker context made after this call
  // could need more room than was computed.
  const int64_t trackCols = engine->trackerContext ? engine->trackerContext->width : engine->cols;
  const int64_t trackRows = engine->trackerContext ? engine->trackerContext->height : engine->rows;
  const int32_t cores = engine->cores;
  // The limits are exclusive: 2000 columns give 2, 4000 give 4, 4001 give 8.
  const int64_t divisor = trackCols > 4000 ? 8 : trackCols > 2000 ? 4 : 2;
  const int64_t a = trackCols / divisor;
  const int64_t b = trackRows / divisor;
  const int64_t bTracked =
      cores >= 2 ? static_cast<int64_t>(1.0 + 1.13 * static_cast<double>(b)) : b;
  const int64_t pyramids = 2 * (trackCols * trackRows / 3);
  const int64_t components = zrConnectedComponentsWorkSize();
  const int64_t outputArea = int64_t{width} * height;

  // For 4000 x 3000 on two cores, a is 1000, b is 750 and bTracked is 848, so this is 3000000 +
  // 8000000 + 13568000 + 12 = 24568012 bytes.
  const int64_t tracking = (cores > 1 ? 4 * a * b : 0) + pyramids + 16 * a * bTracked + 12;
  const int64_t labelling = components + 2 * outputArea;
  // A frame added in place sets aside here the luma rows that its bands overwrite (never more than
  // its crop), and after them, where it fits, the chroma that waits for its place.
  const int64_t intake = trackCols * trackRows;
  // The ghost masks lay their scratch after the two pyramids.
  const int64_t f = std::min(trackCols, trackRows) < 2000 ? 2 : 4;
  const int64_t mapArea = (trackCols / f) * (trackRows / f);
  const int64_t ghostMasks = pyramids + 4 + std::max<int64_t>(2 * mapArea, components);
  // The filters lay two planes of the merged size, and the resize an output plane beside one.
  const int64_t scaledArea = int64_t{engine->scaledCols} * engine->scaledRows;
  const int64_t filters = std::max({2 * scaledArea, outputArea + scaledArea, 2 * outputArea});
  // Rotation and the output conversions hold the picture and its transformed or packed copy.
  const int64_t strides =
      int64_t{std::max(engine->outputRowStride, width)} * std::max(engine->outputColStride, height);
  const int64_t output = std::max(2 * strides, 4 * outputArea);
  // The largest need, not the sum: the stages reuse the same bytes in turn, so nothing a stage
  // leaves here can be relied on once another has run.
  return std::max({tracking, labelling, intake, ghostMasks, filters, output});
}

void zrSaveRestoreParameters(ZRLumenstackEngine* engine, int32_t mode) {
  ZRSavedParameters& saved = engine->savedParameters;
  // The same 21 members in both directions.
  const auto both = [mode](auto& live, auto& kept) {
    // One list of pairs serves both directions, so a parameter added below is saved and restored
    // alike. Restoring before a save brings back zeros, as savedParameters starts zeroed.
    if (mode == 0) {
      kept = live;
    } else {
      live = kept;
    }
  };
  // It is the host's layout that is kept, not the live inputType. Fields without a line here, such
  // as iso and gain, pass through a restore unchanged.
  both(engine->processingInputType, saved.inputType);
  both(engine->noiseReduction, saved.noiseReduction);
  both(engine->colorNoiseReduction, saved.colorNoiseReduction);
  both(engine->sharpening, saved.sharpening);
  both(engine->dynamicRangeBoost, saved.dynamicRangeBoost);
  both(engine->lowIntensityBoost, saved.lowIntensityBoost);
  both(engine->contrastStretching, saved.contrastStretching);
  both(engine->colorBoost, saved.colorBoost);
  both(engine->toneStrength, saved.toneStrength);
  both(engine->historyIndex, saved.historyIndex);
  both(engine->deghosting, saved.deghosting);
  both(engine->filterIterations, saved.filterIterations);
  both(engine->cols, saved.cols);
  both(engine->rows, saved.rows);
  both(engine->extraPadCols, saved.extraPadCols);
  both(engine->extraPadRows, saved.extraPadRows);
  both(engine->totalFrames, saved.totalFrames);
}

void zrResetFrameCount(ZRLumenstackEngine* engine) { engine->framesAdded = 0; }

void zrTakePoolReference(ZRLumenstackEngine* engine) {
  if (engine->holdsPoolReference) return;
  // Reached only while no reference is held, so a later change of cores does not get passed on
  // until the reference has been dropped and taken again.
  zrCreateWorkerPool(engine->cores, 0, "ZRLumenstackAPIThread");
  engine->holdsPoolReference = 1;
}

void zrDropPoolReference(ZRLumenstackEngine* engine) {
  if (!engine->holdsPoolReference) return;
  zrReleaseWorkerPool();
  engine->holdsPoolReference = 0;
}

void zrCountStoredFrame(ZRLumenstackEngine* engine) {
  ++engine->framesAdded;
  // An OR keeps a cancel that arrived since the last frame: 3 stays 3, where storing 1 would lose
  // the request.
  engine->cancelRequested.fetch_or(kBurstUnderWay, std::memory_order_seq_cst);
}

bool zrTakesFrames(const ZRLumenstackEngine* engine, const char* function) {
  if (!engine->alignmentReady) return true;
  zrLogError(
      "%s: a burst is under way between its phases; it takes no frames until "
      "ZRLumenstack_Process_phase2 ends it",
      function);
  return false;
}

int32_t zrRequestCancel(ZRLumenstackEngine* engine) {
  if (!engine) return 1;
  // Only a burst under way takes the request; in any other state there is nothing to change.
  int32_t underWay = kBurstUnderWay;
  // Succeeds only from exactly 1, which becomes 3; 0 and 3 stay as they are. The strong form
  // cannot fail spuriously, so a request is not lost that way. On failure the current value lands
  // in the local underWay, which is no longer needed.
  engine->cancelRequested.compare_exchange_strong(underWay, kBurstUnderWay | kCancelAsked,
                                                  std::memory_order_seq_cst);
  return 0;
}

int32_t zrIsCancelRequested(const ZRLumenstackEngine* engine) {
  if (!engine) return 0;
  return (engine->cancelRequested.load(std::memory_order_seq_cst) & kCancelAsked) != 0 ? 1 : 0;
}

bool zrCancelCheck(ZRLumenstackEngine* engine) {
  if (!zrIsCancelRequested(engine)) return false;
  // A plain field, unlike the request itself, so this check belongs on the thread that runs the
  // burst. A null engine has already returned above.
  engine->stoppedForCancel = 1;
  return true;
}

void zrClearCancel(ZRLumenstackEngine* engine) {
  // One store drops both bits. A request just before it is wiped, and one just after finds 0 and
  // changes nothing, so neither reaches the next burst.
  engine->cancelRequested.store(0, std::memory_order_seq_cst);
  engine->stoppedForCancel = 0;
}
