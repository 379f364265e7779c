// Clockwise rotation and left-right mirroring of NV21 images.
//
// An NV21 image of width w and height h (both even) is a luma plane of w x h bytes, rows w apart,
// and a chroma plane of h / 2 rows of w / 2 pairs (V, U), rows w bytes apart; a pair's two bytes
// always move together. A source pixel (x, y) goes to (h - 1 - y, x) at 90 degrees, to
// (y, w - 1 - x) at 270 and to (w - 1 - x, h - 1 - y) at 180, in an image h wide and w high for 90
// and 270. A mirror sends it to (w - 1 - x, y) and always comes before the rotation. Angles other
// than 90, 180 and 270 leave the image as it is. Odd sizes stay inside the buffers, but only even
// ones give a meaningful picture. Everything runs on the calling thread.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "image/yuv_image.h"

// Rotates (after mirroring when mirror is non-zero) the image whose luma is at luma and whose
// chroma plane is at chroma (luma + w h for a contiguous buffer; null means that), leaving the
// result in the same two buffers. scratch holds 3 w h / 2 bytes and overlaps neither; it is used
// at 90 and 270 degrees, which therefore never fail. outWidth and outHeight receive the result's
// size: h and w at 90 and 270, else w and h. At 180 degrees mirror is not read: the caller flips
// first.
void zrRotateYUVNV21ImageDoNotChangeDataPointer(int32_t width, int32_t height, uint8_t* luma,
                                                uint8_t* chroma, int32_t angle, int32_t* outWidth,
                                                int32_t* outHeight, uint8_t* scratch,
                                                int32_t mirror);

// Mirrors luma (width bytes per row, rows width apart, at y) and chroma (height / 2 rows of
// width / 2 pairs, rows width apart, at u) in place. Reads only width, height, y and u.
void ZRYUVImageFlip(ZRYUVMultiPlaneImage* image);

// As zrRotateYUVNV21ImageDoNotChangeDataPointer on a contiguous buffer from the tracked allocator,
// but at 90 and 270 degrees the result goes into a new tracked buffer that replaces *data; the old
// one is released. Without memory the image and the sizes stay as they were.
void zrRotateYUVNV21Image(int32_t width, int32_t height, uint8_t** data, int32_t angle,
                          int32_t* outWidth, int32_t* outHeight, int32_t mirror);

// Contiguous images: dst is h wide and w high, its buffer distinct from src's.
void zrRotateNV21By90(const ZRYUVImage* src, ZRYUVImage* dst, int32_t mirror);
void zrRotateNV21By270(const ZRYUVImage* src, ZRYUVImage* dst, int32_t mirror);
void zrRotateNV21By180InPlace(ZRYUVImage* image);

// The luma kernels: src is w x h, dst h x w, distinct. The mirroring forms mirror first, so
// zrRotateMirrorY270 is a transpose.
void zrRotateY90(const ZRGrayImage* src, ZRGrayImage* dst);
void zrRotateMirrorY90(const ZRGrayImage* src, ZRGrayImage* dst);
void zrRotateY270(const ZRGrayImage* src, ZRGrayImage* dst);
void zrRotateMirrorY270(const ZRGrayImage* src, ZRGrayImage* dst);

// The chroma kernels, on the chroma planes of two contiguous images (at data + width x height).
void zrRotateVU90(const ZRYUVImage* src, ZRYUVImage* dst);
void zrRotateMirrorVU90(const ZRYUVImage* src, ZRYUVImage* dst);
void zrRotateVU270(const ZRYUVImage* src, ZRYUVImage* dst);
void zrRotateMirrorVU270(const ZRYUVImage* src, ZRYUVImage* dst);

// A chroma plane alone, width bytes per row: rotated by 180 degrees pair by pair, in place.
void zrRotateVU180InPlace(ZRGrayImage* plane);
