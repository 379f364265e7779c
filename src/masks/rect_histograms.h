// Histograms of the pixels of a rectangle, sampled on a grid.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Clears hist and cumulative (bins entries each), counts the pixels of rows y0, y0 + yStep, ... up
// to y1 and columns x0, x0 + xStep, ... up to x1 (inclusive, limited to the image; steps below 1
// count as 1) into hist, then cumulative[i] = hist[0] + ... + hist[i]. Values of bins or more are
// not counted. Returns the number of pixels counted.
uint32_t zrHistogramRect(const ZRGrayImage* img, const ZRRect* rect, int32_t bins, uint32_t* hist,
                         uint32_t* cumulative, int32_t yStep, int32_t xStep);

// The same over an interleaved two-channel plane: at each sampled column x, byte x counts into A
// and byte x + 1 into B (a column without its pair is skipped).
uint32_t zrHistogramRectTwoChannel(const ZRGrayImage* img, const ZRRect* rect, int32_t bins,
                                   uint32_t* histA, uint32_t* cumA, uint32_t* histB, uint32_t* cumB,
                                   int32_t yStep, int32_t xStep);
