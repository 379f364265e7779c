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

// The sample whose square holds the position; the position carries the +0.5 of nearest sampling.
template <class Sample>
inline Sample zrNearestSample(const ZRWarpSource<Sample>& source, float x, float y) {
  const int32_t column = zrTruncToInt(zrClampWarpPosition(x, source.lastColumn));
  return source.row(zrTruncToInt(zrClampWarpPosition(y, source.lastRow)))[column];
}

// The four neighbours weighted in 16.16 fixed point. The horizontal and vertical weights come from
// double products, the corner weight from a single-precision one; taps past the last column or row
// read the edge.
template <class Sample>
inline int32_t zrBilinearSample(const ZRWarpSource<Sample>& source, float x, float y) {
  using Sum = std::conditional_t<sizeof(Sample) == 1, int32_t, int64_t>;
  const float clampedX = zrClampWarpPosition(x, source.lastColumn);
  const float clampedY = zrClampWarpPosition(y, source.lastRow);
  const int32_t column = zrTruncToInt(clampedX);
  const int32_t rowIndex = zrTruncToInt(clampedY);
  const float fractionX = clampedX - static_cast<float>(column);
  const float fractionY = clampedY - static_cast<float>(rowIndex);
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
