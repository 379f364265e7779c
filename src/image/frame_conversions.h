// Whole-frame layout conversions between NV21 and packed 4:2:2 or planar 4:2:0.
//
// Buffers are contiguous. NV21: width x height luma bytes, then height / 2 chroma rows of width
// bytes holding pairs V, U. I420: the luma, then the U plane and the V plane, each
// (width / 2) x (height / 2). Packed 4:2:2: 2 x width bytes per row. Source and destination must
// not overlap. The drivers cut the frame into bands of whole row pairs on the worker pool for more
// than one core, and run on the caller otherwise; the result does not depend on the core count.
#pragma once

#include <cstdint>

#include "image/yuv_image.h"

// The argument block of the converters. srcImage and dstImage are set by
// zrConvertNV21ToPlanarYUV only, which leaves src and dst null.
struct ZRFrameConvertJob {
  int32_t first;
  int32_t end;
  const uint8_t* src;
  uint8_t* dst;
  int32_t width;
  int32_t height;
  const ZRYUVMultiPlaneImage* srcImage;
  const ZRYUVMultiPlaneImage* dstImage;
};

// Bands of chunk = height / parts rows cut at even rows: [chunk i, chunk (i + 1)), both rounded
// down to even, the last ending at height. Bands may be empty.
void zrEvenBandSplit(int32_t part, int32_t parts, int32_t pooled, ZRFrameConvertJob* copy);

// Packed 4:2:2 to NV21. The chroma of a row pair is that of its lower row, not averaged; an odd
// last row gives luma only. An odd last column is not written.
void zrConvertYUYVToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);
void zrConvertUYVYToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);
void zrConvertYVYUToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);

// The same for the rows firstRow to endRow - 1 alone: their luma rows, and the chroma row of each
// odd one. No other row is read or written, so bands cut anywhere make up the whole frame.
void zrConvertYUYVRowsToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                             int32_t firstRow, int32_t endRow);
void zrConvertUYVYRowsToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                             int32_t firstRow, int32_t endRow);

// NV21 to packed 4:2:2; both rows of a pair repeat its chroma. An odd last row takes the chroma of
// the row pair above it (neutral 128 for a single row).
void zrConvertNV21ToYUYV(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);
void zrConvertNV21ToUYVY(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);
void zrConvertNV21ToYVYU(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);

// NV21 (luma at src->y in rows of width bytes, block pointer src->u) into a planar image: dense
// luma at dst->y, the U plane at dst->u and the V plane (height x (width / 2)) / 2 bytes after it.
// Sizes are src's; dst->v is not read.
void zrConvertNV21ToPlanarYUV(const ZRYUVMultiPlaneImage* src, const ZRYUVMultiPlaneImage* dst,
                              int32_t cores);

// NV21 to I420 and back.
void zrConvertNV21ToI420(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);
void zrConvertI420ToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);

// An NV21 chroma block alone (src) into the U plane at dst and the V plane after it.
void zrConvertNV21ChromaToPlanar(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                 int32_t cores);

// I420 to NV12 on the calling thread: the luma, then (width x height) / 4 pairs U, V.
void zrConvertI420ToNV12(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);

// NV12 to I420 on the calling thread: the luma, then the U and V planes of (width x height) / 4
// samples each.
void zrConvertSemiPlanarToI420(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);
