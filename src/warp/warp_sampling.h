// Reading one input at a position, one pixel at a time. The sample type is a parameter, so that
// planes of wider samples share these readers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/saturate.h"

// Limits a position to 0..last; NaN gives 0. Positions inside are unchanged, so the clamp only
// decides what a position outside the input reads: the nearest edge sample.
inline float zrClampWarpPosition(float position, int32_t last) {
  if (!(position > 0.0f)) return 0.0f;
  const auto limit = static_cast<float>(last);
  return position < limit ? position : limit;
}

// An input plane as the kernels address it: rows `stride` samples apart, and the size to which
// positions and taps are clamped.
template <class Sample>
struct ZRWarpSource {
  const Sample* data;
  int32_t stride;
  int32_t lastColumn;
  int32_t lastRow;

  const Sample* row(int32_t y) const { return data + static_cast<ptrdiff_t>(y) * stride; }
};

// The sample whose square holds a position inside the input; the position carries the +0.5 of
// nearest sampling.
template <class Sample>
inline Sample zrNearestSampleInside(const ZRWarpSource<Sample>& source, float x, float y) {
  return source.row(zrTruncToInt(y))[zrTruncToInt(x)];
}

// The four neighbours of a position inside the input, weighted in 16.16 fixed point: the
// horizontal and vertical weights come from double products, the corner weight from a
// single-precision one. Taps past the last column or row read the edge.
template <class Sample>
inline int32_t zrBilinearSampleInside(const ZRWarpSource<Sample>& source, float x, float y) {
  using Sum = std::conditional_t<sizeof(Sample) == 1, int32_t, int64_t>;
  const int32_t column = zrTruncToInt(x);
  const int32_t rowIndex = zrTruncToInt(y);
  const float fractionX = x - static_cast<float>(column);
  const float fractionY = y - static_cast<float>(rowIndex);
  const int32_t weightX = zrTruncToInt(static_cast<double>(fractionX) * 65536.0);
  const int32_t weightY = zrTruncToInt(static_cast<double>(fractionY) * 65536.0);
  const int32_t weightXY = zrTruncToInt(fractionX * fractionY * 65536.0f);
  const int32_t nextColumn = std::min(column + 1, source.lastColumn);
  const Sample* top = source.row(rowIndex);
  const Sample* bottom = source.row(std::min(rowIndex + 1, source.lastRow));
  const Sum sum = Sum{65536 - weightX - weightY + weightXY} * top[column] +
                  Sum{weightX - weightXY} * top[nextColumn] +
                  Sum{weightY - weightXY} * bottom[column] + Sum{weightXY} * bottom[nextColumn];
  return static_cast<int32_t>(sum >> 16);
}

// The same for any position: one outside the input reads the nearest edge sample.
template <class Sample>
inline Sample zrNearestSample(const ZRWarpSource<Sample>& source, float x, float y) {
  return zrNearestSampleInside(source, zrClampWarpPosition(x, source.lastColumn),
                               zrClampWarpPosition(y, source.lastRow));
}

template <class Sample>
inline int32_t zrBilinearSample(const ZRWarpSource<Sample>& source, float x, float y) {
  return zrBilinearSampleInside(source, zrClampWarpPosition(x, source.lastColumn),
                                zrClampWarpPosition(y, source.lastRow));
}

// Whether every position of a row stays inside the input: the row starts at `start` and takes
// `steps` steps of `step`. The running sums drift from start + i x step by less than 1/1024 of a
// pixel per step on planes narrower than 8,192 samples, which the margin covers.
inline bool zrWarpRowInside(float start, float step, int32_t steps, int32_t last) {
  const float end = start + static_cast<float>(steps) * step;
  const float margin = 2.0f + static_cast<float>(steps) / 1024.0f;
  return std::min(start, end) >= margin &&
         std::max(start, end) <= static_cast<float>(last) - margin;
}
