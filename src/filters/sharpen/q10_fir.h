// The fixed-point FIR passes that the separable filters are built from: taps in units of 1/1024,
// one direction at a time, every tap that falls off the plane taking the edge sample.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/gray_image.h"

// Taps t[-radius] .. t[radius], stored from taps[0].
struct ZRQ10Taps {
  int32_t radius;
  int32_t taps[9];
};

inline constexpr ZRQ10Taps kLowpassTaps{3, {72, 134, 195, 222, 195, 134, 72}};
inline constexpr ZRQ10Taps kSmoothTaps{2, {56, 250, 412, 250, 56}};
inline constexpr ZRQ10Taps kFlatTaps{2, {153, 153, 412, 153, 153}};
inline constexpr ZRQ10Taps kWideTaps{3, {128, 128, 160, 192, 160, 128, 128}};
inline constexpr ZRQ10Taps kBoxTaps{4, {110, 110, 110, 117, 130, 117, 110, 110, 110}};
inline constexpr ZRQ10Taps kGaussTaps{2, {101, 246, 330, 246, 101}};
inline constexpr ZRQ10Taps kTriTaps{1, {300, 424, 300}};
inline constexpr ZRQ10Taps kSoftTaps{1, {281, 463, 281}};  // Sums to 1,025.

inline ZRQ10Taps zrFiveTaps(const int32_t* taps) {
  return {2, {taps[0], taps[1], taps[2], taps[3], taps[4]}};
}

// dst = (sum of t x src + rounding) >> 10 along the rows firstRow to lastRow (inclusive), or down
// the columns firstCol to lastCol, stored as the low byte. Ranges are limited to the plane; src and
// dst are different planes of src's size. Sixteen samples a step.
void zrQ10FilterRows(const ZRGrayImage* src, ZRGrayImage* dst, const ZRQ10Taps& taps, int firstRow,
                     int lastRow, int32_t rounding = 512);
void zrQ10FilterColumns(const ZRGrayImage* src, ZRGrayImage* dst, const ZRQ10Taps& taps,
                        int firstCol, int lastCol, int32_t rounding = 512);

// The unshifted column sum at (x, y): 1,024 times the low-pass when the taps sum to 1,024.
inline int32_t zrQ10ColumnSum(const ZRGrayImage* plane, const ZRQ10Taps& taps, int x, int y) {
  int32_t sum = 0;
  for (int j = -taps.radius; j <= taps.radius; ++j) {
    sum += taps.taps[j + taps.radius] * plane->row(std::clamp(y + j, 0, plane->height - 1))[x];
  }
  return sum;
}

// The columns firstCol to lastCol of `image`, limited to the plane, each pixel replaced by
// rule(S, Q, x, y) from its value S and the column sum Q of `rowPassed` at the same place.
template <class Rule>
void zrQ10UnsharpColumns(const ZRGrayImage* rowPassed, ZRGrayImage* image, const ZRQ10Taps& taps,
                         int firstCol, int lastCol, Rule rule) {
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, rowPassed->width - 1);
  for (int y = 0; y < rowPassed->height; ++y) {
    uint8_t* out = image->row(y);
    for (int x = firstCol; x <= lastCol; ++x) {
      out[x] =
          static_cast<uint8_t>(rule(int32_t{out[x]}, zrQ10ColumnSum(rowPassed, taps, x, y), x, y));
    }
  }
}

// S + (g / 256) (S - Q / 1024), each term truncated by its shift, limited to 0..255. The products
// are 64-bit, so no strength overflows them.
inline int32_t zrLinearUnsharp(int32_t sample, int32_t columnSum, int32_t gainQ8) {
  const int64_t value =
      ((int64_t{gainQ8} + 256) * sample >> 8) - (int64_t{columnSum} * gainQ8 >> 18);
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 255));
}
