// Writing two dense chroma planes back into an image's chroma in the layout its type names, with
// the pad bytes of each row filled.
//
// Block pointers: u is the first byte of the chroma block (semi-planar types) or the U plane of
// type 11, whose V plane is at v. With w and h the image's size, the planes hold W = w / 2 samples
// per row (w / 4 for type 15); they must have at least the rows and columns that are read, or
// nothing is written. Pad bytes are 128 in 8-bit images and 0 in 16-bit ones.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "image/yuv_image.h"

// With p = padCols (padRows is not read):
//   8, 9  h / 2 rows of W pairs (V, U or U, V), p rounded down to even pad bytes, rows
//         (w rounded down to even) + (p rounded down to even) apart;
//   10    each plane row into two chroma rows of W pairs U, V, p pad bytes, rows w + p apart;
//   11    h / 2 rows (none below 2) of W samples into each plane, p / 2 pad bytes, rows W + p / 2
//         apart;
//   15    h / 4 rows of w / 4 pairs V, U, then (W rounded down to even) zero bytes and the pad,
//         rows 4 (w / 4) + (p rounded down to even) apart; then ((w + p) h) / 4 zero bytes.
// Other types are left untouched.
void zrSetUVData(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                 const ZRYUVMultiPlaneImage* image, int32_t padRows, int32_t padCols);

// Types 8 and 9 through zrSetUVDataSemiPlanar, every other type through zrSetUVData.
void zrSetUVDataParallel(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                         const ZRYUVMultiPlaneImage* image, int32_t padRows, int32_t padCols,
                         int32_t cores);

// Types 8 and 9 only: h / 2 rows of W pairs followed by p = padCols pad bytes (not rounded), rows
// (w rounded down to even) + p apart; in bands of rows on the worker pool for more than one core.
// padRows is not read.
void zrSetUVDataSemiPlanar(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                           const ZRYUVMultiPlaneImage* image, int32_t padCols, int32_t padRows,
                           int32_t cores);

// 16-bit pairs: h / 2 rows of W pairs, then (p rounded down to even) zero samples, rows
// (w rounded down to even) + (p rounded down to even) samples apart. NV21 writes V, U at the
// image's v; NV12 writes U, V at u; P010 writes U << 6, V << 6 at u, keeping the low 16 bits.
void zrSetUVData16NV21(const ZRGray16Image* planeU, const ZRGray16Image* planeV,
                       const ZRYUVMultiPlaneImage* image, int32_t padCols);
void zrSetUVData16NV12(const ZRGray16Image* planeU, const ZRGray16Image* planeV,
                       const ZRYUVMultiPlaneImage* image, int32_t padCols);
void zrSetUVDataP010(const ZRGray16Image* planeU, const ZRGray16Image* planeV,
                     const ZRYUVMultiPlaneImage* image, int32_t padCols);
