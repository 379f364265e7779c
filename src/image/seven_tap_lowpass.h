// The separable low-pass with the seven Q10 taps [72 134 195 222 195 134 72] (sum 1,024): each
// output is (sum of tap x sample + 512) >> 10, with sample indices clamped into the plane so that
// the taps falling off an end fold onto its edge pixel. A flat plane comes back unchanged.
//
// Source and destination are distinct planes of the same size, row stride = width; only the
// source's sizes are read. For the two-dimensional filter run the row pass into a temporary plane
// and the column pass from there.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "image/row_band_job.h"

// Every row (or column) of src into dst. threads above 1 splits the rows (or columns) into bands
// on the worker pool; otherwise, negative counts included, it runs on the caller. Must not be
// called from inside a parallel body.
void zrLowpassQ10Rows7Tap(const ZRGrayImage* src, ZRGrayImage* dst, int32_t threads);
void zrLowpassQ10Columns7Tap(const ZRGrayImage* src, ZRGrayImage* dst, int32_t threads);

// Rows firstRow to lastRow (inclusive), every column.
void zrLowpassQ10Rows7TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstRow,
                                int32_t lastRow);

// Columns firstCol to lastCol (inclusive), every row.
void zrLowpassQ10Columns7TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstCol,
                                   int32_t lastCol);

// The bodies of the two drivers: the kernel over the copy's band.
void zrLowpassQ10Rows7TapBody(ZRRowBandJob* copy);
void zrLowpassQ10Columns7TapBody(ZRRowBandJob* copy);
