#include "engine/frame_intake.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/work_split.h"
#include "image/chroma_split.h"
#include "image/frame_conversions.h"
#include "image/row_compaction.h"

namespace {

constexpr uint8_t kNeutralChroma = 128;

// Rows first to last (inclusive) of a crop: dst rows dense, src rows srcStride apart.
struct ZRCropCopyJob {
  int32_t first;
  int32_t last;
  uint8_t* dst;
  const uint8_t* src;
  int32_t srcStride;
  int32_t width;
};

void zrCopyCropRowsBody(const ZRCropCopyJob& job) {
  for (int32_t row = job.first; row <= job.last; ++row) {
    std::memcpy(job.dst + static_cast<ptrdiff_t>(row) * job.width,
                job.src + static_cast<ptrdiff_t>(row) * job.srcStride,
                static_cast<size_t>(job.width));
  }
}

void zrCropRowRangeSplit(int part, int parts, bool, ZRCropCopyJob& job) {
  zrRowRangeSplit(part, parts, 0, &job);
}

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

// The same rows of two dense planes, from one pair of planes to another.
struct ZRPlaneRowsCopyJob {
  ZRSpan rows;
  int32_t width;
  const uint8_t* fromU;
  const uint8_t* fromV;
  uint8_t* toU;
  uint8_t* toV;
};

void zrCopyPlaneRowsBody(const ZRPlaneRowsCopyJob& job) {
  if (job.rows.empty()) return;
  const ptrdiff_t offset = static_cast<ptrdiff_t>(job.rows.first) * job.width;
  const size_t bytes = static_cast<size_t>(job.rows.size()) * static_cast<size_t>(job.width);
  std::memcpy(job.toU + offset, job.fromU + offset, bytes);
  std::memcpy(job.toV + offset, job.fromV + offset, bytes);
}

void zrPlaneRowsSplit(int part, int parts, bool, ZRPlaneRowsCopyJob& job) {
  job.rows = zrEvenShare(part, parts, job.rows);
}

// The frame as intake reads it.
struct FrameSource {
  ZRYUVMultiPlaneImage image;  // Block pointers; yRowStride is the luma row pitch.
  bool gray;                   // No chroma: the planes are neutral.
  bool planesInPlace;          // Planar chroma stays where the host put it, rows closed up.
  bool inHostBuffer;           // Read from the buffers that receive the planes without copying.
};

// Closes up the rows of a plane in place: row r moves from r x sourceStride to r x width.
void closeUpRows(uint8_t* plane, int32_t width, int32_t rows, ptrdiff_t sourceStride) {
  if (sourceStride == width) return;
  for (int32_t r = 1; r < rows; ++r) {
    std::memmove(plane + static_cast<ptrdiff_t>(r) * width, plane + r * sourceStride,
                 static_cast<size_t>(width));
  }
}

// Where the host's chroma starts: after its luma rows and their extra rows, unless given. A packed
// frame holds its chroma in its pixel rows, so a second buffer has nothing to give or receive.
uint8_t* chromaPosition(const ZRLumenstackEngine* e, uint8_t* frame, uint8_t* chroma) {
  const bool packed = e->processingInputType == 12 || e->processingInputType == 13;
  if (chroma && !packed) return chroma;
  return frame + static_cast<ptrdiff_t>(e->rows + e->extraPadRows) * (e->cols + e->extraPadCols);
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
  source.inHostBuffer = true;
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

// Packed 4:2:2 to a dense NV21 frame of the host's size: the rows lose their pads first, since
// the converters read dense rows.
uint8_t* convertPacked(ZRLumenstackEngine* e, const uint8_t* frame) {
  uint8_t* buffer = intakeBuffer(e);
  if (!buffer) return nullptr;
  const int32_t width = e->inputCols;
  const int32_t height = e->inputRows;
  const ptrdiff_t packedRow = 2 * static_cast<ptrdiff_t>(width);
  const ptrdiff_t sourceRow = 2 * static_cast<ptrdiff_t>(e->cols + e->extraPadCols);
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(buffer + row * packedRow, frame + row * sourceRow, static_cast<size_t>(packedRow));
  }
  uint8_t* nv21 = buffer + packedRow * height;
  if (e->processingInputType == 12) {
    zrConvertYUYVToNV21(buffer, nv21, width, height, e->cores);
  } else {
    zrConvertUYVYToNV21(buffer, nv21, width, height, e->cores);
  }
  return nv21;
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

// Where chroma row r of the crop starts in the source, base + r x step, for the layouts whose rows
// can be split in waves; the rest (type 15) has step 0.
struct ChromaSourceRows {
  const uint8_t* base;
  ptrdiff_t step;
};

ChromaSourceRows chromaSourceRows(const ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image) {
  const ptrdiff_t stride = image.yRowStride;
  const ptrdiff_t evenX = e->cropX & ~1;
  switch (image.type) {
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
      return {image.u + (e->cropY / 2) * stride + evenX, stride};
    case ZRImageType::kSemiPlanar422:
      return {image.u + e->cropY * stride + evenX, 2 * stride};
    case ZRImageType::kI420:
      // The U rows come before the V rows in the host's buffer.
      return {image.u + (stride / 2) * (e->cropY / 2) + e->cropX / 2, stride / 2};
    default:
      return {nullptr, 0};
  }
}

// Splits the crop's chroma rows `rows` into the planes u and v.
void splitChromaRows(const ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image, uint8_t* u,
                     uint8_t* v, ZRSpan rows, int32_t cores) {
  const ZRGrayImage size = zrSlotChromaSize(e);
  ZRGrayImage planeU = {size.width, size.height, u};
  ZRGrayImage planeV = {size.width, size.height, v};
  const bool quarter = image.type == ZRImageType::kQuarterChroma;
  const ZRChromaBandJob job = {
      &image,   &planeU,       &planeV, e->cropY, quarter ? 2 * rows.size() : rows.size(),
      e->cropX, 2 * rows.first};
  // A quarter-size row is read by the band that holds its chroma row; one band keeps that
  // independent of the number of parts.
  zrRunParallel<zrCropChromaBandBody, zrCropChromaBandSplit>(job, quarter ? 1 : cores);
}

// The crop's chroma rows from the first on that go straight to their place at `chroma`, the start
// of the host's chroma block that they are read from, as U and then V planes: in waves while their
// planes' rows lie below every source row still to be read. Returns the first row left, from which
// on the V plane covers source rows not yet read.
int32_t splitChromaInWaves(ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image,
                           uint8_t* chroma) {
  const ZRGrayImage size = zrSlotChromaSize(e);
  const int32_t cw = size.width;
  const int32_t ch = size.height;
  uint8_t* u = chroma;
  uint8_t* v = chroma + static_cast<ptrdiff_t>(cw) * ch;
  int32_t first = 0;
  const ChromaSourceRows source = chromaSourceRows(e, image);
  if (source.step <= 0) return first;
  // The V row is the last that a row writes.
  for (int32_t end;
       first < ch && (end = zrNextWave(v - source.base, cw, 0, source.step, first, ch)) > first;
       first = end) {
    splitChromaRows(e, image, u, v, {first, end}, e->cores);
  }
  return first;
}

// What is left of a frame taken in place after its waves, done in two parallel loops for both
// planes together: each loop on several cores costs about as much as moving a plane. The first
// reads the luma bands' saved rows into the work buffer and splits the chroma rows left into
// planes there too; the second moves the luma bands and copies those chroma rows into place.
struct ZRInPlacePassJob {
  ZRRowBands luma;
  ZRSpan lumaBands;
  ZRChromaBandJob chroma;  // Into the planes staged in the work buffer.
  bool chromaInOneBand;
  ZRPlaneRowsCopyJob copyBack;
};

void zrReadInPlacePass(const ZRInPlacePassJob& job) {
  zrSaveBandTails(job.luma, job.lumaBands);
  if (job.chroma.chromaRows > 0) zrCropChromaBandBody(job.chroma);
}

void zrWriteInPlacePass(const ZRInPlacePassJob& job) {
  zrMoveBands(job.luma, job.lumaBands);
  zrCopyPlaneRowsBody(job.copyBack);
}

void zrInPlacePassSplit(int part, int parts, bool pooled, ZRInPlacePassJob& job) {
  job.lumaBands = zrEvenShare(part, parts, {0, job.luma.bands});
  if (!job.chromaInOneBand) {
    zrCropChromaBandSplit(part, parts, pooled, job.chroma);
  } else if (part > 0) {
    job.chroma.chromaRows = 0;
  }
  zrPlaneRowsSplit(part, parts, pooled, job.copyBack);
}

// The two loops for the luma bands `luma` and the crop's chroma rows `chromaRows`, which go into
// the planes u and v: the luma's saved rows at the work buffer's start, the staged planes from
// stagedAt on. Either may have nothing to do.
void runInPlacePasses(ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image, ZRRowBands luma,
                      ZRSpan chromaRows, ptrdiff_t stagedAt, uint8_t* u, uint8_t* v) {
  const ZRGrayImage size = zrSlotChromaSize(e);
  const ptrdiff_t planeBytes = static_cast<ptrdiff_t>(size.width) * size.height;
  luma.scratch = e->workBuffer;
  ZRGrayImage stagedU = {size.width, size.height, e->workBuffer + stagedAt};
  ZRGrayImage stagedV = {size.width, size.height, e->workBuffer + stagedAt + planeBytes};
  const bool quarter = image.type == ZRImageType::kQuarterChroma;
  const ZRInPlacePassJob job = {
      luma,
      {0, luma.bands},
      {&image, &stagedU, &stagedV, e->cropY, quarter ? 2 * chromaRows.size() : chromaRows.size(),
       e->cropX, 2 * chromaRows.first},
      quarter,
      {chromaRows, size.width, stagedU.data, stagedV.data, u, v}};
  zrRunParallel<zrReadInPlacePass, zrInPlacePassSplit>(job, e->cores);
  zrRunParallel<zrWriteInPlacePass, zrInPlacePassSplit>(job, e->cores);
}

// The crop's chroma rows `rows`, split in order into the planes at `hostChroma`, the start of the
// host's chroma block that they are read from. A U row goes straight to its place once that lies
// below its own source row, and so below every row still to be read; the V plane, which lies over
// rows not yet read, and the few U rows before, wait in `staging` (room for both planes) and are
// copied into place at the end. In order, the rows of the host's buffer are written just after
// they are read, while they are still in the cache.
struct ZRChromaInOrder {
  const ZRLumenstackEngine* engine;
  const ZRYUVMultiPlaneImage* image;
  ZRSpan rows;
  uint8_t* hostChroma;
  uint8_t* staging;
};

void splitChromaInOrder(const ZRChromaInOrder& job) {
  if (job.rows.empty()) return;
  const ZRLumenstackEngine* e = job.engine;
  const ZRGrayImage size = zrSlotChromaSize(e);
  const int32_t cw = size.width;
  const ptrdiff_t planeBytes = static_cast<ptrdiff_t>(cw) * size.height;
  uint8_t* u = job.hostChroma;
  uint8_t* v = job.hostChroma + planeBytes;
  uint8_t* stagedU = job.staging;
  uint8_t* stagedV = job.staging + planeBytes;
  const ChromaSourceRows source = chromaSourceRows(e, *job.image);
  const ZRSpan rows = job.rows;
  int32_t direct = rows.end;
  if (source.step > 0) {
    // U row r ends at u + (r + 1) cw and its source starts at source.base + r step.
    const ptrdiff_t sourceFromU = source.base - u;
    direct = rows.first;
    while (direct < rows.end && (direct + 1) * ptrdiff_t{cw} > sourceFromU + direct * source.step) {
      ++direct;
    }
  }
  splitChromaRows(e, *job.image, stagedU, stagedV, {rows.first, direct}, 1);
  splitChromaRows(e, *job.image, u, stagedV, {direct, rows.end}, 1);
  const ptrdiff_t firstByte = static_cast<ptrdiff_t>(rows.first) * cw;
  std::memcpy(u + firstByte, stagedU + firstByte,
              static_cast<size_t>(static_cast<ptrdiff_t>(direct) * cw - firstByte));
  std::memcpy(v + firstByte, stagedV + firstByte, static_cast<size_t>(planeBytes - firstByte));
}

// Ends a frame taken in place: the luma bands and chroma rows that the waves left. Where no luma
// band is left (one core, or rows without pads), the chroma goes in order on this thread: no loop
// to start, and each row of the host's buffer is written while it is still in the cache. Beside
// luma bands it is split on all cores in the same two loops; those take the luma's saved rows at
// the work buffer's start and the staged planes after them, or when the work buffer cannot hold
// both, the chroma follows the luma in order.
void finishInPlace(ZRLumenstackEngine* e, const ZRYUVMultiPlaneImage& image, const ZRRowBands& luma,
                   ZRSpan chromaRows, uint8_t* hostChroma) {
  const ZRChromaInOrder inOrder = {e, &image, chromaRows, hostChroma, e->workBuffer};
  if (luma.bands == 0) return splitChromaInOrder(inOrder);
  const ZRGrayImage size = zrSlotChromaSize(e);
  const ptrdiff_t planeBytes = static_cast<ptrdiff_t>(size.width) * size.height;
  uint8_t* u = hostChroma;
  uint8_t* v = hostChroma + planeBytes;
  // The staged planes start on a cache line of their own.
  constexpr ptrdiff_t kLine = 64;
  const ptrdiff_t stagedAt = (zrBandTailBytes(luma) + kLine - 1) / kLine * kLine;
  if (stagedAt + 2 * planeBytes <= e->workBufferSize) {
    runInPlacePasses(e, image, luma, chromaRows, stagedAt, u, v);
  } else {
    runInPlacePasses(e, image, luma, {0, 0}, 0, u, v);
    splitChromaInOrder(inOrder);
  }
}

// The crop of one frame into slot s. hostLuma and hostChroma receive the planes without copying.
int32_t storeFrame(ZRLumenstackEngine* e, const FrameSource& source, bool copy, uint8_t* hostLuma,
                   uint8_t* hostChroma) {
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
  ZRRowBands lumaLeft{};
  {
    const ZRProfileScope timer("addframe kopiointi");
    if (inPlace) {
      // The crop's rows close up inside the host's buffer, most often without moving at all.
      lumaLeft = zrCompactRowsBeforeBands(hostLuma, lumaSource, image.yRowStride, e->cropCols,
                                          e->cropRows, e->cores);
    } else {
      const ZRCropCopyJob lumaJob = {0,          e->cropRows - 1,  lumaData,
                                     lumaSource, image.yRowStride, e->cropCols};
      zrRunParallel<zrCopyCropRowsBody, zrCropRowRangeSplit>(lumaJob, e->cores);
    }
  }

  uint8_t* uData = nullptr;
  uint8_t* vData = nullptr;
  ZRSpan chromaLeft = {0, 0};  // Chroma rows of a frame in place still to split.
  if (source.gray) {
    uData = e->slotStorage[s].u;
    vData = e->slotStorage[s].v;
    std::memset(uData, kNeutralChroma, static_cast<size_t>(chromaBytes));
    std::memset(vData, kNeutralChroma, static_cast<size_t>(chromaBytes));
  } else if (source.planesInPlace && !copy) {
    uData = image.u;
    vData = image.v;
    closeUpRows(uData, cw, ch, image.yRowStride / 2);
    closeUpRows(vData, cw, ch, image.yRowStride / 2);
  } else {
    uData = copy ? e->slotStorage[s].u : hostChroma;
    vData = copy ? e->slotStorage[s].v : hostChroma + chromaBytes;
    if (inPlace) {
      chromaLeft = {splitChromaInWaves(e, image, hostChroma), ch};
    } else {
      splitChromaRows(e, image, uData, vData, {0, ch}, e->cores);
    }
  }
  if (inPlace) finishInPlace(e, image, lumaLeft, chromaLeft, hostChroma);
  e->frameY[s] = {e->cropCols, e->cropRows, lumaData};
  e->frameU[s] = {cw, ch, uData};
  e->frameV[s] = {cw, ch, vData};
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
    const uint8_t* nv21 = convertPacked(e, frame);
    if (!nv21) return 1;
    const int64_t area = int64_t{e->inputCols} * e->inputRows;
    // The host's buffer then holds the NV21 frame.
    if (rewritePacked || !allocate) std::memcpy(frame, nv21, static_cast<size_t>(area * 3 / 2));
    e->inputType = 8;
    uint8_t* dense = const_cast<uint8_t*>(nv21);
    FrameSource source = describeFrame(e, 8, dense, dense + area, e->inputCols);
    source.inHostBuffer = false;
    const int32_t result = storeFrame(e, source, allocate != 0, frame, hostChroma);
    e->inputType = e->processingInputType;
    return result;
  }
  FrameSource source = describeFrame(e, type, frame, hostChroma, stride);
  // The plain engine takes whole frames, so a planar frame's planes can stay in the host's
  // buffer: U where the chroma starts, V after U's rows and the extra rows.
  source.planesInPlace = type == 11 && e->engineVariant != kNormalEngine;
  return storeFrame(e, source, allocate != 0, frame, hostChroma);
}

}  // namespace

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
  FrameSource source = describeFrame(e, 8, buffer, buffer + area, width);
  source.inHostBuffer = false;
  return storeFrame(e, source, true, nullptr, nullptr);
}
