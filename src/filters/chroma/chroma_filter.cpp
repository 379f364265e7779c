/*
 * Turns a strength and a mode into the sigmas and the weight class of the chroma filter, and runs
 * the shared driver on 8-bit planes. The mode picks a pair of sigma tables, the strength picks the
 * place in them, and the high sigma alone decides the class. The driver then uses the class to
 * select one body per pass from the tables of function pointers kept here. The settings for 16-bit
 * planes come from the same tables.
 */
#include "filters/chroma/chroma_filter.h"

#include <cmath>

#include "filters/chroma/chroma_driver.h"

namespace chroma {

// A class has its body at entry Class - 1, so the order within each table matters. The tables are
// constexpr because the driver passes their entries on as template arguments.
template <>
struct Kernels<uint8_t> {
  using Kernel = void (*)(ZRChromaFilterJob*);
  static constexpr Kernel kPass1[] = {zrChromaPass1Class1, zrChromaPass1Class2, zrChromaPass1Class3,
                                      zrChromaPass1Class4, zrChromaPass1Class5};
  static constexpr Kernel kPass2[] = {zrChromaPass2Class1, zrChromaPass2Class2, zrChromaPass2Class3,
                                      zrChromaPass2Class4, zrChromaPass2Class5};
  static constexpr Kernel kPass3[] = {zrChromaPass3Class1, zrChromaPass3Class2, zrChromaPass3Class3,
                                      zrChromaPass3Class4, zrChromaPass3Class5};
};

}  // namespace chroma

namespace {

struct SigmaTables {
  const int32_t* low;
  const int32_t* high;
};

SigmaTables sigmaTables(int mode) {
  if (mode == 3) return {kChromaSigmaLowMode3, kChromaSigmaHighMode3};
  return {kChromaSigmaLow, kChromaSigmaHigh};
}

// The knots lie further apart for the wider curves.
int32_t weightClassOf(float sigmaHigh) {
  // Only this first bound is inclusive: a high sigma of 4 is class 1, while 7 is class 3, 9 is
  // class 4 and 12 is class 5.
  if (sigmaHigh <= 4.0f) return 1;
  if (sigmaHigh < 7.0f) return 2;
  if (sigmaHigh < 9.0f) return 3;
  if (sigmaHigh < 12.0f) return 4;
  return 5;
}

int32_t strengthIndex(float strength) { return std::clamp(zrTruncToInt(strength), 0, 10); }

}  // namespace

ZRChromaSettings zrChromaSettings(float strength, int mode) {
  const SigmaTables tables = sigmaTables(mode);
  const int32_t index = strengthIndex(strength);
  float sigmaLow = static_cast<float>(tables.low[10]);
  float sigmaHigh = static_cast<float>(tables.high[10]);
  // Below 10 an entry at index + 1 exists; at 10 the last entries stand alone. Strength 1.5 in
  // mode 3 blends 2 and 3 into 2.5, and 7 and 10 into 8.5, which is class 3.
  if (index < 10) {
    // The fraction comes from the strength before clamping, as the sigmas always have.
    const float fraction = strength - std::trunc(strength);
    const auto between = [&](const int32_t* table) {
      return fraction * static_cast<float>(table[index + 1]) +
             (1.0f - fraction) * static_cast<float>(table[index]);
    };
    sigmaLow = between(tables.low);
    sigmaHigh = between(tables.high);
  }
  return {sigmaLow, sigmaHigh, weightClassOf(sigmaHigh)};
}

ZRChromaSettings zrChromaSettings16(float strength, int mode) {
  const SigmaTables tables = sigmaTables(mode);
  const int32_t index = strengthIndex(strength);
  const auto sigmaHigh = static_cast<float>(tables.high[index]);
  // For the whole sigmas of the tables, at most 4 is below 5.
  return {static_cast<float>(tables.low[index]), sigmaHigh, weightClassOf(sigmaHigh)};
}

void zrChromaFilterThreePass(const ZRGrayImage* guide, const ZRGrayImage* srcU,
                             const ZRGrayImage* srcV, ZRGrayImage* dstU, ZRGrayImage* dstV,
                             ZRGrayImage* halfU1, ZRGrayImage* halfV1, ZRGrayImage* halfU2,
                             ZRGrayImage* halfV2, const ZRGrayImage* mask, int mode, float strength,
                             int cores) {
  chroma::filterThreePass<uint8_t>(
      {guide, srcU, srcV, dstU, dstV, halfU1, halfV1, halfU2, halfV2, mask},
      zrChromaSettings(strength, mode), mode, cores, "zrChromaFilterThreePass");
}
