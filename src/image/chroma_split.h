// Taking a frame's chroma apart into two dense planes, U and V, at intake, and copying its luma
// rows without their pad bytes.
//
// Images are read through block pointers: u is the first byte of the chroma block, or the first U
// sample of type 11, whose V plane follows ((height + padRows) x (width + padCols)) / 4 bytes after
// it with rows (width + padCols) / 2 apart. Planes are dense: row r starts r x the plane's width
// after its data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/gray_image.h"
#include "base/work_split.h"
#include "image/yuv_image.h"

// The argument block of the split, set and upsampling jobs. last is exclusive for the split and
// upsampling bodies, inclusive for the set body.
struct ZRChromaPlanesJob {
  const ZRYUVMultiPlaneImage* image;
  ZRGrayImage* planeU;
  ZRGrayImage* planeV;
  int32_t last;
  int32_t first;
  int32_t padCols;
  int32_t padRows;
};

// The argument block of the type-15 de-interleave, records held by value.
struct ZRDeinterleaveJob {
  ZRYUVMultiPlaneImage image;
  ZRGrayImage planeU;
  ZRGrayImage planeV;
  int32_t padCols;
  int32_t padRows;
};

// Rows first to last (inclusive) of width bytes: dst rows are dense, src rows width + pad apart.
struct ZRRowCopyJob {
  int32_t first;
  int32_t last;
  uint8_t* dst;
  const uint8_t* src;
  int32_t width;
  int32_t pad;
};

// As ZRRowCopyJob, reading from row first + rowOffset and column colOffset of src.
struct ZRCropRowCopyJob {
  int32_t first;
  int32_t last;
  uint8_t* dst;
  const uint8_t* src;
  int32_t width;
  int32_t pad;
  int32_t rowOffset;
  int32_t colOffset;
};

// Splits the chroma into planes of the planes' size (P = planeU's width, rows 0 to planeU's
// height - 1): types 8 and 9 from pairs of rows yRowStride apart, type 10 from every other chroma
// row (4P + 2 padCols apart), type 11 from the planar block. Other types write nothing. cores below
// 0 runs on -cores temporary threads, above 1 on the worker pool, otherwise on the caller.
void zrSplitUV(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
               int32_t padCols, int32_t padRows, int32_t cores);

// Splits and halves: output row r / 2 gets the P / 2 averages of the 2 x 2 same-channel blocks of
// chroma rows r and r + 1 (r even, both inside planeU's height), (sum + 2) >> 2 for types 8 and 9
// (rows 2P + padCols apart) and sum >> 2 for type 11. Both records are then halved, and the planes
// hold dense rows of the halved width. cores as for zrSplitUV.
void zrSplitUVHalf(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
                   int32_t padCols, int32_t padRows, int32_t cores);

// One band of a crop window's chroma: firstRow is the band's first luma row within the window
// (even), chromaRows its count of chroma rows, (cropX, cropY) the window's origin in the frame.
// Writes P = planeU width samples per row from plane row firstRow / 2, rows yRowStride apart
// (2 yRowStride for type 10, yRowStride / 2 for the planes of type 11, with V at v). Type 15 takes
// the quarter-resolution rows q whose chroma row 2q lies in the band, from source row cropY / 4 + q
// into plane row q, so that bands never share a row. Other types write nothing.
void zrSplitUVRows(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
                   int32_t cropY, int32_t firstRow, int32_t chromaRows, int32_t cropX);

// Where chroma row k of a crop window with origin (cropX, cropY) starts in the source, as
// zrSplitUVRows reads it: base + k x step, for types 8, 9 and 10, and for type 11's U plane (its V
// row lies as far after v). A null base for the other types.
struct ZRChromaSourceRows {
  const uint8_t* base;
  ptrdiff_t step;
};
ZRChromaSourceRows zrChromaSourceRows(const ZRYUVMultiPlaneImage* image, int32_t cropX,
                                      int32_t cropY);

// 16-bit pairs into two dense 16-bit planes: the first sample of a pair to V, the second to U.
void zrSplitUV16(const uint16_t* src, uint16_t* planeU, uint16_t* planeV, int32_t pairsPerRow,
                 int32_t rows, int32_t srcRowStride);

// De-interleaves planeU's height rows of P = planeU's width pairs: type 8 (first byte to V) and 9
// (first to U) from rows 2P + padCols apart, type 10 (first to U) from every other row, 4P +
// 2 padCols apart, type 15 (first to V) from rows 4P + padCols apart. Type 11 copies height / 2
// rows of width / 2 samples of each planar plane, at most the planes' size. Others write nothing.
void zrDeinterleaveUV(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
                      int32_t padCols, int32_t padRows);

// The parallel body of zrDeinterleaveUV, and its splitter: each part gets a band of plane rows and
// the source rows that feed them, so every plane row is written once for any number of parts.
void zrDeinterleaveUVBody(ZRDeinterleaveJob* copy);
void zrDeinterleaveUVSplit(int32_t part, int32_t parts, int32_t pooled, ZRDeinterleaveJob* copy);

// Copies rows first to last: one block when pad is 0, else row by row.
void zrCopyRowsBody(ZRRowCopyJob* copy);

// Copies rows first to last of a crop window.
void zrCopyCropRowsBody(ZRCropRowCopyJob* copy);

// Cuts the inclusive range [first, last] of any job that begins with those two fields into parts of
// (last - first + 1) / parts rows; the last part ends at last. Parts never overlap. A negative part
// gets rows 0 to 0.
template <class Job>
void zrRowRangeSplit(int32_t part, int32_t parts, int32_t /*pooled*/, Job* copy) {
  if (part < 0) {
    copy->first = copy->last = 0;
    return;
  }
  const ZRSpan band = zrEvenShare(part, parts, {copy->first, copy->last + 1});
  copy->first = band.first;
  copy->last = band.empty() ? band.first - 1 : band.last();
}

template <class Job>
void zrRowRangeSplitOf(int part, int parts, bool /*pooled*/, Job& copy) {
  zrRowRangeSplit(part, parts, 0, &copy);
}

// Cuts chroma rows 0 to last (exclusive) into bands of whole row pairs: chunk = (last / parts)
// rounded down to even and at least 2, band i = [chunk i, chunk (i + 1)), the last part ending at
// last. Bands never overlap; a band that starts beyond last gets last = -1.
void zrEvenRowSplit(int32_t part, int32_t parts, int32_t pooled, ZRChromaPlanesJob* copy);

// zrEvenRowSplit in the form that zrRunParallel takes.
inline void zrEvenRowSplitOf(int part, int parts, bool, ZRChromaPlanesJob& copy) {
  zrEvenRowSplit(part, parts, 0, &copy);
}
