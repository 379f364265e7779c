// Rotation, mirroring and resizing of grey planes (row stride = width unless told otherwise).
// A source pixel (x, y) of a w x h plane goes to (h - 1 - y, x) of an h x w plane at 90 degrees
// clockwise, to (y, w - 1 - x) at 270 and to (w - 1 - x, h - 1 - y) at 180; the mirror sends it to
// (w - 1 - x, y). Angles other than 90, 180 and 270 change nothing.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// The argument block of the parallel rotations: source rows first to end (exclusive) of total.
struct ZRGrayRotateJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;  // Null for the half turn, which works in place.
  int32_t first;
  int32_t end;
  int32_t total;
};

// The argument block of the resize: destination rows first to end (exclusive).
struct ZRGrayResizeJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  int32_t rowPadding;
  int32_t first;
  int32_t end;
};

// Quarter turns of src into dst (h x w, distinct), as parallel loops over source rows.
void zrRotateGray90(const ZRGrayImage* src, ZRGrayImage* dst, int32_t cores);
void zrRotateGray270(const ZRGrayImage* src, ZRGrayImage* dst, int32_t cores);

// Half turns in place: in parallel over row pairs, or on the calling thread.
void zrRotateGray180(ZRGrayImage* image, int32_t cores);
void zrRotateGray180InPlace(ZRGrayImage* image);

// Turns the image within its own buffer: through scratch (w x h bytes) at 90 and 270 degrees,
// which also swaps the record's width and height.
void zrRotateGrayImage(ZRGrayImage* image, int32_t angle, uint8_t* scratch, int32_t cores);

// Reverse every row in place (two names, one contract).
void zrMirrorGrayImage(ZRGrayImage* image);
void zrMirrorGrayImageHalves(ZRGrayImage* image);

// Bilinear resize of src into dst's width x height, each destination row followed by rowPadding
// zero bytes (rows dst width + rowPadding apart). Narrowing (or keeping) the width samples at the
// centres of source steps sw / dw and sh / dh; widening spans the corners with steps
// (sw - 1) / (dw - 1) and (sh - 1) / (dh - 1), a step of 0 on an axis of one destination pixel or
// one source pixel. Every step is 1e-8 short, positions are clamped into the source and
// neighbours beyond its last row or column repeat it. Weights are 16.16 fixed point. A band's
// first row is placed by one product and the next rows by adding the step, so the last bit can
// depend on the core count. Empty planes do nothing.
void zrResizeGrayBilinear(const ZRGrayImage* src, ZRGrayImage* dst, int32_t unused,
                          int32_t rowPadding, int32_t cores);

// Copies rect (inclusive, inside the image) into scratch (2 w h bytes), turns it by angle and
// resizes it back into the image's buffer, which becomes outWidth x outHeight (outHeight x
// outWidth at 90 and 270) and must hold that many bytes. At other angles only the copy is made.
void zrCropRotateResizeGray(const ZRRect* rect, ZRGrayImage* image, int32_t angle, int32_t outWidth,
                            int32_t outHeight, uint8_t* scratch, int32_t cores);

// Nearest-neighbour downscale of three planes. Luma reduced more than three times is first
// box-blurred with a window of trunc(ratio) + 5; returns 1 when the memory for that was missing
// (the luma is then left alone, the chroma still written), else 0.
int32_t zrDownscaleYUV420Planes(const ZRGrayImage* srcY, const ZRGrayImage* srcU,
                                const ZRGrayImage* srcV, ZRGrayImage* dstY, ZRGrayImage* dstU,
                                ZRGrayImage* dstV, int32_t cores);

// The bodies and splitters of the loops above. zrSplitRowsFloat cuts first to end at
// trunc(first + s i), s = (end - first) / parts in single precision, the last part ending at
// total; zrSplitResizeRows gives each part height / parts rows and the last the rest.
void zrRotateGray90Rows(ZRGrayRotateJob* copy);
void zrRotateGray270Rows(ZRGrayRotateJob* copy);
void zrRotateGray180Rows(ZRGrayRotateJob* copy);
void zrSplitRowsFloat(int32_t part, int32_t parts, int32_t pooled, ZRGrayRotateJob* copy);
void zrResizeGrayBilinearRows(ZRGrayResizeJob* copy);
void zrSplitResizeRows(int32_t part, int32_t parts, int32_t pooled, ZRGrayResizeJob* copy);
