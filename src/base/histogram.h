// Histograms of a rectangle of a plane.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Counts the samples of rows rect.y0 to rect.y1, every yStep-th, and in each of columns rect.x0 to
// rect.x1, every xStep-th, into `bins` entries of hist, and writes the running sums into
// cumulative (cumulative[i] = hist[0] + ... + hist[i]). A sample at or above `bins` counts in the
// last bin; steps below 1 count as 1. The rectangle must lie inside the plane. Returns the number
// of samples counted.
uint32_t zrHistogramRect(const ZRGrayImage* img, const ZRRect* rect, int32_t bins, uint32_t* hist,
                         uint32_t* cumulative, int32_t yStep, int32_t xStep);

// The same over interleaved pairs, such as the V and U bytes of a chroma plane: each visited column
// x counts its byte in histA and the byte at x + 1 in histB. Column rect.x1 + 1 must lie inside
// the plane.
uint32_t zrHistogramRectTwoChannel(const ZRGrayImage* img, const ZRRect* rect, int32_t bins,
                                   uint32_t* histA, uint32_t* cumulativeA, uint32_t* histB,
                                   uint32_t* cumulativeB, int32_t yStep, int32_t xStep);
