#include "engine/frame_intake.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/profile.h"
#include "base/staged_run.h"
#include "base/work_split.h"
#include "image/chroma_split.h"
#include "image/frame_conversions.h"
#include "image/row_compaction.h"

void zrCopyCropRowsBody(const ZRCropCopyJob& job) {
  zrCopyRows(job.dst, job.width, job.src, job.srcStride, job.width, {job.first, job.last + 1});
}

void zrCropRowRangeSplit(int part, int parts, bool, ZRCropCopyJob& job) {
  zrRowRangeSplit(part, parts, 0, &job);
}

namespace {

constexpr uint8_t kNeutralChroma = 128;

// A band of the crop's chroma rows, split into the two planes.
struct ZRChromaBandJob {
  const ZRYUVMultiPlaneImage* image;
  ZRGrayImage* planeU;
  ZRGrayImage* planeV;
  int32_t cropY;
  int32_t chromaRows;
  int32_t cropX;
  int32_t firstRow;  // Luma rows within the crop: twice the band's first chroma row.
};

void zrCropChromaBandBody(const ZRChromaBandJob& job) {
  zrSplitUVRows(job.image, job.planeU, job.planeV, job.cropY, job.firstRow, job.chromaRows,
                job.cropX);
}

// Shares out the job's chroma rows, firstRow / 2 to firstRow / 2 + chromaRows.
void zrCropChromaBandSplit(int part, int parts, bool, ZRChromaBandJob& job) {
  const int32_t firstChroma = job.firstRow / 2;
  const ZRSpan band = zrEvenShare(part, parts, {firstChroma, firstChroma + job.chromaRows});
  job.chromaRows = band.size();
  job.firstRow = 2 * band.first;
}

// The frame as intake reads it.
struct FrameSource {
  ZRYUVMultiPlaneImage image;  // Block pointers; yRowStride is the luma row pitch.
  bool gray;                   // No chroma: the planes are neutral.
  bool planesInPlace;          // Planar chroma stays where the host put it, rows closed up.
  bool inHostBuffer;           // Read from the buffers that receive the planes without copying.
};

// Where the host's chroma starts: after its luma rows and their extra rows, unless given. A packed
// frame holds its chroma in its pixel rows, so a second buffer has nothing to give or receive.
uint8_t* chromaPosition(const ZRLumenstackEngine* e, uint8_t* frame, uint8_t* chroma) {
  const bool packed = e->processingInputType == 12 || e->processingInputType == 13;
  if (chroma && !packed) return chroma;
  return frame + static_cast<ptrdiff_t>(e->rows + e->extraPadRows) * (e->cols + e->extraPadCols);
}

ZRHostBytes hostBytes(const uint8_t* at, int64_t size) {
  const uint64_t first = reinterpret_cast<uintptr_t>(at);
  return {first, first + static_cast<uint64_t>(size)};
}

bool overlap(const ZRHostBytes& a, const ZRHostBytes& b) {
  return a.first < a.end && b.first < b.end && a.first < b.end && b.first < a.end;
}

// The bytes of a frame as its layout lays them out: the luma's C x R (a packed frame's 2 C x R),
// and the chroma's rows; C and R count the pads.
struct FrameBytes {
  ZRHostBytes luma;
  ZRHostBytes chroma;
};

FrameBytes frameBytes(const ZRLumenstackEngine* e, uint8_t* frame, uint8_t* chroma) {
  const int64_t stride = e->cols + e->extraPadCols;
  const int64_t rows = e->rows + e->extraPadRows;
  const int32_t type = e->processingInputType;
  if (type == 12 || type == 13) return {hostBytes(frame, 2 * stride * rows), {}};
  int64_t chromaBytes = 0;
  switch (type) {
    case 8:
    case 9:
    case 16:
      chromaBytes = stride * (rows / 2);
      break;
    case 10:
      chromaBytes = stride * rows;
      break;
    case 11:
      chromaBytes = 2 * (rows / 2) * (stride / 2);
      break;
    case 15:
      chromaBytes = stride * (rows / 4);
      break;
    default:
      break;
  }
  return {hostBytes(frame, stride * rows),
          hostBytes(chromaPosition(e, frame, chroma), chromaBytes)};
}

FrameSource describeFrame(const ZRLumenstackEngine* e, int32_t type, uint8_t* luma, uint8_t* chroma,
                          int32_t stride) {
  FrameSource source{};
  source.gray = type == 1;
  // The second-buffer layout pairs its chroma as NV12.
  source.image.type = static_cast<ZRImageType>(type == 16 ? 9 : type);
  source.image.width = e->cols;
  source.image.height = e->rows;
  source.image.yPixelStep = 1;
  source.image.yRowStride = stride;
  source.image.y = luma;
  source.image.u = chroma;
  if (type == 11) {
    const int32_t rowsInBuffer = e->rows + e->extraPadRows;
    source.image.v = chroma + static_cast<ptrdiff_t>(rowsInBuffer / 2) * (stride / 2);
  }
  return source;
}

bool ensureBuffer(uint8_t** buffer, int64_t size, void* (*allocate)(uint64_t) = zrMalloc) {
  if (!*buffer) *buffer = static_cast<uint8_t*>(allocate(static_cast<uint64_t>(size)));
  return *buffer != nullptr;
}

// The engine's buffer for converted frames: a dense NV21 frame of the host's size, and for packed
// layouts room before it for the packed rows without their pads. Made on first use.
uint8_t* intakeBuffer(ZRLumenstackEngine* e) {
  const int32_t type = e->processingInputType;
  const int64_t area = int64_t{e->inputCols} * e->inputRows;
  const int64_t size = (type == 12 || type == 13 ? 2 * area : 0) + area * 3 / 2;
  return ensureBuffer(&e->intakeBuffer, size) ? e->intakeBuffer : nullptr;
}

struct SlotPlanes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
};

// The slot's own buffers, allocated on first use. False when one cannot be had, with the one line
// that names the plane; what was allocated stays with the slot.
bool slotStorage(ZRLumenstackEngine* e, int32_t slot, bool luma, const ZRGrayImage& chroma) {
  ZRSlotStorage& storage = e->slotStorage[slot];
  const int64_t lumaBytes = int64_t{e->cropCols} * e->cropRows;
  // Enough for the larger of the two chroma sizes, so that slots serve any layout.
  const int64_t chromaBytes = std::max<int64_t>(chroma.area(), lumaBytes / 4);
  if (luma && !ensureBuffer(&storage.y, lumaBytes, zrTryMalloc)) {
    zrLogError("Memory allocation failed: AddFrame Y");
    return false;
  }
  if (!ensureBuffer(&storage.u, chromaBytes, zrTryMalloc)) {
    zrLogError("Memory allocation failed: AddFrame U");
    return false;
  }
  if (!ensureBuffer(&storage.v, chromaBytes, zrTryMalloc)) {
    zrLogError("Memory allocation failed: AddFrame V");
    return false;
  }
  if (luma) e->ownsFrameBuffers = 1;
  e->chromaImagesAllocated = 1;
  return true;
}

// The job that splits the crop's chroma rows `rows` into planeU and planeV.
ZRChromaBandJob chromaBandJob(const ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image,
                              ZRGrayImage* planeU, ZRGrayImage* planeV, ZRSpan rows) {
  const bool quarter = image.type == ZRImageType::kQuarterChroma;
  return {&image,   planeU,        planeV, e->cropY, quarter ? 2 * rows.size() : rows.size(),
          e->cropX, 2 * rows.first};
}

// Splits the crop's chroma rows `rows` into the planes u and v, on the calling thread.
void splitChromaRows(const ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image, uint8_t* u,
                     uint8_t* v, ZRSpan rows) {
  const ZRGrayImage size = zrSlotChromaSize(e);
  ZRGrayImage planeU = {size.width, size.height, u};
  ZRGrayImage planeV = {size.width, size.height, v};
  zrCropChromaBandBody(chromaBandJob(e, image, &planeU, &planeV, rows));
}

// The plane rows `rows` of the crop's chroma, on the calling thread. A quarter-size plane row q
// is read with chroma row 2q, so any cut between plane rows gives every row to one chunk.
void splitPlaneRows(const ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image,
                    ZRGrayImage* planeU, ZRGrayImage* planeV, ZRSpan rows) {
  const bool quarter = image.type == ZRImageType::kQuarterChroma;
  zrSplitUVRows(&image, planeU, planeV, e->cropY, quarter ? 4 * rows.first : 2 * rows.first,
                quarter ? 2 * rows.size() : rows.size(), e->cropX);
}

// The crop's chroma rows, split in order into the planes at `hostChroma`, the start of the host's
// chroma block that they are read from. A U row goes straight to its place once that lies below
// its own source row, and so below every row still to be read; the V plane, which lies over rows
// not yet read, and the few U rows before, wait in `staging` (room for both planes) and are
// copied into place at the end. In order, the rows of the host's buffer are written just after
// they are read, while they are still in the cache.
void splitChromaInOrder(const ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image,
                        uint8_t* hostChroma, uint8_t* staging) {
  const ZRGrayImage size = zrSlotChromaSize(e);
  const int32_t cw = size.width;
  const int32_t ch = size.height;
  if (ch < 1 || cw < 1) return;
  const ptrdiff_t planeBytes = static_cast<ptrdiff_t>(cw) * ch;
  uint8_t* u = hostChroma;
  uint8_t* v = hostChroma + planeBytes;
  uint8_t* stagedU = staging;
  uint8_t* stagedV = staging + planeBytes;
  const ZRChromaSourceRows source = zrChromaSourceRows(&image, e->cropX, e->cropY);
  int32_t direct = ch;
  if (source.base) {
    // U row r ends at u + (r + 1) cw and its source starts at source.base + r step.
    const ptrdiff_t sourceFromU = source.base - u;
    direct = 0;
    while (direct < ch && (direct + 1) * ptrdiff_t{cw} > sourceFromU + direct * source.step) {
      ++direct;
    }
  }
  splitChromaRows(e, image, stagedU, stagedV, {0, direct});
  splitChromaRows(e, image, u, stagedV, {direct, ch});
  std::memcpy(u, stagedU, static_cast<size_t>(static_cast<ptrdiff_t>(direct) * cw));
  std::memcpy(v, stagedV, static_cast<size_t>(planeBytes));
}

// How the chroma of a frame in place reaches the host's planes beside its luma, in the same
// stages: in waves straight to their place while the planes' rows lie below every source row
// still to be read, or with the V plane staged in the work buffer and copied into place in a last
// stage of its own. A staged V row lies over rows that other chunks may still be reading, a U row
// only over rows read in stages before; U rows go straight to their place in waves too, after the
// first few, which are staged with V.
enum class ChromaRoad : int32_t { kNone, kWaves, kStaged };

// The most waves of the staged road's U rows: each wave costs a wait, and halving the staged U
// rows again saves less than that.
constexpr int32_t kMaxStagedChromaWaves = 4;

// A frame in place on one team of threads: luma and chroma share each stage, the luma's chunks
// first. The luma's saved rows lie at the work buffer's start and the staged planes after them.
struct InPlaceFrame {
  const ZRLumenstackEngine* engine;
  const ZRYUVMultiPlaneImage* image;
  ZRCompaction luma;
  ChromaRoad chroma;
  int32_t chromaWaves;  // Stages that split chroma rows; the staged road adds one that copies.
  int32_t chromaWaveEnds[kMaxWaves];
  int32_t stagedURows;  // The staged road's U rows from the first, which wait with V.
  ZRGrayImage planeU;   // In the host's buffer.
  ZRGrayImage planeV;
  ZRGrayImage stagedU;  // In the work buffer.
  ZRGrayImage stagedV;
};

int32_t chromaStages(const InPlaceFrame& frame) {
  switch (frame.chroma) {
    case ChromaRoad::kWaves:
      return frame.chromaWaves;
    case ChromaRoad::kStaged:
      return frame.chromaWaves + 1;
    default:
      return 0;
  }
}

// The rows of a chroma stage: a wave's chroma rows, or for the staged road's copy the staged U
// rows followed by the V rows.
ZRSpan chromaStageRows(const InPlaceFrame& frame, int32_t stage) {
  if (stage < frame.chromaWaves) {
    return {stage == 0 ? 0 : frame.chromaWaveEnds[stage - 1], frame.chromaWaveEnds[stage]};
  }
  return {0, frame.stagedURows + frame.planeV.height};
}

int32_t chromaChunks(const InPlaceFrame& frame, int32_t stage) {
  if (stage >= chromaStages(frame)) return 0;
  const int32_t rows = chromaStageRows(frame, stage).size();
  return std::clamp(rows / kRowsPerChunk, 1, 2 * frame.engine->cores);
}

void copyStagedRows(const ZRGrayImage& to, const ZRGrayImage& from, ZRSpan rows) {
  if (rows.size() <= 0) return;
  const ptrdiff_t offset = static_cast<ptrdiff_t>(rows.first) * to.width;
  std::memcpy(to.data + offset, from.data + offset,
              static_cast<size_t>(rows.size()) * static_cast<size_t>(to.width));
}

void runChromaChunk(const InPlaceFrame& frame, int32_t stage, int32_t chunk) {
  ZRGrayImage planeU = frame.planeU;
  ZRGrayImage planeV = frame.planeV;
  ZRGrayImage stagedU = frame.stagedU;
  ZRGrayImage stagedV = frame.stagedV;
  const ZRSpan rows =
      zrProportionalShare(chunk, chromaChunks(frame, stage), chromaStageRows(frame, stage));
  if (frame.chroma == ChromaRoad::kWaves) {
    return splitPlaneRows(frame.engine, *frame.image, &planeU, &planeV, rows);
  }
  if (stage < frame.chromaWaves) {
    // The first wave ends where the staged U rows do.
    ZRGrayImage* u = rows.first < frame.stagedURows ? &stagedU : &planeU;
    return splitPlaneRows(frame.engine, *frame.image, u, &stagedV, rows);
  }
  const int32_t uRows = frame.stagedURows;
  copyStagedRows(planeU, stagedU, {rows.first, std::min(rows.end, uRows)});
  copyStagedRows(planeV, stagedV, {std::max(rows.first, uRows) - uRows, rows.end - uRows});
}

void runInPlaceChunk(const void* work, int32_t stage, int32_t chunk) {
  const InPlaceFrame& frame = *static_cast<const InPlaceFrame*>(work);
  const int32_t lumaChunks =
      stage < zrCompactionStages(frame.luma) ? zrCompactionChunks(frame.luma, stage) : 0;
  if (chunk < lumaChunks) return zrRunCompactionChunk(frame.luma, stage, chunk);
  runChromaChunk(frame, stage, chunk - lumaChunks);
}

// The staged road's waves: the U rows from `first` on go straight to their place in waves, and
// the rows before them in a first stage of their own, staged with V. `first` is the first of no
// rows, an eighth, a quarter and a half of them whose waves reach the last row within
// kMaxStagedChromaWaves; all the rows are staged when none does.
void planStagedChroma(InPlaceFrame& frame, const ZRChromaSourceRows& source) {
  const int32_t cw = frame.planeU.width;
  const int32_t ch = frame.planeU.height;
  if (source.base) {
    for (const int32_t first : {0, ch / 8, ch / 4, ch / 2}) {
      int32_t ends[kMaxWaves];
      // Offsets from the source of row `first`.
      const ptrdiff_t destEnd = frame.planeU.data + static_cast<ptrdiff_t>(first) * cw -
                                (source.base + first * source.step);
      const int32_t waves = zrPlanWaves(destEnd, cw, 0, source.step, ch - first, ends);
      if (waves < 1 || waves > kMaxStagedChromaWaves) continue;
      const int32_t before = first > 0 ? 1 : 0;
      if (first > 0) frame.chromaWaveEnds[0] = first;
      for (int32_t wave = 0; wave < waves; ++wave) {
        frame.chromaWaveEnds[before + wave] = first + ends[wave];
      }
      frame.chromaWaves = before + waves;
      frame.stagedURows = first;
      return;
    }
  }
  frame.chromaWaves = 1;
  frame.chromaWaveEnds[0] = ch;
  frame.stagedURows = ch;
}

// Closes up a frame taken in place: its luma rows (`luma`, planned) and its chroma, split into the
// planes at `hostChroma`. On one core the chroma goes in order on this thread: each row of the
// host's buffer is written while it is still in the cache. Otherwise both go on one team: the
// chroma in waves where it can, else staged in the work buffer, or when that cannot hold it beside
// the luma's saved rows, in order after.
void finishInPlace(ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image, ZRCompaction luma,
                   bool splitChroma, uint8_t* hostChroma) {
  const ZRGrayImage size = zrSlotChromaSize(e);
  const ptrdiff_t planeBytes = static_cast<ptrdiff_t>(size.width) * size.height;
  // The staged planes start on a cache line of their own.
  constexpr ptrdiff_t kLine = 64;
  const ptrdiff_t stagedAt = (zrCompactionScratchBytes(luma) + kLine - 1) / kLine * kLine;
  luma.scratch = e->workBuffer;
  InPlaceFrame frame{e,
                     &image,
                     luma,
                     ChromaRoad::kNone,
                     0,
                     {},
                     0,
                     {size.width, size.height, hostChroma},
                     {size.width, size.height, hostChroma + planeBytes},
                     {size.width, size.height, e->workBuffer + stagedAt},
                     {size.width, size.height, e->workBuffer + stagedAt + planeBytes}};
  bool chromaLeft = splitChroma && size.height > 0 && size.width > 0;
  const bool team = e->cores > 1 && (luma.road != ZRCompactionRoad::kNone || chromaLeft);
  if (team && chromaLeft) {
    const ZRChromaSourceRows source = zrChromaSourceRows(&image, e->cropX, e->cropY);
    // The V row is the last that a row writes.
    if (source.base) {
      frame.chromaWaves = zrPlanWaves(frame.planeV.data - source.base, size.width, 0, source.step,
                                      size.height, frame.chromaWaveEnds);
    }
    if (frame.chromaWaves > 0) {
      frame.chroma = ChromaRoad::kWaves;
    } else if (stagedAt + 2 * planeBytes <= e->workBufferSize) {
      frame.chroma = ChromaRoad::kStaged;
      planStagedChroma(frame, source);
    }
    chromaLeft = frame.chroma == ChromaRoad::kNone;
  }
  ZRStagedWork work{
      runInPlaceChunk, &frame, std::max(zrCompactionStages(luma), chromaStages(frame)), {}};
  for (int32_t stage = 0; stage < work.stages; ++stage) {
    const bool lumaStage = stage < zrCompactionStages(luma);
    work.chunks[stage] =
        (lumaStage ? zrCompactionChunks(luma, stage) : 0) + chromaChunks(frame, stage);
  }
  (e->stagedRunner ? e->stagedRunner : zrRunStaged)(work, e->cores);
  if (chromaLeft) splitChromaInOrder(e, image, hostChroma, e->workBuffer);
}

// A packed frame of width x height, its rows rowBytes apart in the host's buffer: each band of
// rows loses its pads into `dense`, as the converters read dense rows, and goes on to NV21 at
// `nv21`. When `rewritten` is set, the host's buffer then takes the NV21 frame.
struct PackedFrame {
  const uint8_t* rows;
  ptrdiff_t rowBytes;
  uint8_t* dense;
  uint8_t* nv21;
  int32_t width;
  int32_t height;
  bool uyvy;
  uint8_t* rewritten;
};

// The stages of a frame that is copied: a packed frame's conversion and the rewriting of the
// host's buffer, each over bytes that the stage after it reads or overwrites, then the crop's
// luma rows and chroma bands side by side, which read the frame and write other buffers.
enum class CopyStage : int32_t { kConvert, kRewrite, kCrop };

constexpr int32_t kMaxCopyStages = 3;

// A frame copied out of its buffer on one team of threads.
struct CopiedFrame {
  PackedFrame packed;
  ZRCropCopyJob luma;
  ZRChromaBandJob chroma;
  int32_t lumaChunks;
  int32_t chromaChunks;  // 0 when the chroma is made otherwise.
  int32_t stages;
  CopyStage stage[kMaxCopyStages];
  int32_t chunks[kMaxCopyStages];
};

// Chunks for `rows` rows on `cores`: two a core, so that a thread that is held up leaves its share
// to the others, but none of fewer than kRowsPerChunk rows.
int32_t rowChunks(int32_t rows, int32_t cores) {
  return cores <= 1 ? 1 : std::clamp(rows / kRowsPerChunk, 1, 2 * cores);
}

void convertPackedChunk(const PackedFrame& packed, int32_t chunk, int32_t chunks) {
  // Whole row pairs, so that the chroma row of a pair is written by the chunk that reads it.
  const ZRSpan pairs = zrProportionalShare(chunk, chunks, {0, (packed.height + 1) / 2});
  const ZRSpan rows = {2 * pairs.first, std::min(2 * pairs.end, packed.height)};
  const ptrdiff_t denseRow = 2 * static_cast<ptrdiff_t>(packed.width);
  zrCopyRows(packed.dense, denseRow, packed.rows, packed.rowBytes, 2 * packed.width, rows);
  (packed.uyvy ? zrConvertUYVYRowsToNV21 : zrConvertYUYVRowsToNV21)(
      packed.dense, packed.nv21, packed.width, packed.height, rows.first, rows.end);
}

void rewriteChunk(const PackedFrame& packed, int32_t chunk, int32_t chunks) {
  const int64_t bytes = int64_t{packed.width} * packed.height * 3 / 2;
  const int64_t first = bytes * chunk / chunks;
  const int64_t end = bytes * (chunk + 1) / chunks;
  std::memcpy(packed.rewritten + first, packed.nv21 + first, static_cast<size_t>(end - first));
}

void runCopiedChunk(const void* work, int32_t stage, int32_t chunk) {
  const CopiedFrame& frame = *static_cast<const CopiedFrame*>(work);
  switch (frame.stage[stage]) {
    case CopyStage::kConvert:
      return convertPackedChunk(frame.packed, chunk, frame.chunks[stage]);
    case CopyStage::kRewrite:
      return rewriteChunk(frame.packed, chunk, frame.chunks[stage]);
    case CopyStage::kCrop:
      break;
  }
  if (chunk < frame.lumaChunks) {
    ZRCropCopyJob rows = frame.luma;
    zrCropRowRangeSplit(chunk, frame.lumaChunks, false, rows);
    return zrCopyCropRowsBody(rows);
  }
  ZRChromaBandJob band = frame.chroma;
  zrCropChromaBandSplit(chunk - frame.lumaChunks, frame.chromaChunks, false, band);
  zrCropChromaBandBody(band);
}

void addCopyStage(CopiedFrame& frame, CopyStage stage, int32_t chunks) {
  frame.stage[frame.stages] = stage;
  frame.chunks[frame.stages] = chunks;
  ++frame.stages;
}

// Runs the frame's stages on one team of threads, started once for the frame.
void copyFrame(const ZRLumenstackEngine* e, CopiedFrame& frame) {
  const int32_t cores = e->cores;
  if (frame.packed.rows) {
    addCopyStage(frame, CopyStage::kConvert, rowChunks(frame.packed.height, cores));
    if (frame.packed.rewritten) {
      addCopyStage(frame, CopyStage::kRewrite, rowChunks(frame.packed.height, cores));
    }
  }
  addCopyStage(frame, CopyStage::kCrop, frame.lumaChunks + frame.chromaChunks);
  ZRStagedWork work{runCopiedChunk, &frame, frame.stages, {}};
  std::copy_n(frame.chunks, frame.stages, work.chunks);
  (e->stagedRunner ? e->stagedRunner : zrRunStaged)(work, cores);
}

// The crop of one frame into slot s. hostLuma and hostChroma receive the planes without copying.
// A packed frame is converted first, as `packed` says; source then describes the NV21 frame.
int32_t storeFrame(ZRLumenstackEngine* e, const FrameSource& source, bool copy, uint8_t* hostLuma,
                   uint8_t* hostChroma, const PackedFrame* packed = nullptr) {
  const int32_t s = e->framesAdded;
  if (s >= e->totalFrames) {
    zrLogError("AddFrame: the burst already holds %d frames", e->totalFrames);
    return 1;
  }
  const ZRGrayImage chromaSize = zrSlotChromaSize(e);
  // The planes of a grey frame are made here; they cannot go into a buffer that holds only luma.
  if ((copy || source.gray) && !slotStorage(e, s, copy, chromaSize)) return 1;

  const ZRYUVMultiPlaneImage& image = source.image;
  const int32_t cw = chromaSize.width;
  const int32_t ch = chromaSize.height;
  const ptrdiff_t chromaBytes = static_cast<ptrdiff_t>(cw) * ch;

  const uint8_t* lumaSource =
      image.y + static_cast<ptrdiff_t>(e->cropY) * image.yRowStride + e->cropX;
  uint8_t* lumaData = copy ? e->slotStorage[s].y : hostLuma;
  const bool inPlace = !copy && source.inHostBuffer;
  ZRCompaction lumaPlan{};
  if (inPlace) {
    // The crop's rows close up inside the host's buffer, most often without moving at all.
    lumaPlan = zrPlanCompaction(hostLuma, lumaSource, image.yRowStride, e->cropCols, e->cropRows,
                                e->cores);
  }

  uint8_t* uData = nullptr;
  uint8_t* vData = nullptr;
  bool splitChroma = false;  // The chroma is still to split.
  if (source.gray) {
    uData = e->slotStorage[s].u;
    vData = e->slotStorage[s].v;
    std::memset(uData, kNeutralChroma, static_cast<size_t>(chromaBytes));
    std::memset(vData, kNeutralChroma, static_cast<size_t>(chromaBytes));
  } else if (source.planesInPlace && !copy) {
    uData = image.u;
    vData = image.v;
    zrCompactRows(uData, uData, image.yRowStride / 2, cw, ch, nullptr, 1);
    zrCompactRows(vData, vData, image.yRowStride / 2, cw, ch, nullptr, 1);
  } else {
    uData = copy ? e->slotStorage[s].u : hostChroma;
    vData = copy ? e->slotStorage[s].v : hostChroma + chromaBytes;
    splitChroma = true;
  }
  const ZRProfileScope timer("addframe kopiointi");
  if (inPlace) {
    finishInPlace(e, image, lumaPlan, splitChroma, hostChroma);
  } else {
    ZRGrayImage planeU = {cw, ch, uData};
    ZRGrayImage planeV = {cw, ch, vData};
    const bool quarter = image.type == ZRImageType::kQuarterChroma;
    CopiedFrame frame{};
    if (packed) frame.packed = *packed;
    frame.luma = {0, e->cropRows - 1, lumaData, lumaSource, image.yRowStride, e->cropCols};
    frame.lumaChunks = rowChunks(e->cropRows, e->cores);
    frame.chroma = chromaBandJob(e, image, &planeU, &planeV, {0, ch});
    // A quarter-size row is read by the band that holds its chroma row; one band keeps that
    // independent of the number of parts.
    frame.chromaChunks = !splitChroma ? 0 : quarter ? 1 : rowChunks(ch, e->cores);
    copyFrame(e, frame);
  }
  e->frameY[s] = {e->cropCols, e->cropRows, lumaData};
  e->frameU[s] = {cw, ch, uData};
  e->frameV[s] = {cw, ch, vData};
  ZRHostBytes* kept = e->slotStorage[s].hostPlanes;
  kept[0] = kept[1] = kept[2] = {};
  if (!copy) {
    kept[0] = hostBytes(lumaData, int64_t{e->cropCols} * e->cropRows);
    // A grey frame's chroma planes are the slot's own.
    if (!source.gray) {
      kept[1] = hostBytes(uData, chromaBytes);
      kept[2] = hostBytes(vData, chromaBytes);
    }
  }
  zrCountStoredFrame(e);
  return 0;
}

int32_t addFrame(uint8_t* frame, uint8_t* chroma, int32_t allocate, ZRLumenstackEngine* e,
                 bool rewritePacked) {
  const ZRProfileScope timer(e->engineVariant == kNormalEngine ? "zrLumenstack_AddFrameSR"
                                                               : "addframe konversiot");
  if (e->framesAdded >= e->totalFrames) {
    zrLogError("AddFrame: the burst already holds %d frames", e->totalFrames);
    return 1;
  }
  const int32_t type = e->processingInputType;
  const int32_t stride = e->cols + e->extraPadCols;
  uint8_t* hostChroma = chromaPosition(e, frame, chroma);
  if (type == 12 || type == 13) {
    uint8_t* buffer = intakeBuffer(e);
    if (!buffer) return 1;
    const int64_t area = int64_t{e->inputCols} * e->inputRows;
    uint8_t* nv21 = buffer + 2 * area;
    // The host's buffer then holds the NV21 frame.
    const PackedFrame packed{frame,        2 * static_cast<ptrdiff_t>(stride),
                             buffer,       nv21,
                             e->inputCols, e->inputRows,
                             type == 13,   rewritePacked || !allocate ? frame : nullptr};
    e->inputType = 8;
    const FrameSource source = describeFrame(e, 8, nv21, nv21 + area, e->inputCols);
    const int32_t result = storeFrame(e, source, allocate != 0, frame, hostChroma, &packed);
    e->inputType = e->processingInputType;
    return result;
  }
  FrameSource source = describeFrame(e, type, frame, hostChroma, stride);
  source.inHostBuffer = true;
  // The plain engine takes whole frames, so a planar frame's planes can stay in the host's
  // buffer: U where the chroma starts, V after U's rows and the extra rows.
  source.planesInPlace = type == 11 && e->engineVariant != kNormalEngine;
  return storeFrame(e, source, allocate != 0, frame, hostChroma);
}

}  // namespace

bool zrFrameClearOfKeptPlanes(const ZRLumenstackEngine* e, uint8_t* frame, uint8_t* chroma,
                              const char* function) {
  const FrameBytes bytes = frameBytes(e, frame, chroma);
  if (chroma && overlap(bytes.luma, bytes.chroma)) {
    zrLogError("%s: the chroma overlaps the frame's luma rows", function);
    return false;
  }
  for (int32_t slot = 0; slot < e->framesAdded; ++slot) {
    for (const ZRHostBytes& kept : e->slotStorage[slot].hostPlanes) {
      if (overlap(bytes.luma, kept) || overlap(bytes.chroma, kept)) {
        zrLogError("%s: the frame overlaps the planes of frame %d of this burst, kept in place",
                   function, slot);
        return false;
      }
    }
  }
  return true;
}

ZRGrayImage zrSlotChromaSize(const ZRLumenstackEngine* e) {
  const int32_t divisor = e->processingInputType == 15 ? 4 : 2;
  return {e->cropCols / divisor, e->cropRows / divisor, nullptr};
}

int32_t zrLumenstack_AddFrameSR(uint8_t* frame, uint8_t* chroma, int32_t allocate,
                                ZRLumenstackEngine* engine) {
  return addFrame(frame, chroma, allocate, engine, true);
}

int32_t zrAddFrameToStore(uint8_t* frame, uint8_t* chroma, int32_t allocate,
                          ZRLumenstackEngine* engine) {
  return addFrame(frame, chroma, allocate, engine, false);
}

int32_t zrAddMultiplaneFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                             int32_t yRowStride, int32_t uPixelStride, int32_t uRowStride,
                             int32_t vPixelStride, int32_t vRowStride, ZRLumenstackEngine* e) {
  if (e->framesAdded >= e->totalFrames) {
    zrLogError("AddFrame: the burst already holds %d frames", e->totalFrames);
    return 1;
  }
  uint8_t* buffer = intakeBuffer(e);
  if (!buffer) return 1;
  const int32_t width = e->inputCols;
  const int32_t height = e->inputRows;
  ZRYUVImage packed = {ZRImageType::kNV21, width, height, {0, 0}, buffer};
  zrPackMultiplaneToNV21(y, u, v, 0, yRowStride, uPixelStride, uRowStride, vPixelStride, vRowStride,
                         &packed);
  const int64_t area = int64_t{width} * height;
  // The packed frame is dense NV21 whatever the engine's layout.
  const FrameSource source = describeFrame(e, 8, buffer, buffer + area, width);
  return storeFrame(e, source, true, nullptr, nullptr);
}
