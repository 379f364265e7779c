// Planes of 32-bit samples and packed RGB images: their records, a transpose, a nearest-neighbour
// resize, and the sums of two or three 32-bit planes into a grey plane. ZRIntImage itself is the
// 32-bit twin of ZRGrayImage (row stride = width).
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Three planes of width x height 32-bit samples each.
struct ZRIntImage3 {
  int32_t width;
  int32_t height;
  int32_t* planes[3];
};

// Formats of ZRRgbImage, in its own numbering.
enum class ZRRgbFormat : int32_t {
  kRgb8 = 8,        // R, G, B bytes; stride 3 x width.
  kFourBytes = 11,  // Four bytes per pixel; stride 4 x width.
  kRgb16 = 99,      // Three 16-bit samples; stride 3 x width samples.
};

struct ZRRgbImage {
  int32_t width;
  int32_t height;
  int32_t stride;  // Samples per row.
  ZRRgbFormat format;
  uint8_t* data;  // stride x height samples.
};

// Records that own their samples (unset), or null on failure or for a size below 1.
ZRIntImage* zrCreateIntImage(int32_t width, int32_t height);
ZRIntImage3* zrCreateIntImage3(int32_t width, int32_t height);
// Also null for a format other than 8, 11 and 99.
ZRRgbImage* zrCreateRgbImage(int32_t width, int32_t height, ZRRgbFormat format);

// Free a record with its samples and null the caller's pointer; null or a pointer to null is fine.
void zrReleaseIntImage(ZRIntImage** image);
void zrReleaseIntImage3(ZRIntImage3** image);
void zrReleaseRgbImage(ZRRgbImage** image);

// dst(y, x) = src(x, y); dst is src->height wide and src->width high.
void zrTransposeIntImage(const ZRIntImage* src, ZRIntImage* dst);

// dst(x, y) = src(floor(x sw / dw), floor(y sh / dh)). Returns sw / dw; 0, writing nothing, for an
// empty destination.
int32_t zrResizeIntNearest(const ZRIntImage* src, ZRIntImage* dst);

// The argument block of the parallel sums: pixels first to last (inclusive) of total + 1.
struct ZRIntSumJob {
  int32_t first;
  int32_t last;
  int32_t total;
  const ZRIntImage* a;
  const ZRIntImage* b;
  const ZRIntImage* c;  // Null for two planes.
  ZRGrayImage* dst;
  int32_t divisor;
};

// dst = clamp(trunc((a + b [+ c]) x (1 / divisor)), 0, 255), the reciprocal and the product in
// single precision, over a's width x height pixels. All planes hold that many samples. The
// parallel forms run on the worker pool for more than one core; every form gives the same bytes.
void zrSumTwoIntImagesToGray(const ZRIntImage* a, const ZRIntImage* b, ZRGrayImage* dst,
                             int32_t divisor, int32_t cores);
void zrSumThreeIntImagesToGray(const ZRIntImage* a, const ZRIntImage* b, const ZRIntImage* c,
                               ZRGrayImage* dst, int32_t divisor, int32_t cores);
void zrSumTwoIntImagesToGraySerial(const ZRIntImage* a, const ZRIntImage* b, ZRGrayImage* dst,
                                   int32_t divisor);
void zrSumThreeIntImagesToGraySerial(const ZRIntImage* a, const ZRIntImage* b, const ZRIntImage* c,
                                     ZRGrayImage* dst, int32_t divisor);

// The bodies and the splitter of the parallel sums: part i of n covers
// trunc(first + s i) to trunc(first + s (i + 1)) - 1, s = (last - first) / n in single precision,
// and the last part ends at total.
void zrSumTwoIntImagesToGrayBody(ZRIntSumJob* copy);
void zrSumThreeIntImagesToGrayBody(ZRIntSumJob* copy);
void zrSplitPixelRange(int32_t part, int32_t parts, int32_t pooled, ZRIntSumJob* copy);

// The nearest-neighbour rule shared by the resizes of this module: dst(x, y) takes
// src(floor(x sw / dw), floor(y sh / dh)), stepping by the quotients and carrying the remainders.
template <class Sample>
void zrResizeNearest(const ZRImagePlane<Sample>& src, ZRImagePlane<Sample>& dst) {
  if (dst.width < 1 || dst.height < 1 || src.width < 1 || src.height < 1) return;
  const int32_t columnStep = src.width / dst.width, columnCarry = src.width % dst.width;
  const int32_t rowStep = src.height / dst.height, rowCarry = src.height % dst.height;
  int32_t sourceRow = 0, rowRemainder = 0;
  for (int32_t y = 0; y < dst.height; ++y) {
    const Sample* in = src.row(sourceRow);
    Sample* out = dst.row(y);
    int32_t column = 0, remainder = 0;
    for (int32_t x = 0; x < dst.width; ++x) {
      out[x] = in[column];
      column += columnStep;
      remainder += columnCarry;
      if (remainder >= dst.width) {
        remainder -= dst.width;
        ++column;
      }
    }
    sourceRow += rowStep;
    rowRemainder += rowCarry;
    if (rowRemainder >= dst.height) {
      rowRemainder -= dst.height;
      ++sourceRow;
    }
  }
}
