/*
 * Builds, wraps, frees and converts YUV image records. Creating and wrapping share one geometry
 * step that clears the record, after which the plane pointers are set; created records own their
 * memory, wrapped ones point into the caller's. Chroma is kept as interleaved pairs behind or
 * beside the luma, so u and v are two pointers one byte apart into the same bytes. The copying
 * functions work on whole runs of bytes where the strides allow it and row by row otherwise.
 */
#include "image/yuv_image.h"

#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/simd.h"
#include "image/pair_rows.h"

namespace {

constexpr int32_t kGroup = 16;

// Padding columns and rows count too; 64 bits keep the product of large sizes from overflowing.
int64_t paddedArea(const ZRYUVMultiPlaneImage& image) {
  return int64_t{image.yRowStride} * image.yRows;
}

void fillGeometry(ZRYUVMultiPlaneImage& image, ZRImageType type, int32_t width, int32_t padCols,
                  int32_t height, int32_t padRows) {
  // Clears the plane pointers as well, so callers set y, u and v only after this.
  image = {};
  image.type = type;
  image.width = width;
  image.height = height;
  image.yPixelStep = 1;
  image.yRowStride = width + padCols;
  image.yRows = height + padRows;
}

void setSemiPlanarSteps(ZRYUVMultiPlaneImage& image) {
  image.uPixelStep = image.vPixelStep = 2;
  image.uRowStride = image.vRowStride = image.yRowStride;
}

// Writes `pairs` pairs V, U from samples vStep and uStep apart.
void packPairs(const uint8_t* v, const uint8_t* u, int32_t vStep, int32_t uStep, uint8_t* out,
               int64_t pairs) {
  // The pairs already lie in V, U order, so the bytes can be copied as they are.
  if (vStep == 2 && uStep == 2 && u == v + 1) {
    std::memcpy(out, v, static_cast<size_t>(2 * pairs));
    return;
  }
  int64_t k = 0;
  if (vStep == 2 && uStep == 2 && v == u + 1) {
    for (; k + kGroup / 2 <= pairs; k += kGroup / 2) {
      // Swaps the two bytes of each of 8 pairs: U0 V0 U1 V1 becomes V0 U0 V1 U1. Pairs left over
      // go through the loop at the end.
      vst1q_u8(out + 2 * k, vrev16q_u8(vld1q_u8(u + 2 * k)));
    }
  } else if (vStep == 1 && uStep == 1) {
    zrJoinPairs(v, u, out, pairs);
    return;
  }
  for (; k < pairs; ++k) {
    out[2 * k] = v[k * vStep];
    out[2 * k + 1] = u[k * uStep];
  }
}

}  // namespace

ZRYUVMultiPlaneImage* zrCreateZRYUVMultiPlaneImage(int32_t width, int32_t height, int32_t padCols,
                                                   int32_t padRows, ZRImageType type) {
  ZROwned<ZRYUVMultiPlaneImage> image = zrMakeOwned<ZRYUVMultiPlaneImage>();
  if (!image) return nullptr;
  fillGeometry(*image, type, width, padCols, height, padRows);
  // Checked on width and height themselves, as two negative sizes would multiply to a positive
  // area.
  const int64_t area = width > 0 && height > 0 ? paddedArea(*image) : 0;
  ZRBuffer<uint8_t> luma;
  ZRBuffer<uint8_t> chroma;
  switch (type) {
    case ZRImageType::kGray:
    case ZRImageType::kFourBytes:
    case ZRImageType::kRgb: {
      const int64_t bytesPerPixel = type == ZRImageType::kGray  ? 1
                                    : type == ZRImageType::kRgb ? 3
                                                                : 4;
      if (!luma.allocate(bytesPerPixel * area)) return nullptr;
      break;
    }
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
      if (!luma.allocate(3 * area / 2)) return nullptr;
      setSemiPlanarSteps(*image);
      // Chroma follows the padded luma in the same block; the type decides only which of the two
      // comes first.
      image->u = luma.data() + area + (type == ZRImageType::kNV21 ? 1 : 0);
      image->v = luma.data() + area + (type == ZRImageType::kNV21 ? 0 : 1);
      break;
    case ZRImageType::kSeparateNV12:
      if (!luma.allocate(area) || !chroma.allocate(area / 2)) return nullptr;
      setSemiPlanarSteps(*image);
      // u is the start of the second block, and the release function frees that block through u,
      // so it must not be moved.
      image->u = chroma.data();
      image->v = chroma.data() + 1;
      break;
    default:
      zrLogError("zrCreateZRYUVMultiPlaneImage : IMPLEMENTATION MISSING please add for type : %d",
                 static_cast<int>(type));
      return nullptr;
  }
  // Both blocks now belong to the record. Until here the local owners held them, so the earlier
  // returns pass nothing on.
  image->y = luma.release();
  (void)chroma.release();
  return image.release();
}

void zrReleaseZRYUVMultiPlaneImage(ZRYUVMultiPlaneImage** image) {
  if (!image || !*image) return;
  ZRYUVMultiPlaneImage* record = *image;
  switch (record->type) {
    case ZRImageType::kGray:
    case ZRImageType::kFourBytes:
    case ZRImageType::kRgb:
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
    case ZRImageType::kSeparateNV12:
      break;
    default:
      zrLogWarning("zrReleaseZRYUVMultiPlaneImage : releaseing unsupported image type %d",
                   static_cast<int>(record->type));
  }
  // y is freed whatever the type, even after the warning. A wrapped record must not come here: its
  // y is the caller's buffer.
  zrFree(record->y);
  // In the other types u is null or points inside the block of y, which is already freed.
  if (record->type == ZRImageType::kSeparateNV12) zrFree(record->u);
  zrFree(record);
  *image = nullptr;
}

void zrWrapNV21Image(ZRYUVMultiPlaneImage* image, uint8_t* data, int32_t width, int32_t padCols,
                     int32_t height, int32_t padRows) {
  fillGeometry(*image, ZRImageType::kNV21, width, padCols, height, padRows);
  setSemiPlanarSteps(*image);
  image->y = data;
  // Chroma is found from the padded size: width 6, padCols 2, height 4 and padRows 0 put V at byte
  // 32 and U at 33.
  image->v = data + paddedArea(*image);
  image->u = image->v + 1;
}

void zrWrapGrayImage(ZRYUVMultiPlaneImage* image, uint8_t* data, int32_t width, int32_t padCols,
                     int32_t height, int32_t padRows) {
  fillGeometry(*image, ZRImageType::kGray, width, padCols, height, padRows);
  image->y = data;
}

void zrWrapRgbImage(ZRYUVMultiPlaneImage* image, uint8_t* data, int32_t width, int32_t padCols,
                    int32_t height, int32_t padRows) {
  fillGeometry(*image, ZRImageType::kRgb, width, padCols, height, padRows);
  image->yPixelStep = 3;
  image->y = data;
}

ZRYUVImage* zrCreateZRYUVImage(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  ZROwned<ZRYUVImage> image = zrMakeOwned<ZRYUVImage>();
  ZRBuffer<uint8_t> data;
  // Computed in double, so the product cannot overflow 32 bits; the cast drops a half byte, and 3
  // x 3 gives 13.
  const auto size = static_cast<int64_t>(static_cast<double>(width) * 1.5 * height);
  if (!image || !data.allocate(size)) return nullptr;
  *image = {ZRImageType::kNV21, width, height, {0, 0}, data.release()};
  return image.release();
}

void zrReleaseZRYUVImage(ZRYUVImage** image) {
  if (!image || !*image) return;
  zrFree((*image)->data);
  zrFree(*image);
  *image = nullptr;
}

void zrPackMultiplaneToNV21(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t,
                            int32_t yRowStride, int32_t uPixelStride, int32_t uRowStride,
                            int32_t vPixelStride, int32_t vRowStride, ZRYUVImage* dst) {
  // The sizes come from dst alone; the source planes must hold at least that much.
  if (!y || !u || !v || !dst || !dst->data || dst->width < 1 || dst->height < 1) return;
  const int32_t width = dst->width;
  const int32_t height = dst->height;
  uint8_t* out = dst->data;
  if (width == yRowStride) {
    std::memcpy(out, y, static_cast<size_t>(width) * height);
  } else {
    for (int32_t row = 0; row < height; ++row) {
      std::memcpy(out + static_cast<ptrdiff_t>(row) * width,
                  y + static_cast<ptrdiff_t>(row) * yRowStride, static_cast<size_t>(width));
    }
  }
  uint8_t* chroma = out + static_cast<ptrdiff_t>(width) * height;
  // In 64 bits: a pixel stride is the host's own number, however large.
  const bool uTight = uRowStride == int64_t{width} * uPixelStride / 2;
  const bool vTight = vRowStride == int64_t{width} * vPixelStride / 2;
  // Without gaps between chroma rows the whole plane is one run of pairs. For width 640 and pixel
  // stride 2 that means a row stride of 640.
  if (uTight && vTight) {
    // Whole rows of pairs only: an odd last row has no chroma row of its own to read.
    packPairs(v, u, vPixelStride, uPixelStride, chroma, int64_t{width / 2} * (height / 2));
    return;
  }
  // Padded chroma goes row by row, reading width / 2 pairs from each, so the bytes after a row's
  // last sample are not touched.
  for (int32_t row = 0; row < height / 2; ++row) {
    packPairs(v + static_cast<ptrdiff_t>(row) * vRowStride,
              u + static_cast<ptrdiff_t>(row) * uRowStride, vPixelStride, uPixelStride,
              chroma + static_cast<ptrdiff_t>(row) * (width / 2) * 2, width / 2);
  }
}

void zrCopySemiPlanarFrame(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int32_t width,
                           int32_t height) {
  if (width < 1 || height < 1) return;
  const size_t lumaSize = static_cast<size_t>(width) * height;
  // Plain copies that keep the chroma's byte order; dst must hold one and a half times the luma
  // and overlap neither source.
  std::memcpy(dst, luma, lumaSize);
  std::memcpy(dst + lumaSize, chroma, lumaSize / 2);
}

void zrWidenYUVTo16Bit(const ZRYUVMultiPlaneImage* src, const ZRYUVMultiPlaneImage* dst) {
  const auto widen = [](const uint8_t* from, uint8_t* to, int64_t count) {
    int64_t i = 0;
    for (; i + kGroup <= count; i += kGroup) {
      // Each byte becomes the high byte of a little-endian 16-bit sample: 200 is stored as 0, 200
      // and reads as 51200. The output takes twice the input's bytes.
      zrStorePairs(to + 2 * i, vdupq_n_u8(0), vld1q_u8(from + i));
    }
    for (; i < count; ++i) {
      to[2 * i] = 0;
      to[2 * i + 1] = from[i];
    }
  };
  const int64_t area = paddedArea(*src);
  if (area < 1) return;
  widen(src->y, dst->y, area);
  // Chroma is read and written as one run from u, so u must be the lower of the two chroma
  // pointers, as in the NV12 types. An area of 1 has no chroma, and u is left alone.
  if (area >= 2) widen(src->u, dst->u, area / 2);
}

void zrCropYUVMultiPlaneImage(const ZRYUVMultiPlaneImage* src, const ZRYUVMultiPlaneImage* dst,
                              const ZRRect* rect) {
  // The last row and column belong to the rectangle, so y1 = y0 is still one row; only a reversed
  // one is empty. It must lie inside src, since nothing is clipped here.
  if (rect->y1 < rect->y0 || rect->x1 < rect->x0) return;
  const ptrdiff_t stride = src->yRowStride;
  const auto columns = static_cast<size_t>(rect->width());
  // Output rows are packed without gaps; the row stride in dst is not read.
  uint8_t* out = dst->y;
  for (int32_t row = rect->y0; row <= rect->y1; ++row, out += columns) {
    std::memcpy(out, src->y + row * stride + rect->x0, columns);
  }
  // A single row or column has no full 2 x 2 block, so only its luma is copied.
  if (rect->y1 - rect->y0 < 1 || rect->x1 - rect->x0 < 1) return;
  // A pair's two bytes stay together, so an odd x0 starts at the pair that holds it.
  const uint8_t* chroma = src->u + (rect->y0 / 2) * stride + (rect->x0 & ~1);
  const size_t pairBytes = 2 * static_cast<size_t>(rect->width() / 2);
  uint8_t* chromaOut = dst->u;
  // Chroma rows start at y0 / 2: for y0 = 5 that is row 2, the one shared by luma rows 4 and 5.
  for (int32_t row = 0; row < rect->height() / 2; ++row, chromaOut += pairBytes) {
    std::memcpy(chromaOut, chroma + row * stride, pairBytes);
  }
}
