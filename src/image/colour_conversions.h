// Conversions between the YUV layouts and interleaved RGB, and the byte-range scalers between
// 0..235 and 0..255. Buffers are dense unless a stride is given; R, G, B come in that order.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "image/int_and_rgb_images.h"
#include "image/yuv_image.h"

// RGB (rows 3 width apart) to planar Y, V, U with the limited-range BT.601 coefficients:
// Y = 16 + ((66 R + 129 G + 25 B + 128) >> 8) for every pixel; V and U from the top-left pixel of
// each 2 x 2 block, the V plane at dst + w h and the U plane (w h) / 4 bytes after it.
void zrConvertRgbToYV12(uint8_t* dst, const uint8_t* rgb, int32_t width, int32_t height);

// The same from a format-8 record into dst's buffer, with src's size.
void zrConvertRgbImageToYV12(const ZRRgbImage* src, ZRYUVImage* dst);

// RGBA (the fourth byte ignored; rows srcRowStride apart, at least 4 width) to NV21 with the
// full-range coefficients; the chroma of each 2 x 2 block from its top-left pixel.
void zrConvertRgbaToNV21(uint8_t* dst, const uint8_t* rgba, int32_t width, int32_t height,
                         int32_t srcRowStride);

// NV21 to R, G, B, 0 pixels (rows 4 width apart) from 128 Y + 179 Cr, 128 Y - 91 Cr - 44 Cb and
// 128 Y + 227 Cb: whole groups of 16 pixels with 16-bit sums, each addition saturating, and a
// rounding shift by 7;
// the rest of a row in 32 bits with a truncating shift; both limited to 0..255. In parallel over
// chroma rows for more than one core.
void zrConvertNV21ToRgbx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores);

// NV21 to R, G, B, 255 (rows dstRowStride apart) from (128 Y + 176 Cr) >> 7,
// (128 Y - 89 Cr - 43 Cb) >> 7 and (128 Y + 222 Cb) >> 7, limited to 0..255. Every pixel is
// written: an odd last column takes its row's last chroma pair, an odd last row the chroma of the
// row above it (the chroma block holds height / 2 rows of width bytes). Below 2 x 2 it does
// nothing.
void zrConvertNV21ToRgba(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t dstRowStride);

// A new format-8 image of the U plane's size: pixel (x, y) from luma (2x, 2y), U(x, y) and V(x, y)
// with the coefficients of zrConvertNV21ToRgba. Null without memory.
ZRRgbImage* zrConvertYUVPlanesToRgb(const ZRGrayImage* luma, const ZRGrayImage* planeU,
                                    const ZRGrayImage* planeV);
ZRRgbImage* zrConvertYUVPlanesToRgbParallel(const ZRGrayImage* luma, const ZRGrayImage* planeU,
                                            const ZRGrayImage* planeV, int32_t cores);

// In place, rows of width bytes stride apart: x becomes min(255, (x 35557) >> 15), or
// (x 32768) / 35556 for the compression. The parallel forms split the rows on the worker pool.
void zrExpandPlaneRange(uint8_t* data, int32_t width, int32_t height, int32_t stride);
void zrExpandPlaneRangeParallel(uint8_t* data, int32_t width, int32_t height, int32_t stride,
                                int32_t cores);
void zrCompressPlaneRange(uint8_t* data, int32_t width, int32_t height, int32_t stride);
void zrCompressPlaneRangeParallel(uint8_t* data, int32_t width, int32_t height, int32_t stride,
                                  int32_t cores);

// The argument blocks and splitters of the parallel forms.
struct ZRRgbxJob {
  int32_t first;  // Chroma rows first to last (exclusive).
  int32_t last;
  int32_t width;
  int32_t height;
  const uint8_t* src;
  uint8_t* dst;
};

struct ZRPlanesToRgbJob {
  const ZRGrayImage* luma;
  const ZRGrayImage* planeU;
  const ZRGrayImage* planeV;
  ZRRgbImage* result;
  int32_t part;
  int32_t first;  // Rows first to last (exclusive), of total.
  int32_t last;
  int32_t total;
};

struct ZRPlaneRangeJob {
  int32_t first;  // Rows first to last (inclusive).
  int32_t last;
  int32_t unused;
  uint8_t* data;
  int32_t width;
  int32_t pad;  // stride - width.
};

// c = trunc((last - first) / parts) in single precision; part i from c i to c i + c, the last
// part keeping the job's end.
void zrFloatRowSplit(int32_t part, int32_t parts, int32_t pooled, ZRRgbxJob* copy);

// step = (last - first) / parts in single precision; part i from trunc(first + step i) to
// trunc(first + step (i + 1)), the last ending at total. Stores the part's index.
void zrFloatRowRangeSplit(int32_t part, int32_t parts, int32_t pooled, ZRPlanesToRgbJob* copy);
