// The arithmetic of the small-window range filters: up to 16 samples from five rows of a 13 x 9
// window, each weighted by max(0, limit - |difference from the centre|), their weighted mean by one
// of two quotients. One vector call gives 16 pixels.
#pragma once

#include <array>
#include <cstdint>

#include "base/simd.h"

struct ZRWindowTap {
  int8_t row;  // Index into the window's five rows.
  int8_t dx;
};

enum class ZRWindowQuotient {
  kEstimate,  // The sum times the vector reciprocal estimate of the weight, unrefined.
  kFloor,     // The floor of the quotient, through a single-precision division.
  kRounded,   // (sum + weight / 2) times the twice-refined reciprocal estimate of the weight.
};

// rows[r] points at column x of window row r. Products are summed six at a time in 16-bit lanes,
// which holds for limits up to 42.
template <const auto& Taps, ZRWindowQuotient Quotient>
inline uint8x16_t zrWindowRangeFilter16(const uint8_t* const (&rows)[5], int32_t centreRow,
                                        uint8_t limit) {
  static_assert(Taps.size() <= 24);
  const uint8x16_t centre = vld1q_u8(rows[centreRow]);
  const uint8x16_t limits = vdupq_n_u8(limit);
  uint16x8_t weightLow = vdupq_n_u16(0);
  uint16x8_t weightHigh = vdupq_n_u16(0);
  uint16x8_t productLow = vdupq_n_u16(0);
  uint16x8_t productHigh = vdupq_n_u16(0);
  uint32x4_t sums[4] = {vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0)};
  for (size_t k = 0; k < Taps.size(); ++k) {
    const uint8x16_t value = vld1q_u8(rows[Taps[k].row] + Taps[k].dx);
    const uint8x16_t weight = vqsubq_u8(limits, zrAbsDiff(value, centre));
    const uint16x8_t wLow = zrWidenLow(weight);
    const uint16x8_t wHigh = zrWidenHigh(weight);
    weightLow = vaddq_u16(weightLow, wLow);
    weightHigh = vaddq_u16(weightHigh, wHigh);
    productLow = vmlaq_u16(productLow, wLow, zrWidenLow(value));
    productHigh = vmlaq_u16(productHigh, wHigh, zrWidenHigh(value));
    if (k % 6 == 5 || k + 1 == Taps.size()) {
      sums[0] = vaddq_u32(sums[0], zrWidenLow(productLow));
      sums[1] = vaddq_u32(sums[1], zrWidenHigh(productLow));
      sums[2] = vaddq_u32(sums[2], zrWidenLow(productHigh));
      sums[3] = vaddq_u32(sums[3], zrWidenHigh(productHigh));
      productLow = vdupq_n_u16(0);
      productHigh = vdupq_n_u16(0);
    }
  }
  const uint32x4_t weights[4] = {zrWidenLow(weightLow), zrWidenHigh(weightLow),
                                 zrWidenLow(weightHigh), zrWidenHigh(weightHigh)};
  int32x4_t means[4];
  for (int i = 0; i < 4; ++i) {
    const float32x4_t sum = zrToFloats(sums[i]);
    const float32x4_t weight = zrToFloats(weights[i]);
    if constexpr (Quotient == ZRWindowQuotient::kEstimate) {
      means[i] = zrTruncInRange(vmulq_f32(sum, zrReciprocalEstimates(weight)));
    } else if constexpr (Quotient == ZRWindowQuotient::kRounded) {
      const float32x4_t rounded = zrToFloats(vaddq_u32(sums[i], vshrq_n_u32(weights[i], 1)));
      means[i] = zrTruncInRange(vmulq_f32(rounded, zrRefinedReciprocals(weight)));
    } else {
      // ARMv7 has no vector division.
      alignas(16) float sumLanes[4];
      alignas(16) float weightLanes[4];
      alignas(16) int32_t meanLanes[4];
      vst1q_f32(sumLanes, sum);
      vst1q_f32(weightLanes, weight);
      for (int lane = 0; lane < 4; ++lane) {
        meanLanes[lane] =
            weightLanes[lane] > 0.0f ? static_cast<int32_t>(sumLanes[lane] / weightLanes[lane]) : 0;
      }
      means[i] = vld1q_s32(meanLanes);
    }
  }
  return zrNarrowToBytes(zrNarrowToInt16(means[0], means[1]), zrNarrowToInt16(means[2], means[3]));
}
