// Small RGB pictures of a 4:2:0 frame for previews: the frame reduced by f = 2 or 4 in each
// direction, only a window of it converted (limited-range BT.601), the rest black. The frame is
// w x h luma (rows w apart) followed by planar chroma (U then V, (w / 2) x (h / 2) each) or NV21
// chroma (h / 2 rows of w bytes of V, U pairs).
#pragma once

#include <cstdint>

#include "image/int_and_rgb_images.h"

// *out receives a new format-8 image of (w / f) x (h / f) pixels (null without memory), black but
// for output columns x0 to x1 - 1 of rows y0 to y1 - 1. At f = 2 each output averages a 2 x 2
// block of luma with the chroma at its own position; at any other f the 4 x 2 luma samples of
// rows 4y (weight 1) and 4y + 1 (weight 3) and the mean of a 2 x 2 block of chroma. The window is
// clipped to what the frame holds. Release the image with zrReleaseRgbImage.
void zrPreviewRgbFromI420(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h, int32_t x0,
                          int32_t y0, int32_t x1, int32_t y1, int32_t f);
void zrPreviewRgbFromNV21(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h, int32_t x0,
                          int32_t y0, int32_t x1, int32_t y1, int32_t f);

// The window of at most 240 x 240 output pixels around the frame point (cx, cy): f = 4 when the
// smaller side exceeds 1000 (for NV21 only when allowQuarter is set), else 2. The NV21 window
// starts on even output coordinates.
void zrPreviewRgbFromI420AroundPoint(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h,
                                     int32_t cx, int32_t cy);
void zrPreviewRgbFromNV21AroundPoint(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h,
                                     int32_t cx, int32_t cy, int32_t allowQuarter);
