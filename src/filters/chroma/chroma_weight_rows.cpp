/*
 * Fills small byte tables of range weights for a chroma filter. Each public builder fixes the
 * class at compile time and runs buildRows, which fills a low-sigma row, a high-sigma row and a
 * copy of the latter. zrBuildChromaWeightRows picks the builder from a run-time class.
 */
#include "filters/chroma/chroma_weight_rows.h"

#include <cmath>

#include "base/saturate.h"

namespace {

// Both Gaussians are 255 at distance 0; each is truncated before their mean is rounded down.
template <int Class>
void buildRow(uint8_t* row, uint8_t* steps, float sigma) {
  const float variance = sigma * sigma;
  const double narrowScale = -variance;
  const double wideScale = variance * -16.0f;
  for (int knot = 0; knot < kChromaKnots; ++knot) {
    // The shift yields the squared difference (knot x 2^Class)^2. Class 1, sigma 4, knot 2: the
    // difference is 4, its square 16, narrow = 255 x e^-1 = 93, wide = 255 x e^(-1/16) = 239, and
    // the mean is stored as 166.
    const auto squaredDistance = static_cast<double>((1 << 2 * Class) * knot * knot);
    const int narrow = zrTruncToInt(255.0 * std::exp(squaredDistance / narrowScale));
    const int wide = zrTruncToInt(255.0 * std::exp(squaredDistance / wideScale));
    row[knot] = static_cast<uint8_t>(zrTruncToInt(0.5 * wide + 0.5 * narrow));
  }
  for (int knot = 0; knot < kChromaKnotSteps; ++knot) {
    // Needs the finished row. As the row never rises, the drop lies in 0..255 and the cast loses
    // nothing.
    steps[knot] = static_cast<uint8_t>(row[knot] - row[knot + 1]);
  }
}

template <int Class>
void buildRows(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh) {
  buildRow<Class>(rows, steps, sigmaLow);
  buildRow<Class>(rows + kChromaKnots, steps + kChromaKnotSteps, sigmaHigh);
  // With row 2 stored in full, a mask level of 0, 1 or 2 indexes rows and steps without a special
  // case.
  for (int i = 0; i < kChromaKnots; ++i) rows[2 * kChromaKnots + i] = rows[kChromaKnots + i];
  for (int i = 0; i < kChromaKnotSteps; ++i) {
    steps[2 * kChromaKnotSteps + i] = steps[kChromaKnotSteps + i];
  }
}

}  // namespace

void zrBuildChromaWeightRows1(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh) {
  buildRows<1>(rows, steps, sigmaLow, sigmaHigh);
}
void zrBuildChromaWeightRows2(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh) {
  buildRows<2>(rows, steps, sigmaLow, sigmaHigh);
}
void zrBuildChromaWeightRows3(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh) {
  buildRows<3>(rows, steps, sigmaLow, sigmaHigh);
}
void zrBuildChromaWeightRows4(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh) {
  buildRows<4>(rows, steps, sigmaLow, sigmaHigh);
}
void zrBuildChromaWeightRows5(uint8_t* rows, uint8_t* steps, float sigmaLow, float sigmaHigh) {
  buildRows<5>(rows, steps, sigmaLow, sigmaHigh);
}

void zrBuildChromaWeightRows(int weightClass, ZRChromaWeightRows& weights, float sigmaLow,
                             float sigmaHigh) {
  using Builder = void (*)(uint8_t*, uint8_t*, float, float);
  static constexpr Builder kBuilders[] = {zrBuildChromaWeightRows1, zrBuildChromaWeightRows2,
                                          zrBuildChromaWeightRows3, zrBuildChromaWeightRows4,
                                          zrBuildChromaWeightRows5};
  // Classes 1 to 5 map to entries 0 to 4; the caller has to keep the class in that range.
  kBuilders[weightClass - 1](weights.rows, weights.steps, sigmaLow, sigmaHigh);
}
