// The range weights of the chroma filter: three rows of nine knots, each the mean of a narrow and a
// four times wider Gaussian of the sample difference, read with linear interpolation between knots.
#pragma once

#include <cstdint>

inline constexpr int kChromaKnots = 9;
inline constexpr int kChromaKnotSteps = 8;
inline constexpr int kChromaWeightRowCount = 3;

// The weight rows and their knot-to-knot drops, for mask levels 0, 1 and 2.
struct ZRChromaWeightRows {
  uint8_t rows[kChromaWeightRowCount * kChromaKnots];
  uint8_t steps[kChromaWeightRowCount * kChromaKnotSteps];
};

// Row 0 from sigmaLow, rows 1 and 2 (the same) from sigmaHigh, knot k at the difference
// k x 2^class; steps[r][k] = rows[r][k] - rows[r][k + 1]. Every row starts at 255 and never rises.
void zrBuildChromaWeightRows1(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh);
void zrBuildChromaWeightRows2(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh);
void zrBuildChromaWeightRows3(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh);
void zrBuildChromaWeightRows4(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh);
void zrBuildChromaWeightRows5(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh);

// The builder of a weight class from 1 to 5.
void zrBuildChromaWeightRows(int weightClass, ZRChromaWeightRows& weights, float sigmaLow,
                             float sigmaHigh);

// The weight of an 8-bit difference through one row and its steps: the knots interpolated, the
// drop rounded half up; 0 from the difference 8 x 2^Class on.
template <int Class>
constexpr int rangeWeight(int difference, const uint8_t* row, const uint8_t* steps) {
  if (difference >= 8 << Class) return 0;
  const int knot = difference >> Class;
  const int fraction = difference & ((1 << Class) - 1);
  return row[knot] - ((fraction * steps[knot] + (1 << (Class - 1))) >> Class);
}

// A 16-bit difference of 10-bit samples weighs what the difference / 4 weighs between bytes.
template <int Class>
constexpr int rangeWeight16(int difference, const uint8_t* row, const uint8_t* steps) {
  return rangeWeight<Class>(difference >> 2, row, steps);
}

// The row of a mask value. Values above 11 take the last row.
constexpr int zrChromaWeightRowOf(int maskValue) { return maskValue >= 8 ? 2 : maskValue >> 2; }
