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

// The 16.16 weights of a position's fractions within its square: the horizontal and vertical ones
// from double products (exact, as are single-precision ones), the corner one from a
// single-precision product. Fractions from 0 to below 1 give weights that sum to 65536.
struct ZRBilinearWeights {
  int32_t x;
  int32_t y;
  int32_t xy;

  static ZRBilinearWeights make(float fractionX, float fractionY) {
    return {zrTruncToInt(static_cast<double>(fractionX) * 65536.0),
            zrTruncToInt(static_cast<double>(fractionY) * 65536.0),
            zrTruncToInt(fractionX * fractionY * 65536.0f)};
  }
};

// (w00 p00 + w10 p10 + w01 p01 + w11 p11) >> 16, with p10 the neighbour along x and p01 along y,
// summed wide enough for the whole range of 16-bit samples.
template <class Sample>
inline int32_t zrBilinearBlend(const ZRBilinearWeights& weights, Sample p00, Sample p10, Sample p01,
                               Sample p11) {
  using Sum = std::conditional_t<sizeof(Sample) == 1, int32_t, int64_t>;
  const Sum sum = Sum{65536 - weights.x - weights.y + weights.xy} * p00 +
                  Sum{weights.x - weights.xy} * p10 + Sum{weights.y - weights.xy} * p01 +
                  Sum{weights.xy} * p11;
  return static_cast<int32_t>(sum >> 16);
}

// The four neighbours of a position inside the input, weighted in 16.16 fixed point. Taps past
// the last column or row read the edge.
template <class Sample>
inline int32_t zrBilinearSampleInside(const ZRWarpSource<Sample>& source, float x, float y) {
  const int32_t column = zrTruncToInt(x);
  const int32_t rowIndex = zrTruncToInt(y);
  const ZRBilinearWeights weights =
      ZRBilinearWeights::make(x - static_cast<float>(column), y - static_cast<float>(rowIndex));
  const int32_t nextColumn = std::min(column + 1, source.lastColumn);
  const Sample* top = source.row(rowIndex);
  const Sample* bottom = source.row(std::min(rowIndex + 1, source.lastRow));
  return zrBilinearBlend(weights, top[column], top[nextColumn], bottom[column], bottom[nextColumn]);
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
// `steps` steps of `step`. Each step of a running sum rounds by at most half a unit in the last
// place of the sum: below 1/1024 of a pixel on planes narrower than 8,192 samples, and in
// proportion to the position beyond, where the rounding of a long row can carry it well past its
// predicted end. The margin allows the larger of 1/1024 and twice that bound for every step.
inline bool zrWarpRowInside(float start, float step, int32_t steps, int32_t last) {
  const float end = start + static_cast<float>(steps) * step;
  const float perStep = std::max(1.0f / 1024.0f, std::max({start, end, -start, -end}) * 0x1p-23f);
  const float margin = 2.0f + static_cast<float>(steps) * perStep;
  return std::min(start, end) >= margin &&
         std::max(start, end) <= static_cast<float>(last) - margin;
}
