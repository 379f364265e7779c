// The numbering of pixel layouts, the multi-plane image record through which frames and output
// buffers are described, the record of a contiguous frame, and the whole-image operations on them.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// One numbering of layouts for the engine's input type, both records below and the JPEG layer. w
// and h are the image's width and height; the chroma block is the area after the luma plane.
enum class ZRImageType : int32_t {
  kGray = 1,            // One 8-bit plane.
  kFourBytes = 4,       // One plane of 4 bytes per pixel.
  kRgb = 6,             // One plane of R, G, B.
  kNV21 = 8,            // Luma, then h/2 rows of w/2 pairs V, U.
  kNV12 = 9,            // As NV21 with the pairs U, V.
  kSemiPlanar422 = 10,  // Luma, then one chroma row of w/2 pairs U, V per luma row.
  kI420 = 11,           // Luma, U plane, V plane, each chroma plane w/2 x h/2.
  kYUYV = 12,           // Packed 4:2:2, Y0 U Y1 V.
  kUYVY = 13,           // Packed 4:2:2, U Y0 V Y1.
  kGray16 = 14,         // One plane of 16-bit samples.
  kQuarterChroma = 15,  // An NV21-sized chroma block whose first h/4 rows hold w/4 pairs V, U.
  kSeparateNV12 = 16,   // Luma, and the U, V pairs in a second buffer.
  kNV21Samples16 = 17,  // 16-bit samples, pairs V, U (output only).
  kNV12Samples16 = 18,  // 16-bit samples, pairs U, V (output only).
  kP010 = 19,           // As 18 with 10-bit values shifted left by 6 (output only).
};

// A frame or an output buffer. padCols is the count of extra bytes after every luma row, padRows
// that of extra rows below the image; the chroma block starts yRows x yRowStride bytes after y.
//
// u and v are read in one of two ways, and each function says which:
// - sample pointers (as creation and the wrap functions store them): the first U and the first V
//   sample, so for NV21 v is the chroma block and u = v + 1;
// - block pointer (as the engine fills the record and the conversions read it): u is the first
//   byte of the chroma block whatever the pair order, or the first U sample of type 11.
// The record owns its planes only when zrCreateZRYUVMultiPlaneImage made it.
struct ZRYUVMultiPlaneImage {
  ZRImageType type{};
  int32_t width = 0;
  int32_t height = 0;
  int32_t yPixelStep = 0;  // 1; 3 in an RGB wrap.
  int32_t yRowStride = 0;  // width + padCols.
  int32_t yRows = 0;       // height + padRows.
  int32_t uPixelStep = 0;  // 2 in semi-planar images made here, else 0.
  int32_t uRowStride = 0;  // yRowStride in semi-planar images made here, else 0.
  int32_t vPixelStep = 0;
  int32_t vRowStride = 0;
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
};

// NV21 and NV12: full-size luma, then one block of interleaved chroma pairs at half size.
inline bool zrIsNV21OrNV12(ZRImageType type) {
  return type == ZRImageType::kNV21 || type == ZRImageType::kNV12;
}

// A contiguous 4:2:0 frame: width x height luma bytes immediately followed by the chroma.
struct ZRYUVImage {
  ZRImageType type;
  int32_t width;
  int32_t height;
  int32_t reserved[2];  // Always 0.
  uint8_t* data;
};

// A new record with planes of its own (sample pointers), unset. Types 1, 4 and 6 get one buffer of
// 1, 4 or 3 bytes per padded pixel; 8 and 9 one buffer with the chroma block after the luma; 16 a
// luma buffer and a chroma buffer of half its size. Other types are logged and give null, as does
// a failed allocation (nothing is then left allocated).
ZRYUVMultiPlaneImage* zrCreateZRYUVMultiPlaneImage(int32_t width, int32_t height, int32_t padCols,
                                                   int32_t padRows, ZRImageType type);

// Frees a record of zrCreateZRYUVMultiPlaneImage and its planes, and nulls the caller's pointer.
// A type it does not know is logged as a warning and freed all the same. Null does nothing.
void zrReleaseZRYUVMultiPlaneImage(ZRYUVMultiPlaneImage** image);

// Fill the caller's record around the caller's buffer, with sample pointers; nothing is
// allocated. Note the order of the sizes: width, padCols, height, padRows.
void zrWrapNV21Image(ZRYUVMultiPlaneImage* image, uint8_t* data, int32_t width, int32_t padCols,
                     int32_t height, int32_t padRows);
void zrWrapGrayImage(ZRYUVMultiPlaneImage* image, uint8_t* data, int32_t width, int32_t padCols,
                     int32_t height, int32_t padRows);
void zrWrapRgbImage(ZRYUVMultiPlaneImage* image, uint8_t* data, int32_t width, int32_t padCols,
                    int32_t height, int32_t padRows);

// A record {8, width, height, 0, 0} with an unset buffer of trunc(width x 1.5 x height) bytes, or
// null. Sizes below 1 give null.
ZRYUVImage* zrCreateZRYUVImage(int32_t width, int32_t height);

// Frees a record of zrCreateZRYUVImage with its buffer and nulls the caller's pointer.
void zrReleaseZRYUVImage(ZRYUVImage** image);

// Packs separate Y, U and V planes into dst as NV21 of dst's width W and height H: H luma rows of
// W bytes read yRowStride apart, then H/2 rows of W/2 pairs V, U, the samples of a row uPixelStride
// and vPixelStride apart and the rows uRowStride and vRowStride apart. When both chroma planes are
// tight (row stride = W x pixel stride / 2) they are walked as one run of W x H / 4 pairs. U and V
// may interleave in one buffer, in either order. dst->data holds 3 W H / 2 bytes and overlaps no
// source.
void zrPackMultiplaneToNV21(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t unused,
                            int32_t yRowStride, int32_t uPixelStride, int32_t uRowStride,
                            int32_t vPixelStride, int32_t vRowStride, ZRYUVImage* dst);

// Copies width x height luma bytes to dst, then the width x height / 2 chroma bytes right behind
// them, pairs as they are.
void zrCopySemiPlanarFrame(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int32_t width,
                           int32_t height);

// Widens to 16-bit samples (value << 8) the N = yRowStride x yRows luma bytes of src->y into
// dst->y, and the N / 2 bytes of the chroma block at src->u into dst->u. Block pointers; no field
// of dst is written. dst's planes hold 2 N and N bytes.
void zrWidenYUVTo16Bit(const ZRYUVMultiPlaneImage* src, const ZRYUVMultiPlaneImage* dst);

// Copies the inclusive rectangle's luma rows one behind the other to dst->y, and, when it is at
// least 2 x 2, its (y1 - y0 + 1) / 2 chroma rows of (x1 - x0 + 1) / 2 pairs from chroma row y0 / 2
// and the pair that holds column x0, to dst->u. Block pointers; rows of src are yRowStride apart.
// The rectangle must lie inside the image.
void zrCropYUVMultiPlaneImage(const ZRYUVMultiPlaneImage* src, const ZRYUVMultiPlaneImage* dst,
                              const ZRRect* rect);
