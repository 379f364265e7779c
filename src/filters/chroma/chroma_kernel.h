// What the chroma passes share, in both sample widths: where a row's stretches lie, which weight
// row a position takes, and the weighted mean of five taps computed one output at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/saturate.h"
#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_weight_rows.h"

namespace chroma {

// Up, left, centre, right, down.
inline constexpr int kTapCount = 5;
inline constexpr int kCentreTap = 2;

// 10-bit samples compare in steps of 4.
template <class Sample>
inline constexpr int kDifferenceShift = sizeof(Sample) == 1 ? 0 : 2;

// The values of a position or a tap.
struct Sample3 {
  int32_t u;
  int32_t v;
  int32_t guide;
};

// The weight sum and the weighted sums of U and V.
struct Sums {
  int32_t weight;
  int32_t u;
  int32_t v;
};

// The knots and steps of a mask level.
struct WeightRow {
  const uint8_t* knots;
  const uint8_t* steps;
};

// The weight row that the mask gives position (x, y).
template <class Sample>
int maskLevelAt(const ZRChromaFilterJobOf<Sample>& job, int32_t x, int32_t y) {
  const int64_t maskRow = int64_t{y} * job.maskScale >> 16;
  const int64_t maskColumn = int64_t{x} * job.maskScale >> 16;
  return zrChromaWeightRowOf(job.mask[maskRow * job.maskWidth + maskColumn]);
}

template <class Sample>
WeightRow weightRowAt(const ZRChromaFilterJobOf<Sample>& job, int32_t x, int32_t y) {
  const int level = maskLevelAt(job, x, y);
  return {job.weightRows + level * kChromaKnots, job.weightSteps + level * kChromaKnotSteps};
}

// The reference enters once with weight 1. Each tap weighs the product of its U, V and guide range
// weights, scaled to 0..46 (passes 1 and 2, SecondShift 12) or 0..38 (pass 3, SecondShift 13);
// where FixedCentreGuide is set the centre tap's guide weight is 255 whatever its guide value.
template <int Class, int SecondShift, bool FixedCentreGuide, class Sample>
Sums weighTaps(const Sample3& reference, const Sample3 (&taps)[kTapCount], WeightRow row) {
  constexpr int kShift = kDifferenceShift<Sample>;
  const auto weigh = [&](int32_t a, int32_t b) {
    return rangeWeight<Class>(std::abs(a - b) >> kShift, row.knots, row.steps);
  };
  Sums sums{1, reference.u, reference.v};
  for (int i = 0; i < kTapCount; ++i) {
    const Sample3& tap = taps[i];
    const int32_t guideWeight =
        FixedCentreGuide && i == kCentreTap ? 255 : weigh(reference.guide, tap.guide);
    const int32_t product =
        (weigh(reference.v, tap.v) * weigh(reference.u, tap.u) >> 8) * guideWeight;
    const int32_t weight = (product >> 11) + (product >> SecondShift);
    sums.weight += weight;
    sums.u += weight * tap.u;
    sums.v += weight * tap.v;
  }
  return sums;
}

// The quotient rounded half up, as one single-precision division.
inline int32_t divideRounded(int32_t sum, int32_t weight) {
  return zrTruncToInt(static_cast<float>(sum) / static_cast<float>(weight) + 0.5f);
}

// The vertical taps of one row: offsets in the plane that the pass reads, whose rows lie
// `tapRows` samples apart, and in the guide. Near the top and bottom a missing tap is the centre.
struct RowTaps {
  int32_t y;
  ptrdiff_t up;
  ptrdiff_t down;
  ptrdiff_t guideUp;
  ptrdiff_t guideDown;
};

// Pass 1 reads taps `step` full-size rows away; passes 2 and 3 step / 2 half-size rows away, which
// are the same full-size rows.
template <class Sample>
RowTaps rowTaps(const ZRChromaFilterJobOf<Sample>& job, int32_t y, ptrdiff_t tapRows) {
  const int32_t step = job.step;
  const bool top = y < step;
  const bool bottom = y >= job.height - step;
  const ptrdiff_t guideRows = ptrdiff_t{job.guideScale} * step * job.guideWidth;
  return {y, top ? 0 : -tapRows, bottom ? 0 : tapRows, top ? 0 : -guideRows,
          bottom ? 0 : guideRows};
}

// Where the five taps lie from a centre, in the pass's input planes and in the guide.
struct TapOffsets {
  ptrdiff_t plane[kTapCount];
  ptrdiff_t guide[kTapCount];
};

// `left` and `right` in input columns, of which each spans `guideColumns` guide columns.
inline TapOffsets tapOffsets(const RowTaps& row, ptrdiff_t left, ptrdiff_t right,
                             ptrdiff_t guideColumns) {
  return {{row.up, left, 0, right, row.down},
          {row.guideUp, left * guideColumns, 0, right * guideColumns, row.guideDown}};
}

template <class Sample>
void fetchTaps(const ZRChromaFilterJobOf<Sample>& job, ptrdiff_t at, ptrdiff_t guideAt,
               const TapOffsets& offsets, Sample3 (&taps)[kTapCount]) {
  for (int i = 0; i < kTapCount; ++i) {
    taps[i] = {job.inU[at + offsets.plane[i]], job.inV[at + offsets.plane[i]],
               job.guide[guideAt + offsets.guide[i]]};
  }
}

// Walks the columns 0, stride, ... below `end`: those left of `leftBorder` and from
// `rightStretch` on one by one, those between sixteen outputs (two groups) at a time, `span`
// columns apart. A last lone group is one call with its second group not stored. Planes too
// narrow for a group have none, and every column is computed one by one.
template <bool Grouped, class OneByOne, class Sixteen>
void walkColumns(int32_t leftBorder, int32_t rightStretch, int32_t end, int32_t stride,
                 int32_t span, OneByOne oneByOne, Sixteen sixteen) {
  int32_t column = 0;
  for (; column < std::min(leftBorder, end); column += stride) oneByOne(column);
  if (Grouped && rightStretch > leftBorder) {
    for (; column + span <= rightStretch; column += span) sixteen(column, true);
    if (column < rightStretch) sixteen(column, false);
    column = rightStretch;
  }
  for (; column < end; column += stride) oneByOne(column);
}

}  // namespace chroma
