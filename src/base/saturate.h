// Conversions that give one result on every target. A plain cast of a float that does not fit is
// undefined, and ARM and x86 do answer differently; these follow ARM.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

#ifdef __ARM_NEON
#include <arm_neon.h>
#endif

// Truncates toward zero and saturates to the range of Int. NaN gives 0.
template <std::integral Int, std::floating_point Real>
constexpr Int zrTruncTo(Real value) {
#ifdef __ARM_NEON
  // On ARM the vector conversion is this very rule, in one instruction; the comparisons below each
  // move the floating-point flags to the core, which stalls the pipeline.
  if (!std::is_constant_evaluated()) {
    if constexpr (std::is_same_v<Real, float> && std::is_same_v<Int, int32_t>) {
      return vget_lane_s32(vcvt_s32_f32(vdup_n_f32(value)), 0);
    } else if constexpr (std::is_same_v<Real, float> && std::is_same_v<Int, uint32_t>) {
      return vget_lane_u32(vcvt_u32_f32(vdup_n_f32(value)), 0);
    }
  }
#endif
  constexpr Int kMin = std::numeric_limits<Int>::min();
  constexpr Int kMax = std::numeric_limits<Int>::max();
  constexpr Real kAboveMax = static_cast<Real>(kMax / 2 + 1) * 2;
  if (value >= static_cast<Real>(kMin) && value < kAboveMax) [[likely]] {
    return static_cast<Int>(value);
  }
  if (value > 0) return kMax;
  return value < 0 ? kMin : Int{0};
}

template <std::floating_point Real>
constexpr int32_t zrTruncToInt(Real value) {
  return zrTruncTo<int32_t>(value);
}

template <std::floating_point Real>
constexpr uint32_t zrTruncToUint(Real value) {
  return zrTruncTo<uint32_t>(value);
}

// Truncates and limits to 0..255.
template <std::floating_point Real>
constexpr uint8_t zrTruncToByte(Real value) {
  return zrTruncTo<uint8_t>(value);
}

// Limits to 0..255.
template <std::signed_integral Int>
constexpr uint8_t zrClampToByte(Int value) {
  return static_cast<uint8_t>(std::clamp<Int>(value, 0, 255));
}
