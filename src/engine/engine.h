// The engine behind every exported function: one record per geometry, made at initialisation and
// freed at release, and the routines that make, reset and free it.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/gray_image.h"
#include "base/memory.h"
#include "base/staged_run.h"
#include "image/yuv_image.h"
#include "masks/skin_masks.h"
#include "motion/tracker_context.h"
#include "motion/transform.h"

// The blocks of the alignment grid in each direction.
inline constexpr int32_t kGridBlocks = 4;
inline constexpr int32_t kBlocksPerFrame = kGridBlocks * kGridBlocks;

// The engine made by the normal initialisation, and the plain one of the parameter initialisation.
inline constexpr int32_t kNormalEngine = 1;
inline constexpr int32_t kPlainEngine = 0;

// The most frames that one merge takes.
inline constexpr int32_t kMaxMergedFrames = 50;

// The most slots that an engine's frame store has: room beyond a whole merge for frames that the
// selection leaves out, while the per-slot weight maps and records stay small.
inline constexpr int32_t kMaxBurstFrames = 64;

// The most protected regions of one slot.
inline constexpr int32_t kMaxRegionsPerSlot = 20;

// The parameters as the parameter initialisation saves them; the filter stage reads totalFrames.
struct ZRSavedParameters {
  int32_t inputType;
  float noiseReduction;
  float colorNoiseReduction;
  float sharpening;
  int32_t dynamicRangeBoost;
  int32_t lowIntensityBoost;
  int32_t contrastStretching;
  int32_t colorBoost;
  int32_t toneStrength;
  int32_t historyIndex;
  int32_t deghosting;
  int32_t filterIterations;
  int32_t cols;
  int32_t rows;
  int32_t extraPadCols;
  int32_t extraPadRows;
  int32_t totalFrames;  // Frames added when the last phase 1 started.
  int32_t reservedA;
  int32_t reservedB;
  int32_t reservedC;
  int32_t reservedD;
};

// The tables that the alignment of one burst makes and the merge reads. They have this one owner:
// every exit of a burst (done, cancelled, failed) empties it through zrFreeAlignmentTables.
struct ZRBurstTables {
  ZRBuffer<float> frameGhostScores;           // One per frame handed to alignment.
  ZRBuffer<float> blockErrors;                // kBlocksPerFrame per frame.
  ZRBuffer<ZRTransform3x3> toReferenceGrids;  // Frame to base; then the output geometry.
  ZRBuffer<ZRTransform3x3> toFrameGrids;      // Base to frame; then the output geometry.
  ZRBuffer<ZRTransform3x3> warpForwardMaps;   // The grids composed with the output scale.
  ZRBuffer<ZRTransform3x3> warpSampleMaps;
  ZRBuffer<ZRTransform3x3> outputScale;         // One transform: processing to output scale.
  ZRBuffer<ZRTransform3x3> outputScaleInverse;  // And back.
  // N + 1 records each: the aligned frames, the base, then the plane the merge writes.
  ZRBuffer<ZRGrayImage> warpPlanesY;
  ZRBuffer<ZRGrayImage> warpPlanesU;
  ZRBuffer<ZRGrayImage> warpPlanesV;

  bool empty() const { return !toReferenceGrids; }
  void release();
};

struct ZRTrackRecord;

// Bytes [first, end) of a host's buffer, as addresses: 64 bits wide, so that no end wraps.
struct ZRHostBytes {
  uint64_t first;
  uint64_t end;
};

// The pixel buffers that the engine allocated for one slot of the frame store. They stay with the
// slot across bursts, whatever the slot's records point at.
struct ZRSlotStorage {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  // The bytes of the host's buffers that hold the planes of the slot's frame of the burst under
  // way, added in place: luma, U and V (empty for a plane of the slot's own storage).
  ZRHostBytes hostPlanes[3];
};

struct ZRLumenstackEngine {
  ZRSavedParameters savedParameters;

  // Processing parameters, stored and tuned by every phase 2.
  float noiseReduction;
  float colorNoiseReduction;
  float sharpening;
  float secondarySharpening;
  int32_t gainSharpeningAdjust;
  int32_t lowIntensityBoost;
  int32_t contrastStretching;
  int32_t dynamicRangeBoost;
  int32_t toneStrength;
  int32_t colorBoost;
  int32_t iso;
  float gain;
  int32_t parametersSet;
  int32_t historyIndex;
  int32_t toneChromaPercent;
  int32_t deghosting;
  int32_t filterIterations;

  // Path selectors of the filter stages.
  int32_t sharpeningSelector;
  int32_t lumaFilterSelector;
  int32_t filterMode;
  int32_t chromaFilterMode;
  int32_t useDsp;
  int32_t useFastRangeFilter;
  int32_t scaledWarp;
  int32_t blockWeightMaskReady;
  int32_t toneMode;
  int32_t presetCurveStrength;  // 0 to 10: the share of the preset curve, in tenths.
  float lumaLevelTable[64];     // Noise-reduction level by blurred luma / 4.
  // Regions to protect (faces) per slot and the levels of the skin masks; nothing in the
  // processing fills them.
  int32_t regionCounts[kMaxMergedFrames];
  const ZRSkinRegion* regionRecords[kMaxMergedFrames];  // regionCounts[s] records, or null.
  int32_t skinLevelA;
  int32_t skinLevelB;
  // A per-frame store of tracking results that no burst uses, made on its first use.
  ZRTrackRecord* trackRecords;
  int32_t trackRecordCount;

  // Input geometry. cols and rows are the window: the input cut to the output's aspect ratio.
  int32_t inputType;            // The layout being read; 8 while packed input is converted.
  int32_t processingInputType;  // The layout the host gave.
  int32_t cols;
  int32_t rows;
  int32_t extraPadRows;
  int32_t extraPadCols;
  int32_t inputCols;  // The host's frame size, before the aspect cut.
  int32_t inputRows;

  // Output geometry.
  int32_t windowCols;
  int32_t windowRows;
  int32_t windowPadCols;
  int32_t windowPadRows;
  int32_t zoomCols;
  int32_t zoomRows;
  int32_t cropX;
  int32_t cropY;
  int32_t cropCols;
  int32_t cropRows;
  int32_t cropMarginCols;
  int32_t cropMarginRows;
  float zoom;
  int32_t engineVariant;
  int32_t outputCols;
  int32_t outputRows;
  int32_t outputRowStride;
  int32_t outputColStride;
  int32_t scaledCols;
  int32_t scaledRows;
  int32_t scaleMode;
  int32_t processingCols;
  int32_t processingRows;
  int32_t outputToUYVY;
  int32_t outputToYUYV;
  int32_t outputToPlanar;

  // Frame store: totalFrames slots, of which framesAdded are filled in this burst. The records
  // are dense planes; their pixels are the host's or the slot's storage.
  int32_t totalFrames;
  int32_t framesAdded;
  int32_t ownsFrameBuffers;       // Some slot holds luma storage of the engine.
  int32_t chromaImagesAllocated;  // Some slot holds chroma storage of the engine.
  int32_t coarseFeatureLevel;
  int32_t weightMapsEnabled;
  ZRBuffer<ZRGrayImage> frameY;
  ZRBuffer<ZRGrayImage> frameU;
  ZRBuffer<ZRGrayImage> frameV;
  ZRBuffer<ZRSlotStorage> slotStorage;
  // The 16-bit planes of the 10-bit intake, made on its first use.
  ZRBuffer<ZRGray16Image> frameY10;
  ZRBuffer<ZRGray16Image> frameU10;
  ZRBuffer<ZRGray16Image> frameV10;
  ZRTrackerContext* trackerContext;
  int32_t trackerCoarseMode;

  // Alignment results of the current burst.
  int32_t alignFrameCount;
  int32_t alignedFrameCount;
  int32_t baseSlot;
  int32_t alignBaseSlot;
  ZRValidCrop validCrop;
  ZRBurstTables burst;
  ZRGrayImage** warpWeightMaps;
  double toneCurveOut;
  double toneStretchLevel;
  float thresholdResult;
  float lumaNoiseFactor;
  float uNoiseFactor;
  float vNoiseFactor;
  int32_t alignmentReady;  // 1 from a successful phase 1 to the end of its phase 2.
  // The 16-bit planes of the 10-bit layouts; no initialisation makes them, so they stay null and
  // the 16-bit branches of the filters are never taken.
  ZRGray16Image* warpPlanes16Y;
  ZRGray16Image* warpPlanes16U;
  ZRGray16Image* warpPlanes16V;

  // Work buffers, reused by every burst.
  ZRGrayImage** weightMaps;  // totalFrames maps at a reduced size.
  ZRYUVMultiPlaneImage* workImage;
  ZRGrayImage* workChromaU;
  ZRGrayImage* workChromaV;
  ZRGrayImage* scaledY;
  ZRGrayImage* scaledU;
  ZRGrayImage* scaledV;
  uint8_t* workBuffer;
  int64_t workBufferSize;
  ZRGrayImage* blockWeightMask;
  // Packed and three-plane frames are converted here, apart from the host's buffer and from
  // workBuffer; null for layouts that need no conversion.
  uint8_t* intakeBuffer;

  // Output.
  uint8_t* outputY;
  uint8_t* outputUV;
  int32_t processResult;

  // Base frame, threads and control.
  int32_t cores;
  // How intake runs the stages of a frame in place: null for zrRunStaged; a test's own order.
  ZRStagedRunner stagedRunner;
  int32_t affinityMask;
  int32_t holdsPoolReference;  // Phase 1 took a reference to the worker pool.
  // ZRCancelBits: whether a burst is under way and whether it was asked to stop. The only field
  // that another thread writes.
  std::atomic<int32_t> cancelRequested;
  int32_t stoppedForCancel;  // A check of this burst found the request and stopped it.
  int32_t propertyLoaderResult;
  int32_t hostBaseFrameIndex;
  int32_t baseFrameIndex;
};

// Makes a zeroed engine with the defaults of a new record: cols x rows also as the output size.
// Returns 0, or 1 with *engine null when the allocation fails.
int32_t zrAllocateEngine(int32_t cols, int32_t rows, int32_t variant, ZRLumenstackEngine** engine);

// Frees everything the engine owns, never a host buffer, and nulls *engine. Drops the engine's
// reference to the worker pool if it holds one. Returns 1 for a null engine, else 0.
int32_t zrDestroyEngine(ZRLumenstackEngine** engine);

// zrDestroyEngine, logging a null engine.
int32_t zrReleaseEngine(ZRLumenstackEngine** engine);

// Frees an engine that initialisation left halfway. Returns 1 for a null engine, else 0.
int32_t zrDestroyPartialEngine(ZRLumenstackEngine** engine);

// Empties the per-burst tables, and frees the three extra blocks of zrMalloc that are not null.
void zrFreeAlignmentTables(ZRLumenstackEngine* engine, void* extraA, void* extraB, void* extraC);

// Makes the work images, the weight maps and the block weight mask. Returns 0, or 1 with nothing
// of its own left allocated.
int32_t zrAllocateWorkBuffers(ZRLumenstackEngine* engine);

// Makes one empty luma record per slot. Returns 0, or 1 (logged) with none left.
int32_t zrAllocateLumaRecords(ZRLumenstackEngine* engine);

// The bytes of workBuffer for an output of width x height: room for every stage that lays its
// planes into it, from intake through the ghost masks and the filters to the output conversion.
int64_t zrWorkBufferSize(int32_t width, int32_t height, int32_t variant,
                         const ZRLumenstackEngine* engine);

// Mode 0 copies the live parameters into savedParameters, any other mode copies them back.
void zrSaveRestoreParameters(ZRLumenstackEngine* engine, int32_t mode);

// Ends a burst's intake: framesAdded = 0.
void zrResetFrameCount(ZRLumenstackEngine* engine);

// Takes the engine's one reference to the worker pool, or drops it; both do nothing when the
// engine already holds, or does not hold, its reference.
void zrTakePoolReference(ZRLumenstackEngine* engine);
void zrDropPoolReference(ZRLumenstackEngine* engine);

// A cancel request counts only while a burst is under way: from its first frame stored until the
// burst ends. Both facts share one atomic word, so that a request can never land between the end
// of a burst and the clearing of its flag and then stop the next burst.
enum ZRCancelBits : int32_t {
  kBurstUnderWay = 1,
  kCancelAsked = 2,  // Set only together with kBurstUnderWay.
};

// Counts the frame just stored in slot framesAdded; the first one begins the burst.
void zrCountStoredFrame(ZRLumenstackEngine* engine);

// False, with one error line that names `function`, while a burst waits between its phases: its
// frames are selected and aligned, and a frame stored now would take the place of one of them.
bool zrTakesFrames(const ZRLumenstackEngine* engine, const char* function);

// Asks the burst under way to stop; forgotten when none is. 1 for a null engine, else 0.
int32_t zrRequestCancel(ZRLumenstackEngine* engine);
// Whether the burst under way was asked to stop. 0 for a null engine.
int32_t zrIsCancelRequested(const ZRLumenstackEngine* engine);
// A stage's cancel check: zrIsCancelRequested, and when it holds, a note that the burst stopped
// for it, so that the phase reports the cancel once.
bool zrCancelCheck(ZRLumenstackEngine* engine);
// Ends the span in which a cancel counts: drops a request and the note of it.
void zrClearCancel(ZRLumenstackEngine* engine);
