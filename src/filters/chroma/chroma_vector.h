// The vector forms of the chroma passes' arithmetic, sixteen 8-bit outputs at a time. The lanes
// fall into two groups of eight, each with the mask level of its own first output, so one call
// covers two of the groups in which the scalar statement reads the mask. The quotient uses the
// twice-refined reciprocal estimate, which the scalar columns do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/simd.h"
#include "filters/chroma/chroma_kernel.h"

namespace chroma {

// For each pair of mask levels (first group, second group), the first eight knots and steps of
// both rows side by side, so one 16-entry lookup serves both groups.
struct LevelPairTables {
  uint8_t knots[kChromaWeightRowCount * kChromaWeightRowCount][16];
  uint8_t steps[kChromaWeightRowCount * kChromaWeightRowCount][16];

  explicit LevelPairTables(const uint8_t* weightRows, const uint8_t* weightSteps) {
    for (int first = 0; first < kChromaWeightRowCount; ++first) {
      for (int second = 0; second < kChromaWeightRowCount; ++second) {
        const int pair = first * kChromaWeightRowCount + second;
        for (int i = 0; i < 8; ++i) {
          knots[pair][i] = weightRows[first * kChromaKnots + i];
          knots[pair][8 + i] = weightRows[second * kChromaKnots + i];
          steps[pair][i] = weightSteps[first * kChromaKnotSteps + i];
          steps[pair][8 + i] = weightSteps[second * kChromaKnotSteps + i];
        }
      }
    }
  }
};

// Pointers rather than vectors, so that the compiler loads the tables where it has registers for
// them instead of holding two across the whole tap loop.
struct LevelTables {
  const uint8_t* knots;
  const uint8_t* steps;
};

template <class Job>
LevelTables levelTablesAt(const LevelPairTables& tables, const Job& job, int32_t firstX,
                          int32_t secondX, int32_t y) {
  const int pair =
      maskLevelAt(job, firstX, y) * kChromaWeightRowCount + maskLevelAt(job, secondX, y);
  return {tables.knots[pair], tables.steps[pair]};
}

// rangeWeight of |a - b| in each lane, the high eight lanes reading the second level's row.
template <int Class>
inline uint8x16_t rangeWeights(uint8x16_t a, uint8x16_t b, const LevelTables& tables) {
  const uint8x16_t difference = zrAbsDiff(a, b);
  const uint8x16_t knot = vshrq_n_u8(difference, Class);
  const uint8x16_t fraction = vandq_u8(difference, vdupq_n_u8((1 << Class) - 1));
  // Knots from 8 look up 0, which is their weight.
  const uint8x16_t knotWeight = zrLookUpEachHalf(vld1q_u8(tables.knots), knot);
  const uint8x16_t drop = zrLookUpEachHalf(vld1q_u8(tables.steps), knot);
  const uint16x8_t dropLow = vrshrq_n_u16(vmulq_u16(zrWidenLow(fraction), zrWidenLow(drop)), Class);
  const uint16x8_t dropHigh =
      vrshrq_n_u16(vmulq_u16(zrWidenHigh(fraction), zrWidenHigh(drop)), Class);
  return vqsubq_u8(knotWeight, zrNarrowToBytes(dropLow, dropHigh));
}

// Sixteen lanes of up to 16 bits.
struct Wide {
  uint16x8_t low;
  uint16x8_t high;
};

inline Wide widen(uint8x16_t v) { return {zrWidenLow(v), zrWidenHigh(v)}; }

// ((wV x wU) >> 8) x wG, scaled to 0..46 (SecondShift 12) or 0..38 (SecondShift 13).
template <int SecondShift>
inline Wide tapWeights(uint8x16_t weightU, uint8x16_t weightV, uint8x16_t weightGuide) {
  const auto scale = [](uint16x8_t u, uint16x8_t v, uint16x8_t guide) {
    const uint16x8_t product = vmulq_u16(vshrq_n_u16(vmulq_u16(v, u), 8), guide);
    return vaddq_u16(vshrq_n_u16(product, 11), vshrq_n_u16(product, SecondShift));
  };
  return {scale(zrWidenLow(weightU), zrWidenLow(weightV), zrWidenLow(weightGuide)),
          scale(zrWidenHigh(weightU), zrWidenHigh(weightV), zrWidenHigh(weightGuide))};
}

// The sums of sixteen outputs, all below 2^16.
struct SumLanes {
  Wide weight;
  Wide u;
  Wide v;

  SumLanes(uint8x16_t referenceU, uint8x16_t referenceV)
      : weight{vdupq_n_u16(1), vdupq_n_u16(1)}, u(widen(referenceU)), v(widen(referenceV)) {}

  void add(const Wide& tapWeight, uint8x16_t tapU, uint8x16_t tapV) {
    weight.low = vaddq_u16(weight.low, tapWeight.low);
    weight.high = vaddq_u16(weight.high, tapWeight.high);
    u.low = vmlaq_u16(u.low, tapWeight.low, zrWidenLow(tapU));
    u.high = vmlaq_u16(u.high, tapWeight.high, zrWidenHigh(tapU));
    v.low = vmlaq_u16(v.low, tapWeight.low, zrWidenLow(tapV));
    v.high = vmlaq_u16(v.high, tapWeight.high, zrWidenHigh(tapV));
  }
};

// The U and V lanes of eight quotients.
struct ChannelLanes {
  uint16x8_t u;
  uint16x8_t v;
};

// trunc((sum + (weight >> 1)) x reciprocal(weight)) for U and V, four lanes at a time: each
// reciprocal serves both channels and is then dropped, which keeps few vectors live at once.
struct Quotients {
  uint8x16_t u;
  uint8x16_t v;
};

inline Quotients quotientsOf(const SumLanes& sums) {
  const auto eight = [](uint16x8_t weight, uint16x8_t sumU, uint16x8_t sumV) {
    const uint16x8_t half = vshrq_n_u16(weight, 1);
    const uint16x8_t numeratorU = vaddq_u16(sumU, half);
    const uint16x8_t numeratorV = vaddq_u16(sumV, half);
    const auto quarter = [](uint32x4_t numerator, float32x4_t reciprocal) {
      return zrTruncInRange(vmulq_f32(zrToFloats(numerator), reciprocal));
    };
    const float32x4_t reciprocalLow = zrRefinedReciprocals(zrToFloats(zrWidenLow(weight)));
    const int32x4_t uLow = quarter(zrWidenLow(numeratorU), reciprocalLow);
    const int32x4_t vLow = quarter(zrWidenLow(numeratorV), reciprocalLow);
    const float32x4_t reciprocalHigh = zrRefinedReciprocals(zrToFloats(zrWidenHigh(weight)));
    return ChannelLanes{zrNarrowToUint16(uLow, quarter(zrWidenHigh(numeratorU), reciprocalHigh)),
                        zrNarrowToUint16(vLow, quarter(zrWidenHigh(numeratorV), reciprocalHigh))};
  };
  const ChannelLanes low = eight(sums.weight.low, sums.u.low, sums.v.low);
  const ChannelLanes high = eight(sums.weight.high, sums.u.high, sums.v.high);
  return {zrNarrowToBytes(low.u, high.u), zrNarrowToBytes(low.v, high.v)};
}

// Sixteen samples `stride` apart. For the strides of a guide one, two or four times the chroma
// size this loads whole runs and keeps every second or fourth byte, reading up to three bytes past
// the last sample: the callers' positions leave those inside the guide's row.
inline uint8x16_t gather(const uint8_t* first, ptrdiff_t stride) {
  switch (stride) {
    case 1:
      return vld1q_u8(first);
    case 2:
      return zrLoadPairs(first).val[0];
    case 4:
      return vuzpq_u8(zrLoadPairs(first).val[0], zrLoadPairs(first + 32).val[0]).val[0];
    default:
      break;
  }
  alignas(16) uint8_t lanes[16];
  for (int i = 0; i < 16; ++i) lanes[i] = first[i * stride];
  return vld1q_u8(lanes);
}

// Doubles the even bytes of v into their odd neighbours.
inline uint8x16_t doubleEvenBytes(uint8x16_t v) {
  const uint16x8_t even = vandq_u16(vreinterpretq_u16_u8(v), vdupq_n_u16(255));
  return vreinterpretq_u8_u16(vorrq_u16(even, vshlq_n_u16(even, 8)));
}

// Eight samples `stride` apart, each in two neighbouring lanes; as gather, strides 2 and 4 read up
// to three bytes past the last sample.
inline uint8x16_t gatherTwice(const uint8_t* first, ptrdiff_t stride) {
  switch (stride) {
    case 2:
      return doubleEvenBytes(vld1q_u8(first));
    case 4:
      return doubleEvenBytes(zrLoadPairs(first).val[0]);
    default:
      break;
  }
  alignas(16) uint8_t lanes[16];
  for (int i = 0; i < 8; ++i) lanes[2 * i] = lanes[2 * i + 1] = first[i * stride];
  return vld1q_u8(lanes);
}

// Eight consecutive samples, each in two neighbouring lanes.
inline uint8x16_t loadTwice(const uint8_t* first) {
  const uint16x8_t v = zrLoadWidened(first);
  return vreinterpretq_u8_u16(vorrq_u16(v, vshlq_n_u16(v, 8)));
}

// All sixteen lanes, or the first eight when the second group lies past the stretch.
inline void store(uint8_t* to, uint8x16_t v, bool bothGroups) {
  if (bothGroups) {
    vst1q_u8(to, v);
  } else {
    vst1_u8(to, vget_low_u8(v));
  }
}

// U, V and guide values of sixteen positions.
struct Lanes {
  uint8x16_t u;
  uint8x16_t v;
  uint8x16_t guide;
};

// The lane form of weighTaps, with its quotient, stored to outU and outV.
template <int Class, int SecondShift, bool FixedCentreGuide>
[[gnu::always_inline]] inline void storeMeans(const Lanes& reference,
                                              const Lanes (&taps)[kTapCount],
                                              const LevelTables& levels, uint8_t* outU,
                                              uint8_t* outV, bool bothGroups) {
  // The weights first and the sums after: together they would need more vector registers than
  // ARMv7 has, and a spilled sum costs a store and a load at every tap.
  Wide weights[kTapCount];
  for (int i = 0; i < kTapCount; ++i) {
    const uint8x16_t guideWeight =
        FixedCentreGuide && i == kCentreTap
            ? vdupq_n_u8(255)
            : rangeWeights<Class>(reference.guide, taps[i].guide, levels);
    weights[i] =
        tapWeights<SecondShift>(rangeWeights<Class>(reference.u, taps[i].u, levels),
                                rangeWeights<Class>(reference.v, taps[i].v, levels), guideWeight);
  }
  SumLanes sums(reference.u, reference.v);
  for (int i = 0; i < kTapCount; ++i) sums.add(weights[i], taps[i].u, taps[i].v);
  const Quotients quotients = quotientsOf(sums);
  store(outU, quotients.u, bothGroups);
  store(outV, quotients.v, bothGroups);
}

// Every second row of the band from job.firstRow: the row's taps `tapRows` rows above and below,
// then its columns laid out as walkColumns does. oneByOne(row, column) computes one output;
// sixteen(tables, row, column, bothGroups) sixteen, and is called for 8-bit planes only.
template <class Sample, class OneByOne, class Sixteen>
void walkRowPairs(const ZRChromaFilterJobOf<Sample>& job, ptrdiff_t tapRows, int32_t leftBorder,
                  int32_t rightStretch, int32_t end, int32_t stride, int32_t span,
                  OneByOne oneByOne, Sixteen sixteen) {
  constexpr bool kGrouped = std::is_same_v<Sample, uint8_t>;
  const LevelPairTables tables(job.weightRows, job.weightSteps);
  for (int32_t y = job.firstRow; y < job.endRow; y += 2) {
    const RowTaps row = rowTaps(job, y, tapRows);
    walkColumns<kGrouped>(
        leftBorder, rightStretch, end, stride, span, [&](int32_t column) { oneByOne(row, column); },
        [&](int32_t column, bool bothGroups) {
          if constexpr (kGrouped) sixteen(tables, row, column, bothGroups);
        });
  }
}

}  // namespace chroma
