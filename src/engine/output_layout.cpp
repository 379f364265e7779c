#include "engine/output_layout.h"

#include <cstring>

#include "base/profile.h"
#include "image/chroma_set.h"
#include "image/frame_conversions.h"
#include "image/nv21_rotation.h"

namespace {

// A picture laid out in a buffer: luma rows pitch bytes apart; chroma rows pitch apart too (NV21)
// or, for planes, pitch / 2 apart.
struct Layout {
  uint8_t* luma;
  uint8_t* chroma;
  int32_t width;
  int32_t height;
  int32_t pitch;
  int32_t rowsBeforeChroma;
};

void copyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
              int32_t bytes, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    std::memmove(dst + r * dstPitch, src + r * srcPitch, static_cast<size_t>(bytes));
  }
}

// The picture's NV21 rows between a laid-out buffer and a dense one.
void gather(const Layout& from, uint8_t* dense) {
  const ptrdiff_t area = static_cast<ptrdiff_t>(from.width) * from.height;
  copyRows(dense, from.width, from.luma, from.pitch, from.width, from.height);
  copyRows(dense + area, from.width, from.chroma, from.pitch, from.width, from.height / 2);
}

// Only the chroma pairs go back: after a quarter turn to an odd width, the byte after each chroma
// row's last pair holds whatever the turn's scratch held there, and is no part of the picture.
void scatter(const uint8_t* dense, const Layout& to) {
  const ptrdiff_t area = static_cast<ptrdiff_t>(to.width) * to.height;
  copyRows(to.luma, to.pitch, dense, to.width, to.width, to.height);
  copyRows(to.chroma, to.pitch, dense + area, to.width, to.width & ~1, to.height / 2);
}

}  // namespace

ZRYUVMultiPlaneImage zrOutputImage(const ZRLumenstackEngine* e) {
  ZRYUVMultiPlaneImage out{};
  out.type = ZRImageType::kNV21;
  out.width = e->outputCols;
  out.height = e->outputRows;
  out.yPixelStep = 1;
  out.yRowStride = e->outputRowStride;
  out.yRows = e->outputColStride;
  out.y = e->outputY;
  // A packed output holds the whole picture in its luma buffer, which also has room for the
  // NV21 chroma behind the luma; a chroma buffer that the host named is then left alone.
  const bool packed = e->processingInputType == 12 || e->processingInputType == 13;
  uint8_t* chroma = packed ? nullptr : e->outputUV;
  // Without an output buffer both planes stay null rather than pointing past nothing.
  out.u = chroma || !e->outputY
              ? chroma
              : e->outputY + static_cast<ptrdiff_t>(e->outputRowStride) * e->outputColStride;
  return out;
}

void zrWriteOutputChroma(const ZRLumenstackEngine* e, const ZRGrayImage* planeU,
                         const ZRGrayImage* planeV, const ZRYUVMultiPlaneImage* out) {
  // The writer lays rows (width rounded down to even) + pad bytes apart and keeps an odd pad as
  // it is, so this pad makes the rows as long as the luma rows.
  const int32_t pad = e->outputRowStride - (e->outputCols & ~1);
  zrSetUVDataSemiPlanar(planeU, planeV, out, pad, 0, e->cores);
}

void zrWriteOutputLayout(ZRLumenstackEngine* e, int32_t flip, int32_t rotation) {
  const ZRYUVMultiPlaneImage out = zrOutputImage(e);
  const bool quarterTurn = rotation == 90 || rotation == 270;
  const bool packed = e->outputToUYVY || e->outputToYUYV;
  const bool transformed = flip != 0 || rotation != 0;
  if (!transformed && !packed && !e->outputToPlanar) return;

  Layout picture = {
      out.y, out.u, e->outputCols, e->outputRows, e->outputRowStride, e->outputColStride};
  const ptrdiff_t area = static_cast<ptrdiff_t>(picture.width) * picture.height;
  uint8_t* dense = e->workBuffer;
  uint8_t* scratch = e->workBuffer + area * 3 / 2;
  gather(picture, dense);

  int32_t width = picture.width;
  int32_t height = picture.height;
  if (flip != 0 && !quarterTurn) {
    const ZRProfileScope timer("ZRYUVImageFlip");
    ZRYUVMultiPlaneImage image{};
    image.width = width;
    image.height = height;
    image.y = dense;
    image.u = dense + area;
    ZRYUVImageFlip(&image);
  }
  if (rotation != 0) {
    const ZRProfileScope timer("zrRotateYUVNV21ImageDoNotChangeDataPointer");
    zrRotateYUVNV21ImageDoNotChangeDataPointer(width, height, dense, dense + area, rotation, &width,
                                               &height, scratch, quarterTurn ? flip : 0);
  }
  // The strides turn with the picture.
  Layout result = {out.y,
                   out.u,
                   width,
                   height,
                   quarterTurn ? e->outputColStride : e->outputRowStride,
                   quarterTurn ? e->outputRowStride : e->outputColStride};
  if (packed) {
    if (e->outputToUYVY) {
      zrConvertNV21ToUYVY(dense, scratch, width, height, e->cores);
    } else {
      zrConvertNV21ToYUYV(dense, scratch, width, height, e->cores);
    }
    // The converters pack whole pairs only: the last pixel of an odd row has no bytes in the
    // scratch, so nothing is copied for it.
    copyRows(result.luma, 2 * static_cast<ptrdiff_t>(result.pitch), scratch, 2 * width,
             4 * (width / 2), height);
  } else if (e->outputToPlanar) {
    ZRYUVMultiPlaneImage source{};
    source.type = ZRImageType::kNV21;
    source.width = width;
    source.height = height;
    source.y = dense;
    source.u = dense + area;
    ZRYUVMultiPlaneImage planar{};
    planar.type = ZRImageType::kI420;
    planar.width = width;
    planar.height = height;
    planar.y = scratch;
    planar.u = scratch + area;
    zrConvertNV21ToPlanarYUV(&source, &planar, e->cores);
    // Where the converter puts its V plane, which for an odd width is not a quarter of the area.
    const uint8_t* denseV = planar.u + static_cast<ptrdiff_t>(height) * (width / 2) / 2;
    const int32_t half = result.pitch / 2;
    const ptrdiff_t planeBytes = static_cast<ptrdiff_t>(half) * (result.rowsBeforeChroma / 2);
    copyRows(result.luma, result.pitch, scratch, width, width, height);
    copyRows(result.chroma, half, planar.u, width / 2, width / 2, height / 2);
    copyRows(result.chroma + planeBytes, half, denseV, width / 2, width / 2, height / 2);
  } else {
    scatter(dense, result);
  }
}
