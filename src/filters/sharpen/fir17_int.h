// A separable smoothing of 32-bit planes with seventeen symmetric Q10 taps that sum to 1,023, so
// that a flat plane of v comes back as (1,023 v + 512) >> 10.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "image/row_band_job.h"

// 39, 46, 52, 58, 64, 69, 72, 74, 75, 74, 72, 69, 64, 58, 52, 46, 39.
extern const int32_t zrFir17Int[17];

// Every row (column) of src into dst, taps beyond the plane taking the edge sample. Samples stay
// within about +-2,000,000 for the sums to hold. threads > 1 uses the pool.
void zrFir17IntQ10Rows(const ZRIntImage* src, ZRIntImage* dst, int threads);
void zrFir17IntQ10Columns(const ZRIntImage* src, ZRIntImage* dst, int threads);

// Rows (columns) first to last, inclusive; four samples a step.
void zrFir17IntQ10RowsKernel(const ZRIntImage* src, ZRIntImage* dst, int firstRow, int lastRow);
void zrFir17IntQ10ColumnsKernel(const ZRIntImage* src, ZRIntImage* dst, int firstCol, int lastCol);

void zrFir17IntQ10RowsBody(ZRRowBandJob32* copy);
void zrFir17IntQ10ColumnsBody(ZRRowBandJob32* copy);

// (last / parts + 1) indices a part; the last part ends at the job's last.
int zrSplitIntBands(int part, int parts, int pooled, ZRRowBandJob32* copy);
