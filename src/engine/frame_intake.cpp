#include "engine/frame_intake.h"

#include <cstring>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/work_split.h"
#include "image/chroma_split.h"
#include "image/frame_conversions.h"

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

void zrCropChromaBandSplit(int part, int parts, bool, ZRChromaBandJob& job) {
  const ZRSpan band = zrEvenShare(part, parts, {0, job.chromaRows});
  job.chromaRows = band.size();
  job.firstRow = 2 * band.first;
}

// The frame as intake reads it.
struct FrameSource {
  ZRYUVMultiPlaneImage image;  // Block pointers; yRowStride is the luma row pitch.
  bool gray;                   // No chroma: the planes are neutral.
  bool planesInPlace;          // Planar chroma stays where the host put it, rows closed up.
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
  const ptrdiff_t lumaBytes = static_cast<ptrdiff_t>(e->cropCols) * e->cropRows;
  const ptrdiff_t chromaBytes = static_cast<ptrdiff_t>(cw) * ch;

  // Without copying the crop is read from the same buffer that receives it, so it is gathered in
  // workBuffer first.
  uint8_t* lumaTarget = copy ? e->slotStorage[s].y : e->workBuffer;
  const ZRCropCopyJob lumaJob = {
      0,
      e->cropRows - 1,
      lumaTarget,
      image.y + static_cast<ptrdiff_t>(e->cropY) * image.yRowStride + e->cropX,
      image.yRowStride,
      e->cropCols};
  {
    const ZRProfileScope timer("addframe kopiointi");
    zrRunParallel<zrCopyCropRowsBody, zrCropRowRangeSplit>(lumaJob, e->cores);
  }
  uint8_t* lumaData = copy ? lumaTarget : hostLuma;
  if (!copy) std::memcpy(hostLuma, e->workBuffer, static_cast<size_t>(lumaBytes));

  uint8_t* uData = nullptr;
  uint8_t* vData = nullptr;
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
    ZRGrayImage planeU = {cw, ch, copy ? e->slotStorage[s].u : e->workBuffer};
    ZRGrayImage planeV = {cw, ch, copy ? e->slotStorage[s].v : e->workBuffer + chromaBytes};
    const bool quarter = image.type == ZRImageType::kQuarterChroma;
    const ZRChromaBandJob chromaJob = {&image,   &planeU, &planeV, e->cropY, quarter ? 2 * ch : ch,
                                       e->cropX, 0};
    // A quarter-size row is read by the band that holds its chroma row; one band keeps that
    // independent of the number of parts.
    zrRunParallel<zrCropChromaBandBody, zrCropChromaBandSplit>(chromaJob, quarter ? 1 : e->cores);
    if (copy) {
      uData = planeU.data;
      vData = planeV.data;
    } else {
      std::memcpy(hostChroma, e->workBuffer, static_cast<size_t>(2 * chromaBytes));
      uData = hostChroma;
      vData = hostChroma + chromaBytes;
    }
  }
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
    const FrameSource source = describeFrame(e, 8, dense, dense + area, e->inputCols);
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
  const FrameSource source = describeFrame(e, 8, buffer, buffer + area, width);
  return storeFrame(e, source, true, nullptr, nullptr);
}
