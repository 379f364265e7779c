/*
 * Narrows a job's row range to one part's share and fills the weight tables looked up by sample
 * difference. The splitters read the whole range from the two fields they overwrite, so each part
 * needs its own copy of the job.
 */
#include "filters/luma/range_smooth_job.h"

#include <algorithm>
#include <cmath>

#include "base/even_row_split.h"
#include "base/saturate.h"

namespace {

void assign(ZRRangeSmoothJob& job, ZRSpan rows) {
  job.firstRow = rows.first;
  job.lastRow = rows.end;
}

}  // namespace

void zrSplitEvenRowsUniform(int part, int parts, ZRRangeSmoothJob& job) {
  assign(job, zrEvenRowSplit(part, parts, {job.firstRow, job.lastRow}));
}

void zrSplitEvenRowsGuided(int part, int parts, ZRRangeSmoothJob& job) {
  assign(job, zrGuidedEvenRowSplit(part, parts, {job.firstRow, job.lastRow}));
}

void zrSplitEvenRows(int part, int parts, bool pooled, ZRRangeSmoothJob& job) {
  assign(job, zrEvenRowSplit(part, parts, pooled, {job.firstRow, job.lastRow}));
}

void zrBuildExpWeightLut(int32_t* table, int32_t sigma) {
  sigma = std::max(sigma, 1);
  const double negativeSquare = -static_cast<double>(int64_t{sigma} * sigma);
  for (int32_t i = 0; i < 512; ++i) {
    const double square = static_cast<double>((i - 255) * (i - 255));
    // For sigma 8 and a difference of 8, narrow is 23 and wide is 60, so the entry at index 263 is
    // 41.
    const int32_t narrow = zrTruncToInt(64.0 * std::exp(square / negativeSquare));
    const int32_t wide = zrTruncToInt(64.0 * std::exp(square / (16.0 * negativeSquare)));
    table[i] = zrTruncToInt(0.5 * wide + 0.5 * narrow);
  }
}

void zrBuildExpWeightLutPair(int32_t* table, int32_t sigma1, int32_t sigma2) {
  zrBuildExpWeightLut(table, sigma1);
  zrBuildExpWeightLut(table + 512, sigma2);
}
